#!/usr/bin/env bash
# Builds and starts the renderer in a window, in build/ where the car's model file is. Arguments go to pocket3d
# (for example --scale 3).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
exec ./pocket3d "$@"
