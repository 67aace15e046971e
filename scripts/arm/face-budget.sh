#!/usr/bin/env bash
# Measures pocket3d-import's default face budget: the largest face count that the console keeps at 60 fps in
# every render mode, by our ARM920T cycle model (tools/qemu-insn-plugin/cycle_model.c, line fill 24 cycles, the
# screen uncached and unbuffered: the figures of scripts/arm/cycle-table.sh). For each slot and each face count
# N it converts one dense mesh with `build/pocket3d-import --faces N` (framed to the slot as by default), draws
# the slot's frame in every mode at TIMES spread over a turn, from both compilers: with the ARM snapshot tool
# that GCC 12 builds and with the C++98 frame writer that GCC 4.1.2, the console's generation, builds
# (scripts/arm/old-toolchain-check.sh makes it, statically linked); and prints each one's slowest frame; then,
# per slot, the largest N whose slowest frame makes 60 fps from each compiler, and the smaller of the two.
# The mesh is our own: a closed, bumpy potato of 80,000 faces that the script makes (as round as the slot's
# model is long, so it covers more of the screen than the model it replaces: the budget errs on the safe side).
# Run scripts/build.sh, scripts/arm/build.sh and scripts/arm/old-toolchain-check.sh first.
# Usage: [SLOTS="car 1 2 3 4"] [MESH=file] scripts/arm/face-budget.sh [--gcc-12 | --gcc-4.1.2] [N ...]
# (default 1000 2000 ... 8000; MESH measures a mesh file of one's own instead of the potato; --gcc-12 or
# --gcc-4.1.2 measures from that compiler alone)
set -euo pipefail
cd "$(dirname "$0")/../.."
compilers="12 4.1.2"
case ${1:-} in
    --gcc-12) compilers=12; shift ;;
    --gcc-4.1.2) compilers=4.1.2; shift ;;
esac
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 2000 3000 4000 5000 6000 7000 8000)
[ -x build/pocket3d-import ] || { echo "missing build/pocket3d-import: run scripts/build.sh first" >&2; exit 2; }
# Per compiler: the tool that draws, and the plugin's arguments for its frame window and its screen memory.
declare -A tool tool_args
for c in $compilers; do
    if [ $c = 12 ]; then measured_tool=$PWD/build-arm/pocket3d-snap; else measured_tool=$PWD/build-old-toolchain/eabi/pocket3d-frame; fi
    source scripts/arm/frame-window.sh
    frame=0x$(arm-linux-gnueabi-nm "$snap" | awk '$3 == "pocket3d_snap_frame" { print $1 }')
    [ "$frame" != 0x ] || { echo "cannot find pocket3d_snap_frame in $snap" >&2; exit 2; }
    tool[$c]=$snap
    tool_args[$c]="$window_args,frame=$frame,frame_size=153600"
done
plugin=$arm/qemu-insn-plugin/libcycle_model.so
times="0 800 1600 2400 3200 4000 4800 5600"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "${MESH:-}" ]; then
    mesh=$work/mesh.${MESH##*.}
    cp "$MESH" "$mesh"
else
mesh=$work/potato.ply
python3 - "$mesh" <<'EOF'
import math, sys
# A sphere of 200 x 200 quads (two triangles each, fans at the poles), its radius bent by a few low waves.
n, m = 200, 201
verts = []
for i in range(1, m - 1):
    th = math.pi * i / (m - 1)
    for j in range(n):
        ph = 2 * math.pi * j / n
        r = 1 + 0.12 * math.sin(3 * th) * math.cos(2 * ph) + 0.07 * math.cos(5 * ph + th) + 0.05 * math.sin(7 * th)
        verts.append((r * math.sin(th) * math.cos(ph), r * math.cos(th), 0.9 * r * math.sin(th) * math.sin(ph)))
top, bottom = len(verts), len(verts) + 1
verts += [(0, 1, 0), (0, -1, 0)]
faces = []
at = lambda i, j: (i - 1) * n + j % n
for j in range(n):
    faces.append((top, at(1, j + 1), at(1, j)))
    faces.append((bottom, at(m - 2, j), at(m - 2, j + 1)))
for i in range(1, m - 2):
    for j in range(n):
        a, b, c, d = at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)
        faces += [(a, b, c), (a, c, d)]
with open(sys.argv[1], "w") as f:
    f.write(f"ply\nformat ascii 1.0\nelement vertex {len(verts)}\nproperty float x\nproperty float y\nproperty float z\n"
            f"element face {len(faces)}\nproperty list uchar int vertex_indices\nend_header\n")
    f.writelines(f"{x:.6f} {y:.6f} {z:.6f}\n" for x, y, z in verts)
    f.writelines(f"3 {a} {b} {c}\n" for a, b, c in faces)
EOF
fi
jobs=()
slots=${SLOTS:-car 1 2 3 4}
for slot in $slots; do
    for n in "${counts[@]}"; do
        if [ $slot = car ]; then out=$work/s$slot-$n.3do; else out=$work/s$slot-$n.mesh; fi
        build/pocket3d-import "$mesh" "$out" --slot $slot --faces "$n" >"$work/s$slot-$n.log"
        for c in $compilers; do
            for d in 1 2 4 8 16; do for t in $times; do jobs+=("$c ${tool[$c]} ${tool_args[$c]} $slot $n $d $t $out"); done; done
        done
    done
done
export sysroot plugin work
# Each job: compiler, tool, plugin arguments, slot, N, mode, time, file.
printf '%s\n' "${jobs[@]}" | xargs -P "$(nproc)" -L 1 bash -c '
    if [ "$3" = car ]; then model=5 file="--model-file $7"; else model=$3 file="--mesh-file $3=$7"; fi
    name=$0-$3-$4-$5-$6
    qemu-arm -cpu arm946 -L "$sysroot" -E LD_BIND_NOW=1 -plugin "$plugin,$2,out=$work/r-$name.txt" -d plugin \
        "$1" $file --model $model --mode "$5" --time "$6" --repeat 2 --out "$work/r-$name.rgb565" >/dev/null 2>&1
' || true
python3 - "$work" "$slots" "$compilers" "${counts[@]}" <<'EOF'
import glob, math, os, re, sys
work, slots, compilers = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
counts = [int(c) for c in sys.argv[4:]]
names = {"car": "car (model file)", "1": "1 face mask", "2": "2 cow", "3": "3 teapot", "4": "4 bust"}
names = {s: names[s] for s in slots}
modes = {1: "points", 2: "wireframe", 4: "flat", 8: "Gouraud", 16: "environment"}
worst = {}
for path in glob.glob(os.path.join(work, "r-*.txt")):
    compiler, slot, n, mode, t = os.path.basename(path)[2:-4].split("-")
    cycles = None
    with open(path) as f:
        for line in f:
            p = line.split()
            if p and p[0] == "config" and float(p[3]) == 24.0 and p[5] == "unbuffered":
                cycles = float(p[7])
    key = (compiler, slot, int(n))
    if cycles is None:
        worst[key] = (float("inf"), "failed")
    elif cycles > worst.get(key, (0, ""))[0]:
        worst[key] = (cycles, f"{modes[int(mode)]} at {t} ms")
faces = {}
for slot in names:
    for n in counts:
        log = open(os.path.join(work, f"s{slot}-{n}.log")).read()
        m = re.search(r"(\d+) faces, \d+ edges", log)
        faces[slot, n] = m.group(1) if m else "?"
def fps_text(fps):
    # rounded down, with two decimals near 60 where rounding down would hide which side of it a frame is
    return f"{fps:.2f}" if 59 <= fps < 61 else f"{math.floor(fps)}"
print("Slowest frame in any mode at t = 0, 800, ..., 5600 ms, by face budget (cycle model, line fill 24, screen "
      "unbuffered), from " + " and ".join(f"GCC {c}" for c in compilers) +
      ": `faces written · **frames per second at 200 MHz** (mode, time)`, one per compiler\n")
print("| slot | " + " | ".join(f"--faces {n}" for n in counts) + " | " +
      " | ".join(f"budget, GCC {c}" for c in compilers) + (" | budget (the smaller)" if len(compilers) > 1 else "") + " |")
print("| --- | " + " | ".join("---:" for _ in counts) + " | ---:" * (len(compilers) + (len(compilers) > 1)) + " |")
for slot, name in names.items():
    cells, best = [], {c: None for c in compilers}
    for n in counts:
        parts = []
        for c in compilers:
            cycles, where = worst.get((c, slot, n), (float("inf"), "missing"))
            fps = 200e6 / cycles
            parts.append(f"**{fps_text(fps)}** ({where})" if fps else where)
            if fps >= 60:
                best[c] = n
        cells.append(f"{faces[slot, n]} · " + " / ".join(parts))
    budgets = [best[c] for c in compilers]
    text = lambda b: str(b) if b else "below " + str(counts[0])
    row = [text(b) for b in budgets]
    if len(compilers) > 1:
        row.append(text(None if None in budgets else min(budgets)))
    print(f"| {name} | " + " | ".join(cells) + " | " + " | ".join(row) + " |")
EOF
