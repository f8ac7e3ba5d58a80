#!/usr/bin/env bash
# Screen: what orblis sends to the terminal and the processor time it spends
# for a whole-screen redraw against a cursor move (two rows) and a page change,
# all in one run in an 80x25 pseudo-terminal (bench/ptydrive.cpp), on the
# directory of 4096 entries; and orblis's peak memory on that directory next
# to the small sample image.
#
# Usage: bench/screen.sh   (BENCH_KEYS=N keys per figure, default 1000)
source "$(dirname "$0")/lib.sh"

keys=${BENCH_KEYS:-1000}
need /usr/bin/time
build_programs
big=$(big_image)
sample=$(sample_image)
start_results screen
work=$(mktemp -d "$BUILD/screen.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$PTYDRIVE" screen "$work" "$keys" -- "$ORBLIS" "$big" >"$work/figures"
while read -r name figure; do record "$name" "$figure"; done <"$work/figures"
record keys "$keys"

# Peak memory: /usr/bin/time reports the largest of orblis and the readers it
# waited for; ptydrive reads orblis's own VmHWM just before it quits.
"$PTYDRIVE" visit "$work" 0 -- /usr/bin/time -v -o "$work/time-sample" "$ORBLIS" "$sample" >"$work/visit-sample"
"$PTYDRIVE" visit "$work" 1 -- /usr/bin/time -v -o "$work/time-big" "$ORBLIS" "$big" >"$work/visit-big"
record rss_sample_kb "$(max_rss "$work/time-sample")"
record rss_big_kb "$(max_rss "$work/time-big")"
record hwm_sample_kb "$(awk '$1 == "vmhwm_kb" { print $2 }' "$work/visit-sample")"
record hwm_big_kb "$(awk '$1 == "vmhwm_kb" { print $2 }' "$work/visit-big")"

v() { value screen "$1"; }
full_bytes=$(v bytes_f3)
full_cpu=$(v cpu_ns_f3)
printf '\nScreen: orblis in an 80x25 pty, directory of 4096 entries, %s keys per figure\n' "$keys"
printf '%-34s %9s %8s %12s %8s\n' "redraw" "bytes" "ratio" "cpu us/key" "ratio"
row() {  # LABEL BYTES CPU_NS
    local cpu_us=- cpu_ratio=-
    if [ -n "$3" ]; then
        cpu_us=$(awk -v n="$3" 'BEGIN { printf "%.1f", n / 1000 }')
        cpu_ratio=$(ratio "$3" "$full_cpu")
    fi
    printf '%-34s %9s %8s %12s %8s\n' "$1" "$2" "$(ratio "$2" "$full_bytes")" "$cpu_us" "$cpu_ratio"
}
row "full redraw (F3, empty shell)" "$full_bytes" "$full_cpu"
row "start-up screen" "$(v bytes_startup)" ""
row "directory load (Enter)" "$(v bytes_load)" ""
row "page change (Right/Left)" "$(v bytes_page)" "$(v cpu_ns_page)"
row "cursor move in page (Down/Up)" "$(v bytes_down)" "$(v cpu_ns_move)"
printf '%-34s %9s %8s\n' "peak RSS, kB (time -v)" "sample" "4096 dir"
printf '%-34s %9s %8s   ratio %s\n' "  orblis and its readers" "$(v rss_sample_kb)" "$(v rss_big_kb)" \
    "$(ratio "$(v rss_big_kb)" "$(v rss_sample_kb)")"
printf '%-34s %9s %8s   ratio %s\n' "  orblis alone (VmHWM)" "$(v hwm_sample_kb)" "$(v hwm_big_kb)" \
    "$(ratio "$(v hwm_big_kb)" "$(v hwm_sample_kb)")"
