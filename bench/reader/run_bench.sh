#!/bin/sh
# Whole-frame reads against a reference parse (tinyobjloader) of the same file, each in a process
# of its own, the two alternating, medians of RUNS: every stage of the read and the whole read as
# a multiple of the reference parse measured in the same run, and the read's peak resident memory
# as a multiple of the final geometry's bytes. The processor time of each whole process (user +
# system) is given too: on a busy machine it is less disturbed than the wall times.
#
#   bench/reader/run_bench.sh [BUILD_DIR] [WORK_DIR] [RUNS]
#
# BUILD_DIR defaults to build/bench (cmake --preset bench && cmake --build --preset bench
# --target bench_reader); WORK_DIR (default: a temporary folder) receives the generated files and
# keeps them for the next run; RUNS defaults to 5. The files: tori of quads with v/vt/vn corners
# (1M and 100k triangles), and of plain position corners (1M; normals and UVs are generated).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
work=${2:-$(mktemp -d)}
runs=${3:-5}
bench=$build/bin/bench_reader
gen=$root/bench/common/gen_obj.py
[ -x "$bench" ] || { echo "missing $bench; build the bench preset first" >&2; exit 1; }
mkdir -p "$work"

files=""
for entry in 1000000:full 100000:full 1000000:plain; do
    tris=${entry%%:*}
    kind=${entry#*:}
    f=$work/torus_${tris}_$kind.obj
    if [ ! -s "$f" ]; then
        extra=""
        [ "$kind" = full ] && extra="--normals --uvs"
        # shellcheck disable=SC2086
        python3 "$gen" --shape torus --triangles "$tris" $extra "$f"
    fi
    files="$files $f"
done

# field NAME FILE: the number after NAME on the file's line.
field() { sed -n "s/.*\\<$1 \\([0-9.]*\\).*/\\1/p" "$2"; }
# The peak resident set of the last timed process, in KiB.
peak() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt"; }
# Its processor time (user + system), in ms: less disturbed than wall time on a busy machine.
cpu() { awk -F': ' '/User time|System time/ { t += $2 } END { printf "%.1f", t * 1000 }' "$work/time.txt"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

for f in $files; do
    name=$(basename "$f")
    # One untimed pair brings the file into the page cache.
    "$bench" --once "$f" >/dev/null
    "$bench" --once-reference "$f" >/dev/null
    : >"$work/ref.txt"
    : >"$work/read.txt"
    i=0
    while [ $i -lt "$runs" ]; do
        /usr/bin/time -v -o "$work/time.txt" "$bench" --once-reference "$f" >"$work/one.txt"
        echo "$(field parse_ms "$work/one.txt") $(peak) $(cpu)" >>"$work/ref.txt"
        /usr/bin/time -v -o "$work/time.txt" "$bench" --once "$f" >"$work/one.txt"
        echo "$(field parse_ms "$work/one.txt") $(field preprocess_ms "$work/one.txt")" \
            "$(field mend_ms "$work/one.txt") $(field finish_ms "$work/one.txt")" \
            "$(field read_ms "$work/one.txt") $(peak) $(cpu)" >>"$work/read.txt"
        i=$((i + 1))
    done
    col() { awk -v c="$2" '{ print $c }' "$work/$1.txt" | median; }
    ref=$(col ref 1)
    refPeak=$(col ref 2)
    refCpu=$(col ref 3)
    triangles=$(field triangles "$work/one.txt")
    vertices=$(field vertices "$work/one.txt")
    geometry=$(field geometry_bytes "$work/one.txt")
    awk -v name="$name" -v size="$(wc -c <"$f")" -v runs="$runs" -v tris="$triangles" \
        -v verts="$vertices" -v geo="$geometry" -v ref="$ref" -v refPeak="$refPeak" \
        -v parse="$(col read 1)" -v pre="$(col read 2)" -v mend="$(col read 3)" \
        -v finish="$(col read 4)" -v whole="$(col read 5)" -v peak="$(col read 6)" \
        -v refCpu="$refCpu" -v cpu="$(col read 7)" 'BEGIN {
        printf "\n== %s: %.1f MB, %d triangles -> %d vertices; medians of %d processes\n",
            name, size / 1e6, tris, verts, runs
        printf "%-22s %10s %12s\n", "stage", "ms", "x reference"
        printf "%-22s %10.1f %12.2f\n", "reference parse", ref, 1
        printf "%-22s %10.1f %12.2f\n", "parse (two passes)", parse, parse / ref
        printf "%-22s %10.1f %12.2f\n", "preprocess", pre, pre / ref
        printf "%-22s %10.1f %12.2f   %.1f Mtri/s\n", "mend", mend, mend / ref, tris / mend / 1000
        printf "%-22s %10.1f %12.2f\n", "finish", finish, finish / ref
        printf "%-22s %10.1f %12.2f\n", "whole read", whole, whole / ref
        printf "%-22s %10.1f %12.2f   (reference process: %.1f ms)\n", "whole process CPU", cpu,
            cpu / refCpu, refCpu
        printf "%-22s %10s %12s\n", "", "MiB", "x geometry"
        printf "%-22s %10.1f %12.2f\n", "final geometry", geo / 1048576, 1
        printf "%-22s %10.1f %12.2f   (reference parse: %.1f MiB)\n", "peak memory (RSS)",
            peak / 1024, peak * 1024 / geo, refPeak / 1024
    }'
done
