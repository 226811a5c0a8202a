#!/usr/bin/env bash
# The release as a user installs it: the index agrees with the zip, the checksums hold, and both
# DLLs copied into a fresh resource folder's UserPlugins give a host whose x64 extension serves a
# spot while the x86 one is skipped without a message box. Then the peer kit as a peer developer
# uses it, unpacked outside the build tree and run from there alone. One "ok" or "FAIL" line per
# check.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/cmake/wine-env"
REL="$ROOT/build/release"
BIN="$ROOT/build/windows-x64"
WORK="$ROOT/build/install-test"
NAME=reaper_vantorel_extension
WINE="$ROOT/cmake/wine-run"
failures=0
check() {
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
# The words of a text, one space between each.
words() { tr -s '[:space:]' ' ' | sed -e 's/^ //' -e 's/ $//'; }
# Waits until the host started in the background as process $1 has printed its first entry call
# into the file $2, or has ended.
await_entry() {
    for _ in $(seq 1 600); do
        grep -q '^entry' "$2" 2>/dev/null && break
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
}
# The exit code of the host process $1, which was asked to stop: killed if it has not ended within
# 30 s, so that a host that missed the request fails its check instead of hanging the test.
await_exit() {
    for _ in $(seq 1 300); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1"
}

check "build/release/SHA256SUMS holds and lists every other file there" \
    '(cd "$REL" && sha256sum --quiet -c SHA256SUMS) && [ "$(cut -c67- "$REL/SHA256SUMS" | sort)" = "$(ls -1 "$REL" | grep -vx SHA256SUMS | sort)" ]'
zip="$(ls "$REL"/$NAME-*-windows.zip 2>/dev/null | grep -v symbols | head -n1)"
check "release zip present" '[ -f "$zip" ]'
rm -rf "$WORK" && mkdir -p "$WORK/unpacked" "$WORK/resource/UserPlugins"
unzip -q "$zip" -d "$WORK/unpacked"
check "checksums of the zip's files hold" '(cd "$WORK/unpacked" && sha256sum --quiet -c SHA256SUMS)'
check "zip holds both DLLs, INSTALL.txt, LICENSE, THIRD-PARTY-NOTICES, SHA256SUMS" \
    '[ "$(unzip -Z1 "$zip" | sort | tr "\n" " ")" = "INSTALL.txt LICENSE SHA256SUMS THIRD-PARTY-NOTICES $NAME-x64.dll $NAME-x86.dll " ]'

index="$REL/index.xml"
check "index.xml is well formed" 'xmllint --noout "$index"'
version="$(xmllint --xpath 'string(/index/category[@name="Extensions"]/reapack[@type="extension"]/version/@name)' "$index")"
check "index names the zip's version ($version)" '[[ "$zip" == *"-$version-windows.zip" ]]'
for pair in win64:x64 win32:x86; do
    platform="${pair%:*}" arch="${pair#*:}"
    file="$(xmllint --xpath "string(//reapack[@name=\"$NAME.ext\"]/version/source[@platform=\"$platform\"]/@file)" "$index")"
    url="$(xmllint --xpath "string(//reapack[@name=\"$NAME.ext\"]/version/source[@platform=\"$platform\"])" "$index")"
    check "index: $platform is $NAME-$arch.dll, in the zip, downloadable beside it" \
        '[ "$file" = "$NAME-$arch.dll" ] && [[ "$url" == */"$file" ]] && cmp -s "$WORK/unpacked/$file" "$REL/$file"'
    # The package manager checks the download against it: 1220 and the SHA-256 digest, lower case.
    hash="$(xmllint --xpath "string(//reapack[@name=\"$NAME.ext\"]/version/source[@platform=\"$platform\"]/@hash)" "$index")"
    check "index: the hash of the $platform source is that of $file" \
        '[ "$hash" = "1220$(sha256sum "$REL/$file" | cut -c1-64)" ]'
done
changelog="$(xmllint --xpath "string(//reapack[@name=\"$NAME.ext\"]/version/changelog)" "$index")"
section="$(awk -v v="## $version" '$0 == v { on = 1; next } on && /^## / { exit } on' "$ROOT/CHANGELOG.md")"
check "index: the version's changelog is CHANGELOG.md's section for $version, word for word" \
    '[ -n "$changelog" ] && [ "$(words <<<"$changelog")" = "$(words <<<"$section")" ]'
# The package manager's history trims and indents each line: a bullet goes on one line, which it
# wraps itself.
check "index: each of the changelog's bullets is one line" \
    '! grep -q "^[[:space:]]" <<<"$changelog" && [ "$(grep -c "^- " <<<"$changelog")" = "$(grep -c "^- " <<<"$section")" ]'
# The package manager shows desc as the package's name (browser, search, About, install report).
title="$(xmllint --xpath "string(//reapack[@name=\"$NAME.ext\"]/@desc)" "$index")"
check "index: the package is listed under a short name that says Vantorel ($title)" \
    '[ "${#title}" -le 40 ] && [[ "$title" == Vantorel:* ]]'
author="$(xmllint --xpath "string(//reapack[@name=\"$NAME.ext\"]/version/@author)" "$index")"
check "index: the author reads as a name ($author)" '[ -n "$author" ] && [[ "$author" != [Tt]"he "* ]]'
check "README.md and INSTALL.txt tell users to search for Vantorel and name the package as listed" \
    '(for f in "$ROOT/README.md" "$WORK/unpacked/INSTALL.txt"; do grep -qF "$title" "$f" && grep -q "type .\?Vantorel.\? in the Filter box" "$f" || exit 1; done)'
for level in /index /index/category/reapack; do
    description="$(xmllint --xpath "string($level/metadata/description)" "$index")"
    website="$(xmllint --xpath "string($level/metadata/link[@rel=\"website\"]/@href)" "$index")"
    check "index: $level has an RTF description and a website link" \
        '[[ "$description" == "{\rtf"* ]] && [[ "$website" == http* ]]'
done

for triple in x64:x86_64:pei-x86-64 x86:i686:pei-i386; do
    IFS=: read -r arch cpu format <<<"$triple"
    check "$NAME-$arch.dll: format, single export, system imports, version $version, stripped" \
        '"$ROOT/tests/static/check_dll.sh" "$REL/$NAME-$arch.dll" "$cpu-w64-mingw32-objdump" "$format" "$version" >/dev/null && ! "$cpu-w64-mingw32-objdump" -h "$REL/$NAME-$arch.dll" | grep -q "\.debug_info"'
done

# As a user who copies both DLLs: the host loads the one of its architecture and skips the other.
cp "$WORK/unpacked/$NAME-x64.dll" "$WORK/unpacked/$NAME-x86.dll" "$WORK/resource/UserPlugins/"
cat >"$WORK/scenario.json" <<'JSON'
{"tracks": [{"selected": true}], "cursor": 2.0, "sources": {"C:\\install\\kick.wav": 1.5}}
JSON
rm -f "$WORK/stop" "$WORK/state.json"
"$WINE" "$BIN/hostsim.exe" --resource-path "$(winpath "$WORK/resource")" \
    --scenario "$(winpath "$WORK/scenario.json")" --state-out "$(winpath "$WORK/state.json")" \
    --stop-file "$(winpath "$WORK/stop")" >"$WORK/host.txt" 2>&1 &
host=$!
await_entry "$host" "$WORK/host.txt"
spot="$("$WINE" "$BIN/peer.exe" spot 'C:\install\kick.wav' --name Kick 2>&1 | tr -d '\r')"
touch "$WORK/stop"
await_exit "$host"
hostcode=$?
printed="$(tr -d '\r' <"$WORK/host.txt")"
check "host loaded exactly one extension, the x64 one (host printed: $(echo $printed))" \
    '[ "$(grep -c "^entry" <<<"$printed")" = 1 ] && grep -qx "entry 1" <<<"$printed" && [ "$hostcode" = 0 ]'
check "the peer's spot was done ($spot)" '[ "$spot" = "spot done: C:\install\kick.wav" ]'
check "no message box" '[ "$(jq ".message_boxes | length" "$WORK/state.json")" = 0 ]'
check "the item landed at the cursor" \
    '[ "$(jq -c ".tracks[0].items[0] | [.position, .length, .takes[0].name]" "$WORK/state.json")" = "[2,1.5,\"Kick\"]" ]'

# The peer kit, unpacked into a fresh folder outside the build tree, and run from there with paths
# relative to it, as its README.txt says.
kit="$(ls "$REL"/$NAME-*-peer-kit.zip 2>/dev/null | head -n1)"
check "peer kit present" '[ -f "$kit" ]'
KIT="$(mktemp -d "${TMPDIR:-/tmp}/vantorel-peer-kit.XXXXXX")"
trap 'rm -rf "$KIT"' EXIT
unzip -q "$kit" -d "$KIT"
check "kit: its checksums hold and cover every other file of it" \
    '(cd "$KIT" && sha256sum --quiet -c SHA256SUMS) && [ "$(cut -c67- "$KIT/SHA256SUMS" | sort)" = "$(unzip -Z1 "$kit" | grep -vx SHA256SUMS | sort)" ]'
check "kit: the DLL is the release's x64 DLL" 'cmp -s "$KIT/$NAME-x64.dll" "$REL/$NAME-x64.dll"'
leaks="$(cd "$KIT" && grep -r -a -l -F -e "$ROOT" -e "$(realpath "$ROOT")" -e /usr/share/juce \
    -e /usr/share/mingw-w64 -e /usr/include -e /usr/lib/gcc -e /usr/src -- .)"
check "kit: no file holds a path of the build machine ($(echo $leaks))" '[ -z "$leaks" ]'
listed="$(sed -n '/^What is in it$/,/^$/p' "$KIT/README.txt" | tail -n +3 | grep -v '^ ' \
    | sed -e 's/  .*//' -e 's/, /\n/g' | grep . | sort)"
# A listed folder (ending in /) stands for every file below it.
contents="$(unzip -Z1 "$kit" | while read -r file; do
    for folder in $(grep '/$' <<<"$listed"); do
        [[ "$file" == "$folder"* ]] && { echo "$folder"; continue 2; }
    done
    echo "$file"
done | sort -u)"
check "kit: README.txt lists exactly the kit's files" '[ "$listed" = "$contents" ]'
check "kit: README.txt has no placeholder left" '! grep -q "@[A-Z_]*@" "$KIT/README.txt"'
keys="$("$ROOT/tools/release/rig_table.sh" scenario --keys)"
undescribed="$(for key in $keys; do grep -q "^$key (default " "$KIT/README.txt" || echo "$key"; done)"
check "kit: README.txt describes every scenario key ($(echo $undescribed))" \
    '[ -n "$keys" ] && [ -z "$undescribed" ]'
fields="$("$ROOT/tools/release/rig_table.sh" state --keys)"
undescribed="$(for field in $fields; do grep -qx "$field" "$KIT/README.txt" || echo "$field"; done)"
check "kit: README.txt describes every field of the state file ($(echo $undescribed))" \
    '[ -n "$fields" ] && [ -z "$undescribed" ]'
named="$(grep -oE '`[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)+`' "$KIT/protocol.md" | tr -d '`' | sort -u)"
check "kit: every file and folder protocol.md names is in the kit ($(echo $named))" \
    '[ -n "$named" ] && (cd "$KIT" && for path in $named; do [ -e "$path" ] || exit 1; done)'
links="$(grep -o '\]([^)#]*)' "$KIT/protocol.md" | sed 's/^](\(.*\))$/\1/' | grep -v '^https\?:')"
check "kit: protocol.md links only files of the kit ($(echo $links))" \
    '[ -n "$links" ] && (cd "$KIT" && for link in $links; do [ -f "$link" ] || exit 1; done)'

cd "$KIT"
log="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Vantorel/Reaper.txt"
rm -f "$log"
# Starts the kit's host on a scenario of the kit, as README.txt says, and waits for its entry call.
start_kit_host() {
    rm -f stop state.json
    "$WINE" hostsim.exe --extension $NAME-x64.dll --scenario "$1" --state-out state.json \
        --stop-file stop >"$WORK/kit-host.txt" 2>&1 &
    host=$!
    await_entry "$host" "$WORK/kit-host.txt"
}
peer() { "$WINE" peer.exe "$@" 2>&1 | tr -d '\r'; }
wav="$(winpath "$KIT/tone.wav")"

start_kit_host two-tracks.json
spot="$(peer spot tone.wav --name Tone)"
spotcode=$?
check "kit: the peer spots tone.wav, named relative to the current folder, exit 0 ($spot)" \
    '[ "$spot" = "spot done: $wav" ] && [ "$spotcode" = 0 ]'
failed="$(peer spot gone.wav)"
failedcode=$?
check "kit: a spot of a missing file, named relative to the current folder, fails with its code, exit 1 ($failed)" \
    '[ "$failed" = "spot failed: Unable to find source file:$(winpath "$KIT/gone.wav") (code 1)" ] && [ "$failedcode" = 1 ]'
# Ctrl+C at the host's console: Wine turns SIGINT into the console's CTRL_C_EVENT.
kill -INT "$host"
await_exit "$host"
hostcode=$?
check "kit: Ctrl+C stops the host, which unloads and exits 0 ($(tr -d '\r' <"$WORK/kit-host.txt" | paste -sd' '))" \
    '[ "$hostcode" = 0 ] && grep -q "^unload 0" "$WORK/kit-host.txt"'
# The 2-second tone lands on the scenario's selected track at its cursor, which moves to its end.
check "kit: state.json in the current folder: the item on the selected track at the cursor, one undo point" \
    'jq -e --slurpfile s two-tracks.json "(\$s[0].tracks | map(.selected) | index(true)) as \$t | \$s[0].cursor as \$c
        | [.tracks[\$t].items[0] | .position, .length, .takes[0].name] == [\$c, 2, \"Tone\"]
          and .cursor == \$c + 2 and (.undo_points | length) == 1" state.json >/dev/null'
check "kit: the log in the application-data folder has the spot with the scenario's time selection" \
    'tr -d "\r" <"$log" | grep -qx "$(printf "Selection In:%f Out:%f" $(jq ".time_selection[]" two-tracks.json))"'

start_kit_host host-without-undo.json
peer spot "$wav" >/dev/null
touch stop
await_exit "$host"
hostcode=$?
check "kit: a host without Undo_BeginBlock2 takes the spot without an undo point, stop file, exit 0" \
    '[ "$hostcode" = 0 ] && jq -e --slurpfile s host-without-undo.json \
        ".tracks[0].items[0].position == \$s[0].cursor and .undo_points == []" state.json >/dev/null'

peer --timeout 200 version >/dev/null
code=$?
check "kit: the peer with no host listening exits 3" '[ "$code" = 3 ]'
for program in hostsim peer; do
    usage="$("$WINE" $program.exe --help 2>/dev/null)"
    code=$?
    check "kit: $program.exe --help prints its usage, exit 0" '[ "$code" = 0 ] && [[ "$usage" == "usage: $program "* ]]'
done
"$WINE" hostsim.exe --serve-ms >/dev/null 2>&1
code=$?
check "kit: hostsim.exe with a wrong argument exits 2" '[ "$code" = 2 ]'

[ "$failures" -eq 0 ]
