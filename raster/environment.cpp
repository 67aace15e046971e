#include "raster/environment.h"

#include "geometry/fixed_point.h"
#include "geometry/shading.h"
#include "geometry/transform.h"

namespace pocket3d {

FixedArray<EnvCoord, max_elements> env_coords;

#if defined(__arm__) && !defined(__thumb__)
// Two vertices a pass in ARM code for the console: each coordinate is one ADDS with the shift folded in, a
// conditional RSB for the magnitude and an AND, and both pairs go out in one STM.
extern "C" void pocket3d_env_coords(const Vec3* normals, EnvCoord* out, uint32_t pairs);

__asm__(
    "    .pushsection .text\n"
    "    .align 2\n"
    "    .global pocket3d_env_coords\n"
    "    .hidden pocket3d_env_coords\n"
    "    .type pocket3d_env_coords, %function\n"
    "    .arm\n"
    "pocket3d_env_coords:\n"
    "    stmfd sp!, {r4-r8}\n"
    "    mov r12, #127\n"
    "1:  ldmia r0!, {r3-r8}\n"              // x y z of two normals
    "    adds r3, r12, r3, asr #9\n"
    "    rsbmi r3, r3, #0\n"
    "    and r3, r3, #255\n"
    "    adds r4, r12, r4, asr #9\n"
    "    rsbmi r4, r4, #0\n"
    "    and r4, r4, #255\n"
    "    adds r6, r12, r6, asr #9\n"
    "    rsbmi r6, r6, #0\n"
    "    and r6, r6, #255\n"
    "    adds r7, r12, r7, asr #9\n"
    "    rsbmi r7, r7, #0\n"
    "    and r7, r7, #255\n"
    "    stmia r1!, {r3, r4, r6, r7}\n"
    "    subs r2, r2, #1\n"
    "    bne 1b\n"
    "    ldmfd sp!, {r4-r8}\n"
    "    bx lr\n"
    "    .size pocket3d_env_coords, .-pocket3d_env_coords\n"
    "    .popsection\n");
#endif

#if defined(__arm__) && !defined(__thumb__)
// The vertex normals' rotation and their environment coordinates in one pass for the console: each normal's x
// and y go to env_coords while still in registers, instead of being stored and read back from memory the cache
// no longer holds. Rows 0 and 1 of the matrix in registers, row 2 and the end of the input on the stack.
extern "C" void pocket3d_rotate_with_env(const Vec3* in, Vec3* out, EnvCoord* env, uint32_t count,
                                         const RotationMatrix* r);

// r0 in, r1 out, r2 env, r5-r7 the normal, r3-r4 the results, r8-r12 and lr rows 0 and 1; [sp] the end of in,
// [sp + 4..12] row 2.
__asm__(
    "    .pushsection .text\n"
    "    .align 2\n"
    "    .global pocket3d_rotate_with_env\n"
    "    .hidden pocket3d_rotate_with_env\n"
    "    .type pocket3d_rotate_with_env, %function\n"
    "    .arm\n"
    "pocket3d_rotate_with_env:\n"
    "    stmfd sp!, {r4-r11, lr}\n"
    "    ldr r4, [sp, #36]\n"                // the matrix, the fifth argument
    "    add r5, r4, #24\n"
    "    ldmia r5, {r5-r7}\n"
    "    add r3, r3, r3, lsl #1\n"
    "    add r3, r0, r3, lsl #2\n"           // the end of in
    "    stmfd sp!, {r3, r5-r7}\n"
    "    ldmia r4, {r8-r12, lr}\n"
    "1:  ldmia r0!, {r5-r7}\n"               // x y z
    "    mul r3, r8, r5\n"
    "    mla r3, r9, r6, r3\n"
    "    mla r3, r10, r7, r3\n"
    "    mul r4, r11, r5\n"
    "    mla r4, r12, r6, r4\n"
    "    mla r4, lr, r7, r4\n"
    "    stmia r1!, {r3, r4}\n"
    "    mov r3, r3, asr #9\n"               // u = |(x >> 9) + 127| & 255
    "    adds r3, r3, #127\n"
    "    rsbmi r3, r3, #0\n"
    "    and r3, r3, #255\n"
    "    mov r4, r4, asr #9\n"               // v likewise from y
    "    adds r4, r4, #127\n"
    "    rsbmi r4, r4, #0\n"
    "    and r4, r4, #255\n"
    "    stmia r2!, {r3, r4}\n"
    "    ldr r3, [sp, #4]\n"                 // z from row 2
    "    mul r4, r3, r5\n"
    "    ldr r3, [sp, #8]\n"
    "    mla r4, r3, r6, r4\n"
    "    ldr r3, [sp, #12]\n"
    "    mla r4, r3, r7, r4\n"
    "    ldr r3, [sp]\n"
    "    str r4, [r1], #4\n"
    "    cmp r0, r3\n"
    "    bne 1b\n"
    "    add sp, sp, #16\n"
    "    ldmfd sp!, {r4-r11, lr}\n"
    "    bx lr\n"
    "    .size pocket3d_rotate_with_env, .-pocket3d_rotate_with_env\n"
    "    .popsection\n");
#endif

void rotate_vertex_normals_and_env_coords(const Model& model)
{
#if defined(__arm__) && !defined(__thumb__)
    const size_t n = static_cast<size_t>(clamp_int(model.vertex_count, 0, max_elements));
    if (n > 0) {
        const RotationMatrix r = build_rotation_matrix(model);
        pocket3d_rotate_with_env(&model.vertex_normals[0], view_vertex_normals.data(), env_coords.data(),
                                 static_cast<uint32_t>(n), &r);
    }
#else
    rotate_vertex_normals(model);
    compute_env_coords(model);
#endif
}

void compute_env_coords(const Model& model)
{
    const size_t n = static_cast<size_t>(clamp_int(model.vertex_count, 0, max_elements));
    size_t i = 0;
#if defined(__arm__) && !defined(__thumb__)
    if (n >= 2) pocket3d_env_coords(view_vertex_normals.data(), env_coords.data(), static_cast<uint32_t>(n / 2));
    i = n & ~static_cast<size_t>(1);
#endif
    for (; i < n; ++i) {
        env_coords[i].u = env_coordinate(view_vertex_normals[i].x);
        env_coords[i].v = env_coordinate(view_vertex_normals[i].y);
    }
}

}  // namespace pocket3d
