#!/usr/bin/env bash
# Times a copy through kelvar of the same files from a plain .iso and from the
# BIN/CUE form of it (raw 2352-byte mode 1 sectors and an audio track after
# them), for files that start on an even 2 KiB block and for files that start
# on an odd one, in rounds (bench/rounds.py: every copy once a round, the order
# reversed every other round), and prints the ratio of the medians for each.
# Before every run the copies are removed, so every run writes new files; the
# page cache is warm for both forms, so the times compare the reader's work,
# not the disk. With BENCH_BEFORE, the kelvar of that revision too.
#
# usage: bench/raw_formats.sh [KELVAR] [SIZE_MB]
#   KELVAR   the kelvar to time (default: the Release build of build-bench/)
#   SIZE_MB  about how large the image is (default 200)
#
# Needs xorriso and python3. Works in a scratch directory under
# build-bench/ that it removes at the end; figures go to
# build-bench/results/raw.txt.
source "$(dirname "$0")/lib.sh"

need xorriso python3
if [ -n "${1:-}" ]; then
    KELVAR=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
    build_programs
fi
size_mb=${2:-200}
start_results raw
scratch=$(mktemp -d "$BUILD/raw.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# A tree of four big files of an odd number of blocks each, so that two of
# them start on an even block and two on an odd one.
mkdir -p "$scratch/tree/DATA"
per_file=$((size_mb / 4))
for name in MOVIE1.DAT MOVIE2.DAT DATA/SOUND.DAT DATA/IMAGE.DAT; do
    head -c "$((per_file * 1024 * 1024 + 2048))" /dev/urandom >"$scratch/tree/$name"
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

# The jobs that copy the files at even and at odd blocks, as orblis writes them.
xorriso -indev "$scratch/disc.iso" -find / -type f -exec report_lba -- 2>/dev/null |
    sed -n "s/^File data lba: *0 *, *\([0-9]*\) *, *[0-9]* *, *\([0-9]*\) *, *'.*\/\([^/]*\)'$/\1 \2 \3/p" |
    while read -r lba bytes name; do
        shape=even
        [ $((lba % 2)) -eq 1 ] && shape=odd
        printf ' 1   %d   %d  %s\r\n' $((lba * 2048)) "$bytes" "$name" >>"$scratch/$shape.job"
    done
: >"$scratch/plan"
for shape in even odd; do
    [ -s "$scratch/$shape.job" ] || { say "raw_formats: no file at an $shape block"; exit 1; }
    for b in "${BUILDS[@]}"; do
        for form in iso cue; do
            mkdir -p "$scratch/$b-$shape-$form"
            printf '%s_%s_%s\t%s\texec KELVAR_DISC=%s %s ../%s.job\n' "$b" "$shape" "$form" \
                "$scratch/$b-$shape-$form" "$scratch/disc.$form" "$(kelvar_of "$b")" "$shape" >>"$scratch/plan"
        done
    done
done

echo "image: $(du -m "$scratch/disc.iso" | cut -f1) MB .iso, $(du -m "$scratch/disc.bin" | cut -f1) MB .bin"
python3 "$ROUNDS_PY" --rounds "${BENCH_ROUNDS:-10}" --prepare "rm -f '$scratch'/*-even-*/*.DAT '$scratch'/*-odd-*/*.DAT" \
    "$scratch/plan" >"$scratch/samples"
record_samples "$scratch/samples"

# Both forms must give the same files (each run above emptied every target
# directory first, so they are copied once more here).
for shape in even odd; do
    for b in "${BUILDS[@]}"; do
        for form in iso cue; do
            (cd "$scratch/$b-$shape-$form" && KELVAR_DISC="$scratch/disc.$form" "$(kelvar_of "$b")" "../$shape.job")
        done
        for name in "$scratch/$b-$shape-iso"/*.DAT; do
            cmp "$name" "$(find "$scratch/tree" -name "$(basename "$name")")"
            cmp "$name" "$scratch/$b-$shape-cue/$(basename "$name")"
        done
    done
done

printf '\nkelvar, .iso and BIN/CUE, %s rounds, load %s; ms, median (min-max)\n' "$(value raw rounds)" \
    "$(load_spread raw)"
printf '%-40s %22s %22s %8s\n' "files" "iso ms" "cue ms" "cue/iso"
for b in "${BUILDS[@]}"; do
    for shape in even odd; do
        printf '%-40s %22s %22s %8s\n' "$b: $(grep -c . "$scratch/$shape.job") files at $shape blocks, $((per_file * 2)) MiB" \
            "$(spread raw "${b}_${shape}_iso_s" 1000 1)" "$(spread raw "${b}_${shape}_cue_s" 1000 1)" \
            "$(ratio "$(value raw "${b}_${shape}_cue_s_median")" "$(value raw "${b}_${shape}_iso_s_median")")"
    done
done
