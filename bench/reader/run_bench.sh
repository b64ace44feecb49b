#!/bin/sh
# Times a whole frame read against a reference parse of the same file, then measures the peak
# memory of one read against the bytes of the final geometry.
#
#   bench/reader/run_bench.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR defaults to build/bench (cmake --preset bench && cmake --build --preset bench
# --target bench_reader); WORK_DIR (default: a temporary folder) receives the generated files.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
work=${2:-$(mktemp -d)}
bench=$build/bin/bench_reader
gen=$root/bench/common/gen_obj.py
[ -x "$bench" ] || { echo "missing $bench; build the bench preset first" >&2; exit 1; }
mkdir -p "$work"

files=""
for tris in 100000 1000000; do
    # full: vn and vt in 0..1; tiled: vn and vt in 0..8; plain: neither.
    for kind in full tiled plain; do
        f=$work/torus_${tris}_$kind.obj
        if [ ! -s "$f" ]; then
            case $kind in
                full) extra="--normals --uvs" ;;
                tiled) extra="--normals --uvs --uv-scale 8" ;;
                *) extra="" ;;
            esac
            # shellcheck disable=SC2086
            python3 "$gen" --shape torus --mix --triangles $tris $extra "$f"
        fi
        files="$files $f"
    done
done

echo "== time (ms): reference parse vs whole read, per stage in the counters"
# shellcheck disable=SC2086
"$bench" --benchmark_min_time=1 $files 2>/dev/null

echo
echo "== peak memory: one read vs final geometry bytes"
printf '%-28s %12s %12s %8s %14s\n' file geometry_MB peak_MB ratio reference_MB
for f in $files; do
    /usr/bin/time -v -o "$work/time.txt" "$bench" --once "$f" >"$work/once.txt" 2>/dev/null
    peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    geo=$(sed -n 's/.*geometry_bytes \([0-9]*\).*/\1/p' "$work/once.txt")
    ref=""
    if /usr/bin/time -v -o "$work/time.txt" "$bench" --once-reference "$f" >/dev/null 2>&1; then
        ref=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    fi
    awk -v n="$(basename "$f")" -v g="$geo" -v p="$peak_kb" -v r="${ref:-0}" 'BEGIN {
        printf "%-28s %12.1f %12.1f %8.2f %14.1f\n", n, g / 1e6, p * 1024 / 1e6, p * 1024 / g, r * 1024 / 1e6 }'
done
