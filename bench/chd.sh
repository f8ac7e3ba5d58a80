#!/usr/bin/env bash
# CHD images read by kelvar, against the way to the same files without it:
# `chdman extractcd` of the whole disc to BIN/CUE first. Three figures, each
# a ratio of medians in one hyperfine run:
#
#   middle  one file of 2 MiB from the middle of a 650 MB disc (between two
#           files of 320 MB) copied from the CHD, against chdman extractcd of
#           the whole disc followed by the same copy from its .cue
#   small   every file of a directory of 4094 small files (1 to 8 KiB)
#           copied from the CHD, against the same from its .iso, and against
#           chdman extractcd of that CHD alone
#   large   a 600 MB file copied from a CHD made with -c cdlz alone, against
#           chdman extractcd of that CHD alone
#
# The discs are made once into build-bench/bench-data: the trees of text-like
# data (base64 of random bytes, which compresses as CD-ROM data does), their
# .iso by genisoimage, BIN/CUE images of raw mode 1 sectors with their parity
# (bench/rawbin.cpp) and an audio track, and the CHDs by chdman createcd from
# those (its own codecs, or -c cdlz). Caches are warm; every run writes new
# files. Peak memory is /usr/bin/time -v of each command once.
#
# usage: bench/chd.sh   (BENCH_RUNS=N runs per command, default 5)
source "$(dirname "$0")/lib.sh"

need hyperfine genisoimage xorriso chdman /usr/bin/time base64
build_programs
start_results chd
work=$(mktemp -d "$BUILD/chd.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
runs=${BENCH_RUNS:-5}

# The tree, its .iso, its BIN/CUE and its CHD (chdman's codecs, or those
# given), made once.
chd_disc() {  # NAME CODECS [FILE BYTES]...
    local name=$1 codecs=$2
    shift 2
    local tree=$DATA/chd-$name
    if [ ! -f "$DATA/chd-$name.chd" ]; then
        rm -rf "$tree"
        mkdir -p "$tree"
        if [ "$name" = small ]; then
            copy_data small
            cp "$DATA/copy-small.iso" "$DATA/chd-$name.iso"
        else
            while (($#)); do
                # (A multiple of 4 bytes: base64 of three quarters of them.)
                head -c "$(($2 * 3 / 4))" /dev/urandom | base64 -w 0 >"$tree/$1"
                shift 2
            done
            genisoimage -quiet -o "$DATA/chd-$name.iso" "$tree"
        fi
        "$BUILD/rawbin" "$DATA/chd-$name.iso" "$DATA/chd-$name.bin"
        local blocks=$(($(stat -c %s "$DATA/chd-$name.iso") / 2048))
        head -c $((2352 * 300)) /dev/urandom >>"$DATA/chd-$name.bin"
        printf 'FILE "chd-%s.bin" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 %02d:%02d:%02d\r\n' \
            "$name" $((blocks / 4500)) $((blocks / 75 % 60)) $((blocks % 75)) >"$DATA/chd-$name.cue"
        local args=(createcd -f -i "$DATA/chd-$name.cue" -o "$DATA/chd-$name.chd.part")
        [ -n "$codecs" ] && args+=(-c "$codecs")
        chdman "${args[@]}" >/dev/null 2>&1
        mv "$DATA/chd-$name.chd.part" "$DATA/chd-$name.chd"
        rm -f "$DATA/chd-$name.bin"
    fi
}

chd_disc middle "" A.DAT $((320 << 20)) M.DAT $((2 << 20)) N.DAT $((320 << 20))
chd_disc small ""
chd_disc large cdlz BIG.DAT 600000000

# A job of every file of the disc whose name matches.
job() {  # NAME PATTERN JOB
    extents "$DATA/chd-$1.iso" | awk -v p="$2" '$3 ~ p { printf " 1   %d   %d  %s;1\r\n", $1 * 2048, $2, $3 }' >"$3"
    [ -s "$3" ] || { say "chd: no file $2 on $1"; exit 1; }
}
job middle '^M[.]DAT$' "$work/middle.job"
job small '.' "$work/small.job"
job large '^BIG[.]DAT$' "$work/large.job"
for dir in middle middle-sheet small-chd small-iso large; do mkdir -p "$work/$dir"; done

echo "CHDs: middle $(du -m "$DATA/chd-middle.chd" | cut -f1) MB, small $(du -m "$DATA/chd-small.chd" | cut -f1) MB, large (cdlz) $(du -m "$DATA/chd-large.chd" | cut -f1) MB; kelvar: $KELVAR"
extract() {  # NAME: chdman extractcd of the CHD into $work/NAME-x.cue and .bin
    printf "chdman extractcd -f -i '%s' -o '%s' -ob '%s' >/dev/null" "$DATA/chd-$1.chd" "$work/$1-x.cue" "$work/$1-x.bin"
}
copy() {  # DIR DISC JOB
    printf "cd '%s' && KELVAR_DISC='%s' '%s' '%s'" "$work/$1" "$2" "$KELVAR" "$3"
}
hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
    --prepare "rm -f '$work'/middle*/*.DAT '$work'/small-*/*.BIN '$work'/large/*.DAT '$work'/*-x.bin" \
    -n middle-chd "$(copy middle "$DATA/chd-middle.chd" ../middle.job)" \
    -n middle-extract-copy "$(extract middle) && $(copy middle-sheet "$work/middle-x.cue" ../middle.job)" \
    -n small-chd "$(copy small-chd "$DATA/chd-small.chd" ../small.job)" \
    -n small-iso "$(copy small-iso "$DATA/chd-small.iso" ../small.job)" \
    -n small-extract "$(extract small)" \
    -n large-chd "$(copy large "$DATA/chd-large.chd" ../large.job)" \
    -n large-extract "$(extract large)"

# The copies are the files of the trees, and the same from the CHD as from
# the sheet or the .iso.
(cd "$work/middle" && KELVAR_DISC="$DATA/chd-middle.chd" "$KELVAR" ../middle.job)
cmp "$work/middle/M.DAT" "$DATA/chd-middle/M.DAT"
(cd "$work/large" && KELVAR_DISC="$DATA/chd-large.chd" "$KELVAR" ../large.job)
cmp "$work/large/BIG.DAT" "$DATA/chd-large/BIG.DAT"
(cd "$work/small-chd" && KELVAR_DISC="$DATA/chd-small.chd" "$KELVAR" ../small.job)
(cd "$work/small-iso" && KELVAR_DISC="$DATA/chd-small.iso" "$KELVAR" ../small.job)
diff -r "$work/small-chd" "$work/small-iso" >/dev/null

# Peak memory of kelvar on each CHD, one run each.
peak() {  # DIR DISC JOB
    rm -f "$work/$1"/*.DAT "$work/$1"/*.BIN
    (cd "$work/$1" && KELVAR_DISC="$2" /usr/bin/time -v "$KELVAR" "$3" 2>"$work/time.txt")
    max_rss "$work/time.txt"
}
rss_middle=$(peak middle "$DATA/chd-middle.chd" ../middle.job)
rss_small=$(peak small-chd "$DATA/chd-small.chd" ../small.job)
rss_large=$(peak large "$DATA/chd-large.chd" ../large.job)
record rss_middle_kb "$rss_middle"
record rss_small_kb "$rss_small"
record rss_large_kb "$rss_large"

t() { hyperfine_stat "$work/times.csv" "$1" median; }
# a / b with four decimals: the first ratio is far below 0.01.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.4f\n", a / b }'; }
ms() { awk -v x="$1" 'BEGIN { printf "%.1f", x * 1000 }'; }
for name in middle-chd middle-extract-copy small-chd small-iso small-extract large-chd large-extract; do
    record "${name//-/_}_s" "$(t "$name")"
done
printf '\nkelvar on CHD images, medians of %s runs:\n' "$runs"
printf '%-56s %10s %10s %8s\n' "figure" "ms" "baseline" "ratio"
printf '%-56s %10s %10s %8s\n' "one 2 MiB file: CHD / extractcd and copy" "$(ms "$(t middle-chd)")" \
    "$(ms "$(t middle-extract-copy)")" "$(ratio "$(t middle-chd)" "$(t middle-extract-copy)")"
printf '%-56s %10s %10s %8s\n' "4094 small files: CHD / .iso" "$(ms "$(t small-chd)")" \
    "$(ms "$(t small-iso)")" "$(ratio "$(t small-chd)" "$(t small-iso)")"
printf '%-56s %10s %10s %8s\n' "4094 small files: CHD / extractcd alone" "$(ms "$(t small-chd)")" \
    "$(ms "$(t small-extract)")" "$(ratio "$(t small-chd)" "$(t small-extract)")"
printf '%-56s %10s %10s %8s\n' "600 MB file, cdlz: CHD / extractcd alone" "$(ms "$(t large-chd)")" \
    "$(ms "$(t large-extract)")" "$(ratio "$(t large-chd)" "$(t large-extract)")"
printf 'peak RSS of kelvar, kB: one file %s, small files %s, 600 MB file %s\n' \
    "$rss_middle" "$rss_small" "$rss_large"
