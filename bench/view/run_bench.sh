#!/bin/sh
# fraskel view: page size (the bundled page once plus the glb as base64) and the time until the
# page is ready in headless Chromium, for the shipped example and a generated 24-frame sequence
# of 100k-triangle frames (morph targets, and one mesh per frame).
#
#   bench/view/run_bench.sh [BUILD_DIR] [WORK_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/fraskel_bench.sh"
wave_sequence 24

"$fraskel" view "$root/examples/walk/walk_####.obj" -o "$work/walk.html"
"$fraskel" view "$work/seq/wave_####.obj" -o "$work/wave_morph.html" --mode morph
"$fraskel" view "$work/seq/wave_####.obj" -o "$work/wave_frames.html" --mode frames
"$fraskel" convert "$root/examples/walk/walk_####.obj" -o "$work/walk.glb" >/dev/null
glb=$(wc -c <"$work/walk.glb")
echo "the page without its glb (page code + three.js, minified): $(($(wc -c <"$work/walk.html") - (glb + 2) / 3 * 4)) bytes"
node "$here/load_time.mjs" "$work/walk.html" "$work/wave_morph.html" "$work/wave_frames.html"
