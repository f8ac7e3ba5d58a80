"""A virtual machine with a real CD-ROM drive, for the reader's drive tests.

QEMU (software emulation, no KVM needed) boots the host's Debian kernel
with a small initramfs: busybox, the kernel's CD-ROM, ATA and ISO 9660
modules, and the programs under test with the shared libraries they load.
The drive is an ATAPI CD-ROM on the second IDE channel, seen by the guest
as /dev/sr0 (and /dev/cdrom), with or without a disc, slowed or failing
sectors as the block layer of QEMU is told.

A scenario is a shell script run by the guest's init. It talks to the host
on the serial console, one line at a time:

    @@HOST change PATH    the host puts the disc image PATH in the drive
    @@HOST eject          the host takes the disc out (the tray stays open)
    @@HOST open-tray / close-tray
    @@R NAME VALUE...     a result, collected by name (values: the rest)

After each @@HOST line the guest waits for the host's "ok" on the console.
Everything else the guest prints is kept as its log, shown when a test
fails. A scenario ends with "@@EXIT STATUS".

Where QEMU, a kernel with the CD-ROM modules or busybox is missing, skip()
says so in one line and ends the test with SKIP (77), which CTest counts as
skipped, never as passed.
"""

import glob
import gzip
import json
import lzma
import os
import re
import shlex
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

SKIP = 77
MODULES = ["scsi_common", "scsi_mod", "cdrom", "sr_mod", "libata", "ata_piix", "isofs"]
HERE = os.path.dirname(os.path.abspath(__file__))


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def fail(message, log=None):
    if log:
        print("---- the guest's console ----")
        print(log)
        print("----")
    print("FAILED: " + message)
    sys.exit(1)


def find_kernel():
    """The newest /boot/vmlinuz-* whose modules include the CD-ROM driver."""
    found = []
    for path in glob.glob("/boot/vmlinuz-*"):
        version = path[len("/boot/vmlinuz-"):]
        modules = "/lib/modules/" + version
        if os.path.exists(modules + "/modules.dep") and os.access(path, os.R_OK):
            found.append((os.path.getmtime(path), version))
    if not found:
        return None
    return sorted(found)[-1][1]


def module_paths(version):
    """The .ko files of MODULES and what they need, in loading order."""
    base = "/lib/modules/" + version + "/"
    deps = {}
    with open(base + "modules.dep") as dep:
        for line in dep:
            name, _, needs = line.partition(":")
            deps[os.path.basename(name).split(".ko")[0]] = (name, needs.split())
    order = []

    def add(module):
        if module in [m for m, _ in order]:
            return
        if module not in deps:
            raise KeyError(module)
        path, needs = deps[module]
        for need in reversed(needs):
            add(os.path.basename(need).split(".ko")[0])
        order.append((module, base + path))

    for module in MODULES:
        add(module)
    return order


def unpacked_kernel(version, cache):
    """The kernel as an ELF file, which QEMU boots at once through its PVH
    entry: the compressed bzImage spends ten seconds unpacking itself under
    emulation."""
    target = os.path.join(cache, "vmlinux-" + version)
    if os.path.exists(target):
        return target
    data = open("/boot/vmlinuz-" + version, "rb").read()
    for magic, unpack in ((b"\xfd7zXZ\x00", lambda b: lzma.LZMADecompressor().decompress(b)),
                          (b"\x1f\x8b\x08", lambda b: gzip.decompress(b))):
        at = data.find(magic)
        while at >= 0:
            try:
                elf = unpack(data[at:])
            except Exception:
                elf = b""
            if elf[:4] == b"\x7fELF":
                # The drive tests run at once: each unpacks into a name of its
                # own, and the last rename wins with the same bytes.
                partial = "%s.%d.part" % (target, os.getpid())
                with open(partial, "wb") as out:
                    out.write(elf)
                os.replace(partial, target)
                return target
            at = data.find(magic, at + 1)
    return "/boot/vmlinuz-" + version


class Cpio:
    """An initramfs archive (the newc form the kernel unpacks)."""

    def __init__(self):
        self.parts = []
        self.inode = 1
        self.names = set()

    def _entry(self, name, mode, data=b"", target=None):
        if name in self.names:
            return
        self.names.add(name)
        if target is not None:
            data = target.encode()
        header = "070701" + "".join("%08X" % v for v in (
            self.inode, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name) + 1, 0))
        self.inode += 1
        blob = header.encode() + name.encode() + b"\0"
        blob += b"\0" * (-len(blob) % 4)
        blob += data + b"\0" * (-len(data) % 4)
        self.parts.append(blob)

    def directory(self, name):
        parts = name.strip("/").split("/")
        for i in range(1, len(parts) + 1):
            self._entry("/".join(parts[:i]), stat.S_IFDIR | 0o755)

    def file(self, name, data, mode=0o644):
        name = name.strip("/")
        if "/" in name:
            self.directory(os.path.dirname(name))
        self._entry(name, stat.S_IFREG | mode, data)

    def link(self, name, target):
        name = name.strip("/")
        if "/" in name:
            self.directory(os.path.dirname(name))
        self._entry(name, stat.S_IFLNK | 0o777, target=target)

    def copy(self, host_path, name=None):
        """A file of the host, its symbolic links followed but kept as links."""
        name = (name or host_path).strip("/")
        if os.path.islink(host_path):
            target = os.readlink(host_path)
            self.link(name, target)
            resolved = os.path.join(os.path.dirname(host_path), target)
            self.copy(resolved, os.path.join(os.path.dirname(name), target)
                      if not target.startswith("/") else target)
            return
        if os.path.isdir(host_path):
            for entry in sorted(os.listdir(host_path)):
                self.copy(os.path.join(host_path, entry), name + "/" + entry)
            return
        mode = os.stat(host_path).st_mode & 0o777
        with open(host_path, "rb") as f:
            self.file(name, f.read(), mode)

    def data(self):
        trailer = "070701" + "".join("%08X" % v for v in (
            0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 11, 0))
        blob = trailer.encode() + b"TRAILER!!!\0"
        blob += b"\0" * (-len(blob) % 4)
        return b"".join(self.parts) + blob


def shared_libraries(program):
    """The shared libraries program loads, the loader among them."""
    out = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    libraries = []
    for line in out.splitlines():
        line = line.strip()
        if "=>" in line:
            path = line.split("=>")[1].split("(")[0].strip()
        else:
            path = line.split("(")[0].strip()
        if path.startswith("/"):
            libraries.append(path)
    return libraries


# What the guest needs besides the programs: the screen's terminal, the
# Shift-JIS conversion and the UTF-8 locale of orblis.
EXTRA_FILES = [
    "/usr/share/terminfo/x/xterm-256color",
    "/lib/terminfo/x/xterm-256color",
    "/usr/lib/x86_64-linux-gnu/gconv/CP932.so",
    "/usr/lib/x86_64-linux-gnu/gconv/gconv-modules",
    "/usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache",
    "/usr/lib/x86_64-linux-gnu/gconv/gconv-modules.d",
    "/usr/lib/locale/C.utf8",
]


def base_initramfs(version, programs, cache):
    """The guest's files without a scenario; programs land in /bin."""
    cpio = Cpio()
    for d in ("bin", "dev", "proc", "sys", "tmp", "mnt", "lib/modules"):
        cpio.directory(d)
    cpio.copy(shutil.which("busybox"), "bin/busybox")
    order = []
    for module, path in module_paths(version):
        cpio.copy(path, "lib/modules/" + module + ".ko")
        order.append(module)
    cpio.file("lib/modules/order", ("\n".join(order) + "\n").encode())
    with open(os.path.join(HERE, "guest-init.sh"), "rb") as init:
        cpio.file("init", init.read(), 0o755)
    for program in programs:
        cpio.copy(program, "bin/" + os.path.basename(program))
        for library in shared_libraries(program):
            cpio.copy(library)
    for extra in EXTRA_FILES:
        if os.path.exists(extra):
            cpio.copy(extra)
    return cpio.data()


class Machine:
    """One boot of the virtual machine, with its drive and its monitor."""

    def __init__(self, build, programs, disc=None, rate=None, errors=None, memory=768):
        self.build = build
        self.cache = os.path.join(build, "drive-vm")
        os.makedirs(self.cache, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="drive-", dir=self.cache)
        self.programs = programs
        self.disc = disc
        self.rate = rate
        self.errors = errors
        self.memory = memory
        self.results = {}
        self.log = []

    @staticmethod
    def check_host():
        if shutil.which("qemu-system-x86_64") is None:
            skip("qemu-system-x86_64 is missing (scripts/install-deps test installs it)")
        busybox = shutil.which("busybox")
        if busybox is None or subprocess.run(["ldd", busybox], capture_output=True).returncode == 0:
            skip("no static busybox (scripts/install-deps test installs busybox-static)")
        version = find_kernel()
        if version is None:
            skip("no kernel with its modules in /boot and /lib/modules "
                 "(scripts/install-deps test installs linux-image-amd64)")
        try:
            module_paths(version)
        except KeyError as missing:
            skip("the kernel %s has no module %s" % (version, missing))
        return version

    def drive_options(self):
        options = ["id=cd", "if=none", "media=cdrom", "readonly=on"]
        if self.disc:
            image = self.disc
            if self.errors:
                rules = os.path.join(self.work, "blkdebug.conf")
                with open(rules, "w") as conf:
                    for sector, once in self.errors:
                        conf.write('[inject-error]\nevent = "read_aio"\nerrno = "5"\n'
                                   'sector = "%d"\nonce = "%s"\n\n' % (sector, "on" if once else "off"))
                image = "blkdebug:%s:%s" % (rules, image)
            options += ["file=" + image.replace(",", ",,"), "format=raw"]
        if self.rate:
            options.append("throttling.bps-read=%d" % self.rate)
        return ",".join(options)

    def run(self, script, timeout=240):
        """Boots the machine, runs script in it, and returns the results."""
        version = self.check_host()
        kernel = unpacked_kernel(version, self.cache)
        base = base_initramfs(version, self.programs, self.cache)
        scenario = Cpio()
        scenario.file("scenario.sh", script.encode(), 0o755)
        initrd = os.path.join(self.work, "initrd")
        with open(initrd, "wb") as out:
            out.write(base + scenario.data())
        # A socket's path has room for 107 bytes: the monitor's lies in the
        # system's temporary folder, whatever the build folder's path.
        sockets = tempfile.mkdtemp(prefix="drive-qmp-")
        qmp_path = os.path.join(sockets, "qmp")
        command = [
            "qemu-system-x86_64", "-nodefaults", "-no-reboot", "-display", "none",
            "-m", str(self.memory), "-net", "none", "-serial", "stdio", "-monitor", "none",
            "-qmp", "unix:%s,server=on,wait=off" % qmp_path,
            "-kernel", kernel, "-initrd", initrd,
            "-append", "console=ttyS0 panic=-1 quiet loglevel=3",
            "-drive", self.drive_options(),
            "-device", "ide-cd,drive=cd,id=cdrom,bus=ide.1",
        ]
        started = time.monotonic()
        qemu = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        self.qmp = None
        status = None
        try:
            for raw in qemu.stdout:
                if time.monotonic() - started > timeout:
                    fail("the machine ran longer than %d s" % timeout, self.text())
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                self.log.append(line)
                if line.startswith("@@HOST "):
                    self.host_command(qmp_path, shlex.split(line[7:]))
                    qemu.stdin.write(b"ok\n")
                    qemu.stdin.flush()
                elif line.startswith("@@R "):
                    name, _, value = line[4:].partition(" ")
                    self.results.setdefault(name, []).append(value)
                elif line.startswith("@@EXIT "):
                    status = int(line.split()[1])
        finally:
            try:
                qemu.wait(timeout=20)
            except subprocess.TimeoutExpired:
                qemu.kill()
                qemu.wait()
            if self.qmp:
                self.qmp.close()
            shutil.rmtree(sockets, ignore_errors=True)
        if status is None:
            fail("the guest did not finish its scenario", self.text())
        if status != 0:
            fail("the scenario ended with status %d" % status, self.text())
        self.seconds = time.monotonic() - started
        shutil.rmtree(self.work, ignore_errors=True)
        return self.results

    def text(self):
        return "\n".join(self.log[-200:])

    # The monitor, over QMP.
    def qmp_command(self, qmp_path, execute, **arguments):
        if self.qmp is None:
            self.qmp = socket.socket(socket.AF_UNIX)
            self.qmp.connect(qmp_path)
            self.qmp_file = self.qmp.makefile("rwb")
            self.qmp_file.readline()  # the greeting
            self.qmp_command(qmp_path, "qmp_capabilities")
        self.qmp_file.write(json.dumps({"execute": execute, "arguments": arguments}).encode()
                            + b"\n")
        self.qmp_file.flush()
        while True:
            reply = json.loads(self.qmp_file.readline())
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                fail("the monitor refused %s: %s" % (execute, reply["error"]), self.text())

    def host_command(self, qmp_path, words):
        what = words[0]
        if what == "change":
            self.qmp_command(qmp_path, "blockdev-change-medium", id="cdrom", filename=words[1],
                             format="raw")
        elif what == "eject":
            self.qmp_command(qmp_path, "eject", id="cdrom", force=True)
        elif what == "open-tray":
            self.qmp_command(qmp_path, "blockdev-open-tray", id="cdrom", force=True)
        elif what == "close-tray":
            self.qmp_command(qmp_path, "blockdev-close-tray", id="cdrom")
        else:
            fail("unknown host command: " + " ".join(words), self.text())


def expect_equal(name, got, wanted, machine):
    if got != wanted:
        fail("%s: got %r, wanted %r" % (name, got, wanted), machine.text())


def make_iso(tree, image, *options):
    """An ISO 9660 image of tree by genisoimage (Rock Ridge, Joliet)."""
    subprocess.run(["genisoimage", "-quiet", "-R", "-J", "-o", image, *options, tree],
                   check=True)


def extents(image):
    """Every file of image's primary tree as (directory, identifier, first
    block, size), from isoinfo's listing."""
    out = subprocess.run(["isoinfo", "-i", image, "-l"], capture_output=True, text=True,
                         check=True).stdout
    found = []
    directory = "/"
    for line in out.splitlines():
        if line.startswith("Directory listing of "):
            directory = line[len("Directory listing of "):].strip()
            continue
        match = re.match(r"^-\S+\s+\d+\s+\d+\s+\d+\s+(\d+) .*\[\s*(\d+) \d+\]\s+(\S+)\s*$", line)
        if match:
            found.append((directory, match.group(3), int(match.group(2)), int(match.group(1))))
    return found


def job_lines(files):
    """The job-file lines that copy files (as extents gives them)."""
    return "".join(" 1   %d   %d  %s\r\n" % (block * 2048, size, name)
                   for _, name, block, size in files)


def arguments():
    """The test's command line: --build DIR, then kelvar, orblis, ptydrive
    and drivetimer."""
    args = sys.argv[1:]
    if len(args) != 6 or args[0] != "--build":
        print("usage: %s --build DIR KELVAR ORBLIS PTYDRIVE DRIVETIMER" % sys.argv[0])
        sys.exit(2)
    return args[1], args[2:]


def root_directory(image):
    """The first block and the length of image's root directory, from its
    primary volume descriptor."""
    with open(image, "rb") as f:
        f.seek(16 * 2048 + 156)
        record = f.read(34)
    return int.from_bytes(record[2:6], "little"), int.from_bytes(record[10:14], "little")


def sha256(path):
    import hashlib
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()
