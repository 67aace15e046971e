#!/usr/bin/env bash
# Builds the web page into build-web/ with Debian's emscripten (installed with apt-get when missing) and serves it
# on 127.0.0.1 for a person to open: on port N with --port N, otherwise on 8000 when that is free and else on a
# free port the system picks; the line it prints names the address. Ctrl-C stops the server.
# Usage: scripts/web.sh [--build-only | --port N]     (--build-only builds and returns)
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: scripts/web.sh [--build-only | --port N]" >&2; exit 2; }
build_only=0
port=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build-only) build_only=1 ;;
        --port)
            [ $# -ge 2 ] || usage
            port=$2
            shift
            if ! [[ "$port" =~ ^[1-9][0-9]{0,4}$ ]] || [ "$port" -gt 65535 ]; then
                echo "web.sh: --port wants a number 1..65535, not '$port'" >&2
                exit 2
            fi ;;
        *) usage ;;
    esac
    shift
done
[ "$build_only" -eq 1 ] && [ -n "$port" ] && usage

# The server: one line when the port cannot be had (no traceback), the address once it listens.
server=$(cat <<'PY'
import functools, http.server, sys
action, asked = sys.argv[1], sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory="build-web")
try:
    if asked:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", int(asked)), handler)
    else:
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 8000), handler)
        except OSError:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
except OSError as e:
    print(f"web.sh: cannot serve on 127.0.0.1:{asked}: {e.strerror}; choose another --port, or leave it out "
          "for a free one", file=sys.stderr)
    sys.exit(1)
if action == "check":
    server.server_close()
    sys.exit(0)
print(f"pocket3d in a browser: http://127.0.0.1:{server.server_address[1]}/   (Ctrl-C stops the server)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
finally:
    server.server_close()
PY
)
# A port asked for is tried before the build, so a taken one is said at once.
[ -n "$port" ] && { python3 -c "$server" check "$port" || exit 1; }

# emscripten is about 850 MB; install-deps.sh installs what is missing, quietly when all is there.
scripts/install-deps.sh emscripten

# Debian's emscripten finds its node modules through NODE_PATH and keeps its prebuilt libraries in its own cache.
export NODE_PATH=/usr/share/nodejs
unset EM_CACHE
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j "${JOBS:-$(nproc)}"
[ "$build_only" -eq 1 ] && exit 0

exec python3 -c "$server" run "$port"
