// Points and lines: the plotted vertices, the 12-bit line stepper, and lines far beyond the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "geometry/reciprocal_table.h"
#include "geometry/transform.h"
#include "raster/lines.h"

#include "guarded_frame.h"

using namespace pocket3d;
using pocket3d::testing::GuardedFrame;

namespace {

using Pixels = std::vector<std::pair<int, int>>;   // (x, y)


std::set<long> indices_of(const Pixels& pixels)
{
    std::set<long> s;
    for (auto [x, y] : pixels) s.insert(static_cast<long>(y) * screen_width + x);
    return s;
}

// The stepper exactly as designed, in exact integers: slope (65536 / d) * (minor << 12) >> 16 with d the signed
// major difference, the accumulator advanced before each pixel, only the linear index tested. For ends within
// a few hundred thousand pixels of the screen nothing here exceeds 32 bits, so it is the 32-bit rule itself.
std::set<long> reference_line(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by)
{
    std::set<long> out;
    const std::int64_t dx = bx - ax, dy = by - ay;
    const bool x_major = std::abs(dy) < std::abs(dx);
    if (!x_major && dy == 0) return out;
    const bool a_first = x_major ? ax <= bx : ay <= by;
    const std::int64_t sx = a_first ? ax : bx, sy = a_first ? ay : by, ex = a_first ? bx : ax, ey = a_first ? by : ay;
    const std::int64_t major_d = x_major ? dx : dy, minor_d = x_major ? dy : dx;
    const std::int64_t step = ((65536 / major_d) * (minor_d * 4096)) >> 16;
    std::int64_t acc = (x_major ? sy : sx) * 4096;
    for (std::int64_t m = x_major ? sx : sy; m < (x_major ? ex : ey); ++m) {
        acc += step;
        const std::int64_t index = x_major ? m + 320 * (acc >> 12) : 320 * m + (acc >> 12);
        if (index >= 0 && index <= 76799) out.insert(static_cast<long>(index));
    }
    return out;
}

std::set<long> drawn_line(GuardedFrame& g, std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by,
                          std::uint16_t colour = 0x1234)
{
    g.clear();
    draw_line({ax, ay, 0}, {bx, by, 0}, colour, g.frame());
    EXPECT_TRUE(g.guards_intact()) << ax << "," << ay << " - " << bx << "," << by;
    return g.lit();
}

class Lines : public ::testing::Test {
protected:
    static void SetUpTestSuite() { build_reciprocal_table(); }
    GuardedFrame g;
};

}  // namespace

TEST_F(Lines, WorkedExamplesLightExactlyTheirPixels)
{
    struct Row {
        int ax, ay, bx, by;
        Pixels expected;
    };
    const Row rows[] = {
        {0, 0, 10, 5, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}}},
        {10, 5, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}}},
        {0, 5, 10, 0, {{0, 4}, {1, 4}, {2, 3}, {3, 3}, {4, 2}, {5, 2}, {6, 1}, {7, 1}, {8, 0}, {9, 0}}},
        {10, 0, 0, 5, {{0, 4}, {1, 4}, {2, 3}, {3, 3}, {4, 2}, {5, 2}, {6, 1}, {7, 1}, {8, 0}, {9, 0}}},
        {0, 0, 3, 10, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}}},
        {3, 10, 0, 0, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}}},
        {0, 0, 4, 4, {{1, 0}, {2, 1}, {3, 2}, {4, 3}}},   // a diagonal is y-major
        {2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {6, 3, 2, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {7, 2, 7, 6, {{7, 2}, {7, 3}, {7, 4}, {7, 5}}},
        {7, 6, 7, 2, {{7, 2}, {7, 3}, {7, 4}, {7, 5}}},
        {40, 40, 40, 40, {}},   // both ends on one pixel
        {315, 10, 325, 10, {{315, 10}, {316, 10}, {317, 10}, {318, 10}, {319, 10}, {0, 11}, {1, 11}, {2, 11}, {3, 11}, {4, 11}}},
        {0, -2, 0, 2, {{0, 0}, {0, 1}}},   // the first two indices are negative and dropped
        {-3, 0, 2, 0, {{0, 0}, {1, 0}}},   // indices -3..-1 are dropped
        {-2, 5, 3, 5, {{318, 4}, {319, 4}, {0, 5}, {1, 5}, {2, 5}}},   // leaving on the left: the row above
    };
    for (const Row& r : rows)
        EXPECT_EQ(drawn_line(g, r.ax, r.ay, r.bx, r.by), indices_of(r.expected))
            << r.ax << "," << r.ay << " - " << r.bx << "," << r.by;
}

TEST_F(Lines, LowSixteenBitsOfTheEdgeColourAreDrawnAndTheLowestEdgeShowsOnTop)
{
    Model m;
    m.vertex_count = 4;
    m.vertices.resize(4);
    screen_points[0] = {0, 5, 0};
    screen_points[1] = {10, 5, 0};
    screen_points[2] = {5, 0, 0};
    screen_points[3] = {5, 10, 0};
    m.edges = {{0, 1, 16777215u}, {2, 3, 0x12345678u}};
    m.edge_count = 2;
    g.clear();
    draw_wireframe(m, g.frame());
    EXPECT_EQ(g.at(5, 5), 0xFFFF);   // edge 0 is drawn last
    EXPECT_EQ(g.at(0, 5), 0xFFFF);
    EXPECT_EQ(g.at(5, 0), 0x5678);
    EXPECT_EQ(g.at(5, 9), 0x5678);
    EXPECT_EQ(g.lit().size(), 19u);   // 10 + 10 pixels sharing one
    EXPECT_EQ(g.at(10, 5), 0);
    EXPECT_EQ(g.at(5, 10), 0);
}

TEST_F(Lines, PointsAreDrawnOnlyInsideTheScreen)
{
    struct Row {
        std::int32_t x, y;
        bool drawn;
    };
    const Row rows[] = {{319, 239, true},  {0, 0, true},        {320, 239, false},      {319, 240, false},
                        {-1, 10, false},   {10, -1, false},     {INT32_MIN, 0, false},  {0, INT32_MAX, false},
                        {-320, 1, false},  {400, -1, false},    {INT32_MAX, INT32_MAX, false}};
    for (const Row& r : rows) {
        Model m;
        m.vertex_count = 1;
        m.vertices.resize(1);
        screen_points[0] = {r.x, r.y, 0};
        g.clear();
        draw_points(m, g.frame());
        EXPECT_TRUE(g.guards_intact());
        EXPECT_EQ(g.lit(), r.drawn ? std::set<long>{r.y * 320L + r.x} : std::set<long>{}) << r.x << "," << r.y;
        if (r.drawn) {
            EXPECT_EQ(g.at(r.x, r.y), 0xFFFF);
        }
    }
    Model none;
    g.clear();
    draw_points(none, g.frame());
    EXPECT_TRUE(g.lit().empty());
}

// Random and long lines against the stepper above: differences beyond 2047 take the quotient by plain division.
TEST_F(Lines, AgreeWithTheReferenceStepper)
{
    std::mt19937 rng(20240611);
    auto in = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    std::vector<std::array<int, 4>> lines = {
        {-3000, 0, 3000, 239},  {0, -2500, 319, 2600}, {-5000, 100, 5000, 130}, {2048, 5, 0, 6},
        {0, 0, 2047, 239},      {0, 0, 2048, 239},     {-2048, 120, 0, 0},       {160, -70000, 100, 70000},
        {-100000, 0, 100000, 239}, {300, 239, -65535, 0}, {-65537, 0, 0, 239},
    };
    for (int i = 0; i < 400; ++i) lines.push_back({in(-400, 720), in(-300, 540), in(-400, 720), in(-300, 540)});
    for (int i = 0; i < 40; ++i) lines.push_back({in(-6000, 6000), in(-6000, 6000), in(-6000, 6000), in(-6000, 6000)});
    for (const auto& l : lines)
        EXPECT_EQ(drawn_line(g, l[0], l[1], l[2], l[3]), reference_line(l[0], l[1], l[2], l[3]))
            << l[0] << "," << l[1] << " - " << l[2] << "," << l[3];
}

// Lines are stepped in 32 bits when the first end is within 2^18 of the origin and the major difference is at
// most 2047, and walked in 64 bits otherwise: lines on both sides of each limit, many of them 2^18 pixels out
// on x with y chosen so that their index wraps into the frame.
TEST_F(Lines, AgreeWithTheReferenceOnBothSidesOfTheShortPathLimits)
{
    constexpr int p18 = 1 << 18;
    std::vector<std::array<int, 4>> lines = {
        {-1000, 100, 1047, 120}, {-1000, 100, 1048, 120}, {1047, 120, -1000, 100}, {1048, 120, -1000, 100},
        {100, -1000, 120, 1047}, {100, -1000, 120, 1048}, {120, 1048, 100, -1000}, {0, 0, 2047, 2047},
        {0, 0, -2048, 2047},     {2048, 0, 0, 0},         {-1, 0, 2047, 0},        {160, 120, 160, 120 + 2048},
        {p18, -819, p18 + 100, -818},     {p18 + 1, -819, p18 + 101, -818}, {-p18, 819, -p18 + 300, 830},
        {-p18 - 1, 819, -p18 + 299, 830}, {p18 + 100, -818, p18, -819},     {-p18 + 300, 830, -p18 - 1, 819},
        {160, 120, 160 - 300000, 120},    {160, 120, 165, 120 + 300000},    {300000, 120, 160, 121},
        {160, 120, 300000, 125},          {-p18 - 1, -5, 2000, 7},           {2000, 7, -p18 - 1, -5},
    };
    std::mt19937 rng(20261222);
    auto in = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    for (int i = 0; i < 400; ++i) {
        const int ax = (i % 2 ? p18 : -p18) + in(-3, 3);
        const int ay = static_cast<int>(std::floor((in(-2000, 78000) - ax) / 320.0));
        const int reach = i % 4 < 2 ? 40 : 2100;
        const std::array<int, 4> l = {ax, ay, ax + in(-reach, reach), ay + in(-reach / 8, reach / 8)};
        lines.push_back(i % 3 ? l : std::array<int, 4>{l[2], l[3], l[0], l[1]});
    }
    for (const auto& l : lines)
        EXPECT_EQ(drawn_line(g, l[0], l[1], l[2], l[3]), reference_line(l[0], l[1], l[2], l[3]))
            << l[0] << "," << l[1] << " - " << l[2] << "," << l[3];
}

// A whole wireframe against the reference stepper edge by edge, last edge first, in each edge's colour: short,
// long, odd and even lengths, ends off every side of the screen and far away.
TEST_F(Lines, WireframeMatchesTheReferenceEdgeByEdgeInColour)
{
    std::mt19937 rng(7525);
    auto in = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    constexpr int vertices = 300;
    for (int i = 0; i < vertices; ++i) {
        const bool far = i % 50 == 0;
        screen_points[static_cast<std::size_t>(i)] = {far ? in(-3000000, 3000000) : in(-200, 520),
                                                      far ? in(-3000000, 3000000) : in(-150, 390), 0};
    }
    Model m;
    for (int e = 0; e < 1200; ++e) {
        const int a = in(0, vertices - 1), b = e % 7 ? std::clamp(a + in(-4, 4), 0, vertices - 1) : in(0, vertices - 1);
        m.edges.push_back({a, b, static_cast<std::uint32_t>(rng())});
    }
    m.edge_count = static_cast<std::int32_t>(m.edges.size());
    std::vector<std::uint16_t> expected(frame_pixels, 0);
    for (int e = m.edge_count - 1; e >= 0; --e) {
        const ScreenPoint& a = screen_points[static_cast<std::size_t>(m.edges[e].vertex_a)];
        const ScreenPoint& b = screen_points[static_cast<std::size_t>(m.edges[e].vertex_b)];
        for (long i : reference_line(a.x, a.y, b.x, b.y))
            expected[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(m.edges[e].colour);
    }
    g.clear();
    draw_wireframe(m, g.frame());
    EXPECT_TRUE(g.guards_intact());
    EXPECT_TRUE(g.pixels() == expected);
}

// Ends at 2^20 and beyond: the quotient 65536 / d is 0 there, so such lines run straight along their major axis.
TEST_F(Lines, FarOffScreenLinesFinishQuicklyAndLightOnlyTheirPixels)
{
    constexpr std::int32_t p20 = 1 << 20, p24 = 1 << 24;
    std::set<long> whole_frame, column[320];
    for (long i = 0; i < frame_pixels; ++i) whole_frame.insert(i), column[i % 320].insert(i);

    struct Row {
        std::int32_t ax, ay, bx, by;
    };
    const Row walked[] = {{-p20, 100, p20, 100}, {-p20, -p20, p20, p20}, {-p20, 50, p20, 60}, {100, -p20, 200, p20},
                          {-p20, 120, 50, 130},  {p20, 0, -p20, 239},    {-p24, 3, p24, -3},  {7, p24, 9, -p24},
                          {-p20, -p20, 400, 300}, {p20 + 5, 7, 310, 8}};
    for (const Row& r : walked)
        EXPECT_EQ(drawn_line(g, r.ax, r.ay, r.bx, r.by), reference_line(r.ax, r.ay, r.bx, r.by))
            << r.ax << "," << r.ay << " - " << r.bx << "," << r.by;
    EXPECT_EQ(drawn_line(g, -p20, 100, p20, 100), whole_frame);   // wraps row after row through the frame
    EXPECT_EQ(drawn_line(g, -p20, -p20, p20, p20), column[64]);    // straight down x = -2^20, which is 64 mod 320

    // Ends at the limits of 32 bits: walked pixel by pixel these would take billions of steps.
    struct Far {
        std::int32_t ax, ay, bx, by;
        const std::set<long>* expected;
    };
    const Far far[] = {
        {INT32_MIN, 100, INT32_MAX, 100, &whole_frame},
        {INT32_MAX, 100, INT32_MIN, 100, &whole_frame},
        {5, INT32_MIN, 5, INT32_MAX, &column[5]},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, &column[192]},   // x stays -2^31, which is 192 mod 320
        {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, &column[127]},   // x stays 2^31 - 1, 127 mod 320
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, nullptr},
        {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, nullptr},   // a horizontal line far below the frame
    };
    const std::set<long> nothing;
    for (const Far& f : far) {
        // A walk over all 2^32 positions would not end within the test's time-out.
        const std::set<long> got = drawn_line(g, f.ax, f.ay, f.bx, f.by);
        EXPECT_EQ(got, f.expected ? *f.expected : nothing) << f.ax << "," << f.ay << " - " << f.bx << "," << f.by;
    }
}
