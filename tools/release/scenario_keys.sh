#!/usr/bin/env bash
# README.md's table of the host simulator's scenario keys (headed "| key | default | what it
# does |") as plain text, for the peer kit's README.txt: each key with its default, then what it
# does, indented and wrapped. With --keys: only the keys, one a line.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# The table's rows, cells separated by tabs; key and default without their code marks.
rows() {
    awk '$0 == "| key | default | what it does |" { on = 1; getline; next }
         on && !/^\|/ { exit }
         on' "$ROOT/README.md" \
        | sed -e 's/^| //' -e 's/ |$//' -e 's/ | /\t/g' \
        | awk -F '\t' -v OFS='\t' '{ gsub(/`/, "", $1); gsub(/`/, "", $2); print }'
}

[ -n "$(rows)" ] || { echo "scenario_keys: README.md has no scenario key table" >&2; exit 1; }
if [ "${1:-}" = --keys ]; then
    rows | cut -f1
    exit 0
fi
rows | while IFS=$'\t' read -r key default what; do
    printf '%s (default %s)\n' "$key" "$default"
    printf '%s\n' "$what" | fold -s -w 92 | sed -e 's/ *$//' -e 's/^/    /'
done
