#!/usr/bin/env bash
# Prints, for every model and render mode, the cycles of one frame on the console's ARM920T as our cycle
# model (tools/qemu-insn-plugin/cycle_model.c) estimates them, the cycles per instruction and the frames per
# second at 200 MHz, with a line fill of 24 cycles and the screen uncached and unbuffered (the console's own
# mapping) or write-buffered; the same at 12 and 40 cycles; the frame-copy build beside direct drawing; the
# first frame after start-up against the steady one; and, for the slowest frame, where its cycles go by function
# and by cause. Markdown.
# One frame = draw_frame_at (clear, animate, transform, draw, readout), measured after the frame 16 ms before it,
# so the caches hold what a previous frame left, as in a run. Run scripts/arm/build.sh first.
# Usage: scripts/arm/cycle-table.sh [--gcc-4.1.2] [--watertight] [TIME_MS [MODEL:MODE ...]]   (--watertight:
# every frame by the watertight edge walk; default time 1234; each MODEL:MODE,
# e.g. 4:4 for the bust flat, adds that frame's breakdown by function, MODEL:MODE:40 at a line fill of 40). The frames are drawn by the ARM snapshot
# tool that GCC 12 builds, or with --gcc-4.1.2 by the frame writer that the console's generation of compilers
# builds (scripts/arm/old-toolchain-check.sh makes it).
#        scripts/arm/cycle-table.sh --all [TIME_MS]: frames per second of every cell, screen unbuffered, in both
# walks from both compilers at M = 24 and 40, one table.
#        scripts/arm/cycle-table.sh --poses [--gcc-4.1.2]: the filled modes' frames per second at M = 24 at each
# time check.sh draws, both walks, and each cell's slowest pose.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" = --all ]; then
    t=${2:-1234}
    cells=$(mktemp -d)
    trap 'rm -rf "$cells"' EXIT
    for walk in default watertight; do
        for compiler in 12 4.1.2; do
            flags=()
            [ $walk = watertight ] && flags+=(--watertight)
            [ $compiler = 4.1.2 ] && flags+=(--gcc-4.1.2)
            CELLS_OUT="$cells/$walk-$compiler" "$0" "${flags[@]}" "$t" >/dev/null
        done
    done
    python3 - "$cells" "$t" <<'PY'
import sys
cells, t = sys.argv[1], sys.argv[2]
models = ["cube", "face-mask", "cow", "teapot", "bust", "car"]
modes = {1: "points", 2: "wireframe", 4: "flat", 8: "Gouraud", 16: "environment"}
runs = [(w, c) for w in ("default", "watertight") for c in ("12", "4.1.2")]
got = {}
for w, c in runs:
    for line in open(f"{cells}/{w}-{c}"):
        m, d, a, b = line.split()
        got[w, c, int(m), int(d)] = (float(a), float(b))
print(f"Frames per second at 200 MHz, t = {t} ms, screen unbuffered, at a line fill of M = 24 and 40 cycles "
      "(**below 60** marked), both edge walks from both compilers:\n")
print("| model | mode | " + " | ".join(f"{w}, GCC {c}, M = {m}" for w, c in runs for m in (24, 40)) + " |")
print("| --- | --- |" + " ---: |" * 8)
for m in range(6):
    for d, name in modes.items():
        out = []
        for w, c in runs:
            for i in (0, 1):
                v = got.get((w, c, m, d))
                fps = 200e6 / v[i] if v else None
                if fps is None:
                    out.append("-")
                elif fps < 60:   # one decimal where rounding would show 60
                    out.append(f"**{fps:.1f}**" if fps >= 59.5 else f"**{fps:.0f}**")
                else:
                    out.append(f"{fps:.0f}")
        print(f"| {models[m]} | {name} | " + " | ".join(out) + " |")
PY
    exit 0
fi
if [ "${1:-}" = --poses ]; then
    # The same cells at the times check.sh draws (poses differ in how much of the screen a model covers).
    shift
    compiler_flag=()
    [ "${1:-}" = --gcc-4.1.2 ] && compiler_flag=(--gcc-4.1.2) && shift
    times=(0 1234 2400 99999 -5000 2147483000 -2147483648)
    cells=$(mktemp -d)
    trap 'rm -rf "$cells"' EXIT
    for walk in default watertight; do
        flags=("${compiler_flag[@]}")
        [ $walk = watertight ] && flags+=(--watertight)
        for t in "${times[@]}"; do
            CELLS_OUT="$cells/$walk@$t" "$0" "${flags[@]}" "$t" >/dev/null
        done
    done
    python3 - "$cells" "${compiler_flag[*]:-GCC 12}" "${times[@]}" <<'PY'
import sys
cells, compiler, times = sys.argv[1], sys.argv[2].replace("--gcc-4.1.2", "GCC 4.1.2"), sys.argv[3:]
models = ["cube", "face-mask", "cow", "teapot", "bust", "car"]
modes = {4: "flat", 8: "Gouraud", 16: "environment"}
got = {}
for w in ("default", "watertight"):
    for t in times:
        for line in open(f"{cells}/{w}@{t}"):
            m, d, a, b = line.split()
            got[w, t, int(m), int(d)] = float(a)
print(f"Frames per second at 200 MHz from {compiler}, screen unbuffered, M = 24, the filled modes at the times "
      "check.sh draws (**below 60** marked; last column the slowest):\n")
for w in ("default", "watertight"):
    print(f"{w} walk:\n")
    print("| model | mode | " + " | ".join(f"t = {t}" for t in times) + " | slowest |")
    print("| --- | --- |" + " ---: |" * (len(times) + 1))
    for m in range(6):
        for d, name in modes.items():
            fps = [200e6 / got[w, t, m, d] for t in times]
            show = lambda f: f"**{f:.1f}**" if 59.5 <= f < 60 else f"**{f:.0f}**" if f < 60 else f"{f:.0f}"
            worst = min(range(len(times)), key=lambda i: fps[i])
            print(f"| {models[m]} | {name} | " + " | ".join(show(f) for f in fps) +
                  f" | {show(fps[worst])} (t = {times[worst]}) |")
    print()
PY
    exit 0
fi
walk=
while [ $# -gt 0 ]; do
    case $1 in
        --gcc-4.1.2) measured_tool=$PWD/build-old-toolchain/eabi/pocket3d-frame ;;
        --watertight) walk=--watertight ;;
        *) break ;;
    esac
    shift
done
source scripts/arm/frame-window.sh
direct_args=$window_args
window_fn=draw_frame_copied_at
source scripts/arm/frame-window.sh
copy_args=$window_args
plugin=$arm/qemu-insn-plugin/libcycle_model.so
# The snapshot tool's frame array: the console's uncached frame memory.
frame=0x$(arm-linux-gnueabi-nm "$snap" | awk '$3 == "pocket3d_snap_frame" { print $1 }')
[ "$frame" != 0x ] || { echo "cannot find pocket3d_snap_frame in $snap" >&2; exit 2; }
direct_args="$direct_args,frame=$frame,frame_size=153600"
copy_args="$copy_args,frame=$frame,frame_size=153600"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# GNU as 2.16 types its mapping symbols ($a, $d) as functions of size 0, which leave qemu no name for the code
# after each literal pool: the plugin measures a copy without them (the same code at the same addresses).
if arm-linux-gnueabi-readelf -sW "$snap" | grep -E ' FUNC +LOCAL +DEFAULT +[0-9]+ \$a$' >/dev/null; then   # no -q: pipefail
    arm-linux-gnueabi-objcopy --strip-symbol='$a' --strip-symbol='$d' --strip-symbol='$t' "$snap" "$work/measured"
    snap=$work/measured
fi
# Names for the library code the plugin reports by the address of the PLT entry it was entered through.
{ arm-linux-gnueabi-objdump -d -j .plt --no-show-raw-insn "$snap" |
    awk '/^[0-9a-f]+ <.*>:$/ { name = $2; gsub(/[<>:]/, "", name) } /^ *[0-9a-f]+:/ { a = $1; sub(":", "", a); print a, name }' \
    || true; } >"$work/plt.txt"   # a static program has no PLT
export sysroot plugin direct_args copy_args snap time_ms work walk car=$root/data/porsche.3do
# Each frame twice: drawn straight into the screen (m*), and drawn into ordinary memory and copied (c*); and
# the first frame after start-up (f*) in two modes, against the steady one. Library functions are bound at
# load time (LD_BIND_NOW), as in the console's static program, so no frame pays for the dynamic linker.
{
    for m in 0 1 2 3 4 5; do for d in 1 2 4 8 16; do echo "m $m $d 2"; echo "c $m $d 2"; done; done
    for m in 0 1 2 3 4 5; do for d in 4 16; do echo "f $m $d 1"; done; done
} | xargs -P "$(nproc)" -L 1 bash -c '
        if [ "$0" = c ]; then args=$copy_args copy=--frame-copy; else args=$direct_args copy=; fi
        qemu-arm -cpu arm946 -L "$sysroot" -E LD_BIND_NOW=1 -plugin "$plugin,$args,out=$work/$0$1-d$2.txt" -d plugin \
            "$snap" --model-file "$car" --model "$1" --mode "$2" --time "$time_ms" --repeat "$3" $copy $walk \
            --out "$work/$0$1-d$2.rgb565" >/dev/null 2>&1
    ' || true
python3 scripts/arm/cycle_report.py "$work" "$time_ms" "${@:2}"
