#!/usr/bin/env bash
# Every link between the project's documents goes somewhere: for each Markdown link of README.md
# and docs/*.md to a file of the repository, the file exists, and a #section it names is one of
# that file's headings (as a Markdown renderer makes them into anchors: lower case, punctuation
# dropped, spaces made hyphens). Links to other sites are not followed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$ROOT"

anchors() {
    sed -n 's/^#\{1,6\} //p' "$1" | tr '[:upper:]' '[:lower:]' \
        | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

failed=0
checked=0
for doc in README.md docs/*.md; do
    dir="$(dirname "$doc")"
    while IFS= read -r target; do
        case "$target" in http://* | https://* | mailto:*) continue ;; esac
        path="${target%%#*}"
        anchor=""
        [[ "$target" == *"#"* ]] && anchor="${target#*#}"
        file="$doc"
        [ -n "$path" ] && file="$dir/$path"
        checked=$((checked + 1))
        if [ ! -e "$file" ]; then
            echo "$doc: the link to $target goes to no file"
            failed=1
        elif [ -n "$anchor" ] && ! anchors "$file" | grep -qxF "$anchor"; then
            echo "$doc: the link to $target names no heading of $file"
            failed=1
        fi
    done < <(grep -oE '\]\([^) ]+\)' "$doc" | sed -e 's/^](//' -e 's/)$//')
done
[ "$checked" -gt 0 ] || { echo "no links found"; failed=1; }
[ "$failed" -eq 0 ] && echo "ok   $checked links between the documents go somewhere"
exit "$failed"
