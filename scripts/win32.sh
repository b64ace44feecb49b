#!/usr/bin/env bash
# The 32-bit Windows deliverables: installs the mingw-w64 i686 cross compiler and Wine when
# missing, cross-builds with the win32 preset, checks each plug-in module's export table, runs the
# unit tests under Wine and plays the shipped example sequence in the Windows build of the host.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
start=$SECONDS
stamp() { echo "=== win32: $* ($((SECONDS - start)) s)"; }

# --- Cross compiler and Wine -------------------------------------------------------------------
pkgs=(cmake ninja-build googletest g++-mingw-w64-i686-posix wine wine32:i386 libtinygltf-dev libstb-dev
      nlohmann-json3-dev)
stamp "cross compiler and Wine"
install_packages --no-install-recommends "${pkgs[@]}"
# The viewer page is bundled by esbuild during the build.
install_node_packages

# --- Cross build -------------------------------------------------------------------------------
stamp "configure and build"
cmake --preset win32 >/dev/null
cmake --build --preset win32
bin=build/win32/bin

# --- Export tables -----------------------------------------------------------------------------
objdump=i686-w64-mingw32-objdump
modules=()
for m in Fraskel_M85 Fraskel_M8 Fraskel_M7; do
    f=$(ls "$bin/$m".* 2>/dev/null | head -n 1 || true)
    [ -n "$f" ] && modules+=("$f")
done
if ((${#modules[@]} != 3)); then
    echo "win32: expected three plug-in modules in $bin, found: ${modules[*]:-none}" >&2
    exit 1
fi
for f in "${modules[@]}"; do
    cmake -DOBJDUMP="$objdump" -DFILE="$f" \
        "-DEXPORTS=initializePlugin;uninitializePlugin;MApiVersion" -P tests/win32/check_pe.cmake
done

# --- Wine --------------------------------------------------------------------------------------
# Same settings as the win32 test preset. The prefix is made once per machine; a persistent
# server with its services already running keeps each test's start short, and keeps those
# services from holding a test's output pipe open.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
unset DISPLAY # console programs only: no windows, no dialogs
stamp "starting Wine"
mkdir -p "${WINEPREFIX:-$HOME/.wine}"
if wineserver -p >/dev/null 2>&1; then
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
fi
wine cmd /c exit >/dev/null 2>&1

# --- Tests -------------------------------------------------------------------------------------
stamp "tests under Wine"
ctest --preset win32

# --- The main job: play the shipped example in the Windows host -------------------------------
stamp "playing the example sequence under Wine"
wine "$bin/fraskel.exe" play "examples/walk/walk_####.obj" --cache --loops 2

# --- Same numbers as the native build ----------------------------------------------------------
# Every converted frame must match the native release build bit for bit (when there is one).
native=build/release/bin/fraskel
if [ -f build/release/CMakeCache.txt ]; then
    stamp "comparing converted frames with the native build"
    cmake --build --preset release --target fraskel >/dev/null
    compared=0
    differ=0
    tmp=$(mktemp -d)
    for f in examples/*/*.obj tests/data/*/*.obj; do
        n=0; w=0
        "$native" dump "$f" >"$tmp/native" 2>/dev/null || n=$?
        wine "$bin/fraskel.exe" dump "$f" >"$tmp/raw" 2>/dev/null || w=$?
        tr -d '\r' <"$tmp/raw" >"$tmp/win32"
        compared=$((compared + 1))
        if [ "$n" != "$w" ] || ! cmp -s "$tmp/native" "$tmp/win32"; then
            echo "win32: $f converts differently (exit $n native, $w Windows)" >&2
            differ=$((differ + 1))
        fi
    done
    rm -rf "$tmp"
    echo "win32: $compared frames compared with the native build, $differ differ"
    ((differ == 0))
fi
stamp "done"
