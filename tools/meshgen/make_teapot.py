"""Builds data/teapot.mesh: the classic teapot, tessellated from Newell's Bezier patches at 240 faces.

Layout that lands on 137 vertices / 376 edges / 240 faces: the body and lid are one closed surface of
revolution, 16 segments around, a pole on the knob, 6 rings and a pole in the middle of the bottom (98 vertices,
192 faces), with a seam along half of the ring on the bottom plane (its 7 inner vertices doubled: 16 border
edges whose two sides coincide, so nothing shows through). The spout and the handle are open tubes of 4 rings
of 4 (16 vertices, 24 faces each) whose inner ends sit inside the body; the spout is open at its tip, as a real
one is. Stored lid towards -y, spout towards +x, wound outwards.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compact  # noqa: E402

# Newell's published control points, in his units (z up, spout towards +x); the same numbers ship in Debian,
# e.g. geomview's geom/teapot.bez (scaled there by 1/4 and shifted). The body and lid patches are surfaces of
# revolution, so their profiles at y = 0 are enough: (radius, height), top to bottom.
LID_TOP = [(0.0, 3.15), (0.8, 3.15), (0.0, 2.85), (0.2, 2.7)]
LID_BOTTOM = [(0.2, 2.7), (0.4, 2.55), (1.3, 2.55), (1.3, 2.4)]
RIM = [(1.4, 2.4), (1.3375, 2.53125), (1.4375, 2.53125), (1.5, 2.4)]
BODY_UPPER = [(1.5, 2.4), (1.75, 1.875), (2.0, 1.35), (2.0, 0.9)]
BODY_LOWER = [(2.0, 0.9), (2.0, 0.45), (1.5, 0.225), (1.5, 0.15)]
# The bottom patch added to the set later (Crow's 32-patch version): from the base rim down and in to the centre.
BOTTOM = [(1.5, 0.15), (1.5, 0.075), (1.425, 0.0), (0.0, 0.0)]
# The flat part of the bottom, from where the bottom patch meets the plane in to the centre.
BASE = [(1.425, 0.0), (0.95, 0.0), (0.475, 0.0), (0.0, 0.0)]
# Handle and spout: the y >= 0 half of each patch (the other half is its mirror), rows along the part, each
# row a cross-section from v = 0 to v = 1, points (x, y, z).
HANDLE = [
    [[(-1.6, 0, 2.025), (-1.6, 0.3, 2.025), (-1.5, 0.3, 2.25), (-1.5, 0, 2.25)],
     [(-2.3, 0, 2.025), (-2.3, 0.3, 2.025), (-2.5, 0.3, 2.25), (-2.5, 0, 2.25)],
     [(-2.7, 0, 2.025), (-2.7, 0.3, 2.025), (-3.0, 0.3, 2.25), (-3.0, 0, 2.25)],
     [(-2.7, 0, 1.8), (-2.7, 0.3, 1.8), (-3.0, 0.3, 1.8), (-3.0, 0, 1.8)]],
    [[(-2.7, 0, 1.8), (-2.7, 0.3, 1.8), (-3.0, 0.3, 1.8), (-3.0, 0, 1.8)],
     [(-2.7, 0, 1.575), (-2.7, 0.3, 1.575), (-3.0, 0.3, 1.35), (-3.0, 0, 1.35)],
     [(-2.5, 0, 1.125), (-2.5, 0.3, 1.125), (-2.65, 0.3, 0.9375), (-2.65, 0, 0.9375)],
     [(-2.0, 0, 0.9), (-2.0, 0.3, 0.9), (-1.9, 0.3, 0.6), (-1.9, 0, 0.6)]],
]
SPOUT = [
    [[(1.7, 0, 1.425), (1.7, 0.66, 1.425), (1.7, 0.66, 0.6), (1.7, 0, 0.6)],
     [(2.6, 0, 1.425), (2.6, 0.66, 1.425), (3.1, 0.66, 0.825), (3.1, 0, 0.825)],
     [(2.3, 0, 2.1), (2.3, 0.25, 2.1), (2.4, 0.25, 2.025), (2.4, 0, 2.025)],
     [(2.7, 0, 2.4), (2.7, 0.25, 2.4), (3.3, 0.25, 2.4), (3.3, 0, 2.4)]],
    [[(2.7, 0, 2.4), (2.7, 0.25, 2.4), (3.3, 0.25, 2.4), (3.3, 0, 2.4)],
     [(2.8, 0, 2.475), (2.8, 0.25, 2.475), (3.525, 0.25, 2.49375), (3.525, 0, 2.49375)],
     [(2.9, 0, 2.475), (2.9, 0.15, 2.475), (3.45, 0.15, 2.5125), (3.45, 0, 2.5125)],
     [(2.8, 0, 2.4), (2.8, 0.15, 2.4), (3.2, 0.15, 2.4), (3.2, 0, 2.4)]],
]

SEGMENTS = 16
# The knob is 6 grid units across: a little wider keeps its two bands from collapsing on the grid.
KNOB_WIDEN = 1.2
# The widest ring sits between two long chords that would cut inside the curve: pushed out this much, the
# chords cross it instead and the silhouette keeps its round belly.
BULGE = 1.035
# Where the rings sit, as (curve, parameter, radial scale), from the knob's pole to the bottom's. Two face bands
# on the knob (pole, its widest edge, its neck) so it reads as a knob rather than a spike, one band of lid whose
# outer ring is snapped onto the rim, two bands of body (rim to the widest ring, widest ring to the rounded foot:
# the placement that keeps the profile closest to the curves), then the bottom closed in two steps: a band from
# the foot to a ring on the bottom plane, and a fan from there to the centre.
BODY_RINGS = [(LID_TOP, 0.0, 1.0), (LID_TOP, 0.42, KNOB_WIDEN), (LID_TOP, 1.0, KNOB_WIDEN), (RIM, 0.5, 1.0),
              (BODY_LOWER, 0.0, BULGE), (BOTTOM, 0.2, 1.0), (BASE, 0.45, 1.0), (BASE, 1.0, 1.0)]
# The counts need 32 border edges. 16 of them are a seam along half of the ring on the bottom plane: its 7 inner
# vertices are doubled, the fan uses the copies. The two sides coincide, and every face next to it lies in the
# plane or close to it, so neither a hole nor a change of shading shows. The tubes' open ends are the other 16.
SEAM_RING = 5
SEAM_SEGMENTS = range(4, 12)
# Rings along the tubes as (patch, u); the spout ends at the top of its flared lip.
HANDLE_RINGS = [(0, 0.0), (0, 0.65), (1, 0.35), (1, 1.0)]
SPOUT_RINGS = [(0, 0.0), (0, 0.45), (0, 0.85), (1, 0.3)]
# Tube cross-sections are 4-sided, inscribed in the round ones: widen them so they keep their apparent weight.
TUBE_WIDEN = 1.3
# Pull the tubes' inner ends this far further into the body so their open borders stay hidden.
SINK = 0.12

TARGET = "teapot"


def bezier(p, t):
    s = 1.0 - t
    w = (s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t)
    return tuple(sum(wi * pi[k] for wi, pi in zip(w, p)) for k in range(len(p[0])))


def patch_point(rows, u, v):
    return bezier([bezier(r, v) for r in rows], u)


def to_model(p):
    """Newell (x, y, z up) -> ours: x stays, lid towards -y, a proper rotation so winding is kept."""
    x, y, z = p
    return (x, -z, y)


def body():
    profile = []
    for curve, t, scale in BODY_RINGS:
        r, h = bezier(curve, t)
        profile.append((r * scale, h))
    verts = [to_model((0.0, 0.0, profile[0][1]))]
    for r, h in profile[1:-1]:
        for k in range(SEGMENTS):
            a = 2 * math.pi * k / SEGMENTS
            verts.append(to_model((r * math.cos(a), r * math.sin(a), h)))
    verts.append(to_model((0.0, 0.0, profile[-1][1])))
    rings = len(profile) - 2
    ring = lambda i, k: 1 + i * SEGMENTS + k % SEGMENTS
    faces = [(0, ring(0, k + 1), ring(0, k)) for k in range(SEGMENTS)]
    for i in range(rings - 1):
        for k in range(SEGMENTS):
            a, b, c, d = ring(i, k), ring(i, k + 1), ring(i + 1, k), ring(i + 1, k + 1)
            faces += [(a, b, c), (b, d, c)]
    faces += [(ring(rings - 1, k), ring(rings - 1, k + 1), len(verts) - 1) for k in range(SEGMENTS)]
    return verts, faces


def cut_seam(verts, faces, body_count):
    """Opens the seam: each vertex inside the seam's run of the ring gets a twin at the same place, which the
    faces below the ring use; the run's two end vertices stay shared, so the surface stays in one piece."""
    first = 1 + SEAM_RING * SEGMENTS
    inner = [first + k for k in list(SEAM_SEGMENTS)[1:]]
    twin = {}
    for i in inner:
        twin[i] = len(verts)
        verts.append(verts[i])
    below = lambda fc: any(first + SEGMENTS <= i < body_count for i in fc)
    return verts, [tuple(twin.get(i, i) for i in fc) if below(fc) else fc for fc in faces]


def tube(patches, rings, base):
    """A 4-sided open tube: per ring the points at v = 0, the +y side (v = 1/2), v = 1 and the mirrored side."""
    verts, centres = [], []
    for n, (pi, u) in enumerate(rings):
        rows = patches[pi]
        a, s, b = (patch_point(rows, u, v) for v in (0.0, 0.5, 1.0))
        c = tuple((a[k] + b[k]) / 2 for k in range(3))
        if n in (0, len(rings) - 1):    # sink the inner end towards the axis
            rr = math.hypot(c[0], c[1])
            c = (c[0] * (rr - SINK) / rr, c[1], c[2])
        ring = [a, s, b, (s[0], -s[1], s[2])]
        mid = [(a[k] + b[k]) / 2 for k in range(3)]
        for p in ring:
            q = tuple(c[k] + TUBE_WIDEN * (p[k] - mid[k]) for k in range(3))
            verts.append(to_model(q))
        centres.append(to_model(c))
    faces = []
    for i in range(len(rings) - 1):
        for k in range(4):
            a, b = base + 4 * i + k, base + 4 * i + (k + 1) % 4
            faces += [(a, b, a + 4), (b, b + 4, a + 4)]
    return verts, faces, centres


def sub(a, b):
    return [a[k] - b[k] for k in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[k] * b[k] for k in range(3))


def outward(p0, p1, p2):
    return cross(sub(p2, p1), sub(p1, p0))


def build():
    verts, faces = body()
    # Each face's reference point, from which "outward" points away: the axis for the body, a point on the axis
    # above the face for the bottom's band and fan (they face down), the ring centres for the tubes.
    bottom = 3 * SEGMENTS
    refs = [lambda c: (0.0, c[1], 0.0)] * (len(faces) - bottom) + [lambda c: (0.0, c[1] - 1.0, 0.0)] * bottom
    for patches, rings in ((SPOUT, SPOUT_RINGS), (HANDLE, HANDLE_RINGS)):
        v, f, centres = tube(patches, rings, len(verts))
        base = len(verts)
        for fc in f:
            ring_i = (min(fc) - base) // 4
            mid = [(centres[ring_i][k] + centres[ring_i + 1][k]) / 2 for k in range(3)]
            refs.append(lambda c, m=mid: m)
        verts += v
        faces += f
    flipped = 0
    for fc, ref in zip(faces, refs):
        p = [verts[i] for i in fc]
        c = [sum(q[k] for q in p) / 3 for k in range(3)]
        if dot(outward(*p), sub(c, ref(c))) <= 0:
            flipped += 1
    if flipped:
        raise SystemExit(f"{flipped} faces wound inwards")
    return verts, faces


def fit(verts, ranges):
    """Stretch each axis linearly onto its exact target range (unrounded)."""
    out = [list(v) for v in verts]
    for axis, (lo, hi) in enumerate(ranges):
        vals = [v[axis] for v in verts]
        a, b = min(vals), max(vals)
        print(f"  axis {'xyz'[axis]}: {(hi - lo) / (b - a):.2f} grid units per teapot unit")
        for v in out:
            t = (v[axis] - a) / (b - a)
            v[axis] = lo if t <= 0 else hi if t >= 1 else lo + t * (hi - lo)
    return out


def unit(n):
    ln = math.sqrt(dot(n, n))
    return [c / ln for c in n] if ln > 0 else None


def quantise(pos, faces, sweeps=8):
    """Floor or ceil each coordinate, choosing per vertex the corner of its grid cell that keeps the faces
    around it closest to their unrounded normals; a zero-area face costs most."""
    ref = [unit(outward(*(pos[i] for i in fc))) for fc in faces]
    around = [[] for _ in pos]
    for j, fc in enumerate(faces):
        for i in fc:
            around[i].append(j)
    q = [[math.floor(c + 0.5) for c in p] for p in pos]
    options = []
    for p in pos:
        axes = [sorted({math.floor(c), math.ceil(c)}) for c in p]
        options.append([[x, y, z] for x in axes[0] for y in axes[1] for z in axes[2]])

    def cost(js):
        total = 0.0
        for j in js:
            n = unit(outward(*(q[i] for i in faces[j])))
            total += 4.0 if n is None else 1.0 - dot(n, ref[j])
        return total

    for _ in range(sweeps):
        changed = 0
        for i in range(len(pos)):
            keep = q[i]
            best, best_cost = keep, cost(around[i])
            for opt in options[i]:
                q[i] = opt
                c = cost(around[i])
                if c < best_cost - 1e-12:
                    best, best_cost = opt, c
            changed += best != keep
            q[i] = best
        if not changed:
            break
    return [tuple(int(c) for c in v) for v in q]


def main():
    verts, faces = build()
    row = compact.TARGETS[TARGET]
    # Rounded before the seam is cut, so the two sides of the seam land on the same grid points.
    iv, faces = cut_seam(quantise(fit(verts, row[4:]), faces), faces, 2 + (len(BODY_RINGS) - 2) * SEGMENTS)
    print("teapot:", compact.write(TARGET, iv, faces))


if __name__ == "__main__":
    main()
