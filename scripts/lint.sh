#!/usr/bin/env bash
# Checks formatting (clang-format) and runs clang-tidy with the project's checks over every
# library, tool, example and benchmark source. Needs a configured build directory for the compile
# commands (default: build/release, as scripts/test.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/consumer/')
echo "==> clang-format"
clang-format --dry-run --Werror "${sources[@]}"

echo "==> clang-tidy"
mapfile -t units < <(git ls-files 'src/*.cpp' 'interchange/*.cpp' 'tools/*.cpp' 'bench/*.cpp' 'examples/*.cpp')
printf '%s\n' "${units[@]}" |
    xargs -P "${QUARVO_JOBS:-2}" -n 4 clang-tidy -p "${build}" --quiet 2>/dev/null
echo "lint: clean"
