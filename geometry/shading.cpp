#include "geometry/shading.h"

#include "geometry/fixed_point.h"
#include "geometry/transform.h"

namespace pocket3d {

FixedArray<Vec3, max_elements> view_face_normals;
FixedArray<Vec3, max_elements> view_vertex_normals;
FixedArray<uint16_t, max_elements> face_shades;

namespace {
size_t used(int32_t count) { return static_cast<size_t>(clamp_int(count, 0, max_elements)); }
}  // namespace

#if defined(__arm__) && !defined(__thumb__)
// The rotation in ARM code for the console: nine multiplies a normal and nothing spilled. Rows 0 and 1 of the
// matrix stay in registers, row 2 is read from the stack, so there is room for the normal and both pointers.
extern "C" void pocket3d_rotate_normals(const Vec3* in, Vec3* out, uint32_t count, const RotationMatrix* r);

// r0 in, r1 out, r2 the end of in, r8-r12 and lr rows 0 and 1, [sp] row 2; r5-r7 the normal, r3-r5 the result.
__asm__(
    "    .pushsection .text\n"
    "    .align 2\n"
    "    .global pocket3d_rotate_normals\n"
    "    .hidden pocket3d_rotate_normals\n"
    "    .type pocket3d_rotate_normals, %function\n"
    "    .arm\n"
    "pocket3d_rotate_normals:\n"
    "    stmfd sp!, {r4-r11, lr}\n"
    "    add r4, r3, #24\n"
    "    ldmia r4, {r4-r6}\n"
    "    stmfd sp!, {r4-r6}\n"
    "    ldmia r3, {r8-r12, lr}\n"
    "    tst r2, #1\n"
    "    add r2, r2, r2, lsl #1\n"
    "    add r2, r0, r2, lsl #2\n"
    "    bne 2f\n"                         // an odd count starts with the second copy
    "    cmp r0, r2\n"
    "    beq 3f\n"
    "1:\n"                                 // two normals a pass
    "    ldmia r0!, {r5-r7}\n"
    "    mul r3, r8, r5\n"
    "    mla r3, r9, r6, r3\n"
    "    mla r3, r10, r7, r3\n"
    "    mul r4, r11, r5\n"
    "    str r3, [r1], #4\n"
    "    ldr r3, [sp]\n"
    "    mla r4, r12, r6, r4\n"
    "    mul r5, r3, r5\n"
    "    ldr r3, [sp, #4]\n"
    "    mla r4, lr, r7, r4\n"
    "    mla r5, r3, r6, r5\n"
    "    ldr r3, [sp, #8]\n"
    "    mla r5, r3, r7, r5\n"
    "    stmia r1!, {r4, r5}\n"
    "2:\n"
    "    ldmia r0!, {r5-r7}\n"
    "    mul r3, r8, r5\n"
    "    mla r3, r9, r6, r3\n"
    "    mla r3, r10, r7, r3\n"
    "    mul r4, r11, r5\n"
    "    str r3, [r1], #4\n"
    "    ldr r3, [sp]\n"
    "    mla r4, r12, r6, r4\n"
    "    mul r5, r3, r5\n"
    "    ldr r3, [sp, #4]\n"
    "    mla r4, lr, r7, r4\n"
    "    mla r5, r3, r6, r5\n"
    "    ldr r3, [sp, #8]\n"
    "    cmp r0, r2\n"
    "    mla r5, r3, r7, r5\n"
    "    stmia r1!, {r4, r5}\n"
    "    bne 1b\n"
    "3:  add sp, sp, #12\n"
    "    ldmfd sp!, {r4-r11, lr}\n"
    "    bx lr\n"
    "    .size pocket3d_rotate_normals, .-pocket3d_rotate_normals\n"
    "    .popsection\n");
#endif

namespace {
void rotate_normals(const Model& model, const std::vector<Vec3>& normals, int32_t count,
                    FixedArray<Vec3, max_elements>& out)
{
    const RotationMatrix r = build_rotation_matrix(model);
    const size_t n = used(count);
#if defined(__arm__) && !defined(__thumb__)
    if (n > 0) pocket3d_rotate_normals(&normals[0], out.data(), static_cast<uint32_t>(n), &r);
#else
    for (size_t i = 0; i < n; ++i) out[i] = rotate(r, normals[i].x, normals[i].y, normals[i].z);
#endif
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

#if defined(__arm__) && !defined(__thumb__)
// Shades of two normals a pass in ARM code for the console: the z of each normal (12 bytes apart) shifted,
// clamped by conditional moves and stored as a halfword `stride` bytes after the last.
extern "C" void pocket3d_shades(const int32_t* first_z, uint16_t* out, uint32_t pairs, uint32_t stride);

__asm__(
    "    .pushsection .text\n"
    "    .align 2\n"
    "    .global pocket3d_shades\n"
    "    .hidden pocket3d_shades\n"
    "    .type pocket3d_shades, %function\n"
    "    .arm\n"
    "pocket3d_shades:\n"
    "    str r4, [sp, #-4]!\n"
    "1:  ldr r12, [r0], #12\n"
    "    ldr r4, [r0], #12\n"
    "    movs r12, r12, asr #8\n"
    "    movmi r12, #0\n"
    "    cmp r12, #255\n"
    "    movgt r12, #255\n"
    "    movs r4, r4, asr #8\n"
    "    movmi r4, #0\n"
    "    cmp r4, #255\n"
    "    movgt r4, #255\n"
    "    strh r12, [r1], r3\n"
    "    strh r4, [r1], r3\n"
    "    subs r2, r2, #1\n"
    "    bne 1b\n"
    "    ldr r4, [sp], #4\n"
    "    bx lr\n"
    "    .size pocket3d_shades, .-pocket3d_shades\n"
    "    .popsection\n");

#ifdef __ARMEB__
const bool little_endian = false;
#else
const bool little_endian = true;
#endif

// The same for a word-aligned run of face shades: each pair is packed into one word store, so the write buffer
// takes one entry for two shades.
extern "C" void pocket3d_packed_shades(const int32_t* first_z, uint16_t* out, uint32_t pairs);

__asm__(
    "    .pushsection .text\n"
    "    .align 2\n"
    "    .global pocket3d_packed_shades\n"
    "    .hidden pocket3d_packed_shades\n"
    "    .type pocket3d_packed_shades, %function\n"
    "    .arm\n"
    "pocket3d_packed_shades:\n"
    "1:  ldr r12, [r0], #12\n"
    "    ldr r3, [r0], #12\n"
    "    movs r12, r12, asr #8\n"
    "    movmi r12, #0\n"
    "    cmp r12, #255\n"
    "    movgt r12, #255\n"
    "    movs r3, r3, asr #8\n"
    "    movmi r3, #0\n"
    "    cmp r3, #255\n"
    "    movgt r3, #255\n"
    "    orr r12, r12, r3, lsl #16\n"     // little-endian: the first shade at the lower address
    "    str r12, [r1], #4\n"
    "    subs r2, r2, #1\n"
    "    bne 1b\n"
    "    bx lr\n"
    "    .size pocket3d_packed_shades, .-pocket3d_packed_shades\n"
    "    .popsection\n");
#endif

void compute_face_shades(const Model& model)
{
    const size_t n = used(model.face_count);
    size_t i = 0;
#if defined(__arm__) && !defined(__thumb__)
    if (n >= 2) {
        if (little_endian && reinterpret_cast<uintptr_t>(face_shades.data()) % 4 == 0)
            pocket3d_packed_shades(&view_face_normals[0].z, face_shades.data(), static_cast<uint32_t>(n / 2));
        else
            pocket3d_shades(&view_face_normals[0].z, face_shades.data(), static_cast<uint32_t>(n / 2), 2);
    }
    i = n & ~static_cast<size_t>(1);
#endif
    for (; i < n; ++i) face_shades[i] = shade_of(view_face_normals[i].z);
}

void compute_vertex_shades(const Model& model)
{
    const size_t n = used(model.vertex_count);
    size_t i = 0;
#if defined(__arm__) && !defined(__thumb__)
    if (n >= 2)
        pocket3d_shades(&view_vertex_normals[0].z, &screen_points[0].shade, static_cast<uint32_t>(n / 2),
                        sizeof(ScreenPoint));
    i = n & ~static_cast<size_t>(1);
#endif
    for (; i < n; ++i) screen_points[i].shade = shade_of(view_vertex_normals[i].z);
}

}  // namespace pocket3d
