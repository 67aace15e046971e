#!/usr/bin/env bash
# Builds and runs every test (unit tests, golden frames, the program under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
ctest --output-on-failure -j "$(nproc)"
# The twin tests hold the console's ARM assembly to its C++; a build for another CPU has no assembly to hold.
case $(uname -m) in
    armv*) ;;
    *) echo "The ArmTwins tests are skipped on $(uname -m): this build has no ARM assembly;" \
            "scripts/arm/check.sh runs them on the ARM build under qemu." ;;
esac
