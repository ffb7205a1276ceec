#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice: once as released
# with gcc (warnings are errors, with the benchmarks built, the fuzz corpora replayed and the lint
# run) and once with clang under AddressSanitizer and UndefinedBehaviorSanitizer, where every
# libFuzzer target also fuzzes a fixed number of inputs from a fixed seed. Finally installs the
# library into a scratch prefix and builds a separate consumer project against it.
# To compile through ccache, set CMAKE_CXX_COMPILER_LAUNCHER=ccache in the environment.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${QUARVO_JOBS:-2}

./scripts/install-deps.sh

configure_and_test() {
    local dir=$1
    shift
    echo "==> ${dir}"
    cmake -S . -B "${dir}" -G Ninja -DQUARVO_WERROR=ON "$@"
    cmake --build "${dir}" -j "${jobs}"
    ctest --test-dir "${dir}" --output-on-failure -j "${jobs}"
}

configure_and_test build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUARVO_BUILD_BENCHMARKS=ON -DQUARVO_BUILD_FUZZ_REPLAY=ON

# --- glTF interchange: Blender reads what qres export writes --------------------------------
# (The Khronos validator and assimp checks run in ctest above.) Blender is large, so only CI
# installs it (.ci/run); without it these checks are skipped, and said so.
echo "==> Blender import of exported glTF"
if command -v blender >/dev/null; then
    tests/interchange/check-exports.sh blender "${root}/build/release/tools/qres/qres" \
        "${root}/build/release/interchange-blender"
else
    echo "SKIPPED: Blender glTF checks (blender is not installed; .ci/run installs it)"
fi
# --- end of glTF interchange ----------------------------------------------------------------

echo "==> lint"
./scripts/lint.sh build/release

# A build directory keeps the compiler it was first configured with: start over if it is not clang.
if [ -f build/sanitize/CMakeCache.txt ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build/sanitize/CMakeCache.txt; then
    rm -rf build/sanitize
fi
CC=clang CXX=clang++ ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    configure_and_test build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQUARVO_SANITIZE=ON \
    -DQUARVO_BUILD_FUZZERS=ON

echo "==> installed package"
prefix="${root}/build/install"
rm -rf "${prefix}"
cmake --install build/release --prefix "${prefix}"
cmake -S tests/consumer -B build/consumer -G Ninja -DCMAKE_PREFIX_PATH="${prefix}" \
    -DQUARVO_WERROR=ON
cmake --build build/consumer -j "${jobs}"
LD_LIBRARY_PATH="${prefix}/lib" ./build/consumer/consumer
LD_LIBRARY_PATH="${prefix}/lib" ./build/consumer/interchange-consumer
PKG_CONFIG_PATH="${prefix}/lib/pkgconfig" \
    g++ -Wall -Wextra -Werror tests/consumer/consumer.cpp -o build/consumer/consumer-pkgconfig \
    $(PKG_CONFIG_PATH="${prefix}/lib/pkgconfig" pkg-config --cflags --libs quarvo-resource)
LD_LIBRARY_PATH="${prefix}/lib" ./build/consumer/consumer-pkgconfig

echo "All tests passed."
