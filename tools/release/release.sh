#!/usr/bin/env bash
# ./run release [URL-PREFIX] [WEBSITE]: what a user downloads, in build/release/, from the release
# builds (build/release-x64, build/release-x86): the extension, its symbols, the peer kit, the
# package manager's index and SHA256SUMS over them all. Every file depends only on the commit and
# the two arguments: times are the commit's, names and modes are fixed, archives list their files
# in a fixed order.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="$ROOT/build/release"
NAME=reaper_vantorel_extension

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ROOT/build/release-x64/CMakeCache.txt")"
[ -n "$version" ] || { echo "release: no release build in build/release-x64" >&2; exit 1; }
epoch="$(git -C "$ROOT" log -1 --format=%ct)"
time="$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)"
prefix="${1:-https://example.invalid/$NAME/v$version/}"
prefix="${prefix%/}/"
website="${2:-https://example.invalid/$NAME/}"
# What the package manager lists the package as (its browser, search, About page and install
# report show this, not the package's file name), and who it says made it.
title="Vantorel: spot audio files into REAPER"
author="Vantorel"

# This version's section of the changelog, without its heading, each bullet and paragraph on one
# line: the package manager wraps them itself, and indents a line that goes on from the one before
# as if it were an entry of its own.
changelog="$(awk -v v="## $version" '$0 == v { on = 1; next } on && /^## / { exit } on' "$ROOT/CHANGELOG.md" \
    | awk '/^$/ { if (line != "") print line; line = ""; print; next }
           /^- / { if (line != "") print line; line = $0; next }
           { sub(/^ +/, ""); line = line == "" ? $0 : line " " $0 }
           END { if (line != "") print line }' \
    | sed -e '/./,$!d')"
[ -n "$changelog" ] || { echo "release: CHANGELOG.md has no section \"## $version\"" >&2; exit 1; }

rm -rf "$OUT"
mkdir -p "$OUT/zip" "$OUT/symbols"
for arch in x64 x86; do
    cp "$ROOT/build/release-$arch/$NAME-$arch.dll" "$OUT/zip/"
    cp "$ROOT/build/release-$arch/$NAME-$arch.dll.debug" "$OUT/symbols/"
done
sed -e "s/@VERSION@/$version/" -e "s/@TITLE@/$title/" "$ROOT/tools/release/INSTALL.txt" \
    >"$OUT/zip/INSTALL.txt"
cp "$ROOT/LICENSE" "$OUT/zip/LICENSE"
"$ROOT/tools/release/third_party_notices.sh" >"$OUT/zip/THIRD-PARTY-NOTICES"
files=("$NAME-x64.dll" "$NAME-x86.dll" INSTALL.txt LICENSE THIRD-PARTY-NOTICES)
(cd "$OUT/zip" && sha256sum "${files[@]}" >SHA256SUMS)
files+=(SHA256SUMS)

# A zip of the given files in this order, with the commit's time, fixed modes and no extra fields.
pack() {
    local archive="$1" dir="$2"
    shift 2
    (cd "$dir" && chmod 644 "$@" && touch -d "@$epoch" "$@" && TZ=UTC zip -X -D -q "$archive" "$@")
}
pack "$OUT/$NAME-$version-windows.zip" "$OUT/zip" "${files[@]}"
pack "$OUT/$NAME-$version-windows-symbols.zip" "$OUT/symbols" "$NAME-x64.dll.debug" "$NAME-x86.dll.debug"
# The peer kit, its files in the order its SHA256SUMS lists them.
"$ROOT/tools/release/peer_kit.sh" "$OUT/kit" "$version" "$OUT/zip/THIRD-PARTY-NOTICES"
mapfile -t kit < <(cut -c67- "$OUT/kit/SHA256SUMS")
pack "$OUT/$NAME-$version-peer-kit.zip" "$OUT/kit" "${kit[@]}" SHA256SUMS
cp "$OUT/zip/$NAME-x64.dll" "$OUT/zip/$NAME-x86.dll" "$OUT/"

# The package manager's index: one package, this version, one file per platform, each copied
# into UserPlugins and checked by the package manager against its hash (a multihash of SHA-256:
# 1220 and the digest, in lower-case hexadecimal), with the changelog and an About page.
multihash() { printf '1220%s' "$(awk -v f="$1" '$2 == f { print $1 }' "$OUT/zip/SHA256SUMS")"; }
xml() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'; }
# RTF ignores line breaks in its source: each paragraph is one line, ended by \par.
about='{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs20
{\b '"$title"'}\par
Lets the Vantorel application place audio files into the project open in REAPER: a file chosen in Vantorel lands as a new item at the edit cursor, with its region and name.\par
\par
Install it, restart REAPER, and start Vantorel. The extension writes a short diagnostic log to %APPDATA%\\Vantorel\\Reaper.txt.\par
}'
site="$(printf '%s' "$website" | xml)"
# The About page of the index and of the package, indented by the given spaces.
metadata() {
    local in="$1"
    printf '%s<metadata>\n%s  <description><![CDATA[%s]]></description>\n' "$in" "$in" "$about"
    printf '%s  <link rel="website" href="%s">%s</link>\n%s</metadata>' "$in" "$site" "$site" "$in"
}
cat >"$OUT/index.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<index version="1" name="$NAME">
  <category name="Extensions">
    <reapack name="$NAME.ext" type="extension" desc="$(printf '%s' "$title" | xml)">
$(metadata "      ")
      <version name="$version" author="$(printf '%s' "$author" | xml)" time="$time">
        <changelog><![CDATA[$changelog]]></changelog>
        <source platform="win64" file="$NAME-x64.dll" hash="$(multihash "$NAME-x64.dll")">$(printf '%s' "$prefix$NAME-x64.dll" | xml)</source>
        <source platform="win32" file="$NAME-x86.dll" hash="$(multihash "$NAME-x86.dll")">$(printf '%s' "$prefix$NAME-x86.dll" | xml)</source>
      </version>
    </reapack>
  </category>
$(metadata "  ")
</index>
XML
rm -rf "$OUT/zip" "$OUT/symbols" "$OUT/kit"
(cd "$OUT" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort \
    | xargs sha256sum >SHA256SUMS)
(cd "$OUT" && ls -1)
