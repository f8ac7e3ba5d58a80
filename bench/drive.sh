#!/usr/bin/env bash
# The reader on a real drive against the kernel's own reader: in a QEMU
# machine with an ATAPI CD-ROM drive (tests/drive/vm.py, software emulation),
# a directory of 1000 small files and one file of 64 MiB copied by kelvar and
# by cp from the disc mounted with Linux's ISO 9660 file system, the caches
# dropped before each copy, on the unthrottled drive; medians of N rounds
# (BENCH_DRIVE_ROUNDS, default 5) and the ratio of the reader's time to cp's.
# Then the 1x drive of the drive tests (tests/drive/drive_slow.py): the time
# from SIGTERM or SIGQUIT to the reader's end, from Ctrl+\ to orblis's final
# screen, and a copy's time against dd of the same blocks.
#
# Usage: bench/drive.sh   (needs qemu-system-x86, linux-image-amd64 and
# busybox-static: scripts/install-deps test)
source "$(dirname "$0")/lib.sh"

need python3 qemu-system-x86_64 busybox
build_programs
start_results drive
work=$(mktemp -d "$BUILD/drive.XXXXXX")
trap 'rm -rf "$work"' EXIT
timer=$BUILD/drivetimer
if [ ! -x "$timer" ] || [ "$ROOT/tests/drive/drivetimer.cpp" -nt "$timer" ]; then
    g++ -std=c++20 -O2 -Wall -Wextra -o "$timer" "$ROOT/tests/drive/drivetimer.cpp"
fi
programs=("$KELVAR" "$ORBLIS" "$PTYDRIVE" "$timer")
DRIVE_ROUNDS=${BENCH_DRIVE_ROUNDS:-5} DRIVE_LARGE_MIB=64 \
    python3 "$ROOT/tests/drive/drive_kernel.py" --build "$work" "${programs[@]}" >"$work/kernel"
grep '^drive_' "$work/kernel" | while read -r name figure; do record "$name" "$figure"; done
python3 "$ROOT/tests/drive/drive_slow.py" --build "$work" "${programs[@]}" >"$work/slow"
sed -n 's/^drive slow: //p' "$work/slow" | tee -a "$RESULT_FILE" >&2
cat "$work/kernel" >&2
