#!/bin/busybox sh
# The guest's init: mounts what the programs need, loads the drive's modules,
# waits for the drive and runs the scenario, then powers the machine off.
/bin/busybox --install -s /bin
export PATH=/bin LANG=C.UTF-8 HOME=/tmp
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts
mount -t tmpfs -o size=400m tmp /tmp
while read -r module; do insmod "/lib/modules/$module.ko"; done </lib/modules/order
i=0
while [ ! -b /dev/sr0 ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
ln -s sr0 /dev/cdrom
stty -echo 2>/dev/null
# What the scenario asks of the host; the host answers "ok" once it is done.
host() {
    echo "@@HOST $*"
    read -r reply
}
result() { echo "@@R $*"; }
cd /tmp
. /scenario.sh
echo "@@EXIT $?"
poweroff -f
