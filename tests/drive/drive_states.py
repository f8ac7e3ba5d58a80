#!/usr/bin/env python3
"""A drive in each of its states, and discs changed from the monitor.

One boot with an empty drive: the reader's check, a dump job and orblis
(its start-up check, and its bottom row) say what the drive holds; the tray
is opened and closed; a disc goes in, is changed for another and is ejected,
and each time a new reader run (orblis's \\ key among them) reads the disc
that is in the drive now, never the one before.

QEMU's drive has no state in which it is spinning a disc up, and holds no
audio CD: those answers are tested over a fake drive (DriveStatusTest).
"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402

build, programs = vm.arguments()
vm.Machine.check_host()
data = tempfile.mkdtemp(prefix="drive-states-", dir=build)
discs = {}
for label, only in (("DISC_A", "A_ONLY.TXT"), ("DISC_B", "B_ONLY.TXT")):
    tree = os.path.join(data, label)
    os.makedirs(tree)
    with open(os.path.join(tree, only), "w") as f:
        f.write(label + "\n")
    discs[label] = os.path.join(data, label + ".iso")
    vm.make_iso(tree, discs[label], "-V", label)
root_a = vm.root_directory(discs["DISC_A"])
root_b = vm.root_directory(discs["DISC_B"])

script = r"""
mkdir w
cd w
dump() { printf ' 1   %d   %d  orblis$.dat\r\n' $(($1 * 2048)) $2 >job; }
check() { out=$(kelvar --check 2>&1); result "$1" "$? $out"; }
# The volume label of block 16 and whether the root names the disc's file.
volume() {
    rm -f 'orblis$.dat'
    dump 16 2048
    out=$(kelvar -q job 2>&1) || { result "$1" "$? $out"; return; }
    label=$(dd if='orblis$.dat' bs=1 skip=40 count=32 2>/dev/null | tr -d ' ')
    dump $2 $3
    kelvar -q job
    result "$1" "$label $(grep -o "$4" 'orblis$.dat' | head -n 1)"
}
# orblis on the drive (/dev/cdrom), typing \ when asked: ROWS is its screen.
start_orblis() {
    mkfifo keys
    ptydrive rows /tmp/w -- /bin/orblis <keys >rows 2>&1 &
    exec 3>keys
}
screen() {
    n=$1
    i=0
    while [ "$(grep -c rows-end rows)" -lt "$n" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done
    awk -v n="$n" '/^rows-end/ { seen++; next } seen == n - 1' rows >screen
    result "$2-row3" "$(sed -n 's/^row3 //p' screen | sed 's/ *$//')"
    result "$2-row25" "$(sed -n 's/^row25 //p' screen | sed 's/ *$//')"
    result "$2-root" "$(grep -c "$3" screen)"
}

check empty
out=$(orblis /dev/sr0 2>&1 </dev/null); result orblis-empty "$? $out"
dump 16 2048
out=$(kelvar -q job 2>&1); result dump-empty "$? $out"
host open-tray
check tray-open
out=$(orblis /dev/sr0 2>&1 </dev/null); result orblis-tray-open "$? $out"
host close-tray
check tray-closed

host change @DISC_A@
check disc-a
volume volume-a @ROOT_A@ A_ONLY
host change @DISC_B@
volume volume-b @ROOT_B@ B_ONLY
host eject
check ejected
host close-tray
check ejected-closed

host change @DISC_A@
start_orblis
screen 1 orblis-a A_ONLY
host change @DISC_B@
echo '\ DISC_B' >&3
screen 2 orblis-b B_ONLY
host eject
echo '\ tray' >&3
screen 3 orblis-ejected ONLY
host close-tray
echo '\ no disc' >&3
screen 4 orblis-closed ONLY
host change @DISC_A@
echo '\ DISC_A' >&3
screen 5 orblis-a-again A_ONLY
echo q >&3
wait
result orblis-quit $?
result left-behind "$(ls -A | grep -v -x -e job -e keys -e rows -e screen -e 'orblis$.dat' | tr '\n' ' ')"
"""
for name, value in (("@DISC_A@", discs["DISC_A"]), ("@DISC_B@", discs["DISC_B"]),
                    ("@ROOT_A@", "%d %d" % root_a), ("@ROOT_B@", "%d %d" % root_b)):
    script = script.replace(name, value)

machine = vm.Machine(build, programs)
results = machine.run(script)

no_disc = "kelvar: /dev/cdrom: no disc in the drive"
tray = "kelvar: /dev/cdrom: the drive's tray is open"
wanted = {
    "empty": "2 " + no_disc,
    "orblis-empty": "2 orblis: /dev/sr0: no disc in the drive",
    "dump-empty": "1 " + no_disc,
    "tray-open": "2 " + tray,
    "orblis-tray-open": "2 orblis: /dev/sr0: the drive's tray is open",
    "tray-closed": "2 " + no_disc,
    "disc-a": "0",
    "volume-a": "DISC_A A_ONLY",
    "volume-b": "DISC_B B_ONLY",
    # QEMU's eject takes the disc out and leaves the tray open, as a real
    # drive's eject button does.
    "ejected": "2 " + tray,
    "ejected-closed": "2 " + no_disc,
    "orblis-a-row3": "DISC_A",
    "orblis-a-row25": "",
    "orblis-a-root": "1",
    "orblis-b-row3": "DISC_B",
    "orblis-b-root": "1",
    "orblis-ejected-row25": tray,
    "orblis-ejected-root": "0",
    "orblis-closed-row25": no_disc,
    "orblis-closed-root": "0",
    "orblis-a-again-row3": "DISC_A",
    "orblis-a-again-root": "1",
    "orblis-quit": "0",
    "left-behind": "",
}


def shown(name, row):
    """What a row of orblis's screen says, without the frame: the volume label
    of row 3, the message of row 25 (before the page indicator)."""
    if name.endswith("-row3"):
        return row.split("│")[1].strip()
    if name.endswith("-row25"):
        return row.split("┤", 1)[1].rsplit("├", 1)[0].rsplit("1/", 1)[0].strip()
    return row


for name, value in wanted.items():
    got = results.get(name, ["(none)"])[0]
    vm.expect_equal(name, shown(name, got).rstrip(), value, machine)
shutil.rmtree(data, ignore_errors=True)
print("drive states: %d cases in one boot of %.1f s" % (len(wanted), machine.seconds))
