#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a bounded time on its seed corpus.
#   usage: scripts/fuzz.sh [SECONDS]   (SECONDS per target, default 60)
# A target lives in fuzz/<name>/ as the executable fuzz_<name>, with its seeds in
# fuzz/<name>/corpus/ and, for some, a dictionary fuzz/<name>/<name>.dict. Seeds are only read;
# inputs found during the run go to build/fuzz/corpus/<name>/, crashes to build/fuzz/crashes/<name>/.
# Exits non-zero when any target crashes, leaks or trips a sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi

names=(parser reader mender host modules)

echo "=== fuzz: configure and build (${names[*]})"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${names[@]/#/fuzz_}"

bin=build/fuzz/bin
failed=()
for name in "${names[@]}"; do
    work="build/fuzz/corpus/$name"
    crashes="build/fuzz/crashes/$name"
    scratch="$PWD/build/fuzz/tmp/$name" # harnesses that need files write them under TMPDIR
    mkdir -p "$work" "$crashes" "$scratch"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$crashes/")
    [ -f "fuzz/$name/$name.dict" ] && args+=(-dict="fuzz/$name/$name.dict")
    echo "=== fuzz: $name for ${seconds}s"
    if ! TMPDIR="$scratch" ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
        UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
        "$bin/fuzz_$name" "${args[@]}" "$work" "fuzz/$name/corpus" >"build/fuzz/$name.log" 2>&1; then
        tail -n 60 "build/fuzz/$name.log"
        failed+=("$name")
    else
        grep -E "^stat::number_of_executed_units|^Done" "build/fuzz/$name.log" || true
    fi
done
if ((${#failed[@]})); then
    echo "fuzz: FAILED: ${failed[*]} (inputs in build/fuzz/crashes/)"
    exit 1
fi
echo "fuzz: all targets clean"
