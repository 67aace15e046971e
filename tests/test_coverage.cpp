// Coverage: every model in every filled mode at many times, its frame against the exact coverage of the faces
// the face loops draw, worked out here from the projected corners with exact integer arithmetic and the
// walker's row and span rules. The watertight walk writes exactly that coverage; the reciprocal table's walk
// leaves some of it black (the sparkle at the folds of a surface), and how much is pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "model/model_table.h"
#include "raster/render.h"
#include "raster/span_writers.h"
#include "raster/triangle.h"
#include "exact_line.h"
#include "random_faces.h"

using namespace pocket3d;

namespace {

constexpr std::int16_t models[] = {0, 1, 2, 3, 4, 5};
constexpr std::uint32_t filled_modes[] = {mode_flat, mode_gouraud, mode_environment};
// 30 times 223 ms apart from 17 ms, a little more than a whole turn of the cow and the bust: 540 frames a walk.
constexpr int times_per_case = 30;
constexpr std::int32_t time_at(int k) { return 17 + 223 * k; }

// Pixels the frame is cleared to that no colour of the test's ramp or texture can be, so a written pixel shows.
constexpr std::uint16_t unwritten = 0;

ColourRamp nonzero_ramp()
{
    ColourRamp r{};
    for (int i = 0; i < 256; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(0x0100 + i);
    return r;
}
std::array<std::uint16_t, 4096> nonzero_texture()
{
    std::array<std::uint16_t, 4096> t{};
    for (int i = 0; i < 4096; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(0x2000 + i);
    return t;
}

struct P {
    std::int64_t x, y;
};

std::int64_t exact_x(const P& upper, const P& lower, std::int64_t y)
{
    return pocket3d_test::exact_whole_x(upper.x, upper.y, lower.x, lower.y, y);
}

// Marks the frame pixels of one face's exact coverage: rows from the top corner's y up to the bottom's
// (exclusive), each drawn on the frame row below it, between the floors of the two edges' exact x (the right
// one exclusive), clipped to the frame.
template <class Point>
void mark_coverage(const Point& a, const Point& b, const Point& c, std::vector<char>& inside)
{
    P p[3] = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
    std::sort(p, p + 3, [](const P& l, const P& r) { return l.y < r.y; });
    const P &top = p[0], &middle = p[1], &bottom = p[2];
    const std::int64_t first = std::max<std::int64_t>(top.y, -1);
    const std::int64_t last = std::min<std::int64_t>(bottom.y, screen_height - 1);
    for (std::int64_t y = first; y < last; ++y) {
        const std::int64_t long_x = exact_x(top, bottom, y);
        const std::int64_t short_x = y < middle.y ? exact_x(top, middle, y) : exact_x(middle, bottom, y);
        const std::int64_t from = std::max<std::int64_t>(std::min(long_x, short_x), 0);
        const std::int64_t to = std::min<std::int64_t>(std::max(long_x, short_x), screen_width);
        for (std::int64_t x = from; x < to; ++x) inside[static_cast<std::size_t>((y + 1) * screen_width + x)] = 1;
    }
}

bool in_guard_band(const uint16_t* corner)
{
    for (int k = 0; k < 3; ++k)
        if (inside_guard_band(screen_points[corner[k]].x, screen_points[corner[k]].y)) return true;
    return false;
}

// The exact coverage of the faces this frame's face loop draws: the painter's those painter_face_shows lets
// through, the car's those whose rotated normal has z >= 0 with a corner in the guard band.
std::vector<char> exact_coverage(const Model& model, bool depth_tested)
{
    std::vector<char> inside(frame_pixels, 0);
    for (std::size_t f = 0; f < indexed_faces(model); ++f) {
        const uint16_t* corner = &model.corner_vertices[3 * f];
        const bool drawn =
            depth_tested ? view_face_normals[f].z >= 0 && in_guard_band(corner) : painter_face_shows(corner);
        if (drawn) mark_coverage(screen_points[corner[0]], screen_points[corner[1]], screen_points[corner[2]], inside);
    }
    return inside;
}

struct Tally {
    long unwritten = 0;      // inside the coverage, left black
    long enclosed = 0;       // of those, the ones whose four neighbours are inside it too: not on the outline
    long outside = 0;        // written, outside the coverage
    int frames_with_holes = 0;
    int frames_with_enclosed = 0;
    int frames = 0;
};

// A pixel away from the frame's border whose four neighbours all lie inside the coverage.
bool enclosed(const std::vector<char>& inside, int x, int y)
{
    auto in = [&](int px, int py) { return inside[static_cast<std::size_t>(py * screen_width + px)] != 0; };
    return x > 0 && x < screen_width - 1 && y > 0 && y < screen_height - 1 && in(x - 1, y) && in(x + 1, y) &&
           in(x, y - 1) && in(x, y + 1);
}

// Draws every case in one walk and compares each frame with its coverage.
Tally run(std::int32_t watertight, std::string* first_hole = nullptr)
{
    static const ColourRamp ramp = nonzero_ramp();
    static const std::array<std::uint16_t, 4096> texture = nonzero_texture();
    const std::int32_t saved_walk = watertight_edges;
    const std::uint32_t saved_mode = render_mode;
    const std::int32_t saved_depth = use_depth_buffer;
    watertight_edges = watertight;
    Tally t;
    std::vector<std::uint16_t> frame(frame_pixels);
    for (std::int16_t m : models) {
        Model& model = model_table[static_cast<std::size_t>(m)];
        for (std::uint32_t mode : filled_modes) {
            for (int k = 0; k < times_per_case; ++k) {
                animate(model, m, time_at(k));
                transform_model(model);
                use_depth_buffer = m == car_model ? 1 : 0;
                render_mode = mode;
                std::fill(frame.begin(), frame.end(), unwritten);
                render_model(model, ramp, texture.data(), 64, FrameBuffer(frame.data(), frame_pixels));
                const std::vector<char> inside = exact_coverage(model, m == car_model);
                long holes = 0, holes_enclosed = 0;
                for (int i = 0; i < frame_pixels; ++i) {
                    const bool in = inside[static_cast<std::size_t>(i)] != 0;
                    const bool written = frame[static_cast<std::size_t>(i)] != unwritten;
                    if (!in && written) ++t.outside;
                    if (!in || written) continue;
                    const int x = i % screen_width, y = i / screen_width;
                    if (holes == 0 && first_hole && first_hole->empty())
                        *first_hole = "model " + std::to_string(m) + " mode " + std::to_string(mode) + " at " +
                                      std::to_string(time_at(k)) + " ms: (" + std::to_string(x) + ", " +
                                      std::to_string(y) + ")";
                    ++holes;
                    holes_enclosed += enclosed(inside, x, y);
                }
                t.unwritten += holes;
                t.enclosed += holes_enclosed;
                t.frames_with_holes += holes > 0;
                t.frames_with_enclosed += holes_enclosed > 0;
                ++t.frames;
            }
        }
    }
    watertight_edges = saved_walk;
    render_mode = saved_mode;
    use_depth_buffer = saved_depth;
    return t;
}

class Coverage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ModelSources sources = builtin_sources();
        sources.model_file = std::string(POCKET3D_SOURCE_DIR) + "/data/porsche.3do";
        const std::vector<std::string> refused = build_tables(sources);
        ASSERT_TRUE(refused.empty()) << refused.front();
    }
};

TEST_F(Coverage, TheWatertightWalkWritesExactlyTheExactCoverage)
{
    std::string hole;
    const Tally t = run(1, &hole);
    EXPECT_EQ(t.frames, 540);
    EXPECT_EQ(t.unwritten, 0) << "the first at " << hole;
    EXPECT_EQ(t.outside, 0);
}

// The reciprocal table's walk is the default and stays as it is: a change to it moves these figures. Most of
// its black pixels lie on the outline, against the black background; the enclosed ones are the sparkle.
TEST_F(Coverage, TheReciprocalWalkLeavesItsSparkle)
{
    const Tally t = run(0);
    std::printf("reciprocal walk over %d frames: %ld pixels of the exact coverage left black, in %d frames; %ld "
                "of them enclosed by it, in %d frames; %ld pixels written outside it\n",
                t.frames, t.unwritten, t.frames_with_holes, t.enclosed, t.frames_with_enclosed, t.outside);
    EXPECT_EQ(t.frames, 540);
    EXPECT_EQ(t.unwritten, 6051);
    EXPECT_EQ(t.frames_with_holes, 534);
    EXPECT_EQ(t.enclosed, 126);
    EXPECT_EQ(t.frames_with_enclosed, 72);
}

// The spans a face hands over, by frame row, with everything it carries.
struct SpanLog {
    static constexpr bool carries_shade = true, carries_uv = true, carries_z = true;
    std::vector<Span> spans;
    int off_screen = 0;
    void operator()(const Span& s)
    {
        if (s.row < 0 || s.row >= screen_height || s.x_left < 0 || s.x_right > screen_width || s.x_left >= s.x_right)
            ++off_screen;
        spans.push_back(s);
    }
    std::vector<char> pixels() const
    {
        std::vector<char> lit(frame_pixels, 0);
        for (const Span& s : spans)
            for (int x = s.x_left; x < s.x_right; ++x) lit[static_cast<std::size_t>(s.row * screen_width + x)] = 1;
        return lit;
    }
};

// Faces of every kind (random_faces.h) and corners at the ends of 32 bits, where x * 256 and the products of
// an exact walk in 64 bits would overflow.
std::vector<pocket3d_test::TestFace> walker_faces()
{
    std::vector<pocket3d_test::TestFace> all = pocket3d_test::faces();
    const std::int32_t lo = INT32_MIN, hi = INT32_MAX;
    const std::int32_t far[][6] = {
        {0, 0, hi, hi, lo, hi},        {160, 120, lo, lo, hi, lo},    {lo, -1, hi, 238, 0, hi},
        {hi, -1, lo, 238, 319, lo},    {5, lo, 300, hi, 6, hi},       {lo, lo, hi, hi, hi, lo},
        {lo, 100, hi, 101, lo, 102},   {-3, -2, 322, -1, 100, hi},    {lo, 0, lo, 239, hi, 120},
    };
    for (const auto& c : far) {
        pocket3d_test::TestFace f{};
        for (int k = 0; k < 3; ++k) f.c[k] = {c[2 * k], c[2 * k + 1], 40 * k, 200 - 50 * k, 90 + 60 * k, 1000 * k};
        all.push_back(f);
    }
    return all;
}

TEST(WatertightWalk, EveryFaceCoversExactlyItsExactCoverage)
{
    build_reciprocal_table();
    int differ = 0;
    for (const pocket3d_test::TestFace& f : walker_faces()) {
        SpanLog log;
        rasterize_triangle<WatertightEdges>(f.c, log);
        std::vector<char> want(frame_pixels, 0);
        mark_coverage(f.c[0], f.c[1], f.c[2], want);
        EXPECT_EQ(log.off_screen, 0) << pocket3d_test::describe(f.c);
        if (log.pixels() != want && ++differ <= 5)
            ADD_FAILURE() << "not its exact coverage: " << pocket3d_test::describe(f.c);
    }
    EXPECT_EQ(differ, 0);
}

// The edge from (10, 0) to (20, 10) steps 255 a row by the table, so it reaches x 18 at row 9; exactly, 19.
TEST(WatertightWalk, AnEdgeReachesItsExactX)
{
    build_reciprocal_table();
    const Corner face[3] = {{10, 0, 0, 0, 0, 0}, {20, 10, 0, 0, 0, 0}, {0, 10, 0, 0, 0, 0}};
    struct Row {
        const char* walk;
        bool watertight;
        std::int32_t right_end_at_row_9;
    };
    for (const Row& r : {Row{"reciprocal", false, 18}, Row{"watertight", true, 19}}) {
        SpanLog log;
        if (r.watertight)
            rasterize_triangle<WatertightEdges>(face, log);
        else
            rasterize_triangle<ReciprocalEdges>(face, log);
        std::int32_t right = -1;
        for (const Span& s : log.spans)
            if (s.row == 10) right = s.x_right;
        EXPECT_EQ(right, r.right_end_at_row_9) << r.walk;
    }
}

}  // namespace
