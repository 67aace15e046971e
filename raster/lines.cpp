#include "raster/lines.h"

#include <algorithm>

#include "geometry/fixed_point.h"
#include "geometry/reciprocal_table.h"

namespace pocket3d {

void draw_points(const Model& model, FrameBuffer pixels)
{
    for (int32_t i = clamp_int(model.vertex_count, 0, max_elements) - 1; i >= 0; --i) {
        const ScreenPoint& p = screen_points[static_cast<size_t>(i)];
        if (p.x >= 0 && p.x < screen_width && p.y >= 0 && p.y < screen_height)
            pixels[static_cast<size_t>(p.y * screen_width + p.x)] = 0xFFFF;
    }
}

void draw_wireframe(const Model& model, FrameBuffer pixels)
{
    for (int32_t e = clamp_int(model.edge_count, 0, static_cast<int32_t>(model.edges.size())) - 1; e >= 0; --e) {
        const Edge& edge = model.edges[static_cast<size_t>(e)];
        draw_line(screen_points[static_cast<uint16_t>(edge.vertex_a)],
                  screen_points[static_cast<uint16_t>(edge.vertex_b)], static_cast<uint16_t>(edge.colour),
                  pixels);
    }
}

namespace {

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// The positions k in [0, length) of a line whose pixel index can fall inside the frame. The index at k lies in
// (g(k) / 4096 - 320, g(k) / 4096] with g linear, g(k) = g0 + k * slope, so only k with 0 <= g(k) < 4096 * (76800 + 320)
// can light a pixel; everything outside is skipped without being walked.
void visible_positions(int64_t g0, int64_t slope, int64_t length, int64_t& from, int64_t& to)
{
    const int64_t g_end = 4096LL * (frame_pixels + screen_width);
    int64_t lo, hi;   // k with 0 <= g0 + k * slope < g_end, as [lo, hi)
    if (slope > 0) {
        lo = ceil_div(-g0, slope);
        hi = ceil_div(g_end - g0, slope);
    } else {
        lo = floor_div(g_end - g0, slope) + 1;
        hi = floor_div(-g0, slope) + 1;
    }
    from = std::max<int64_t>(lo, 0);
    to = std::min<int64_t>(hi, length);
}

// Ends within this distance of the origin, and a major-axis length up to short_line, keep every quantity of the
// 12-bit stepper inside 32 bits: such lines (nearly all of them) take the plain 32-bit loop.
const int32_t near_limit = 1 << 18;
const int32_t short_line = 4096;

bool near_screen(const ScreenPoint& p)
{
    return p.x >= -near_limit && p.x <= near_limit && p.y >= -near_limit && p.y <= near_limit;
}

// The stepper exactly as designed: the accumulator advances before each pixel, only the linear index is tested.
void step_short_line(int32_t major0, int32_t major_end, int32_t acc, int32_t step, bool x_major,
                     uint16_t colour, FrameBuffer pixels)
{
    for (int32_t major = major0; major < major_end; ++major) {
        acc += step;
        const int32_t index = x_major ? major + screen_width * (acc >> 12) : screen_width * major + (acc >> 12);
        if (static_cast<uint32_t>(index) < static_cast<uint32_t>(frame_pixels))
            pixels[static_cast<size_t>(index)] = colour;
    }
}

}  // namespace

void draw_line(ScreenPoint a, ScreenPoint b, uint16_t colour, FrameBuffer pixels)
{
    // Differences are taken in 64 bits so ends far apart neither overflow nor read past the table; for ends
    // within +-2^18 of the screen everything below equals the 32-bit rule exactly.
    const int64_t dx = static_cast<int64_t>(b.x) - a.x;
    const int64_t dy = static_cast<int64_t>(b.y) - a.y;
    const bool x_major = (dy < 0 ? -dy : dy) < (dx < 0 ? -dx : dx);
    if (!x_major && dy == 0) return;   // both ends on one pixel
    const ScreenPoint& start = x_major ? (a.x <= b.x ? a : b) : (a.y <= b.y ? a : b);
    const ScreenPoint& end = &start == &a ? b : a;
    const int64_t major_d = x_major ? dx : dy;   // signed, as the slope uses the edge's own direction
    const int64_t minor_d = x_major ? dy : dx;
    const int64_t step = (recip(major_d) * (minor_d * 4096)) >> 16;
    const int64_t major0 = x_major ? start.x : start.y;
    const int64_t length = (x_major ? end.x : end.y) - major0;
    const int64_t acc0 = static_cast<int64_t>(x_major ? start.y : start.x) * 4096;
    if (near_screen(a) && near_screen(b) && length <= short_line) {
        step_short_line(static_cast<int32_t>(major0), static_cast<int32_t>(major0 + length),
                        static_cast<int32_t>(acc0), static_cast<int32_t>(step), x_major, colour, pixels);
        return;
    }

    // The pixel at position k: acc = acc0 + (k + 1) * step, index = x + 320 * (acc >> 12) or 320 * y + (acc >> 12).
    const int64_t g0 = x_major ? 4096 * major0 + 320 * (acc0 + step) : 4096 * 320 * major0 + acc0 + step;
    const int64_t slope = x_major ? 4096 + 320 * step : 4096 * 320 + step;
    int64_t from, to;
    visible_positions(g0, slope, length, from, to);
    for (int64_t k = from; k < to; ++k) {
        const int64_t acc = acc0 + (k + 1) * step;
        const int64_t major = major0 + k;
        const int64_t index = x_major ? major + screen_width * (acc >> 12) : screen_width * major + (acc >> 12);
        if (index >= 0 && index < frame_pixels) pixels[static_cast<size_t>(index)] = colour;
    }
}

}  // namespace pocket3d
