#!/usr/bin/env python3
"""Read errors from the drive: QEMU's blkdebug fails chosen sectors of the
disc with EIO, as a scratched disc does, and the kernel's CD-ROM driver
passes the failure on.

One file has a sector that never reads: its line fails naming that
2048-byte sector, and nothing of it is left. One has a sector that fails
once and reads on the next try: it is copied whole. Every other file is
copied byte for byte.
"""

import os
import random
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402

build, programs = vm.arguments()
vm.Machine.check_host()
data = tempfile.mkdtemp(prefix="drive-errors-", dir=build)
tree = os.path.join(data, "tree")
os.makedirs(tree)
rng = random.Random(5)
sizes = {"A_BEFORE.BIN": 300000, "B_BAD.BIN": 700000, "C_ONCE.BIN": 500000, "D_AFTER.BIN": 90000}
for name, size in sizes.items():
    with open(os.path.join(tree, name), "wb") as f:
        f.write(rng.randbytes(size))
image = os.path.join(data, "errors.iso")
vm.make_iso(tree, image, "-V", "ERRORS")
files = {name: (block, size) for _, name, block, size in vm.extents(image)}
bad_block = files["B_BAD.BIN;1"][0] + 200       # a sector in the middle of the file
once_block = files["C_ONCE.BIN;1"][0] + 17
# blkdebug counts sectors of 512 bytes: the third of the four of each block.
errors = [(bad_block * 4 + 2, False), (once_block * 4 + 1, True)]

script = r"""
mkdir w
cd w
cat >job <<'EOF'
@JOB@EOF
out=$(kelvar -q job 2>&1)
result status $?
echo "$out" | while IFS= read -r line; do result line "$line"; done
for f in A_BEFORE.BIN B_BAD.BIN C_ONCE.BIN D_AFTER.BIN; do
    [ -f "$f" ] && result sum "$f $(sha256sum "$f" | cut -d ' ' -f 1)"
done
result files "$(ls -A | grep -v -x job | tr '\n' ' ')"
"""
script = script.replace("@JOB@", vm.job_lines(vm.extents(image)))
machine = vm.Machine(build, programs, disc=image, errors=errors)
results = machine.run(script)

vm.expect_equal("status", results.get("status"), ["1"], machine)
vm.expect_equal("lines", results.get("line"),
                ["kelvar: B_BAD.BIN;1: cannot read sector %d: Input/output error" % bad_block],
                machine)
sums = sorted(results.get("sum", []))
wanted = sorted("%s %s" % (name, vm.sha256(os.path.join(tree, name)))
                for name in sizes if name != "B_BAD.BIN")
vm.expect_equal("copies", sums, wanted, machine)
vm.expect_equal("files", results.get("files"), ["A_BEFORE.BIN C_ONCE.BIN D_AFTER.BIN "], machine)
shutil.rmtree(data, ignore_errors=True)
if os.environ.get("DRIVE_LOG"):
    print(machine.text())
print("drive errors: sector %d named, the others whole, in one boot of %.1f s"
      % (bad_block, machine.seconds))
