"""Shared pipeline for the built-in meshes that are sculpted as signed distance fields.

The steps, each a function here:
    sdf primitives + smooth unions     -> a field f(x, y, z), negative inside (numpy, vectorised over a grid)
    extract(field, lo, hi, step)       -> marching cubes on a grid offset by an odd fraction of a step; checked to
                                          be one closed sphere-like surface (specks dropped)
    tube(points, radii, sides)         -> an open swept tube (tails, spouts, handles) built directly
    decimate(verts, faces, n)          -> OpenMesh Decimater (tools/meshgen/decimate/decimate.cpp) to exactly n faces
    relax(verts, faces, field, density) -> edge flips, tangential smoothing and projection onto the field; the
                                          counts stay, triangle sizes even out
    fit_bounds(verts, lo, hi)          -> per-axis affine map onto the target ranges
    quantize(verts, faces, lo, hi)     -> integer grid, choosing floor or ceil per coordinate so that face normals
                                          stay close to the unrounded ones and few faces collapse to zero area
    quantize_near(verts, faces, lo, hi) -> any grid point within a radius, aiming at given (e.g. smooth) normals
    write_mesh(target, verts, faces) -> compact.write: check, write data/<target>.mesh, return the summary line
    render(verts, faces, ...)          -> flat-shaded painter's preview with the renderer's exact rotation/projection

Preview a written mesh:  /usr/bin/python3 tools/meshgen/sdf_pipeline.py data/cow.mesh cow /tmp/cow.png [t ...]

Orientation inside this module: (p1 - p0) x (p2 - p0) points OUT of the surface. write_mesh stores each face as
(p0, p2, p1), which is the stored convention of the cow, teapot and bust (the right-handed normal points inward).
Coordinates are the renderer's model space: x right, y DOWN (top of a model towards -y), z away from the viewer.
"""
import math
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.join(REPO, "build-meshgen")
sys.path.insert(0, HERE)
import compact  # noqa: E402


# ----------------------------------------------------------------------------------------------- sdf primitives
def _v(p):
    return np.asarray(p, dtype=np.float64)


def sphere(P, c, r):
    x, y, z = P
    return np.sqrt((x - c[0]) ** 2 + (y - c[1]) ** 2 + (z - c[2]) ** 2) - r


def ellipsoid(P, c, r):
    """Bound of an axis-aligned ellipsoid (exact on the surface, good enough near it)."""
    x, y, z = P
    qx, qy, qz = (x - c[0]) / r[0], (y - c[1]) / r[1], (z - c[2]) / r[2]
    k0 = np.sqrt(qx * qx + qy * qy + qz * qz)
    k1 = np.sqrt((qx / r[0]) ** 2 + (qy / r[1]) ** 2 + (qz / r[2]) ** 2)
    return k0 * (k0 - 1.0) / np.maximum(k1, 1e-9)


def ellipsoid_rot(P, c, r, axes):
    """Ellipsoid with radii r along the three orthonormal rows of axes."""
    x, y, z = P
    a = _v(axes)
    d = (x - c[0], y - c[1], z - c[2])
    loc = [a[i, 0] * d[0] + a[i, 1] * d[1] + a[i, 2] * d[2] for i in range(3)]
    return ellipsoid(loc, (0.0, 0.0, 0.0), r)


def capsule(P, a, b, ra, rb=None):
    """Segment a-b swept by a radius going linearly from ra to rb (a rounded cone for small radius changes)."""
    if rb is None:
        rb = ra
    x, y, z = P
    a, b = _v(a), _v(b)
    ab = b - a
    L2 = float(ab @ ab)
    px, py, pz = x - a[0], y - a[1], z - a[2]
    t = np.clip((px * ab[0] + py * ab[1] + pz * ab[2]) / L2, 0.0, 1.0)
    dx, dy, dz = px - t * ab[0], py - t * ab[1], pz - t * ab[2]
    return np.sqrt(dx * dx + dy * dy + dz * dz) - (ra + (rb - ra) * t)


def polyline(P, pts, radii, k=0.0):
    """Capsules along a polyline with a radius per point, smoothly joined."""
    d = None
    for i in range(len(pts) - 1):
        s = capsule(P, pts[i], pts[i + 1], radii[i], radii[i + 1])
        d = s if d is None else (smin(d, s, k) if k > 0 else np.minimum(d, s))
    return d


def box(P, c, half, r=0.0):
    """Axis-aligned box with half-extents `half`, edges rounded by r."""
    x, y, z = P
    qx = np.abs(x - c[0]) - (half[0] - r)
    qy = np.abs(y - c[1]) - (half[1] - r)
    qz = np.abs(z - c[2]) - (half[2] - r)
    out = np.sqrt(np.maximum(qx, 0) ** 2 + np.maximum(qy, 0) ** 2 + np.maximum(qz, 0) ** 2)
    return out + np.minimum(np.maximum(qx, np.maximum(qy, qz)), 0.0) - r


def torus(P, c, R, r, axis="y"):
    x, y, z = P
    x, y, z = x - c[0], y - c[1], z - c[2]
    if axis == "y":
        ring, h = np.sqrt(x * x + z * z), y
    elif axis == "x":
        ring, h = np.sqrt(y * y + z * z), x
    else:
        ring, h = np.sqrt(x * x + y * y), z
    return np.sqrt((ring - R) ** 2 + h * h) - r


def smin(a, b, k):
    """Polynomial smooth minimum (smooth union) with blend width k."""
    h = np.clip(0.5 + 0.5 * (b - a) / k, 0.0, 1.0)
    return b + (a - b) * h - k * h * (1.0 - h)


def smax(a, b, k):
    return -smin(-a, -b, k)


def union(*ds, k=0.0):
    d = ds[0]
    for e in ds[1:]:
        d = smin(d, e, k) if k > 0 else np.minimum(d, e)
    return d


def subtract(d, cut, k=0.0):
    """d minus cut, with a smooth rim of width k."""
    return smax(d, -cut, k) if k > 0 else np.maximum(d, -cut)


# ----------------------------------------------------------------------------------------------- swept tubes
def tube(points, radii, sides, twist=0.0):
    """Open tube of `sides`-gons swept along a polyline (one ring per point), frames by parallel transport.
    Returns (verts, faces) with faces wound outward; the first and last rings are its two open borders."""
    P = _v(points)
    n = len(P)
    tang = np.gradient(P, axis=0)
    tang /= np.linalg.norm(tang, axis=1, keepdims=True)
    ref = np.array([0.0, 0.0, 1.0]) if abs(tang[0][2]) < 0.9 else np.array([1.0, 0.0, 0.0])
    u = np.cross(tang[0], ref)
    u /= np.linalg.norm(u)
    verts = []
    for i in range(n):
        if i > 0:
            u = u - tang[i] * (u @ tang[i])
            u /= np.linalg.norm(u)
        w = np.cross(tang[i], u)
        for k in range(sides):
            a = 2 * math.pi * k / sides + twist * i
            verts.append(P[i] + radii[i] * (math.cos(a) * u + math.sin(a) * w))
    faces = []
    for i in range(n - 1):
        for k in range(sides):
            a, b = i * sides + k, i * sides + (k + 1) % sides
            c, d = a + sides, b + sides
            faces += [(a, b, d), (a, d, c)]
    verts, faces = np.array(verts), np.array(faces, dtype=np.int64)
    # outward: the normal of the first face should point away from the axis
    nrm = face_normals(verts, faces[:1])[0]
    if nrm @ (verts[faces[0]].mean(axis=0) - 0.5 * (P[0] + P[1])) < 0:
        faces = faces[:, [0, 2, 1]]
    return verts, faces


# ----------------------------------------------------------------------------------------------- extraction
def extract(field, lo, hi, step, offset=0.37):
    """Marching cubes of field < 0 over the box lo..hi; returns (verts, faces) oriented outward, checked closed."""
    from skimage import measure

    lo, hi = _v(lo), _v(hi)
    axes = [np.arange(lo[i] + offset * step, hi[i], step) for i in range(3)]
    X, Y, Z = np.meshgrid(*axes, indexing="ij")
    vol = field((X, Y, Z))
    for s in (vol[0], vol[-1], vol[:, 0], vol[:, -1], vol[:, :, 0], vol[:, :, -1]):
        if (s <= 0).any():
            raise ValueError("the sampling box clips the shape")
    verts, faces, _, _ = measure.marching_cubes(vol, 0.0, spacing=(step,) * 3, allow_degenerate=False)
    verts = verts + np.array([a[0] for a in axes])
    faces = faces.astype(np.int64)
    lab = components(faces)
    counts = np.bincount(lab)
    if len(counts) > 1:
        # specks where two blends pinch off; they would only add a component to the counts
        print(f"extract: dropping {len(counts) - 1} small component(s) of {sorted(counts)[:-1]} faces")
        faces = faces[lab == counts.argmax()]
    verts, faces = drop_unused(verts, faces)
    faces = orient_outward(verts, faces)
    _, _, _, B, chi, bad = topology(faces)
    if (B, chi, bad) != (0, 2, 0):
        raise ValueError(f"extracted surface is not a closed sphere: B={B} chi={chi} non-manifold={bad}")
    return verts, faces


def drop_unused(verts, faces):
    used = np.unique(faces)
    remap = -np.ones(len(verts), dtype=np.int64)
    remap[used] = np.arange(len(used))
    return verts[used], remap[faces]


def topology(faces):
    """(V used, E, F, B boundary edges, chi, non-manifold edges)."""
    e = np.sort(np.concatenate([faces[:, [0, 1]], faces[:, [1, 2]], faces[:, [2, 0]]]), axis=1)
    _, counts = np.unique(e, axis=0, return_counts=True)
    V = len(np.unique(faces))
    E = len(counts)
    F = len(faces)
    return V, E, F, int((counts == 1).sum()), V - E + F, int((counts > 2).sum())


def components(faces):
    """Label of the connected component of every face (through shared vertices)."""
    from scipy.sparse import coo_matrix
    from scipy.sparse.csgraph import connected_components

    n = faces.max() + 1
    r = np.concatenate([faces[:, 0], faces[:, 1]])
    c = np.concatenate([faces[:, 1], faces[:, 2]])
    _, lab = connected_components(coo_matrix((np.ones(len(r)), (r, c)), shape=(n, n)), directed=False)
    return lab[faces[:, 0]]


def signed_volume(verts, faces):
    p0, p1, p2 = verts[faces[:, 0]], verts[faces[:, 1]], verts[faces[:, 2]]
    return float(np.einsum("ij,ij->i", p0, np.cross(p1, p2)).sum() / 6.0)


def orient_outward(verts, faces):
    """Flip every closed component whose signed volume is negative."""
    faces = faces.copy()
    lab = components(faces)
    for c in np.unique(lab):
        sel = lab == c
        if signed_volume(verts, faces[sel]) < 0:
            faces[np.ix_(sel, [1, 2])] = faces[np.ix_(sel, [2, 1])]
    return faces


# ----------------------------------------------------------------------------------------------- decimation
def _decimator():
    src = os.path.join(HERE, "decimate", "decimate.cpp")
    exe = os.path.join(BUILD, "decimate")
    if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(src):
        os.makedirs(BUILD, exist_ok=True)
        subprocess.run(["g++", "-O2", "-std=c++17", "-o", exe, src, "-lOpenMeshTools", "-lOpenMeshCore"],
                       check=True)
    return exe


def write_off(path, verts, faces):
    with open(path, "w") as f:
        f.write(f"OFF\n{len(verts)} {len(faces)} 0\n")
        for v in verts:
            f.write("%.9f %.9f %.9f\n" % tuple(v))
        for t in faces:
            f.write("3 %d %d %d\n" % tuple(t))


def read_off(path):
    with open(path) as f:
        tok = f.read().split()
    assert tok[0] == "OFF"
    nv, nf = int(tok[1]), int(tok[2])
    pos = 4
    verts = np.array(tok[pos:pos + 3 * nv], dtype=np.float64).reshape(nv, 3)
    pos += 3 * nv
    faces = np.array(tok[pos:pos + 4 * nf], dtype=np.int64).reshape(nf, 4)[:, 1:]
    return verts, faces


def decimate(verts, faces, n_faces, name, length_weight=0.0, min_aspect=5.0, max_normal_deg=60.0,
             min_area=0.0, max_faces=16, weight=None):
    """Closed mesh -> exactly n_faces faces (OpenMesh's Decimater with our modules). weight(verts) -> one
    factor per vertex on the collapse priority: larger keeps more triangles there."""
    exe = _decimator()
    src = os.path.join(BUILD, f"{name}_dense.off")
    dst = os.path.join(BUILD, f"{name}_decimated.off")
    write_off(src, verts, faces)
    cmd = [exe, src, dst, str(n_faces), repr(length_weight), repr(min_aspect), repr(max_normal_deg),
           repr(min_area), str(max_faces)]
    if weight is not None:
        wpath = os.path.join(BUILD, f"{name}_weights.txt")
        np.savetxt(wpath, np.asarray(weight(verts), dtype=np.float64), fmt="%.6f")
        cmd.append(wpath)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return read_off(dst)


# ----------------------------------------------------------------------------------------------- relaxation
def _edge_map(faces):
    em = {}
    for fi, t in enumerate(faces):
        for k in range(3):
            a, b = int(t[k]), int(t[(k + 1) % 3])
            em.setdefault((min(a, b), max(a, b)), []).append(fi)
    return em


def improving_flips(verts, faces, mode, movable, max_faces=16, crease_cos=0.6, keep_cos=0.8, passes=3):
    """Edge flips on a closed mesh that improve the valences (mode "valence", towards 6) or the triangle shapes
    (mode "delaunay", opposite angles summing to more than pi), never across a crease (faces meeting with
    normals less than acos(crease_cos) apart) and never tilting a new face more than acos(keep_cos) away from the
    pair it replaces. Only edges whose four vertices are all movable are flipped."""
    faces = faces.copy()
    for _ in range(passes):
        em = _edge_map(faces)
        val = np.bincount(faces.ravel(), minlength=len(verts))
        touched = np.zeros(len(faces), dtype=bool)
        flips = 0
        for (a, b) in sorted(em):
            fs = em[(a, b)]
            if len(fs) != 2 or touched[fs[0]] or touched[fs[1]]:
                continue
            f1, f2 = fs
            t1 = list(faces[f1])
            k = t1.index(a)
            if t1[(k + 1) % 3] != b:
                f1, f2 = f2, f1
                t1 = list(faces[f1])
                k = t1.index(a)
            c = t1[(k + 2) % 3]
            d = [x for x in faces[f2] if x != a and x != b][0]
            if c == d or (min(c, d), max(c, d)) in em or not (movable[a] and movable[b] and movable[c] and movable[d]):
                continue
            if val[c] + 1 > max_faces or val[d] + 1 > max_faces or val[a] <= 3 or val[b] <= 3:
                continue
            pa, pb, pc, pd = verts[a], verts[b], verts[c], verts[d]
            n1, n2 = np.cross(pb - pa, pc - pa), np.cross(pa - pb, pd - pb)
            l1, l2 = np.linalg.norm(n1), np.linalg.norm(n2)
            if l1 == 0 or l2 == 0 or (n1 @ n2) / (l1 * l2) < crease_cos:
                continue
            m1, m2 = np.cross(pd - pa, pc - pa), np.cross(pb - pd, pc - pd)
            k1, k2 = np.linalg.norm(m1), np.linalg.norm(m2)
            avg = n1 / l1 + n2 / l2
            avg /= np.linalg.norm(avg)
            if k1 == 0 or k2 == 0 or (m1 @ avg) / k1 < keep_cos or (m2 @ avg) / k2 < keep_cos:
                continue
            if mode == "valence":
                before = (val[a] - 6) ** 2 + (val[b] - 6) ** 2 + (val[c] - 6) ** 2 + (val[d] - 6) ** 2
                after = (val[a] - 7) ** 2 + (val[b] - 7) ** 2 + (val[c] - 5) ** 2 + (val[d] - 5) ** 2
                if after >= before:
                    continue
            else:
                def opp(u, v, w):
                    x, y = u - w, v - w
                    return math.acos(max(-1.0, min(1.0, (x @ y) / (np.linalg.norm(x) * np.linalg.norm(y)))))
                if opp(pa, pb, pc) + opp(pa, pb, pd) <= math.pi + 1e-9:
                    continue
            faces[f1] = (a, d, c)
            faces[f2] = (d, b, c)
            touched[f1] = touched[f2] = True
            val[a] -= 1
            val[b] -= 1
            val[c] += 1
            val[d] += 1
            em[(min(c, d), max(c, d))] = [f1, f2]
            flips += 1
        if flips == 0:
            break
    return faces


def field_normals(field, p, h=0.02):
    """Unit gradients of field at points p (central differences)."""
    g = np.zeros_like(p)
    for i in range(3):
        e = np.zeros(3)
        e[i] = h
        q1, q0 = p + e, p - e
        g[:, i] = field((q1[:, 0], q1[:, 1], q1[:, 2])) - field((q0[:, 0], q0[:, 1], q0[:, 2]))
    return _unit(g)


def project(field, p, steps=3, h=0.02):
    """Newton steps of points onto the zero set of field (gradient by central differences)."""
    p = p.copy()
    for _ in range(steps):
        f0 = field((p[:, 0], p[:, 1], p[:, 2]))
        g = np.zeros_like(p)
        for i in range(3):
            e = np.zeros(3)
            e[i] = h
            q1, q0 = p + e, p - e
            g[:, i] = (field((q1[:, 0], q1[:, 1], q1[:, 2])) - field((q0[:, 0], q0[:, 1], q0[:, 2]))) / (2 * h)
        g2 = np.maximum((g * g).sum(axis=1), 1e-12)
        step = (f0 / g2)[:, None] * g
        L = np.linalg.norm(step, axis=1, keepdims=True)
        p -= step * np.minimum(1.0, 1.0 / np.maximum(L, 1e-12))
    return p


def relax(verts, faces, field, density, iterations=12, lam=0.5, crease_cos=0.6, max_faces=16):
    """Isotropic-remeshing style clean-up that keeps the counts: valence and Delaunay edge flips, then tangential
    smoothing towards the density-weighted centroid of each vertex's faces, then projection back onto the field's
    surface. Vertices on creases (an incident edge whose faces meet at more than acos(crease_cos)) stay put.
    density(points) -> a weight per point; denser places get smaller triangles."""
    verts, faces = verts.copy(), faces.copy()
    n = len(verts)
    for it in range(iterations):
        nrm = face_normals(verts, faces)
        un = _unit(nrm)
        em = _edge_map(faces)
        movable = np.ones(n, dtype=bool)
        for (a, b), fs in em.items():
            if len(fs) != 2 or un[fs[0]] @ un[fs[1]] < crease_cos:
                movable[a] = movable[b] = False
        faces = improving_flips(verts, faces, "valence", movable, max_faces, crease_cos)
        faces = improving_flips(verts, faces, "delaunay", movable, max_faces, crease_cos)
        nrm = face_normals(verts, faces)
        area = 0.5 * np.linalg.norm(nrm, axis=1)
        cent = verts[faces].mean(axis=1)
        w = area * density(cent)
        acc = np.zeros((n, 3))
        wsum = np.zeros(n)
        vn = np.zeros((n, 3))
        for k in range(3):
            np.add.at(acc, faces[:, k], w[:, None] * cent)
            np.add.at(wsum, faces[:, k], w)
            np.add.at(vn, faces[:, k], nrm)
        vn = _unit(vn)
        target = acc / np.maximum(wsum, 1e-30)[:, None]
        dlt = target - verts
        dlt -= vn * np.einsum("ij,ij->i", dlt, vn)[:, None]
        moved = verts + lam * dlt
        moved = project(field, moved)
        # refuse moves that fold a face: any incident face turning more than 60 degrees
        new_n = _unit(face_normals(moved, faces))
        bad_f = np.einsum("ij,ij->i", new_n, _unit(nrm)) < 0.5
        bad_v = np.zeros(n, dtype=bool)
        bad_v[faces[bad_f].ravel()] = True
        keep = ~movable | bad_v
        moved[keep] = verts[keep]
        verts = moved
    return verts, faces


# ----------------------------------------------------------------------------------------------- grid fitting
def fit_bounds(verts, lo, hi):
    """Per-axis affine map of the bounding box onto lo..hi (the exact target ranges)."""
    vmin, vmax = verts.min(axis=0), verts.max(axis=0)
    return _v(lo) + (verts - vmin) * (_v(hi) - _v(lo)) / (vmax - vmin)


def face_normals(verts, faces):
    n = np.cross(verts[faces[:, 1]] - verts[faces[:, 0]], verts[faces[:, 2]] - verts[faces[:, 0]])
    return n


def _unit(n):
    L = np.linalg.norm(n, axis=-1, keepdims=True)
    return np.where(L > 0, n / np.maximum(L, 1e-30), 0.0)


ZERO_PENALTY = 6.0


def _face_energy(q, faces_of_v, n0):
    """Energy of the given faces at integer positions q: 1 - cos to the unrounded normal, a penalty if zero."""
    p0, p1, p2 = q[faces_of_v[:, 0]], q[faces_of_v[:, 1]], q[faces_of_v[:, 2]]
    n = np.cross(p1 - p0, p2 - p0)
    L = np.linalg.norm(n, axis=-1)
    cosang = np.einsum("ij,ij->i", n, n0) / np.maximum(L, 1e-30)
    return np.where(L == 0, ZERO_PENALTY, 1.0 - cosang)


def quantize(verts, faces, lo, hi, sweeps=6, extra=False):
    """Integer positions for verts (already fitted to lo..hi): floor or ceil per coordinate, chosen by coordinate
    descent so that each face keeps its unrounded normal and few faces get zero area. With extra, the nearest
    integer +-1 is tried too (it costs a distance penalty)."""
    lo, hi = np.array(lo), np.array(hi)
    n0 = _unit(face_normals(verts, faces))
    q = np.clip(np.rint(verts), lo, hi).astype(np.int64)
    vf = [[] for _ in range(len(verts))]
    for fi, t in enumerate(faces):
        for c in t:
            vf[c].append(fi)
    vf = [np.array(x, dtype=np.int64) for x in vf]
    fl, ce = np.floor(verts).astype(np.int64), np.ceil(verts).astype(np.int64)
    combos = np.array([[(m >> 0) & 1, (m >> 1) & 1, (m >> 2) & 1] for m in range(8)])
    for _ in range(sweeps):
        changed = 0
        for v in range(len(verts)):
            cand = np.where(combos == 0, fl[v], ce[v])
            if extra:
                r = np.rint(verts[v]).astype(np.int64)
                more = np.array([r + d for d in np.eye(3, dtype=np.int64)] + [r - d for d in np.eye(3, dtype=np.int64)])
                cand = np.concatenate([cand, more])
            cand = np.unique(np.clip(cand, lo, hi), axis=0)
            fs = faces[vf[v]]
            best, best_e = None, None
            for c in cand:
                old = q[v].copy()
                q[v] = c
                e = _face_energy(q, fs, n0[vf[v]]).sum() + 0.02 * float(((c - verts[v]) ** 2).sum())
                q[v] = old
                if best_e is None or e < best_e - 1e-12:
                    best, best_e = c, e
            if (best != q[v]).any():
                q[v] = best
                changed += 1
        if changed == 0:
            break
    return q


def quantize_near(verts, faces, lo, hi, radius=1.3, normal_cost=0.4, tangent_cost=0.04, sweeps=10, targets=None):
    """Integer positions for verts (already fitted to lo..hi), any grid point within radius of each vertex, chosen
    by coordinate descent so that every face keeps its unrounded normal and none gets zero area. Moving a vertex
    along the surface costs little (tangent_cost per squared unit), off it more (normal_cost), so the freedom goes
    into calm face normals rather than into a changed shape. targets: one normal per face to aim at instead of
    the unrounded face's own (e.g. the smooth surface's normal at the face's centre)."""
    lo, hi = np.array(lo), np.array(hi)
    n0 = _unit(face_normals(verts, faces) if targets is None else np.asarray(targets, dtype=np.float64))
    vn = np.zeros_like(verts)
    for k in range(3):
        np.add.at(vn, faces[:, k], face_normals(verts, faces))
    vn = _unit(vn)
    r = int(math.ceil(radius))
    offs = np.array([(i, j, k) for i in range(-r, r + 2) for j in range(-r, r + 2) for k in range(-r, r + 2)],
                    dtype=np.int64)
    q = np.clip(np.rint(verts), lo, hi).astype(np.int64)
    vf = [[] for _ in range(len(verts))]
    for fi, t in enumerate(faces):
        for c in t:
            vf[c].append(fi)
    # each incident face as (v, b, c) in its cyclic order, so the normal is (b - v) x (c - v)
    rot = []
    for v in range(len(verts)):
        fs = np.array(vf[v], dtype=np.int64)
        t = faces[fs]
        k = np.argmax(t == v, axis=1)
        rot.append((fs, t[np.arange(len(fs)), (k + 1) % 3], t[np.arange(len(fs)), (k + 2) % 3]))
    cands = []
    for v in range(len(verts)):
        c = np.floor(verts[v]).astype(np.int64) + offs
        c = c[((c >= lo) & (c <= hi)).all(axis=1)]
        d = c - verts[v]
        dn = d @ vn[v]
        dt2 = (d * d).sum(axis=1) - dn * dn
        ok = (d * d).sum(axis=1) <= radius * radius
        # a vertex on an exact bound keeps that coordinate, so the bounds stay exact
        for ax in range(3):
            if verts[v, ax] <= lo[ax] + 1e-9 or verts[v, ax] >= hi[ax] - 1e-9:
                ok &= c[:, ax] == int(round(verts[v, ax]))
        c, cost = c[ok], normal_cost * dn[ok] ** 2 + tangent_cost * dt2[ok]
        order = np.lexsort((c[:, 2], c[:, 1], c[:, 0]))
        cands.append((c[order], cost[order]))
    for _ in range(sweeps):
        changed = 0
        for v in range(len(verts)):
            fs, b, cc = rot[v]
            c, cost = cands[v]
            if len(c) == 0:
                continue
            pb, pc = q[b].astype(np.float64), q[cc].astype(np.float64)
            cf = c.astype(np.float64)[:, None, :]
            n = np.cross(pb[None] - cf, pc[None] - cf)
            L = np.linalg.norm(n, axis=-1)
            cosang = np.einsum("mkj,kj->mk", n, n0[fs]) / np.maximum(L, 1e-30)
            e = np.where(L == 0, ZERO_PENALTY, 1.0 - cosang).sum(axis=1) + cost
            best = int(np.argmin(e))
            if (c[best] != q[v]).any():
                q[v] = c[best]
                changed += 1
        if changed == 0:
            break
    return q


def zero_area(q, faces):
    return np.linalg.norm(face_normals(q.astype(np.int64), faces), axis=-1) == 0


def flip_degenerate(q, verts, faces, max_faces=16, min_cos=0.2, rounds=4):
    """Edge flips (no change to the counts) that remove zero-area faces of the integer mesh; the two new faces
    must have non-zero area and normals within acos(min_cos) of the unrounded surface's."""
    faces = faces.copy()
    for _ in range(rounds):
        bad = np.nonzero(zero_area(q, faces))[0]
        if len(bad) == 0:
            break
        edge_faces = {}
        for fi, t in enumerate(faces):
            for k in range(3):
                a, b = int(t[k]), int(t[(k + 1) % 3])
                edge_faces.setdefault((min(a, b), max(a, b)), []).append(fi)
        use = np.bincount(faces.ravel(), minlength=len(q))
        touched = set()
        for fi in bad:
            if fi in touched:
                continue
            t = faces[fi]
            # try the longest edge first: for a collinear triple that is the one to flip
            ks = sorted(range(3), key=lambda k: -float(((q[t[k]] - q[t[(k + 1) % 3]]) ** 2).sum()))
            for k in ks:
                a, b, c = int(t[k]), int(t[(k + 1) % 3]), int(t[(k + 2) % 3])
                others = [g for g in edge_faces[(min(a, b), max(a, b))] if g != fi]
                if len(others) != 1 or others[0] in touched:
                    continue
                g = others[0]
                d = [int(x) for x in faces[g] if x != a and x != b][0]
                if c == d or (min(c, d), max(c, d)) in edge_faces:
                    continue
                if use[c] + 1 > max_faces or use[d] + 1 > max_faces:
                    continue
                # face fi is (a, b, c) in order; g contains b->a; the new faces are (a, d, c) and (d, b, c)
                new = np.array([[a, d, c], [d, b, c]], dtype=np.int64)
                nq = face_normals(q.astype(np.float64), new)
                if (np.linalg.norm(nq, axis=1) == 0).any():
                    continue
                nf = _unit(face_normals(verts, new))
                if (np.einsum("ij,ij->i", _unit(nq), nf) < min_cos).any() or (np.linalg.norm(face_normals(
                        verts, new), axis=1) == 0).any():
                    continue
                faces[fi], faces[g] = new[0], new[1]
                use[a] -= 1
                use[b] -= 1
                use[c] += 1
                use[d] += 1
                touched.update((fi, g))
                for e in ((a, b),):
                    del edge_faces[(min(e), max(e))]
                edge_faces[(min(c, d), max(c, d))] = [fi, g]
                for (x, y), old, nw in (((a, d), g, fi), ((d, b), g, g), ((b, c), fi, g), ((c, a), fi, fi)):
                    lst = edge_faces[(min(x, y), max(x, y))]
                    lst[lst.index(old)] = nw
                break
    return faces


# ----------------------------------------------------------------------------------------------- writing
def write_mesh(target, q, faces):
    """Store with the file's winding as data/<target>.mesh, checked against compact.TARGETS[target]; return
    check()'s summary."""
    stored = faces[:, [0, 2, 1]]
    return compact.write(target, [tuple(int(c) for c in v) for v in q], [tuple(int(c) for c in t) for t in stored])


# ----------------------------------------------------------------------------------------------- preview
def rotation(ax, ay, az):
    cx, sx, cy, sy, cz, sz = math.cos(ax), math.sin(ax), math.cos(ay), math.sin(ay), math.cos(az), math.sin(az)
    Rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    Ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    Rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    return Rz @ Ry @ Rx


def render(verts, faces, angles, pos, scale=2, wire=False):
    """Flat-shaded painter's preview (PIL image) of a mesh in this module's orientation, at the renderer's pose."""
    from PIL import Image, ImageDraw

    R = rotation(*angles)
    p = np.asarray(verts, dtype=np.float64) @ R.T + np.asarray(pos, dtype=np.float64)
    sx = 160 + 256 * p[:, 0] / p[:, 2]
    sy = 120 + 256 * p[:, 1] / p[:, 2]
    stored = faces[:, [0, 2, 1]]
    x0, x1, x2 = sx[stored[:, 0]], sx[stored[:, 1]], sx[stored[:, 2]]
    y0, y1, y2 = sy[stored[:, 0]], sy[stored[:, 1]], sy[stored[:, 2]]
    front = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0) > 0
    inward = -_unit(face_normals(p, faces))
    shade = np.clip(inward[:, 2] * 255.0, 0, 255).astype(int)
    depth = p[faces].mean(axis=1)[:, 2]
    img = Image.new("RGB", (320 * scale, 240 * scale), (40, 40, 80))
    draw = ImageDraw.Draw(img)
    for fi in np.argsort(-depth, kind="stable"):
        if not front[fi]:
            continue
        pts = [(float(sx[i]) * scale, float(sy[i]) * scale) for i in stored[fi]]
        s = int(shade[fi])
        draw.polygon(pts, fill=(s, s, s), outline=(0, 0, 0) if wire else None)
    return img


def contact_sheet(verts, faces, path, pose, times, scale=2, wire=False):
    """Renders pose(t) -> (angles, pos) at the given times side by side into one PNG."""
    from PIL import Image

    ims = [render(verts, faces, *pose(t), scale=scale, wire=wire) for t in times]
    cols = min(len(ims), 3)
    rows = (len(ims) + cols - 1) // cols
    sheet = Image.new("RGB", (ims[0].width * cols, ims[0].height * rows))
    for i, im in enumerate(ims):
        sheet.paste(im, ((i % cols) * im.width, (i // cols) * im.height))
    sheet.save(path)


# ----------------------------------------------------------------------------------------------- command line
POSES = {
    "face_mask": lambda t: ((math.sin(t / 512), 0.75 * math.sin(t / 768) + 1.570758, -1.570758), (0, -16, 96)),
    "cow": lambda t: ((0.0, -t / 1024, 0.0), (0, 0, 128)),
    "teapot": lambda t: ((t / 512, -t / 768, 0.0), (0, 0, 128)),
    "bust": lambda t: ((0.0, -t / 1024, 0.0), (0, 0, 80)),
}


def load_mesh(path):
    """A .mesh file as (integer verts, faces in this module's orientation)."""
    with open(path, "rb") as f:
        verts, _, faces = compact.decode(f.read())
    return np.array(verts, dtype=np.float64), np.array(faces, dtype=np.int64)[:, [0, 2, 1]]


if __name__ == "__main__":
    # preview: sdf_pipeline.py MESH KIND OUT.png [t0 t1 ...] [--wire]
    args = [a for a in sys.argv[1:] if a != "--wire"]
    v, f = load_mesh(args[0])
    times = [float(t) for t in args[3:]] or [0, 800, 1600, 2400, 3200, 4800]
    contact_sheet(v, f, args[2], POSES[args[1]], times, wire="--wire" in sys.argv)
