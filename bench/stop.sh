#!/usr/bin/env bash
# The forced stop during a long copy: the time from Ctrl+\ to the final screen
# ("強制終了しました。") while the reader copies a file of 64 MiB held to a 4x
# drive's speed (KELVAR_RATE=600K, about two minutes of copying), against the
# same key on the idle start-up screen (orblis started anew for each) in an
# 80x25 pseudo-terminal (bench/ptydrive.cpp). Then how
# close KELVAR_RATE holds the reader: a copy of 3 MiB at 1M, the time taken
# against the three seconds it should take.
#
# Each round stops every build once idle and once during a copy, the order
# reversed every other round.
#
# Usage: bench/stop.sh   (BENCH_STOPS=N rounds, default 10)
source "$(dirname "$0")/lib.sh"

stops=${BENCH_STOPS:-10}
need genisoimage python3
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
items=()
for b in "${BUILDS[@]}"; do items+=(session "$b" "$(orblis_of "$b")" "$image" ";"); done
say "stop: $stops rounds in ${BUILDS[*]}"
KELVAR_RATE=600K "$PTYDRIVE" stop "$work/orblis" "$stops" "${items[@]}" >"$work/samples"
record_samples "$work/samples"
for b in "${BUILDS[@]}"; do
    if [ -n "$(ls -A "$work/orblis/$b")" ]; then
        say "stop: files left behind by $b: $(ls -A "$work/orblis/$b")"
        exit 1
    fi
done

# The rate: 3 MiB of the image at 1M, three rounds.
printf ' 1   %d   %d  RATE.BIN\r\n' $((40 * 2048)) $((3 << 20)) >"$work/rate.job"
: >"$work/rate.plan"
for b in "${BUILDS[@]}"; do
    mkdir "$work/rate-$b"
    printf 'rate_%s\t%s\texec KELVAR_DISC=%s KELVAR_RATE=1M %s %s\n' "$b" "$work/rate-$b" "$image" \
        "$(kelvar_of "$b")" "$work/rate.job" >>"$work/rate.plan"
done
python3 "$ROUNDS_PY" --rounds 3 "$work/rate.plan" >"$work/rate.samples"
record_samples "$work/rate.samples" rate_

v() { value stop "$1"; }
printf '\nForced stop, %s rounds, load %s; median (min-max)\n' "$(v rounds)" "$(load_spread stop)"
printf '%-52s %24s %8s\n' "moment" "ms" "ratio"
for b in "${BUILDS[@]}"; do
    printf '%-52s %24s %8s\n' "$b: Ctrl+\\ on the idle start-up screen (baseline)" "$(spread stop "${b}_stop_idle_ms" 1 1)" 1.00
    printf '%-52s %24s %8s\n' "$b: Ctrl+\\ during a copy at 600K" "$(spread stop "${b}_stop_copy_ms" 1 1)" \
        "$(ratio "$(v "${b}_stop_copy_ms_median")" "$(v "${b}_stop_idle_ms_median")")"
    printf '%-52s %24s %8s\n' "$b: s, 3 MiB at KELVAR_RATE=1M / the 3 s it should take" \
        "$(spread stop "rate_rate_${b}_s" 1 3)" "$(ratio "$(v "rate_rate_${b}_s_median")" 3)"
done
