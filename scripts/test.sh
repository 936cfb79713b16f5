#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DLABELCUT_TESTS=ON -DLABELCUT_SANITIZE=ON -DLABELCUT_BENCH=ON
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$(nproc)"
