#!/usr/bin/env bash
# CHD images read by kelvar, against the way to the same files without it:
# `chdman extractcd` of the whole disc to BIN/CUE first. Three figures, each
# a ratio of medians of interleaved rounds (bench/rounds.py: every command
# once a round, the order reversed every other round):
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
# files, and every copy is compared with its source after its run (not
# timed). Peak memory is /usr/bin/time of each of kelvar's runs, three rounds.
#
# usage: bench/chd.sh   (BENCH_ROUNDS=N rounds, default 5)
source "$(dirname "$0")/lib.sh"

need genisoimage xorriso chdman python3 /usr/bin/time base64
build_programs
start_results chd
work=$(mktemp -d "$BUILD/chd.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
rounds=${BENCH_ROUNDS:-5}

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
    printf "chdman extractcd -f -i '%s' -o '%s' -ob '%s' >/dev/null 2>&1" "$DATA/chd-$1.chd" "$work/$1-x.cue" "$work/$1-x.bin"
}
copy() {  # DIR DISC JOB
    printf "cd '%s' && KELVAR_DISC='%s' '%s' '%s'" "$work/$1" "$2" "$KELVAR" "$3"
}
{
    printf 'middle_chd\t%s\t%s\n' "$work" "$(copy middle "$DATA/chd-middle.chd" ../middle.job)"
    printf 'middle_extract_copy\t%s\t%s\n' "$work" \
        "$(extract middle) && $(copy middle-sheet "$work/middle-x.cue" ../middle.job)"
    printf 'small_chd\t%s\t%s\n' "$work" "$(copy small-chd "$DATA/chd-small.chd" ../small.job)"
    printf 'small_iso\t%s\t%s\n' "$work" "$(copy small-iso "$DATA/chd-small.iso" ../small.job)"
    printf 'small_extract\t%s\t%s\n' "$work" "$(extract small)"
    printf 'large_chd\t%s\t%s\n' "$work" "$(copy large "$DATA/chd-large.chd" ../large.job)"
    printf 'large_extract\t%s\t%s\n' "$work" "$(extract large)"
} >"$work/plan"
# Every copy is the file of its tree; the small files from the CHD are those
# of the tree as well.
cat >"$work/check" <<EOF
case \$BENCH_TOOL in
    middle_chd) cmp -s '$work/middle/M.DAT' '$DATA/chd-middle/M.DAT' ;;
    middle_extract_copy) cmp -s '$work/middle-sheet/M.DAT' '$DATA/chd-middle/M.DAT' ;;
    small_chd) diff -rq '$work/small-chd' '$DATA/copy-small' >/dev/null ;;
    small_iso) diff -rq '$work/small-iso' '$DATA/copy-small' >/dev/null ;;
    large_chd) cmp -s '$work/large/BIG.DAT' '$DATA/chd-large/BIG.DAT' ;;
    *) [ -s '$work/'*-x.bin ] ;;
esac
EOF
prepare="rm -f '$work'/middle*/*.DAT '$work'/small-*/*.BIN '$work'/large/*.DAT '$work'/*-x.bin '$work'/*-x.cue"
cat "$DATA"/chd-*.chd "$DATA"/chd-small.iso >/dev/null
say "chd: $rounds rounds of the seven commands, and 3 of peak memory"
python3 "$ROUNDS_PY" --rounds "$rounds" --rss-rounds 3 --prepare "$prepare" --check "sh $work/check" \
    "$work/plan" >"$work/samples"
record_samples "$work/samples"

t() { value chd "$1_s_median"; }
# a / b with four decimals: the first ratio is far below 0.01.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.4f\n", a / b }'; }
ms() { spread chd "$1_s" 1000 1; }
printf '\nkelvar on CHD images, %s rounds, load %s; ms, median (min-max)\n' "$rounds" "$(load_spread chd)"
printf '%-46s %22s %22s %8s\n' "figure" "ms" "baseline" "ratio"
row() {  # LABEL MEASURED BASELINE
    printf '%-46s %22s %22s %8s\n' "$1" "$(ms "$2")" "$(ms "$3")" "$(ratio "$(t "$2")" "$(t "$3")")"
}
row "one 2 MiB file: CHD / extractcd and copy" middle_chd middle_extract_copy
row "4094 small files: CHD / .iso" small_chd small_iso
row "4094 small files: CHD / extractcd alone" small_chd small_extract
row "600 MB file, cdlz: CHD / extractcd alone" large_chd large_extract
printf 'peak RSS of kelvar, kB: one file %s, small files %s, 600 MB file %s\n' \
    "$(value chd middle_chd_rss_kb_median)" "$(value chd small_chd_rss_kb_median)" \
    "$(value chd large_chd_rss_kb_median)"
