#!/usr/bin/env bash
# Builds `fraskel` at two revisions and compares what `fraskel dump` makes of the same meshes:
# every OBJ under examples/ and tests/data/, and meshes of the bench generator (grid and torus,
# several sizes, with and without vt / vn, mixed faces, smoothing groups). Standard output,
# standard error and exit status must match byte for byte; dump writes floats that read back
# exactly, so equal output means bit-identical frames.
#   usage: scripts/compare_dumps.sh REV_A [REV_B]
# A revision is anything git names (main, HEAD~3, a hash), or "." for this working tree as it
# stands (built in build/release). REV_B defaults to ".". The meshes are the ones of this working
# tree. Builds of named revisions are kept under $FRASKEL_COMPARE_DIR (default
# /tmp/fraskel-compare), one per commit, so a rerun only builds what is new.
# Exit status: 0 identical, 1 some output differs, 2 bad arguments or a build failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 REV_A [REV_B]" >&2
    exit 2
fi
cache=${FRASKEL_COMPARE_DIR:-/tmp/fraskel-compare}
mkdir -p "$cache"
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache CCACHE_NOHASHDIR=1

# Prints the path of a `fraskel` built at revision $1.
build_at() {
    if [ "$1" = . ]; then
        (export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
         cmake --preset release >/dev/null && cmake --build --preset release --target fraskel) >&2
        echo "$root/build/release/bin/fraskel"
        return
    fi
    local sha
    sha=$(git rev-parse --verify --quiet "$1^{commit}") || { echo "unknown revision: $1" >&2; return 1; }
    local bin="$cache/bin/$sha/fraskel"
    if [ ! -x "$bin" ]; then
        # Per run, so runs side by side (other checkouts share the folder) do not collide.
        local tree="$cache/tree-$sha-$$"
        git worktree prune
        git worktree add --quiet --detach "$tree" "$sha" >&2 || return 1
        # Installed packages (npm) are not in git: the checkout uses this tree's or the main one's.
        local modules="$root/node_modules"
        [ -d "$modules" ] || modules="$(git rev-parse --path-format=absolute --git-common-dir)/../node_modules"
        [ -d "$modules" ] && ln -s "$modules" "$tree/node_modules"
        # Paths relative to the common folder, so objects built in other checkouts are reused.
        (cd "$tree" && export CCACHE_BASEDIR="$cache" &&
         cmake --preset release -DFRASKEL_BUILD_TESTS=OFF >/dev/null &&
         cmake --build --preset release --target fraskel) >&2 || { git worktree remove --force "$tree"; return 1; }
        # The tool with the shared libraries it loads from its own folder, put in place whole;
        # when a run alongside got there first, its copy stays.
        mkdir -p "$cache/bin"
        cp -r "$tree/build/release/bin" "$cache/bin/$sha.$$" || return 1
        mv -T "$cache/bin/$sha.$$" "$(dirname "$bin")" 2>/dev/null || rm -rf "$cache/bin/$sha.$$"
        git worktree remove --force "$tree"
    fi
    echo "$bin"
}

echo "=== building $1" >&2
bin_a=$(build_at "$1") || exit 2
echo "=== building ${2:-.}" >&2
bin_b=$(build_at "${2:-.}") || exit 2
# Kept builds have left their build folder: their shared libraries are found next to them.
dump() {
    LD_LIBRARY_PATH="$(dirname "$1")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$1" dump "$2"
}
for bin in "$bin_a" "$bin_b"; do
    dump "$bin" --help >/dev/null 2>&1 || { echo "$bin does not run" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gen="$root/bench/common/gen_obj.py"
for shape in grid torus; do
    for triangles in 2 300 20000; do
        for extra in "" "--normals" "--uvs" "--normals --uvs" "--normals --uvs --mix" "--uvs --groups"; do
            name="$shape-$triangles$(echo "$extra" | tr -d ' ')"
            python3 "$gen" --shape "$shape" --triangles "$triangles" $extra "$work/$name.obj" 2>/dev/null
        done
    done
done
python3 "$gen" --shape torus --triangles 200000 --normals --uvs --mix --groups "$work/torus-large.obj" 2>/dev/null

mapfile -t files < <(find "$root/examples" "$root/tests/data" -name '*.obj' | sort; ls "$work"/*.obj)
differ=0
for f in "${files[@]}"; do
    set +e
    dump "$bin_a" "$f" >"$work/a.out" 2>"$work/a.err"
    echo "exit $?" >>"$work/a.err"
    dump "$bin_b" "$f" >"$work/b.out" 2>"$work/b.err"
    echo "exit $?" >>"$work/b.err"
    set -e
    if ! cmp -s "$work/a.out" "$work/b.out" || ! cmp -s "$work/a.err" "$work/b.err"; then
        differ=$((differ + 1))
        echo "DIFFERS: ${f#"$root"/}"
        diff "$work/a.err" "$work/b.err" | head -n 6 || true
        cmp "$work/a.out" "$work/b.out" | head -n 1 || true
    fi
done
echo "compared ${#files[@]} files: $differ differ"
[ "$differ" -eq 0 ]
