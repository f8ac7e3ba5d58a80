#!/usr/bin/env bash
# Memory of a job by its lines: kelvar's peak resident set copying the first
# 5,000 and all 50,000 files of an image of 50,000 one-byte files (one
# directory, plain ISO 9660 by genisoimage), given the job file orblis writes
# for such a selection, against 7z x of the whole image (the same 50,000
# files). The growth a line is the difference of the two jobs' medians over
# the 45,000 lines between them: what the reader keeps for every line (names,
# ranges, the records the checks that no two lines make one file look at),
# the start-up and the buffers left out. In rounds (bench/rounds.py): the
# timed rounds first (BENCH_ROUNDS, default 3), then five rounds under
# /usr/bin/time; every copy is made in an emptied directory and compared with
# the source before the next run.
#
# Usage: bench/memory.sh
source "$(dirname "$0")/lib.sh"

rounds=${BENCH_ROUNDS:-3}
need genisoimage xorriso 7z python3 /usr/bin/time
build_programs
start_results memory
work=$(mktemp -d "$BUILD/memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

many=50000 some=5000
tree=$DATA/copy-many image=$DATA/copy-many.iso files=$DATA/copy-many.files
if [ ! -f "$image" ]; then
    rm -rf "$tree"
    mkdir -p "$tree"
    (cd "$tree" && for i in $(seq -w 1 "$many"); do printf 'x' >"M$i.DAT"; done)
    genisoimage -quiet -o "$image.part" "$tree"
    mv "$image.part" "$image"
fi
if [ ! -s "$files" ]; then
    extents "$image" | sort -k3 >"$files.part"
    mv "$files.part" "$files"
fi
[ "$(wc -l <"$files")" -eq "$many" ] || { say "memory: $image holds $(wc -l <"$files") files, not $many"; exit 1; }
awk '{ printf " 1   %d   %d  %s;1\r\n", $1 * 2048, $2, $3 }' "$files" >"$work/$many.job"
head -n "$some" "$work/$many.job" >"$work/$some.job"
record files "$many"

: >"$work/plan"
for b in "${BUILDS[@]}"; do
    for n in "$some" "$many"; do
        printf '%s\t%s\texec KELVAR_DISC=%s %s %s\n' "${b}_$n" "$work/out-${b}_$n" "$image" "$(kelvar_of "$b")" \
            "$work/$n.job" >>"$work/plan"
    done
done
printf '7z\t%s\texec %s x -y -bd %s\n' "$work/out-7z" "$(command -v 7z)" "$image" >>"$work/plan"

# Every copy, as many files as its job names, each as in the source.
cat >"$work/check.py" <<'EOF'
import os, sys
out, tree, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = os.listdir(out)
if len(names) != count:
    sys.exit(f"memory: {out} holds {len(names)} files, not {count}")
for name in names:
    with open(os.path.join(out, name), "rb") as a, open(os.path.join(tree, name), "rb") as b:
        if a.read() != b.read():
            sys.exit(f"memory: {name} differs from the source")
EOF
prepare="rm -rf $work/out-\$BENCH_TOOL && mkdir $work/out-\$BENCH_TOOL && sync"
check="n=\${BENCH_TOOL##*_}; [ \"\$n\" = 7z ] && n=$many; python3 $work/check.py $work/out-\$BENCH_TOOL $tree \$n"
cat "$image" >/dev/null
say "memory: jobs of $some and $many lines in ${BUILDS[*]}, and 7z, $rounds rounds and 5 of peak memory"
python3 "$ROUNDS_PY" --rounds "$rounds" --rss-rounds 5 --prepare "$prepare" --check "$check" "$work/plan" \
    >"$work/samples"
record_samples "$work/samples"

v() { value memory "$1"; }
for b in "${BUILDS[@]}"; do
    record "${b}_bytes_a_line" "$(awk -v a="$(v "${b}_${many}_rss_kb_median")" -v b="$(v "${b}_${some}_rss_kb_median")" \
        -v n=$((many - some)) 'BEGIN { printf "%.0f", (a - b) * 1024 / n }')"
done

printf '\nMemory of a job by its lines: %s one-byte files, %s rounds, load %s; peak kB, median (min-max)\n' \
    "$many" "$(v rounds)" "$(load_spread memory)"
printf '%-40s %26s %12s\n' "run" "peak kB" "ms"
for b in "${BUILDS[@]}"; do
    for n in "$some" "$many"; do
        printf '%-40s %26s %12s\n' "$b: kelvar, a job of $n lines" "$(spread memory "${b}_${n}_rss_kb" 1 0)" \
            "$(awk -v s="$(v "${b}_${n}_s_median")" 'BEGIN { printf "%.0f", s * 1000 }')"
    done
    printf '%-40s %26s\n' "$b: growth, bytes a line" "$(v "${b}_bytes_a_line")"
done
printf '%-40s %26s %12s\n' "7z x of the whole image" "$(spread memory 7z_rss_kb 1 0)" \
    "$(awk -v s="$(v 7z_s_median)" 'BEGIN { printf "%.0f", s * 1000 }')"
