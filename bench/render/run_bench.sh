#!/bin/sh
# A 1M-triangle frame converted and drawn at 1024 x 1024 (the drawing in each of three modes),
# then the drawing pass of the shipped example's 24 frames on 1 and 2 worker threads.
#
#   bench/render/run_bench.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR defaults to build/bench (cmake --preset bench && cmake --build --preset bench
# --target bench_render); WORK_DIR (default: a temporary folder) receives the generated file and
# keeps it for the next run. The frame: a torus of quads with v/vt/vn corners.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
work=${2:-$(mktemp -d)}
bench=$build/bin/bench_render
[ -x "$bench" ] || { echo "missing $bench; build the bench preset first" >&2; exit 1; }
mkdir -p "$work"
f=$work/torus_1000000_full.obj
[ -s "$f" ] || python3 "$root/bench/common/gen_obj.py" --shape torus --triangles 1000000 \
    --normals --uvs "$f"
"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$f" \
    "$root/examples/walk/walk_####.obj"
