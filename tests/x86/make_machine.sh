#!/usr/bin/env bash
# Makes the emulated x86-64 machine that runs the 32-bit Windows programs: a Debian unstable root
# whose Wine runs 32-bit PE programs inside a 64-bit process, packed into an ext4 image with its
# kernel and initrd beside it. This machine's own hypervisor gives user code no 32-bit code
# segment, so no Wine here can run them; a fully emulated machine can.
# The same root also holds the emulator that runs the machine: Debian 12's QEMU (7.2) emulates
# the return to user mode that Wine's new WoW64 makes wrongly (wineboot faults on an iretq), a
# newer one does not. It is run from that root by its own dynamic loader, with no chroot.
# usage: make_machine.sh OUT-DIR   (as root; writes OUT-DIR/{machine.img,vmlinuz,initrd.img}
# and keeps the root in OUT-DIR/root)
# The host's apt sources, dpkg architectures and binfmt registrations are never touched; what
# is mounted is unmounted, also on failure.
set -euo pipefail
OUT="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOTFS="$OUT/root"
PACKAGES="wine64 linux-image-amd64 initramfs-tools procps jq qemu-system-x86"

# The mirror already in this machine's apt sources, so that no file here names one.
mirror() {
    local uri=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        uri="$(awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)"
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri="$(awk '$1 == "deb" && $3 !~ /security/ { print $2; exit }' /etc/apt/sources.list)"
    fi
    [ -n "$uri" ] || { echo "make_machine: no Debian mirror in the apt sources" >&2; return 1; }
    echo "$uri"
}

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
bind() { mount "$@"; mounted+=("${@: -1}"); }

URI="$(mirror)"
rm -rf "$ROOTFS"
mkdir -p "$ROOTFS"
echo "==> debootstrap unstable from $URI"
debootstrap --variant=minbase unstable "$ROOTFS" "$URI" >"$OUT/debootstrap.log" 2>&1 \
    || { tail -n 20 "$OUT/debootstrap.log" >&2; exit 1; }

# Inside that root only: its release file may read as expired against this machine's clock, and
# no service starts while packages are installed.
echo 'Acquire::Check-Valid-Until "false";' >"$ROOTFS/etc/apt/apt.conf.d/99no-valid-until"
printf '#!/bin/sh\nexit 101\n' >"$ROOTFS/usr/sbin/policy-rc.d"
chmod 755 "$ROOTFS/usr/sbin/policy-rc.d"

bind -t proc proc "$ROOTFS/proc"
bind -t sysfs sys "$ROOTFS/sys"
bind --bind /dev "$ROOTFS/dev"
echo "==> installing $PACKAGES in the machine"
chroot "$ROOTFS" env DEBIAN_FRONTEND=noninteractive sh -c \
    "apt-get update -qq && apt-get install -y -qq --no-install-recommends $PACKAGES" \
    >"$OUT/packages.log" 2>&1 || { tail -n 30 "$OUT/packages.log" >&2; exit 1; }
chroot "$ROOTFS" apt-get clean
cleanup
mounted=()

rm -f "$ROOTFS/usr/sbin/policy-rc.d"
install -m 755 "$HERE/guest_init.sh" "$ROOTFS/sbin/vantorel-init"
mkdir -p "$ROOTFS/data"
cp -L "$ROOTFS/vmlinuz" "$OUT/vmlinuz"
cp -L "$ROOTFS/initrd.img" "$OUT/initrd.img"

echo "==> packing the root into an ext4 image"
rm -f "$OUT/machine.img"
mkfs.ext4 -q -L vantorel-x86 -d "$ROOTFS" "$OUT/machine.img" 8G
