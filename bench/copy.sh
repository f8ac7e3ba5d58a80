#!/usr/bin/env bash
# Copy: files copied off an image by kelvar, given the job file that orblis
# writes for a selection (" 1   START   COUNT  NAME" and CR LF per file, NAME as
# the disc records it, version ";1" included), against cp of the same files
# from the source tree (the floor) and against extracting them with 7z x,
# bsdtar -x and xorriso -osirrox -extract. Two selections: 1000 small files
# (1 to 8 KiB) and four files of 100 MiB. Each image holds exactly its
# selection, so every tool copies the same bytes. Throughput (hyperfine,
# median) and peak memory (/usr/bin/time -v), as ratios to cp.
#
# Caches: warm for all. The images and source trees are read once before the
# runs and stay in the page cache; the destination is emptied and `sync` run
# before every run (hyperfine --prepare), so no run pays for an earlier run's
# writeback. kelvar makes every copied file durable (fsync before the rename
# into place); cp does not, so "cp + sync" (cp, then `sync FILE...`, an fsync
# of each copied file) is shown as the durable floor.
#
# cp runs both first and last; the faster of its two medians is the baseline,
# and a gap of more than 20% between them is reported as noise (other work on
# the machine, most often another program's fsyncs holding up the file system
# journal, which every file creation waits for).
#
# Usage: bench/copy.sh   (BENCH_RUNS=N runs per command, default 10 for the
# small files and 5 for the large ones)
source "$(dirname "$0")/lib.sh"

need hyperfine genisoimage xorriso 7z bsdtar /usr/bin/time
build_programs
start_results copy
work=$(mktemp -d "$BUILD/copy.XXXXXX")
out=$work/out
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

# The source trees and their images, made once.
copy_data() {  # NAME
    local tree=$DATA/copy-$1 image=$DATA/copy-$1.iso
    if [ ! -f "$image" ]; then
        rm -rf "$tree"
        mkdir -p "$tree"
        case $1 in
            small)
                local i size
                for i in $(seq -w 1 1000); do
                    size=$(( (10#$i * 7919) % 7169 + 1024 ))  # 1 to 8 KiB, spread
                    head -c "$size" /dev/urandom >"$tree/F$i.BIN"
                done
                ;;
            large)
                for i in 1 2 3 4; do head -c $((100 << 20)) /dev/urandom >"$tree/L$i.BIN"; done
                ;;
        esac
        genisoimage -quiet -o "$image.part" "$tree"
        mv "$image.part" "$image"
    fi
}

# The job file of a selection of all the image's files, as orblis writes it:
# extents from xorriso's report_lba; the version ";1" that genisoimage
# records (xorriso shows names without it) is put back.
write_job() {  # IMAGE JOB
    xorriso -indev "$1" -find / -type f -exec report_lba -- 2>/dev/null |
        awk -F' *, *' '/^File data lba:/ {
            if ($1 !~ / 0$/) { print "multi-extent file: " $0 > "/dev/stderr"; exit 1 }
            name = $5; gsub(/^'\''\/|'\''$/, "", name)
            printf " 1   %d   %d  %s;1\r\n", $2 * 2048, $4, name }' >"$2"
}

# Runs one tool on the selection of measure, each program behind PREFIX.
run_tool() {  # TOOL PREFIX...
    local tool=$1
    shift
    case $tool in
        cp | cp_last) "$@" cp -r "$src/." "$out" ;;
        cp_sync) "$@" cp -r "$src/." "$out" && "$@" sync "$out"/* ;;
        kelvar) (cd "$out" && KELVAR_DISC=$image "$@" "$KELVAR" "$job") ;;
        7z) "$@" 7z x -y -bd "-o$out" "$image" >/dev/null ;;
        bsdtar) "$@" bsdtar -xf "$image" -C "$out" ;;
        xorriso) "$@" xorriso -osirrox on -indev "$image" -extract / "$out" 2>/dev/null ;;
    esac
}

measure() {  # NAME
    local set=$1 src=$DATA/copy-$1 image=$DATA/copy-$1.iso job=$work/$1.job runs
    if [ "$set" = small ]; then runs=${BENCH_RUNS:-10}; else runs=${BENCH_RUNS:-5}; fi
    record "${set}_runs" "$runs"
    copy_data "$set"
    write_job "$image" "$job"
    local files bytes
    files=$(wc -l <"$job")
    bytes=$(awk '{ s += $3 } END { print s }' "$job")
    record "${set}_files" "$files"
    record "${set}_bytes" "$bytes"
    cat "$image" >/dev/null
    find "$src" -type f -exec cat {} + >/dev/null

    local -A command=(
        [cp]="cp -r $src/. $out"
        [cp_last]="cp -r $src/. $out"
        [cp_sync]="cp -r $src/. $out && sync $out/*"
        [kelvar]="cd $out && KELVAR_DISC=$image $KELVAR $job"
        [7z]="7z x -y -bd -o$out $image >/dev/null"
        [bsdtar]="bsdtar -xf $image -C $out"
        [xorriso]="xorriso -osirrox on -indev $image -extract / $out 2>/dev/null"
    )
    local prepare="chmod -R u+w $out 2>/dev/null; rm -rf $out && mkdir $out && sync"
    local tools=(cp cp_sync kelvar 7z bsdtar xorriso cp_last) args=() tool
    for tool in "${tools[@]}"; do args+=(-n "$tool" "${command[$tool]}"); done
    say "copy: $set ($files files, $bytes bytes), $runs runs per command"
    hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare" \
        --export-csv "$work/$set.csv" "${args[@]}" >/dev/null 2>"$work/$set.hyperfine.err"

    for tool in "${tools[@]}"; do
        local median
        median=$(hyperfine_stat "$work/$set.csv" "$tool" median)
        record "${set}_${tool}_s" "$median"
        record "${set}_${tool}_mbs" "$(awk -v b="$bytes" -v s="$median" 'BEGIN { printf "%.1f", b / s / 1e6 }')"
        # Peak memory of the tool itself (not of a shell around it), and a
        # check that the copy holds the source's bytes.
        bash -c "$prepare"
        : >"$work/time"
        run_tool "$tool" /usr/bin/time -v -a -o "$work/time"
        record "${set}_${tool}_rss_kb" "$(max_rss "$work/time")"
        diff -r "$src" "$out" >/dev/null || { say "copy: $tool's copy of $set differs from the source"; exit 1; }
    done

    # Where kelvar's time goes: system calls by wall time.
    bash -c "$prepare"
    (cd "$out" && KELVAR_DISC=$image strace -c -w -o "$work/strace" "$KELVAR" "$job")
    awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && n < 4 { printf "%s:%s%% ", $NF, $1; n++ }' "$work/strace" |
        sed 's/ $//' >"$work/strace.top"
    record "${set}_kelvar_syscalls" "$(tr ' ' ',' <"$work/strace.top")"
}

measure small
measure large

v() { value copy "$1"; }
for set in small large; do
    first=$(v "${set}_cp_s")
    last=$(v "${set}_cp_last_s")
    base=$(awk -v a="$first" -v b="$last" 'BEGIN { print (a < b ? a : b) }')
    record "${set}_floor_s" "$base"
    record "${set}_floor_mbs" "$(awk -v b="$(v "${set}_bytes")" -v s="$base" 'BEGIN { printf "%.1f", b / s / 1e6 }')"
    base_rss=$(v "${set}_cp_rss_kb")
    printf '\nCopy: %s files, %s bytes (%s), warm cache, median of %s; ratios to the faster cp\n' \
        "$(v "${set}_files")" "$(v "${set}_bytes")" "$set" "$(v "${set}_runs")"
    printf '%-10s %9s %9s %10s %10s %9s\n' tool seconds MB/s "MB/s ratio" "peak kB" "ratio"
    for tool in cp cp_sync kelvar 7z bsdtar xorriso cp_last; do
        printf '%-10s %9.3f %9s %10s %10s %9s\n' "$tool" "$(v "${set}_${tool}_s")" "$(v "${set}_${tool}_mbs")" \
            "$(ratio "$base" "$(v "${set}_${tool}_s")")" "$(v "${set}_${tool}_rss_kb")" \
            "$(ratio "$(v "${set}_${tool}_rss_kb")" "$base_rss")"
    done
    printf 'kelvar system calls by wall time: %s\n' "$(v "${set}_kelvar_syscalls" | tr ',' ' ')"
    if awk -v a="$first" -v b="$last" 'BEGIN { exit !(a > 1.2 * b || b > 1.2 * a) }'; then
        printf 'noisy: cp took %.3f s first and %.3f s last\n' "$first" "$last"
    fi
done
