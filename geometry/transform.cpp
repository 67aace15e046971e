#include "geometry/transform.h"

#include <cmath>

namespace pocket3d {

FixedArray<ViewVertex, max_elements> view_vertices;
FixedArray<ScreenPoint, max_elements> screen_points;

namespace {
// Only the first vertex_count entries belong to the model; counts are validated to fit at build time.
size_t used(int32_t count) { return static_cast<size_t>(clamp_int(count, 0, max_elements)); }

void translate(ViewVertex& v, const Vec3& t)
{
    v.x = wrap_add(v.x, t.x);
    v.y = wrap_add(v.y, t.y);
    v.z = wrap_add(v.z, t.z);
}

// A vertex behind the viewer (z <= 0) keeps its old screen point.
void project(const ViewVertex& v, ScreenPoint& p)
{
    if (v.z <= 0) return;
    p.x = wrap_add(shl(v.x, 8) / v.z, centre_x);
    p.y = wrap_add(shl(v.y, 8) / v.z, centre_y);
}

// One matrix entry: 256 x v, truncated, as one single-precision product.
int32_t matrix_entry(float v) { return trunc_to_int(v * 256.0f); }

ViewVertex view_vertex(const Vec3& p)
{
    const ViewVertex v = {p.x, p.y, p.z};
    return v;
}
}  // namespace

// Kept out of line so the only float work of a transform stays in one named place (the console has no FPU).
__attribute__((noinline)) Vec3 position_terms(const Model& model)
{
    return make_vec3(trunc_to_int(model.pos_x * 256.0f), trunc_to_int(model.pos_y * 256.0f),
                     trunc_to_int(model.pos_z * 256.0f));
}

RotationMatrix build_rotation_matrix(const Model& model)
{
    // Every product, sum and difference is one single-precision operation, in the grouping written.
    const float sx = std::sin(model.angle_x), cx = std::cos(model.angle_x);
    const float sy = std::sin(model.angle_y), cy = std::cos(model.angle_y);
    const float sz = std::sin(model.angle_z), cz = std::cos(model.angle_z);
    const float sxsy = sx * sy;
    const float cxsy = cx * sy;
    RotationMatrix r;
    r.m[0][0] = matrix_entry(cy * cz);
    r.m[0][1] = matrix_entry(cz * sxsy - cx * sz);
    r.m[0][2] = matrix_entry(cz * cxsy + sx * sz);
    r.m[1][0] = matrix_entry(cy * sz);
    r.m[1][1] = matrix_entry(cx * cz + sz * sxsy);
    r.m[1][2] = matrix_entry(sz * cxsy - cz * sx);
    r.m[2][0] = wrap_neg(matrix_entry(sy));
    r.m[2][1] = matrix_entry(cy * sx);
    r.m[2][2] = matrix_entry(cx * cy);
    return r;
}

void rotate_vertices(const Model& model)
{
    const RotationMatrix r = build_rotation_matrix(model);
    const size_t n = used(model.vertex_count);
    for (size_t i = 0; i < n; ++i) {
        const Vertex& v = model.vertices[i];
        view_vertices[i] = view_vertex(rotate(r, v.x, v.y, v.z));
    }
}

void translate_vertices(const Model& model)
{
    const Vec3 t = position_terms(model);
    const size_t n = used(model.vertex_count);
    for (size_t i = 0; i < n; ++i) translate(view_vertices[i], t);
}

void project_vertices(const Model& model)
{
    const size_t n = used(model.vertex_count);
    for (size_t i = 0; i < n; ++i) project(view_vertices[i], screen_points[i]);
}

// The three steps in one pass over the vertices: each vertex's result depends on that vertex alone, so this
// gives what rotate_vertices, translate_vertices and project_vertices give one after the other.
void transform_model(const Model& model)
{
    const RotationMatrix r = build_rotation_matrix(model);
    const Vec3 t = position_terms(model);
    const size_t n = used(model.vertex_count);
    for (size_t i = 0; i < n; ++i) {
        const Vertex& in = model.vertices[i];
        ViewVertex v = view_vertex(rotate(r, in.x, in.y, in.z));
        translate(v, t);
        view_vertices[i] = v;
        project(v, screen_points[i]);
    }
}

}  // namespace pocket3d
