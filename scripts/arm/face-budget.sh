#!/usr/bin/env bash
# Measures pocket3d-import's default face budget: the largest face count that the console keeps at 60 fps in
# every render mode, by our ARM920T cycle model (tools/qemu-insn-plugin/cycle_model.c, line fill 24 cycles, the
# screen uncached and unbuffered: the figures of scripts/arm/cycle-table.sh). For each slot and each face count
# N it converts one dense mesh with `build/pocket3d-import --faces N` (framed to the slot as by default), draws
# the slot's frame in every mode at TIMES spread over a turn with the ARM snapshot tool, and prints the slowest
# frame's rate; then, per slot, the largest N whose slowest frame makes 60 fps.
# The mesh is our own: a closed, bumpy potato of 80,000 faces that the script makes (as round as the slot's
# model is long, so it covers more of the screen than the model it replaces: the budget errs on the safe side).
# Run scripts/build.sh and scripts/arm/build.sh first.
# Usage: [SLOTS="car 1 2 3 4"] [MESH=file] scripts/arm/face-budget.sh [N ...]   (default 1000 2000 ... 8000;
# MESH measures a mesh file of one's own instead of the potato)
set -euo pipefail
cd "$(dirname "$0")/../.."
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 2000 3000 4000 5000 6000 7000 8000)
[ -x build/pocket3d-import ] || { echo "missing build/pocket3d-import: run scripts/build.sh first" >&2; exit 2; }
source scripts/arm/frame-window.sh
plugin=$arm/qemu-insn-plugin/libcycle_model.so
frame=0x$(arm-linux-gnueabi-nm "$snap" | awk '$3 == "pocket3d_snap_frame" { print $1 }')
[ "$frame" != 0x ] || { echo "cannot find pocket3d_snap_frame in $snap" >&2; exit 2; }
args="$window_args,frame=$frame,frame_size=153600"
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
        for d in 1 2 4 8 16; do for t in $times; do jobs+=("$slot $n $d $t $out"); done; done
    done
done
export sysroot plugin args snap work
printf '%s\n' "${jobs[@]}" | xargs -P "$(nproc)" -L 1 bash -c '
    if [ "$0" = car ]; then model=5 file="--model-file $4"; else model=$0 file="--mesh-file $0=$4"; fi
    qemu-arm -cpu arm946 -L "$sysroot" -E LD_BIND_NOW=1 -plugin "$plugin,$args,out=$work/r-$0-$1-$2-$3.txt" -d plugin \
        "$snap" $file --model $model --mode "$2" --time "$3" --repeat 2 --out "$work/r-$0-$1-$2-$3.rgb565" >/dev/null 2>&1
' || true
python3 - "$work" "$slots" "${counts[@]}" <<'EOF'
import glob, os, re, sys
work, slots, counts = sys.argv[1], sys.argv[2].split(), [int(c) for c in sys.argv[3:]]
names = {"car": "car (model file)", "1": "1 face mask", "2": "2 cow", "3": "3 teapot", "4": "4 bust"}
names = {s: names[s] for s in slots}
modes = {1: "points", 2: "wireframe", 4: "flat", 8: "Gouraud", 16: "environment"}
worst = {}
for path in glob.glob(os.path.join(work, "r-*.txt")):
    slot, n, mode, t = os.path.basename(path)[2:-4].split("-")
    cycles = None
    with open(path) as f:
        for line in f:
            p = line.split()
            if p and p[0] == "config" and float(p[3]) == 24.0 and p[5] == "unbuffered":
                cycles = float(p[7])
    key = (slot, int(n))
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
print("Slowest frame in any mode at t = 0, 800, ..., 5600 ms, by face budget (cycle model, line fill 24, screen "
      "unbuffered): `faces written · cycles · **frames per second at 200 MHz** (mode, time)`\n")
print("| slot | " + " | ".join(f"--faces {n}" for n in counts) + " | budget at 60 fps |")
print("| --- | " + " | ".join("---:" for _ in counts) + " | ---: |")
for slot, name in names.items():
    cells, best = [], None
    for n in counts:
        c, where = worst.get((slot, n), (float("inf"), "missing"))
        fps = 200e6 / c if c != float("inf") else 0
        cells.append(f"{faces[slot, n]} · {c / 1e3:.0f}k · **{fps:.0f}** ({where})" if fps else where)
        if fps >= 60:
            best = n
    print(f"| {name} | " + " | ".join(cells) + f" | {best if best else 'below ' + str(counts[0])} |")
EOF
