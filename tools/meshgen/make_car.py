"""Builds data/porsche.3do: a low rear-engined sports coupe for model 5.

Everything is built in metres with z up, the nose towards +x and the ground at z = 0, then scaled to model units
(about 210 per metre, chosen so the car fills most of the screen width at the model's pose without leaving it as
it spins) and stored as raw = 65536 + coordinate * 1024 little-endian 32-bit integers, the layout the model file
reader expects: counts V, E, F, then the vertices, the edges (every undirected edge of the faces once, in order of
first appearance) and the faces.

Parts, each a closed or bottom-open shell drawn with the depth buffer:
- the body, lofted through cross-sections along x from side-view tables; each section is a rounded box whose
  lower outer corner is notched by the wheel well where a wheel sits, so the arches are real cavities;
- the cabin, lofted through five sections, with the windscreen, side windows and rear window inset as panes;
- four 12-sided wheels with recessed hubs; round headlamps and a full-width tail-lamp bar.
Faces are wound so that cross(p2 - p1, p1 - p0) points out of the car.
"""
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compact  # noqa: E402  (the shared edge-list rule)

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "porsche.3do"))

FRONT_AXLE, REAR_AXLE = 1.30, -1.15
WHEEL_R, WHEEL_W, WHEEL_Y = 0.33, 0.24, 0.74
ARCH_R = 0.40
WELL_Y = 0.60          # inner wall of the wheel wells


class Mesh:
    def __init__(self):
        self.verts, self.polys = [], []

    def add(self, p):
        self.verts.append(np.asarray(p, float))
        return len(self.verts) - 1

    def poly(self, idx):
        """A polygon wound counter-clockwise seen from outside (right-handed normal pointing out)."""
        self.polys.append(list(idx))

    def quad_fan(self, idx):
        self.poly(idx)

    def inset(self, idx, frac, depth):
        """Replace polygon idx by a bevelled frame and a recessed pane (windows, lamps)."""
        pts = np.array([self.verts[i] for i in idx])
        c = pts.mean(0)
        n = np.zeros(3)
        for k in range(len(pts)):
            n += np.cross(pts[k] - c, pts[(k + 1) % len(pts)] - c)
        n /= np.linalg.norm(n)
        inner = [self.add(p + (c - p) * frac - n * depth) for p in pts]
        for k in range(len(idx)):
            j = (k + 1) % len(idx)
            self.poly([idx[k], idx[j], inner[j], inner[k]])
        centre = self.add(c + (pts.mean(0) - c) - n * depth)
        for k in range(len(inner)):
            self.poly([inner[k], inner[(k + 1) % len(inner)], centre])

    def triangles(self):
        tris = []
        for p in self.polys:
            if len(p) == 3:
                tris.append(tuple(p))
            elif len(p) == 4:
                a, b, c, d = (self.verts[i] for i in p)
                if np.linalg.norm(a - c) <= np.linalg.norm(b - d):
                    tris += [(p[0], p[1], p[2]), (p[0], p[2], p[3])]
                else:
                    tris += [(p[0], p[1], p[3]), (p[1], p[2], p[3])]
            else:
                c = self.add(np.mean([self.verts[i] for i in p], 0))
                tris += [(p[k], p[(k + 1) % len(p)], c) for k in range(len(p))]
        return tris


def table(x, pts):
    xs, vs = zip(*sorted(pts))
    return float(np.interp(x, xs, vs))


# Side-view tables of the body (x in metres, nose at +2.25).
FLOOR = [(2.25, 0.30), (2.05, 0.20), (1.80, 0.17), (-1.75, 0.17), (-2.05, 0.22), (-2.25, 0.32)]
TOP = [(2.25, 0.50), (2.15, 0.58), (2.0, 0.62), (1.7, 0.66), (1.2, 0.71), (0.6, 0.79), (0.0, 0.84), (-0.6, 0.86),
       (-1.6, 0.86), (-2.0, 0.81), (-2.18, 0.72), (-2.25, 0.62)]
FENDER = [(2.25, 0.0), (2.1, 0.07), (1.9, 0.10), (0.9, 0.09), (0.4, 0.0), (-0.6, 0.0), (-0.9, 0.05), (-1.6, 0.05),
          (-2.0, 0.02), (-2.25, 0.0)]
SHOULDER = [(2.25, 0.44), (2.0, 0.56), (1.3, 0.64), (0.5, 0.68), (-0.5, 0.70), (-1.2, 0.72), (-2.0, 0.66),
            (-2.25, 0.55)]
HALF_WIDTH = [(2.25, 0.52), (2.18, 0.70), (2.0, 0.80), (1.3, 0.87), (0.6, 0.86), (0.0, 0.85), (-1.1, 0.90),
              (-1.8, 0.88), (-2.15, 0.80), (-2.25, 0.62)]

STATIONS = sorted({2.25, 2.18, 2.0, 1.86, 0.70, 0.45, 0.20, -0.05, -0.30, -0.55, -1.72, -1.90, -2.05, -2.16,
                   -2.25} | {a + d * ARCH_R for a in (FRONT_AXLE, REAR_AXLE)
                                    for d in (-1, -0.96, -0.7, -0.35, 0, 0.35, 0.7, 0.96, 1)}, reverse=True)

TOP_Y = [0.0, 0.35, 0.62, 0.80, 0.92, 1.0]
TOP_Z = [1.0, 0.985, 0.94, 0.84, 0.62, 0.22]
TOP_FENDER = [0.0, 0.15, 0.65, 1.0, 0.75, 0.25]


def arch_height(x, floor):
    """Height of the wheel well's roof above the ground at station x, or just above the floor elsewhere."""
    for a in (FRONT_AXLE, REAR_AXLE):
        d = abs(x - a)
        if d < ARCH_R - 1e-9:
            return WHEEL_R + math.sqrt(ARCH_R ** 2 - d * d)
    return floor + 0.04


def section(x):
    """Right half of the body section at x, from the top centre round the side to the bottom centre."""
    zb, zt, fend = table(x, FLOOR), table(x, TOP), table(x, FENDER)
    zs, w = table(x, SHOULDER), table(x, HALF_WIDTH)
    za = arch_height(x, zb)
    zs = max(zs, za + 0.08)
    pts = [(w * fy, zs + (zt - zs) * fz + fend * ff) for fy, fz, ff in zip(TOP_Y, TOP_Z, TOP_FENDER)]
    pts += [(w * 0.985, zs - 0.45 * (zs - za)), (w * 0.95, za + 0.025), (w * 0.90, za), (WELL_Y, za - 0.005),
            (WELL_Y * 0.96, zb), (0.0, zb)]
    return pts


def body(m):
    rings = []
    for x in STATIONS:
        half = section(x)
        right = half[1:-1]
        ring = [half[0]] + right + [half[-1]] + [(-y, z) for y, z in reversed(right)]
        rings.append([m.add((x, y, z)) for y, z in ring])
    n = len(rings[0])
    for r0, r1 in zip(rings, rings[1:]):      # r0 is nearer the nose
        for k in range(n):
            j = (k + 1) % n
            m.poly([r0[k], r0[j], r1[j], r1[k]])
    m.poly(list(reversed(rings[0])))
    m.poly(rings[-1])


CABIN = [  # x, roof height, roof half-width, belt half-width, belt height
    (0.68, 0.86, 0.64, 0.71, 0.805),
    (0.05, 1.30, 0.55, 0.73, 0.835),
    (-0.58, 1.31, 0.56, 0.74, 0.85),
    (-1.10, 1.16, 0.56, 0.74, 0.86),
    (-1.74, 0.885, 0.48, 0.64, 0.855),
]


def cabin(m):
    rings = []
    for x, zr, wr, wb, zb in CABIN:
        sec = [(wb - 0.05, zb - 0.14), (wb, zb), (wr, zr), (-wr, zr), (-wb, zb), (-wb + 0.05, zb - 0.14)]
        rings.append([m.add((x, y, z)) for y, z in sec])
    # Section k: 0 bottom right, 1 belt right, 2 roof right, 3 roof left, 4 belt left, 5 bottom left.
    for i in range(len(rings) - 1):
        a, b = rings[i], rings[i + 1]
        m.poly([a[0], b[0], b[1], a[1]])            # right, below the belt
        m.poly([a[4], b[4], b[5], a[5]])            # left, below the belt
        m.poly([a[5], b[5], b[0], a[0]])            # floor (hidden in the body)
        top = [a[2], b[2], b[3], a[3]]
        if i in (0, len(rings) - 2):
            m.inset(top, 0.10, 0.012)               # windscreen and rear window
        else:
            m.poly(top)                             # roof
    r = rings
    m.inset([r[0][1], r[1][1], r[2][1], r[2][2], r[1][2], r[0][2]], 0.11, 0.012)   # door windows
    m.inset([r[0][3], r[1][3], r[2][3], r[2][4], r[1][4], r[0][4]], 0.11, 0.012)
    m.inset([r[2][1], r[3][1], r[4][1], r[4][2], r[3][2], r[2][2]], 0.13, 0.012)   # rear side windows
    m.inset([r[2][3], r[3][3], r[4][3], r[4][4], r[3][4], r[2][4]], 0.13, 0.012)
    m.poly(r[0])
    m.poly(list(reversed(r[-1])))


def cylinder(m, centre, axis, radius, length, sides, hub=None):
    """A closed cylinder; the cap at the +axis end can carry a recessed hub (frac, depth)."""
    axis = np.asarray(axis, float) / np.linalg.norm(axis)
    u = np.cross(axis, (0, 0, 1.0))
    if np.linalg.norm(u) < 1e-6:
        u = np.cross(axis, (1.0, 0, 0))
    u /= np.linalg.norm(u)
    v = np.cross(axis, u)
    c = np.asarray(centre, float)
    ends = []
    for s in (-0.5, 0.5):
        ends.append([m.add(c + axis * length * s + radius * (math.cos(a) * u + math.sin(a) * v))
                     for a in np.arange(sides) * 2 * math.pi / sides])
    back, front = ends
    for k in range(sides):
        j = (k + 1) % sides
        m.poly([back[k], back[j], front[j], front[k]])
    m.poly(list(reversed(back)))
    if hub:
        m.inset(front, *hub)
    else:
        m.poly(front)


def wheels(m):
    for x in (FRONT_AXLE, REAR_AXLE):
        for side in (1, -1):
            cylinder(m, (x, side * WHEEL_Y, WHEEL_R), (0, side, 0), WHEEL_R, WHEEL_W, 12, hub=(0.38, 0.035))


def lamps(m):
    for side in (1, -1):
        cylinder(m, (2.02, side * 0.60, 0.655), (1, 0, 0.55), 0.095, 0.14, 8, hub=(0.3, 0.01))
    # Tail-lamp bar across the rear, standing a little proud of the tail.
    x0, x1, y, z0, z1 = -2.245, -2.205, 0.66, 0.62, 0.69
    c = [m.add(p) for p in ((x0, -y, z0), (x0, y, z0), (x0, y, z1), (x0, -y, z1),
                            (x1, -y, z0), (x1, y, z0), (x1, y, z1), (x1, -y, z1))]
    for q in ((0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)):
        m.poly([c[i] for i in q])


def build():
    m = Mesh()
    body(m)
    cabin(m)
    wheels(m)
    lamps(m)
    tris = m.triangles()
    return np.array(m.verts), tris


SCREEN_MARGIN = 12      # pixels kept free at the screen's left and right edges


def screen_extent(pts):
    """Largest |sx - 160| and the sy range over a full turn at the model's pose (angle_x pi/2, spin about the
    vertical, pos_y 180, pos_z 1024)."""
    X, Y, Z = pts[:, 0], -pts[:, 2], pts[:, 1]
    worst, ylo, yhi = 0.0, 1e9, -1e9
    for phi in np.linspace(0, 2 * math.pi, 1441):
        xv = X * math.cos(phi) + Z * math.sin(phi)
        zv = -X * math.sin(phi) + Z * math.cos(phi) + 1024
        worst = max(worst, float(np.abs(256 * xv / zv).max()))
        sy = 120 + 256 * (Y + 180) / zv
        ylo, yhi = min(ylo, float(sy.min())), max(yhi, float(sy.max()))
    return worst, ylo, yhi


def box_corners(pts):
    lo, hi = pts.min(0), pts.max(0)
    return np.array([[x, y, z] for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])])


def choose_scale(verts):
    """Model units per metre: the largest whole number whose bounding box stays inside the margins."""
    s = 150
    while screen_extent(box_corners(verts * (s + 1)))[0] <= 160 - SCREEN_MARGIN:
        s += 1
    return s


def write(verts, tris):
    edges = compact.edge_list(tris)
    out = bytearray(struct.pack("<iii", len(verts), len(edges), len(tris)))
    for p in verts:
        out += struct.pack("<iii", *(65536 + int(c) * 1024 for c in p))
    for a, b in edges:
        out += struct.pack("<ii", a, b)
    for t in tris:
        out += struct.pack("<iii", *t)
    with open(OUT, "wb") as fh:
        fh.write(out)
    return len(edges)


def main():
    verts, tris = build()
    scale = choose_scale(verts)
    iv = np.rint(verts * scale).astype(np.int64)
    tris = [(c, b, a) for a, b, c in tris]     # right-handed outward -> cross(p2 - p1, p1 - p0) outward
    use = np.bincount(np.array(tris).ravel(), minlength=len(iv))
    p0, p1, p2 = (iv[[t[k] for t in tris]] for k in range(3))
    cr = np.cross(p2 - p1, p1 - p0)
    sq = (cr.astype(np.int64) ** 2).sum(1)
    worst, ylo, yhi = screen_extent(iv.astype(float))
    n_edges = write(iv, tris)
    print(f"porsche.3do: V={len(iv)} E={n_edges} F={len(tris)} scale={scale}/m "
          f"bounds={iv.min(0).tolist()}..{iv.max(0).tolist()} max faces at a vertex={use.max()} "
          f"zero-area={int((sq == 0).sum())} max |cross|^2={sq.max()} unused={int((use == 0).sum())} "
          f"screen |sx-160|<={worst:.1f} sy {ylo:.1f}..{yhi:.1f}")
    assert use.max() <= 255 and sq.max() < 2 ** 31 and (use > 0).all()


if __name__ == "__main__":
    main()
