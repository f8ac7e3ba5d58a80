#!/usr/bin/env bash
# The cost of the reader's progress reports. kelvar copies the files of the
# copy benchmark's images as orblis runs it, its descriptor 3 the writing end
# of a pipe that is read to its end, without KELVAR_PROGRESS_FD (off) and with
# KELVAR_PROGRESS_FD=3 (on): the 4094 small files (1 to 8 KiB) five times
# over, and the four files of 100 MiB twice, each copy under a name of its
# own, so that the jobs run long enough for reports to go out. Each round runs
# every build off and on, the order reversed every other round; before every
# run the destination (in /dev/shm where there is one: the copy is then as
# fast as it can be) is emptied and sync run. Figures: median, min and max of
# the rounds, of the wall time and of kelvar's processor time (user and
# system), and the ratios on / off. The last copy is checked against its
# source.
#
# Usage: bench/progress.sh   (BENCH_RUNS=N rounds, default 40)
source "$(dirname "$0")/lib.sh"

runs=${BENCH_RUNS:-40}
need genisoimage xorriso python3
build_programs
start_results progress
work=$(mktemp -d "$BUILD/progress.XXXXXX")
# The copies go to memory where the machine has a tmpfs: the copy is then as
# fast as it can be, and what the reports cost shows the more; no writeback
# of earlier runs disturbs the next.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    dest=$(mktemp -d /dev/shm/orblis-progress.XXXXXX)
else
    dest=$work
fi
trap 'rm -rf "$work" "$dest"' EXIT
copy_data small
copy_data large

for set in small large; do
    # The files several times over under names of their own (A_, B_, ...),
    # so that the job runs long enough for reports to go out (five a
    # second): about a second of small files, about 0.4 s of large ones.
    copies=5
    [ "$set" = large ] && copies=2
    extents "$DATA/copy-$set.iso" |
        awk -v copies="$copies" '{ line[NR] = $0 } END {
            for (c = 0; c < copies; c++) for (i = 1; i <= NR; i++) {
                split(line[i], f, " ")
                printf " 1   %d   %d  %c_%s;1\r\n", f[1] * 2048, f[2], 65 + c, f[3] } }' >"$work/$set.job"
    say "progress: $set, $runs rounds of ${BUILDS[*]}, reports off and on"
    kelvars=()
    for b in "${BUILDS[@]}"; do kelvars+=("$b=$(kelvar_of "$b")"); done
    python3 - "$DATA/copy-$set.iso" "$work/$set.job" "$dest/out" "$runs" "${kelvars[@]}" \
        >"$work/$set.samples" <<'PY'
import os, resource, shutil, subprocess, sys, time

image, job, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
kelvars = [arg.split("=", 1) for arg in sys.argv[5:]]

def run(kelvar, progress):
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    os.sync()
    env = dict(os.environ, KELVAR_DISC=image)
    env.pop("KELVAR_PROGRESS_FD", None)
    if progress:
        env["KELVAR_PROGRESS_FD"] = "3"
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    # Descriptor 3 the pipe, standard output the null device, as orblis has it.
    child = subprocess.Popen(["sh", "-c", 'exec "$0" "$1" 3>&1 >/dev/null', kelvar, job],
                             cwd=out, env=env, stdout=subprocess.PIPE)
    reports = 0
    while chunk := child.stdout.read(65536):
        reports += chunk.count(b"\n")
    status = child.wait()
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if status != 0:
        sys.exit("kelvar ended with status %d" % status)
    if progress != (reports > 0):
        sys.exit("%d reports with progress %s" % (reports, "on" if progress else "off"))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu

variants = [(name, kelvar, progress) for name, kelvar in kelvars for progress in (False, True)]
for i in range(runs):
    with open("/proc/loadavg") as f:
        print("load", f.read().split()[0])
    for name, kelvar, progress in (variants if i % 2 == 0 else variants[::-1]):
        wall, cpu = run(kelvar, progress)
        state = "on" if progress else "off"
        print(f"sample {name}_{state}_wall_ms {wall * 1000:.3f}")
        print(f"sample {name}_{state}_cpu_ms {cpu * 1000:.3f}")
PY
    record_samples "$work/$set.samples" "${set}_"
    # The last copy, with progress on or off, is whole.
    while read -r block bytes name; do
        cmp -s "$DATA/copy-$set/$name" "$dest/out/A_$name" ||
            { say "progress: the copy of $name differs from its source"; exit 1; }
    done < <(extents "$DATA/copy-$set.iso")
done
record runs "$runs"

v() { value progress "$1"; }
for b in "${BUILDS[@]}"; do
    printf '\nProgress reports (%s), %s rounds, ms, median (min-max), ratio on / off\n' "$b" "$runs"
    printf '%-28s %24s %24s %7s %16s\n' "copy" "off ms" "on ms" "ratio" "load"
    for set in small large; do
        for what in wall cpu; do
            printf '%-28s %24s %24s %7s %16s\n' "$set files, $what time" \
                "$(spread progress "${set}_${b}_off_${what}_ms" 1 1)" \
                "$(spread progress "${set}_${b}_on_${what}_ms" 1 1)" \
                "$(ratio "$(v "${set}_${b}_on_${what}_ms_median")" "$(v "${set}_${b}_off_${what}_ms_median")")" \
                "$(load_spread progress "${set}_")"
        done
    done
done
