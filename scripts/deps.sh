#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when they are all there.
set -euo pipefail
source "$(dirname "$0")/packages.sh"
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev libtinyobjloader-dev python3
      libtinygltf-dev libstb-dev nlohmann-json3-dev chromium)
install_packages "${pkgs[@]}"
install_node_packages
