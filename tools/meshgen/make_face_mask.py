"""Builds data/face_mask.mesh: the front half of a human face as one open disk.

The face is a sculpted height field over the back plane (a rounded shell plus smooth bumps and dents for the
brow, eye sockets, nose, lips and chin). The surface is read off by casting rays from a centre on the back plane
x = -28 through a unit disk of directions, so the mesh is a disk whose border lies on that plane. Any
triangulation of a disk with 53 border vertices and 377 inner ones has exactly 430 vertices, 1234 edges and
805 faces: the points are spread by a weighted Lloyd relaxation (denser where the surface bends), joined by a
Delaunay triangulation of the disk, edge-flipped in 3D to follow the ridges, fitted to the bounds and snapped
to the grid choosing floor or ceil per coordinate to keep the face normals.
Stored wound the other way round from the other meshes: cross(p2 - p1, p1 - p0) points into the head.
"""
import math
import os
import sys

import numpy as np
from scipy.spatial import Delaunay, cKDTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compact  # noqa: E402

BORDER = 53
INNER = 377
CENTRE = np.array([-28.0, 0.0, -16.0])     # rays start here, on the back plane of the mask
REACH = 90.0                               # longer than any ray


# ---- the sculpt, in grid units: x forward (nose +x), y across, z up (chin -z) ----
# The face is a height field over the back plane: x = -28 + depth(y, z) + the sum of the feature bumps. The
# depth falls to 0 with a vertical tangent on the outline, so the rays of the rim land on the back plane.

Z_MID, HALF_HEIGHT, HALF_WIDTH, DEPTH = -16.0, 47.0, 30.0, 33.0


def outline(y, z):
    """0 in the middle of the face, 1 on its outline; the jaw narrows towards the chin."""
    t = np.clip((-12.0 - z) / 50.0, 0.0, 1.0)
    width = HALF_WIDTH * (1.0 - 0.28 * t * t * (3 - 2 * t))
    return np.abs(y / width) ** 2.2 + np.abs((z - Z_MID) / HALF_HEIGHT) ** 2.0


def bump(y, z, cy, cz, sy, sz, a):
    return a * np.exp(-((y - cy) / sy) ** 2 - ((z - cz) / sz) ** 2)


def ridge(y, z, p, q, a0, a1, s0, s1, cap):
    """A bump along the segment p-q whose height and width run from (a0, s0) to (a1, s1); falls off over cap
    beyond the ends."""
    p, q = np.asarray(p, float), np.asarray(q, float)
    d = q - p
    L = np.hypot(*d)
    u = ((y - p[0]) * d[0] + (z - p[1]) * d[1]) / (L * L)
    h = np.clip(u, 0.0, 1.0)
    side = np.hypot(y - (p[0] + h * d[0]), z - (p[1] + h * d[1]))
    along = np.where(u < 0, -u, np.where(u > 1, u - 1, 0.0)) * L
    s = s0 + (s1 - s0) * h
    a = a0 + (a1 - a0) * h
    lateral = np.sqrt(np.maximum(side ** 2 - along ** 2, 0.0))
    return a * np.exp(-(lateral / s) ** 2 - (along / cap) ** 2)


def features(y, z):
    m = np.abs(y)
    f = bump(m, z, 12, -6.5, 7.0, 5.5, -10.0)                       # eye sockets
    f += bump(m, z, 12, -7.0, 3.6, 3.0, 3.0)                        # eyeballs
    f += ridge(m, z, (3, 0.5), (20, 1.0), 3.5, 1.8, 3.2, 3.2, 3.0)    # brow ridge
    f += bump(m, z, 24, -2, 6, 7, -2.0)                              # temples
    f += bump(m, z, 18, -20, 7, 6, 2.8)                              # cheekbones
    f += bump(m, z, 18, -34, 6, 6, -1.8)                             # hollow cheeks
    f += ridge(y, z, (0, -2), (0, -25), 1.0, 10.5, 3.4, 4.8, 2.6)    # nose
    f += bump(y, z, 0, -25.5, 3.5, 3.2, 2.0)                         # nose tip
    f += bump(m, z, 6.0, -28, 3.0, 2.8, 4.0)                         # nostril wings
    f += bump(y, z, 0, -36, 8.5, 2.8, 3.2)                           # upper lip
    f += bump(y, z, 0, -42.5, 7.5, 2.4, 3.0)                         # lower lip
    f += bump(y, z, 0, -39.4, 9.5, 1.6, -3.0)                        # mouth line
    f += bump(m, z, 10, -39.8, 1.8, 1.8, -1.5)                       # mouth corners
    f += bump(y, z, 0, -47.5, 7, 2.3, -2.5)                          # below the lower lip
    f += bump(y, z, 0, -55, 9, 5, 4.0)                               # chin
    return f


def inside(p):
    """Positive inside the head, negative outside, zero on the face."""
    y, z = p[..., 1], p[..., 2]
    r = outline(y, z)
    depth = np.where(r < 1, DEPTH * np.sqrt(np.clip(1 - r ** 2.4, 0, None)), -10.0 * (r - 1))
    depth -= 0.12 * np.clip(z - 2.0, 0, None) * np.clip(1 - r, 0, 1)          # the forehead leans back
    fade = np.clip(1 - r, 0, 1) ** 0.5
    return -28.0 + depth + features(y, z) * fade - p[..., 0]


# ---- rays from the centre through the unit disk of directions ----

def directions(uv):
    """Unit disk -> hemisphere around +x; the rim of the disk goes to directions in the back plane."""
    rho = np.minimum(np.linalg.norm(uv, axis=-1), 1.0)
    theta = rho * (math.pi / 2)
    alpha = np.arctan2(uv[..., 1], uv[..., 0])
    return np.stack([np.cos(theta), np.sin(theta) * np.cos(alpha), np.sin(theta) * np.sin(alpha)], -1)


def cast(uv, steps=360, refine=30):
    """Outermost surface point along each ray (marching in from outside, then bisecting)."""
    d = directions(uv)
    t_out = np.full(len(uv), REACH)
    t_in = np.zeros(len(uv))
    found = np.zeros(len(uv), bool)
    for t in np.linspace(REACH, 0.0, steps):
        solid = inside(CENTRE + t * d) > 0
        hit = solid & ~found
        t_in[hit] = t
        found |= solid
        t_out[~found] = t
    for _ in range(refine):
        mid = 0.5 * (t_in + t_out)
        solid = inside(CENTRE + mid[:, None] * d) > 0
        t_in = np.where(solid, mid, t_in)
        t_out = np.where(solid, t_out, mid)
    return CENTRE + (0.5 * (t_in + t_out))[:, None] * d


# ---- spreading the vertices ----

def grid_samples(n):
    g = (np.arange(n) + 0.5) / n * 2 - 1
    u, v = np.meshgrid(g, g, indexing="ij")
    return u, v


def sample_weights(n=150):
    """Samples of the disk and a weight for each: the 3D area the sample stands for, times more where the
    surface bends, so the relaxed points are denser on the nose, lips and eye sockets."""
    u, v = grid_samples(n)
    uv = np.stack([u, v], -1).reshape(-1, 2)
    keep = np.linalg.norm(uv, axis=1) < 1
    rim = uv / np.maximum(np.linalg.norm(uv, axis=1, keepdims=True), 1)
    p = cast(rim).reshape(n, n, 3)
    du = np.gradient(p, axis=0)
    dv = np.gradient(p, axis=1)
    nrm = np.cross(du, dv)
    area = np.linalg.norm(nrm, axis=-1)
    unit = nrm / np.maximum(area[..., None], 1e-12)
    bend = np.linalg.norm(np.gradient(unit, axis=0), axis=-1) + np.linalg.norm(np.gradient(unit, axis=1), axis=-1)
    bend = bend / np.maximum(np.sqrt(area), 1e-9)          # normal change per unit of surface length
    w = area * (1.0 + 2.5 * np.clip(bend, 0, 0.4))
    return uv[keep], w.reshape(-1)[keep]


def border_points():
    """BORDER points on the rim of the disk, evenly spaced along the 3D border curve."""
    a = np.linspace(0, 2 * math.pi, 4001)[:-1]
    ring = np.stack([np.cos(a), np.sin(a)], 1)
    p = cast(ring)
    seg = np.linalg.norm(np.roll(p, -1, 0) - p, axis=1)
    s = np.concatenate([[0], np.cumsum(seg)])
    want = (np.arange(BORDER) + 0.5) / BORDER * s[-1]
    ang = np.interp(want, s, np.concatenate([a, [2 * math.pi]]))
    return np.stack([np.cos(ang), np.sin(ang)], 1)


def relax(samples, weights, border, iterations=60, seed=7):
    rng = np.random.default_rng(seed)
    power = weights ** 2          # point density of a weighted Lloyd grows like the square root of its weight
    pick = rng.choice(len(samples), INNER, replace=False, p=power / power.sum())
    pts = samples[pick].copy()
    for _ in range(iterations):
        gens = np.concatenate([pts, border])
        _, owner = cKDTree(gens).query(samples)
        for_inner = owner < INNER
        sw = np.bincount(owner[for_inner], power[for_inner], INNER)
        sx = np.bincount(owner[for_inner], power[for_inner] * samples[for_inner, 0], INNER)
        sy = np.bincount(owner[for_inner], power[for_inner] * samples[for_inner, 1], INNER)
        moved = np.stack([sx, sy], 1) / np.maximum(sw[:, None], 1e-30)
        pts = np.where(sw[:, None] > 0, moved, pts)
        r = np.linalg.norm(pts, axis=1, keepdims=True)
        pts = np.where(r > 0.985, pts / r * 0.985, pts)
    return pts


# ---- triangulating and improving the connectivity ----

def orient_outward(faces, pos):
    p0, p1, p2 = pos[faces[:, 0]], pos[faces[:, 1]], pos[faces[:, 2]]
    n = np.cross(p1 - p0, p2 - p0)
    out = (p0 + p1 + p2) / 3 - CENTRE
    bad = (n * out).sum(1) < 0
    faces[bad] = faces[bad][:, ::-1]
    return faces


def flip_edges(faces, uv, pos, max_valence=16, sweeps=20):
    """Flip interior edges where the other diagonal bends the surface less and makes no sliver; the flip must
    keep both triangles the right way round in the disk, so the mesh stays a disk."""
    faces = [tuple(f) for f in faces]

    def normal(f):
        a, b, c = (pos[i] for i in f)
        n = np.cross(b - a, c - a)
        return n / max(np.linalg.norm(n), 1e-12)

    def min_angle(f):
        a, b, c = (pos[i] for i in f)
        best = math.pi
        for p, q, r in ((a, b, c), (b, c, a), (c, a, b)):
            u, v = q - p, r - p
            cosv = u @ v / max(np.linalg.norm(u) * np.linalg.norm(v), 1e-12)
            best = min(best, math.acos(max(-1.0, min(1.0, cosv))))
        return best

    def ccw(a, b, c):
        return (uv[b, 0] - uv[a, 0]) * (uv[c, 1] - uv[a, 1]) - (uv[b, 1] - uv[a, 1]) * (uv[c, 0] - uv[a, 0])

    sign = 1.0 if ccw(*faces[0]) > 0 else -1.0
    for _ in range(sweeps):
        changed = 0
        edge_faces = {}
        for fi, f in enumerate(faces):
            for k in range(3):
                key = tuple(sorted((f[k], f[(k + 1) % 3])))
                edge_faces.setdefault(key, []).append(fi)
        valence = np.bincount(np.array(faces).ravel(), minlength=len(pos))
        done = set()
        for (a, b), fl in sorted(edge_faces.items()):
            if len(fl) != 2 or fl[0] in done or fl[1] in done:
                continue
            f1, f2 = faces[fl[0]], faces[fl[1]]
            c = next(i for i in f1 if i not in (a, b))
            d = next(i for i in f2 if i not in (a, b))
            if valence[c] >= max_valence or valence[d] >= max_valence:
                continue
            # f1 holds a->b in its winding order, or b->a
            k = f1.index(a)
            if f1[(k + 1) % 3] != b:
                a, b = b, a
            n1, n2 = (c, a, b), (d, b, a)          # same winding as f1, f2 (f1 = a b c up to rotation)
            g1, g2 = (a, d, c), (b, c, d)
            if sign * ccw(*g1) <= 1e-9 or sign * ccw(*g2) <= 1e-9:
                continue
            old_bend = 1 - normal(n1) @ normal(n2)
            new_bend = 1 - normal(g1) @ normal(g2)
            old_min = min(min_angle(n1), min_angle(n2))
            new_min = min(min_angle(g1), min_angle(g2))
            score_old = old_bend - 0.08 * old_min
            score_new = new_bend - 0.08 * new_min
            if new_min > 0.2 and score_new < score_old - 1e-6:
                faces[fl[0]], faces[fl[1]] = g1, g2
                valence[a] -= 1; valence[b] -= 1; valence[c] += 1; valence[d] += 1
                done.update(fl)
                changed += 1
        if not changed:
            break
    return np.array(faces)


# ---- fitting to the bounds and snapping to the grid ----

def fit(pos, ranges):
    out = pos.copy()
    for axis, (lo, hi) in enumerate(ranges):
        a, b = pos[:, axis].min(), pos[:, axis].max()
        out[:, axis] = lo + (pos[:, axis] - a) * (hi - lo) / (b - a)
    return out


def snap(pos, faces, sweeps=6):
    """Choose floor or ceil for every coordinate so that the faces keep their unrounded normals."""
    target = np.cross(pos[faces[:, 1]] - pos[faces[:, 0]], pos[faces[:, 2]] - pos[faces[:, 0]])
    target /= np.linalg.norm(target, axis=1, keepdims=True)
    lo = np.floor(pos + 1e-9)
    q = np.floor(pos + 0.5)
    around = [[] for _ in range(len(pos))]
    for fi, f in enumerate(faces):
        for c in f:
            around[c].append(fi)
    combos = np.array([[i, j, k] for i in (0, 1) for j in (0, 1) for k in (0, 1)], float)

    def cost(fs, qq):
        f = faces[fs]
        n = np.cross(qq[f[:, 1]] - qq[f[:, 0]], qq[f[:, 2]] - qq[f[:, 0]])
        ln = np.linalg.norm(n, axis=1)
        cosv = (n * target[fs]).sum(1) / np.maximum(ln, 1e-12)
        return np.where(ln < 1e-9, 10.0, 1 - cosv).sum()

    for _ in range(sweeps):
        for v in range(len(pos)):
            fs = np.array(around[v])
            best, best_c = None, None
            for c in combos:
                cand = np.minimum(lo[v] + c, np.ceil(pos[v] - 1e-9))
                keep = q[v].copy()
                q[v] = cand
                e = cost(fs, q)
                q[v] = keep
                if best is None or e < best - 1e-12:
                    best, best_c = e, cand
            q[v] = best_c
    return q.astype(int)


def build():
    border = border_points()
    samples, weights = sample_weights()
    inner = relax(samples, weights, border)
    uv = np.concatenate([inner, border])
    faces = Delaunay(uv).simplices.astype(int)
    pos = cast(uv)
    faces = orient_outward(faces, pos)
    faces = flip_edges(faces, uv, pos)
    faces = orient_outward(faces, pos)
    return pos, faces


def main():
    row = compact.TARGETS["face_mask"]
    pos, faces = build()
    q = snap(fit(pos, row[4:]), faces)
    # Faces in rows from the forehead down, vertices in order of first use: a tidy, deterministic file.
    cz = pos[faces].mean(1)
    faces = faces[np.lexsort((cz[:, 1], -cz[:, 2]))]
    remap, order = {}, []
    for f in faces:
        for c in f:
            if c not in remap:
                remap[c] = len(order)
                order.append(c)
    faces = [tuple(remap[c] for c in f) for f in faces]
    verts = [tuple(int(c) for c in q[i]) for i in order]
    data = compact.encode(verts, faces)
    print("face_mask:", compact.check(data, *row))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "face_mask.mesh")
    with open(os.path.normpath(out), "wb") as fh:
        fh.write(data)


if __name__ == "__main__":
    main()
