#!/usr/bin/env bash
# Builds and starts the renderer in a window. Arguments go to pocket3d (for example --scale 3, or
# --model-file PATH); it runs in the caller's folder, so paths are the caller's, and the car is ./porsche.3do
# there or else the copy beside build/pocket3d.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "$root/build/pocket3d" "$@"
