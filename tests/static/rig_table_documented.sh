#!/usr/bin/env bash
# rig_table_documented.sh scenario|state: one of docs/development.md's tables about the host simulator,
# which the peer kit's README.txt is made from, against the code it describes: every key the
# scenario reader reads (tools/hostsim/scenario.cpp), or every field the state writer writes
# (tools/hostsim/state_json.cpp), is a row of the table (or, nested in another's value, quoted in
# that row), and every row is one of them.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
table="$1"

# Each scenario key is read as NAME(reader, "key"); each state field is written as \"field\": .
case "$table" in
    scenario) code="$ROOT/tools/hostsim/scenario.cpp" what="read"
        keys="$(grep -oE '[a-z]+(<[a-z]+>)?\([a-z]+, "[a-z_]+"' "$code" | sed -E 's/.*"([a-z_]+)"/\1/' | sort -u)" ;;
    state) code="$ROOT/tools/hostsim/state_json.cpp" what="written"
        keys="$(grep -oE '\\"[a-z_]+\\": ' "$code" | sed -E 's/\\"([a-z_]+)\\": /\1/' | sort -u)" ;;
    *) echo "usage: rig_table_documented.sh scenario|state" >&2; exit 2 ;;
esac
rows="$("$ROOT/tools/release/rig_table.sh" "$table" --keys | sort)"
text="$("$ROOT/tools/release/rig_table.sh" "$table")"

failed=0
for key in $keys; do
    if ! grep -qxF "$key" <<<"$rows" && ! grep -qF "\"$key\"" <<<"$text"; then
        echo "$what by ${code#"$ROOT/"}, missing from docs/development.md's $table table: $key"
        failed=1
    fi
done
for key in $rows; do
    if ! grep -qxF "$key" <<<"$keys"; then
        echo "in docs/development.md's $table table, not $what by ${code#"$ROOT/"}: $key"
        failed=1
    fi
done
[ -n "$keys" ] || { echo "nothing found $what in ${code#"$ROOT/"}"; failed=1; }
exit "$failed"
