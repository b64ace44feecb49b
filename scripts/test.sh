#!/usr/bin/env bash
# Builds everything and runs every unit test: natively, then under ASan + UBSan, then the fuzzers briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
for preset in release asan; do
    echo "=== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "=== $preset: test"
    ctest --preset "$preset"
done
bash scripts/fuzz.sh "${FRASKEL_FUZZ_SECONDS:-60}"
