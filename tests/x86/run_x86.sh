#!/usr/bin/env bash
# ./run test-x86: runs the x86 DLL, the x86 unit tests, host simulator and peer in an emulated
# x86-64 machine whose Wine runs 32-bit Windows programs (this machine's own cannot). The machine
# is made once and cached outside the clone, keyed by its recipe; each run boots it with its disk
# as a throw-away snapshot and a second disk holding the programs and the checks.
# usage: run_x86.sh   (after the windows-x86 build; as root, or a user with sudo)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
HERE="$ROOT/tests/x86"
BIN="$ROOT/build/windows-x86"
WORK="$ROOT/build/x86-guest"
CACHE_DIR="${VANTOREL_MACHINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/reaper_vantorel_extension}"
KEY="$(cat "$HERE/make_machine.sh" "$HERE/guest_init.sh" | sha256sum | cut -c1-16)"
MACHINE="$CACHE_DIR/x86-machine-$KEY"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
say() { printf '==> %s\n' "$*"; }

# Boots the machine; its serial console goes to the file given. Extra arguments go to QEMU. The
# emulator is the machine root's own, run by that root's dynamic loader.
boot() {
    local console="$1" limit="$2"
    shift 2
    local r="$MACHINE/root"
    timeout "$limit" "$r/lib64/ld-linux-x86-64.so.2" \
        --library-path "$r/usr/lib/x86_64-linux-gnu:$r/lib/x86_64-linux-gnu" \
        "$r/usr/bin/qemu-system-x86_64" -L "$r/usr/share/qemu" -L "$r/usr/share/seabios" \
        -accel tcg,thread=multi -cpu max -smp 2 -m 4096 \
        -display none -vga none -nic none -serial stdio -no-reboot \
        -kernel "$MACHINE/vmlinuz" -initrd "$MACHINE/initrd.img" \
        -append "root=/dev/vda rw console=ttyS0 init=/sbin/vantorel-init quiet panic=1" \
        "$@" >"$console" 2>&1 </dev/null
}

console_tail() { echo "--- the machine's console, last lines:"; tr -d '\r' <"$1" | tail -n 40; }

if [ ! -f "$MACHINE/ready" ]; then
    say "making the x86 machine in $MACHINE (once per recipe; several minutes, about 5 GB)"
    for old in "$CACHE_DIR"/x86-machine-*; do
        [ -d "$old" ] && [ "$old" != "$MACHINE" ] && as_root rm -rf "$old"
    done
    as_root rm -rf "$MACHINE"
    mkdir -p "$CACHE_DIR"
    as_root "$HERE/make_machine.sh" "$MACHINE"
    as_root chown -R "$(id -u):$(id -g)" "$MACHINE/machine.img" "$MACHINE/vmlinuz" "$MACHINE/initrd.img"
    say "first boot: making the machine's Wine prefix"
    boot "$MACHINE/prepare.log" 3600 -drive "file=$MACHINE/machine.img,format=raw,if=virtio" \
        || { console_tail "$MACHINE/prepare.log"; echo "run: the machine's first boot failed" >&2; exit 1; }
    grep -q "guest: prefix ready" "$MACHINE/prepare.log" \
        || { console_tail "$MACHINE/prepare.log"; echo "run: the machine made no Wine prefix" >&2; exit 1; }
    touch "$MACHINE/ready"
fi

say "staging the x86 programs"
rm -rf "$WORK" && mkdir -p "$WORK/data/bin"
for f in reaper_vantorel_extension.dll hostsim.exe peer.exe unit_tests.exe e2e_tests.exe name_holder.exe; do
    cp "$BIN/$f" "$WORK/data/bin/" || { echo "run: $BIN/$f is missing" >&2; exit 1; }
done
cp "$HERE/checks.sh" "$WORK/data/"
mkfs.ext4 -q -d "$WORK/data" "$WORK/data.img" "$(( $(du -sm "$WORK/data" | cut -f1) + 32 ))M" >/dev/null

say "booting the x86 machine and running the checks (a few minutes)"
set +e
boot "$WORK/console.log" 3600 -snapshot \
    -drive "file=$MACHINE/machine.img,format=raw,if=virtio" \
    -drive "file=$WORK/data.img,format=raw,if=virtio,readonly=on"
code=$?
set -e
tr -d '\r' <"$WORK/console.log" | grep -E '^(ok|FAIL|guest:|x86:) |^\[  FAILED  \]|Failure' || true
summary="$(tr -d '\r' <"$WORK/console.log" | grep -E '^x86: [0-9]+ passed, [0-9]+ failed$' | tail -n 1)"
if [ "$code" -ne 0 ] || [ -z "$summary" ]; then
    console_tail "$WORK/console.log"
    echo "run: the x86 machine did not finish its checks (exit $code)" >&2
    exit 1
fi
[[ "$summary" == *", 0 failed" ]]
