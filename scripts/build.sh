#!/usr/bin/env bash
# Builds the program alone into build/ (Release, assertions kept): the tests
# and benchmarks are built by scripts/test.sh, which names the target "all".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target "${1:-terrax}"
