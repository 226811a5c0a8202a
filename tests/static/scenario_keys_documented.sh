#!/usr/bin/env bash
# README.md's scenario table, which the peer kit's README.txt is made from, against the host
# simulator's scenario reader: every key the reader reads is a row of the table (or, nested in
# another key's value, quoted in that row), and every row is a key the reader reads.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

read_keys="$(grep -oE '(\[|Property\()"[a-z_]+"' "$ROOT/tools/hostsim/scenario.cpp" \
    | sed -E 's/.*"([a-z_]+)"/\1/' | sort -u)"
rows="$("$ROOT/tools/release/scenario_keys.sh" --keys | sort)"
table="$("$ROOT/tools/release/scenario_keys.sh")"

failed=0
for key in $read_keys; do
    if ! grep -qxF "$key" <<<"$rows" && ! grep -qF "\"$key\"" <<<"$table"; then
        echo "read by tools/hostsim/scenario.cpp, missing from README.md's scenario table: $key"
        failed=1
    fi
done
for key in $rows; do
    if ! grep -qxF "$key" <<<"$read_keys"; then
        echo "in README.md's scenario table, not read by tools/hostsim/scenario.cpp: $key"
        failed=1
    fi
done
[ -n "$read_keys" ] || { echo "no keys found in tools/hostsim/scenario.cpp"; failed=1; }
exit "$failed"
