#!/usr/bin/env bash
# The pictures README shows: a contact sheet of the shipped example sequence and every fourth
# frame in normal shading, drawn by `fraskel render` from the frames exactly as the converter
# produces them. Pictures are the same on every build; a test checks that docs/ holds what this
# script makes today.
#
#   scripts/readme_images.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR defaults to build/release (the fraskel target is built first), OUT_DIR to docs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
out=${2:-docs}
if [ $# -eq 0 ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release --target fraskel
fi
"$build/bin/fraskel" render "examples/walk/walk_####.obj" --sheet 6x4 --size 128x128 \
    --shade lit --view persp -o "$out/walk_sheet.png"
"$build/bin/fraskel" render "examples/walk/walk_####.obj" --frames 1-24x4 --sheet 6x1 \
    --size 128x160 --shade normal --view front -o "$out/walk_normals.png"
