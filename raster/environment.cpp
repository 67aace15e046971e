/*
 * Rotates a model's vertex normals into view space and turns their x and y into texture
 * coordinates, either in one combined pass or in two steps. In the two-step path the rotation must
 * come first, because compute_env_coords reads view_vertex_normals. The reference functions do the
 * same work in plain loops over arrays given by the caller.
 */
#include "raster/environment.h"

#include "geometry/fixed_point.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "raster/twins.h"

namespace pocket3d {

FixedArray<EnvCoord, max_elements> env_coords;

void env_coords_reference(const Vec3* normals, EnvCoord* out, uint32_t pairs)
{
    for (uint32_t i = 0; i < 2 * pairs; ++i) {
        out[i].u = env_coordinate(normals[i].x);
        out[i].v = env_coordinate(normals[i].y);
    }
}

void rotate_with_env_reference(const Vec3* in, Vec3* out, EnvCoord* env, uint32_t count, const RotationMatrix* r)
{
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = rotate(*r, in[i].x, in[i].y, in[i].z);
        env[i].u = env_coordinate(out[i].x);
        env[i].v = env_coordinate(out[i].y);
    }
}

void rotate_vertex_normals_and_env_coords(const Model& model)
{
    const size_t n = static_cast<size_t>(clamp_int(model.vertex_count, 0, max_elements));
    if (raster_twins) {
        // With no vertices there is no element 0 to take the address of below.
        if (n == 0) return;
        const RotationMatrix r = build_rotation_matrix(model);
        pocket3d_rotate_with_env(&model.vertex_normals[0], view_vertex_normals.data(), env_coords.data(),
                                 static_cast<uint32_t>(n), &r);
    } else {
        rotate_vertex_normals(model);
        compute_env_coords(model);
    }
}

void compute_env_coords(const Model& model)
{
    const size_t n = static_cast<size_t>(clamp_int(model.vertex_count, 0, max_elements));
    size_t i = 0;
    if (raster_twins && n >= 2) {
        pocket3d_env_coords(view_vertex_normals.data(), env_coords.data(), static_cast<uint32_t>(n / 2));
        // The twin works in pairs, so the loop below finishes an odd count: with n = 5 it handles
        // only index 4.
        i = n & ~static_cast<size_t>(1);
    }
    for (; i < n; ++i) {
        // A rotated x of 65536 gives 255, and -65536 gives |-1| = 1.
        env_coords[i].u = env_coordinate(view_vertex_normals[i].x);
        env_coords[i].v = env_coordinate(view_vertex_normals[i].y);
    }
}

}  // namespace pocket3d
