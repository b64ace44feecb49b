#!/bin/sh
# fraskel convert on a generated 48-frame sequence of 100k-triangle frames: frames per second with
# --jobs 1 and --jobs 2 (auto mode writes morph targets here; frames mode is timed too), peak
# memory for 24 and 48 frames (it must not grow with the frame count), and the .glb's size
# against the OBJ files' total.
#
#   bench/gltf/run_bench.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR defaults to build/release (its bin/fraskel); WORK_DIR (default: a temporary folder)
# receives the sequence and the outputs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/fraskel_bench.sh"
wave_sequence 48

objBytes=$(cat "$work"/seq/wave_*.obj | wc -c)
echo "sequence: 48 frames, $(grep -c '^f ' "$work/seq/wave_0001.obj") quads each, OBJ total $objBytes bytes"

# run LABEL FRAMES ARGS...: wall time, frames/s, peak resident memory, output size
run() {
    label=$1
    frames=$2
    shift 2
    out=$work/out.glb
    timed convert "$work/seq/wave_####.obj" --frames "1-$frames" -o "$out" "$@" >/dev/null
    size=$(wc -c <"$out")
    awk -v l="$label" -v f="$frames" -v s="$secs" -v c="$user $sys" -v k="$kib" -v b="$size" -v o="$objBytes" \
        'BEGIN { split(c, t, " "); printf "%-18s %2d frames %6.2f s %5.1f frames/s (cpu %6.2f s)  peak %6.1f MiB  glb %6.1f MiB (%.0f%% of the OBJ files)\n",
                 l, f, s, f / s, t[1] + t[2], k / 1024, b / 1048576, 100 * b / (o * f / 48) }'
}

before_timing
run "auto, --jobs 1" 48 --jobs 1
run "auto, --jobs 2" 48 --jobs 2
run "frames, --jobs 1" 48 --jobs 1 --mode frames
run "frames, --jobs 2" 48 --jobs 2 --mode frames
run "auto, --jobs 2" 24 --jobs 2
run "frames, --jobs 2" 24 --jobs 2 --mode frames
