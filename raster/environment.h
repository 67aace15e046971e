// Environment mapping: per-vertex texture coordinates from the rotated vertex normals.
#pragma once

#include "data/records.h"

namespace pocket3d {

struct EnvCoord {
    int32_t u, v;   // 0..255
};

// Written by compute_env_coords in the environment-mapped methods; read by their face loops.
extern FixedArray<EnvCoord, max_elements> env_coords;

// u = |(nx >> 9) + 127| & 0xFF, v likewise from ny: a normal facing the viewer lands on (127, 127).
inline int32_t env_coordinate(int32_t n)
{
    const int32_t c = (n >> 9) + 127;
    return (c < 0 ? -c : c) & 0xFF;
}

void compute_env_coords(const Model& model);

// rotate_vertex_normals and then compute_env_coords, with their results, in one pass over the vertices on the
// console. The environment methods call it before the depth sort, which reads neither array.
void rotate_vertex_normals_and_env_coords(const Model& model);

}  // namespace pocket3d
