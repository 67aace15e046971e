#!/usr/bin/env bash
# Builds and runs every test (unit tests, golden frames, the program under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
ctest --output-on-failure -j "$(nproc)"
