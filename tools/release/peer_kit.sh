#!/usr/bin/env bash
# peer_kit.sh DIR VERSION NOTICES: the files of the peer kit, written into DIR (made afresh) from
# the release-x64 build, with SHA256SUMS listing them in the order the kit's zip holds them.
# NOTICES is the release's THIRD-PARTY-NOTICES. Every file depends only on the commit.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
NAME=reaper_vantorel_extension
BIN="$ROOT/build/release-x64"
KIT="$ROOT/tools/release/peer_kit"
dir="$1" version="$2" notices="$3"

# The host functions of one kind (REQUIRED or OPTIONAL) in the one list of them, as a paragraph.
host_functions() {
    sed -n "s/^ *$1(\([A-Za-z0-9_]*\),.*/\1/p" "$ROOT/src/host/host_functions.h" \
        | paste -sd, | sed 's/,/, /g' | fold -s -w 92 | sed -e 's/ *$//' -e 's/^/    /'
}

rm -rf "$dir" && mkdir -p "$dir"
while IFS= read -r line; do
    case "$line" in
        @SCENARIO_KEYS@) "$ROOT/tools/release/rig_table.sh" scenario ;;
        @STATE_FIELDS@) "$ROOT/tools/release/rig_table.sh" state ;;
        @REQUIRED_FUNCTIONS@) host_functions REQUIRED ;;
        @OPTIONAL_FUNCTIONS@) host_functions OPTIONAL ;;
        *) printf '%s\n' "${line//@VERSION@/$version}" ;;
    esac
done <"$KIT/README.txt" >"$dir/README.txt"
cp "$BIN/hostsim.exe" "$BIN/peer.exe" "$BIN/$NAME-x64.dll" "$dir/"
# The guide links the schema where it lies in the sources; in the kit it lies beside the guide.
sed 's#\[`src/proto/reaper\.proto`\](\.\./src/proto/reaper\.proto)#[`reaper.proto`](reaper.proto)#' \
    "$ROOT/docs/protocol.md" >"$dir/protocol.md"
cp "$ROOT/src/proto/reaper.proto" "$KIT/two-tracks.json" "$KIT/host-without-undo.json" "$dir/"
# The reference peer's source, and the extension's files it includes, where the sources have them:
# the guide names them so.
sources=($(cd "$ROOT" && git ls-files tools/peer) src/bridge/pipe_name.h src/spot/absolute_path.h
    src/spot/absolute_path.cpp)
for file in "${sources[@]}"; do
    mkdir -p "$dir/$(dirname "$file")" && cp "$ROOT/$file" "$dir/$file"
done
# Repeatable (-R) and without dither (-D): the same bytes each time.
sox -R -D -n -r 16000 -c 1 -b 16 "$dir/tone.wav" synth 2 sine 440 fade 0.05 2 0.05 vol 0.5
cp "$ROOT/LICENSE" "$dir/LICENSE"
cp "$notices" "$dir/THIRD-PARTY-NOTICES"

files=(README.txt hostsim.exe peer.exe "$NAME-x64.dll" protocol.md reaper.proto two-tracks.json
    host-without-undo.json tone.wav "${sources[@]}" LICENSE THIRD-PARTY-NOTICES)
(cd "$dir" && sha256sum "${files[@]}" >SHA256SUMS)
