#!/bin/sh
# fraskel check on a generated 48-frame sequence of 100k-triangle frames: frames per second with
# --jobs 1 and --jobs 2 (the speed-up of converting frames in parallel), and peak memory for 24
# and 48 frames (at most about N frames are held at a time, so it must not grow with the count).
#
#   bench/check/run_bench.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR defaults to build/release (its bin/fraskel); WORK_DIR (default: a temporary folder)
# receives the sequence, written by the glTF benchmark's generator.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/fraskel_bench.sh"
wave_sequence 48
echo "sequence: 48 frames, $(grep -c '^f ' "$work/seq/wave_0001.obj") quads each," \
    "OBJ total $(cat "$work"/seq/wave_*.obj | wc -c) bytes"

# run LABEL FRAMES ARGS...: wall time, frames/s, cpu time, peak resident memory
run() {
    label=$1
    frames=$2
    shift 2
    status=0
    timed check "$work/seq/wave_####.obj" --frames "1-$frames" "$@" >"$work/check.txt" || status=$?
    [ "$status" -le 1 ] || { cat "$work/check.txt" >&2; exit 1; }
    awk -v l="$label" -v f="$frames" -v s="$secs" -v c="$user $sys" -v k="$kib" \
        'BEGIN { split(c, t, " "); printf "%-10s %2d frames %6.2f s %5.1f frames/s (cpu %6.2f s)  peak %6.1f MiB\n",
                 l, f, s, f / s, t[1] + t[2], k / 1024 }'
}

before_timing
run "--jobs 1" 48 --jobs 1
run "--jobs 2" 48 --jobs 2
run "--jobs 1" 24 --jobs 1
run "--jobs 2" 24 --jobs 2
echo "check's own report of the last run:"
sed -n '1,4p' "$work/check.txt"
