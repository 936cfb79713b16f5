#!/usr/bin/env bash
# Installs what is missing, builds everything optimised, with debug information and the
# sanitizers, and runs all tests (a fault that only optimisation shows fails here too);
# then, where clang is there, builds the fuzz targets and runs each a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLABELCUT_TESTS=ON -DLABELCUT_SANITIZE=ON -DLABELCUT_BENCH=ON
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$(nproc)"

if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLABELCUT_FUZZ=ON
  cmake --build build/fuzz --target fuzz_targets
  ctest --test-dir build/fuzz --output-on-failure -j "$(nproc)"
fi
