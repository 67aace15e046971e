#!/usr/bin/env bash
# scripts/web.sh's server: a port that is taken or malformed is one line (no traceback) and a failure status;
# without --port it serves the page on the port its line names. Expects build-web/ to be built.
# Usage: tests/web/web_sh.sh
set -uo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
holder=""
server=""
cleanup() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: web.sh: $*"; exit 1; }

# A port held by another listener for the length of the test.
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(); print(s.getsockname()[1], flush=True); time.sleep(600)' \
    >"$work/held" &
holder=$!
for _ in $(seq 50); do [ -s "$work/held" ] && break; sleep 0.1; done
taken=$(cat "$work/held")

# arguments | status | the one line on stderr
while IFS='|' read -r args want_status want; do
    # shellcheck disable=SC2086
    scripts/web.sh $args >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq "$want_status" ] || fail "'$args': status $status, want $want_status: $(cat "$work/err")"
    [ "$(cat "$work/err")" = "$want" ] || fail "'$args': stderr '$(cat "$work/err")', want '$want'"
    [ ! -s "$work/out" ] || fail "'$args': wrote to stdout: $(cat "$work/out")"
done <<CASES
--port $taken|1|web.sh: cannot serve on 127.0.0.1:$taken: Address already in use; choose another --port, or leave it out for a free one
--port 0|2|web.sh: --port wants a number 1..65535, not '0'
--port 65536|2|web.sh: --port wants a number 1..65535, not '65536'
--port 80x|2|web.sh: --port wants a number 1..65535, not '80x'
--port|2|usage: scripts/web.sh [--build-only | --port N]
--bogus|2|usage: scripts/web.sh [--build-only | --port N]
CASES

# Without --port: the line names the address, and the page is there.
scripts/web.sh >"$work/served" 2>"$work/log" &
server=$!
for _ in $(seq 600); do grep -q '^pocket3d in a browser: ' "$work/served" && break; sleep 0.1; done
url=$(sed -n 's|^pocket3d in a browser: \(http://127\.0\.0\.1:[0-9]*/\) .*|\1|p' "$work/served")
[ -n "$url" ] || fail "no address line: $(cat "$work/served" "$work/log")"
page=$(python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1] + "pocket3d.html").read().decode())' "$url") ||
    fail "nothing served at $url"
grep -q 'id="canvas"' <<<"$page" || fail "$url is not the page"
echo "web.sh: all checks passed"
