"""The compact mesh format: encoding, decoding and the checks every shipped mesh must pass.

Layout (all 16-bit values little-endian, no padding):
    u16 V, u16 E, u16 F
    V x (u8 bx, u8 by, u8 bz)          coordinate = floor((b - 128) / 2), so -64..63
    E x (u16 vertex_a, u16 vertex_b)
    F x (u16 c0, u16 c1, u16 c2)
The edge list holds every undirected edge of the faces once, in order of first appearance when the faces are
walked in order with corners 0->1, 1->2, 2->0, keeping the direction of that first appearance.
"""
import struct


def coord_to_byte(c):
    """The smaller of the two bytes that decode to integer coordinate c (-64..63)."""
    if not -64 <= c <= 63:
        raise ValueError(f"coordinate {c} outside -64..63")
    return 2 * c + 128


def byte_to_coord(b):
    return (b - 128) >> 1


def edge_list(faces):
    seen = set()
    edges = []
    for f in faces:
        for a, b in ((f[0], f[1]), (f[1], f[2]), (f[2], f[0])):
            key = (min(a, b), max(a, b))
            if key not in seen:
                seen.add(key)
                edges.append((a, b))
    return edges


def encode(vertices, faces):
    """vertices: integer (x, y, z) triples in -64..63; faces: (c0, c1, c2) index triples, stored winding."""
    edges = edge_list(faces)
    out = bytearray(struct.pack("<HHH", len(vertices), len(edges), len(faces)))
    for v in vertices:
        out += bytes(coord_to_byte(int(c)) for c in v)
    for a, b in edges:
        out += struct.pack("<HH", a, b)
    for f in faces:
        out += struct.pack("<HHH", *f)
    return bytes(out)


def decode(data):
    v, e, f = struct.unpack_from("<HHH", data, 0)
    pos = 6
    verts = [tuple(byte_to_coord(b) for b in data[pos + 3 * i: pos + 3 * i + 3]) for i in range(v)]
    pos += 3 * v
    edges = [struct.unpack_from("<HH", data, pos + 4 * i) for i in range(e)]
    pos += 4 * e
    faces = [struct.unpack_from("<HHH", data, pos + 6 * i) for i in range(f)]
    pos += 6 * f
    if pos != len(data):
        raise ValueError(f"{len(data) - pos} bytes after the last face")
    return verts, edges, faces


def check(data, v, e, f, size, xr, yr, zr, max_valence=16):
    """Raise ValueError naming the first rule the mesh breaks; return a short summary otherwise."""
    verts, edges, faces = decode(data)
    problems = []
    if (len(verts), len(edges), len(faces)) != (v, e, f):
        problems.append(f"counts {len(verts)}/{len(edges)}/{len(faces)}, want {v}/{e}/{f}")
    if len(data) != size:
        problems.append(f"size {len(data)}, want {size}")
    for axis, want in zip("xyz", (xr, yr, zr)):
        i = "xyz".index(axis)
        got = (min(p[i] for p in verts), max(p[i] for p in verts)) if verts else None
        if got != tuple(want):
            problems.append(f"{axis} range {got}, want {tuple(want)}")
    if [tuple(x) for x in edges] != edge_list(faces):
        problems.append("edge list is not the first-appearance list of the faces")
    use = [0] * len(verts)
    for fc in faces:
        for c in fc:
            if c >= len(verts):
                problems.append(f"face index {c} out of range")
                break
            use[c] += 1
    if any(u == 0 for u in use):
        problems.append(f"{use.count(0)} unused vertices")
    if use and max(use) > max_valence:
        problems.append(f"a vertex in {max(use)} faces (max {max_valence})")
    if problems:
        raise ValueError("; ".join(problems))
    zero = sum(1 for fc in faces if _zero_area(verts, fc))
    return f"V={len(verts)} E={len(edges)} F={len(faces)} bytes={len(data)} zero-area={zero}"


def _zero_area(verts, fc):
    p0, p1, p2 = (verts[i] for i in fc)
    a = [p2[k] - p1[k] for k in range(3)]
    b = [p1[k] - p0[k] for k in range(3)]
    c = (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
    return c == (0, 0, 0)


def write(target, vertices, faces):
    """Encode, check against TARGETS[target] (raising on any broken rule), write data/<target>.mesh; return the
    check summary."""
    import os
    data = encode(vertices, faces)
    summary = check(data, *TARGETS[target])
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", target + ".mesh")
    with open(os.path.normpath(out), "wb") as f:
        f.write(data)
    return summary


# The rows every shipped mesh must meet: (file, V, E, F, bytes, x range, y range, z range).
TARGETS = {
    "face_mask": (430, 1234, 805, 11062, (-28, 16), (-30, 30), (-63, 31)),
    "cow": (1820, 5440, 3622, 48958, (-63, 46), (-29, 38), (-18, 18)),
    "teapot": (137, 376, 240, 3361, (-56, 63), (-34, 25), (-37, 37)),
    "bust": (2521, 7545, 5028, 67917, (-47, 46), (-56, 60), (-34, 33)),
}
