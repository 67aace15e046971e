#include "geometry/shading.h"

#include "geometry/fixed_point.h"
#include "geometry/transform.h"

namespace pocket3d {

FixedArray<Vec3, max_elements> view_face_normals;
FixedArray<Vec3, max_elements> view_vertex_normals;
FixedArray<uint16_t, max_elements> face_shades;

namespace {
size_t used(int32_t count) { return static_cast<size_t>(clamp_int(count, 0, max_elements)); }

void rotate_normals(const Model& model, const std::vector<Vec3>& normals, int32_t count,
                    FixedArray<Vec3, max_elements>& out)
{
    const RotationMatrix r = build_rotation_matrix(model);
    const size_t n = used(count);
    for (size_t i = 0; i < n; ++i) out[i] = rotate(r, normals[i].x, normals[i].y, normals[i].z);
}
}  // namespace

void rotate_face_normals(const Model& model)
{
    rotate_normals(model, model.face_normals, model.face_count, view_face_normals);
}

void rotate_vertex_normals(const Model& model)
{
    rotate_normals(model, model.vertex_normals, model.vertex_count, view_vertex_normals);
}

void compute_face_shades(const Model& model)
{
    const size_t n = used(model.face_count);
    for (size_t i = 0; i < n; ++i) face_shades[i] = shade_of(view_face_normals[i].z);
}

void compute_vertex_shades(const Model& model)
{
    const size_t n = used(model.vertex_count);
    for (size_t i = 0; i < n; ++i) screen_points[i].shade = shade_of(view_vertex_normals[i].z);
}

}  // namespace pocket3d
