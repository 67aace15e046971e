// The painter's writers' own row loops (ARM assembly on the console) against the C++ walk: the same frames,
// pixel for pixel, for random and extreme faces. On other CPUs both sides are the C++ walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/reciprocal_table.h"
#include "geometry/transform.h"
#include "raster/environment.h"
#include "raster/span_writers.h"
#include "raster/triangle.h"
#include "random_faces.h"

using namespace pocket3d;
using namespace pocket3d_test;

namespace {

// A writer of another type has no row walker of its own, so its faces take walk_half's C++ loop.
template <class Writer>
struct PlainRows : Writer {};

static_assert(RowWalker<SpanWriter<FlatColour, false>>::present == raster_twins);
static_assert(RowWalker<SpanWriter<GouraudColour, false>>::present == raster_twins);
static_assert(RowWalker<SpanWriter<Env64Colour, false>>::present == raster_twins);
static_assert(!RowWalker<PlainRows<SpanWriter<Env64Colour, false>>>::present);

// A frame inside a block of canaries; `odd` starts it on a half-word boundary, as no frame of ours is, so a
// loop that stores words must still get its ends right.
class Block {
public:
    static constexpr std::size_t guard = 4096;
    static constexpr std::uint16_t canary = 0xA55A;
    explicit Block(bool odd) : odd_(odd), block_(2 * guard + frame_pixels + 2, canary) { clear(); }
    std::uint16_t* pixels() { return block_.data() + guard + (odd_ ? 1 : 0) + (misaligned() ? 1 : 0); }
    FrameBuffer frame() { return FrameBuffer(pixels(), frame_pixels); }
    void clear() { std::memset(pixels(), 0, frame_bytes); }
    // The whole block, guards included, so a stray write outside the frame differs too.
    const std::vector<std::uint16_t>& all() const { return block_; }

private:
    // The vector's storage is word-aligned; shift by one pixel more when it is not, so `odd` means odd.
    bool misaligned() const { return (reinterpret_cast<std::uintptr_t>(block_.data() + guard) & 3u) != 0; }
    bool odd_;
    std::vector<std::uint16_t> block_;
};

// Puts face i's corners where the face loop reads them, at indices that differ from face to face, and gives
// back the corners as the face loop gathers them (the shade is a 16-bit field there).
TestFace store(const TestFace& face, std::size_t i, std::uint16_t (&index)[3])
{
    TestFace gathered = face;
    for (int k = 0; k < 3; ++k) {
        index[k] = static_cast<std::uint16_t>(3 * (i % 500) + static_cast<std::size_t>(k));
        const Corner& c = face.c[k];
        screen_points[index[k]] = {c.x, c.y, static_cast<std::uint16_t>(c.shade)};
        env_coords[index[k]] = {c.u, c.v};
        gathered.c[k].shade = screen_points[index[k]].shade;
    }
    return gathered;
}

// Draws the faces in groups into two frames, through the writer and through the same writer on the C++
// loop, and compares the blocks after each group; a group that differs is replayed face by face to name
// the first face at fault. Indexed: the fast side takes the face by its corners' indices, as the painter's
// face loop does (IndexedFaces), where an assembly routine does so.
template <class Colour, class Rule>
void expect_same_frames(const char* name, Rule rule_for, bool indexed = false)
{
    build_reciprocal_table();   // the walk reads it; a test run alone must not find it empty
    const std::vector<TestFace> all = faces();
    const std::size_t group = 16;
    int failures = 0;
    for (int odd = 0; odd < 2; ++odd) {
        Block fast(odd != 0), plain(odd != 0);
        for (std::size_t g = 0; g < all.size() && failures < 5; g += group) {
            const std::size_t end = std::min(all.size(), g + group);
            auto draw = [&](std::size_t from, std::size_t to) {
                for (std::size_t i = from; i < to; ++i) {
                    const Colour rule = rule_for(i);
                    SpanWriter<Colour, false> w{rule, fast.frame()};
                    PlainRows<SpanWriter<Colour, false>> p{{rule, plain.frame()}};
                    if (indexed) {
                        std::uint16_t index[3];
                        const TestFace gathered = store(all[i], i, index);
                        IndexedFaces<Colour> faces(w);
                        if (IndexedFaces<Colour>::present)
                            faces.draw(index);
                        else
                            rasterize_triangle(gathered.c, w);
                        rasterize_triangle(gathered.c, p);
                        continue;
                    }
                    rasterize_triangle(all[i].c, w);
                    rasterize_triangle(all[i].c, p);
                }
            };
            draw(g, end);
            if (fast.all() == plain.all()) continue;
            for (std::size_t i = g; i < end; ++i) {
                fast.clear();
                plain.clear();
                draw(i, i + 1);
                if (fast.all() != plain.all()) {
                    int differ = 0, first = -1;
                    for (std::size_t k = 0; k < fast.all().size(); ++k)
                        if (fast.all()[k] != plain.all()[k]) differ += 1, first = first < 0 ? static_cast<int>(k) : first;
                    ADD_FAILURE() << name << (odd ? " (odd frame)" : "") << ": " << differ << " pixels differ, first at block index "
                                  << first << ", face " << describe(all[i].c);
                    ++failures;
                    break;
                }
            }
            fast.clear();
            plain.clear();
        }
    }
}

}  // namespace

TEST(RowWalkers, FlatRowsMatchTheCxxWalk)
{
    expect_same_frames<FlatColour>("flat", [](std::size_t i) {
        return FlatColour{static_cast<std::uint16_t>(0x1234 + 77 * i)};
    });
}

TEST(RowWalkers, GouraudRowsMatchTheCxxWalk)
{
    static const ColourRamp ramp = test_ramp();
    expect_same_frames<GouraudColour>("Gouraud", [](std::size_t) { return GouraudColour{&ramp}; });
}

TEST(RowWalkers, EnvironmentRowsMatchTheCxxWalk)
{
    static const std::vector<std::uint16_t> texture = test_texture();
    expect_same_frames<Env64Colour>("environment", [](std::size_t) { return Env64Colour{texture.data()}; });
}

TEST(RowWalkers, IndexedGouraudFacesMatchTheCxxWalk)
{
    static const ColourRamp ramp = test_ramp();
    expect_same_frames<GouraudColour>("indexed Gouraud", [](std::size_t) { return GouraudColour{&ramp}; }, true);
}

TEST(RowWalkers, IndexedEnvironmentFacesMatchTheCxxWalk)
{
    static const std::vector<std::uint16_t> texture = test_texture();
    expect_same_frames<Env64Colour>("indexed environment", [](std::size_t) { return Env64Colour{texture.data()}; }, true);
}

// The painter's whole face loop where an assembly routine runs it (IndexedFaces::draw_sorted) against the
// C++ decision per face (painter_face_shows) and the C++ walk: vertices near the screen, at the edges of
// the 16-bit fast facing test, and out to the limits of 32 bits, so the far facing test and its two-bit
// drop are met; faces in a shuffled order with numbers past the count among them.
template <class Colour>
void expect_same_face_loop(const char* name, const Colour& rule)
{
    build_reciprocal_table();
    std::mt19937 rng(7001);
    auto in = [&](std::int64_t lo, std::int64_t hi) {
        return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 1)));
    };
    const int vertices = 3000;
    for (int i = 0; i < vertices; ++i) {
        std::int32_t x, y;
        switch (rng() % 8) {
        case 0: x = in(16380, 16388) * (rng() % 2 ? 1 : -1), y = in(-20, 260); break;   // about +-2^14
        case 1: x = in(-20, 340), y = in(16380, 16388) * (rng() % 2 ? 1 : -1); break;
        case 2: x = in(INT32_MIN, INT32_MAX), y = in(INT32_MIN, INT32_MAX); break;
        case 3: x = in((1LL << 30) - 4, (1LL << 31) - 1) * (rng() % 2 ? 1 : -1), y = in(-20, 260); break;
        default: {   // small clusters of seven all over the screen and around the guard band's edges
            std::mt19937 at(static_cast<std::uint32_t>(i / 7));
            x = static_cast<std::int32_t>(at() % 400) - 40 + in(-3, 3);
            y = static_cast<std::int32_t>(at() % 320) - 40 + in(-3, 3);
            break;
        }
        }
        screen_points[static_cast<std::size_t>(i)] = {x, y, static_cast<std::uint16_t>(in(0, 255))};
        env_coords[static_cast<std::size_t>(i)] = {in(0, 255), in(0, 255)};
    }
    const std::uint32_t count = 4000;
    std::vector<std::uint16_t> corners(3 * count);
    for (std::uint32_t f = 0; f < count; ++f) {
        // Mostly small faces of nearby vertices, so many are drawn; some of any three.
        const std::int32_t base = in(0, vertices - 1);
        for (int k = 0; k < 3; ++k)
            corners[3 * f + static_cast<std::uint32_t>(k)] = static_cast<std::uint16_t>(
                rng() % 8 ? std::min(vertices - 1, base - base % 7 + in(0, 6)) : in(0, vertices - 1));
    }
    std::vector<std::uint16_t> order(count);
    for (std::uint32_t j = 0; j < count; ++j) order[j] = static_cast<std::uint16_t>(rng() % 10 ? j : count + j % 100);
    std::shuffle(order.begin(), order.end(), rng);
    Block fast(false), plain(false);
    SpanWriter<Colour, false> w{rule, fast.frame()};
    PlainRows<SpanWriter<Colour, false>> p{{rule, plain.frame()}};
    int shown = 0;
    for (std::uint32_t j = 0; j < count; ++j) {
        if (order[j] >= count) continue;
        const std::uint16_t* corner = &corners[3u * order[j]];
        if (!painter_face_shows(corner)) continue;
        Corner c[3];
        for (int k = 0; k < 3; ++k) {
            const ScreenPoint& q = screen_points[corner[k]];
            c[k] = {q.x, q.y, q.shade, env_coords[corner[k]].u, env_coords[corner[k]].v, 0};
        }
        rasterize_triangle(c, p);
        ++shown;
        if (!IndexedFaces<Colour>::present) rasterize_triangle(c, w);
    }
    IndexedFaces<Colour> faces(w);
    if (IndexedFaces<Colour>::present) faces.draw_sorted(order.data(), count, corners.data(), false);
    EXPECT_GT(shown, 100) << name;
    EXPECT_TRUE(fast.all() == plain.all()) << name;
}

TEST(RowWalkers, GouraudFaceLoopMatchesTheCxxLoop)
{
    static const ColourRamp ramp = test_ramp();
    expect_same_face_loop<GouraudColour>("Gouraud", GouraudColour{&ramp});
}

TEST(RowWalkers, EnvironmentFaceLoopMatchesTheCxxLoop)
{
    static const std::vector<std::uint16_t> texture = test_texture();
    expect_same_face_loop<Env64Colour>("environment", Env64Colour{texture.data()});
}

// The watertight walk's row blocks (what the console's exact row loops take) walked by their C++ reference
// give what the plain watertight walk gives, pixel for pixel, on every test face: the block holds the right
// edges, remainders and halves. On the console the twin test holds the assembly to the same reference.
template <class Colour>
void expect_exact_blocks_match(const char* name, const Colour& rule, void (*reference_rows)(RowWalk*))
{
    build_reciprocal_table();
    typedef SpanWriter<Colour, false> Writer;
    const std::vector<TestFace> all = faces();
    int failures = 0;
    for (int odd = 0; odd < 2 && failures < 3; ++odd) {
        Block blocks(odd != 0), plain(odd != 0);
        for (std::size_t i = 0; i < all.size() && failures < 3; ++i) {
            Corner c[3] = {all[i].c[0], all[i].c[1], all[i].c[2]};
            const Corner *top, *middle, *bottom;
            order_corners(c, top, middle, bottom);
            if (static_cast<std::uint32_t>(bottom->y) - static_cast<std::uint32_t>(top->y) >= 0x80000000u) continue;
            const Writer w{rule, blocks.frame()};
            RowWalk walk;
            if (RowWalker<Writer, WatertightEdges>::prepare(w, *top, *middle, *bottom, walk)) reference_rows(&walk);
            CxxRows<Writer> p(Writer{rule, plain.frame()});
            rasterize_triangle<WatertightEdges>(c, p);
            if (blocks.all() != plain.all()) {
                ADD_FAILURE() << name << ": face " << describe(all[i].c);
                ++failures;
                blocks.clear(), plain.clear();
            }
        }
    }
}

TEST(RowWalkers, ExactRowBlocksMatchTheWatertightWalk)
{
    static const ColourRamp ramp = test_ramp();
    static const std::vector<std::uint16_t> texture = test_texture();
    expect_exact_blocks_match("flat", FlatColour{0x4321}, rows_flat_exact_reference);
    expect_exact_blocks_match("Gouraud", GouraudColour{&ramp}, rows_gouraud_exact_reference);
    expect_exact_blocks_match("environment", Env64Colour{texture.data()}, rows_env64_exact_reference);
}


// The car's depth-tested row blocks likewise, for both edge rules: walked by their C++ reference they leave the
// frame and depth_buffer as the plain walk with the depth-tested writer does, the faces' corners at random z with
// ties (shared values), huge and negative ones. Each group of faces is drawn both ways from the same depth words.
template <class Edges, class Colour>
void expect_depth_blocks_match(const char* name, const Colour& rule, void (*reference_rows)(RowWalk*))
{
    build_reciprocal_table();
    typedef SpanWriter<Colour, true> Writer;
    std::vector<TestFace> all = faces();
    std::mt19937 rng(20270102);
    for (TestFace& f : all)
        for (Corner& c : f.c) {
            const std::uint32_t r = rng() % 8;
            c.z = r == 0 ? static_cast<std::int32_t>(rng())
                         : r == 1 ? 1000 + static_cast<std::int32_t>(rng() % 3) : static_cast<std::int32_t>(rng() % (1u << 20));
        }
    std::fill(depth_buffer.begin(), depth_buffer.end(), 0xFFFFFFFFu);
    std::vector<std::uint32_t> start(depth_buffer.begin(), depth_buffer.end()), by_blocks;
    Block blocks(false), plain(false);
    const std::size_t group = 16;
    for (std::size_t g = 0; g < all.size(); g += group) {
        const std::size_t end = std::min(all.size(), g + group);
        for (int side = 0; side < 2; ++side) {
            std::copy(start.begin(), start.end(), depth_buffer.begin());
            for (std::size_t i = g; i < end; ++i) {
                Corner c[3] = {all[i].c[0], all[i].c[1], all[i].c[2]};
                const Corner *top, *middle, *bottom;
                order_corners(c, top, middle, bottom);
                if (static_cast<std::uint32_t>(bottom->y) - static_cast<std::uint32_t>(top->y) >= 0x80000000u) continue;
                if (side == 0) {
                    const Writer w{rule, blocks.frame()};
                    RowWalk walk;
                    if (RowWalker<Writer, Edges>::prepare(w, *top, *middle, *bottom, walk)) reference_rows(&walk);
                } else {
                    CxxRows<Writer> p(Writer{rule, plain.frame()});
                    rasterize_triangle<Edges>(c, p);
                }
            }
            if (side == 0) by_blocks.assign(depth_buffer.begin(), depth_buffer.end());
        }
        const bool same_depth = std::equal(by_blocks.begin(), by_blocks.end(), depth_buffer.begin());
        if (blocks.all() != plain.all() || !same_depth) {
            ADD_FAILURE() << name << ": faces " << g << ".." << end - 1 << (same_depth ? "" : ", depth words too")
                          << " differ, the first " << describe(all[g].c);
            return;
        }
        start = by_blocks;
    }
}

TEST(RowWalkers, DepthTestedRowBlocksMatchTheCxxWalk)
{
    static const ColourRamp ramp = test_ramp();
    expect_depth_blocks_match<ReciprocalEdges>("flat", FlatColour{0x4321}, rows_flat_depth_reference);
    expect_depth_blocks_match<ReciprocalEdges>("Gouraud", GouraudColour{&ramp}, rows_gouraud_depth_reference);
    static const std::vector<std::uint16_t> texture = test_texture();
    expect_depth_blocks_match<ReciprocalEdges>("environment", Env64Colour{texture.data()},
                                               rows_env64_depth_reference);
    expect_depth_blocks_match<WatertightEdges>("watertight flat", FlatColour{0x4321}, rows_flat_depth_exact_reference);
    expect_depth_blocks_match<WatertightEdges>("watertight Gouraud", GouraudColour{&ramp},
                                               rows_gouraud_depth_exact_reference);
    expect_depth_blocks_match<WatertightEdges>("watertight environment", Env64Colour{texture.data()},
                                               rows_env64_depth_exact_reference);
}
