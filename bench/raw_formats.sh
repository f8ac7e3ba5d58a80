#!/bin/sh
# Times a copy through kelvar of the same files from a plain .iso and from the
# BIN/CUE form of it (raw 2352-byte mode 1 sectors and an audio track after
# them), in one hyperfine run, and prints the ratio of the two means.
#
# usage: bench/raw_formats.sh [KELVAR] [SIZE_MB]
#   KELVAR   the kelvar to time (default: a Release build made in build-bench/)
#   SIZE_MB  about how large the image is (default 200)
#
# Needs xorriso, python3 and hyperfine. Works in a scratch directory under
# $TMPDIR (or /tmp) that it removes at the end; the page cache is warm for
# both, so the times compare the reader's work, not the disk.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
kelvar=${1:-}
size_mb=${2:-200}

if [ -n "$kelvar" ]; then
    # The timed commands run in directories of their own.
    kelvar=$(cd "$(dirname "$kelvar")" && pwd)/$(basename "$kelvar")
else
    cmake -S "$here" -B "$here/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DORBLIS_TESTS=OFF >/dev/null
    cmake --build "$here/build-bench" --target kelvar >/dev/null
    kelvar=$here/build-bench/kelvar
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# A tree of a few big files.
mkdir -p "$scratch/tree/DATA"
per_file=$((size_mb / 4))
for name in MOVIE1.DAT MOVIE2.DAT DATA/SOUND.DAT DATA/IMAGE.DAT; do
    head -c "$((per_file * 1024 * 1024))" /dev/urandom >"$scratch/tree/$name"
done
xorriso -as mkisofs -quiet -J -R -o "$scratch/disc.iso" "$scratch/tree" 2>/dev/null

# The BIN/CUE form: each 2048-byte block as a raw mode 1 sector (sync, BCD
# address, mode byte, data, zero EDC/ECC), then 300 sectors of audio.
python3 - "$scratch/disc.iso" "$scratch/disc.bin" <<'EOF'
import sys
def bcd(v): return (v // 10) << 4 | v % 10
sync = b"\x00" + b"\xff" * 10 + b"\x00"
tail = bytes(288)
with open(sys.argv[1], "rb") as iso, open(sys.argv[2], "wb") as out:
    lba = 0
    while True:
        chunk = iso.read(2048 * 4096)
        if not chunk:
            break
        sectors = []
        for at in range(0, len(chunk), 2048):
            a = lba + 150
            sectors.append(sync + bytes((bcd(a // 4500), bcd(a // 75 % 60), bcd(a % 75), 1))
                           + chunk[at:at + 2048] + tail)
            lba += 1
        out.write(b"".join(sectors))
    out.write(b"\x5a" * 2352 * 300)
    blocks = lba
print(blocks, file=open(sys.argv[2] + ".blocks", "w"))
EOF
blocks=$(cat "$scratch/disc.bin.blocks")
printf 'FILE "disc.bin" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 %02d:%02d:%02d\r\n' \
    $((blocks / 4500)) $((blocks / 75 % 60)) $((blocks % 75)) >"$scratch/disc.cue"

# A job that copies every file of the tree, as orblis writes one.
xorriso -indev "$scratch/disc.iso" -find / -type f -exec report_lba -- 2>/dev/null |
    sed -n "s/^File data lba: *0 *, *\([0-9]*\) *, *[0-9]* *, *\([0-9]*\) *, *'.*\/\([^/]*\)'$/\1 \2 \3/p" |
    while read -r lba bytes name; do
        printf ' 1   %d   %d  %s\r\n' $((lba * 2048)) "$bytes" "$name"
    done >"$scratch/job.tmp"

mkdir -p "$scratch/from-iso" "$scratch/from-cue"
cp "$scratch/job.tmp" "$scratch/from-iso/"
cp "$scratch/job.tmp" "$scratch/from-cue/"

echo "image: $(du -m "$scratch/disc.iso" | cut -f1) MB .iso, $(du -m "$scratch/disc.bin" | cut -f1) MB .bin; kelvar: $kelvar"
hyperfine --warmup 2 --runs 10 --export-json "$scratch/times.json" \
    -n iso "cd '$scratch/from-iso' && KELVAR_DISC='$scratch/disc.iso' '$kelvar' job.tmp" \
    -n cue "cd '$scratch/from-cue' && KELVAR_DISC='$scratch/disc.cue' '$kelvar' job.tmp"

# Both copies must be the same files.
for name in "$scratch"/from-iso/*.DAT; do
    cmp "$name" "$scratch/from-cue/$(basename "$name")"
done

python3 - "$scratch/times.json" <<'EOF'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print("cue / iso: %.2f" % (runs["cue"] / runs["iso"]))
EOF
