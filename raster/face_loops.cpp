// The two face loops: cull, fix a flat face's colour, and hand each accepted face whole to rasterize_triangle.
#include <cstring>

#include "geometry/depth_order.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "raster/environment.h"
#include "raster/render.h"
#include "raster/span_writers.h"

namespace pocket3d {

std::array<std::uint32_t, frame_pixels> depth_buffer{};

void clear_depth_buffer() { std::memset(depth_buffer.data(), 0xFF, sizeof depth_buffer); }

bool inside_guard_band(std::int32_t x, std::int32_t y)
{
    return x >= -guard_band && x <= screen_width + guard_band && y >= -guard_band && y <= screen_height + guard_band;
}

namespace {

const ScreenPoint& point_of(const FaceCorner& c) { return screen_points[static_cast<std::uint16_t>(c.vertex)]; }

// The facing and guard tests are folded into the loops, so both read the corners' points from the same loads.
[[gnu::always_inline]] inline bool passes_guard(const Face& face)
{
    for (const FaceCorner& c : face.corners)
        if (inside_guard_band(point_of(c).x, point_of(c).y)) return true;
    return false;
}

// Corners running clockwise on the screen (y grows downward) face the viewer; edge-on faces do not.
[[gnu::always_inline]] inline bool clockwise(const Face& face)
{
    const ScreenPoint &p0 = point_of(face.corners[0]), &p1 = point_of(face.corners[1]), &p2 = point_of(face.corners[2]);
    // All six coordinates within -2^14..2^14-1: the differences fit 16 bits and the products 30, so 32-bit
    // arithmetic gives exactly the sign of the 64-bit form below (the console has no cheap 64-bit multiply).
    constexpr std::uint32_t near_bias = 1u << 14;
    const std::uint32_t spread = (static_cast<std::uint32_t>(p0.x) + near_bias) | (static_cast<std::uint32_t>(p0.y) + near_bias) |
                                 (static_cast<std::uint32_t>(p1.x) + near_bias) | (static_cast<std::uint32_t>(p1.y) + near_bias) |
                                 (static_cast<std::uint32_t>(p2.x) + near_bias) | (static_cast<std::uint32_t>(p2.y) + near_bias);
    if (spread < 2 * near_bias) [[likely]]
        return (p0.x - p1.x) * (p2.y - p1.y) - (p2.x - p1.x) * (p0.y - p1.y) < 0;
    std::int64_t ax = std::int64_t{p0.x} - p1.x, ay = std::int64_t{p0.y} - p1.y;
    std::int64_t bx = std::int64_t{p2.x} - p1.x, by = std::int64_t{p2.y} - p1.y;
    // Corners beyond +-2^30 pixels: drop two bits so the products still fit; the sign stays close enough there.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    // |d| >= limit, as one unsigned compare
    auto too_far = [](std::int64_t d) {
        return static_cast<std::uint64_t>(d + (limit - 1)) > static_cast<std::uint64_t>(2 * (limit - 1));
    };
    if (too_far(ax) || too_far(ay) || too_far(bx) || too_far(by)) ax >>= 2, ay >>= 2, bx >>= 2, by >>= 2;
    return ax * by - bx * ay < 0;
}

template <class Writer>
void draw_face(const Face& face, Writer& writer)
{
    Corner corners[3];
    for (int k = 0; k < 3; ++k) {
        const auto i = static_cast<std::uint16_t>(face.corners[k].vertex);
        const ScreenPoint& p = screen_points[i];
        corners[k] = {p.x, p.y, 0, 0, 0, 0};
        if constexpr (Writer::carries_shade) corners[k].shade = p.shade;
        if constexpr (Writer::carries_uv) corners[k].u = env_coords[i].u, corners[k].v = env_coords[i].v;
        if constexpr (Writer::carries_z) corners[k].z = view_vertices[i].z;
    }
    rasterize_triangle(corners, writer);
}

template <class Colour>
constexpr bool is_flat = std::is_same_v<Colour, FlatColour>;

std::uint16_t face_colour(const ColourRamp& ramp, const Face& face)
{
    return ramp[static_cast<std::size_t>(clamp_int(face.shade, 0, 255))];
}

template <class Colour>
void sorted_loop(Model& model, const ColourRamp& ramp, SpanWriter<Colour, false> writer)
{
    const std::size_t n = model.faces.size();
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint16_t f = face_order[j];   // farthest first
        if (f >= n) continue;
        Face& face = model.faces[f];
        if (!clockwise(face)) continue;
        if constexpr (is_flat<Colour>) face.shade = face_shades[f];
        if (!passes_guard(face)) continue;
        if constexpr (is_flat<Colour>) writer.colour.colour = face_colour(ramp, face);
        draw_face(face, writer);
    }
}

template <class Colour>
void depth_loop(Model& model, const ColourRamp& ramp, SpanWriter<Colour, true> writer)
{
    for (std::size_t f = model.faces.size(); f-- > 0;) {
        Face& face = model.faces[f];
        if constexpr (is_flat<Colour>) face.shade = face_shades[f];
        if (view_face_normals[f].z < 0) continue;   // facing away; z = 0 is drawn
        if (!passes_guard(face)) continue;
        if constexpr (is_flat<Colour>) writer.colour.colour = face_colour(ramp, face);
        draw_face(face, writer);
    }
}

EnvColour env_colour(const std::uint16_t* texture, std::uint16_t texture_size)
{
    return {texture, texture_shift_for(texture_size), texture_size};
}

}  // namespace

void sorted_face_loop(Model& model, const ColourRamp& ramp, std::int32_t method, const std::uint16_t* texture,
                      std::uint16_t texture_size, FrameBuffer pixels)
{
    switch (method) {
    case mode_flat: sorted_loop<FlatColour>(model, ramp, {{0}, pixels}); break;
    case mode_gouraud: sorted_loop<GouraudColour>(model, ramp, {{&ramp}, pixels}); break;
    case mode_environment: sorted_loop<EnvColour>(model, ramp, {env_colour(texture, texture_size), pixels}); break;
    default: break;
    }
}

void depth_face_loop(Model& model, const ColourRamp& ramp, std::int32_t method, const std::uint16_t* texture,
                     std::uint16_t texture_size, FrameBuffer pixels)
{
    switch (method) {
    case depth_tested_bit | mode_flat: depth_loop<FlatColour>(model, ramp, {{0}, pixels}); break;
    case depth_tested_bit | mode_gouraud: depth_loop<GouraudColour>(model, ramp, {{&ramp}, pixels}); break;
    case depth_tested_bit | mode_environment:
        depth_loop<EnvColour>(model, ramp, {env_colour(texture, texture_size), pixels});
        break;
    default: break;
    }
}

}  // namespace pocket3d
