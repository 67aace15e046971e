"""Builds data/face_mask.mesh: the front half of a human face as one open disk.

The face is a sculpted height field over the back plane x = -28 (a rounded shell plus smooth bumps and dents
for the brow, eye sockets, nose, lips and chin) whose outline lies on that plane. Any triangulation of a disk
with 53 border vertices and 377 inner ones has exactly 430 vertices, 1234 edges and 805 faces. The mesh is
mirror-symmetric: on the right half, points are placed by hand along the midline and the feature lines, the
rest spread by a Lloyd relaxation, then Delaunay-triangulated, edge-flipped in 3D, mirrored, fitted to the
bounds and snapped to the grid choosing floor or ceil per coordinate to keep the face normals.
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
CENTRE = np.array([-28.0, 0.0, -16.0])     # on the back plane: faces are wound to point away from it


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


# ---- layout: feature lines first, then a relaxed fill, on the right half (y >= 0) only ----
# The mask is mirror-symmetric. Its vertices on the midline y = 0 (forehead, nose ridge, lips, chin) are
# placed by hand; the right half is triangulated and mirrored. 53 border points cannot be symmetric with two
# on the midline, so the border has one there (the top of the forehead) and crosses under the chin by one
# edge, whose triangle with the lowest midline point is the one face that straddles the midline.

def height(y, z):
    y, z = np.broadcast_arrays(np.asarray(y, float), np.asarray(z, float))
    return inside(np.stack([np.zeros_like(y), y, z], -1))


def on_outline(ang, level):
    """Points (y, z) where outline() == level, on rays from (0, Z_MID); ang 0 points to the forehead."""
    ang = np.asarray(ang, float)
    lo, hi = np.zeros_like(ang), np.full_like(ang, 80.0)
    for _ in range(60):
        m = 0.5 * (lo + hi)
        inner = outline(m * np.sin(ang), Z_MID + m * np.cos(ang)) < level
        lo, hi = np.where(inner, m, lo), np.where(inner, hi, m)
    return np.stack([lo * np.sin(ang), Z_MID + lo * np.cos(ang)], -1)


def ring(level, count, phase):
    """count points on the right half of the outline curve at level, evenly spaced by length; point k sits
    at (k + phase) / count of the full loop from the top."""
    a = np.linspace(0, 2 * math.pi, 8001)
    p = on_outline(a, level)
    s = np.concatenate([[0], np.cumsum(np.linalg.norm(np.diff(p, axis=0), axis=1))])
    want = (np.arange(count) + phase) / count * s[-1]
    return on_outline(np.interp(want, s, a), level)


def ellipse(cy, cz, ry, rz, n, phase=0.0):
    a = 2 * math.pi * (np.arange(n) + phase) / n
    return np.stack([cy + ry * np.sin(a), cz + rz * np.cos(a)], -1)


def row(z0, z1, ys):
    ys = np.asarray(ys, float)
    t = ys / max(ys.max(), 1e-9)
    return np.stack([ys, z0 + (z1 - z0) * t], -1)


MIDLINE_Z = [21.0, 13.0, 6.0, 1.5, -3.5, -9.0, -15.0, -20.5, -25.5, -29.0, -32.5, -36.0, -39.4, -42.5, -47.5,
             -51.5, -55.5]
RIM_LEVELS = (0.94, 0.82)


def feature_points():
    """The right half's hand-placed points (y > 0): rows along the brow, rings round the eye sockets, eyeballs
    and nostril wings, lines down the sides of the nose and along the lips, chin and the crease above it."""
    parts = [
        row(1.0, 1.6, [4.5, 9.0, 13.5, 18.0, 22.0]),              # brow ridge crest
        ellipse(12.0, -6.8, 7.6, 5.6, 10, 0.5),                   # eye socket rim
        ellipse(12.0, -7.0, 3.4, 2.6, 6, 0.0),                    # eyeball
        [(12.0, -7.0)],
        [(2.7, -4.0), (3.0, -10.0), (3.5, -15.5), (4.2, -21.0)],   # sides of the nose ridge
        [(7.0, -14.0), (7.6, -20.0)],                             # where the nose meets the cheek
        [(3.0, -25.2)],                                           # side of the nose tip
        ellipse(6.4, -28.0, 3.0, 2.8, 6, 0.5), [(6.4, -28.0)],    # nostril wing
        row(-36.0, -36.8, [2.6, 5.4, 8.2]),                       # upper lip crest
        row(-39.4, -39.8, [2.7, 5.4, 8.1, 10.6]),                 # mouth line to its corner
        row(-42.5, -42.0, [2.6, 5.3, 8.0]),                       # lower lip crest
        row(-47.5, -46.5, [3.6, 7.6, 11.5]),                      # crease under the lower lip
        row(-55.5, -54.0, [4.2, 8.8]),                            # chin
    ]
    return np.concatenate([np.asarray(p, float) for p in parts])


def level_of(p):
    return outline(p[:, 0], p[:, 1])


def relaxed_fill(fixed, count, level_max, iterations=80, seed=11, n=260):
    """count free points inside outline level_max, spread by a Lloyd relaxation around the fixed ones;
    density follows surface area, raised where the surface bends."""
    ys = (np.arange(n) + 0.5) / n * 34.0
    zs = -64.0 + (np.arange(2 * n) + 0.5) / (2 * n) * 96.0
    Y, Z = np.meshgrid(ys, zs, indexing="ij")
    X = height(Y, Z)
    gy, gz = np.gradient(X, ys, zs)
    area = np.sqrt(1 + gy ** 2 + gz ** 2)
    bend = np.hypot(*np.gradient(gy, ys, zs)) + np.hypot(*np.gradient(gz, ys, zs))
    w = area * (1 + 0.6 * np.clip(bend, 0, 2.0))
    samples = np.stack([Y.ravel(), Z.ravel()], -1)
    keep = (level_of(samples) < level_max + 0.03) & (samples[:, 0] > 0)
    samples, w = samples[keep], w.ravel()[keep]
    rng = np.random.default_rng(seed)
    inner_ok = (level_of(samples) < level_max - 0.04) & (samples[:, 0] > 1.6)
    pick = rng.choice(np.flatnonzero(inner_ok), count, replace=False, p=w[inner_ok] / w[inner_ok].sum())
    pts = samples[pick].copy()
    for _ in range(iterations):
        gens = np.concatenate([pts, fixed])
        _, owner = cKDTree(gens).query(samples)
        mine = owner < count
        sw = np.bincount(owner[mine], w[mine], count)
        sy = np.bincount(owner[mine], w[mine] * samples[mine, 0], count)
        sz = np.bincount(owner[mine], w[mine] * samples[mine, 1], count)
        moved = np.stack([sy, sz], 1) / np.maximum(sw[:, None], 1e-30)
        pts = np.where(sw[:, None] > 0, moved, pts)
        pts[:, 0] = np.maximum(pts[:, 0], 1.6)
        over = level_of(pts) > level_max - 0.04
        if over.any():    # pull back inside along the ray from the centre
            ang = np.arctan2(pts[over, 0], pts[over, 1] - Z_MID)
            pts[over] = on_outline(ang, level_max - 0.04)
    return pts


def half_layout():
    """(points, index of the midline bottom M, index of the border point P left of the chin)."""
    border = ring(1.0, BORDER, 0.0)                     # border[0] is the top of the forehead, on the midline
    top, right_border = border[0], border[1:(BORDER + 1) // 2]          # 26 points down to P
    r1 = ring(RIM_LEVELS[0], BORDER, 0.0)
    r1_top = r1[0]
    r1_bottom = on_outline(np.array([math.pi]), RIM_LEVELS[0])[0]
    r1 = r1[1:(BORDER + 1) // 2]
    r2 = ring(RIM_LEVELS[1], BORDER - 7, 0.5)[:(BORDER - 7) // 2]
    midline = np.concatenate([[top, r1_top], [(0.0, z) for z in MIDLINE_Z], [r1_bottom]])
    midline[:, 0] = 0.0
    feats = feature_points()
    pairs_needed = (INNER - (len(midline) - 1)) // 2
    fixed = np.concatenate([right_border, r1, r2, feats])
    n_free = pairs_needed - (len(r1) + len(r2) + len(feats))
    assert (len(midline) - 1) % 2 == 1 and n_free > 0, (len(midline), n_free)
    free = relaxed_fill(np.concatenate([fixed, midline]), n_free, RIM_LEVELS[1] - 0.05)
    pts = np.concatenate([midline, right_border, r1, r2, feats, free])
    m_index = len(midline) - 1
    p_index = len(midline) + len(right_border) - 1
    return pts, m_index, p_index, len(midline)


def surface(pts):
    return np.stack([height(pts[:, 0], pts[:, 1]), pts[:, 0], pts[:, 1]], -1)


def orient_outward(faces, pos):
    p0, p1, p2 = pos[faces[:, 0]], pos[faces[:, 1]], pos[faces[:, 2]]
    n = np.cross(p1 - p0, p2 - p0)
    out = (p0 + p1 + p2) / 3 - CENTRE
    bad = (n * out).sum(1) < 0
    faces[bad] = faces[bad][:, ::-1]
    return faces


def flip_edges(faces, uv, pos, protect, max_valence=15, sweeps=20):
    """Flip interior edges where the other diagonal bends the surface less and makes no sliver, never an edge
    along a feature line; a flip must keep both triangles the right way round in the plane."""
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
            if len(fl) != 2 or fl[0] in done or fl[1] in done or (a, b) in protect:
                continue
            f1, f2 = faces[fl[0]], faces[fl[1]]
            c = next(i for i in f1 if i not in (a, b))
            d = next(i for i in f2 if i not in (a, b))
            if valence[c] >= max_valence or valence[d] >= max_valence:
                continue
            k = f1.index(a)
            if f1[(k + 1) % 3] != b:
                a, b = b, a
            n1, n2 = (c, a, b), (d, b, a)
            g1, g2 = (a, d, c), (b, c, d)
            if sign * ccw(*g1) <= 1e-9 or sign * ccw(*g2) <= 1e-9:
                continue
            old_bend = 1 - normal(n1) @ normal(n2)
            new_bend = 1 - normal(g1) @ normal(g2)
            old_min = min(min_angle(n1), min_angle(n2))
            new_min = min(min_angle(g1), min_angle(g2))
            if new_min > 0.25 and new_bend - 0.05 * new_min < old_bend - 0.05 * old_min - 1e-6:
                faces[fl[0]], faces[fl[1]] = g1, g2
                valence[a] -= 1; valence[b] -= 1; valence[c] += 1; valence[d] += 1
                done.update(fl)
                changed += 1
        if not changed:
            break
    return np.array(faces)


def build():
    pts, m_idx, p_idx, n_mid = half_layout()
    n = len(pts)
    tri = Delaunay(pts)
    faces = tri.simplices.astype(int)
    assert len(faces) == 2 * n - (n_mid + (BORDER - 1) // 2) - 2, "half layout is not a convex fan of its hull"
    pos = surface(pts)
    faces = orient_outward(faces, pos)
    faces = flip_edges(faces, pts, pos, protect=set())
    faces = orient_outward(faces, pos)
    # mirror: midline vertices are shared, the others get a twin at -y
    twin = np.arange(n)
    twin[n_mid:] = n + np.arange(n - n_mid)
    full_pts = np.concatenate([pts, pts[n_mid:] * [-1, 1]])
    mirrored = twin[faces][:, ::-1]
    straddle = np.array([[m_idx, p_idx, twin[p_idx]]])
    all_faces = np.concatenate([faces, mirrored, straddle])
    full_pos = surface(full_pts)
    all_faces = orient_outward(all_faces, full_pos)
    return full_pos, all_faces, twin


# ---- fitting to the bounds and snapping to the grid ----

def fit(pos, ranges):
    out = pos.copy()
    for axis, (lo, hi) in enumerate(ranges):
        a, b = pos[:, axis].min(), pos[:, axis].max()
        if axis == 1:       # keep the mirror exact
            b = max(-a, b)
            a = -b
        out[:, axis] = lo + (pos[:, axis] - a) * (hi - lo) / (b - a)
    return out


def snap(pos, faces, twin, sweeps=8):
    """Choose floor or ceil for every coordinate so that the faces keep their unrounded normals; a vertex and
    its mirror twin move together so the mask stays symmetric."""
    target = np.cross(pos[faces[:, 1]] - pos[faces[:, 0]], pos[faces[:, 2]] - pos[faces[:, 0]])
    target /= np.linalg.norm(target, axis=1, keepdims=True)
    q = np.floor(pos + 0.5)
    n_half = len(twin)
    around = [[] for _ in range(len(pos))]
    for fi, f in enumerate(faces):
        for c in f:
            around[c].append(fi)

    def cost(fs):
        f = faces[fs]
        n = np.cross(q[f[:, 1]] - q[f[:, 0]], q[f[:, 2]] - q[f[:, 0]])
        ln = np.linalg.norm(n, axis=1)
        cosv = (n * target[fs]).sum(1) / np.maximum(ln, 1e-12)
        return np.where(ln < 1e-9, 10.0, 1 - cosv).sum()

    lo, hi = np.floor(pos + 1e-9), np.ceil(pos - 1e-9)
    for _ in range(sweeps):
        changed = 0
        for v in range(n_half):
            t = twin[v]
            fs = np.array(sorted(set(around[v]) | set(around[t])))
            keep = q[v].copy()
            best, best_c = cost(fs), keep
            for cx in (lo[v, 0], hi[v, 0]):
                for cy in ((0.0,) if t == v else (lo[v, 1], hi[v, 1])):
                    for cz in (lo[v, 2], hi[v, 2]):
                        cand = np.array([cx, cy, cz])
                        q[v] = cand
                        q[t] = cand * [1, -1, 1]
                        e = cost(fs)
                        if e < best - 1e-12:
                            best, best_c = e, cand
            q[v] = best_c
            q[t] = best_c * [1, -1, 1]
            changed += not np.array_equal(best_c, keep)
        if not changed:
            break
    return q.astype(int)


def main():
    row = compact.TARGETS["face_mask"]
    pos, faces, twin = build()
    q = snap(fit(pos, row[4:]), faces, twin)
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
    print("face_mask:", compact.write("face_mask", verts, faces))


if __name__ == "__main__":
    main()
