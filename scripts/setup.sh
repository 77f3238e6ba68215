#!/usr/bin/env bash
# Installs what the build needs (Debian packages) and configures/builds a tree.
# Sourced by scripts/resonote and scripts/test; safe to run again: it installs
# only what is missing and rebuilds only what changed.
set -euo pipefail

RESONOTE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

RESONOTE_PACKAGES=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    acme libcli11-dev nlohmann-json3-dev qt6-base-dev
    midicsv python3-mido clang libclang-rt-14-dev libfuzzer-14-dev clang-format
    desktop-file-utils man-db dpkg-dev
)

resonote_install_packages() {
    local missing=()
    local p
    for p in "${RESONOTE_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# resonote_build DIR [TARGET...] [-- CMAKE_ARGS...]
resonote_build() {
    local dir="$1"; shift
    local targets=() cmake_args=()
    while [ $# -gt 0 ]; do
        if [ "$1" = "--" ]; then shift; cmake_args=("$@"); break; fi
        targets+=("$1"); shift
    done
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$RESONOTE_ROOT" -B "$dir" -G Ninja "${cmake_args[@]}" >&2
    fi
    local target_args=()
    local t
    for t in "${targets[@]}"; do target_args+=(--target "$t"); done
    cmake --build "$dir" "${target_args[@]}" >&2
}

# The C++ sources the formatter owns: every tracked .h and .cpp file.
resonote_format_files() {
    git -C "$RESONOTE_ROOT" ls-files -- '*.h' '*.cpp'
}
