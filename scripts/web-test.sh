#!/usr/bin/env bash
# The web page in Debian's headless chromium, checked against the snapshot tool: builds pocket3d-snap (build/)
# and the page (build-web/), checks web.sh's server (tests/web/web_sh.sh), installs chromium and the test's node
# packages, then runs tests/web/browser_test.mjs, which serves build-web/ on 127.0.0.1 itself. Exits non-zero on
# any failure.
# Usage: scripts/web-test.sh [--screenshot FILE.png]     (--screenshot keeps the running page's picture)
set -euo pipefail
cd "$(dirname "$0")/.."
extra=(chromium)
command -v npm >/dev/null || extra+=(nodejs npm)
scripts/install-deps.sh "${extra[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target pocket3d-snap -j "${JOBS:-$(nproc)}"
scripts/web.sh --build-only
tests/web/web_sh.sh
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/browser_test.mjs "$@"
