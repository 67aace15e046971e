// Every ARM twin against its C++ reference, in the manner of the codecs' checkasm: the same random and extreme
// input to both, outputs compared exactly with guard bytes around every buffer a twin writes, and every twin
// called through an assembly wrapper (tests/arm_call_check.S) that fills r4-r11 with known values and fails
// the call when any of them or sp has changed. The twins exist on ARM only: scripts/arm/check.sh runs these
// under qemu; elsewhere they are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "app/twins.h"
#include "geometry/depth_order.h"
#include "geometry/reciprocal_table.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "geometry/twins.h"
#include "random_faces.h"
#include "raster/colour_ramps.h"
#include "raster/environment.h"
#include "raster/span_writers.h"
#include "raster/twins.h"

using namespace pocket3d;
using namespace pocket3d_test;

namespace {

constexpr bool twins_built = geometry_twins && raster_twins && app_twins;

struct CheckedCall {
    const void* routine;
    std::uint32_t args[8];
    std::uint32_t arg_count;
    std::uint32_t result;
    std::uint32_t clobbered;
};
extern "C" void pocket3d_checked_call(CheckedCall* call);

template <class T>
std::uint32_t as_word(T v)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(v));
    else
        return static_cast<std::uint32_t>(v);
}

// Calls the twin through the wrapper; a register or sp it failed to keep fails the test, named.
template <class R, class... P, class... A>
std::uint32_t call_twin(const char* name, R (*routine)(P...), A... args)
{
    static_assert(sizeof...(P) == sizeof...(A) && sizeof...(A) <= 8);
    CheckedCall call{};
    call.routine = reinterpret_cast<const void*>(routine);
    const std::uint32_t words[] = {as_word(static_cast<P>(args))..., 0};
    std::copy(words, words + sizeof...(A), call.args);
    call.arg_count = sizeof...(A);
    pocket3d_checked_call(&call);
    EXPECT_EQ(call.clobbered, 0u) << name << " changed callee-saved registers (bit n: rn, bit 13: sp)";
    return call.result;
}

// Each test's body is a generic lambda run only where the twins are built, so elsewhere it is never
// instantiated and its calls need no definitions.
template <class Body>
void with_twins(Body body)
{
    if constexpr (twins_built) body(0);
}

class ArmTwins : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!twins_built) GTEST_SKIP() << "no ARM twins on this CPU (scripts/arm/check.sh runs them under qemu)";
        build_reciprocal_table();
        build_colour_ramps();
    }
};

std::mt19937 rng(20261226);

std::int32_t in(std::int64_t lo, std::int64_t hi)
{
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 1)));
}

// A value at or near one of the limits the fixed-point formats meet, or any 32-bit value.
std::int32_t extreme()
{
    static const std::int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -(1 << 24), -65536, -65535, -32768, -256, -255,
                                         -1, 0, 1, 255, 256, 32767, 65535, 65536, 1 << 24, INT32_MAX - 1, INT32_MAX};
    return rng() % 3 ? edges[rng() % std::size(edges)] : static_cast<std::int32_t>(rng());
}

// count elements of T between guard bytes, word-aligned; the same fill gives the same bytes, so two of them
// can be compared whole, guards included.
template <class T>
class Guarded {
public:
    static constexpr std::size_t guard = 64;
    explicit Guarded(std::size_t count, std::uint32_t seed = 1)
        : count_(count), words_((2 * guard + count * sizeof(T) + 7) / 8 + 1)
    {
        auto* bytes = reinterpret_cast<std::uint8_t*>(words_.data());
        std::memset(bytes, 0xA5, words_.size() * 8);
        std::mt19937 fill(seed);
        for (std::size_t i = 0; i < count * sizeof(T); ++i) bytes[guard + i] = static_cast<std::uint8_t>(fill());
    }
    T* data() { return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(words_.data()) + guard); }
    T& operator[](std::size_t i) { return data()[i]; }
    bool guards_intact() const
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(words_.data());
        for (std::size_t i = 0; i < guard; ++i)
            if (bytes[i] != 0xA5) return false;
        for (std::size_t i = guard + count_ * sizeof(T); i < words_.size() * 8; ++i)
            if (bytes[i] != 0xA5) return false;
        return true;
    }
    bool operator==(const Guarded& other) const { return words_ == other.words_; }

private:
    std::size_t count_;
    std::vector<std::uint64_t> words_;
};

// The twin's buffer equals the reference's, guards included, and the twin wrote nothing outside its own.
template <class T>
void expect_same(const Guarded<T>& twin, const Guarded<T>& reference, const char* what, int trial)
{
    EXPECT_TRUE(twin.guards_intact()) << what << ": a guard byte was written, trial " << trial;
    EXPECT_TRUE(twin == reference) << what << ": the twin's output differs, trial " << trial;
}

RotationMatrix random_matrix()
{
    RotationMatrix r;
    const bool wild = rng() % 4 == 0;
    for (auto& row : r.m)
        for (std::int32_t& e : row) e = wild ? extreme() : in(-256, 256);
    return r;
}

Vec3 random_normal()
{
    if (rng() % 4 == 0) return make_vec3(extreme(), extreme(), extreme());
    return make_vec3(in(-256, 256), in(-256, 256), in(-256, 256));
}

// The rotated normals the shades and coordinates read: 16 fraction bits, around the clamps, or anything.
Vec3 random_rotated()
{
    if (rng() % 4 == 0) return make_vec3(extreme(), extreme(), extreme());
    return make_vec3(in(-70000, 70000), in(-70000, 70000), in(-70000, 70000));
}

}  // namespace

// Vertices of model size and wild ones, z behind the viewer, below 1024 and around the reciprocal's reach,
// quotients near 512: the pass hands some back, and the two must hand back the same ones and agree on the
// rest. Each handed-back vertex is skipped by both, as transform_model finishes it elsewhere.
TEST_F(ArmTwins, TransformRun)
{
    with_twins([](auto) {
        const std::uint32_t* table = projection_reciprocals();
        for (int trial = 0; trial < 400; ++trial) {
            const std::size_t n = static_cast<std::size_t>(in(0, 40));
            const int kind = static_cast<int>(rng() % 4);
            std::vector<Vertex> vertices(n);
            for (Vertex& v : vertices) {
                const std::int32_t reach = kind == 3 ? INT32_MAX : 64;
                v = {in(-reach, reach), in(-reach, reach), in(-reach, reach), -1};
            }
            TransformRun twin_run{};
            const RotationMatrix r = random_matrix();
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) twin_run.rows[row][col] = r.m[row][col];
                twin_run.rows[row][3] = kind == 3 ? extreme() : in(-20000, 20000);
            }
            // The depth: where the models lie, near the viewer (z around 0 and 1024), or anywhere.
            twin_run.rows[2][3] = kind == 0 ? in(20000, 60000) : kind == 1 ? in(-3000, 3000) : extreme();
            twin_run.reciprocals = table;
            twin_run.shift = static_cast<std::uint32_t>(in(0, 21));
            twin_run.count = static_cast<std::uint32_t>(n);
            Guarded<ViewVertex> twin_view(n, 3), reference_view(n, 3);
            Guarded<ScreenPoint> twin_screen(n, 4), reference_screen(n, 4);
            twin_run.in = vertices.data();
            twin_run.view = twin_view.data();
            twin_run.screen = twin_screen.data();
            TransformRun reference_run = twin_run;
            reference_run.view = reference_view.data();
            reference_run.screen = reference_screen.data();
            for (;;) {
                call_twin("pocket3d_transform_run", pocket3d_transform_run, &twin_run);
                transform_run_reference(&reference_run);
                ASSERT_EQ(twin_run.count, reference_run.count) << "trial " << trial;
                ASSERT_EQ(twin_run.shift, reference_run.shift) << "trial " << trial;
                ASSERT_EQ(twin_run.in, reference_run.in) << "trial " << trial;
                ASSERT_EQ(twin_run.view - twin_view.data(), reference_run.view - reference_view.data());
                ASSERT_EQ(twin_run.screen - twin_screen.data(), reference_run.screen - reference_screen.data());
                if (twin_run.count == 0) break;
                for (TransformRun* run : {&twin_run, &reference_run}) ++run->in, ++run->view, ++run->screen, --run->count;
            }
            expect_same(twin_view, reference_view, "view vertices", trial);
            expect_same(twin_screen, reference_screen, "screen points", trial);
        }
    });
}

TEST_F(ArmTwins, RotateNormals)
{
    with_twins([](auto) {
        for (int trial = 0; trial < 300; ++trial) {
            const std::uint32_t n = static_cast<std::uint32_t>(in(0, 33));
            std::vector<Vec3> normals(n);
            for (Vec3& v : normals) v = random_normal();
            const RotationMatrix r = random_matrix();
            Guarded<Vec3> twin(n), reference(n);
            call_twin("pocket3d_rotate_normals", pocket3d_rotate_normals, normals.data(), twin.data(), n, &r);
            rotate_normals_reference(normals.data(), reference.data(), n, &r);
            expect_same(twin, reference, "rotated normals", trial);
        }
    });
}

// The vertex shades land 12 bytes apart in the screen points, the face shades 2 apart (or packed in words);
// the bytes between the shades must stay as they were.
TEST_F(ArmTwins, Shades)
{
    with_twins([](auto) {
        for (int trial = 0; trial < 300; ++trial) {
            const std::uint32_t pairs = static_cast<std::uint32_t>(in(1, 20));
            std::vector<Vec3> normals(2 * pairs);
            for (Vec3& v : normals) v = random_rotated();
            const std::uint32_t stride = trial % 3 == 0 ? 12 : trial % 3 == 1 ? 2 : 6;
            Guarded<std::uint16_t> twin(stride * pairs, 9), reference(stride * pairs, 9);
            call_twin("pocket3d_shades", pocket3d_shades, &normals[0].z, twin.data(), pairs, stride);
            shades_reference(&normals[0].z, reference.data(), pairs, stride);
            expect_same(twin, reference, "shades", trial);
            if (!little_endian) continue;
            Guarded<std::uint16_t> twin_packed(2 * pairs, 5), reference_packed(2 * pairs, 5);
            call_twin("pocket3d_packed_shades", pocket3d_packed_shades, &normals[0].z, twin_packed.data(), pairs);
            packed_shades_reference(&normals[0].z, reference_packed.data(), pairs);
            expect_same(twin_packed, reference_packed, "packed shades", trial);
        }
    });
}

TEST_F(ArmTwins, EnvironmentCoordinates)
{
    with_twins([](auto) {
        for (int trial = 0; trial < 300; ++trial) {
            const std::uint32_t pairs = static_cast<std::uint32_t>(in(1, 20));
            std::vector<Vec3> rotated(2 * pairs);
            for (Vec3& v : rotated) v = random_rotated();
            Guarded<EnvCoord> twin(2 * pairs), reference(2 * pairs);
            call_twin("pocket3d_env_coords", pocket3d_env_coords, rotated.data(), twin.data(), pairs);
            env_coords_reference(rotated.data(), reference.data(), pairs);
            expect_same(twin, reference, "environment coordinates", trial);

            const std::uint32_t n = static_cast<std::uint32_t>(in(1, 21));
            std::vector<Vec3> normals(n);
            for (Vec3& v : normals) v = random_normal();
            const RotationMatrix r = random_matrix();
            Guarded<Vec3> twin_out(n), reference_out(n);
            Guarded<EnvCoord> twin_env(n, 2), reference_env(n, 2);
            call_twin("pocket3d_rotate_with_env", pocket3d_rotate_with_env, normals.data(), twin_out.data(),
                      twin_env.data(), n, &r);
            rotate_with_env_reference(normals.data(), reference_out.data(), reference_env.data(), n, &r);
            expect_same(twin_out, reference_out, "rotated normals with coordinates", trial);
            expect_same(twin_env, reference_env, "coordinates with the rotation", trial);
        }
    });
}

// Keys from depths of every size (sums that wrap included), into keys and faces, into narrow words from a
// window base, and back: the spill the twins return must be the reference's too.
TEST_F(ArmTwins, DepthKeysAndWords)
{
    with_twins([](auto) {
        const int vertex_count = 64;
        for (int trial = 0; trial < 300; ++trial) {
            std::vector<ViewVertex> view(vertex_count);
            const bool wild = trial % 4 == 0;
            for (ViewVertex& v : view) v = {0, 0, wild ? extreme() : in(10000, 60000)};
            const std::int32_t n = in(1, 50);
            std::vector<std::uint16_t> corners(3 * static_cast<std::size_t>(n));
            for (std::uint16_t& c : corners) c = static_cast<std::uint16_t>(in(0, vertex_count - 1));
            Guarded<std::int32_t> twin_keys(n), reference_keys(n);
            Guarded<std::uint16_t> twin_faces(n), reference_faces(n);
            call_twin("pocket3d_depth_keys", pocket3d_depth_keys, twin_keys.data(), twin_faces.data(), corners.data(),
                      &view[0].z, n);
            depth_keys_reference(reference_keys.data(), reference_faces.data(), corners.data(), &view[0].z, n);
            expect_same(twin_keys, reference_keys, "depth keys", trial);
            expect_same(twin_faces, reference_faces, "depth key faces", trial);

            // A window around the first key, so most keys fit it and some (the wild ones) do not.
            const std::uint32_t bias = static_cast<std::uint32_t>(reference_keys[0]) - static_cast<std::uint32_t>(in(0, 65535));
            Guarded<std::uint32_t> twin_words(n), reference_words(n);
            const std::uint32_t twin_spill = call_twin("pocket3d_depth_words", pocket3d_depth_words, twin_words.data(),
                                                       corners.data(), &view[0].z, n, bias);
            EXPECT_EQ(twin_spill, depth_words_reference(reference_words.data(), corners.data(), &view[0].z, n, bias));
            expect_same(twin_words, reference_words, "depth words", trial);

            const std::uint32_t groups = static_cast<std::uint32_t>(in(0, 12));
            std::vector<std::int32_t> keys(4 * groups);
            std::vector<std::uint16_t> faces(4 * groups + 2);   // word-aligned in a vector
            for (std::int32_t& k : keys) k = wild ? extreme() : static_cast<std::int32_t>(bias + static_cast<std::uint32_t>(in(0, 65535)));
            for (std::uint16_t& f : faces) f = static_cast<std::uint16_t>(rng());
            Guarded<std::uint32_t> twin_packed(4 * groups), reference_packed(4 * groups);
            const std::uint32_t pack_spill = call_twin("pocket3d_pack_words", pocket3d_pack_words, twin_packed.data(),
                                                       keys.data(), faces.data(), groups, bias);
            EXPECT_EQ(pack_spill, pack_words_reference(reference_packed.data(), keys.data(), faces.data(), groups, bias));
            expect_same(twin_packed, reference_packed, "packed words", trial);
            Guarded<std::int32_t> twin_back(4 * groups, 7), reference_back(4 * groups, 7);
            Guarded<std::uint16_t> twin_back_faces(4 * groups, 8), reference_back_faces(4 * groups, 8);
            call_twin("pocket3d_unpack_words", pocket3d_unpack_words, reference_packed.data(), twin_back.data(),
                      twin_back_faces.data(), groups, bias);
            unpack_words_reference(reference_packed.data(), reference_back.data(), reference_back_faces.data(), groups, bias);
            expect_same(twin_back, reference_back, "unpacked keys", trial);
            expect_same(twin_back_faces, reference_back_faces, "unpacked faces", trial);
        }
    });
}

// Ranges of 2 and 3 (straight-line code), few distinct keys and many, sorted, reversed and all equal, and
// one long range; the twin reads the word on either side of its range and must write neither.
TEST_F(ArmTwins, SortWords)
{
    with_twins([](auto) {
        for (int trial = 0; trial < 400; ++trial) {
            const std::size_t n = trial == 0 ? 20000 : trial < 40 ? 2 + trial % 2 : static_cast<std::size_t>(in(2, 300));
            const std::uint32_t keys = trial % 5 == 0 ? 65536 : static_cast<std::uint32_t>(in(1, 12));
            std::vector<std::uint32_t> words(n);
            for (std::size_t i = 0; i < n; ++i) words[i] = (static_cast<std::uint32_t>(rng() % keys) << 16) | static_cast<std::uint32_t>(i);
            if (trial % 7 == 1) std::sort(words.begin(), words.end());
            if (trial % 7 == 2) std::sort(words.rbegin(), words.rend());
            Guarded<std::uint32_t> twin(n), reference(n);
            std::copy(words.begin(), words.end(), twin.data());
            std::copy(words.begin(), words.end(), reference.data());
            call_twin("pocket3d_sort_words", pocket3d_sort_words, twin.data(), twin.data() + n - 1);
            sort_words_reference(reference.data(), reference.data() + n - 1);
            expect_same(twin, reference, "sorted words", trial);
        }
    });
}

// Lines on the screen and across its edges, ends at the near limit's edge (2^18) and far beyond, lines
// longer than the table: the run must hand back exactly the reference's far lines and draw the rest alike.
TEST_F(ArmTwins, DrawEdges)
{
    with_twins([](auto) {
        const int point_count = 256;
        const std::int32_t near = 1 << 18;
        for (int trial = 0; trial < 60; ++trial) {
            std::vector<ScreenPoint> points(point_count);
            for (ScreenPoint& p : points) {
                switch (rng() % 6) {
                case 0: p = {in(-near - 2, -near + 2) * (rng() % 2 ? 1 : -1), in(-30, 270), 0}; break;
                case 1: p = {in(-30, 350), extreme(), 0}; break;
                case 2: p = {in(-3000, 3300), in(-3000, 3300), 0}; break;
                default: p = {in(-30, 350), in(-30, 270), 0}; break;
                }
            }
            const std::uint32_t count = static_cast<std::uint32_t>(in(0, 400));
            std::vector<Edge> edges(count);
            for (Edge& e : edges)   // the index is the low 16 bits: garbage above them must not matter
                e = {static_cast<std::int32_t>((rng() << 16) | static_cast<std::uint32_t>(in(0, point_count - 1))),
                     static_cast<std::int32_t>((rng() << 16) | static_cast<std::uint32_t>(in(0, point_count - 1))),
                     static_cast<std::uint32_t>(rng())};
            Guarded<std::uint16_t> twin(frame_pixels, 3), reference(frame_pixels, 3);
            const std::int32_t* recips = reciprocal_table.data() - recip_min;
            EdgeRun twin_run = {edges.data() + count, count, points.data(), twin.data(), recips};
            EdgeRun reference_run = twin_run;
            reference_run.frame = reference.data();
            for (;;) {
                call_twin("pocket3d_draw_edges", pocket3d_draw_edges, &twin_run);
                draw_edges_reference(&reference_run);
                ASSERT_EQ(twin_run.count, reference_run.count) << "trial " << trial;
                ASSERT_EQ(twin_run.edge, reference_run.edge) << "trial " << trial;
                if (twin_run.count == 0) break;
                for (EdgeRun* run : {&twin_run, &reference_run}) --run->edge, --run->count;
            }
            expect_same(twin, reference, "wireframe", trial);
        }
    });
}

namespace {

// The same block for a second frame.
RowWalk rebased(const RowWalk& walk, std::uint16_t* frame)
{
    RowWalk out = walk;
    out.row = frame + (walk.row - walk.frame);
    out.end = frame + (walk.end - walk.frame);
    out.next_end = frame + (walk.next_end - walk.frame);
    out.frame = frame;
    return out;
}

// Every face of the walker's test set, prepared into its block as the painter's writer prepares it, then
// drawn by the twin into one frame and by the reference into another; the frames compared a group at a time.
// For either edge rule: the watertight walk's blocks hold x whole and each edge's remainder (faces of 2^31 rows
// or more never get one).
template <class Edges, class Colour, class Twin, class Reference>
void expect_same_rows(const char* name, const Colour& rule, Twin twin_rows, Reference reference_rows)
{
    typedef SpanWriter<Colour, false> Writer;
    const std::vector<TestFace> all = faces();
    Guarded<std::uint16_t> twin(frame_pixels, 0), reference(frame_pixels, 0);
    const Writer writer = {rule, FrameBuffer(twin.data(), frame_pixels)};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Corner *top, *middle, *bottom;
        order_corners(all[i].c, top, middle, bottom);
        if (static_cast<std::uint32_t>(bottom->y) - static_cast<std::uint32_t>(top->y) >= 0x80000000u) continue;
        RowWalk walk;
        if (!RowWalker<Writer, Edges>::prepare(writer, *top, *middle, *bottom, walk)) continue;
        RowWalk reference_walk = rebased(walk, reference.data());
        call_twin(name, twin_rows, &walk);
        reference_rows(&reference_walk);
        if (i % 16 == 15 || i + 1 == all.size()) {
            expect_same(twin, reference, name, static_cast<int>(i));
            if (!(twin == reference)) return;
        }
    }
}

}  // namespace

TEST_F(ArmTwins, RowLoops)
{
    with_twins([](auto) {
        static const ColourRamp ramp = test_ramp();
        static const std::vector<std::uint16_t> texture = test_texture();
        expect_same_rows<ReciprocalEdges>("pocket3d_rows_flat", FlatColour{0x1234}, pocket3d_rows_flat,
                                          rows_flat_reference);
        expect_same_rows<ReciprocalEdges>("pocket3d_rows_gouraud", GouraudColour{&ramp}, pocket3d_rows_gouraud,
                                          rows_gouraud_reference);
        expect_same_rows<ReciprocalEdges>("pocket3d_rows_env64", Env64Colour{texture.data()}, pocket3d_rows_env64,
                                          rows_env64_reference);
        expect_same_rows<WatertightEdges>("pocket3d_rows_flat_exact", FlatColour{0x1234}, pocket3d_rows_flat_exact,
                                          rows_flat_exact_reference);
        expect_same_rows<WatertightEdges>("pocket3d_rows_gouraud_exact", GouraudColour{&ramp},
                                          pocket3d_rows_gouraud_exact, rows_gouraud_exact_reference);
        expect_same_rows<WatertightEdges>("pocket3d_rows_env64_exact", Env64Colour{texture.data()},
                                          pocket3d_rows_env64_exact, rows_env64_exact_reference);
    });
}

namespace {

// A corner's z: the car's view depths, huge and negative ones (far, unsigned), and a few shared values so that
// faces tie on the depth test.
std::int32_t random_z()
{
    switch (rng() % 8) {
    case 0: return extreme();
    case 1: return in(1000, 1003);
    case 2: return static_cast<std::int32_t>(rng());
    default: return in(0, 1 << 20);
    }
}

}  // namespace

namespace {

// The car's depth-tested rows of one rule: every face of the walker's test set with z at its corners, prepared
// as the depth-tested writer prepares it, drawn by the twin into one frame and depth buffer (both guarded) and
// by the reference into another frame and depth_buffer; frames and depth words compared a group at a time.
// For either edge rule, as expect_same_rows.
template <class Edges, class Colour, class Twin, class Reference>
void expect_same_depth_rows(const char* name, const Colour& rule, Twin twin_rows, Reference reference_rows)
{
    typedef SpanWriter<Colour, true> Writer;
    std::vector<TestFace> all = faces();
    for (TestFace& f : all)
        for (Corner& c : f.c) c.z = random_z();
    Guarded<std::uint16_t> twin(frame_pixels, 0), reference(frame_pixels, 0);
    Guarded<std::uint32_t> twin_depth(frame_pixels, 7);
    // Cleared words, words within the faces' usual z and random ones, as a frame of the car leaves them.
    for (std::size_t i = 0; i < frame_pixels; ++i)
        twin_depth[i] = i % 3 == 0 ? 0xFFFFFFFFu : i % 3 == 1 ? static_cast<std::uint32_t>(in(0, 1 << 20)) : twin_depth[i];
    std::memcpy(depth_buffer.data(), twin_depth.data(), frame_pixels * sizeof(std::uint32_t));
    const Writer writer = {rule, FrameBuffer(twin.data(), frame_pixels)};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Corner *top, *middle, *bottom;
        order_corners(all[i].c, top, middle, bottom);
        if (static_cast<std::uint32_t>(bottom->y) - static_cast<std::uint32_t>(top->y) >= 0x80000000u) continue;
        RowWalk walk;
        if (!RowWalker<Writer, Edges>::prepare(writer, *top, *middle, *bottom, walk)) continue;
        RowWalk reference_walk = rebased(walk, reference.data());
        walk.depth = twin_depth.data();
        call_twin(name, twin_rows, &walk);
        reference_rows(&reference_walk);
        if (i % 16 == 15 || i + 1 == all.size()) {
            expect_same(twin, reference, name, static_cast<int>(i));
            EXPECT_TRUE(twin_depth.guards_intact()) << name << ": a depth guard byte was written, face " << i;
            const bool same_depth =
                std::memcmp(twin_depth.data(), depth_buffer.data(), frame_pixels * sizeof(std::uint32_t)) == 0;
            EXPECT_TRUE(same_depth) << name << ": the twin's depth words differ, face " << i;
            if (!(twin == reference) || !same_depth) return;
        }
    }
}

}  // namespace

TEST_F(ArmTwins, DepthTestedRows)
{
    with_twins([](auto) {
        static const ColourRamp ramp = test_ramp();
        static const std::vector<std::uint16_t> texture = test_texture();
        expect_same_depth_rows<ReciprocalEdges>("pocket3d_rows_env64_depth", Env64Colour{texture.data()},
                                                pocket3d_rows_env64_depth, rows_env64_depth_reference);
        expect_same_depth_rows<ReciprocalEdges>("pocket3d_rows_gouraud_depth", GouraudColour{&ramp},
                                                pocket3d_rows_gouraud_depth, rows_gouraud_depth_reference);
        expect_same_depth_rows<ReciprocalEdges>("pocket3d_rows_flat_depth", FlatColour{0x1234},
                                                pocket3d_rows_flat_depth, rows_flat_depth_reference);
        expect_same_depth_rows<WatertightEdges>("pocket3d_rows_gouraud_depth_exact", GouraudColour{&ramp},
                                                pocket3d_rows_gouraud_depth_exact, rows_gouraud_depth_exact_reference);
        expect_same_depth_rows<WatertightEdges>("pocket3d_rows_flat_depth_exact", FlatColour{0x1234},
                                                pocket3d_rows_flat_depth_exact, rows_flat_depth_exact_reference);
        expect_same_depth_rows<WatertightEdges>("pocket3d_rows_env64_depth_exact", Env64Colour{texture.data()},
                                                pocket3d_rows_env64_depth_exact, rows_env64_depth_exact_reference);
    });
}

namespace {

// The walker's faces by their corners' indices, each corner its own point and coordinates, drawn whole by
// the twin and by the reference.
template <class Twin, class Reference>
void expect_same_faces(const char* name, const std::uint16_t* table, Twin twin_face, Reference reference_face)
{
    const std::vector<TestFace> all = faces();
    std::vector<ScreenPoint> points(3 * all.size());
    std::vector<EnvCoord> coords(3 * all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            const Corner& c = all[i].c[k];
            points[3 * i + k] = {c.x, c.y, static_cast<std::uint16_t>(c.shade)};
            coords[3 * i + k] = {c.u, c.v};
        }
    Guarded<std::uint16_t> twin(frame_pixels, 0), reference(frame_pixels, 0);
    RowWalk twin_walk{};
    twin_walk.recip = &reciprocal_table[static_cast<std::size_t>(-recip_min)];
    twin_walk.table = table;
    twin_walk.colour = 0x7BEF7BEFu;   // the flat faces' colour, in both halves
    twin_walk.frame = twin.data();
    twin_walk.points = points.data();
    twin_walk.coords = coords.data();
    RowWalk reference_walk = twin_walk;
    reference_walk.frame = reference.data();
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::uint16_t corner[3];
        for (int k = 0; k < 3; ++k) corner[k] = static_cast<std::uint16_t>(3 * i + static_cast<std::size_t>(k));
        call_twin(name, twin_face, &twin_walk, corner);
        reference_face(&reference_walk, corner);
        if (i % 16 == 15 || i + 1 == all.size()) {
            expect_same(twin, reference, name, static_cast<int>(i));
            if (!(twin == reference)) return;
        }
    }
}

// One loop's faces drawn by the twin and by the reference into guarded frames, and for the flat loops their
// face records (guarded too), compared.
template <class Twin, class Reference>
void expect_same_loop_of(const char* name, const std::uint16_t* table, Twin twin_loop, Reference reference_loop,
                         const ScreenPoint* points, const EnvCoord* coords, const std::uint16_t* corners,
                         const std::vector<std::uint16_t>& order, bool flat, int trial = 0)
{
    const std::uint32_t count = static_cast<std::uint32_t>(order.size());
    Guarded<std::uint16_t> twin(frame_pixels, 0), reference(frame_pixels, 0);
    RowWalk twin_walk{};
    twin_walk.recip = &reciprocal_table[static_cast<std::size_t>(-recip_min)];
    twin_walk.table = table;
    twin_walk.frame = twin.data();
    twin_walk.points = points;
    twin_walk.coords = coords;
    RowWalk reference_walk = twin_walk;
    reference_walk.frame = reference.data();
    FaceLoop twin_block = {order.data(), count, corners, points, &twin_walk, nullptr, nullptr, nullptr};
    FaceLoop reference_block = {order.data(), count, corners, points, &reference_walk, nullptr, nullptr, nullptr};
    std::vector<std::uint16_t> shades(count);
    for (std::uint16_t& v : shades) v = static_cast<std::uint16_t>(rng() % 4 ? in(0, 255) : in(256, 65535));
    Guarded<Face> twin_faces(count, 21), reference_faces(count, 21);
    if (flat) {
        for (FaceLoop* block : {&twin_block, &reference_block}) block->shades = shades.data(), block->ramp = table;
        twin_block.faces = twin_faces.data();
        reference_block.faces = reference_faces.data();
    }
    call_twin(name, twin_loop, &twin_block);
    reference_loop(&reference_block);
    expect_same(twin, reference, name, trial);
    if (flat) expect_same(twin_faces, reference_faces, name, trial);
}

// The painter's loop over shuffled faces, numbers past the count among them, with vertices near the screen,
// at the fast facing test's 2^14 edge and out to the limits of 32 bits (the far test calls back into C++);
// with `near`, for the loops that take every corner within -2^14..2^14-1, out to that edge only. The flat
// loops also write each face's shade into its record and take its colour from the ramp (`table`): shades past
// 255 among them, the records compared with guards.
template <class Twin, class Reference>
void expect_same_loop(const char* name, const std::uint16_t* table, Twin twin_loop, Reference reference_loop,
                      bool near = false, bool flat = false)
{
    const int vertices = 3000;
    for (int i = 0; i < vertices; ++i) {
        std::int32_t x, y;
        const std::int32_t sign = rng() % 2 ? 1 : -1;
        const std::int32_t edge = near ? (sign > 0 ? in(16376, 16383) : -in(16377, 16384)) : in(16380, 16388) * sign;
        switch (rng() % 8) {
        case 0: x = edge, y = in(-20, 260); break;
        case 1: x = in(-20, 340), y = edge; break;
        case 2: x = near ? edge : extreme(), y = near ? -1 - edge : extreme(); break;
        default: x = in(-40, 360), y = in(-40, 280); break;
        }
        screen_points[static_cast<std::size_t>(i)] = {x, y, static_cast<std::uint16_t>(in(0, 255))};
        env_coords[static_cast<std::size_t>(i)] = {in(0, 255), in(0, 255)};
    }
    const std::uint32_t count = 4000;
    std::vector<std::uint16_t> corners(3 * count);
    for (std::uint32_t f = 0; f < count; ++f) {
        const std::int32_t base = in(0, vertices - 8);   // mostly nearby vertices, so many faces show
        for (int k = 0; k < 3; ++k)
            corners[3 * f + static_cast<std::uint32_t>(k)] =
                static_cast<std::uint16_t>(rng() % 8 ? base + in(0, 7) : in(0, vertices - 1));
    }
    std::vector<std::uint16_t> order(count);
    for (std::uint32_t j = 0; j < count; ++j) order[j] = static_cast<std::uint16_t>(rng() % 10 ? j : count + j % 100);
    std::shuffle(order.begin(), order.end(), rng);
    expect_same_loop_of(name, table, twin_loop, reference_loop, screen_points.data(), env_coords.data(),
                        corners.data(), order, flat);
}

// The walker's faces (every class of each set-up, the far ones among them) through the loops, each in both
// windings so that one of the two is drawn; with `near`, those within its range only. A few faces a call, so
// that a large one drawn later cannot hide a wrong small one; the calls' numbers name the failing ones.
template <class Twin, class Reference>
void expect_same_loop_faces(const char* name, const std::uint16_t* table, Twin twin_loop, Reference reference_loop,
                            bool near = false, bool flat = false)
{
    const std::vector<TestFace> all = faces();
    std::vector<std::uint16_t> corners;
    std::size_t points = 0;   // the facing and guard tests read screen_points itself
    for (const TestFace& f : all) {
        bool inside = true;
        for (const Corner& c : f.c) inside = inside && c.x >= -16384 && c.x < 16384 && c.y >= -16384 && c.y < 16384;
        if (near && !inside) continue;
        for (std::size_t k : {0, 1, 2, 0, 2, 1}) corners.push_back(static_cast<std::uint16_t>(points + k));
        for (const Corner& c : f.c) {
            screen_points[points] = {c.x, c.y, static_cast<std::uint16_t>(c.shade)};
            env_coords[points++] = {c.u, c.v};
        }
    }
    const std::size_t count = corners.size() / 3, each = 64;
    for (std::size_t j = 0; j < count; j += each) {
        std::vector<std::uint16_t> order(std::min(each, count - j));
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint16_t>(k);
        expect_same_loop_of(name, table, twin_loop, reference_loop, screen_points.data(), env_coords.data(),
                            &corners[3 * j], order, flat, static_cast<int>(j / each));
    }
}

}  // namespace

TEST_F(ArmTwins, FaceSetUpAndFaceLoops)
{
    with_twins([](auto) {
        static const ColourRamp ramp = test_ramp();
        static const std::vector<std::uint16_t> texture = test_texture();
        expect_same_faces("pocket3d_face_flat", nullptr, pocket3d_face_flat, face_flat_reference);
        expect_same_faces("pocket3d_face_gouraud", ramp.data(), pocket3d_face_gouraud, face_gouraud_reference);
        expect_same_faces("pocket3d_face_env64", texture.data(), pocket3d_face_env64, face_env64_reference);
        expect_same_faces("pocket3d_face_flat_exact", nullptr, pocket3d_face_flat_exact, face_flat_exact_reference);
        expect_same_faces("pocket3d_face_gouraud_exact", ramp.data(), pocket3d_face_gouraud_exact,
                          face_gouraud_exact_reference);
        expect_same_faces("pocket3d_face_env64_exact", texture.data(), pocket3d_face_env64_exact,
                          face_env64_exact_reference);
        expect_same_loop("pocket3d_sorted_flat", ramp.data(), pocket3d_sorted_flat, sorted_flat_reference, false, true);
        expect_same_loop("pocket3d_sorted_flat_near", ramp.data(), pocket3d_sorted_flat_near, sorted_flat_reference,
                         true, true);
        expect_same_loop("pocket3d_sorted_flat_exact", ramp.data(), pocket3d_sorted_flat_exact,
                         sorted_flat_exact_reference, false, true);
        expect_same_loop("pocket3d_sorted_flat_exact_near", ramp.data(), pocket3d_sorted_flat_exact_near,
                         sorted_flat_exact_reference, true, true);
        expect_same_loop("pocket3d_sorted_gouraud", ramp.data(), pocket3d_sorted_gouraud, sorted_gouraud_reference);
        expect_same_loop("pocket3d_sorted_env64", texture.data(), pocket3d_sorted_env64, sorted_env64_reference);
        expect_same_loop("pocket3d_sorted_gouraud_near", ramp.data(), pocket3d_sorted_gouraud_near,
                         sorted_gouraud_reference, true);
        expect_same_loop("pocket3d_sorted_env64_near", texture.data(), pocket3d_sorted_env64_near,
                         sorted_env64_reference, true);
        expect_same_loop("pocket3d_sorted_gouraud_exact", ramp.data(), pocket3d_sorted_gouraud_exact,
                         sorted_gouraud_exact_reference);
        expect_same_loop("pocket3d_sorted_gouraud_exact_near", ramp.data(), pocket3d_sorted_gouraud_exact_near,
                         sorted_gouraud_exact_reference, true);
        expect_same_loop("pocket3d_sorted_env64_exact", texture.data(), pocket3d_sorted_env64_exact,
                         sorted_env64_exact_reference);
        expect_same_loop("pocket3d_sorted_env64_exact_near", texture.data(), pocket3d_sorted_env64_exact_near,
                         sorted_env64_exact_reference, true);
    });
}

// Every sorted loop over the walker's faces: each class of its face set-up (some loops enter it without a call).
TEST_F(ArmTwins, FaceLoopsOverEveryClassOfFace)
{
    with_twins([](auto) {
        static const ColourRamp ramp = test_ramp();
        static const std::vector<std::uint16_t> texture = test_texture();
        typedef void (*Loop)(const FaceLoop*);
        struct Case {
            const char* name;
            Loop twin, reference;
            bool env, near, flat;
        };
        const Case cases[] = {
            {"pocket3d_sorted_flat", pocket3d_sorted_flat, sorted_flat_reference, false, false, true},
            {"pocket3d_sorted_flat_near", pocket3d_sorted_flat_near, sorted_flat_reference, false, true, true},
            {"pocket3d_sorted_flat_exact", pocket3d_sorted_flat_exact, sorted_flat_exact_reference, false, false, true},
            {"pocket3d_sorted_flat_exact_near", pocket3d_sorted_flat_exact_near, sorted_flat_exact_reference, false,
             true, true},
            {"pocket3d_sorted_gouraud", pocket3d_sorted_gouraud, sorted_gouraud_reference, false, false, false},
            {"pocket3d_sorted_gouraud_near", pocket3d_sorted_gouraud_near, sorted_gouraud_reference, false, true, false},
            {"pocket3d_sorted_gouraud_exact", pocket3d_sorted_gouraud_exact, sorted_gouraud_exact_reference, false,
             false, false},
            {"pocket3d_sorted_gouraud_exact_near", pocket3d_sorted_gouraud_exact_near, sorted_gouraud_exact_reference,
             false, true, false},
            {"pocket3d_sorted_env64", pocket3d_sorted_env64, sorted_env64_reference, true, false, false},
            {"pocket3d_sorted_env64_near", pocket3d_sorted_env64_near, sorted_env64_reference, true, true, false},
            {"pocket3d_sorted_env64_exact", pocket3d_sorted_env64_exact, sorted_env64_exact_reference, true, false,
             false},
            {"pocket3d_sorted_env64_exact_near", pocket3d_sorted_env64_exact_near, sorted_env64_exact_reference, true,
             true, false},
        };
        for (const Case& c : cases)
            expect_same_loop_faces(c.name, c.env ? texture.data() : ramp.data(), c.twin, c.reference, c.near, c.flat);
    });
}

TEST_F(ArmTwins, ClearsAndCopies)
{
    with_twins([](auto) {
        for (int trial = 0; trial < 100; ++trial) {
            const std::size_t words = 8 * static_cast<std::size_t>(trial == 0 ? frame_bytes / 32 : in(1, 40));
            Guarded<std::uint32_t> twin(words, 6), reference(words, 6);
            call_twin("pocket3d_clear_blocks", pocket3d_clear_blocks, twin.data(), twin.data() + words);
            clear_blocks_reference(reference.data(), reference.data() + words);
            expect_same(twin, reference, "cleared blocks", trial);
            Guarded<std::uint32_t> from(words, 11), twin_to(words, 12), reference_to(words, 12);
            call_twin("pocket3d_copy_blocks", pocket3d_copy_blocks, twin_to.data(), from.data(), from.data() + words);
            copy_blocks_reference(reference_to.data(), from.data(), from.data() + words);
            expect_same(twin_to, reference_to, "copied blocks", trial);
            EXPECT_TRUE(from == Guarded<std::uint32_t>(words, 11)) << "the copy changed its source, trial " << trial;
            Guarded<std::uint32_t> twin_from(words, 13), reference_from(words, 13), twin_out(words, 14),
                reference_out(words, 14);
            call_twin("pocket3d_copy_clear_blocks", pocket3d_copy_clear_blocks, twin_out.data(), twin_from.data(),
                      twin_from.data() + words);
            copy_clear_blocks_reference(reference_out.data(), reference_from.data(), reference_from.data() + words);
            expect_same(twin_out, reference_out, "copied and cleared blocks", trial);
            expect_same(twin_from, reference_from, "the copy's cleared source", trial);
            Guarded<std::uint32_t> twin_depth(words, 15), reference_depth(words, 15);
            call_twin("pocket3d_clear_depth", pocket3d_clear_depth, twin_depth.data(), twin_depth.data() + words);
            clear_depth_reference(reference_depth.data(), reference_depth.data() + words);
            expect_same(twin_depth, reference_depth, "cleared depths", trial);
        }
    });
}
