#!/usr/bin/env bash
# Navigation: the time from Enter to a fully drawn screen for the directory of
# 4096 entries (job file, reader run, decoding, redraw), timed in an 80x25
# pseudo-terminal until the page indicator "  1/228 頁" shows and the output
# settles (the time of the last byte), and Backspace back to the root; beside
# it, in the same rounds (bench/ptydrive.cpp, every one once a round, the
# order reversed every other round): kelvar on the very job file that orblis
# writes for that directory (its dump job), dd of the same sectors into a file
# of the same name, kelvar on a one-line job (the volume descriptor dump) and
# /bin/true, the floor of starting any program. Then the peak memory of the
# one-line job beside /bin/true's (/usr/bin/time, in rounds too), and
# orblis's processor time and output over ten idle seconds.
#
# Usage: bench/navigate.sh   (BENCH_ENTERS=N rounds, default 40)
source "$(dirname "$0")/lib.sh"

rounds=${BENCH_ENTERS:-40}
need dd /usr/bin/time python3
build_programs
big=$(big_image)
start_results navigate
work=$(mktemp -d "$BUILD/navigate.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The job file orblis writes for the big directory, and the sectors it names.
mkdir -p "$work/job" "$work/dump" "$work/dd"
"$PTYDRIVE" jobfile "$work/job" "$work/directory.job" -- "$ORBLIS" "$big" >/dev/null
read -r _ start count _ <"$work/directory.job"
printf ' 1   32808   4096  orblis$.dat\r\n' >"$work/trivial.job"
record dump_bytes "$count"

items=()
for b in "${BUILDS[@]}"; do
    items+=(session "$b" "$(orblis_of "$b")" "$big" ";")
done
# Every command in a directory of its own, where it replaces only the file of
# its own run before, as when hyperfine repeats it; the builds' runs of one
# job side by side, so that each has the other and one neighbour more before
# it, by turns.
for b in "${BUILDS[@]}"; do
    mkdir "$work/dump-$b" "$work/trivial-$b"
    items+=(command "dump_$b" "$work/dump-$b" "KELVAR_DISC=$big" "$(kelvar_of "$b")" "$work/directory.job" ";")
done
items+=(command dd "$work/dd" /bin/dd "if=$big" "of=orblis\$.dat" bs=1M "skip=$start" "count=$count"
    iflag=skip_bytes,count_bytes status=none ";")
items+=(command true "$work/dump" /bin/true ";")
for b in "${BUILDS[@]}"; do
    items+=(command "trivial_$b" "$work/trivial-$b" "KELVAR_DISC=$big" "$(kelvar_of "$b")" "$work/trivial.job"
        ";")
done
say "navigate: $rounds rounds of Enter and Backspace in ${BUILDS[*]}, and of the dump jobs, dd and true"
"$PTYDRIVE" navigate "$work" "$rounds" "${items[@]}" >"$work/samples"
record_samples "$work/samples"
record rounds_asked "$rounds"

# Peak memory of the one-line job and of /bin/true, five rounds.
{
    printf 'true\t%s\texec /bin/true\n' "$work/dump"
    for b in "${BUILDS[@]}"; do
        printf 'trivial_%s\t%s\texec KELVAR_DISC=%s %s %s\n' "$b" "$work/dump" "$big" "$(kelvar_of "$b")" \
            "$work/trivial.job"
    done
} >"$work/rss.plan"
python3 "$ROUNDS_PY" --rounds 0 --rss-rounds 5 "$work/rss.plan" >"$work/rss.samples"
record_samples "$work/rss.samples" rss_

v() { value navigate "$1"; }
ms() { spread navigate "$1"; }
printf '\nNavigation: directory of 4096 entries (228 pages), %s rounds, load %s; ms, median (min-max)\n' \
    "$(v rounds)" "$(load_spread navigate)"
printf '%-46s %22s %8s\n' "step" "ms" "x dump"
for b in "${BUILDS[@]}"; do
    base=$(v "dump_${b}_ms_median")
    printf '%-46s %22s %8s\n' "$b: kelvar on the directory's dump job" "$(ms "dump_${b}_ms")" 1.00
    printf '%-46s %22s %8s\n' "$b: orblis, Enter to the drawn screen" "$(ms "${b}_enter_ms")" \
        "$(ratio "$(v "${b}_enter_ms_median")" "$base")"
    printf '%-46s %22s %8s\n' "$b:   of which orblis's own processor time" "$(ms "${b}_enter_cpu_ms")" \
        "$(ratio "$(v "${b}_enter_cpu_ms_median")" "$base")"
    printf '%-46s %22s %8s\n' "$b: orblis, Backspace to the 3-entry root" "$(ms "${b}_back_ms")" \
        "$(ratio "$(v "${b}_back_ms_median")" "$base")"
    printf '%-46s %22s %8s\n' "$b: kelvar on a one-line job" "$(ms "trivial_${b}_ms")" \
        "$(ratio "$(v "trivial_${b}_ms_median")" "$base")"
done
printf '%-46s %22s\n' "dd of the same sectors (bs=1M)" "$(ms dd_ms)"
printf '%-46s %22s\n' "/bin/true" "$(ms true_ms)"
for b in "${BUILDS[@]}"; do
    printf '%-46s %22s %8s\n' "$b: dump job / dd, / true" "" \
        "$(ratio "$(v "dump_${b}_ms_median")" "$(v dd_ms_median)"), $(ratio "$(v "dump_${b}_ms_median")" \
            "$(v true_ms_median)")"
    printf '%-46s %22s %8s\n' "$b: peak kB, one-line job / true" \
        "$(v "rss_trivial_${b}_rss_kb_median") / $(v rss_true_rss_kb_median)" \
        "$(ratio "$(v "rss_trivial_${b}_rss_kb_median")" "$(v rss_true_rss_kb_median)")"
    printf '%-46s %22s\n' "$b: idle 10 s, processor time ns / bytes" "$(v "${b}_idle_cpu_ns") / $(v "${b}_idle_bytes")"
done
