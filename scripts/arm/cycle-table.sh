#!/usr/bin/env bash
# Prints, for every model and render mode, the cycles of one frame on the console's ARM920T as our cycle
# model (tools/qemu-insn-plugin/cycle_model.c) estimates them, the cycles per instruction and the frames per
# second at 200 MHz, with a line fill of 24 cycles and the frame memory write-buffered or not; the same at 12
# and 40 cycles; and, for the slowest frame, where its cycles go by function and by cause. Markdown.
# One frame = draw_frame_at in the ARM snapshot tool (clear, animate, transform, draw, readout), measured after
# the frame 16 ms before it, so the caches hold what a previous frame left, as in a run. Run scripts/arm/build.sh
# first. Usage: scripts/arm/cycle-table.sh [TIME_MS [MODEL:MODE ...]]   (default 1234; each MODEL:MODE, e.g.
# 4:4 for the bust flat, adds that frame's breakdown by function)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/arm/frame-window.sh
plugin=$arm/qemu-insn-plugin/libcycle_model.so
# The snapshot tool's frame array: the console's uncached frame memory.
frame=0x$(arm-linux-gnueabi-nm "$snap" | awk '$3 == "pocket3d_snap_frame" { print $1 }')
[ "$frame" != 0x ] || { echo "cannot find pocket3d_snap_frame in $snap" >&2; exit 2; }
args="$window_args,frame=$frame,frame_size=153600"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Names for the library code the plugin reports by the address of the PLT entry it was entered through.
arm-linux-gnueabi-objdump -d -j .plt --no-show-raw-insn "$snap" |
    awk '/^[0-9a-f]+ <.*>:$/ { name = $2; gsub(/[<>:]/, "", name) } /^ *[0-9a-f]+:/ { a = $1; sub(":", "", a); print a, name }' \
    >"$work/plt.txt"
export sysroot plugin args snap time_ms work car=$root/data/porsche.3do
for m in 0 1 2 3 4 5; do for d in 1 2 4 8 16; do echo "$m $d"; done; done |
    xargs -P "$(nproc)" -L 1 bash -c '
        qemu-arm -cpu arm946 -L "$sysroot" -plugin "$plugin,$args,out=$work/m$0-d$1.txt" -d plugin "$snap" \
            --model-file "$car" --model "$0" --mode "$1" --time "$time_ms" --repeat 2 \
            --out "$work/m$0-d$1.rgb565" >/dev/null 2>&1
    ' || true
python3 scripts/arm/cycle_report.py "$work" "$time_ms" "${@:2}"
