#!/bin/sh
# The emulated machine's first and only process: mounts what Wine needs, makes the Wine prefix
# once (it stays in the machine's image), runs the checks from the data disk when one is given,
# and powers the machine off. Everything it and the checks print goes to the serial console.
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
mount -o remount,rw /
hostname vantorel-x86

export HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/usr/lib/x86_64-linux-gnu/wine
export WINEPREFIX=/root/wine WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
for w in /usr/bin/wine64 /usr/bin/wine /usr/lib/wine/wine64; do
    [ -x "$w" ] && { export WINE="$w"; break; }
done
echo "guest: up, $(uname -r), wine $("$WINE" --version 2>&1 | cat)"

if [ ! -f "$WINEPREFIX/.vantorel-ready" ]; then
    echo "guest: making the Wine prefix (null graphics driver)"
    "$WINE" wineboot -i 2>&1 | cat
    "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f 2>&1 | cat
    wineserver -w
    [ -d "$WINEPREFIX/drive_c/windows/syswow64" ] && touch "$WINEPREFIX/.vantorel-ready"
    echo "guest: prefix $( [ -f "$WINEPREFIX/.vantorel-ready" ] && echo ready || echo FAILED)"
fi

if [ -b /dev/vdb ]; then
    mkdir -p /data
    mount -o ro /dev/vdb /data && [ -f /data/checks.sh ] && sh /data/checks.sh
fi

# Wine's server ends and the disks are clean before the machine goes off; from then on nothing
# is read from disk.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
umount /data 2>/dev/null
sync
mount -o remount,ro /
echo "guest: powering off"
echo o >/proc/sysrq-trigger
while :; do :; done
