# Sourced by the benchmarks of fraskel commands, with `here` set to the script's folder and the
# script's arguments [BUILD_DIR] [WORK_DIR] in place: sets root, build, work and fraskel.
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
work=${2:-$(mktemp -d)}
fraskel=$build/bin/fraskel
[ -x "$fraskel" ] || { echo "missing $fraskel; build the release preset first" >&2; exit 1; }

# wave_sequence FRAMES: $work/seq/wave_####.obj, FRAMES frames of 100k triangles, kept for the
# next run.
wave_sequence() {
    mkdir -p "$work/seq"
    [ -s "$work/seq/wave_$(printf %04d "$1").obj" ] ||
        python3 "$root/bench/gltf/gen_sequence.py" --frames "$1" --triangles 100000 "$work/seq"
}

# before_timing: the sequence into the file cache, and the machine's load on record.
before_timing() {
    cat "$work"/seq/wave_*.obj >/dev/null
    echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (wall times need an idle machine)"
}

# timed ARGS...: fraskel ARGS under /usr/bin/time; sets secs, user, sys and kib (peak resident
# memory) and returns fraskel's exit status.
timed() {
    timed_status=0
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$fraskel" "$@" || timed_status=$?
    # The figures are the last line: a failed run has "Command exited with ..." before them.
    read -r secs user sys kib <<EOF
$(tail -n 1 "$work/time.txt")
EOF
    return $timed_status
}
