#!/usr/bin/env bash
# Prints the host instructions of one frame (draw_frame_at: clear, animate, transform, draw, readout) for every
# model and render mode, counted by callgrind, as a Markdown table; the counts repeat exactly from run to run.
# Usage: scripts/callgrind-table.sh [--watertight] [TIME_MS]   (default 1234; --watertight: the watertight edge
# walk; builds build/ first; about a minute on 2 cores)
set -euo pipefail
cd "$(dirname "$0")/.."
walk=
[ "${1:-}" = --watertight ] && walk=--watertight && shift
time_ms=${1:-1234}
scripts/install-deps.sh valgrind
scripts/build.sh >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export walk time_ms work snap=$PWD/build/pocket3d-snap car=$PWD/data/porsche.3do
for m in 0 1 2 3 4 5; do for d in 1 2 4 8 16; do echo "$m $d"; done; done |
    xargs -P "$(nproc)" -L 1 bash -c '
        valgrind --tool=callgrind --callgrind-out-file="$work/cg.$0.$1" "--toggle-collect=pocket3d::draw_frame_at*" \
            "$snap" --model-file "$car" --model "$0" --mode "$1" --time "$time_ms" --no-overlay $walk \
            --out "$work/f.$0.$1.rgb565" >/dev/null 2>&1
        callgrind_annotate "$work/cg.$0.$1" 2>/dev/null | awk "/PROGRAM TOTALS/ { gsub(\",\", \"\", \$1); print \$1 }" \
            >"$work/n.$0.$1"'
names=(cube "face mask" cow teapot bust car)
echo "Host instructions per frame at t = $time_ms ms (callgrind, inside draw_frame_at, no readout${walk:+, the watertight walk}):"
echo
echo "| model | points | wireframe | flat | Gouraud | environment |"
echo "| --- | ---: | ---: | ---: | ---: | ---: |"
for m in 0 1 2 3 4 5; do
    printf '| %s |' "${names[$m]}"
    for d in 1 2 4 8 16; do
        awk -v n="$(cat "$work/n.$m.$d" 2>/dev/null)" 'BEGIN { if (n > 0) printf " %.2f M |", n / 1e6; else printf " failed |" }'
    done
    echo
done
