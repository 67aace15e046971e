// Surface normals, built once per model at start-up: integer vectors of length about 256.
#pragma once

#include "data/records.h"

namespace pocket3d {

// Scratch for build_vertex_normals: triangles per vertex. Its 8 bits are why a vertex may sit in at most
// 255 faces (the builders refuse models that need more).
const int max_faces_per_vertex = 255;
extern FixedArray<uint8_t, max_elements> vertex_face_counts;

Vec3 cross(const Vec3& a, const Vec3& b);
Vec3 normalise(const Vec3& v);
Vec3 negate(const Vec3& v);

// The normalised cross product of (p2 - p1) and (p1 - p0) per face, reversed when flip is 1.
void build_face_normals(Model& model, int32_t flip);
// The mean of the face normals at each vertex (the sum divided by the count first, then normalised).
void build_vertex_normals(Model& model);

}  // namespace pocket3d
