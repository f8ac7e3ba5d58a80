#!/usr/bin/env python3
"""The reader against the kernel's own: in the same machine, the disc mounted
with Linux's ISO 9660 file system and copied with cp, a directory of many
small files and one large file. The reader's copies match cp's byte for
byte.

Both copies are timed on the unthrottled drive, with the caches dropped
before each: the test prints the ratio of the reader's time to cp's, which
bench/drive.sh measures over several rounds with Release programs
(DRIVE_ROUNDS=N; the test itself makes one round with the programs it is
given and asserts nothing of the times).
"""

import os
import random
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402

build, programs = vm.arguments()
vm.Machine.check_host()
rounds = int(os.environ.get("DRIVE_ROUNDS", "1"))
data = tempfile.mkdtemp(prefix="drive-kernel-", dir=build)
tree = os.path.join(data, "tree")
os.makedirs(os.path.join(tree, "SMALL"))
rng = random.Random(7)
for i in range(1000):
    size = 0 if i % 250 == 0 else rng.randrange(1, 12000)
    with open(os.path.join(tree, "SMALL", "F%04d.DAT" % i), "wb") as f:
        f.write(rng.randbytes(size))
with open(os.path.join(tree, "LARGE.BIN"), "wb") as f:
    f.write(rng.randbytes(int(os.environ.get("DRIVE_LARGE_MIB", "24")) << 20))
image = os.path.join(data, "kernel.iso")
vm.make_iso(tree, image, "-V", "KERNEL")
found = vm.extents(image)
small_job = vm.job_lines([f for f in found if f[0] == "/SMALL/"])
large_job = vm.job_lines([f for f in found if f[0] == "/"])

script = r"""
cat >small.job <<'EOF'
@SMALL@EOF
cat >large.job <<'EOF'
@LARGE@EOF
mkdir -p /mnt/cd
fresh() {
    rm -rf /tmp/r /tmp/k
    mkdir -p /tmp/r/SMALL /tmp/k
    sync
    echo 3 >/proc/sys/vm/drop_caches
}
# The kernel's copy: mounted first, its caches dropped, cp alone timed.
kernel() {
    mount -t iso9660 -o ro /dev/sr0 /mnt/cd || return 1
    sync
    echo 3 >/proc/sys/vm/drop_caches
    drivetimer run -- cp -r "$@" /tmp/k/
    umount /mnt/cd
}
round=0
while [ $round -lt @ROUNDS@ ]; do
    round=$((round + 1))
    fresh
    cd /tmp/r/SMALL
    result reader-small "$(drivetimer run -- kelvar -q /tmp/small.job)"
    cd /tmp
    result kernel-small "$(kernel /mnt/cd/SMALL)"
    fresh
    cd /tmp/r
    result reader-large "$(drivetimer run -- kelvar -q /tmp/large.job)"
    cd /tmp
    result kernel-large "$(kernel /mnt/cd/LARGE.BIN)"
done
# The last round's copies, the kernel's against the reader's.
fresh
(cd /tmp/r/SMALL && kelvar -q /tmp/small.job && cd /tmp/r && kelvar -q /tmp/large.job)
result reader-status $?
kernel /mnt/cd/SMALL /mnt/cd/LARGE.BIN >/dev/null
result files "$(ls /tmp/k/SMALL | wc -l) $(ls /tmp/r/SMALL | wc -l)"
differ=0
for f in /tmp/k/SMALL/* /tmp/k/LARGE.BIN; do
    cmp -s "$f" "/tmp/r/${f#/tmp/k/}" || { differ=$((differ + 1)); echo "differs: $f"; }
done
result differ $differ
result large-sum "$(sha256sum /tmp/r/LARGE.BIN | cut -d ' ' -f 1)"
"""
for name, value in (("@SMALL@", small_job), ("@LARGE@", large_job), ("@ROUNDS@", str(rounds))):
    script = script.replace(name, value)
machine = vm.Machine(build, programs, disc=image, memory=1024)
results = machine.run(script, timeout=280)

vm.expect_equal("reader status", results.get("reader-status"), ["0"], machine)
vm.expect_equal("files", results.get("files"), ["1000 1000"], machine)
vm.expect_equal("files that differ", results.get("differ"), ["0"], machine)
vm.expect_equal("large file", results.get("large-sum"),
                [vm.sha256(os.path.join(tree, "LARGE.BIN"))], machine)


def median_ms(name):
    times = []
    for line in results.get(name, []):
        ms, status = line.split()
        if status != "0":
            vm.fail("%s ended with status %s" % (name, status), machine.text())
        times.append(float(ms))
    return statistics.median(times)


lines = []
for kind in ("small", "large"):
    reader, kernel = median_ms("reader-" + kind), median_ms("kernel-" + kind)
    lines.append("drive_%s_reader_ms %.1f\ndrive_%s_kernel_ms %.1f\ndrive_%s_ratio %.3f"
                 % (kind, reader, kind, kernel, kind, reader / kernel))
shutil.rmtree(data, ignore_errors=True)
print("\n".join(lines))
print("drive kernel: 1000 small files and a large one as cp copies them, %d round(s)" % rounds)
