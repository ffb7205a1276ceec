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
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
