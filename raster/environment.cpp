#include "raster/environment.h"

#include "geometry/fixed_point.h"
#include "geometry/shading.h"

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
