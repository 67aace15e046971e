// Triangle set-up and walking, the span writers, environment coordinates, the face loops and the render entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/reciprocal_table.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "raster/environment.h"
#include "raster/render.h"
#include "raster/span_writers.h"
#include "raster/triangle.h"

#include "exact_line.h"
#include "guarded_frame.h"

using namespace pocket3d;
using pocket3d::testing::GuardedFrame;

namespace {

std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

constexpr Corner at(std::int32_t x, std::int32_t y, std::int32_t shade = 0, std::int32_t u = 0, std::int32_t v = 0,
                    std::int32_t z = 0)
{
    return {x, y, shade, u, v, z};
}


// A distinct, non-zero colour per ramp entry and per texel, so a pixel tells which entry it came from.
ColourRamp test_ramp()
{
    ColourRamp r{};
    for (int i = 0; i < 256; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(1000 + i);
    return r;
}
const ColourRamp ramp = test_ramp();
std::array<std::uint16_t, 4096> test_texture()
{
    std::array<std::uint16_t, 4096> t{};
    for (int i = 0; i < 4096; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(20000 + i);
    return t;
}
const std::array<std::uint16_t, 4096> texture = test_texture();
std::uint16_t texel(int row, int column) { return texture[static_cast<std::size_t>(row * 64 + column)]; }

// What a pixel received: the carried values after the step added before it.
struct Px {
    bool set = false;
    std::int32_t shade = 0, u = 0, v = 0, z = 0;
    bool operator==(const Px&) const = default;
};

// A writer that carries everything and records it per frame pixel; it also counts spans off the screen and
// pixels handed over twice.
struct Recorder {
    static constexpr bool carries_shade = true, carries_uv = true, carries_z = true;
    std::vector<Px> px = std::vector<Px>(frame_pixels);
    int off_screen = 0, twice = 0;
    void operator()(const Span& s)
    {
        if (s.row < 0 || s.row >= screen_height || s.x_left < 0 || s.x_right > screen_width || s.x_left >= s.x_right) {
            ++off_screen;
            return;
        }
        Carried c = s.before;
        for (int x = s.x_left; x < s.x_right; ++x) {
            c = {wrap(std::int64_t{c.shade} + s.step.shade), wrap(std::int64_t{c.u} + s.step.u),
                 wrap(std::int64_t{c.v} + s.step.v), wrap(std::int64_t{c.z} + s.step.z)};
            Px& p = px[static_cast<std::size_t>(s.row * screen_width + x)];
            twice += p.set;
            p = {true, c.shade, c.u, c.v, c.z};
        }
    }
};

// The walk exactly as designed, without any clipping: every row from the top corner's to the bottom's, every
// pixel of every span tested. Steps are (65536 / d) * delta >> 16 with 32-bit wrapping products; the quotient
// is the plain one, which equals the ReciprocalTable wherever the table reaches. With exact_edges, each edge's
// whole x at a row is the floor of its exact line's instead (the watertight walk); all else stays.
std::vector<Px> reference_walk(const Corner (&c)[3], bool exact_edges = false)
{
    std::vector<Px> out(frame_pixels);
    Corner s1 = c[0], s2 = c[1], s3 = c[2];
    if (s1.y <= s2.y) std::swap(s1, s2);
    if (s2.y > s3.y) std::swap(s2, s3);
    if (s1.y > s3.y) std::swap(s1, s3);
    const Corner &top = s2, &mid = s1, &bot = s3;
    using E = std::array<std::int32_t, 5>;   // x, shade, u, v with 8 fraction bits; z as it is
    auto start = [](const Corner& p) { return E{wrap(p.x * 256LL), wrap(p.shade * 256LL), wrap(p.u * 256LL), wrap(p.v * 256LL), p.z}; };
    auto quotient = [](std::int64_t d) -> std::int64_t { return d == 0 ? 65536 : 65536 / d; };
    auto over = [](std::int64_t r, std::int64_t delta) { return wrap(r * wrap(delta)) >> 16; };
    auto add = [](E& e, const E& s) {
        for (int i = 0; i < 5; ++i) e[i] = wrap(std::int64_t{e[i]} + s[i]);
    };
    auto edge_step = [&](const Corner& upper, const Corner& lower) {
        E s{};
        if (lower.y == upper.y) return s;
        const E a = start(upper), b = start(lower);
        for (int i = 0; i < 5; ++i) s[i] = over(quotient(std::int64_t{lower.y} - upper.y), std::int64_t{b[i]} - a[i]);
        return s;
    };
    // The long edge's and the short edge's whole x at row y.
    auto whole_x = [&](const Corner& upper, const Corner& lower, std::int64_t y, const E& e) -> std::int64_t {
        return exact_edges ? pocket3d_test::exact_whole_x(upper.x, upper.y, lower.x, lower.y, y) : e[0] >> 8;
    };
    auto row = [&](std::int64_t y, const E& a, const E& b, std::int64_t xa, std::int64_t xb) {
        if (xa == xb) return;
        const E& l = xa < xb ? a : b;
        const E& r = xa < xb ? b : a;
        const std::int64_t xl = std::min(xa, xb), xr = std::max(xa, xb);
        E s{}, v = l;
        for (int i = 1; i < 5; ++i) s[i] = over(quotient(xr - xl), std::int64_t{r[i]} - l[i]);
        for (std::int64_t x = xl; x < xr; ++x) {
            add(v, s);
            const std::int64_t idx = x + (y + 1) * 320;   // one frame row below the walked row
            if (x >= 0 && x <= 319 && idx >= 0 && idx <= 76799) out[static_cast<std::size_t>(idx)] = {true, v[1], v[2], v[3], v[4]};
        }
    };
    E long_edge = start(top), short_edge = start(top);
    const E long_step = edge_step(top, bot), upper_step = edge_step(top, mid), lower_step = edge_step(mid, bot);
    for (std::int64_t y = top.y; y < mid.y; ++y) {
        row(y, long_edge, short_edge, whole_x(top, bot, y, long_edge), whole_x(top, mid, y, short_edge));
        add(long_edge, long_step), add(short_edge, upper_step);
    }
    short_edge = start(mid);
    for (std::int64_t y = mid.y; y < bot.y; ++y) {
        row(y, long_edge, short_edge, whole_x(top, bot, y, long_edge), whole_x(mid, bot, y, short_edge));
        add(long_edge, long_step), add(short_edge, lower_step);
    }
    return out;
}

std::string describe(const Corner (&c)[3])
{
    std::string s;
    for (const Corner& k : c)
        s += "(" + std::to_string(k.x) + "," + std::to_string(k.y) + " s" + std::to_string(k.shade) + " u" +
             std::to_string(k.u) + " v" + std::to_string(k.v) + " z" + std::to_string(k.z) + ") ";
    return s;
}

class Raster : public ::testing::Test {
protected:
    static void SetUpTestSuite() { build_reciprocal_table(); }
    void SetUp() override { saved = {render_mode, static_cast<std::uint32_t>(use_depth_buffer)}; }
    void TearDown() override { render_mode = saved.first, use_depth_buffer = static_cast<std::int32_t>(saved.second); }
    std::pair<std::uint32_t, std::uint32_t> saved;
    GuardedFrame g;
};

}  // namespace

TEST_F(Raster, WorkedTrianglesCoverExactlyTheirRows)
{
    using SpanOf = std::pair<int, int> (*)(int y);   // walked row -> [x_from, x_to)
    struct Row {
        Corner c[3];
        int first_y, last_y;   // walked rows first_y .. last_y - 1
        SpanOf span;
    };
    const Row rows[] = {
        {{at(10, 10), at(20, 10), at(10, 20)}, 10, 20, [](int y) { return std::pair{10, 30 - y}; }},   // flat top
        // flat bottom: the right edge steps 255, so row 10 is one pixel wide at the same whole x and empty
        {{at(10, 10), at(0, 20), at(20, 20)}, 10, 20, [](int y) { return y == 10 ? std::pair{0, 0} : std::pair{20 - y, y - 1}; }},
        {{at(0, 5), at(50, 5), at(100, 5)}, 5, 5, nullptr},   // one row: nothing
        // the edge (10,0)-(20,10) steps 255 per row: whole x 18 at row 9, not 19
        {{at(10, 0), at(20, 10), at(10, 10)}, 0, 10, [](int y) { return std::pair{10, 10 + (255 * y) / 256}; }},
        {{at(20, 0), at(10, 10), at(20, 10)}, 0, 10, [](int y) { return std::pair{20 - y, 20}; }},   // steps -256
        // above the screen: walked row -1 lands in frame row 0
        {{at(10, -5), at(30, -5), at(10, 5)}, -5, 5, [](int y) { return std::pair{10, 30 - 2 * (y + 5)}; }},
        // below: walked row 238 is frame row 239, row 239 is never visible
        {{at(10, 230), at(30, 230), at(10, 250)}, 230, 250, [](int y) { return std::pair{10, 30 - (y - 230)}; }},
        // spans leaving both sides keep only x = 0..319; the right edge steps -112.5 per row
        {{at(-50, 100), at(400, 100), at(-50, 104)}, 100, 104, [](int y) { return std::pair{-50, (y == 100) ? 400 : (y == 101) ? 287 : (y == 102) ? 175 : 62}; }},
    };
    for (const Row& r : rows) {
        std::set<long> expected;
        for (int y = r.first_y; y < r.last_y; ++y) {
            const auto [from, to] = r.span(y);
            for (int x = std::max(from, 0); x < std::min(to, 320); ++x)
                if (y + 1 >= 0 && y + 1 < 240) expected.insert((y + 1) * 320 + x);
        }
        g.clear();
        SpanWriter<FlatColour, false> writer{{0x7777}, g.frame()};
        rasterize_triangle(r.c, writer);
        EXPECT_EQ(g.lit(), expected) << describe(r.c);
        EXPECT_TRUE(g.guards_intact());
    }
    // The first triangle leaves (20, 11) and all of frame row 10 untouched.
    g.clear();
    SpanWriter<FlatColour, false> writer{{0x7777}, g.frame()};
    rasterize_triangle(rows[0].c, writer);
    EXPECT_EQ(g.at(20, 11), 0);
    EXPECT_EQ(g.at(19, 11), 0x7777);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(g.at(x, 10), 0) << x;
}

TEST_F(Raster, GouraudSpanIsOneStepAheadAtEveryPixel)
{
    const Corner c[3] = {at(10, 10, 0), at(20, 10, 255), at(10, 12, 0)};
    SpanWriter<GouraudColour, false> writer{{&ramp}, g.frame()};
    rasterize_triangle(c, writer);
    const int expected[] = {25, 50, 76, 101, 127, 152, 178, 203, 229, 254};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(g.at(10 + k, 11), ramp[expected[k]]) << "x " << 10 + k;
    EXPECT_EQ(g.at(20, 11), 0);

    // Equal vertex shades give one colour over the whole face.
    g.clear();
    const Corner same[3] = {at(-20, 3, 77), at(200, 90, 77), at(40, 200, 77)};
    rasterize_triangle(same, writer);
    const std::set<long> lit = g.lit();
    EXPECT_GT(lit.size(), 1000u);
    for (int i : lit) ASSERT_EQ(g.at_index(i), ramp[77]) << i;
}

// Colour lookups stay inside the ramp and the texture whatever the carried values became.
TEST_F(Raster, RampAndTexelIndicesAreClamped)
{
    const GouraudColour gouraud{&ramp};
    const std::pair<std::int32_t, int> shades[] = {{0, 0},          {255 * 256 + 255, 255}, {256 * 256, 255},
                                                   {-1, 0},         {-256 * 256, 0},         {INT32_MAX, 255},
                                                   {INT32_MIN, 0},  {127 * 256 + 3, 127}};
    for (auto [shade, entry] : shades) EXPECT_EQ(gouraud({shade, 0, 0, 0}), ramp[entry]) << shade;

    const EnvColour env{texture.data(), 2, 64};
    struct Row {
        std::int32_t u, v;
        int row, column;
    };
    const Row uv[] = {{127 * 256, 127 * 256, 31, 31}, {-1, 5 * 256, 1, 0},          {256 * 256, 0, 0, 63},
                      {0, 300 * 256, 63, 0},         {INT32_MIN, INT32_MAX, 63, 0}, {255 * 256 + 255, 4 * 256, 1, 63}};
    for (const Row& r : uv) EXPECT_EQ(env({0, r.u, r.v, 0}), texel(r.row, r.column)) << r.u << "," << r.v;

    // One-pixel spans whose ends differ by 255 overflow the per-pixel step: 255 -> 0 carries the value to 256.
    const Corner up[3] = {at(10, 10, 255, 255, 255), at(11, 10), at(10, 11)};
    const Corner down[3] = {at(10, 10), at(11, 10, 255, 255, 255), at(10, 11)};
    SpanWriter<GouraudColour, false> shaded{{&ramp}, g.frame()};
    rasterize_triangle(up, shaded);
    EXPECT_EQ(g.at(10, 11), ramp[255]);
    rasterize_triangle(down, shaded);
    EXPECT_EQ(g.at(10, 11), ramp[0]);
    SpanWriter<EnvColour, false> mapped{{texture.data(), 2, 64}, g.frame()};
    rasterize_triangle(up, mapped);
    EXPECT_EQ(g.at(10, 11), texel(63, 63));
    rasterize_triangle(down, mapped);
    EXPECT_EQ(g.at(10, 11), texel(0, 0));
    EXPECT_TRUE(g.guards_intact());
}

namespace {
// Random and extreme faces for the walk against the plain one: tall, wide, overflowing steps and spans, and many
// of every size around the screen.
std::vector<std::array<Corner, 3>> plain_walk_faces()
{
    std::mt19937 rng(7031);
    auto in = [&](std::int64_t lo, std::int64_t hi) {
        return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 1)));
    };
    auto corner = [&](int lo_x, int hi_x, int lo_y, int hi_y) {
        return Corner{in(lo_x, hi_x), in(lo_y, hi_y), in(0, 255), in(0, 255), in(0, 255), in(-(1 << 24), 1 << 24)};
    };
    std::vector<std::array<Corner, 3>> faces = {
        {{{100, -100000, 10, 20, 30, 5000}, {300, 100000, 250, 0, 255, -5000}, {50, 1000, 0, 255, 0, 0}}},   // tall
        {{{10, -70000, 0, 0, 0, 0}, {300, 70000, 255, 255, 255, 1 << 20}, {150, 100, 128, 0, 64, -1}}},   // 65536/d = 0
        {{{-100000, 100, 0, 0, 0, 0}, {100000, 110, 255, 255, 255, 7}, {0, 130, 100, 20, 200, 1 << 30}}},   // wide
        {{{-3000, 0, 0, 0, 0, 0}, {3300, 5, 255, 0, 255, 100}, {0, 200, 0, 255, 128, INT32_MAX}}},
        {{{160, -5000, 255, 255, 255, INT32_MIN}, {0, 200, 0, 0, 0, 0}, {319, 239, 128, 128, 128, 256}}},
        {{{0, 100, 0, 0, 0, 0}, {5000, 101, 255, 255, 255, 0}, {-3000, 102, 0, 128, 255, 0}}},   // x steps overflow
        {{{10, 10, 255, 255, 255, 0}, {11, 10, 0, 0, 0, 0}, {10, 11, 0, 0, 0, 0}}},   // one-pixel span overflow
        {{{0, -3, 0, 255, 0, 9}, {319, -3, 255, 0, 255, 9}, {160, 242, 128, 128, 128, 9}}},
        {{{-8, -8, 0, 0, 0, 0}, {328, 120, 255, 0, 0, 0}, {-8, 248, 0, 255, 0, 0}}},
    };
    for (int i = 0; i < 400; ++i) faces.push_back({corner(-40, 360, -40, 280), corner(-40, 360, -40, 280), corner(-40, 360, -40, 280)});
    for (int i = 0; i < 60; ++i) faces.push_back({corner(-10, 330, -10, 250), corner(-10, 330, -10, 250), corner(-300, 620, -300, 540)});
    for (int i = 0; i < 8; ++i) faces.push_back({corner(-3000, 3300, -3000, 3300), corner(-3000, 3300, -3000, 3300), corner(0, 319, 0, 239)});

    return faces;
}
}  // namespace

// The clipped walk against the plain one, every carried value at every pixel, over random and extreme faces;
// and the real writers over the same faces against the colours those values give.
TEST_F(Raster, AgreesWithThePlainWalkOverRandomAndExtremeTriangles)
{
    const std::vector<std::array<Corner, 3>> faces = plain_walk_faces();
    for (const auto& f : faces) {
        const Corner c[3] = {f[0], f[1], f[2]};
        const std::vector<Px> expected = reference_walk(c);
        Recorder rec;
        rasterize_triangle(c, rec);
        EXPECT_EQ(rec.off_screen, 0) << describe(c);
        EXPECT_EQ(rec.twice, 0) << describe(c);
        int mismatches = 0, first = -1;
        for (int i = 0; i < frame_pixels; ++i)
            if (!(rec.px[static_cast<std::size_t>(i)] == expected[static_cast<std::size_t>(i)])) mismatches += 1, first = first < 0 ? i : first;
        EXPECT_EQ(mismatches, 0) << describe(c) << " first at x " << first % 320 << " row " << first / 320;

        // The writers: Gouraud and environment colours, and the depth test against a cleared buffer.
        GuardedFrame shaded, mapped, flat;
        SpanWriter<GouraudColour, false> gw{{&ramp}, shaded.frame()};
        SpanWriter<EnvColour, false> ew{{texture.data(), 2, 64}, mapped.frame()};
        SpanWriter<FlatColour, true> dw{{0x4321}, flat.frame()};
        rasterize_triangle(c, gw);
        rasterize_triangle(c, ew);
        clear_depth_buffer();
        rasterize_triangle(c, dw);
        int colour_mismatches = 0;
        for (int i = 0; i < frame_pixels; ++i) {
            const Px& p = expected[static_cast<std::size_t>(i)];
            const std::uint16_t want_g = p.set ? ramp[std::clamp(p.shade >> 8, 0, 255)] : 0;
            const std::uint16_t want_e = p.set ? texel(std::clamp((p.v >> 8) >> 2, 0, 63), std::clamp((p.u >> 8) >> 2, 0, 63)) : 0;
            const bool nearer = p.set && static_cast<std::uint32_t>(p.z) != 0xFFFFFFFFu;
            const std::uint32_t want_depth = nearer ? static_cast<std::uint32_t>(p.z) : 0xFFFFFFFFu;
            colour_mismatches += shaded.at_index(i) != want_g || mapped.at_index(i) != want_e ||
                                 flat.at_index(i) != (nearer ? 0x4321 : 0) || depth_buffer[static_cast<std::size_t>(i)] != want_depth;
        }
        EXPECT_EQ(colour_mismatches, 0) << describe(c);
        EXPECT_TRUE(shaded.guards_intact() && mapped.guards_intact() && flat.guards_intact()) << describe(c);
    }
}

// The watertight walk is the plain walk with each edge's whole x exact at every row: every carried value at
// every pixel, over the same faces.
TEST_F(Raster, WatertightWalkIsThePlainWalkWithExactEdges)
{
    int faces_that_differ = 0;
    for (const auto& f : plain_walk_faces()) {
        const Corner c[3] = {f[0], f[1], f[2]};
        const std::vector<Px> expected = reference_walk(c, true);
        Recorder rec;
        rasterize_triangle<WatertightEdges>(c, rec);
        EXPECT_EQ(rec.off_screen, 0) << describe(c);
        EXPECT_EQ(rec.twice, 0) << describe(c);
        int mismatches = 0, first = -1;
        for (int i = 0; i < frame_pixels; ++i)
            if (!(rec.px[static_cast<std::size_t>(i)] == expected[static_cast<std::size_t>(i)])) mismatches += 1, first = first < 0 ? i : first;
        EXPECT_EQ(mismatches, 0) << describe(c) << " first at x " << first % 320 << " row " << first / 320;
        faces_that_differ += reference_walk(c) != expected;
    }
    // The faces tell the walks apart often enough for the comparison to mean something.
    EXPECT_GT(faces_that_differ, 100);
}

// Faces reaching 2^20 pixels and beyond, up to the limits of 32 bits: only spans on the screen are handed over,
// nothing outside the frame is written, and each face takes at most the 240 visible rows of work.
TEST_F(Raster, HugeTrianglesTouchOnlyTheScreenAndFinishQuickly)
{
    constexpr std::int32_t p20 = 1 << 20, p30 = 1 << 30, lo = INT32_MIN, hi = INT32_MAX;
    const Corner faces[][3] = {
        {{-p20, -p20, 0, 0, 0, 0}, {p20, 0, 255, 255, 255, 1 << 24}, {0, p20, 128, 0, 255, -(1 << 24)}},
        {{-p30, 100, 0, 0, 0, 0}, {p30, 101, 255, 255, 255, 0}, {160, p30, 0, 255, 0, 5}},
        {{lo, lo, 0, 0, 0, lo}, {hi, 0, 255, 255, 255, hi}, {0, hi, 128, 128, 128, 0}},
        {{lo, hi, 255, 0, 0, 0}, {hi, hi, 0, 255, 0, 0}, {160, 120, 0, 0, 255, 0}},
        {{160, lo, 0, 0, 0, 0}, {lo, hi, 255, 0, 255, 1}, {hi, hi, 0, 255, 0, -1}},
        {{lo, 120, 0, 0, 0, 0}, {hi, 119, 255, 255, 255, 0}, {hi, 121, 0, 0, 0, 0}},
        {{-5, -p20, 255, 255, 255, 0}, {5, p20, 0, 0, 0, 0}, {300, 0, 128, 128, 128, 0}},
    };
    for (const auto& c : faces) {
        Recorder rec;
        rasterize_triangle(c, rec);
        SpanWriter<GouraudColour, false> gw{{&ramp}, g.frame()};
        SpanWriter<EnvColour, true> ew{{texture.data(), 2, 64}, g.frame()};
        SpanWriter<FlatColour, false> fw{{0x1111}, g.frame()};
        rasterize_triangle(c, gw);
        clear_depth_buffer();
        rasterize_triangle(c, ew);
        rasterize_triangle(c, fw);
        EXPECT_EQ(rec.off_screen, 0) << describe(c);
        EXPECT_EQ(rec.twice, 0) << describe(c);
        EXPECT_TRUE(g.guards_intact()) << describe(c);
        // The watertight walk: x exact whatever the corners, and still only the screen's rows and pixels.
        Recorder tight;
        rasterize_triangle<WatertightEdges>(c, tight);
        rasterize_triangle<WatertightEdges>(c, gw);
        clear_depth_buffer();
        rasterize_triangle<WatertightEdges>(c, ew);
        rasterize_triangle<WatertightEdges>(c, fw);
        EXPECT_EQ(tight.off_screen, 0) << describe(c);
        EXPECT_EQ(tight.twice, 0) << describe(c);
        EXPECT_TRUE(g.guards_intact()) << describe(c);
    }
}

TEST_F(Raster, EnvironmentCoordinatesFromNormals)
{
    const std::pair<std::int32_t, std::int32_t> rows[] = {{0, 127},        {65536, 255},    {-65536, 1},   {512, 128},
                                                          {-1, 126},       {-512, 126},     {131072, 127}, {-131072, 129},
                                                          {INT32_MIN, 129}, {INT32_MAX, 126}};
    for (auto [n, c] : rows) EXPECT_EQ(env_coordinate(n), c) << n;

    Model m;
    m.vertex_count = 3;
    view_vertex_normals[0] = {0, 0, 65536};
    view_vertex_normals[1] = {65536, -65536, 0};
    view_vertex_normals[2] = {-2000, 40000, 50000};
    env_coords[3] = {9, 9};
    compute_env_coords(m);
    EXPECT_EQ(env_coords[0].u, 127);
    EXPECT_EQ(env_coords[0].v, 127);
    EXPECT_EQ(env_coords[1].u, 255);
    EXPECT_EQ(env_coords[1].v, 1);
    EXPECT_EQ(env_coords[2].u, 123);   // -2000 >> 9 = -4
    EXPECT_EQ(env_coords[2].v, 205);   // 40000 >> 9 = 78
    EXPECT_EQ(env_coords[3].u, 9);     // past the vertex count nothing is written
}

namespace {

struct FaceSetup {
    std::array<std::array<std::int32_t, 2>, 3> p;
    std::int32_t z = 1000;         // view depth of all three corners
    std::int32_t normal_z = 100;   // model normal z (face and vertices): shade normal_z at zero angles
};

// One face per entry, each with its own three vertices; the per-frame arrays are filled as transform_model would.
Model scene(const std::vector<FaceSetup>& setups)
{
    Model m;
    const auto n = static_cast<std::int32_t>(setups.size());
    m.vertex_count = 3 * n;
    m.face_count = n;
    m.vertices.assign(static_cast<std::size_t>(3 * n), Vertex{0, 0, 0, -1});
    m.vertex_normals.resize(static_cast<std::size_t>(3 * n));
    for (std::int32_t f = 0; f < n; ++f) {
        const FaceSetup& s = setups[static_cast<std::size_t>(f)];
        Face face{};
        for (int k = 0; k < 3; ++k) {
            const std::int32_t i = 3 * f + k;
            face.corners[k] = {i, 0, 0};
            screen_points[static_cast<std::size_t>(i)] = {s.p[k][0], s.p[k][1], 0};
            view_vertices[static_cast<std::size_t>(i)] = {0, 0, s.z};
            m.vertex_normals[static_cast<std::size_t>(i)] = {0, 0, s.normal_z};
        }
        m.faces.push_back(face);
        m.face_normals.push_back({0, 0, s.normal_z});
    }
    index_corners(m);
    return m;
}

void render(Model& m, std::uint32_t mode, std::int32_t depth_on, GuardedFrame& g)
{
    render_mode = mode;
    use_depth_buffer = depth_on;
    g.clear();
    render_model(m, ramp, texture.data(), 64, g.frame());
    EXPECT_TRUE(g.guards_intact());
}

constexpr std::array<std::array<std::int32_t, 2>, 3> clockwise{{{10, 10}, {20, 10}, {10, 20}}};
constexpr std::array<std::array<std::int32_t, 2>, 3> counter_clockwise{{{10, 10}, {10, 20}, {20, 10}}};
constexpr std::array<std::array<std::int32_t, 2>, 3> collinear{{{10, 10}, {20, 20}, {30, 30}}};

}  // namespace

TEST_F(Raster, MethodFollowsModeAndDepthBufferFlag)
{
    const std::array<std::uint32_t, 5> modes = {1, 2, 4, 8, 16};
    const std::array<std::int32_t, 5> with_depth = {1, 2, 0x104, 0x108, 0x110};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(effective_mode(modes[i], 0), static_cast<std::int32_t>(modes[i]));
        EXPECT_EQ(effective_mode(modes[i], 1), with_depth[i]);
        EXPECT_EQ(effective_mode(modes[i], 2), static_cast<std::int32_t>(modes[i]));   // only 1 turns it on
    }
    const std::pair<std::uint16_t, std::int32_t> shifts[] = {{64, 2}, {256, 0}, {128, 1}, {32, 3}, {1, 8}};
    for (auto [size, shift] : shifts) EXPECT_EQ(texture_shift_for(size), shift) << size;

    // A counter-clockwise face with a normal towards the viewer: the painter's methods cull it by winding, the
    // depth-buffered ones draw it by its normal. The depth buffer is used only by the latter.
    struct Row {
        std::uint32_t mode;
        std::int32_t depth_on;
        bool drawn, depth_used;
    };
    const Row rows[] = {{4, 0, false, false}, {8, 0, false, false}, {16, 0, false, false}, {4, 1, true, true},
                        {8, 1, true, true},   {16, 1, true, true},  {4, 2, false, false},  {1, 1, true, false},
                        {2, 1, true, false},  {1, 0, true, false},  {2, 0, true, false}};
    for (const Row& r : rows) {
        Model m = scene({{counter_clockwise, 500, 100}});
        m.edges = {{0, 1, 0xF800}, {1, 2, 0x07E0}};
        m.edge_count = 2;
        std::fill(depth_buffer.begin(), depth_buffer.end(), 0x12345678u);
        render(m, r.mode, r.depth_on, g);
        EXPECT_EQ(!g.lit().empty(), r.drawn) << r.mode << " " << r.depth_on;
        const bool untouched = std::all_of(depth_buffer.begin(), depth_buffer.end(), [](auto d) { return d == 0x12345678u; });
        EXPECT_EQ(!untouched, r.depth_used) << r.mode << " " << r.depth_on;
        if (r.depth_used) {
            for (int i = 0; i < frame_pixels; ++i)
                ASSERT_EQ(depth_buffer[static_cast<std::size_t>(i)], g.at_index(i) ? 500u : 0xFFFFFFFFu) << i;
        }
    }
    // Points and lines look the same whether the depth buffer is on or not.
    for (std::uint32_t mode : {1u, 2u}) {
        Model m = scene({{{{{5, 5}, {300, 7}, {40, 230}}}, 500, 100}});
        m.edges = {{0, 1, 0xF800}, {1, 2, 0x07E0}, {2, 0, 0x001F}};
        m.edge_count = 3;
        render(m, mode, 0, g);
        const std::vector<std::uint16_t> sorted = g.pixels();
        render(m, mode, 1, g);
        EXPECT_EQ(g.pixels(), sorted) << mode;
    }
}

TEST_F(Raster, FacingNormalSamplesTheWhiteCentreTexel)
{
    for (std::int32_t depth_on : {0, 1}) {
        Model m = scene({{{{{20, 20}, {200, 30}, {60, 180}}}, 800, 256}});   // view normal (0, 0, 65536)
        render(m, mode_environment, depth_on, g);
        const std::set<long> lit = g.lit();
        EXPECT_GT(lit.size(), 10000u);
        for (int i : lit) ASSERT_EQ(g.at_index(i), texel(31, 31)) << i << " depth " << depth_on;
    }
}

TEST_F(Raster, SortedLoopDrawsClockwiseFacesOnly)
{
    struct Row {
        std::array<std::array<std::int32_t, 2>, 3> p;
        bool drawn;
    };
    // The collinear face would leave one-pixel slivers in its lower half if it were handed on.
    const Row rows[] = {{clockwise, true}, {counter_clockwise, false}, {collinear, false},
                        {{{{10, 10}, {20, 10}, {30, 10}}}, false}, {{{{20, 10}, {10, 20}, {10, 10}}}, true}};
    for (const Row& r : rows)
        for (std::uint32_t mode : {4u, 8u, 16u}) {
            Model m = scene({{r.p, 1000, 100}});
            render(m, mode, 0, g);
            EXPECT_EQ(!g.lit().empty(), r.drawn) << mode << " corner0 " << r.p[0][0] << "," << r.p[0][1];
        }
    // Handed on anyway, the collinear face does draw: culling it is what keeps it off the screen.
    const Corner sliver[3] = {at(10, 10), at(20, 20), at(30, 30)};
    SpanWriter<FlatColour, false> writer{{0x7777}, g.frame()};
    g.clear();
    rasterize_triangle(sliver, writer);
    EXPECT_FALSE(g.lit().empty());
}

TEST_F(Raster, GuardBandAcceptsFacesWithOneCornerWithinEightPixels)
{
    const std::tuple<std::int32_t, std::int32_t, bool> corners[] = {
        {328, 0, true},  {329, 0, false}, {0, 248, true},  {0, 249, false}, {-8, 0, true},       {-9, 0, false},
        {0, -8, true},   {0, -9, false},  {-8, -8, true},  {328, 248, true}, {INT32_MIN, 0, false}, {0, INT32_MAX, false}};
    for (auto [x, y, inside] : corners) EXPECT_EQ(inside_guard_band(x, y), inside) << x << "," << y;

    // One corner on the bound, the others far out, the face across the screen: drawn at the bound, not one past.
    auto cw = [](std::array<std::array<std::int32_t, 2>, 3> p) {
        const std::int64_t cross = std::int64_t{p[0][0] - p[1][0]} * (p[2][1] - p[1][1]) -
                                   std::int64_t{p[2][0] - p[1][0]} * (p[0][1] - p[1][1]);
        if (cross >= 0) std::swap(p[1], p[2]);
        return p;
    };
    struct Row {
        std::array<std::array<std::int32_t, 2>, 3> p;
        bool drawn;
    };
    const Row rows[] = {
        {{{{328, 100}, {900, -900}, {-900, 900}}}, true},  {{{{329, 100}, {900, -900}, {-900, 900}}}, false},
        {{{{160, 248}, {-900, -100}, {900, -100}}}, true}, {{{{160, 249}, {-900, -100}, {900, -100}}}, false},
        {{{{-8, 120}, {900, -900}, {900, 900}}}, true},    {{{{-9, 120}, {900, -900}, {900, 900}}}, false},
        {{{{160, -8}, {-900, 900}, {900, 900}}}, true},    {{{{160, -9}, {-900, 900}, {900, 900}}}, false},
        {{{{-1000, -1000}, {3000, -1000}, {-1000, 3000}}}, false},   // covers the whole screen, all corners out
    };
    for (const Row& r : rows)
        for (auto [mode, depth_on] : {std::pair{4u, 0}, std::pair{8u, 1}}) {
            Model m = scene({{cw(r.p), 1000, 100}});
            render(m, mode, depth_on, g);
            EXPECT_EQ(g.lit().size() > 1000, r.drawn) << r.p[0][0] << "," << r.p[0][1] << " mode " << mode;
            if (!r.drawn) {
                EXPECT_TRUE(g.lit().empty());
            }
        }
}

TEST_F(Raster, FlatShadeIsStoredForFacesPastTheFacingTest)
{
    // Faces: clockwise, counter-clockwise, clockwise but outside the guard band, and one facing away by normal.
    const std::vector<FaceSetup> setups = {{clockwise, 1000, 200},
                                         {counter_clockwise, 1000, 200},
                                         {{{{1000, 1000}, {1010, 1000}, {1000, 1010}}}, 1000, 200},
                                         {clockwise, 1000, -50}};
    Model painter = scene(setups);
    for (Face& f : painter.faces) f.shade = 77;
    render(painter, mode_flat, 0, g);
    EXPECT_EQ(painter.faces[0].shade, 200);
    EXPECT_EQ(painter.faces[1].shade, 77);   // culled: keeps an earlier frame's shade
    EXPECT_EQ(painter.faces[2].shade, 200);  // stored before the guard test
    EXPECT_EQ(painter.faces[3].shade, 0);    // the painter's loop judges by winding; its shade clamps to 0

    Model depth = scene(setups);
    for (Face& f : depth.faces) f.shade = 77;
    render(depth, mode_flat, 1, g);
    EXPECT_EQ(depth.faces[0].shade, 200);
    EXPECT_EQ(depth.faces[1].shade, 200);
    EXPECT_EQ(depth.faces[2].shade, 200);
    EXPECT_EQ(depth.faces[3].shade, 0);      // refreshed although culled by its normal
    EXPECT_EQ(g.at(12, 12), ramp[200]);      // face 3 is culled; the faces of shade 200 show
}

TEST_F(Raster, DepthTestKeepsTheNearerAndOnTiesTheHigherFaceIndex)
{
    struct Row {
        std::int32_t z0, z1;
        int winner;   // -1: neither
    };
    const Row rows[] = {{1000, 1000, 1}, {1000, 2000, 0},  {2000, 1000, 1},  {-5, 100, 1},
                        {100, -5, 0},    {-5, -1, 0},      {-1, -1, -1},     {0, -1, 0},
                        {-1, -2, 1},     {INT32_MIN, INT32_MAX, 1}, {0, 0, 1}};
    const std::int32_t normal[2] = {10, 20};
    for (const Row& r : rows)
        for (std::uint32_t mode : {4u, 8u, 16u}) {
            Model m = scene({{clockwise, r.z0, normal[0]}, {clockwise, r.z1, normal[1]}});
            render(m, mode, 1, g);
            const std::int32_t z[2] = {r.z0, r.z1};
            const std::size_t idx = 12 * 320 + 12;
            if (r.winner < 0) {
                EXPECT_EQ(g.at(12, 12), 0) << r.z0 << " " << r.z1;
                EXPECT_EQ(depth_buffer[idx], 0xFFFFFFFFu);
                continue;
            }
            EXPECT_EQ(depth_buffer[idx], static_cast<std::uint32_t>(z[r.winner])) << r.z0 << " " << r.z1 << " mode " << mode;
            if (mode != mode_environment) {
                EXPECT_EQ(g.at(12, 12), ramp[normal[r.winner]]) << r.z0 << " " << r.z1 << " mode " << mode;
            }
        }

    // The facing test of the depth-buffered loop: normal z < 0 is culled even on an empty screen, 0 is drawn.
    for (auto [normal_z, drawn] : {std::pair{-1, false}, std::pair{0, true}, std::pair{1, true}})
        for (const auto& p : {clockwise, counter_clockwise}) {
            Model m = scene({{p, 1000, normal_z}});
            render(m, mode_flat, 1, g);
            EXPECT_EQ(!g.lit().empty(), drawn) << normal_z;
        }
}

// The environment methods rotate the vertex normals and take their coordinates in one pass (ARM code on the
// console): the same arrays as the two steps one after the other, for any normals and counts.
TEST(Environment, RotationWithCoordinatesEqualsTheTwoSteps)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX), small(-300, 300);
    for (const std::int32_t count : {0, 1, 2, 3, 64, 2521, 4097}) {
        Model m;
        m.vertex_count = count;
        m.angle_x = 0.3f * static_cast<float>(count % 7);
        m.angle_y = -1.1f;
        m.angle_z = 2.5f;
        for (std::int32_t i = 0; i < count; ++i)
            m.vertex_normals.push_back(i % 5 == 0 ? Vec3{any(random), any(random), any(random)}
                                                  : Vec3{small(random), small(random), small(random)});
        rotate_vertex_normals(m);
        compute_env_coords(m);
        const std::vector<Vec3> want_normals(view_vertex_normals.begin(), view_vertex_normals.begin() + count);
        std::vector<std::pair<std::int32_t, std::int32_t>> want_coords;
        for (std::int32_t i = 0; i < count; ++i) want_coords.emplace_back(env_coords[i].u, env_coords[i].v);
        view_vertex_normals.fill(Vec3{1, 2, 3});
        env_coords.fill(EnvCoord{-1, -1});
        rotate_vertex_normals_and_env_coords(m);
        for (std::int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(view_vertex_normals[i], want_normals[static_cast<std::size_t>(i)]) << count << " normals, " << i;
            ASSERT_EQ(std::make_pair(env_coords[i].u, env_coords[i].v), want_coords[static_cast<std::size_t>(i)])
                << count << " normals, " << i;
        }
        EXPECT_EQ(view_vertex_normals[count], (Vec3{1, 2, 3})) << "written past " << count;
        EXPECT_EQ(env_coords[count].u, -1) << "written past " << count;
    }
}
