#!/bin/sh
# Runs inside the emulated machine, from its data disk: the 32-bit unit tests, then the x86
# extension DLL in the x86 host simulator, driven by the x86 peer. One "ok" or "FAIL" line per
# check, then "x86: N passed, N failed". The emulation is 10 to 50 times slower than the host, so
# each bound only catches a hang.
BIN=/data/bin
WORK=/tmp/x86
LOG="$WINEPREFIX/drive_c/users/root/AppData/Roaming/Vantorel/Reaper.txt"
mkdir -p "$WORK"
passed=0
failed=0
check() {
    if eval "$2"; then printf 'ok   %s\n' "$1"; passed=$((passed + 1)); else printf 'FAIL %s\n' "$1"; failed=$((failed + 1)); fi
}
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
peer() { timeout 600 "$WINE" "$BIN/peer.exe" --timeout 120000 "$@" 2>&1 | tr -d '\r'; }

# Starts the host simulator with a scenario in the background; waits for its entry line.
start_host() {
    printf '%s\n' "$1" >"$WORK/scenario.json"
    rm -f "$WORK/stop" "$WORK/state.json"
    timeout 1200 "$WINE" "$BIN/hostsim.exe" --extension "$(winpath "$BIN/reaper_vantorel_extension.dll")" \
        --scenario "$(winpath "$WORK/scenario.json")" --state-out "$(winpath "$WORK/state.json")" \
        --stop-file "$(winpath "$WORK/stop")" $2 >"$WORK/host.txt" 2>&1 &
    host=$!
    i=0
    while [ $i -lt 1200 ] && ! grep -q '^entry' "$WORK/host.txt" 2>/dev/null && kill -0 "$host" 2>/dev/null; do
        sleep 0.5
        i=$((i + 1))
    done
}
stop_host() {
    touch "$WORK/stop"
    wait "$host"
    hostcode=$?
    printed="$(tr -d '\r' <"$WORK/host.txt" | tr '\n' ' ')"
}

echo "guest: x86 unit tests"
timeout 1200 "$WINE" "$BIN/unit_tests.exe" >"$WORK/unit.txt" 2>&1
unitcode=$?
summary="$(tr -d '\r' <"$WORK/unit.txt" | grep -E '^\[  (PASSED|FAILED)  \]' | tr '\n' ' ')"
check "x86 unit tests ($summary)" '[ "$unitcode" = 0 ] && grep -q "PASSED" "$WORK/unit.txt"'
[ "$unitcode" = 0 ] || tr -d '\r' <"$WORK/unit.txt" | grep -E '^\[  FAILED  \]|Failure' | head -n 20

echo "guest: the x86 extension in the x86 host simulator"
rm -f "$LOG"
start_host '{"tracks": [{"selected": false}, {"selected": true}], "cursor": 4.0,
             "project_path": "C:\\proj\\x86.rpp", "sources": {"C:\\x86\\a.wav": 10.0}}'
check "hostsim loaded the x86 DLL (host printed: $(tr -d '\r' <"$WORK/host.txt" | tr '\n' ' '))" \
    'tr -d "\r" <"$WORK/host.txt" | grep -qx "entry 1"'
out="$(peer version)"
check "peer version: $out" '[ "$out" = "version: reaper ext 1.1" ]'
out="$(peer project-path)"
check "peer project-path: $out" '[ "$out" = "project path: C:\proj\x86.rpp" ]'
out="$(peer spot 'C:\x86\a.wav' --name X86 --in 0.5 --out 2)"
check "peer spot of a file that exists: $out" '[ "$out" = "spot done: C:\x86\a.wav" ]'
out="$(peer spot 'C:\x86\missing.wav')"
check "peer spot of a missing file: $out" \
    '[ "$out" = "spot failed: Unable to find source file:C:\x86\missing.wav (code 1)" ]'
stop_host
check "unload: host exited 0 (host printed: $printed)" '[ "$hostcode" = 0 ] && echo "$printed" | grep -q "unload 0"'
check "entry_results [1, 0]" '[ "$(jq -c .entry_results "$WORK/state.json")" = "[1,0]" ]'
item="$(jq -c '.tracks[1].items[0] | [.position, .length, .takes[0].name, .takes[0].start_offset, .takes[0].source]' "$WORK/state.json" 2>&1)"
check "the item landed on the selected track at the cursor: $item" \
    '[ "$item" = "[4,1.5,\"X86\",0.5,\"C:\\\\x86\\\\a.wav\"]" ]'
check "the edit cursor moved to the item's end" '[ "$(jq .cursor "$WORK/state.json")" = 5.5 ]'
lines="$(tr -d '\r' <"$LOG" 2>/dev/null | sed -n '/^Log started/,$p' | sed '1d; /^$/d' | tr '\n' '|')"
check "log lines as on x64: $lines" \
    '[ "$lines" = "pipe created|Selection In:0.000000 Out:0.000000|Unable to find source file:C:\x86\missing.wav|~ReaperBridge|" ]'

echo "guest: the x86 link under a flood of 1 MiB requests at a busy host, and a header in pieces"
for t in Bounds.AFloodOfLargeRequestsAtABusyHostIsAnsweredWithinTheMemoryBudget Hostile.AHeaderWrittenInPiecesIsAnswered; do
    timeout 1800 "$WINE" "$BIN/e2e_tests.exe" --gtest_filter="$t" >"$WORK/e2e.txt" 2>&1
    e2ecode=$?
    said="$(tr -d '\r' <"$WORK/e2e.txt" | grep -E 'grew by|Failure|Expected|Which is|actual' | head -n 6 | tr '\n' ' ')"
    check "$t ($said)" '[ "$e2ecode" = 0 ] && tr -d "\r" <"$WORK/e2e.txt" | grep -q "^\[       OK \] $t"'
done

echo "guest: every allocation, and every thread start, of the x86 extension made to fail in turn (load, serve, unload)"
VANTOREL_HANG_SECONDS=1800 timeout 7200 "$WINE" "$BIN/e2e_tests.exe" \
    --gtest_filter='Sweeps/FailedAllocations.*load_serve_unload*:EachInTurn/FailedThreadStarts.*load_serve_unload*' \
    >"$WORK/sweep.txt" 2>&1
sweepcode=$?
said="$(tr -d '\r' <"$WORK/sweep.txt" | grep -E '^\[  (PASSED|FAILED)  \]|host crashed|Failure|allocation [0-9]+ failed$' | head -n 8 | tr '\n' ' ')"
check "the allocation and thread-start sweeps ($said)" '[ "$sweepcode" = 0 ] && tr -d "\r" <"$WORK/sweep.txt" | grep -q "^\[  PASSED  \] 11 tests"'
[ "$sweepcode" = 0 ] || tr -d '\r' <"$WORK/sweep.txt" | grep -v '^allocation [0-9]* failed$' | grep -A 30 -m 3 'Failure' | head -n 120

echo "guest: a host missing one function"
start_host '{"missing_functions": ["GetProjectPath"]}' "--serve-ms 0"
stop_host
check "entry 0 and unload 0 (host printed: $printed)" '[ "$hostcode" = 0 ] && [ "$(jq -c .entry_results "$WORK/state.json")" = "[0,0]" ]'
check "the incompatibility message box was shown" \
    '[ "$(jq -r ".message_boxes[0].title" "$WORK/state.json")" = "Incompatible" ] && [ "$(jq ".message_boxes | length" "$WORK/state.json")" = 1 ]'

echo "x86: $passed passed, $failed failed"
