#!/usr/bin/env bash
# Copy: files copied off an image by kelvar, given the job file that orblis
# writes for a selection (" 1   START   COUNT  NAME" and CR LF per file, NAME as
# the disc records it, version ";1" included), against every other way of
# getting the same files:
#
#   cp        cp of the same files from the source tree (the floor where no
#             image is read)
#   cp_sync   cp and then `sync FILE...` (an fsync of every copy: what
#             flushing each copy would cost)
#   dd        dd bs=1M of each file's range from the image (the floor for a
#             large file read off the image at its own offset), large files
#   7z        7z x of the selection
#   bsdtar    bsdtar -x of the selection
#   xorriso   xorriso -osirrox on -extract_l of the selection
#   copydrive kelvar's own copy steps (bench/copydrive.cpp), plain and with a
#             modification time set on every copy, small files only: what a
#             futimens per file costs
#   kelvar_before  with BENCH_BEFORE, the kelvar of that revision
#
# Selections: "small", 4094 files of 1 to 8 KiB (their extents start at even
# and odd blocks alike); "even" and "odd", the two files of 100 MiB that start
# on an even, and the two that start on an odd 2 KiB block, of an image of
# four; "long_even" and "long_odd", a file of 640 MiB at an even block (its
# extent begins on a memory page) and one at an odd block, against cp and dd
# alone. Each small image holds exactly its selection.
#
# Every figure comes from rounds (bench/rounds.py): each round runs every tool
# once, in the order above and in the reverse order every other round; a round
# unrecorded comes first. Before every run the destination is emptied and
# `sync` run, so every copy makes new files and no run pays for an earlier
# one's writeback; after every run the copy is compared with the source (not
# timed), and a copy that differs stops the benchmark. Warm cache: the image
# and the sources are read before the rounds. Cold, for the large selections:
# before every run the image's and the sources' pages are dropped from the
# page cache (dd iflag=nocache count=0, a POSIX_FADV_DONTNEED of those files
# alone; writing /proc/sys/vm/drop_caches has no effect on this machine), so
# the bytes come from the disk (on a VM a disk the host caches). Rested, for
# the 640 MiB files: warm, and every run starts 3 s after the last one ended,
# as a copy does that a user starts after looking at the screen for a while
# (on a VM that hands free memory back to its host, long enough for the host
# to take back what the last copy freed; back to back, only some runs start
# after the host has). Times are the
# median, min and max of BENCH_ROUNDS rounds (default 10 for small and for
# rested, 20 for the large files: on this VM one run in six or seven of a tool
# that writes 1 MiB at a time takes two to six times as long, as above); peak
# memory is /usr/bin/time of the
# command (the tool, under /bin/sh), three more rounds. Last, `strace -c -w`
# of one kelvar run per warm selection shows where its wall time goes.
#
# Usage: bench/copy.sh   (BENCH_ROUNDS=N rounds per selection; BENCH_COPY=
# "small_warm odd_cold" measures only those selections and caches)
source "$(dirname "$0")/lib.sh"

need genisoimage xorriso 7z bsdtar strace dd python3 /usr/bin/time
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
        long_even) extents "$DATA/copy-long.iso" | awk '$1 % 2 == 0' ;;
        long_odd) extents "$DATA/copy-long.iso" | awk '$1 % 2 == 1' ;;
    esac >"$work/$1.files"
    [ -s "$work/$1.files" ] || { say "copy: no files for $1"; exit 1; }
}

# The job file orblis writes for the selection.
write_job() {  # SET JOB
    awk '{ printf " 1   %d   %d  %s;1\r\n", $1 * 2048, $2, $3 }' "$work/$1.files" >"$2"
}

measure() {  # SET CACHE
    local set=$1 cache=$2 kind rounds
    case $set in
        small) kind=small rounds=${BENCH_ROUNDS:-10} ;;
        even | odd) kind=large rounds=${BENCH_ROUNDS:-20} ;;
        long_*) kind=long rounds=${BENCH_ROUNDS:-20} ;;
    esac
    [ "$cache" = rested ] && rounds=${BENCH_ROUNDS:-10}
    local src=$DATA/copy-$kind image=$DATA/copy-$kind.iso job=$work/$set.job key=${set}_$cache
    write_job "$set" "$job"
    local names=() paths=() isopaths=() dds=() block size name
    while read -r block size name; do
        names+=("$name")
        paths+=("$src/$name")
        isopaths+=("/$name")
        dds+=("dd if=$image of=$out/$name bs=1M skip=$((block * 2048)) count=$size iflag=skip_bytes,count_bytes status=none")
    done <"$work/$set.files"
    record "${key}_files" "${#names[@]}"
    record "${key}_bytes" "$(awk '{ s += $2 } END { print s }' "$work/$set.files")"

    local -A command=(
        [cp]="cp ${paths[*]} $out"
        [cp_sync]="cp ${paths[*]} $out && sync $out/*"
        [kelvar]="cd $out && KELVAR_DISC=$image $KELVAR $job"
        [kelvar_before]="cd $out && KELVAR_DISC=$image $BUILD/before/kelvar $job"
        [7z]="7z x -y -bd -o$out $image ${names[*]} >/dev/null"
        [bsdtar]="bsdtar -xf $image -C $out ${names[*]}"
        [xorriso]="xorriso -osirrox on -indev $image -extract_l / $out ${isopaths[*]} -- 2>/dev/null"
        [copydrive]="cd $out && KELVAR_DISC=$image $COPYDRIVE plain $job"
        [copydrive_stamped]="cd $out && KELVAR_DISC=$image $COPYDRIVE stamped $job"
    )
    local dd_all
    dd_all=$(printf '%s && ' "${dds[@]}")
    command[dd]=${dd_all% && }
    # The small selection is the whole image, which the extractors are given
    # as such.
    if [ "$kind" = small ]; then
        command[cp]="cp -r $src/. $out"
        command[cp_sync]="cp -r $src/. $out && sync $out/*"
        command[7z]="7z x -y -bd -o$out $image >/dev/null"
        command[bsdtar]="bsdtar -xf $image -C $out"
        command[xorriso]="xorriso -osirrox on -indev $image -extract / $out 2>/dev/null"
    fi
    local tools=()
    case $kind in
        small) tools=(cp cp_sync kelvar copydrive copydrive_stamped 7z bsdtar xorriso) ;;
        large) tools=(cp cp_sync dd kelvar 7z bsdtar xorriso) ;;
        long) tools=(cp dd kelvar) ;;
    esac
    [ -n "${BENCH_BEFORE:-}" ] && tools+=(kelvar_before)
    : >"$work/$key.plan"
    local tool
    for tool in "${tools[@]}"; do printf '%s\t%s\t%s\n' "$tool" "$work" "${command[$tool]}" >>"$work/$key.plan"; done

    local prepare="chmod -R u+w $out 2>/dev/null; rm -rf $out && mkdir $out && sync"
    [ "$cache" = rested ] && prepare+="; sleep 3"
    if [ "$cache" = cold ]; then
        prepare+="; for f in $image ${paths[*]}; do dd if=\$f iflag=nocache count=0 status=none; done"
    else
        cat "$image" >/dev/null
        find "$src" -type f -exec cat {} + >/dev/null
    fi
    # The copy check: the files of the selection in out, each as in the source.
    local check
    if [ "$kind" = small ]; then
        check="diff -rq $src $out >/dev/null"
    else
        check="[ \$(ls $out | wc -l) -eq ${#names[@]} ]"
        for name in "${names[@]}"; do check+=" && cmp -s $src/$name $out/$name"; done
    fi
    say "copy: $set, $cache cache (${#names[@]} files), $rounds rounds of ${tools[*]}"
    python3 "$ROUNDS_PY" --rounds "$rounds" --rss-rounds 3 --prepare "$prepare" --check "$check" \
        "$work/$key.plan" >"$work/$key.samples"
    record_samples "$work/$key.samples" "${key}_"
    record "${key}_tools" "$(IFS=,; echo "${tools[*]}")"

    # Where kelvar's time goes: system calls by wall time.
    if [ "$cache" = warm ]; then
        bash -c "$prepare"
        (cd "$out" && KELVAR_DISC=$image strace -c -w -o "$work/strace" "$KELVAR" "$job")
        awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && n < 4 { printf "%s:%s%% ", $NF, $1; n++ }' "$work/strace" |
            sed 's/ $//' >"$work/strace.top"
        record "${key}_kelvar_syscalls" "$(tr ' ' ',' <"$work/strace.top")"
    fi
}

keys=${BENCH_COPY:-small_warm even_warm odd_warm even_cold odd_cold long_even_warm long_odd_warm long_even_cold long_odd_cold long_even_rested long_odd_rested}
for key in $keys; do
    case ${key%_*} in
        small) copy_data small ;;
        even | odd) copy_data large ;;
        long_*) copy_data long ;;
    esac
    select_files "${key%_*}"
done
for key in $keys; do measure "${key%_*}" "${key##*_}"; done

v() { value copy "$1"; }
for key in $keys; do
    floor=dd
    [ "${key%%_*}" = small ] && floor=cp
    IFS=, read -r -a tools <<<"$(v "${key}_tools")"
    printf '\nCopy %s: %s files, %s bytes, %s rounds, load %s; ms, median (min-max), as a multiple of %s\n' \
        "${key%_*}, ${key##*_} cache" "$(v "${key}_files")" "$(v "${key}_bytes")" "$(v "${key}_rounds")" \
        "$(load_spread copy "${key}_")" "$floor"
    printf '%-18s %26s %8s %9s %8s\n' tool ms MB/s "x $floor" "peak kB"
    for tool in "${tools[@]}"; do
        printf '%-18s %26s %8s %9s %8s\n' "$tool" "$(spread copy "${key}_${tool}_s" 1000 1)" \
            "$(awk -v b="$(v "${key}_bytes")" -v s="$(v "${key}_${tool}_s_median")" 'BEGIN { printf "%.1f", b / s / 1e6 }')" \
            "$(ratio "$(v "${key}_${tool}_s_median")" "$(v "${key}_${floor}_s_median")")" \
            "$(v "${key}_${tool}_rss_kb_median")"
    done
    if [ -n "$(v "${key}_kelvar_syscalls")" ]; then
        printf 'kelvar system calls by wall time: %s\n' "$(v "${key}_kelvar_syscalls" | tr ',' ' ')"
    fi
done
[ -n "$(v small_warm_copydrive_s_median)" ] || exit 0
files=$(v small_warm_files)
stamp_us=$(awk -v a="$(v small_warm_copydrive_stamped_s_median)" -v b="$(v small_warm_copydrive_s_median)" \
    -v n="$files" 'BEGIN { printf "%.2f", (a - b) / n * 1e6 }')
record small_futimens_us "$stamp_us"
printf '\nA modification time set on every copy (futimens): %s of the copy without, %s us a file\n' \
    "$(ratio "$(v small_warm_copydrive_stamped_s_median)" "$(v small_warm_copydrive_s_median)")" "$stamp_us"
