#!/usr/bin/env bash
# The pictures README shows: a contact sheet of the shipped example sequence, drawn by
# `fraskel render` from the frames exactly as the converter produces them. Pictures are the same
# on every build, so rerunning this changes nothing unless the converter or renderer changed.
#
#   scripts/readme_images.sh [BUILD_DIR]     (default build/release; builds the fraskel target)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ "$build" = build/release ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release --target fraskel
fi
"$build/bin/fraskel" render "examples/walk/walk_####.obj" --sheet 6x4 --size 128x128 \
    --shade lit --view persp -o docs/walk_sheet.png
"$build/bin/fraskel" render "examples/walk/walk_####.obj" --frames 1-24x4 --sheet 6x1 \
    --size 128x160 --shade normal --view front -o docs/walk_normals.png
# The page of `fraskel view`, as a browser shows it (headless Chromium).
page=$(mktemp -d)
"$build/bin/fraskel" view "examples/walk/walk_####.obj" -o "$page/walk.html"
node scripts/view_screenshot.mjs "$page/walk.html" docs/walk_view.png 6 lit
rm -rf "$page"
