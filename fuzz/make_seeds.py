#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/: a few small valid models and a few damaged ones for each reader."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# A tetrahedron and a fan of 255 faces round one vertex (the most a vertex may be in).
TETRA_V = [(-20, -20, -20), (20, -20, 20), (-20, 20, 20), (20, 20, -20)]
TETRA_F = [(0, 1, 2), (0, 3, 1), (0, 2, 3), (1, 3, 2)]
TETRA_E = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)]
FAN_V = [(0, 0, 0)] + [(i % 64 - 32, (i * 7) % 64 - 32, (i * 13) % 64 - 32) for i in range(256)]
FAN_F = [(0, 1 + i, 2 + i) for i in range(255)]


def model_file(vertices, edges, faces, counts=None, raw=None):
    v, e, f = counts if counts else (len(vertices), len(edges), len(faces))
    out = struct.pack("<3i", v, e, f)
    for p in vertices:
        out += struct.pack("<3i", *(raw(c) if raw else c * 1024 + 65536 for c in p))
    for a, b in edges:
        out += struct.pack("<2i", a, b)
    for c in faces:
        out += struct.pack("<3i", *c)
    return out


def compact(vertices, edges, faces, counts=None):
    v, e, f = counts if counts else (len(vertices), len(edges), len(faces))
    out = struct.pack("<3H", v, e, f)
    for p in vertices:
        out += bytes((c * 2 + 128) & 0xFF for c in p)
    for a, b in edges:
        out += struct.pack("<2H", a, b)
    for c in faces:
        out += struct.pack("<3H", *c)
    return out


tetra = model_file(TETRA_V, TETRA_E, TETRA_F)
write("model_file", "tetrahedron.3do", tetra)
write("model_file", "fan255.3do", model_file(FAN_V, [], FAN_F))
write("model_file", "extreme_coordinates.3do",
      model_file(TETRA_V, TETRA_E, TETRA_F, raw=lambda c: [-2**31, 2**31 - 1, 65536][c % 3]))
write("model_file", "truncated.3do", tetra[:-5])
write("model_file", "header_only.3do", tetra[:12])
write("model_file", "short_header.3do", tetra[:7])
write("model_file", "negative_count.3do", model_file(TETRA_V, TETRA_E, TETRA_F, counts=(4, -6, 4)))
write("model_file", "huge_counts.3do", model_file(TETRA_V, TETRA_E, TETRA_F, counts=(65536, 2**31 - 1, 65536)))
write("model_file", "bad_index.3do", model_file(TETRA_V, TETRA_E, TETRA_F[:3] + [(0, 1, 4)]))
write("model_file", "fan256.3do", model_file(FAN_V, [], FAN_F + [(0, 3, 9)]))

tetra_c = compact(TETRA_V, TETRA_E, TETRA_F)
write("compact_mesh", "tetrahedron.mesh", tetra_c)
write("compact_mesh", "fan255.mesh", compact(FAN_V, [], FAN_F))
write("compact_mesh", "empty.mesh", compact([], [], []))
write("compact_mesh", "truncated.mesh", tetra_c[:-1])
write("compact_mesh", "short_header.mesh", tetra_c[:5])
write("compact_mesh", "huge_counts.mesh", compact(TETRA_V, TETRA_E, TETRA_F, counts=(65535, 65535, 65535)))
write("compact_mesh", "bad_edge.mesh", compact(TETRA_V, TETRA_E[:5] + [(2, 4)], TETRA_F))
write("compact_mesh", "fan256.mesh", compact(FAN_V, [], FAN_F + [(0, 3, 9)]))


# pocket3d-import's conversion (fuzz_import.cpp decodes these): options, then meshes of int16 points (times a
# power of two) with an attribute byte each, and triangles of u16 indices with a byte each.
def import_seed(flags, meshes, faces=None):
    out = bytes([flags, 30])
    if flags & 32:
        out += struct.pack("<H", faces)
    out += bytes([len(meshes) - 1])
    for points, triangles, exponent, copies in meshes:
        out += struct.pack("<2H", len(points), len(triangles)) + bytes([exponent + 8, copies])
        for p in points:
            out += struct.pack("<3h", *p) + bytes([0])
        for t in triangles:
            for i in t:
                out += struct.pack("<H", i) + bytes([0])
    return out


TETRA_IN = (TETRA_V, [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)], 0, 0)
FAN_IN = (FAN_V, FAN_F, 0, 0)
for slot in range(5):
    write("import", f"tetrahedron_slot{slot}", import_seed(slot, [TETRA_IN]))
write("import", "tetrahedron_as_is_huge", import_seed(8, [(TETRA_V, TETRA_IN[1], 12, 0)]))
write("import", "fan_compact", import_seed(2, [FAN_IN]))
write("import", "two_parts_creases", import_seed(16 + 3, [TETRA_IN, (TETRA_V, TETRA_F, 2, 1)]))
write("import", "fan_budget", import_seed(32 + 4, [FAN_IN], faces=40))
