#include "geometry/transform.h"

#include "geometry/twins.h"

#include <cmath>
#include <cstring>

namespace pocket3d {

FixedArray<ViewVertex, max_elements> view_vertices;
FixedArray<ScreenPoint, max_elements> screen_points;

// The projection divides twice by the same z; one reciprocal of z serves both. z in 1024..2^31-1 is t * 2^s
// plus less than 2^s with t in 1024..2047; this table holds floor(2^32 / (t + 1)) at t - 1024, so shifting the
// entry right by s gives floor(2^(32-s) / (t + 1)): never above 2^32 / z, and close enough that one
// correction step makes the quotient exact whenever it is below 512.
namespace {
uint32_t projection_entries[1024];
bool projection_filled = false;
}  // namespace

void build_projection_reciprocals()
{
    for (uint32_t u = 0; u < 1024; ++u) {
        // 2^32 / d from (2^32 - 1) / d, one more when d divides 2^32.
        const uint32_t d = 1024 + u + 1;
        projection_entries[u] = 0xFFFFFFFFu / d + (0xFFFFFFFFu % d == d - 1 ? 1u : 0u);
    }
    projection_filled = true;
}

const uint32_t* projection_reciprocals()
{
    // Start-up fills it (build_tables); a caller that skipped start-up, a test say, gets it filled here.
    if (!projection_filled) build_projection_reciprocals();
    return projection_entries;
}

namespace {
const uint32_t recip_lo = 1024;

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

typedef char angle_bits_fit_a_word[sizeof(CompileCheck<sizeof(float) == sizeof(uint32_t)>)];

// One matrix entry: 256 x v, truncated, as one single-precision product.
int32_t matrix_entry(float v) { return trunc_to_int(v * 256.0f); }

ViewVertex view_vertex(const Vec3& p)
{
    const ViewVertex v = {p.x, p.y, p.z};
    return v;
}

// floor(2^32 / z) or a little below it, for z >= 1024. shift is the s of the previous call: neighbouring
// vertices mostly share it, so it is only stepped when z has left its octave.
uint32_t reciprocal_of(uint32_t z, uint32_t& shift)
{
    while ((z >> shift) >= 2 * recip_lo) ++shift;
    while ((z >> shift) < recip_lo) --shift;
    return projection_reciprocals()[(z >> shift) - recip_lo] >> shift;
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

// One coordinate of a view vertex from a row of the run: the matrix row times the vertex, plus the translation.
int32_t run_row(const int32_t (&row)[4], const Vertex& p)
{
    return wrap_add(wrap_add(wrap_add(wrap_mul(row[0], p.x), wrap_mul(row[1], p.y)), wrap_mul(row[2], p.z)), row[3]);
}

// One vertex of transform_model: rotated, translated and projected with the two divisions.
void transform_vertex(const RotationMatrix& r, const Vec3& t, const Vertex& in, ViewVertex& out, ScreenPoint& p)
{
    ViewVertex v = view_vertex(rotate(r, in.x, in.y, in.z));
    translate(v, t);
    out = v;
    project(v, p);
}
}  // namespace

bool projection_quotient(int32_t n, int32_t z, int32_t& q)
{
    if (z < static_cast<int32_t>(recip_lo)) return false;
    const uint32_t uz = static_cast<uint32_t>(z);
    uint32_t shift = 0;
    return quotient_from_reciprocal(n, uz, reciprocal_of(uz, shift), q);
}

void transform_run_reference(TransformRun* run)
{
    for (; run->count != 0; ++run->in, ++run->view, ++run->screen, --run->count) {
        const Vertex& p = *run->in;
        ViewVertex v;
        v.x = run_row(run->rows[0], p);
        v.y = run_row(run->rows[1], p);
        v.z = run_row(run->rows[2], p);
        *run->view = v;
        if (v.z <= 0) continue;
        const uint32_t z = static_cast<uint32_t>(v.z);
        if (z < recip_lo) return;
        uint32_t shift = run->shift;
        const uint32_t r = reciprocal_of(z, shift);
        run->shift = shift;
        int32_t qx, qy;
        if (!quotient_from_reciprocal(shl(v.x, 8), z, r, qx) || !quotient_from_reciprocal(shl(v.y, 8), z, r, qy))
            return;
        run->screen->x = wrap_add(qx, centre_x);
        run->screen->y = wrap_add(qy, centre_y);
    }
}

// Kept out of line so the only float work of a transform stays in one named place (the console has no FPU).
__attribute__((noinline)) Vec3 position_terms(const Model& model)
{
    return make_vec3(trunc_to_int(model.pos_x * 256.0f), trunc_to_int(model.pos_y * 256.0f),
                     trunc_to_int(model.pos_z * 256.0f));
}

RotationMatrix build_rotation_matrix(const Model& model)
{
    // The matrix depends on the three angles alone, and a frame asks for it up to three times (vertices, face
    // and vertex normals): the last one is kept, keyed by the angles' bits, so the soft-float work runs once.
    static uint32_t last_angles[3];
    static RotationMatrix last;
    static bool have_last = false;
    uint32_t angles[3];
    std::memcpy(&angles[0], &model.angle_x, sizeof(uint32_t));
    std::memcpy(&angles[1], &model.angle_y, sizeof(uint32_t));
    std::memcpy(&angles[2], &model.angle_z, sizeof(uint32_t));
    if (have_last && angles[0] == last_angles[0] && angles[1] == last_angles[1] && angles[2] == last_angles[2])
        return last;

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
    last = r;
    for (int k = 0; k < 3; ++k) last_angles[k] = angles[k];
    have_last = true;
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


namespace {
inline int64_t magnitude(int32_t v) { return v < 0 ? -static_cast<int64_t>(v) : v; }

// Every view coordinate is a matrix row times a vertex plus the translation, so it lies within the row's
// length times the vertex's (Cauchy-Schwarz) of the translation's; with every z at least z_min >= 1 and every
// x below 2^23 (x << 8 exact), |(x << 8) / z| <= x_max * 256 / z_min. No sum or product on the way leaves 32
// bits then.
bool faces_points_near(const RotationMatrix& r, const Vec3& t, int32_t extent)
{
    int64_t reach[3];
    for (int i = 0; i < 3; ++i) {
        uint64_t length = 0;   // below 3 * 2^62
        for (int j = 0; j < 3; ++j) length += static_cast<uint64_t>(magnitude(r.m[i][j]) * magnitude(r.m[i][j]));
        if (length >= static_cast<uint64_t>(1) << 60) return false;
        reach[i] = static_cast<int64_t>(ceil_sqrt(length)) * extent;
    }
    const int64_t z_min = static_cast<int64_t>(t.z) - reach[2], z_max = static_cast<int64_t>(t.z) + reach[2];
    const int64_t x_max = magnitude(t.x) + reach[0], y_max = magnitude(t.y) + reach[1];
    if (z_min < 1 || z_max > int32_max || x_max >= (1 << 23) || y_max >= (1 << 23)) return false;
    // floor(a / z_min) <= c exactly when a < (c + 1) * z_min: no 64-bit division.
    const int64_t near_limit = (1 << 14) - 1;
    return x_max * 256 < (near_limit - centre_x + 1) * z_min && y_max * 256 < (near_limit - centre_y + 1) * z_min;
}
}  // namespace

// The three steps in one pass over the vertices: each vertex's result depends on that vertex alone, so this
// gives what rotate_vertices, translate_vertices and project_vertices give one after the other.
bool transform_model(const Model& model)
{
    const RotationMatrix r = build_rotation_matrix(model);
    const Vec3 t = position_terms(model);
    const size_t n = used(model.vertex_count);
    const bool near = n != 0 && faces_points_near(r, t, model.corner_extent);
    if (!geometry_twins) {
        // Where the CPU divides, the two divisions cost less than the reciprocal; the results are the same.
        for (size_t i = 0; i < n; ++i) transform_vertex(r, t, model.vertices[i], view_vertices[i], screen_points[i]);
        return near;
    }
    if (n == 0) return near;
    TransformRun run;
    const int32_t terms[3] = {t.x, t.y, t.z};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) run.rows[row][col] = r.m[row][col];
        run.rows[row][3] = terms[row];
    }
    run.reciprocals = projection_reciprocals();
    run.shift = 6;   // the s of a z of 64..127 units, where the models lie
    run.in = &model.vertices[0];
    run.view = view_vertices.data();
    run.screen = screen_points.data();
    run.count = static_cast<uint32_t>(n);
    for (;;) {
        // The pass hands back the vertices its reciprocal does not settle: those take the two divisions.
        pocket3d_transform_run(&run);
        if (run.count == 0) break;
        transform_vertex(r, t, *run.in, *run.view, *run.screen);
        ++run.in;
        ++run.view;
        ++run.screen;
        --run.count;
    }
    return near;
}

}  // namespace pocket3d
