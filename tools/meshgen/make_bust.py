#!/usr/bin/env python3
"""Writes data/bust.mesh: a head-and-shoulders bust, face towards -z, top of the head towards -y.

Layout for the counts (V 2521, E 7545, F 5028): one closed bust from a distance field (head, ears, neck,
shoulders, chest cut flat at the base), two closed eyeballs set in the eye sockets, and two one-triangle holes in
the flat base where no view sees them, so B = 6 and chi = 4. After decimation the bust is relaxed (edge flips,
tangential smoothing, projection back onto the field) for even triangles, and rounded towards the field's smooth
normals so that flat shading stays calm.
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sdf_pipeline as sp  # noqa: E402
from sdf_pipeline import capsule, ellipsoid, smax, smin, sphere, subtract, union  # noqa: E402

V, E, F, SIZE, XR, YR, ZR = sp.compact.TARGETS["bust"]
LO, HI = (XR[0], YR[0], ZR[0]), (XR[1], YR[1], ZR[1])
BASE_Y = 60.0
EYES = [((s * 7.2, -19.8, -18.5), 3.0) for s in (-1, 1)]
EYE_AROUND, EYE_BANDS = 8, 4


def head(P):
    cranium = ellipsoid(P, (0, -33, 0), (18.5, 23, 22))
    forehead = ellipsoid(P, (0, -31, -11), (15.5, 12, 12))
    face = ellipsoid(P, (0, -16, -9), (13.5, 14, 15.5))
    muzzle = ellipsoid(P, (0, -4, -13.5), (8.5, 8, 9))
    chin = ellipsoid(P, (0, 2.0, -15.5), (5.6, 5.0, 6.0))
    h = union(cranium, forehead, face, muzzle, k=8.0)
    jaws = union(*[capsule(P, (s * 13, -11, 3), (s * 5.5, 2, -14.0), 4.8, 4.0) for s in (-1, 1)])
    h = smin(smin(h, jaws, 4.0), chin, 4.0)
    cheeks = union(*[sphere(P, (s * 9.5, -15.5, -15.5), 4.5) for s in (-1, 1)])
    h = smin(h, cheeks, 3.0)
    brow = union(*[capsule(P, (s * 10.5, -23.6, -17.8), (s * 1.5, -24.3, -21.0), 2.3, 2.5) for s in (-1, 1)])
    h = smin(h, brow, 2.0)
    sockets = union(*[ellipsoid(P, (c[0], c[1] - 0.2, c[2] - 1.4), (4.5, 3.0, 3.2)) for c, _ in EYES])
    h = subtract(h, sockets, 1.6)
    # thin lids hugging the eyeballs: the upper one covers the top fifth, the lower one a sliver, so the eyes
    # look open and straight ahead
    for c, r in EYES:
        upper = smax(sphere(P, c, r + 0.45), P[1] - (c[1] - 0.4 * r), 0.4)
        lower = smax(sphere(P, c, r + 0.3), (c[1] + 0.6 * r) - P[1], 0.4)
        h = smin(h, union(upper, lower, sphere(P, c, 0.8 * r)), 0.6)
    nose = union(capsule(P, (0, -23, -23.0), (0, -12.5, -28.6), 1.5, 2.1),
                 sphere(P, (0, -12.0, -28.0), 2.2),
                 *[sphere(P, (s * 2.4, -11.2, -25.8), 1.8) for s in (-1, 1)], k=2.0)
    h = smin(h, nose, 2.5)
    lips = union(ellipsoid(P, (0, -3.7, -21.3), (5.4, 2.0, 3.5)),
                 ellipsoid(P, (0, -0.4, -20.9), (4.6, 2.2, 3.5)), k=0.8)
    h = smin(h, lips, 1.2)
    h = subtract(h, capsule(P, (-5.0, -2.0, -24.4), (5.0, -2.0, -24.4), 0.8), 0.5)
    for s in (-1, 1):
        ear = sp.ellipsoid_rot(P, (s * 18.0, -17.5, 2.5), (2.6, 7.2, 4.6),
                               [(1, 0, 0), (0, math.cos(0.2), s * math.sin(0.2)), (0, -s * math.sin(0.2),
                                                                                   math.cos(0.2))])
        ear = subtract(ear, ellipsoid(P, (s * 21.4, -17.0, 2.0), (1.8, 4.5, 2.6)), 0.8)
        h = smin(h, ear, 1.5)
    return h


def torso(P):
    neck = capsule(P, (0, -10, 5), (0, 20, 8), 10.5, 12.0)
    chest = ellipsoid(P, (0, 40, 8), (32, 27, 24))
    shoulders = union(*[capsule(P, (s * 8, 17, 8), (s * 35, 23, 8), 9.5, 9.0) for s in (-1, 1)])
    delts = union(*[sphere(P, (s * 37.5, 29, 7), 9.5) for s in (-1, 1)])
    arms = union(*[capsule(P, (s * 38.5, 29, 7), (s * 40, 66, 8), 9.0, 8.5) for s in (-1, 1)])
    pecs = union(*[ellipsoid(P, (s * 11.5, 36, -10), (12, 9, 7.5)) for s in (-1, 1)])
    blades = union(*[ellipsoid(P, (s * 14, 31, 23), (10, 12, 8.5)) for s in (-1, 1)])
    t = union(chest, shoulders, k=8.0)
    t = smin(t, delts, 5.0)
    t = smin(t, arms, 4.0)
    t = smin(smin(t, pecs, 5.0), blades, 5.0)
    return smin(t, neck, 7.0)


def head_and_face(p):
    """1 on the head (above the neck) and on the front of the face, falling to 0 over a few units."""
    x, y, z = p[:, 0], p[:, 1], p[:, 2]
    head = np.clip((12 - y) / 10, 0, 1)
    face = head * np.clip((-8 - z) / 6, 0, 1) * np.clip((14 - np.abs(x)) / 4, 0, 1)
    return head, face


def importance(v):
    """Decimation weight: the face keeps the most triangles, then the head, then the shoulders."""
    head, face = head_and_face(v)
    return 1 + 1.5 * head + FACE_WEIGHT * face + 1.5 * ears(v)


def ears(p):
    """1 on the ears, falling to 0 a few units away: thin parts that need their triangles to keep a rim."""
    x, y, z = p[:, 0], p[:, 1], p[:, 2]
    r = np.sqrt(((np.abs(x) - 19.0) / 5.0) ** 2 + ((y + 17.5) / 9.0) ** 2 + ((z - 2.5) / 6.5) ** 2)
    return np.clip(2.0 - r * 1.5, 0, 1)


def density(p):
    """Relaxation weight: denser on the face and the ears, so their triangles come out smaller."""
    head, face = head_and_face(p)
    return 1 + 0.6 * head + DENSITY_FACE * face + 1.0 * ears(p)


def bust(P):
    d = smin(head(P), torso(P), 4.0)
    return smax(d, P[1] - BASE_Y, 1.0)


def eyeball(c, r):
    """UV sphere with its poles on the z axis, EYE_AROUND segments and EYE_BANDS bands."""
    verts = [(c[0], c[1], c[2] - r)]
    for i in range(1, EYE_BANDS):
        th = math.pi * i / EYE_BANDS
        for k in range(EYE_AROUND):
            a = 2 * math.pi * (k + 0.5 * i) / EYE_AROUND
            verts.append((c[0] + r * math.sin(th) * math.cos(a), c[1] + r * math.sin(th) * math.sin(a),
                          c[2] - r * math.cos(th)))
    verts.append((c[0], c[1], c[2] + r))
    n, last = EYE_AROUND, len(verts) - 1
    faces = [(0, 1 + k, 1 + (k + 1) % n) for k in range(n)]
    for i in range(EYE_BANDS - 2):
        for k in range(n):
            a, b = 1 + i * n + k, 1 + i * n + (k + 1) % n
            faces += [(a, a + n, b), (b, a + n, b + n)]
    base = 1 + (EYE_BANDS - 2) * n
    faces += [(last, base + (k + 1) % n, base + k) for k in range(n)]
    v, f = np.array(verts, dtype=np.float64), np.array(faces, dtype=np.int64)
    return v, sp.orient_outward(v, f)


def base_holes(q, faces):
    """Two faces of the flat base, far apart and sharing no vertex, to delete."""
    bottom = [fi for fi, t in enumerate(faces) if (q[t, 1] == YR[1]).all()]
    cent = q[faces[bottom]].mean(axis=1)
    chosen = []
    for target in ((-14.0, 8.0), (14.0, 8.0)):
        order = np.argsort(((cent[:, 0] - target[0]) ** 2 + (cent[:, 2] - target[1]) ** 2), kind="stable")
        for j in order:
            fi = bottom[j]
            if all(not set(faces[fi]) & set(faces[g]) for g in chosen):
                chosen.append(fi)
                break
    return chosen


def build():
    eyes = [eyeball(c, r) for c, r in EYES]
    eye_faces = sum(len(f) for _, f in eyes)
    body_faces = F + 2 - eye_faces
    bv, bf = sp.extract(bust, (-56, -64, -44), (56, 66, 42), 0.55)
    print("bust extracted:", sp.topology(bf))
    bv, bf = sp.decimate(bv, bf, body_faces, "bust", length_weight=LENGTH_WEIGHT, min_aspect=6.0,
                         weight=importance)
    bv, bf = sp.relax(bv, bf, bust, density, iterations=RELAX_ITERS)
    # every face aims at the smooth surface's normal at its centre (the eyeballs at their own), so neighbouring
    # faces agree after rounding instead of each keeping its own facet's tilt
    scale = (np.array(HI, dtype=np.float64) - LO) / (bv.max(axis=0) - bv.min(axis=0))
    targets = sp._unit(sp.field_normals(bust, bv[bf].mean(axis=1)) / scale)
    verts, faces = bv, bf
    for ev, ef in eyes:
        faces = np.concatenate([faces, ef + len(verts)])
        verts = np.concatenate([verts, ev])
    verts = sp.fit_bounds(verts, LO, HI)
    targets = np.concatenate([targets, sp._unit(sp.face_normals(verts, faces[len(bf):]))])
    q = sp.quantize_near(verts, faces, LO, HI, radius=1.8, normal_cost=0.02, tangent_cost=0.001, sweeps=20,
                         targets=targets)
    faces = sp.flip_degenerate(q, verts, faces)
    holes = base_holes(q, faces)
    faces = np.delete(faces, holes, axis=0)
    print("final:", sp.topology(faces))
    return verts, q, faces


LENGTH_WEIGHT = float(os.environ.get("BUST_LENGTH_WEIGHT", "0.002"))
FACE_WEIGHT = float(os.environ.get("BUST_FACE_WEIGHT", "3"))
DENSITY_FACE = float(os.environ.get("BUST_DENSITY_FACE", "2.0"))
RELAX_ITERS = int(os.environ.get("BUST_RELAX", "10"))

if __name__ == "__main__":
    os.chdir(sp.REPO)
    verts, q, faces = build()
    print(sp.write_mesh("bust", q, faces))
