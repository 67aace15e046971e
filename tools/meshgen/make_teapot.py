"""Builds data/teapot.mesh: a low-poly teapot from its own profile curve and two swept tubes.

Layout that lands on 137 vertices / 376 edges / 240 faces: the body and lid are one surface of revolution,
16 segments around, a pole on the knob and 6 rings down to the open base (1 + 96 vertices, 176 faces, one
16-edge border); the spout and the handle are open tubes of 5 rings of 4 (20 vertices, 32 faces each) whose
inner ends sit inside the body. Stored with y up the screen negative (lid at -y), spout towards +x.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compact  # noqa: E402

SEGMENTS = 16
# Profile of the body of revolution, (radius, height) from the knob's pole to the base; one unit = the body's
# widest radius (37 grid units on z). Two rings shape the knob, the third is the lid edge sitting on the rim.
PROFILE = [
    (0.00, 3.15),   # knob pole
    (0.32, 3.05),   # knob top edge
    (0.16, 2.74),   # knob neck
    (1.50, 2.25),   # lid edge on the rim
    (1.88, 1.55),   # shoulder
    (2.00, 0.62),   # belly
    (1.50, 0.00),   # open base
]
SCALE = 18.5        # grid units per profile unit (belly radius 2.0 -> z range -37..37)
Y_BASE = 25         # base on y = 25, pole on y = 25 - 3.15 * SCALE ~ -34 (fitted below)
Y_TOP = -34


def body():
    verts, faces = [], []
    h0, h1 = PROFILE[-1][1], PROFILE[0][1]
    ymap = lambda h: Y_BASE + (h - h0) * (Y_TOP - Y_BASE) / (h1 - h0)
    verts.append((0.0, ymap(PROFILE[0][1]), 0.0))
    for r, h in PROFILE[1:]:
        for k in range(SEGMENTS):
            a = 2 * math.pi * k / SEGMENTS
            verts.append((r * SCALE * math.cos(a), ymap(h), r * SCALE * math.sin(a)))
    ring = lambda i, k: 1 + i * SEGMENTS + k % SEGMENTS
    # Outward winding: cross(p2 - p1, p1 - p0) points away from the axis.
    for k in range(SEGMENTS):
        faces.append((0, ring(0, k + 1), ring(0, k)))
    for i in range(len(PROFILE) - 2):
        for k in range(SEGMENTS):
            a, b, c, d = ring(i, k), ring(i, k + 1), ring(i + 1, k), ring(i + 1, k + 1)
            faces.append((a, b, c))
            faces.append((b, d, c))
    return verts, faces


def tube(path, radii, base):
    """An open 4-sided tube along a polyline in the x-y plane; radii = (half-height in y, half-width in z)."""
    verts, faces = [], []
    n = len(path)
    for i, (x, y) in enumerate(path):
        px, py = path[max(i - 1, 0)]
        qx, qy = path[min(i + 1, n - 1)]
        tx, ty = qx - px, qy - py
        ln = math.hypot(tx, ty)
        nx, ny = -ty / ln, tx / ln     # in-plane normal
        ry, rz = radii[i]
        for k in range(4):
            a = 2 * math.pi * k / 4
            u, w = math.cos(a) * ry, math.sin(a) * rz
            verts.append((x + nx * u, y + ny * u, w))
    for i in range(n - 1):
        for k in range(4):
            a, b = base + 4 * i + k, base + 4 * i + (k + 1) % 4
            c, d = a + 4, b + 4
            faces.append((a, c, b))
            faces.append((b, c, d))
    return verts, faces


def build():
    verts, faces = body()
    # Spout: from inside the belly out and up to the tip at x = 63.
    spout_path = [(29, 9), (40, 5), (49, -6), (55, -16), (62, -21)]
    spout_r = [(10, 9), (7.5, 6.5), (5.5, 5), (4.5, 4.2), (5, 4.8)]
    # Handle: from under the rim out to x = -56 and back into the belly.
    handle_path = [(-27.5, -13), (-45, -14), (-54, -5), (-50, 7), (-32, 12)]
    handle_r = [(3.2, 5), (3.2, 5), (3.2, 5), (3.2, 5), (3.2, 5)]
    for path, radii in ((spout_path, spout_r), (handle_path, handle_r)):
        v, f = tube(path, radii, len(verts))
        verts += v
        faces += f
    return verts, faces


def fit(verts, ranges):
    """Stretch each axis linearly onto its exact target range, then round to the grid."""
    out = [list(v) for v in verts]
    for axis, (lo, hi) in enumerate(ranges):
        vals = [v[axis] for v in verts]
        a, b = min(vals), max(vals)
        print(f"  axis {'xyz'[axis]}: built {a:.1f}..{b:.1f}, fitted onto {lo}..{hi}")
        for v in out:
            v[axis] = lo + (v[axis] - a) * (hi - lo) / (b - a)
    return [tuple(int(math.floor(c + 0.5)) for c in v) for v in out]


def main():
    verts, faces = build()
    row = compact.TARGETS["teapot"]
    iv = fit(verts, row[4:])
    data = compact.encode(iv, faces)
    print("teapot:", compact.check(data, *row))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "teapot.mesh")
    with open(os.path.normpath(out), "wb") as fh:
        fh.write(data)


if __name__ == "__main__":
    main()
