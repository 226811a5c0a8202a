#!/usr/bin/env bash
# rig_table.sh scenario|state [--keys]: one of docs/development.md's tables about the host simulator as
# plain text, for the peer kit's README.txt: the scenario keys (headed "| key | default | what it
# does |"), each with its default, or the state file's fields (headed "| field | what it holds
# |"); each followed by what it is, indented and wrapped. With --keys: only the names, one a line.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

case "${1:-}" in
    scenario) header="| key | default | what it does |" ;;
    state) header="| field | what it holds |" ;;
    *) echo "usage: rig_table.sh scenario|state [--keys]" >&2; exit 2 ;;
esac

# The table's rows, cells separated by tabs; the name and a default without their code marks.
rows() {
    awk -v header="$header" '$0 == header { on = 1; getline; next }
         on && !/^\|/ { exit }
         on' "$ROOT/docs/development.md" \
        | sed -e 's/^| //' -e 's/ |$//' -e 's/ | /\t/g' \
        | awk -F '\t' -v OFS='\t' '{ gsub(/`/, "", $1); if (NF == 3) gsub(/`/, "", $2); print }'
}

[ -n "$(rows)" ] || { echo "rig_table: docs/development.md has no table \"$header\"" >&2; exit 1; }
if [ "${2:-}" = --keys ]; then
    rows | cut -f1
    exit 0
fi
rows | while IFS=$'\t' read -r name second third; do
    if [ -n "$third" ]; then
        printf '%s (default %s)\n' "$name" "$second"
    else
        printf '%s\n' "$name"
    fi
    printf '%s\n' "${third:-$second}" | fold -s -w 92 | sed -e 's/ *$//' -e 's/^/    /'
done
