#!/usr/bin/env bash
# Prints, for every model and render mode, the ARM instructions of one frame and the frames per second that
# makes at 200 MHz and one instruction per cycle, as a Markdown table.
# One frame = draw_frame_at in the ARM snapshot tool (clear, animate, transform, draw, readout), counted under
# qemu by our plugin between the function's entry and its return: the first frame of a run, with the one-time
# work of the first frame included (cycle-table.sh measures a later one). Run scripts/arm/build.sh first.
# Usage: scripts/arm/insn-table.sh [TIME_MS]   (default 1234)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/arm/frame-window.sh
plugin=$arm/qemu-insn-plugin/libinsn_count.so
args=$window_args

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=(cube face-mask cow teapot bust car)
modes=(1 2 4 8 16)
mode_names=(points wireframe flat Gouraud environment)
export sysroot plugin args snap time_ms work car=$root/data/porsche.3do
for m in 0 1 2 3 4 5; do for d in "${modes[@]}"; do echo "$m $d"; done; done |
    xargs -P "$(nproc)" -L 1 bash -c '
        qemu-arm -cpu arm946 -L "$sysroot" -plugin "$plugin,$args" -d plugin "$snap" --model-file "$car" \
            --model "$0" --mode "$1" --time "$time_ms" --out "$work/m$0-d$1.rgb565" 2>&1 |
            awk "/^window:/ { print \$2 }" >"$work/m$0-d$1.count"
    ' || true

echo "ARM instructions per frame at t = $time_ms ms, and frames per second at 200 MHz, 1 instruction per cycle:"
echo
printf '| model |'; printf ' %s |' "${mode_names[@]}"; echo
printf '| --- |'; for d in "${modes[@]}"; do printf ' ---: |'; done; echo
for m in 0 1 2 3 4 5; do
    printf '| %s |' "${names[$m]}"
    for d in "${modes[@]}"; do
        n=$(cat "$work/m$m-d$d.count" 2>/dev/null || true)
        if [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -gt 0 ]; then
            awk -v n="$n" 'BEGIN { printf " %.0fk (%.0f fps) |", n / 1000, 200e6 / n }'
        else
            printf ' failed |'
        fi
    done
    echo
done
