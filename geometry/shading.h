// Normal transform and shade values: the model's normals rotated into view space (16 fraction bits) and the
// brightness 0..255 taken from their depth component.
#pragma once

#include "data/records.h"

namespace pocket3d {

// Written by the rotate/compute operations below for the model on show; read by the face loops, the
// environment coordinates and the triangle set-up. Entries past the model's counts keep older contents.
extern FixedArray<Vec3, max_elements> view_face_normals;
extern FixedArray<Vec3, max_elements> view_vertex_normals;
extern FixedArray<uint16_t, max_elements> face_shades;

void rotate_face_normals(const Model& model);
void rotate_vertex_normals(const Model& model);
void compute_face_shades(const Model& model);
void compute_vertex_shades(const Model& model);   // into screen_points[i].shade

// z >> 8, clamped to 0..255: a normal along +z (length 65536) is full brightness.
inline uint16_t shade_of(int32_t rotated_z)
{
    const int32_t s = rotated_z >> 8;
    return static_cast<uint16_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

}  // namespace pocket3d
