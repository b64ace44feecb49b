#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when they are all there.
set -euo pipefail
source "$(dirname "$0")/packages.sh"
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev libtinyobjloader-dev python3
      libtinygltf-dev libstb-dev nlohmann-json3-dev chromium)
# Node.js may come from another source than Debian; only ask apt for it when there is none.
command -v npm >/dev/null 2>&1 || pkgs+=(nodejs npm)
install_packages "${pkgs[@]}"

# The glTF validator, the viewer page's library and bundler and the browser driver, as pinned by the lock file.
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! cmp -s "$root/package-lock.json" "$root/node_modules/.fraskel-installed-lock.json"; then
    echo "installing node packages from package-lock.json"
    (cd "$root" && npm ci --no-audit --no-fund --loglevel=error >/dev/null &&
        cp package-lock.json node_modules/.fraskel-installed-lock.json)
fi
