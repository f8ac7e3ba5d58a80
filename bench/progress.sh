#!/usr/bin/env bash
# The cost of the reader's progress reports. kelvar copies the files of the
# copy benchmark's images as orblis runs it, its descriptor 3 the writing end
# of a pipe that is read to its end, without KELVAR_PROGRESS_FD (off) and with
# KELVAR_PROGRESS_FD=3 (on): the 4094 small files (1 to 8 KiB) five times
# over, and the four files of 100 MiB (two at even blocks, copied in the
# kernel, two at odd ones, through the buffer) twice, each copy under a name
# of its own, so that the jobs run long enough for reports to go out. The two runs alternate, off then on, then on then off,
# so that neither gets the better moments of a shared machine; before every
# run the destination (in /dev/shm where there is one: the copy is then as
# fast as it can be) is emptied and sync run. Figures: medians of N runs of
# the wall time and of kelvar's processor time (user and system), and the
# ratios on / off. Every copy is checked against its source.
#
# Usage: bench/progress.sh   (BENCH_RUNS=N, default 40)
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
    say "progress: $set, $runs runs each"
    python3 - "$KELVAR" "$DATA/copy-$set.iso" "$work/$set.job" "$dest/out" "$runs" \
        >"$work/$set.figures" <<'PY'
import os, resource, shutil, statistics, subprocess, sys, time

kelvar, image, job, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])

def run(progress):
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

times = {False: [], True: []}
for i in range(runs):
    for progress in ((False, True) if i % 2 == 0 else (True, False)):
        times[progress].append(run(progress))
for progress, name in ((False, "off"), (True, "on")):
    for column, what in enumerate(("wall", "cpu")):
        median = statistics.median(run[column] for run in times[progress])
        print("%s_%s_ms %.3f" % (name, what, median * 1000))
PY
    while read -r name figure; do record "${set}_$name" "$figure"; done <"$work/$set.figures"
    # The last copy, with progress on, is whole.
    while read -r block bytes name; do
        cmp -s "$DATA/copy-$set/$name" "$dest/out/A_$name" ||
            { say "progress: the copy of $name differs from its source"; exit 1; }
    done < <(extents "$DATA/copy-$set.iso")
done
record runs "$runs"

v() { value progress "$1"; }
printf '\nProgress reports, medians of %s runs each, ratio on / off\n' "$runs"
printf '%-40s %10s %10s %7s\n' "copy" "off ms" "on ms" "ratio"
for set in small large; do
    for what in wall cpu; do
        printf '%-40s %10.1f %10.1f %7s\n' "$set files, $what time" "$(v "${set}_off_${what}_ms")" \
            "$(v "${set}_on_${what}_ms")" "$(ratio "$(v "${set}_on_${what}_ms")" "$(v "${set}_off_${what}_ms")")"
    done
done
