#include "geometry/transform.h"

#include <cmath>
#include <cstring>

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

typedef char angle_bits_fit_a_word[sizeof(CompileCheck<sizeof(float) == sizeof(uint32_t)>)];

// One matrix entry: 256 x v, truncated, as one single-precision product.
int32_t matrix_entry(float v) { return trunc_to_int(v * 256.0f); }

ViewVertex view_vertex(const Vec3& p)
{
    const ViewVertex v = {p.x, p.y, p.z};
    return v;
}

// The projection divides twice by the same z; one reciprocal of z serves both. z in 1024..2^31-1 is t * 2^s
// plus less than 2^s with t in 1024..2047; this table holds floor(2^32 / (t + 1)) at t - 1024, so shifting the
// entry right by s gives floor(2^(32-s) / (t + 1)): never above 2^32 / z, and close enough that one
// correction step makes the quotient exact whenever it is below 512.
const uint32_t recip_lo = 1024;
uint32_t recip_entries[recip_lo];
bool recip_filled = false;

const uint32_t* projection_reciprocals()
{
    if (!recip_filled) {
        for (uint32_t u = 0; u < recip_lo; ++u) {
            // 2^32 / d from (2^32 - 1) / d, one more when d divides 2^32.
            const uint32_t d = recip_lo + u + 1;
            recip_entries[u] = 0xFFFFFFFFu / d + (0xFFFFFFFFu % d == d - 1 ? 1u : 0u);
        }
        recip_filled = true;
    }
    return recip_entries;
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

#if defined(__arm__) && !defined(__thumb__)
// The fused pass in ARM code for the console: GCC cannot keep the matrix, the translation and the three
// pointers in registers around two divisions, so it reloads and spills on every vertex. Same arithmetic as
// transform_vertex; a vertex the reciprocal does not settle (z < 1024, a quotient of 512 or more) is handed
// back, unfinished, to the C++ below.
namespace {
struct TransformRun {
    int32_t rows[3][4];              // matrix row r, then the translation of coordinate r
    const uint32_t* reciprocals;     // the table above
    uint32_t shift;                  // s of the last vertex divided
    const Vertex* in;                // the next vertex, its view vertex and its screen point
    ViewVertex* view;
    ScreenPoint* screen;
    uint32_t count;                  // vertices left; nonzero on return when `in` needs the C++ path
};
typedef char run_layout_matches_the_assembly[sizeof(
    CompileCheck<sizeof(TransformRun) == 72 && sizeof(Vertex) == 16 && sizeof(ViewVertex) == 12 &&
                 sizeof(ScreenPoint) == 12>)];
}  // namespace

extern "C" void pocket3d_transform_run(TransformRun* run);

// r0 in, r1 view, r2 screen (+8), r3 count, lr the run; per vertex r4-r6 the model vertex, r7-r9 a matrix
// row, r10-r12 the view vertex, then r9 and r10 the screen point. The small factor of each product is in Rs,
// where the ARM9's multiplier stops early (the meshes' coordinates fit 8 bits).
__asm__(
    "    .pushsection .text\n"
    "    .align 2\n"
    "    .global pocket3d_transform_run\n"
    "    .hidden pocket3d_transform_run\n"
    "    .type pocket3d_transform_run, %function\n"
    "    .arm\n"
    "pocket3d_transform_run:\n"
    "    stmfd sp!, {r4-r11, lr}\n"
    "    mov lr, r0\n"
    "    add r0, lr, #56\n"
    "    ldmia r0, {r0-r3}\n"
    "    sub r2, r2, #4\n"                 // r2 runs 8 bytes into the screen point being written
    "    cmp r3, #0\n"
    "    beq 9f\n"
    "1:  ldmia r0, {r4-r6}\n"               // x y z
    "    ldmia lr!, {r7-r10}\n"             // row 0, tx
    "    add r2, r2, #12\n"                 // (in the slot where r10 is not ready yet)
    "    mla r10, r7, r4, r10\n"
    "    mla r10, r8, r5, r10\n"
    "    mla r10, r9, r6, r10\n"            // view x
    "    ldmia lr!, {r7-r9, r11}\n"         // row 1, ty
    "    add r0, r0, #16\n"                 // past the tag
    "    mla r11, r7, r4, r11\n"
    "    mla r11, r8, r5, r11\n"
    "    mla r11, r9, r6, r11\n"            // view y
    "    ldmia lr, {r7-r9, r12}\n"          // row 2, tz
    "    sub lr, lr, #32\n"
    "    mla r12, r7, r4, r12\n"
    "    mla r12, r8, r5, r12\n"
    "    mla r12, r9, r6, r12\n"            // view z
    "    stmia r1!, {r10-r12}\n"
    "    cmp r12, #0\n"
    "    ble 5f\n"                          // behind the viewer: the screen point stays
    "    ldr r5, [lr, #52]\n"               // s
    "    ldr r4, [lr, #48]\n"               // the table
    "    mov r6, r12, lsr r5\n"
    "    sub r6, r6, #1024\n"
    "    cmp r6, #1024\n"
    "    bhs 6f\n"                          // z >> s outside 1024..2047
    "2:  ldr r6, [r4, r6, lsl #2]\n"
    "    movs r7, r10, lsl #8\n"            // N: the sign of x << 8, kept until the quotient is signed
    "    rsbmi r7, r7, #0\n"
    "    mov r6, r6, lsr r5\n"              // the reciprocal
    "    umull r8, r9, r7, r6\n"
    "    mul r8, r12, r9\n"
    "    sub r7, r7, r8\n"                  // remainder of the estimate
    "    rsbmi r9, r9, #160\n"
    "    addpl r9, r9, #160\n"
    "    cmp r7, r12\n"
    "    bhs 7f\n"
    "3:  movs r7, r11, lsl #8\n"
    "    rsbmi r7, r7, #0\n"
    "    umull r8, r10, r7, r6\n"
    "    mul r8, r12, r10\n"
    "    sub r7, r7, r8\n"
    "    rsbmi r10, r10, #120\n"
    "    addpl r10, r10, #120\n"
    "    cmp r7, r12\n"
    "    bhs 8f\n"
    "4:  stmdb r2, {r9, r10}\n"           // one write-buffer entry
    "5:  subs r3, r3, #1\n"
    "    bne 1b\n"
    "9:  add r2, r2, #4\n"
    "    add lr, lr, #56\n"
    "    stmia lr, {r0-r3}\n"
    "    ldmfd sp!, {r4-r11, lr}\n"
    "    bx lr\n"
    "6:  cmp r6, #0\n"                      // a new octave: step s, or give up below z = 1024
    "    blt 10f\n"
    "    add r5, r5, #1\n"
    "    b 11f\n"
    "10: subs r5, r5, #1\n"
    "    bmi 12f\n"
    "11: mov r6, r12, lsr r5\n"
    "    sub r6, r6, #1024\n"
    "    cmp r6, #1024\n"
    "    bhs 6b\n"
    "    str r5, [lr, #52]\n"
    "    b 2b\n"
    "7:  sub r7, r7, r12\n"                 // the estimate was one short
    "    cmp r7, r12\n"
    "    bhs 12f\n"
    "    tst r10, #0x800000\n"
    "    subne r9, r9, #1\n"
    "    addeq r9, r9, #1\n"
    "    b 3b\n"
    "8:  sub r7, r7, r12\n"
    "    cmp r7, r12\n"
    "    bhs 12f\n"
    "    tst r11, #0x800000\n"
    "    subne r10, r10, #1\n"
    "    addeq r10, r10, #1\n"
    "    b 4b\n"
    "12: sub r0, r0, #16\n"                 // hand this vertex back
    "    sub r1, r1, #12\n"
    "    sub r2, r2, #12\n"
    "    b 9b\n"
    "    .size pocket3d_transform_run, .-pocket3d_transform_run\n"
    "    .popsection\n");
#endif

// The three steps in one pass over the vertices: each vertex's result depends on that vertex alone, so this
// gives what rotate_vertices, translate_vertices and project_vertices give one after the other.
void transform_model(const Model& model)
{
    const RotationMatrix r = build_rotation_matrix(model);
    const Vec3 t = position_terms(model);
    const size_t n = used(model.vertex_count);
#if defined(__arm__) && !defined(__thumb__)
    if (n == 0) return;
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
        pocket3d_transform_run(&run);
        if (run.count == 0) break;
        transform_vertex(r, t, *run.in, *run.view, *run.screen);
        ++run.in;
        ++run.view;
        ++run.screen;
        --run.count;
    }
#else
    // Where the CPU divides, the two divisions cost less than the reciprocal; the results are the same.
    for (size_t i = 0; i < n; ++i) transform_vertex(r, t, model.vertices[i], view_vertices[i], screen_points[i]);
#endif
}

}  // namespace pocket3d
