# Shared by the benchmark scripts (sourced, not run): where things go, how the
# programs and the test images are made, and how figures are written.
#
# Everything is built and written under build-bench/ of the work tree (or
# $BENCH_BUILD): the programs, the images in bench-data/ (made once, kept for
# later runs) and each benchmark's figures in results/NAME.txt, one
# "name value" line per figure, which bench/run-all reads back.

set -euo pipefail
shopt -s inherit_errexit

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$BENCH_DIR/.." && pwd)
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
DATA=$BUILD/bench-data
RESULTS=$BUILD/results
ORBLIS=$BUILD/orblis
KELVAR=$BUILD/kelvar
PTYDRIVE=$BUILD/ptydrive
COPYDRIVE=$BUILD/copydrive
mkdir -p "$DATA" "$RESULTS"

say() { printf '%s\n' "$*" >&2; }

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { say "bench: $tool is missing"; exit 1; }
    done
}

# Builds orblis and kelvar (Release) and the pty driver, once per run-all;
# with BENCH_BEFORE set to a revision of the repository, also that revision's
# orblis and kelvar in $BUILD/before/, which every benchmark then times beside
# the work tree's, in the same rounds ("before" and "after").
build_programs() {
    [ -n "${BENCH_BUILT:-}" ] && return
    need cmake ninja g++ pkg-config
    if [ ! -f "$BUILD/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBLIS_TESTS=OFF >/dev/null
    fi
    cmake --build "$BUILD" --target orblis kelvar copydrive >/dev/null
    if [ ! -x "$PTYDRIVE" ] || [ "$BENCH_DIR/ptydrive.cpp" -nt "$PTYDRIVE" ]; then
        g++ -std=c++20 -O2 -Wall -Wextra -o "$PTYDRIVE" "$BENCH_DIR/ptydrive.cpp" \
            $(pkg-config --cflags --libs vterm) -lutil
    fi
    if [ ! -x "$BUILD/rawbin" ] || [ "$BENCH_DIR/rawbin.cpp" -nt "$BUILD/rawbin" ]; then
        g++ -std=c++20 -O2 -Wall -Wextra -I"$ROOT" -o "$BUILD/rawbin" "$BENCH_DIR/rawbin.cpp" \
            "$ROOT/reader/images/CdEcc.cpp"
    fi
    if [ -n "${BENCH_BEFORE:-}" ]; then
        local before=$BUILD/before commit
        commit=$(git -C "$ROOT" rev-parse --verify "$BENCH_BEFORE^{commit}")
        if [ "$(cat "$before/commit" 2>/dev/null)" != "$commit" ]; then
            rm -rf "$before"
            mkdir -p "$before/source"
            git -C "$ROOT" archive "$commit" | tar -x -C "$before/source"
            cmake -S "$before/source" -B "$before" -G Ninja -DCMAKE_BUILD_TYPE=Release \
                -DORBLIS_TESTS=OFF >/dev/null
            printf '%s\n' "$commit" >"$before/commit"
        fi
        cmake --build "$before" --target orblis kelvar >/dev/null
        export BENCH_BEFORE_COMMIT=$commit
    fi
    export BENCH_BUILT=1
}

# The builds to time: "after" (the work tree), and "before" with BENCH_BEFORE.
BUILDS=(after)
[ -n "${BENCH_BEFORE:-}" ] && BUILDS+=(before)
orblis_of() { if [ "$1" = before ]; then printf '%s\n' "$BUILD/before/orblis"; else printf '%s\n' "$ORBLIS"; fi; }
kelvar_of() { if [ "$1" = before ]; then printf '%s\n' "$BUILD/before/kelvar"; else printf '%s\n' "$KELVAR"; fi; }

# Interleaved rounds of commands (bench/rounds.py) and their figures
# (bench/stats.py): min, median, max and count of every sample, and the load
# average at the start of the rounds.
ROUNDS_PY=$BENCH_DIR/rounds.py
STATS_PY=$BENCH_DIR/stats.py
# Records the figures of samples (ptydrive's or rounds.py's output) with
# PREFIX in front of every name.
record_samples() {  # FILE [PREFIX]
    local name figure
    while read -r name figure; do record "$name" "$figure"; done < <(python3 "$STATS_PY" "${2:-}" <"$1")
}
# "median (min-max)" of a sampled figure, times FACTOR (1000: seconds as ms),
# with DIGITS decimals.
spread() {  # BENCH NAME [FACTOR [DIGITS]]
    awk -v lo="$(value "$1" "$2_min")" -v mid="$(value "$1" "$2_median")" -v hi="$(value "$1" "$2_max")" \
        -v f="${3:-1}" -v d="${4:-2}" 'BEGIN { printf "%.*f (%.*f-%.*f)\n", d, mid * f, d, lo * f, d, hi * f }'
}
# The load averages of a benchmark's rounds: "median (min-max)".
load_spread() {  # BENCH [PREFIX]
    awk -v lo="$(value "$1" "${2:-}load_min")" -v mid="$(value "$1" "${2:-}load_median")" \
        -v hi="$(value "$1" "${2:-}load_max")" 'BEGIN { printf "%.1f (%.1f-%.1f)\n", mid, lo, hi }'
}

# The image whose root holds one directory, BIG, of 4094 one-byte files: with
# its own entry and its parent's that is 4096 entries, the most the entry table
# holds, 228 pages. Plain ISO 9660 by genisoimage.
big_image() {
    local image=$DATA/big.iso
    if [ ! -f "$image" ]; then
        need genisoimage
        local tree
        tree=$(mktemp -d "$DATA/tree.XXXXXX")
        mkdir "$tree/BIG"
        (cd "$tree/BIG" && for i in $(seq -w 1 4094); do printf 'x' >"FILE$i.DAT"; done)
        genisoimage -quiet -o "$image.part" "$tree"
        mv "$image.part" "$image"
        rm -rf "$tree"
    fi
    printf '%s\n' "$image"
}

# The project's own small sample image (scripts/make-sample), the baseline.
sample_image() {
    local image=$DATA/sample.iso
    if [ ! -f "$image" ]; then
        need genisoimage
        "$ROOT/scripts/make-sample" "$image.part"
        mv "$image.part" "$image"
    fi
    printf '%s\n' "$image"
}

# The source trees of the copy benchmarks and their images, made once:
# copy-small, 4094 files of 1 to 8 KiB; copy-large, four of 100 MiB and a
# block, so that they start at even and odd blocks in turn; copy-long, two of
# 640 MiB and a block, the first at an even block, the second at an odd one.
copy_data() {  # small | large | long
    local tree=$DATA/copy-$1 image=$DATA/copy-$1.iso
    if [ ! -f "$image" ]; then
        rm -rf "$tree"
        mkdir -p "$tree"
        case $1 in
            small)
                local i size
                for i in $(seq -w 1 4094); do
                    size=$(( (10#$i * 7919) % 7169 + 1024 ))  # 1 to 8 KiB, spread
                    head -c "$size" /dev/urandom >"$tree/F$i.BIN"
                done
                ;;
            large)
                # 51201 blocks each: one file starts on an even block, the
                # next on an odd one.
                for i in 1 2 3 4; do head -c $(((100 << 20) + 2048)) /dev/urandom >"$tree/L$i.BIN"; done
                ;;
            long)
                for i in 1 2; do head -c $(((640 << 20) + 2048)) /dev/urandom >"$tree/H$i.BIN"; done
                ;;
        esac
        genisoimage -quiet -o "$image.part" "$tree"
        mv "$image.part" "$image"
    fi
}

# Every file of the image: block, bytes and name as xorriso shows it (the
# version ";1" that genisoimage records left off).
extents() {  # IMAGE
    xorriso -indev "$1" -find / -type f -exec report_lba -- 2>/dev/null |
        awk -F' *, *' '/^File data lba:/ {
            if ($1 !~ / 0$/) { print "multi-extent file: " $0 > "/dev/stderr"; exit 1 }
            name = $5; gsub(/^'\''\/|'\''$/, "", name)
            print $2, $4, name }'
}

# The largest "Maximum resident set size" of /usr/bin/time -v reports (one
# or more in the file), in kilobytes.
max_rss() {
    awk -F': *' '/Maximum resident set size/ && $2 > max { max = $2 } END { print max }' "$1"
}

# A fresh results file for one benchmark; figures go in with record.
start_results() {
    RESULT_FILE=$RESULTS/$1.txt
    : >"$RESULT_FILE"
    record machine "$(nproc)cpu"
    record date "$(date -u +%Y-%m-%dT%H:%MZ)"
    record load "$(cut -d' ' -f1 /proc/loadavg)"
}
record() { printf '%s %s\n' "$1" "$2" >>"$RESULT_FILE"; }
value() { awk -v k="$2" '$1 == k { print $2 }' "$RESULTS/$1.txt"; }

# a / b with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") print "-"; else if (b == 0) print "n/a"; else printf "%.2f\n", a / b }'; }
