// Vertex transform: rotation by the model's angles, translation by its position, perspective projection.
#pragma once

#include "geometry/fixed_point.h"
#include "data/records.h"

namespace pocket3d {

// 256 x the rotation Rz * Ry * Rx: entries with 8 fraction bits, -256..256.
struct RotationMatrix {
    int32_t m[3][3];
};

struct ViewVertex {
    int32_t x, y, z;   // model units with 8 fraction bits; z > 0 is in front, larger is farther
};

struct ScreenPoint {
    int32_t x, y;      // whole pixels, possibly far off screen
    uint16_t shade;    // vertex shade 0..255, written by compute_vertex_shades
};

const int focal_length = 256;
const int centre_x = 160;
const int centre_y = 120;

// Written by transform_model for the model on show; read by the depth order and every render method.
// Entries past the model's vertex count keep what earlier frames left.
extern FixedArray<ViewVertex, max_elements> view_vertices;
extern FixedArray<ScreenPoint, max_elements> screen_points;

// Fills the table of reciprocals the projection divides by (geometry/twins.h: projection_reciprocals), at
// start-up, so that no frame pays for it.
void build_projection_reciprocals();

RotationMatrix build_rotation_matrix(const Model& model);
// The translation added to every rotated vertex: trunc(pos * 256) per axis, in single precision.
Vec3 position_terms(const Model& model);
void rotate_vertices(const Model& model);
void translate_vertices(const Model& model);
void project_vertices(const Model& model);
// Returns whether every screen point the model's faces name lies within -2^14..2^14-1 in x and y, by a bound
// from the pose and the model's corner_extent (false when the bound does not settle it): then the facing
// test needs no far form for any face this frame.
bool transform_model(const Model& model);

// n / z (z > 0, truncating) as transform_model's projection finds it from one reciprocal of z shared by both
// coordinates: true with the exact quotient when z >= 1024 and |n| / z < 512 (and sometimes beyond), false
// when transform_model divides instead.
bool projection_quotient(int32_t n, int32_t z, int32_t& q);

// One row of the matrix times (x, y, z) in 32-bit wrapping arithmetic.
inline int32_t rotate_row(const int32_t (&m)[3], int32_t x, int32_t y, int32_t z)
{
    return wrap_add(wrap_add(wrap_mul(m[0], x), wrap_mul(m[1], y)), wrap_mul(m[2], z));
}

// m * (x, y, z) in 32-bit wrapping arithmetic.
inline Vec3 rotate(const RotationMatrix& r, int32_t x, int32_t y, int32_t z)
{
    return make_vec3(rotate_row(r.m[0], x, y, z), rotate_row(r.m[1], x, y, z), rotate_row(r.m[2], x, y, z));
}

}  // namespace pocket3d
