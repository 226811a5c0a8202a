#!/usr/bin/env bash
# The local changes to JUCE (third_party/juce/*.patch), kept as one patch per JUCE file (or per
# header and its source). Each patch is a header, whose "Files:" line names the JUCE files it
# changes, then a unified diff of exactly those files against the packaged JUCE.
#
#   series.sh apply DIR     DIR made afresh: the packaged juce_core and juce_events with the series
#                           applied in order; what the Windows builds compile
#   series.sh refresh DIR   each patch's diff made again from DIR's files, its header kept; fails,
#                           changing nothing, when DIR holds a file the packaged JUCE does not, or
#                           changes a JUCE file that no patch names
#   series.sh check         the packaged JUCE is the version the series is made for, the series
#                           applies in order to a fresh copy of it, each patch changes exactly the
#                           files it names, no file is named twice, and no file is added or removed
#
# To change the link: apply into a folder, edit the JUCE files there (build against them by
# pointing JUCE_PATCHED_DIR's contents at them, or copy them back), refresh, and edit the header
# of each patch whose file changed so that it describes that file as it now is.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SERIES="$ROOT/third_party/juce"
JUCE="${JUCE_MODULES_DIR:-/usr/share/juce/modules}"
MODULES=(juce_core juce_events)
JUCE_VERSION=7.0.5 # the JUCE the series is made for

die() { printf 'series.sh: %s\n' "$*" >&2; exit 1; }

patches() { find "$SERIES" -maxdepth 1 -name '*.patch' | sort; }

# The JUCE files a patch names on its "Files:" line.
named_files() { sed -n 's/^Files: //p' "$1" | head -n1 | tr ' ' '\n' | sed '/^$/d'; }

# The files a patch's diff changes.
diffed_files() { sed -n 's#^+++ b/\([^[:space:]]*\).*#\1#p' "$1"; }

# The text above a patch's diff.
header() { awk '/^--- a\//{exit} {print}' "$1"; }

apply_series() {
    local dir="$1"
    [ -f "$JUCE/juce_core/juce_core.h" ] || die "no JUCE modules in $JUCE (package juce-modules-source-data)"
    rm -rf "$dir"
    mkdir -p "$dir"
    for m in "${MODULES[@]}"; do cp -R "$JUCE/$m" "$dir/"; done
    while IFS= read -r p; do
        (cd "$dir" && patch -p1 --forward --batch --silent -i "$p") \
            || die "$(basename "$p") no longer applies to $JUCE"
    done < <(patches)
}

# What DIR holds beside the packaged JUCE's files, and which JUCE files it changes.
differences() {
    local dir="$1"
    (cd "$dir" && find . -type f | sed 's#^\./##' | sort) >"$tmp/work"
    (cd "$JUCE" && find "${MODULES[@]}" -type f | sort) >"$tmp/juce"
    comm -23 "$tmp/work" "$tmp/juce" | sed 's/^/not a JUCE file: /'
    comm -13 "$tmp/work" "$tmp/juce" | sed 's/^/missing: /'
    while IFS= read -r f; do
        cmp -s "$JUCE/$f" "$dir/$f" || echo "changed: $f"
    done < <(comm -12 "$tmp/work" "$tmp/juce")
}

refresh() {
    local dir="$1" p f
    [ -d "$dir/juce_core" ] || die "$dir holds no JUCE working copy (series.sh apply $dir)"
    differences "$dir" >"$tmp/diffs"
    if grep -v '^changed: ' "$tmp/diffs"; then die "$dir holds more than JUCE's own files"; fi
    while IFS= read -r p; do named_files "$p"; done < <(patches) | sort >"$tmp/named"
    sed -n 's/^changed: //p' "$tmp/diffs" | sort >"$tmp/changed"
    if comm -23 "$tmp/changed" "$tmp/named" | grep .; then
        die "the files above are changed, and no patch names them on its Files: line"
    fi
    while IFS= read -r p; do
        {
            header "$p"
            while IFS= read -r f; do
                diff -u --label "a/$f" --label "b/$f" "$JUCE/$f" "$dir/$f" || [ $? -eq 1 ]
            done < <(named_files "$p")
        } >"$tmp/patch"
        cmp -s "$tmp/patch" "$p" || { cp "$tmp/patch" "$p"; echo "refreshed $(basename "$p")"; }
    done < <(patches)
}

check() {
    local p m failed=0
    for m in "${MODULES[@]}"; do
        tr -d '\r' <"$JUCE/$m/$m.h" | grep -qE "^ *version: *$JUCE_VERSION\$" \
            || { echo "FAIL $JUCE/$m is not JUCE $JUCE_VERSION"; failed=1; }
    done
    apply_series "$tmp/applied" >/dev/null
    echo "ok   the series applies in order to JUCE $JUCE_VERSION in $JUCE"
    while IFS= read -r p; do
        local name
        name="$(basename "$p")"
        if [ -z "$(named_files "$p")" ]; then
            echo "FAIL $name has no Files: line"
            failed=1
        elif [ "$(named_files "$p" | sort)" != "$(diffed_files "$p" | sort)" ]; then
            echo "FAIL $name changes other files than its Files: line names"
            failed=1
        else
            echo "ok   $name changes $(named_files "$p" | paste -sd' ')"
        fi
    done < <(patches)
    local twice
    twice="$(while IFS= read -r p; do named_files "$p"; done < <(patches) | sort | uniq -d)"
    if [ -n "$twice" ]; then
        echo "FAIL changed by more than one patch: $twice"
        failed=1
    fi
    differences "$tmp/applied" >"$tmp/diffs"
    if grep -v '^changed: ' "$tmp/diffs"; then
        echo "FAIL the series adds or removes files"
        failed=1
    else
        echo "ok   only JUCE's own files change: $(sed -n 's/^changed: //p' "$tmp/diffs" | paste -sd' ')"
    fi
    return "$failed"
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
case "${1:-}" in
    apply) [ $# -eq 2 ] || die "usage: series.sh apply DIR"; apply_series "$2" ;;
    refresh) [ $# -eq 2 ] || die "usage: series.sh refresh DIR"; refresh "$2" ;;
    check) check ;;
    *) die "usage: series.sh apply DIR | refresh DIR | check" ;;
esac
