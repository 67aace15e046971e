// Faces for the walker's tests: every kind the walk meets and some it should never meet, with the colour
// ramp and texture they are drawn with.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "raster/colour_ramps.h"
#include "raster/triangle.h"

namespace pocket3d_test {

using pocket3d::ColourRamp;
using pocket3d::Corner;

inline std::string describe(const Corner (&c)[3])
{
    std::ostringstream s;
    for (const Corner& k : c) s << "(" << k.x << ", " << k.y << ", shade " << k.shade << ", u " << k.u << ", v " << k.v << ") ";
    return s.str();
}

struct TestFace {
    Corner c[3];
};

// Faces of every kind the walk meets and some it should never meet: the bust's small ones, large and
// clipped ones on every side, slivers, degenerate ones, spans wider than the reciprocal table, x beyond
// 2^23 pixels (the 8 fraction bits wrap), and carried values far outside 0..255, so steps overflow and
// the clamps of the colour rules matter.
inline std::vector<TestFace> faces()
{
    std::mt19937 rng(20261222);
    auto in = [&](std::int64_t lo, std::int64_t hi) {
        return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 1)));
    };
    auto value = [&](int kind) {
        switch (kind) {
        case 0: return in(0, 255);
        case 1: return in(0, 1) ? in(0, 3) : in(252, 255);   // at the clamps
        case 2: return in(-300, 600);
        default: return in(INT32_MIN, INT32_MAX);
        }
    };
    std::vector<TestFace> out;
    // The corners x0, y0, x1, y1, x2, y2 and the kind of values, as one braced list: its elements are drawn in
    // order, so every compiler makes the same faces (a function's arguments may be evaluated in any order).
    auto add = [&](const std::array<std::int32_t, 7>& a) {
        TestFace f{};
        for (int k = 0; k < 3; ++k) f.c[k] = {a[2 * k], a[2 * k + 1], value(a[6]), value(a[6]), value(a[6]), 0};
        out.push_back(f);
    };
    auto kind = [&] { const std::uint32_t r = rng() % 16; return r < 9 ? 0 : r < 12 ? 1 : r < 15 ? 2 : 3; };
    for (int i = 0; i < 1500; ++i) {   // small, all over the screen and past its edges
        const std::int32_t x = in(-20, 340), y = in(-20, 260);
        add({x, y, x + in(-12, 12), y + in(-12, 12), x + in(-12, 12), y + in(-12, 12), kind()});
    }
    for (int i = 0; i < 400; ++i)   // medium and large, often clipped
        add({in(-200, 520), in(-200, 440), in(-200, 520), in(-200, 440), in(-200, 520), in(-200, 440), kind()});
    for (int i = 0; i < 150; ++i) {   // slivers: two corners a pixel or so apart, or all three nearly in line
        const std::int32_t x = in(-50, 370), y = in(-50, 290), dx = in(-300, 300), dy = in(-300, 300);
        add({x, y, x + in(-1, 1), y + in(-1, 1), x + dx, y + dy, kind()});
        add({x, y, x + dx, y + dy, x + dx / 2 + in(-1, 1), y + dy / 2 + in(-1, 1), kind()});
    }
    for (int i = 0; i < 60; ++i) {   // degenerate: one row, one column, one point
        const std::int32_t x = in(-10, 330), y = in(-10, 250);
        add({x, y, in(-500, 800), y, in(-500, 800), y, kind()});
        add({x, y, x, in(-500, 800), x, in(-500, 800), kind()});
        add({x, y, x, y, x, y, kind()});
    }
    for (int i = 0; i < 80; ++i)   // spans wider than 2047 pixels
        add({in(-6000, -2000), in(-5, 245), in(2300, 6000), in(-5, 245), in(-100, 420), in(-300, 540), kind()});
    for (int i = 0; i < 40; ++i) {   // far corners: x and y up to the limits of 32 bits
        const std::int32_t big = i % 2 ? (1 << 23) : INT32_MAX;
        add({in(0, 319), in(0, 239), in(-big - 1LL, big), in(-big - 1LL, big), in(-big - 1LL, big), in(-big - 1LL, big), kind()});
    }
    // Faces whose values lie close together, as neighbouring normals give them: the console's environment rows
    // draw those without the span test when they are at most 63 rows high, their corners within 63 pixels and
    // 63 values of the top one's and the values within 2..253. Many sit on those limits, some just past them.
    // Every fourth has its top corner's x at the ends of 64..256, where those rows also skip the clipping.
    for (int i = 0; i < 600; ++i) {
        const bool edge = i % 3 == 0, past = i % 10 == 0;
        const std::int32_t reach = past ? 64 : 63;
        auto near = [&](std::int32_t from) { return edge ? from + (rng() % 2 ? reach : -reach) : from + in(-reach, reach); };
        const std::int32_t x = i % 4 == 1 ? (rng() % 2 ? in(62, 66) : in(254, 258)) : in(-40, 360);
        const std::int32_t y = in(-40, 280), h = edge ? reach : in(1, reach);
        TestFace f{};
        const std::int32_t lo = past ? 1 : 2, hi = past ? 254 : 253;
        for (int k = 0; k < 3; ++k) {
            f.c[k].x = k == 0 ? x : near(x);
            f.c[k].y = k == 0 ? y : y + (k == 1 ? in(0, h) : h);   // corner 0 on top
        }
        const std::int32_t top_u = edge ? (rng() % 2 ? lo : hi) : in(lo, hi), top_v = in(lo, hi);
        f.c[0].u = top_u, f.c[0].v = top_v, f.c[0].shade = in(0, 255);
        for (int k = 1; k < 3; ++k) {
            f.c[k].u = std::clamp(near(top_u), lo, hi);
            f.c[k].v = std::clamp(near(top_v), lo, hi);
            f.c[k].shade = in(0, 255);
        }
        out.push_back(f);
    }
    // A nearly upright edge ends a pixel left of its lower corner's x some rows before it: at x 0 below a top
    // corner at 63 or 64 (just outside and just inside the rows that skip the clipping), mirrored on the right.
    for (std::int32_t x = 63; x <= 64; ++x) {
        out.push_back({{{x, 10, 128, 100, 100, 0}, {x - 62, 11, 140, 120, 90, 0}, {x - 63, 73, 100, 90, 130, 0}}});
        out.push_back({{{x + 192, 10, 128, 100, 100, 0}, {x + 254, 11, 140, 120, 90, 0}, {x + 255, 73, 100, 90, 130, 0}}});
    }
    // One-pixel spans between values 128 and more apart: the span step's product overflows.
    add({10, 10, 11, 10, 10, 11, 3});
    out.push_back({{{10, 10, 255, 255, 255, 0}, {11, 10, 0, 0, 0, 0}, {10, 12, 0, 0, 0, 0}}});
    out.push_back({{{10, 10, 0, 0, 0, 0}, {11, 10, 255, 255, 255, 0}, {10, 12, 255, 255, 255, 0}}});
    out.push_back({{{-8, -8, 0, 0, 0, 0}, {328, 120, 255, 0, 0, 0}, {-8, 248, 0, 255, 0, 0}}});
    out.push_back({{{0, -3, 0, 255, 0, 0}, {319, -3, 255, 0, 255, 0}, {160, 242, 128, 128, 128, 0}}});
    // Two corners above row -1: only the lower half shows, both edges entered part-way.
    out.push_back({{{10, -50, 0, 0, 0, 0}, {100, -20, 200, 0, 0, 0}, {50, 100, 100, 0, 0, 0}}});
    // Tall faces entering the screen from far above, edges of up to 2047 rows entered hundreds of rows down: the
    // remainders an exact edge sums on the way there pass 2^16 or stay below it.
    for (int i = 0; i < 60; ++i) {
        const std::int32_t top = in(-1900, -100), bottom = top + in(120, 2047);
        add({in(-400, 720), top, in(-400, 720), in(top, bottom), in(-400, 720), bottom, kind()});
    }
    // Faces of the clamp-free rows' rule but for values far apart, as at a sharp crease: narrow ones, whose
    // one-pixel spans join values 128 and more apart (the step's product wraps), and wider ones.
    for (int i = 0; i < 300; ++i) {
        const std::int32_t x = in(62, 258), y = in(-4, 236), h = in(1, 63), w = i % 2 ? 3 : 63;
        TestFace f{};
        f.c[0] = {x, y, in(2, 253), in(2, 253), in(2, 253), 0};
        f.c[1] = {x + in(-w, w), y + in(0, h), in(2, 253), in(2, 253), in(2, 253), 0};
        f.c[2] = {x + in(-w, w), y + h, in(2, 253), in(2, 253), in(2, 253), 0};
        out.push_back(f);
    }
    // Faces of that rule with the top corner at the watertight walk's clipped packed rows' limit (its x within
    // 64 - 2^14 .. 63 + 2^14), just inside it and just past it, and beside the screen's left and right edges.
    for (int i = 0; i < 80; ++i) {
        const std::int32_t limit = i % 4 == 0 ? 64 - 16384 : i % 4 == 1 ? 63 + 16384 : i % 4 == 2 ? in(-63, 0) : in(319, 382);
        const std::int32_t x = limit + in(-2, 2), y = in(-70, 230), h = in(1, 63);
        TestFace f{};
        f.c[0] = {x, y, in(2, 253), in(40, 100), in(40, 100), 0};
        f.c[1] = {x + in(-63, 63), y + in(0, h), in(2, 253), f.c[0].u + in(-30, 30), f.c[0].v + in(-30, 30), 0};
        f.c[2] = {x + in(-63, 63), y + h, in(2, 253), f.c[0].u + in(-30, 30), f.c[0].v + in(-30, 30), 0};
        out.push_back(f);
    }
    // Long steep edges whose quotient from the reciprocal is one off: dx = -(k * dy + j) or k * dy + j, j small, so
    // that (dx * (65536 / dy)) >> 16 lies one above floor(dx / dy) for dx < 0 and one below it for dx >= 0.
    for (int i = 0; i < 200; ++i) {
        const std::int32_t dy = in(300, 2040), k = in(1, 2), j = in(0, 3), y = in(-60, 120);
        const std::int32_t dx = i % 2 ? -(k * dy + j) : k * dy + j;
        const std::int32_t x = i % 2 ? in(160, 319) + (k - 1) * 240 : in(0, 160) - (k - 1) * 240;
        add({x, y, x + dx, y + dy, x + in(-60, 60), y + in(1, dy - 1), kind()});
    }
    // Faces of the clamp-free rules but for one corner (the middle or the bottom one) far past one of them: its x
    // 100 or more from the top corner's, or its u, v or shade 20 to 60 past 2..253 within 63 of the top
    // corner's, so its spans need the clipping or the clamp.
    for (int i = 0; i < 240; ++i) {
        const std::int32_t x = in(70, 250), y = in(0, 170), h = in(8, 63), what = i % 4, far = 1 + i / 4 % 2;
        const bool high = i / 8 % 2 != 0;
        TestFace f{};
        const std::int32_t base = high ? in(240, 253) : in(2, 15);
        f.c[0] = {x, y, base, base, base, 0};
        f.c[1] = {x + in(-20, 20), y + in(1, h - 1), base + in(-5, 5), base + in(-5, 5), base + in(-5, 5), 0};
        f.c[2] = {x + in(-20, 20), y + h, base + in(-5, 5), base + in(-5, 5), base + in(-5, 5), 0};
        for (int k = 0; k < 3; ++k) f.c[k].u = std::clamp(f.c[k].u, 2, 253), f.c[k].v = std::clamp(f.c[k].v, 2, 253),
                                    f.c[k].shade = std::clamp(f.c[k].shade, 2, 253);
        Corner& c = f.c[far];
        const std::int32_t past = high ? 253 + in(20, 60) : 2 - in(20, 60);
        if (what == 0) c.x = x + (high ? in(100, 200) : -in(100, 200));
        if (what == 1) c.u = past;
        if (what == 2) c.v = past;
        if (what == 3) c.shade = past;
        out.push_back(f);
    }
    // Edges of a few rows whose x differ by about 2^15, at the exact set-up's limit of -2^15..2^15-1.
    for (int i = 0; i < 64; ++i) {
        const std::int32_t dx = (i % 2 ? -32768 : 32767) + in(-2, 2), x = in(0, 319), y = in(0, 230), dy = in(1, 3);
        add({x, y, x + dx, y + dy, x + in(-5, 5), y + dy + in(1, 3), kind()});
    }
    return out;
}

inline ColourRamp test_ramp()
{
    ColourRamp r{};
    for (int i = 0; i < 256; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(1000 + 7 * i);
    return r;
}
inline std::vector<std::uint16_t> test_texture()
{
    std::vector<std::uint16_t> t(4096);
    for (int i = 0; i < 4096; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(20000 + 3 * i);
    return t;
}

}  // namespace pocket3d_test
