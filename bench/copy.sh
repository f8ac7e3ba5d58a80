#!/usr/bin/env bash
# Copy: files copied off an image by kelvar, given the job file that orblis
# writes for a selection (" 1   START   COUNT  NAME" and CR LF per file, NAME as
# the disc records it, version ";1" included), against every other way of
# getting the same files, all in one hyperfine run per selection:
#
#   cp        cp of the same files from the source tree (the floor where no
#             image is read); run first and last, the faster median is the
#             baseline and a gap over 20% between them is reported as noise
#   cp_sync   cp and then `sync FILE...` (an fsync of every copy: what
#             flushing each copy would cost)
#   dd        dd of each file's range from the image (the floor for a large
#             file read off the image at its own offset), large files only
#   7z        7z x of the selection
#   bsdtar    bsdtar -x of the selection
#   xorriso   xorriso -osirrox on -extract_l of the selection
#   copydrive kelvar's own copy steps (bench/copydrive.cpp), plain and with a
#             modification time set on every copy, small files only: what a
#             futimens per file costs
#
# Three selections: "small", 4094 files of 1 to 8 KiB (their extents start at
# even and odd blocks alike); "even" and "odd", the two files of 100 MiB that
# start on an even, and the two that start on an odd 2 KiB block, of an image
# of four. Each small image holds exactly its selection.
#
# Caches: warm, the images and source trees read once before the runs; the
# destination is emptied and `sync` run before every run (hyperfine
# --prepare), so every copy makes new files and no run pays for an earlier
# run's writeback. For the large files the same is run once more cold:
# before every run the image's and the sources' pages are also dropped from
# the page cache (dd iflag=nocache), so the bytes come from the disk.
# Throughput is the median (BENCH_RUNS runs, default 10 for small, 15 for
# large, made in BENCH_ROUNDS rounds, default 3, every other one with the
# tools in the reverse order), peak memory is /usr/bin/time -v of the tool itself, and every copy is
# checked against the source. Last, `strace -c -w` of one kelvar run per
# selection shows where its wall time goes.
#
# Usage: bench/copy.sh   (BENCH_RUNS=N runs per command; BENCH_COPY="small_warm
# odd_cold" measures only those selections and caches)
source "$(dirname "$0")/lib.sh"

need hyperfine genisoimage xorriso 7z bsdtar strace dd python3 /usr/bin/time
build_programs
start_results copy
work=$(mktemp -d "$BUILD/copy.XXXXXX")
out=$work/out
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

# The files of a selection, "block bytes name" a line, into $work/SET.files.
select_files() {  # SET
    case $1 in
        small) extents "$DATA/copy-small.iso" ;;
        even) extents "$DATA/copy-large.iso" | awk '$1 % 2 == 0' ;;
        odd) extents "$DATA/copy-large.iso" | awk '$1 % 2 == 1' ;;
    esac >"$work/$1.files"
    [ -s "$work/$1.files" ] || { say "copy: no files at $1 blocks"; exit 1; }
}

# The job file orblis writes for the selection.
write_job() {  # SET JOB
    awk '{ printf " 1   %d   %d  %s;1\r\n", $1 * 2048, $2, $3 }' "$work/$1.files" >"$2"
}

# The copy check: the files of the selection in out, each as in the source.
check_copy() {  # SET SRC
    local block bytes name
    [ "$(find "$out" -type f | wc -l)" -eq "$(wc -l <"$work/$1.files")" ] || return 1
    while read -r block bytes name; do
        cmp -s "$2/$name" "$out/$name" || return 1
    done <"$work/$1.files"
}

# Runs one tool on the selection of measure (whose locals it sees), each
# program behind PREFIX, so that /usr/bin/time measures the tool itself.
run_tool() {  # TOOL PREFIX...
    local tool=$1 i
    shift
    case $tool in
        cp | cp_last | cp_sync)
            if [ "$kind" = small ]; then "$@" cp -r "$src/." "$out"; else "$@" cp "${paths[@]}" "$out"; fi
            if [ "$tool" = cp_sync ]; then "$@" sync "$out"/*; fi
            ;;
        dd)
            for i in "${!names[@]}"; do
                "$@" dd if="$image" of="$out/${names[$i]}" bs=1M skip="${starts[$i]}" count="${sizes[$i]}" \
                    iflag=skip_bytes,count_bytes status=none
            done
            ;;
        kelvar) (cd "$out" && KELVAR_DISC=$image "$@" "$KELVAR" "$job") ;;
        copydrive) (cd "$out" && KELVAR_DISC=$image "$@" "$COPYDRIVE" plain "$job") ;;
        copydrive_stamped) (cd "$out" && KELVAR_DISC=$image "$@" "$COPYDRIVE" stamped "$job") ;;
        7z) "$@" 7z x -y -bd "-o$out" "$image" "${selected[@]}" >/dev/null ;;
        bsdtar) "$@" bsdtar -xf "$image" -C "$out" "${selected[@]}" ;;
        xorriso)
            if [ "$kind" = small ]; then
                "$@" xorriso -osirrox on -indev "$image" -extract / "$out" 2>/dev/null
            else
                "$@" xorriso -osirrox on -indev "$image" -extract_l / "$out" "${isopaths[@]}" -- 2>/dev/null
            fi
            ;;
    esac
}

measure() {  # SET CACHE
    local set=$1 cache=$2 kind=large runs
    [ "$set" = small ] && kind=small
    local src=$DATA/copy-$kind image=$DATA/copy-$kind.iso job=$work/$set.job key=${set}_$cache
    if [ "$kind" = small ]; then runs=${BENCH_RUNS:-10}; else runs=${BENCH_RUNS:-15}; fi
    record "${key}_runs" "$(((runs + ${BENCH_ROUNDS:-3} - 1) / ${BENCH_ROUNDS:-3} * ${BENCH_ROUNDS:-3}))"
    write_job "$set" "$job"
    local files bytes names=() paths=() isopaths=() starts=() sizes=() dds=() selected=() block size name
    while read -r block size name; do
        names+=("$name")
        paths+=("$src/$name")
        isopaths+=("/$name")
        starts+=($((block * 2048)))
        sizes+=("$size")
        dds+=("dd if=$image of=$out/$name bs=1M skip=$((block * 2048)) count=$size iflag=skip_bytes,count_bytes status=none")
    done <"$work/$set.files"
    # The small selection is the whole image, which the extractors are given
    # as such.
    [ "$kind" = small ] || selected=("${names[@]}")
    files=${#names[@]}
    bytes=$(awk '{ s += $2 } END { print s }' "$work/$set.files")
    record "${key}_files" "$files"
    record "${key}_bytes" "$bytes"

    local -A command=(
        [kelvar]="cd $out && KELVAR_DISC=$image $KELVAR $job"
        [7z]="7z x -y -bd -o$out $image ${names[*]} >/dev/null"
        [bsdtar]="bsdtar -xf $image -C $out ${names[*]}"
        [xorriso]="xorriso -osirrox on -indev $image -extract_l / $out ${isopaths[*]} -- 2>/dev/null"
        [copydrive]="cd $out && KELVAR_DISC=$image $COPYDRIVE plain $job"
        [copydrive_stamped]="cd $out && KELVAR_DISC=$image $COPYDRIVE stamped $job"
    )
    local dd_all
    dd_all=$(printf '%s && ' "${dds[@]}")
    command[dd]=${dd_all% && }
    if [ "$kind" = small ]; then
        command[cp]="cp -r $src/. $out"
        command[cp_sync]="cp -r $src/. $out && sync $out/*"
        command[7z]="7z x -y -bd -o$out $image >/dev/null"
        command[bsdtar]="bsdtar -xf $image -C $out"
        command[xorriso]="xorriso -osirrox on -indev $image -extract / $out 2>/dev/null"
    else
        command[cp]="cp ${paths[*]} $out"
        command[cp_sync]="cp ${paths[*]} $out && sync $out/*"
    fi
    command[cp_last]=${command[cp]}
    local tools
    if [ "$kind" = small ]; then
        tools=(cp cp_sync kelvar copydrive copydrive_stamped 7z bsdtar xorriso cp_last)
    else
        tools=(cp cp_sync dd kelvar 7z bsdtar xorriso cp_last)
    fi
    local prepare="chmod -R u+w $out 2>/dev/null; rm -rf $out && mkdir $out && sync"
    if [ "$cache" = cold ]; then
        # Drops only these files' pages, not the whole machine's cache.
        prepare+="; for f in $image ${paths[*]}; do dd if=\$f iflag=nocache count=0 status=none; done"
    else
        cat "$image" >/dev/null
        find "$src" -type f -exec cat {} + >/dev/null
    fi
    # hyperfine runs every run of one command before the next command, so a
    # drift of the machine (writeback, the file system's free space) falls on
    # some tools more than on others. The runs are made in rounds instead,
    # every other round in the reverse order, and the median taken over all.
    local rounds=${BENCH_ROUNDS:-3} round tool order=("${tools[@]}")
    local per=$(((runs + rounds - 1) / rounds))
    say "copy: $set, $cache cache ($files files, $bytes bytes), $((per * rounds)) runs per command in $rounds rounds"
    for round in $(seq "$rounds"); do
        local args=()
        for tool in "${order[@]}"; do args+=(-n "$tool" "${command[$tool]}"); done
        hyperfine --style none --warmup 1 --runs "$per" --prepare "$prepare" \
            --export-json "$work/$key.$round.json" "${args[@]}" >/dev/null 2>"$work/$key.hyperfine.err"
        local reversed=()
        for tool in "${order[@]}"; do reversed=("$tool" "${reversed[@]}"); done
        order=("${reversed[@]}")
    done
    median_csv "$work/$key".*.json >"$work/$key.csv"
    record "${key}_tools" "$(IFS=,; echo "${tools[*]}")"

    for tool in "${tools[@]}"; do
        local median
        median=$(hyperfine_stat "$work/$key.csv" "$tool" median)
        record "${key}_${tool}_s" "$median"
        record "${key}_${tool}_mbs" "$(awk -v b="$bytes" -v s="$median" 'BEGIN { printf "%.1f", b / s / 1e6 }')"
        # Peak memory of the tool itself (not of a shell around it), and a
        # check that the copy holds the source's bytes.
        bash -c "$prepare"
        : >"$work/time"
        run_tool "$tool" /usr/bin/time -v -a -o "$work/time"
        record "${key}_${tool}_rss_kb" "$(max_rss "$work/time")"
        check_copy "$set" "$src" || { say "copy: $tool's copy of $set differs from the source"; exit 1; }
    done

    # Where kelvar's time goes: system calls by wall time.
    if [ "$cache" = warm ]; then
        bash -c "$prepare"
        (cd "$out" && KELVAR_DISC=$image strace -c -w -o "$work/strace" "$KELVAR" "$job")
        awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && n < 4 { printf "%s:%s%% ", $NF, $1; n++ }' "$work/strace" |
            sed 's/ $//' >"$work/strace.top"
        record "${key}_kelvar_syscalls" "$(tr ' ' ',' <"$work/strace.top")"
    fi
}

copy_data small
copy_data large
for set in small even odd; do select_files "$set"; done
keys=${BENCH_COPY:-small_warm even_warm odd_warm even_cold odd_cold}
for key in $keys; do measure "${key%_*}" "${key#*_}"; done

v() { value copy "$1"; }
for key in $keys; do
    first=$(v "${key}_cp_s")
    last=$(v "${key}_cp_last_s")
    base=$(awk -v a="$first" -v b="$last" 'BEGIN { print (a < b ? a : b) }')
    record "${key}_floor_s" "$base"
    IFS=, read -r -a tools <<<"$(v "${key}_tools")"
    printf '\nCopy %s: %s files, %s bytes, median of %s; time as a multiple of the faster cp\n' \
        "${key/_/, } cache" "$(v "${key}_files")" "$(v "${key}_bytes")" "$(v "${key}_runs")"
    printf '%-18s %9s %9s %8s %9s\n' tool seconds MB/s "x cp" "peak kB"
    for tool in "${tools[@]}"; do
        printf '%-18s %9.3f %9s %8s %9s\n' "$tool" "$(v "${key}_${tool}_s")" "$(v "${key}_${tool}_mbs")" \
            "$(ratio "$(v "${key}_${tool}_s")" "$base")" "$(v "${key}_${tool}_rss_kb")"
    done
    if [ -n "$(v "${key}_kelvar_syscalls")" ]; then
        printf 'kelvar system calls by wall time: %s\n' "$(v "${key}_kelvar_syscalls" | tr ',' ' ')"
    fi
    if awk -v a="$first" -v b="$last" 'BEGIN { exit !(a > 1.2 * b || b > 1.2 * a) }'; then
        printf 'noisy: cp took %.3f s first and %.3f s last\n' "$first" "$last"
    fi
done
[ -n "$(v small_warm_copydrive_s)" ] || exit 0
files=$(v small_warm_files)
stamp_us=$(awk -v a="$(v small_warm_copydrive_stamped_s)" -v b="$(v small_warm_copydrive_s)" -v n="$files" \
    'BEGIN { printf "%.2f", (a - b) / n * 1e6 }')
record small_futimens_us "$stamp_us"
printf '\nA modification time set on every copy (futimens): %s of the copy without, %s us a file\n' \
    "$(ratio "$(v small_warm_copydrive_stamped_s)" "$(v small_warm_copydrive_s)")" "$stamp_us"
