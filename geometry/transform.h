// Vertex transform: rotation by the model's angles, translation by its position, perspective projection.
#pragma once

#include <array>
#include <cstdint>

#include "model/records.h"

namespace pocket3d {

// 256 x the rotation Rz * Ry * Rx: entries with 8 fraction bits, -256..256.
struct RotationMatrix {
    std::int32_t m[3][3];
};

struct ViewVertex {
    std::int32_t x, y, z;   // model units with 8 fraction bits; z > 0 is in front, larger is farther
};

struct ScreenPoint {
    std::int32_t x, y;      // whole pixels, possibly far off screen
    std::uint16_t shade;    // vertex shade 0..255, written by compute_vertex_shades
};

inline constexpr int focal_length = 256;
inline constexpr int centre_x = 160;
inline constexpr int centre_y = 120;

// Written by transform_model for the model on show; read by the depth order and every render method.
// Entries past the model's vertex count keep what earlier frames left.
extern std::array<ViewVertex, max_elements> view_vertices;
extern std::array<ScreenPoint, max_elements> screen_points;

RotationMatrix build_rotation_matrix(const Model& model);
// The translation added to every rotated vertex: trunc(pos * 256) per axis, in single precision.
Vec3 position_terms(const Model& model);
void rotate_vertices(const Model& model);
void translate_vertices(const Model& model);
void project_vertices(const Model& model);
void transform_model(const Model& model);

// m * (x, y, z) in 32-bit wrapping arithmetic.
inline Vec3 rotate(const RotationMatrix& r, std::int32_t x, std::int32_t y, std::int32_t z);

}  // namespace pocket3d

#include "geometry/fixed_point.h"

namespace pocket3d {

inline Vec3 rotate(const RotationMatrix& r, std::int32_t x, std::int32_t y, std::int32_t z)
{
    auto row = [&](const std::int32_t (&m)[3]) {
        return wrap_add(wrap_add(wrap_mul(m[0], x), wrap_mul(m[1], y)), wrap_mul(m[2], z));
    };
    return {row(r.m[0]), row(r.m[1]), row(r.m[2])};
}

}  // namespace pocket3d
