#!/usr/bin/env bash
# Soak run, on demand (not part of the default test run): loads and unloads the plug-in modules
# 100 times in the stand-in host, then plays the example sequence for 1,000 evaluations with
# caching switched and the cache cleared at seeded random points. Memory is reported at the
# start, after the load cycles and at the end.
#   usage: scripts/soak.sh [--valgrind] [SEED]
#     1. asan preset: the run under AddressSanitizer with LeakSanitizer (any leak fails it);
#     2. debug preset: the same run without sanitizers, checking that the heap in use is stable;
#     3. with --valgrind, also the debug build under valgrind's leak check (slow).
# Exits non-zero when any run leaks, trips a sanitizer or finds memory growing.
set -euo pipefail
cd "$(dirname "$0")/.."

valgrind=0
seed=1
for arg in "$@"; do
    case "$arg" in
    --valgrind) valgrind=1 ;;
    *[!0-9]* | "")
        echo "usage: $0 [--valgrind] [SEED]" >&2
        exit 2
        ;;
    *) seed="$arg" ;;
    esac
done
args=(--seed "$seed" --loads 100 --evaluations 1000)

for preset in asan debug; do
    echo "=== soak: $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target robust_soak
done

echo "=== soak: under AddressSanitizer and LeakSanitizer"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    build/asan/bin/robust_soak "${args[@]}"

echo "=== soak: without sanitizers (heap stability)"
build/debug/bin/robust_soak "${args[@]}"

if ((valgrind)); then
    if ! command -v valgrind >/dev/null; then
        echo "soak: valgrind not installed" >&2
        exit 1
    fi
    echo "=== soak: under valgrind"
    valgrind --quiet --leak-check=full --show-leak-kinds=definite,indirect \
        --errors-for-leak-kinds=definite,indirect --error-exitcode=1 \
        build/debug/bin/robust_soak "${args[@]}"
fi
echo "soak: clean"
