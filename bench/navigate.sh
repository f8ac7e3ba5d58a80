#!/usr/bin/env bash
# Navigation: the time from Enter to a fully drawn screen for the directory of
# 4096 entries (job file, reader run, decoding, redraw), timed in an 80x25
# pseudo-terminal until the page indicator "  1/228 頁" shows and the output
# settles, median of N; next to the cost of starting kelvar alone on a trivial
# one-line job and on the very job that orblis wrote for that directory
# (hyperfine), and to /bin/true (the floor of starting any program). Then
# orblis's processor time over ten idle seconds.
#
# Usage: bench/navigate.sh   (BENCH_ENTERS=N, default 30)
source "$(dirname "$0")/lib.sh"

enters=${BENCH_ENTERS:-30}
need hyperfine /usr/bin/time
build_programs
big=$(big_image)
start_results navigate
work=$(mktemp -d "$BUILD/navigate.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/orblis" "$work/kelvar"

"$PTYDRIVE" navigate "$work/orblis" "$enters" "$work/kelvar/directory.job" -- "$ORBLIS" "$big" \
    >"$work/figures"
while read -r name figure; do record "$name" "$figure"; done <"$work/figures"
record enters "$enters"

printf ' 1   32808   4096  orblis$.dat\r\n' >"$work/kelvar/trivial.job"
(
    cd "$work/kelvar"
    KELVAR_DISC=$big hyperfine -N --style none --warmup 20 --runs 300 \
        --export-csv "$work/kelvar.csv" \
        -n true "/bin/true" \
        -n trivial "$KELVAR trivial.job" \
        -n directory "$KELVAR directory.job" >/dev/null 2>"$work/hyperfine.err"
)
# Peak memory of a dump job against that of /bin/true.
/usr/bin/time -v -o "$work/true.time" /bin/true
(cd "$work/kelvar" && KELVAR_DISC=$big /usr/bin/time -v -o "$work/trivial.time" "$KELVAR" trivial.job)
record true_rss_kb "$(max_rss "$work/true.time")"
record trivial_rss_kb "$(max_rss "$work/trivial.time")"
for name in true trivial directory; do
    record "${name}_ms_mean" "$(awk -v s="$(hyperfine_stat "$work/kelvar.csv" "$name" mean)" 'BEGIN { print s * 1000 }')"
    record "${name}_ms_median" "$(awk -v s="$(hyperfine_stat "$work/kelvar.csv" "$name" median)" 'BEGIN { print s * 1000 }')"
done

v() { value navigate "$1"; }
base=$(v trivial_ms_median)
printf '\nNavigation: directory of 4096 entries (228 pages), medians\n'
printf '%-46s %9s %8s\n' "step" "ms" "ratio"
printf '%-46s %9.2f %8s\n' "kelvar on a one-line trivial job (baseline)" "$base" 1.00
printf '%-46s %9.2f %8s\n' "/bin/true" "$(v true_ms_median)" "$(ratio "$(v true_ms_median)" "$base")"
printf '%-46s %9.2f %8s\n' "kelvar on the 4096-entry directory's dump job" "$(v directory_ms_median)" \
    "$(ratio "$(v directory_ms_median)" "$base")"
printf '%-46s %9.2f %8s\n' "orblis: Enter to the drawn 4096-entry screen" "$(v enter_ms_median)" \
    "$(ratio "$(v enter_ms_median)" "$base")"
printf '%-46s %9.2f %8s\n' "  of which orblis's own processor time" "$(v enter_cpu_ms_median)" \
    "$(ratio "$(v enter_cpu_ms_median)" "$base")"
printf '%-46s %9.2f %8s\n' "orblis: BS back to the 3-entry root" "$(v back_ms_median)" \
    "$(ratio "$(v back_ms_median)" "$base")"
printf '%-46s %9.2f %8s\n' "  of which orblis's own processor time" "$(v back_cpu_ms_median)" \
    "$(ratio "$(v back_cpu_ms_median)" "$base")"
printf '%-46s %9s %8s\n' "peak kB: kelvar on the trivial job / true" "$(v trivial_rss_kb)" \
    "$(ratio "$(v trivial_rss_kb)" "$(v true_rss_kb)")"
printf '%-46s %9s\n' "orblis idle 10 s: processor time, ns" "$(v idle_cpu_ns)"
printf '%-46s %9s\n' "orblis idle 10 s: bytes written" "$(v idle_bytes)"
