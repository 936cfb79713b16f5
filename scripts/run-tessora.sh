#!/usr/bin/env bash
# Installs what is missing, builds both programs and their earlier releases into
# build/release/bin/ and starts Tessora.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release --target tessora dravik tessora_1_03 dravik-1.03
exec build/release/bin/tessora "$@"
