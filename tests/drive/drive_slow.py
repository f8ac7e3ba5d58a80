#!/usr/bin/env python3
"""A 1x drive (150 KiB/s, QEMU's throttling of the drive's reads): a stop
that stops, and a copy at the drive's own pace.

A process reading a device waits inside the kernel until its read is done;
the reader reads a drive in pieces it completes in about a fifth of a
second, so that SIGTERM or SIGQUIT ends it, and Ctrl+\\ ends orblis, within
half a second, leaving no part of the copy behind. A copy of 1 MiB keeps
the drive's own pace: measured alone (bench/drive.sh) it is within 2% of dd
of the same blocks from the same drive; here, where a loaded machine may
slow either, a copy more than 5% behind dd fails.
"""

import os
import random
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402

STOP_LIMIT_MS = 500
PACE_LIMIT = 1.05

build, programs = vm.arguments()
vm.Machine.check_host()
data = tempfile.mkdtemp(prefix="drive-slow-", dir=build)
tree = os.path.join(data, "tree")
os.makedirs(tree)
rng = random.Random(4)
# A_LONG.BIN is the first file of the root, on row 3 of orblis's list.
for name, size in (("A_LONG.BIN", 3 << 20), ("PACE.BIN", 1 << 20)):
    with open(os.path.join(tree, name), "wb") as f:
        f.write(rng.randbytes(size))
image = os.path.join(data, "slow.iso")
vm.make_iso(tree, image, "-V", "SLOW")
files = {name: (block, size) for _, name, block, size in vm.extents(image)}
long_job = vm.job_lines([("/", "A_LONG.BIN;1") + files["A_LONG.BIN;1"]])
pace_block, pace_size = files["PACE.BIN;1"]
pace_job = vm.job_lines([("/", "PACE.BIN;1", pace_block, pace_size)])

script = r"""
mkdir w
cd w
printf '%s' '@LONG@' >long.job
printf '%s' '@PACE@' >pace.job
for signal in 15 3 15; do
    result stop "$signal $(drivetimer stop 65536 $signal -- kelvar -q long.job)"
    result left "$(ls -A | grep -v -x -e long.job -e pace.job | tr '\n' ' ')"
done
ptydrive stoptimes /tmp/w 1 -- /bin/orblis >orblis.out 2>&1
result orblis-status $?
result orblis-stop "$(sed -n 's/^stop_copy_ms_max //p' orblis.out)"
result left "$(ls -A | grep -v -x -e long.job -e pace.job -e orblis.out | tr '\n' ' ')"
cat orblis.out
result dd "$(drivetimer run -- dd if=/dev/sr0 of=/dev/null bs=2048 skip=@BLOCK@ count=@COUNT@)"
result reader "$(drivetimer run -- kelvar -q pace.job)"
result pace-sum "$(sha256sum PACE.BIN | cut -d ' ' -f 1)"
"""
for name, value in (("@LONG@", long_job), ("@PACE@", pace_job), ("@BLOCK@", str(pace_block)),
                    ("@COUNT@", str(pace_size // 2048))):
    script = script.replace(name, value)
machine = vm.Machine(build, programs, disc=image, rate=153600)
results = machine.run(script, timeout=280)

for stop in results.get("stop", []):
    signal, ms, status, done = stop.split()
    if float(ms) > STOP_LIMIT_MS or status != str(128 + int(signal)):
        vm.fail("the reader took %s ms to end on signal %s (status %s)" % (ms, signal, status),
                machine.text())
if len(results.get("stop", [])) != 3:
    vm.fail("three stops were wanted: %r" % results.get("stop"), machine.text())
vm.expect_equal("left behind", results.get("left"), ["", "", "", ""], machine)
vm.expect_equal("orblis status", results.get("orblis-status"), ["0"], machine)
orblis_ms = float(results["orblis-stop"][0])
if orblis_ms > STOP_LIMIT_MS:
    vm.fail("orblis took %.0f ms from Ctrl+\\ to its final screen" % orblis_ms, machine.text())
dd_ms, dd_status = results["dd"][0].split()
reader_ms, reader_status = results["reader"][0].split()
vm.expect_equal("statuses", (dd_status, reader_status), ("0", "0"), machine)
vm.expect_equal("copy", results.get("pace-sum"), [vm.sha256(os.path.join(tree, "PACE.BIN"))],
                machine)
pace = float(reader_ms) / float(dd_ms)
if pace > PACE_LIMIT:
    vm.fail("the copy took %s ms, dd %s ms: %.3f times as long" % (reader_ms, dd_ms, pace),
            machine.text())
shutil.rmtree(data, ignore_errors=True)
print("drive slow: stops %s ms (reader), %.0f ms (orblis); copy %s ms against dd %s ms (%.3f)"
      % (", ".join(s.split()[1] for s in results["stop"]), orblis_ms, reader_ms, dd_ms, pace))
