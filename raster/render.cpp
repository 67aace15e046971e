#include "raster/render.h"

#include <cmath>

#include "geometry/depth_order.h"
#include "geometry/fixed_point.h"
#include "geometry/shading.h"
#include "raster/environment.h"
#include "raster/lines.h"
#include "raster/span_writers.h"

namespace pocket3d {

uint32_t render_mode = mode_environment;
int32_t use_depth_buffer = 0;
int32_t watertight_edges = 0;

const char* render_mode_name(uint32_t mode)
{
    switch (mode) {
    case mode_points: return "points";
    case mode_wireframe: return "wireframe";
    case mode_flat: return "flat";
    case mode_gouraud: return "Gouraud";
    case mode_environment: return "environment-mapped";
    default: return "none";
    }
}

int32_t texture_shift_for(uint16_t texture_size)
{
    // The shift depends on the size alone, and a frame asks for it up to three times: the last size's shift is
    // kept, so the console's soft-float logarithms run once, not in every frame.
    static uint16_t last_size = 0;
    static int32_t last_shift = -1;
    if (last_shift >= 0 && texture_size == last_size) return last_shift;
    const int q = 256 / (texture_size == 0 ? 1 : texture_size);
    last_shift = clamp_int(trunc_to_int(std::log(static_cast<double>(q)) / std::log(2.0)), 0, 8);
    last_size = texture_size;
    return last_shift;
}

namespace {
void sort_by_depth(const Model& model) { order_faces(model); }
}  // namespace

void render_model(Model& model, const ColourRamp& ramp, const uint16_t* texture, uint16_t texture_size,
                  FrameBuffer pixels, bool points_near)
{
    // Computed on every call, whatever the method (the span writers take it again from the size).
    const int32_t texture_shift = texture_shift_for(texture_size);
    (void)texture_shift;
    const int32_t method = effective_mode(render_mode, use_depth_buffer);
    switch (method) {
    case mode_points:
        draw_points(model, pixels);
        break;
    case mode_wireframe:
        draw_wireframe(model, pixels);
        break;
    case mode_flat:
        rotate_face_normals(model);
        compute_face_shades(model);
        sort_by_depth(model);
        sorted_face_loop(model, ramp, method, texture, texture_size, pixels, points_near);
        break;
    case mode_gouraud:
        rotate_vertex_normals(model);
        compute_vertex_shades(model);
        sort_by_depth(model);
        sorted_face_loop(model, ramp, method, texture, texture_size, pixels, points_near);
        break;
    case mode_environment:
        // The coordinates come with the rotation, before the sort: the sort reads neither, so the order is free.
        rotate_vertex_normals_and_env_coords(model);
        sort_by_depth(model);
        sorted_face_loop(model, ramp, method, texture, texture_size, pixels, points_near);
        break;
    case depth_tested_bit | mode_flat:
        rotate_face_normals(model);
        compute_face_shades(model);
        clear_depth_buffer();
        depth_face_loop(model, ramp, method, texture, texture_size, pixels);
        break;
    case depth_tested_bit | mode_gouraud:
        rotate_face_normals(model);
        rotate_vertex_normals(model);
        compute_vertex_shades(model);
        clear_depth_buffer();
        depth_face_loop(model, ramp, method, texture, texture_size, pixels);
        break;
    case depth_tested_bit | mode_environment:
        rotate_face_normals(model);
        rotate_vertex_normals_and_env_coords(model);
        clear_depth_buffer();
        depth_face_loop(model, ramp, method, texture, texture_size, pixels);
        break;
    default:
        break;   // any other value draws nothing
    }
}

}  // namespace pocket3d
