#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, and only those missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format clang-tidy
    clang libclang-rt-14-dev
    libxerces-c-dev
    libcli11-dev libpng-dev
    libminizip-dev zlib1g-dev
    zip unzip python3
    libgtest-dev libgmock-dev libbenchmark-dev
    # glTF interchange, and the reader the test suite checks its files with
    libtinygltf-dev nlohmann-json3-dev assimp-utils nodejs
    # rsvg-convert, with which the test suite renders qres's SVG plots
    librsvg2-bin
)

# The Khronos glTF validator (pinned in package.json / package-lock.json) for the test suite.
install_node_packages() {
    local root
    root=$(cd "$(dirname "$0")/.." && pwd)
    if [ ! -f "${root}/node_modules/.package-lock.json" ] ||
        ! cmp -s "${root}/package-lock.json" "${root}/node_modules/.package-lock.json.source"; then
        echo "Installing node packages: npm ci"
        (cd "${root}" && npm ci --no-audit --no-fund --loglevel=error)
        cp "${root}/package-lock.json" "${root}/node_modules/.package-lock.json.source"
    fi
}

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
install_node_packages
