#include "raster/lines.h"

#include <algorithm>

#include "geometry/fixed_point.h"
#include "geometry/reciprocal_table.h"
#include "raster/twins.h"

namespace pocket3d {

void draw_points(const Model& model, FrameBuffer pixels)
{
    for (int32_t i = clamp_int(model.vertex_count, 0, max_elements) - 1; i >= 0; --i) {
        const ScreenPoint& p = screen_points[static_cast<size_t>(i)];
        if (p.x >= 0 && p.x < screen_width && p.y >= 0 && p.y < screen_height)
            pixels[static_cast<size_t>(p.y * screen_width + p.x)] = 0xFFFF;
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

// Any line, and the one taken by lines far out or long: differences in 64 bits so ends far apart neither overflow
// nor read past the table, and only the positions whose index can fall inside the frame are walked. For ends
// within +-2^18 of the screen this equals the 32-bit rule exactly.
__attribute__((noinline)) void draw_far_line(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint16_t colour,
                                             FrameBuffer pixels)
{
    const int64_t dx = static_cast<int64_t>(bx) - ax;
    const int64_t dy = static_cast<int64_t>(by) - ay;
    const bool x_major = (dy < 0 ? -dy : dy) < (dx < 0 ? -dx : dx);
    if (!x_major && dy == 0) return;   // both ends on one pixel
    const bool a_first = x_major ? ax <= bx : ay <= by;
    const int64_t start_x = a_first ? ax : bx, start_y = a_first ? ay : by;
    const int64_t end_x = a_first ? bx : ax, end_y = a_first ? by : ay;
    const int64_t major_d = x_major ? dx : dy;   // signed, as the slope uses the edge's own direction
    const int64_t minor_d = x_major ? dy : dx;
    const int64_t step = (recip(major_d) * (minor_d * 4096)) >> 16;
    const int64_t major0 = x_major ? start_x : start_y;
    const int64_t length = (x_major ? end_x : end_y) - major0;
    const int64_t acc0 = (x_major ? start_y : start_x) * 4096;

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

// A line whose first end lies within near_limit of the origin and whose major-axis length is at most
// short_line (nearly every line) finds the reciprocal of its major difference in the table and keeps every
// quantity of the 12-bit stepper well inside 32 bits: |R * minor * 4096| <= 2^28, byte offsets below 2^28.
const int32_t near_limit = 1 << 18;
const int32_t short_line = recip_max;

// Lights count (> 0) pixels from the byte offset at: after each pixel the offset moves by advance, and by
// carry_advance more when the accumulator's 12 fraction bits carry. The fraction sits in the top 12 bits of
// a word (it starts equal to the step's), so it carries exactly when that word does.
inline __attribute__((always_inline)) void walk_line(uint8_t* frame, uint32_t at, uint32_t fraction_step,
                                                   uint32_t advance, uint32_t carry_advance, int32_t count,
                                                   uint16_t colour)
{
    uint32_t fraction = fraction_step;
    for (; count > 0; --count) {
        if (at < static_cast<uint32_t>(frame_bytes)) *reinterpret_cast<uint16_t*>(frame + at) = colour;
        fraction += fraction_step;
        at += advance;
        if (fraction < fraction_step) at += carry_advance;
    }
}

// A condition the common path does not take, so the compiler lays that path out without taken branches.
inline bool rarely(bool condition) { return __builtin_expect(condition, 0); }

inline uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// A line by the 32-bit stepper, when it starts near the screen and is short; false, drawing nothing, when it
// needs draw_far_line. The accumulator at the first pixel is (minor << 12) + step, so that pixel's minor
// position is minor + (step >> 12) and its fraction the step's. Wrapped differences of at most short_line from
// a near the screen are the true ones even when b lies far away: a difference that wrapped would exceed
// 2^31 - near_limit.
inline __attribute__((always_inline)) bool draw_near_line(const ScreenPoint& a, const ScreenPoint& b,
                                                        uint16_t colour, const int32_t* recips, FrameBuffer pixels)
{
    int32_t x = a.x, y = a.y;
    if (rarely(static_cast<uint32_t>(x) + near_limit > 2u * near_limit ||
               static_cast<uint32_t>(y) + near_limit > 2u * near_limit))
        return false;
    const int32_t dx = wrap_sub(b.x, x);
    const int32_t dy = wrap_sub(b.y, y);
    const uint32_t abs_dx = magnitude(dx);
    const uint32_t abs_dy = magnitude(dy);
    uint8_t* const frame = reinterpret_cast<uint8_t*>(pixels.data());
    if (abs_dy < abs_dx) {   // x-major: one column a pixel, the accumulator holds y
        if (rarely(abs_dx > static_cast<uint32_t>(short_line))) return false;
        if (dx < 0) {   // the line starts at b
            x += dx;
            y += dy;
        }
        const int32_t step = asr(recips[dx] * (dy * 4096), 16);
        y += asr(step, 12);
        walk_line(frame, static_cast<uint32_t>(2 * (x + screen_width * y)), static_cast<uint32_t>(shl(step, 20)),
                  static_cast<uint32_t>(2 + 2 * screen_width * asr(step, 12)), 2 * screen_width,
                  static_cast<int32_t>(abs_dx), colour);
    } else {   // y-major: one row a pixel, the accumulator holds x
        if (rarely(abs_dy > static_cast<uint32_t>(short_line))) return false;
        if (rarely(dy == 0)) return true;   // both ends on one pixel
        if (dy < 0) {
            x += dx;
            y += dy;
        }
        const int32_t step = asr(recips[dy] * (dx * 4096), 16);
        x += asr(step, 12);
        walk_line(frame, static_cast<uint32_t>(2 * (x + screen_width * y)), static_cast<uint32_t>(shl(step, 20)),
                  static_cast<uint32_t>(2 * screen_width + 2 * asr(step, 12)), 2, static_cast<int32_t>(abs_dy),
                  colour);
    }
    return true;
}

// Any line: the 32-bit stepper when it can, else the far one.
inline __attribute__((always_inline)) void draw_line_32(const ScreenPoint& a, const ScreenPoint& b,
                                                      uint16_t colour, const int32_t* recips, FrameBuffer pixels)
{
    if (!draw_near_line(a, b, colour, recips, pixels)) draw_far_line(a.x, a.y, b.x, b.y, colour, pixels);
}

}  // namespace

void draw_edges_reference(EdgeRun* run)
{
    const FrameBuffer pixels(run->frame, frame_pixels);
    for (; run->count != 0; --run->edge, --run->count) {
        const Edge& edge = run->edge[-1];
        const ScreenPoint& a = run->points[static_cast<uint16_t>(edge.vertex_a)];
        const ScreenPoint& b = run->points[static_cast<uint16_t>(edge.vertex_b)];
        if (!draw_near_line(a, b, static_cast<uint16_t>(edge.colour), run->recips, pixels)) return;
    }
}

void draw_wireframe(const Model& model, FrameBuffer pixels)
{
    const int32_t count = clamp_int(model.edge_count, 0, static_cast<int32_t>(model.edges.size()));
    if (count == 0) return;
    const Edge* const first = &model.edges[0];
    const int32_t* recips = reciprocal_table.data() - recip_min;   // indexed by the difference itself
    if (raster_twins) {
        EdgeRun run = {first + count, static_cast<uint32_t>(count), screen_points.data(), pixels.data(), recips};
        for (;;) {
            // The run hands back the edges the 32-bit stepper cannot take.
            pocket3d_draw_edges(&run);
            if (run.count == 0) break;
            const Edge& edge = *--run.edge;
            const ScreenPoint& a = screen_points[static_cast<uint16_t>(edge.vertex_a)];
            const ScreenPoint& b = screen_points[static_cast<uint16_t>(edge.vertex_b)];
            draw_far_line(a.x, a.y, b.x, b.y, static_cast<uint16_t>(edge.colour), pixels);
            --run.count;
        }
        return;
    }
    __asm__("" : "+r"(recips));   // opaque, so it is kept, not rebuilt from the global offset table each line
    for (const Edge* edge = first + count; edge != first;) {
        --edge;
        const ScreenPoint& a = screen_points[static_cast<uint16_t>(edge->vertex_a)];
        const ScreenPoint& b = screen_points[static_cast<uint16_t>(edge->vertex_b)];
        draw_line_32(a, b, static_cast<uint16_t>(edge->colour), recips, pixels);
    }
}

void draw_line(ScreenPoint a, ScreenPoint b, uint16_t colour, FrameBuffer pixels)
{
    draw_line_32(a, b, colour, reciprocal_table.data() - recip_min, pixels);
}

}  // namespace pocket3d
