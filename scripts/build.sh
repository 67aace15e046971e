#!/usr/bin/env bash
# Installs what is missing, configures and builds into build/: the program, the snapshot tool, the benchmark
# and the tests. Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build -j "$(nproc)"
