#!/usr/bin/env bash
# Builds the web page into build-web/ with Debian's emscripten (installed with apt-get when missing) and serves it
# on http://127.0.0.1:8000/ for a person to open; Ctrl-C stops the server.
# Usage: scripts/web.sh [--build-only]     (--build-only builds and returns)
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
case "${1:-}" in
    --build-only) build_only=1 ;;
    "") ;;
    *) echo "usage: scripts/web.sh [--build-only]" >&2; exit 2 ;;
esac

# emscripten is about 850 MB; install-deps.sh installs what is missing, quietly when all is there.
scripts/install-deps.sh emscripten

# Debian's emscripten finds its node modules through NODE_PATH and keeps its prebuilt libraries in its own cache.
export NODE_PATH=/usr/share/nodejs
unset EM_CACHE
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j "${JOBS:-$(nproc)}"
[ "$build_only" -eq 1 ] && exit 0

echo "pocket3d in a browser: http://127.0.0.1:8000/   (Ctrl-C stops the server)"
cd build-web
exec python3 -m http.server 8000 --bind 127.0.0.1
