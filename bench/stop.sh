#!/usr/bin/env bash
# The forced stop during a long copy: the time from Ctrl+\ to the final screen
# ("強制終了しました。") while the reader copies a file of 64 MiB held to a 4x
# drive's speed (KELVAR_RATE=600K, about two minutes of copying), against the
# same key on the idle start-up screen, medians of N runs (orblis started
# anew for each) in an 80x25 pseudo-terminal (bench/ptydrive.cpp). Then how
# close KELVAR_RATE holds the reader: a copy of 3 MiB at 1M, the time taken
# against the three seconds it should take.
#
# Usage: bench/stop.sh   (BENCH_STOPS=N, default 10)
source "$(dirname "$0")/lib.sh"

stops=${BENCH_STOPS:-10}
need genisoimage hyperfine
build_programs
start_results stop
work=$(mktemp -d "$BUILD/stop.XXXXXX")
trap 'rm -rf "$work"' EXIT
image=$DATA/stop.iso
if [ ! -f "$image" ]; then
    mkdir "$work/tree"
    head -c $((64 << 20)) /dev/urandom >"$work/tree/BIG.BIN"
    genisoimage -quiet -o "$image.part" "$work/tree"
    mv "$image.part" "$image"
    rm -rf "$work/tree"
fi
mkdir "$work/orblis"
KELVAR_RATE=600K "$PTYDRIVE" stop "$work/orblis" "$stops" -- "$ORBLIS" "$image" >"$work/figures"
while read -r name figure; do record "$name" "$figure"; done <"$work/figures"
record stops "$stops"
if [ -n "$(ls -A "$work/orblis")" ]; then
    say "stop: files left behind: $(ls -A "$work/orblis")"
    exit 1
fi

# The rate: 3 MiB of the image at 1M.
mkdir "$work/rate"
printf ' 1   %d   %d  RATE.BIN\r\n' $((40 * 2048)) $((3 << 20)) >"$work/rate.job"
(
    cd "$work/rate"
    KELVAR_DISC=$image KELVAR_RATE=1M hyperfine -N --style none --runs 3 \
        --export-csv "$work/rate.csv" -n rate "$KELVAR $work/rate.job" >/dev/null 2>"$work/hyperfine.err"
)
record rate_s_median "$(hyperfine_stat "$work/rate.csv" rate median)"

v() { value stop "$1"; }
printf '\nForced stop, median of %s runs each\n' "$stops"
printf '%-52s %9s %8s\n' "moment" "ms" "ratio"
printf '%-52s %9.1f %8s\n' "Ctrl+\\ on the idle start-up screen (baseline)" "$(v stop_idle_ms_median)" 1.00
printf '%-52s %9.1f %8s\n' "Ctrl+\\ during a copy at 600K" "$(v stop_copy_ms_median)" \
    "$(ratio "$(v stop_copy_ms_median)" "$(v stop_idle_ms_median)")"
printf '%-52s %9.1f\n' "  the slowest of them" "$(v stop_copy_ms_max)"
printf '%-52s %9.3f %8s\n' "s: 3 MiB at KELVAR_RATE=1M / the 3 s it should take" "$(v rate_s_median)" \
    "$(ratio "$(v rate_s_median)" 3)"
