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

// The projection divides twice by the same z; one reciprocal of z serves both. z in 1024..2^31-1 is t * 2^s
// plus less than 2^s with t in 1024..2047; this table holds floor(2^42 / (t + 1)) at t - 1024, so shifting the
// entry right by s + 10 gives floor(2^(32-s) / (t + 1)): never above 2^32 / z, and close enough that one
// correction step makes the quotient exact whenever it is below 512.
const int recip_bits = 10;
const uint32_t recip_lo = 1u << recip_bits;
uint32_t recip_entries[recip_lo];
bool recip_filled = false;

const uint32_t* projection_reciprocals()
{
    if (!recip_filled) {
        for (uint32_t u = 0; u < recip_lo; ++u) {
            // 2^42 / d as two 16-bit digits of long division, in 32-bit arithmetic.
            const uint32_t d = recip_lo + u + 1;
            const uint32_t high = (1u << 26) / d;
            const uint32_t rest = (1u << 26) % d;
            recip_entries[u] = (high << 16) | ((rest << 16) / d);
        }
        recip_filled = true;
    }
    return recip_entries;
}

// floor(2^32 / z) or a little below it, for z >= 1024.
uint32_t reciprocal_of(uint32_t z)
{
    uint32_t s = 0;
    while ((z >> s) >= 2 * recip_lo) ++s;
    return projection_reciprocals()[(z >> s) - recip_lo] >> (s + recip_bits);
}

// n / z from the reciprocal r of z: the estimate floor(|n| r / 2^32) is the quotient or one below it when the
// quotient is below 512; false when one step does not settle it.
bool quotient_from_reciprocal(int32_t n, uint32_t z, uint32_t r, int32_t& q)
{
    const uint32_t a = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    uint32_t e = static_cast<uint32_t>((static_cast<uint64_t>(a) * r) >> 32);
    uint32_t rest = a - e * z;
    if (rest >= z) {
        rest -= z;
        ++e;
        if (rest >= z) return false;
    }
    q = n < 0 ? wrap_neg(static_cast<int32_t>(e)) : static_cast<int32_t>(e);
    return true;
}

// project() with the reciprocal where it settles both quotients, the divisions where it does not.
void project_fast(const ViewVertex& v, ScreenPoint& p)
{
    if (v.z <= 0) return;
    const uint32_t z = static_cast<uint32_t>(v.z);
    if (z >= recip_lo) {
        const uint32_t r = reciprocal_of(z);
        int32_t qx, qy;
        if (quotient_from_reciprocal(shl(v.x, 8), z, r, qx) && quotient_from_reciprocal(shl(v.y, 8), z, r, qy)) {
            p.x = wrap_add(qx, centre_x);
            p.y = wrap_add(qy, centre_y);
            return;
        }
    }
    project(v, p);
}

// One vertex of transform_model.
void transform_vertex(const RotationMatrix& r, const Vec3& t, const Vertex& in, ViewVertex& out, ScreenPoint& p)
{
    ViewVertex v = view_vertex(rotate(r, in.x, in.y, in.z));
    translate(v, t);
    out = v;
    project_fast(v, p);
}
}  // namespace

bool projection_quotient(int32_t n, int32_t z, int32_t& q)
{
    if (z < static_cast<int32_t>(recip_lo)) return false;
    const uint32_t uz = static_cast<uint32_t>(z);
    return quotient_from_reciprocal(n, uz, reciprocal_of(uz), q);
}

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
    for (size_t i = 0; i < n; ++i) transform_vertex(r, t, model.vertices[i], view_vertices[i], screen_points[i]);
}

}  // namespace pocket3d
