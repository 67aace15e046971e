#!/usr/bin/env python3
"""Writes data/cow.mesh: a standing cow, head towards -x, top towards -y.

Layout for the counts (V 1820, E 5440, F 3622): one closed body (legs, udder, head, ears and horns in a single
distance field) plus the tail as an open 7-sided tube whose root is buried in the rump and whose open tip points
down, so B = 14 and chi = 2.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sdf_pipeline as sp  # noqa: E402
from sdf_pipeline import capsule, ellipsoid, polyline, smin, sphere, subtract, union  # noqa: E402

V, E, F, SIZE, XR, YR, ZR = sp.compact.TARGETS["cow"]
LO, HI = (XR[0], YR[0], ZR[0]), (XR[1], YR[1], ZR[1])
TAIL_SIDES = 7


def leg(P, x, z, rear):
    if rear:
        # thigh, a hock that bends backwards, cannon and hoof
        thigh = ellipsoid(P, (x, -3, z), (9.5, 12, 6.2))
        upper = capsule(P, (x, 2, z), (x + 3, 21, z), 5.6, 3.9)
        lower = capsule(P, (x + 3, 21, z), (x + 1, 33, z), 3.5, 3.1)
        top = smin(thigh, upper, 3.0)
    else:
        top = capsule(P, (x, -4, z), (x, 18, z), 6.2, 4.1)
        lower = capsule(P, (x, 18, z), (x - 0.5, 33, z), 3.7, 3.2)
    hoof = capsule(P, (x - 0.5, 34.5, z), (x - 0.8, 36.5, z), 3.9, 4.1)
    return smin(smin(top, lower, 2.0), hoof, 1.5)


def head(P):
    skull = ellipsoid(P, (-47.5, -12, 0), (6.8, 7.2, 7.2))
    face = capsule(P, (-49, -9.5, 0), (-57.5, -1.5, 0), 6.0, 4.6)
    muzzle = ellipsoid(P, (-59, 0.5, 0), (4.6, 4.4, 5.6))
    h = smin(smin(skull, face, 3.0), muzzle, 2.5)
    nostrils = union(sphere(P, (-63.2, -0.2, 2.3), 1.3), sphere(P, (-63.2, -0.2, -2.3), 1.3))
    h = subtract(h, nostrils, 0.6)
    mouth = capsule(P, (-64, 3.2, -4), (-64, 3.2, 4), 0.7)
    h = subtract(h, mouth, 0.5)
    eyes = union(sphere(P, (-51.5, -11, 5.6), 1.8), sphere(P, (-51.5, -11, -5.6), 1.8))
    brow = union(sphere(P, (-50.5, -13.2, 5.0), 2.0), sphere(P, (-50.5, -13.2, -5.0), 2.0))
    return smin(smin(h, eyes, 0.8), brow, 1.5)


def ears_and_horns(P):
    parts = []
    for s in (1, -1):
        # ears stick out sideways and a little down and back, flattened front to back
        parts.append(sp.ellipsoid_rot(P, (-45.5, -13.5, s * 11.5), (1.6, 3.0, 5.8),
                                      [(0.96, 0.28, 0), (-0.26, 0.9, 0.35 * s), (0.1, -0.33 * s, 0.94)]))
        parts.append(polyline(P, [(-46.5, -16.5, s * 4.5), (-46.5, -19.5, s * 9.0), (-47.5, -24.0, s * 12.0),
                                  (-49.0, -27.0, s * 12.5)], [2.5, 2.1, 1.7, 1.4], k=0.8))
    return union(*parts)


def body(P):
    barrel = ellipsoid(P, (4, -6, 0), (31, 13, 13.0))
    chest = ellipsoid(P, (-22, -6, 0), (13.5, 13.5, 12.5))
    rump = ellipsoid(P, (28, -9, 0), (12.5, 11, 12.5))
    belly = ellipsoid(P, (2, 1.5, 0), (23, 10, 12.8))
    hooks = union(sphere(P, (27, -16, 9.5), 4.2), sphere(P, (27, -16, -9.5), 4.2))
    pins = union(sphere(P, (38, -15, 5), 3.0), sphere(P, (38, -15, -5), 3.0))
    withers = ellipsoid(P, (-20, -15, 0), (10, 5, 6))
    b = union(barrel, chest, rump, belly, k=6.0)
    b = smin(smin(b, hooks, 4.0), pins, 3.0)
    b = smin(b, withers, 5.0)
    neck = capsule(P, (-27, -9, 0), (-44, -11, 0), 9.5, 6.5)
    dewlap = ellipsoid(P, (-35, 1.5, 0), (9, 6, 3.8))
    b = smin(smin(b, neck, 5.0), dewlap, 4.0)
    b = smin(b, head(P), 3.0)
    b = smin(b, ears_and_horns(P), 1.2)
    udder = ellipsoid(P, (17, 5.5, 0), (7.5, 6, 7))
    teats = union(*[capsule(P, (x, 9, z), (x, 14, z), 1.7, 1.5) for x in (14, 20) for z in (-3, 3)])
    b = smin(b, smin(udder, teats, 1.2), 3.0)
    legs = union(*[leg(P, x, z, x > 0) for x in (-22, 28) for z in (-7.5, 7.5)])
    return smin(b, legs, 3.5)


def tail():
    # root buried in the rump, a gentle S down the back of the hocks, a tuft whose open end faces the ground
    pts = [(36, -15, 0), (40, -15.5, 0), (43, -12, 0), (44.5, -5, -0.3), (45, 2, -0.8), (44.6, 9, -1.2),
           (44.2, 15, -1.2), (44.3, 19, -1.0), (44.6, 22, -0.7), (44.8, 25, -0.5), (44.9, 27.5, -0.4),
           (45, 29.5, -0.3)]
    radii = [2.4, 2.4, 2.3, 2.2, 2.1, 2.0, 2.1, 2.7, 3.4, 3.7, 3.4, 2.6]
    return sp.tube(pts, radii, TAIL_SIDES)


def build():
    tv, tf = tail()
    body_faces = F - len(tf)
    bv, bf = sp.extract(body, (-72, -36, -26), (56, 45, 26), 0.5)
    print("body extracted:", sp.topology(bf))
    bv, bf = sp.decimate(bv, bf, body_faces, "cow", length_weight=LENGTH_WEIGHT, min_aspect=6.0)
    verts = np.concatenate([bv, tv])
    faces = np.concatenate([bf, tf + len(bv)])
    print("combined:", sp.topology(faces))
    verts = sp.fit_bounds(verts, LO, HI)
    q = sp.quantize(verts, faces, LO, HI)
    faces = sp.flip_degenerate(q, verts, faces)
    q = sp.quantize(verts, faces, LO, HI, extra=True)
    faces = sp.flip_degenerate(q, verts, faces)
    return verts, q, faces


LENGTH_WEIGHT = float(os.environ.get("COW_LENGTH_WEIGHT", "0.002"))

if __name__ == "__main__":
    os.chdir(sp.REPO)
    verts, q, faces = build()
    print(sp.write_mesh("cow", q, faces))
