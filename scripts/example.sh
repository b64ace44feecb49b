#!/usr/bin/env bash
# The main job on the shipped example: builds the release preset, then loads the plug-in into the
# stand-in host and plays the example OBJ sequence twice (the second loop is served by the cache).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target fraskel Fraskel_M85 Fraskel_M8 Fraskel_M7
exec build/release/bin/fraskel play "examples/walk/walk_####.obj" --cache --loops 2 "$@"
