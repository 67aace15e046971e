#!/usr/bin/env bash
# The README's picture of a model of one's own: a trefoil knot (a tube swept along the knot, made here as a PLY
# of 43,200 faces), converted with the defaults into the car's slot and the teapot's, and drawn by the
# snapshot tool: the car's slot Gouraud-shaded, the teapot's environment-mapped, side by side in
# docs/your-model.png.
# Usage: [KNOT=knot.ply] tools/import/example.sh [OUT.png]   (run scripts/build.sh first; KNOT keeps the mesh,
# which scripts/arm/face-budget.sh measures too)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-docs/your-model.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/knot.ply" <<'EOF'
import math, sys
along, around, r = 720, 30, 0.42
def curve(t):
    return (math.sin(t) + 2 * math.sin(2 * t), math.cos(t) - 2 * math.cos(2 * t), -math.sin(3 * t))
def sub(a, b): return [x - y for x, y in zip(a, b)]
def cross(a, b): return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
def unit(a):
    l = math.sqrt(sum(x * x for x in a))
    return [x / l for x in a]
verts = []
for i in range(along):
    t = 2 * math.pi * i / along
    c, ahead = curve(t), curve(t + 1e-4)
    tangent = unit(sub(ahead, c))
    side = unit(cross(tangent, [0.3, 0.4, 1.0]))
    up = cross(side, tangent)
    for j in range(around):
        a = 2 * math.pi * j / around
        verts.append([c[k] + r * (math.cos(a) * side[k] + math.sin(a) * up[k]) for k in range(3)])
faces = []
for i in range(along):
    for j in range(around):
        p, q = i * around + j, i * around + (j + 1) % around
        p2, q2 = ((i + 1) % along) * around + j, ((i + 1) % along) * around + (j + 1) % around
        faces += [(p, p2, q2), (p, q2, q)]
with open(sys.argv[1], "w") as f:
    f.write(f"ply\nformat ascii 1.0\nelement vertex {len(verts)}\nproperty float x\nproperty float y\nproperty float z\n"
            f"element face {len(faces)}\nproperty list uchar int vertex_indices\nend_header\n")
    f.writelines(f"{x:.5f} {y:.5f} {z:.5f}\n" for x, y, z in verts)
    f.writelines(f"3 {a} {b} {c}\n" for a, b, c in faces)
EOF
[ -z "${KNOT:-}" ] || cp "$work/knot.ply" "$KNOT"
build/pocket3d-import "$work/knot.ply" "$work/knot.3do"
build/pocket3d-import "$work/knot.ply" "$work/knot.mesh" --slot 3
build/pocket3d-snap --model-file "$work/knot.3do" --model 5 --mode 8 --time 600 --no-overlay --out "$work/car.png"
build/pocket3d-snap --mesh-file 3="$work/knot.mesh" --model 3 --mode 16 --time 600 --no-overlay --out "$work/teapot.png"
convert "$work/car.png" "$work/teapot.png" +append "$out"
echo "wrote $out"
