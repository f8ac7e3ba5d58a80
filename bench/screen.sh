#!/usr/bin/env bash
# Screen: what orblis sends to the terminal and the processor time it spends
# for a whole-screen redraw against a cursor move (two rows) and a page change,
# in an 80x25 pseudo-terminal (bench/ptydrive.cpp), on the directory of 4096
# entries; every kind of key once a round in every build, the order reversed
# every other round. Then orblis's peak memory on that directory next to the
# small sample image, in rounds too.
#
# Usage: bench/screen.sh   (BENCH_KEYS=N rounds, default 500: 1000 moves and
# page changes and 500 F3 round trips per build)
source "$(dirname "$0")/lib.sh"

rounds=${BENCH_KEYS:-500}
need /usr/bin/time python3
build_programs
big=$(big_image)
sample=$(sample_image)
start_results screen
work=$(mktemp -d "$BUILD/screen.XXXXXX")
trap 'rm -rf "$work"' EXIT

items=()
for b in "${BUILDS[@]}"; do items+=(session "$b" "$(orblis_of "$b")" "$big" ";"); done
say "screen: $rounds rounds of keys in ${BUILDS[*]}"
"$PTYDRIVE" screen "$work" "$rounds" "${items[@]}" >"$work/samples"
record_samples "$work/samples"

# Peak memory: /usr/bin/time reports the largest of orblis and the readers it
# waited for; ptydrive reads orblis's own VmHWM just before it quits. Five
# rounds of every build on both images, the order reversed every other round.
visits=()
for b in "${BUILDS[@]}"; do visits+=("$b sample $sample" "$b big $big"); done
: >"$work/rss.samples"
for round in 1 2 3 4 5; do
    order=("${visits[@]}")
    if [ $((round % 2)) -eq 0 ]; then
        order=()
        for visit in "${visits[@]}"; do order=("$visit" "${order[@]}"); done
    fi
    for visit in "${order[@]}"; do
        read -r b which image <<<"$visit"
        enter=0
        [ "$which" = big ] && enter=1
        rm -rf "$work/visit" && mkdir "$work/visit"
        "$PTYDRIVE" visit "$work/visit" "$enter" -- /usr/bin/time -f %M -o "$work/time" \
            "$(orblis_of "$b")" "$image" >"$work/visit.out"
        printf 'sample %s_rss_%s_kb %s\n' "$b" "$which" "$(tail -n 1 "$work/time")" >>"$work/rss.samples"
        printf 'sample %s_hwm_%s_kb %s\n' "$b" "$which" \
            "$(awk '$1 == "vmhwm_kb" { print $2 }' "$work/visit.out")" >>"$work/rss.samples"
    done
done
record_samples "$work/rss.samples"

v() { value screen "$1"; }
for b in "${BUILDS[@]}"; do
    full_bytes=$(v "${b}_bytes_f3")
    full_cpu=$(v "${b}_cpu_ns_f3_median")
    printf '\nScreen (%s): orblis in an 80x25 pty, directory of 4096 entries, %s rounds, load %s\n' \
        "$b" "$(v rounds)" "$(load_spread screen)"
    printf '%-34s %7s %6s %24s %6s\n' "redraw" "bytes" "ratio" "cpu us/key, median (min-max)" "ratio"
    row() {  # LABEL BYTES [CPU_NAME]
        local cpu=- cpu_ratio=-
        if [ -n "${3:-}" ]; then
            cpu=$(spread screen "$3" 0.001 1)
            cpu_ratio=$(ratio "$(v "$3_median")" "$full_cpu")
        fi
        printf '%-34s %7s %6s %24s %6s\n' "$1" "$2" "$(ratio "$2" "$full_bytes")" "$cpu" "$cpu_ratio"
    }
    row "full redraw (F3, empty shell)" "$full_bytes" "${b}_cpu_ns_f3"
    row "start-up screen" "$(v "${b}_bytes_startup")"
    row "directory load (Enter)" "$(v "${b}_bytes_load")"
    row "page change (Right/Left)" "$(v "${b}_bytes_page")" "${b}_cpu_ns_page"
    row "cursor move in page (Down/Up)" "$(v "${b}_bytes_down")" "${b}_cpu_ns_move"
    printf '%-34s %16s %16s\n' "peak RSS, kB, median (min-max)" "sample" "4096 dir"
    printf '%-34s %16s %16s   ratio %s\n' "  orblis and its readers" "$(spread screen "${b}_rss_sample_kb" 1 0)" \
        "$(spread screen "${b}_rss_big_kb" 1 0)" \
        "$(ratio "$(v "${b}_rss_big_kb_median")" "$(v "${b}_rss_sample_kb_median")")"
    printf '%-34s %16s %16s   ratio %s\n' "  orblis alone (VmHWM)" "$(spread screen "${b}_hwm_sample_kb" 1 0)" \
        "$(spread screen "${b}_hwm_big_kb" 1 0)" \
        "$(ratio "$(v "${b}_hwm_big_kb_median")" "$(v "${b}_hwm_sample_kb_median")")"
done
