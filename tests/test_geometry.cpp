// The geometry layer: rotation matrix, transform and projection, normal rotation and shades, depth keys and sort.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "geometry/depth_order.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "raster/environment.h"

using namespace pocket3d;

namespace {

// The angles keep the model's defaults, which the expected view coordinates show to be no
// rotation, so a row's numbers follow from the vertex and pos_z alone.
Model one_vertex(Vertex v, float pos_z)
{
    Model m;
    m.vertex_count = 1;
    m.vertices = {v};
    m.pos_z = pos_z;
    return m;
}

Model with_angles(float x, float y, float z)
{
    Model m;
    m.angle_x = x;
    m.angle_y = y;
    m.angle_z = z;
    return m;
}

// A sort's outcome: order[p] is the position that keys[p] had before the sort.
struct Sorted {
    std::vector<std::int32_t> keys;
    std::vector<std::uint16_t> order;
};

// Goes through the global depth_keys and face_order, overwriting their first n positions. The
// order starts as the identity, so afterwards it names the original positions. An empty list
// becomes sort_faces(0, -1). Positions are stored in 16 bits, so at most 65536 keys can be told
// apart.
Sorted sort_keys(const std::vector<std::int32_t>& keys)
{
    const auto n = static_cast<std::int32_t>(keys.size());
    for (std::int32_t p = 0; p < n; ++p) {
        depth_keys[static_cast<std::size_t>(p)] = keys[static_cast<std::size_t>(p)];
        face_order[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(p);
    }
    sort_faces(0, n - 1);
    return {std::vector<std::int32_t>(depth_keys.begin(), depth_keys.begin() + n),
            std::vector<std::uint16_t>(face_order.begin(), face_order.begin() + n)};
}

// The partition scheme exactly as written, on plain arrays: the reference the packed sort must match.
void reference_sort(std::vector<std::int32_t>& keys, std::vector<std::uint16_t>& order, std::int32_t lo, std::int32_t hi)
{
    // Which of several equal keys comes first depends on the exact swaps, so any change here
    // changes the expected orders. For keys 5 1 5 3 the pivot is 1: the first swap gives 1 5 5 3
    // with order 1 0 2 3, and the right part 5 5 3 with pivot 5 then becomes 3 5 5, ending in
    // order 1 3 2 0.
    if (lo > hi) return;
    // The pivot is kept as a value, not a position, because the swaps below may move the key it
    // came from.
    const std::int32_t p = keys[static_cast<std::size_t>((lo + hi) >> 1)];
    std::int32_t i = lo, j = hi;
    // Both scans stop at a key equal to the pivot. The first round therefore stops at the pivot
    // itself at the latest, and later rounds stop at keys already swapped, so neither scan needs a
    // bounds test of its own.
    while (i <= j) {
        while (keys[static_cast<std::size_t>(i)] < p) ++i;
        while (keys[static_cast<std::size_t>(j)] > p) --j;
        // When i equals j the swap changes nothing, but both ends still have to move past that
        // position or the loop would never finish.
        if (i <= j) {
            std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(j)]);
            // The same swap on both arrays keeps each face number beside its key.
            std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    }
    // A position left between j and i holds a key equal to the pivot and is already in place, so
    // neither half includes it.
    if (lo < j) reference_sort(keys, order, lo, j);
    if (i < hi) reference_sort(keys, order, i, hi);
}

// Runs f on a thread with a small stack, so a sort whose recursion grew with the face count would crash.
template <class F>
void run_on_small_stack(F& f, std::size_t stack_bytes)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    // The plus sign turns the lambda, which captures nothing, into the plain function pointer
    // pthread_create takes. The callable itself travels through the void pointer.
    auto body = +[](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
    };
    // A failed ASSERT returns from this helper only, not from the test that called it, so the
    // caller has to check for itself that the job ran.
    ASSERT_EQ(pthread_create(&thread, &attr, body, &f), 0);
    // The thread uses the caller's f through a pointer, so it must have ended before this function
    // returns. The join also makes what the job wrote visible to the caller.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

TEST(Rotation, MatrixEntries)
{
    struct Row {
        const char* name;
        float x, y, z;
        std::int32_t m[3][3];
    };
    const Row rows[] = {
        {"no rotation", 0, 0, 0, {{256, 0, 0}, {0, 256, 0}, {0, 0, 256}}},
        {"0.5, 0.25, 0.1", 0.5f, 0.25f, 0.1f, {{246, 7, 67}, {24, 226, -116}, {-63, 118, 217}}},
    };
    // Twice round, alternating, and each twice in a row: the kept last matrix must never stand in for another.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Row& r : rows) {
            // The second call has the same angles as the first, so it covers the case where a kept
            // matrix may be used again. Moving to the next row covers the case where it may not.
            for (int again = 0; again < 2; ++again) {
                const RotationMatrix m = build_rotation_matrix(with_angles(r.x, r.y, r.z));
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.m[i][j], r.m[i][j]) << r.name << " m" << i << j;
            }
        }
    }
}

// View coordinates have 8 fraction bits, and a screen coordinate is (view << 8) / z plus the
// centre, 160 or 120. For the right corner z is (-64 + 256) * 256 = 49152 and x is 16384, so
// 4194304 / 49152 = 85 and the point is (245, 205). The left corner gives -85, not -86, since the
// division truncates, hence 75.
TEST(Transform, ProjectionAndTheVerticesBehindTheViewer)
{
    struct Row {
        const char* name;
        Vertex vertex;
        float pos_z;
        ViewVertex view;
        bool projected;
        std::int32_t sx, sy;
    };
    const Row rows[] = {
        {"cube corner right", {64, 64, -64, 0}, 256.0f, {16384, 16384, 49152}, true, 245, 205},
        {"cube corner left", {-64, 64, -64, 0}, 256.0f, {-16384, 16384, 49152}, true, 75, 205},
        {"z exactly 0 keeps the old point", {5, 5, -1, 0}, 1.0f, {1280, 1280, 0}, false, 0, 0},
        {"negative z keeps the old point", {5, 5, -2, 0}, 1.0f, {1280, 1280, -256}, false, 0, 0},
        {"z 1", {1, -1, 0, 0}, 1.0f / 256, {256, -256, 1}, true, 65536 + 160, -65536 + 120},
        {"z 1, x << 8 wraps", {40000, 0, 0, 0}, 1.0f / 256, {10240000, 0, 1}, true, -1673527136, 120},
    };
    for (const Row& r : rows) {
        // Marker values: a vertex with z of zero or less must leave x and y at 111 and 222, and
        // the shade must stay 77 in every row because projection has no part in it.
        screen_points[0] = {111, 222, 77};
        transform_model(one_vertex(r.vertex, r.pos_z));
        EXPECT_EQ(view_vertices[0].x, r.view.x) << r.name;
        EXPECT_EQ(view_vertices[0].y, r.view.y) << r.name;
        EXPECT_EQ(view_vertices[0].z, r.view.z) << r.name;
        EXPECT_EQ(screen_points[0].x, r.projected ? r.sx : 111) << r.name;
        EXPECT_EQ(screen_points[0].y, r.projected ? r.sy : 222) << r.name;
        EXPECT_EQ(screen_points[0].shade, 77) << r.name;
    }
}

TEST(Transform, AnEmptyModelWritesNothing)
{
    view_vertices[0] = {1, 2, 3};
    screen_points[0] = {4, 5, 6};
    Model empty;
    // With this position a vertex written by mistake would lie in front of the viewer and be
    // projected, so the screen point's markers would change as well as the view vertex's.
    empty.pos_z = 256.0f;
    transform_model(empty);
    EXPECT_EQ(view_vertices[0].x, 1);
    EXPECT_EQ(view_vertices[0].z, 3);
    EXPECT_EQ(screen_points[0].x, 4);
    EXPECT_EQ(screen_points[0].y, 5);
}

// The shared-reciprocal quotient over edge and random numerators and depths: exact whenever it answers, and it
// answers for every quotient below 512 once z is at least 1024.
TEST(Transform, ProjectionQuotientIsExactWhereItAnswers)
{
    // The depths gather around 1024, below which no answer is allowed, and around powers of two,
    // where the number of significant bits changes.
    std::vector<std::int32_t> zs = {1, 2, 3, 255, 1023, 1024, 1025, 1536, 2047, 2048, 2049, 3000, 4095, 4096,
                                    49152, 65535, 65536, 65537, 1 << 20, (1 << 30) - 1, 1 << 30, INT32_MAX - 1,
                                    INT32_MAX};
    // For each power of two from 2^10 to 2^30: one below it, itself, one above it and one and a
    // half times it. The largest, 2^30 + 2^29, still fits in 32 bits.
    for (int b = 10; b < 31; ++b) zs.insert(zs.end(), {(1 << b) - 1, 1 << b, (1 << b) + 1, (1 << b) + (1 << (b - 1))});
    std::uint32_t seed = 2024;
    // A linear congruential generator with a fixed seed: unsigned arithmetic wraps by definition,
    // so every run tests the same numbers and a failure can be repeated.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int k = 0; k < 300; ++k) zs.push_back(static_cast<std::int32_t>(next() >> (1 + next() % 24)) | 1);
    for (const std::int32_t z : zs) {
        if (z <= 0) continue;
        // The extremes of the numerator, and the values on either side of the step from quotient 0
        // to 1 or -1.
        std::vector<std::int32_t> ns = {0, 1, -1, INT32_MIN, INT32_MIN + 1, INT32_MAX, z, -z, z - 1, 1 - z};
        for (const std::int64_t q : {1, 2, 100, 159, 160, 255, 256, 511, 512, 513, 1000, 100000}) {
            for (const std::int64_t d : {-1, 0, 1}) {
                // One below, at and one above an exact multiple of z, where a quotient that is off
                // by a tiny amount would round to the wrong whole number. The product is formed in
                // 64 bits, and numerators that don't fit in 32 are left out.
                const std::int64_t n = q * z + d;
                if (n <= INT32_MAX) ns.insert(ns.end(), {static_cast<std::int32_t>(n), static_cast<std::int32_t>(-n)});
            }
        }
        for (int k = 0; k < 40; ++k) {
            ns.push_back(static_cast<std::int32_t>(next()));
            // Quotients within +-600, where the reciprocal must answer up to 511.
            const std::int64_t half = 600 * static_cast<std::int64_t>(std::min(z, 3000000));
            // Capping z at 3000000 keeps 2 * half at 3600000000 or less, which fits the unsigned
            // 32-bit modulus, and the shifted result within int32.
            const std::int64_t offset = next() % static_cast<std::uint32_t>(2 * half);
            ns.push_back(static_cast<std::int32_t>(offset - half));
        }
        for (const std::int32_t n : ns) {
            // A marker that shows whether a refused call left q alone; callers can then rely on q
            // only after a true answer.
            std::int32_t q = 12345;
            const bool answered = projection_quotient(n, z, q);
            if (answered) {
                ASSERT_EQ(q, n / z) << n << " / " << z;
            } else {
                ASSERT_EQ(q, 12345) << n << " / " << z;
            }
            // Taken in 64 bits because the magnitude of INT32_MIN, 2^31, does not fit in an int32.
            const std::int64_t magnitude = n < 0 ? -static_cast<std::int64_t>(n) : n;
            // From z 1024 on, a quotient below 512 has to be answered. A larger one may be
            // answered or refused, and is checked above only for being exact if it is answered.
            if (z >= 1024 && magnitude < 512 * static_cast<std::int64_t>(z)) {
                ASSERT_TRUE(answered) << n << " / " << z;
            }
            if (z < 1024) {
                ASSERT_FALSE(answered) << n << " / " << z;
            }
        }
    }
}

// transform_model against the three steps one after the other, over vertices and positions that reach every
// depth range (tiny, negative, across powers of two), quotients far beyond the screen and wrapping products.
TEST(Transform, FusedPassMatchesTheThreeSteps)
{
    std::uint32_t seed = 77;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // The kind sets how far the arithmetic is pushed: 0 gives -256 to 255, 1 gives -65536 to
    // 65535, 2 reaches 2^23 either way, and the rest take any 32-bit value.
    auto coordinate = [&](int kind) -> std::int32_t {
        const std::uint32_t r = next();
        switch (kind) {
        case 0: return static_cast<std::int32_t>(r % 512) - 256;                  // a mesh's coordinates
        case 1: return static_cast<std::int32_t>(r % 131072) - 65536;
        case 2: return static_cast<std::int32_t>(r % 16777216) - 8388608;         // x << 8 wraps
        default: return static_cast<std::int32_t>(r);                             // products wrap
        }
    };
    auto check = [](const Model& m, const std::string& name) {
        const std::size_t n = m.vertices.size();
        // Gives every vertex its own old point. A vertex behind the viewer keeps it, so a pass
        // that mixed up two vertices would show even where nothing is projected.
        auto old_point = [](std::size_t i) {
            const auto k = static_cast<std::int32_t>(i);
            return ScreenPoint{k, -k, static_cast<std::uint16_t>(i)};
        };
        for (std::size_t i = 0; i < n; ++i) screen_points[i] = old_point(i);
        // The order matters: the position is added to rotated coordinates, and the projection
        // divides by the depth that includes it.
        rotate_vertices(m);
        translate_vertices(m);
        project_vertices(m);
        // Copies are needed because transform_model writes its results into the same global
        // arrays.
        const std::vector<ViewVertex> want_view(view_vertices.begin(), view_vertices.begin() + n);
        const std::vector<ScreenPoint> want_screen(screen_points.begin(), screen_points.begin() + n);
        // Puts the arrays back before the second run. Otherwise a vertex that transform_model
        // skipped would still hold the three steps' result and pass.
        for (std::size_t i = 0; i < n; ++i) {
            view_vertices[i] = {0, 0, 0};
            screen_points[i] = old_point(i);
        }
        transform_model(m);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(view_vertices[i].x, want_view[i].x) << name << " vertex " << i;
            ASSERT_EQ(view_vertices[i].y, want_view[i].y) << name << " vertex " << i;
            ASSERT_EQ(view_vertices[i].z, want_view[i].z) << name << " vertex " << i;
            // The depth is part of the message because it decides whether the point is projected
            // at all and which way the quotient is found.
            ASSERT_EQ(screen_points[i].x, want_screen[i].x) << name << " vertex " << i << " z " << want_view[i].z;
            ASSERT_EQ(screen_points[i].y, want_screen[i].y) << name << " vertex " << i << " z " << want_view[i].z;
            ASSERT_EQ(screen_points[i].shade, want_screen[i].shade) << name << " vertex " << i;
        }
    };
    struct Row {
        const char* name;
        float ax, ay, az, px, py, pz;
        int kind;
    };
    const Row rows[] = {
        {"a mesh in front", 0.5f, 0.25f, 0.1f, 3.5f, -2.25f, 700.0f, 0},
        {"a mesh near the viewer", 0, 0, 0, 0, 0, 2.0f, 0},
        {"straddling z = 0", 1.0f, 2.0f, 3.0f, 10.0f, 0, 0.5f, 1},
        {"far and wide", 2.5f, -1.0f, 0.3f, -400.0f, 300.0f, 20000.0f, 1},
        {"huge coordinates", 0.1f, 0.2f, 0.3f, 0, 0, 1000.0f, 2},
        {"wrapping products", 4.0f, 5.0f, 6.0f, 1.0f, 2.0f, 3.0f, 3},
    };
    for (const Row& r : rows) {
        Model m = with_angles(r.ax, r.ay, r.az);
        m.pos_x = r.px;
        m.pos_y = r.py;
        m.pos_z = r.pz;
        for (int i = 0; i < 3000; ++i)
            m.vertices.push_back({coordinate(r.kind), coordinate(r.kind), coordinate(r.kind), -1});
        // The passes go by vertex_count and not by the vector's size, so the two have to agree for
        // every vertex to be transformed.
        m.vertex_count = static_cast<std::int32_t>(m.vertices.size());
        check(m, r.name);
    }
    // View depths 2^b - 1, 2^b, 2^b + 1 for every b, numerators from 0 to INT32_MIN (x = 2^23).
    for (int b = 0; b < 31; ++b) {
        // With d = -1 and b = 0 the depth is exactly 0, so this sweep also includes a vertex that
        // must not be projected.
        for (const std::int32_t d : {-1, 0, 1}) {
            Model m;
            // From b = 8 on the power of two is carried by the integer vertex z and only d by the
            // float position. A float has 24 significant bits and could not hold a sum such as
            // 2^30 + 1. For b = 10 and d = 1 the vertex z is 4, so the depth is 4 * 256 + 1 =
            // 1025.
            m.pos_z = static_cast<float>(b < 8 ? (1 << b) + d : d) / 256.0f;
            for (const std::int32_t x : {0, 1, -1, 255, -255, 4096, -4096, 32767, -32768, 32768})
                m.vertices.push_back({x, -x, b < 8 ? 0 : 1 << (b - 8), -1});
            m.vertex_count = static_cast<std::int32_t>(m.vertices.size());
            check(m, "z = 2^" + std::to_string(b) + " + " + std::to_string(d));
        }
    }
}

// The result is the smallest s with s * s >= v, so a perfect square gives its root and one more
// gives the next number. The two last rows need more than the 53 bits of a double: 2^58 + 1 rounds
// to 2^58 there, whose root 2^29 would be one too small.
TEST(Transform, CeilSqrt)
{
    const std::pair<std::uint64_t, std::uint32_t> rows[] = {
        {0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {65535ull * 65535ull, 65535}, {65535ull * 65535ull + 1, 65536},
        {0xFFFFFFFFull, 65536}, {0x100000000ull, 65536}, {0x100000001ull, 65537},
        {(1ull << 60) - 1, 1u << 30}, {(1ull << 58) + 1, (1u << 29) + 1}};
    for (auto [v, s] : rows) EXPECT_EQ(ceil_sqrt(v), s) << v;
}

// transform_model's answer that every point the faces name lies within -2^14..2^14-1 lets the face loops
// skip their range test, so it must never be given wrongly: poses from ordinary to wrapping, faces naming
// every vertex, some only a few, and one past vertex_count. The ordinary meshes must get it.
TEST(Transform, NearAnswerHoldsForEveryNamedPoint)
{
    std::uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    auto coordinate = [&](int kind) -> std::int32_t {
        const std::uint32_t r = next();
        switch (kind) {
        case 0: return static_cast<std::int32_t>(r % 512) - 256;
        case 1: return static_cast<std::int32_t>(r % 131072) - 65536;
        default: return static_cast<std::int32_t>(r);
        }
    };
    struct Row {
        const char* name;
        float ax, ay, az, px, py, pz;
        int kind;
        bool near;   // what an ordinary mesh in front must get
    };
    const Row rows[] = {
        {"a mesh in front", 0.5f, 0.25f, 0.1f, 3.5f, -2.25f, 700.0f, 0, true},
        {"a mesh off to the side", 0.5f, 0.25f, 0.1f, 300.0f, -200.0f, 700.0f, 0, true},
        {"a mesh near the viewer", 0, 0, 0, 0, 0, 2.0f, 0, false},
        {"straddling z = 0", 1.0f, 2.0f, 3.0f, 10.0f, 0, 0.5f, 1, false},
        {"far and wide", 2.5f, -1.0f, 0.3f, -400.0f, 300.0f, 20000.0f, 1, false},
        {"wrapping products", 4.0f, 5.0f, 6.0f, 1.0f, 2.0f, 3.0f, 2, false},
    };
    for (const Row& r : rows) {
        // Each pose runs with three sets of faces, since the answer concerns the vertices the
        // faces name and not all the vertices of the model.
        for (int named = 0; named < 3; ++named) {
            Model m = with_angles(r.ax, r.ay, r.az);
            m.pos_x = r.px, m.pos_y = r.py, m.pos_z = r.pz;
            for (int i = 0; i < 300; ++i) m.vertices.push_back({coordinate(r.kind), coordinate(r.kind), coordinate(r.kind), -1});
            // In the third case vertex 299 exists in the vector but is not counted, so
            // transform_model has no fresh point for it.
            m.vertex_count = static_cast<std::int32_t>(m.vertices.size()) - (named == 2 ? 1 : 0);
            // named 0: faces over every vertex; 1: over the first ten only; 2: one face names the vertex past the count.
            for (int f = 0; f < 200; ++f) {
                // The random corners stop at 298, so vertex 299 can only be named by the line that
                // sets it on purpose below.
                Face face{};
                for (int k = 0; k < 3; ++k)
                    face.corners[k].vertex = static_cast<std::int32_t>(next() % (named == 1 ? 10u : 299u));
                m.faces.push_back(face);
            }
            if (named == 2) m.faces[0].corners[1].vertex = 299;
            m.face_count = static_cast<std::int32_t>(m.faces.size());
            // Must come after the corners are final: corner_vertices is read further down as the
            // list of vertices the faces name.
            index_corners(m);
            const bool near = transform_model(m);
            // Only the faces over the whole mesh have a fixed expected answer. Faces over the
            // first ten vertices may get either, as long as a true one holds.
            if (named == 0) {
                EXPECT_EQ(near, r.near) << r.name;
            }
            // The screen point at 299 is whatever an earlier pass left there, so nothing can be
            // promised about its range.
            if (named == 2) {
                EXPECT_FALSE(near) << r.name << ": a face names a vertex past the count";
            }
            // A false answer promises nothing, so there is nothing to check. The loop below is
            // only about true answers.
            if (!near) continue;
            for (const std::uint16_t v : m.corner_vertices) {
                // The depth is checked too, because a vertex at z 0 or behind the viewer keeps an
                // old screen point that might lie in range by chance.
                ASSERT_GT(view_vertices[v].z, 0) << r.name << " vertex " << v;
                ASSERT_TRUE(screen_points[v].x >= -16384 && screen_points[v].x <= 16383) << r.name << " vertex " << v;
                ASSERT_TRUE(screen_points[v].y >= -16384 && screen_points[v].y <= 16383) << r.name << " vertex " << v;
            }
        }
    }
}

// The shade is z / 256 limited to 0..255: 65279 gives 254, 65280 gives 255, and 65536, which would
// give 256, is held at 255. Everything at or below zero is 0.
TEST(Shading, ShadeRule)
{
    const std::pair<std::int32_t, int> rows[] = {{255, 0},     {256, 1},     {65279, 254}, {65280, 255},
                                                 {65535, 255}, {65536, 255}, {70000, 255}, {INT32_MAX, 255},
                                                 {0, 0},       {-1, 0},      {-65536, 0},  {INT32_MIN, 0}};
    for (auto [z, shade] : rows) EXPECT_EQ(shade_of(z), shade) << z;
}

// A unit normal has length 256 and the matrix entries have 8 fraction bits as well, so the rotated
// normal has length 65536 and is not shifted back. The normal along z picks the matrix's third
// column: (67, -116, 217) times 256, and its z gives shade 217.
TEST(Shading, RotatedNormalsAndTheirShades)
{
    struct Row {
        const char* name;
        float ax, ay, az;
        Vec3 normal, rotated;
        std::uint16_t shade;
    };
    const Row rows[] = {
        {"towards +z", 0, 0, 0, {0, 0, 256}, {0, 0, 65536}, 255},
        {"towards -z", 0, 0, 0, {0, 0, -256}, {0, 0, -65536}, 0},
        {"towards +x", 0, 0, 0, {256, 0, 0}, {65536, 0, 0}, 0},
        {"z under 0.5, 0.25, 0.1", 0.5f, 0.25f, 0.1f, {0, 0, 256}, {67 * 256, -116 * 256, 217 * 256}, 217},
        {"y under 0.5, 0.25, 0.1", 0.5f, 0.25f, 0.1f, {0, 256, 0}, {7 * 256, 226 * 256, 118 * 256}, 118},
        {"x under 0.5, 0.25, 0.1", 0.5f, 0.25f, 0.1f, {256, 0, 0}, {246 * 256, 24 * 256, -63 * 256}, 0},
    };
    for (const Row& r : rows) {
        Model m = with_angles(r.ax, r.ay, r.az);
        m.pos_z = 512.0f;   // the position plays no part
        m.face_count = 1;
        m.vertex_count = 1;
        m.face_normals = {r.normal};
        m.vertex_normals = {r.normal};
        // The shade shares its record with the projected point, so x and y are set to markers to
        // show that shading writes the shade alone. 999 is no possible shade.
        screen_points[0] = {31, 32, 999};
        // Rotation comes first in both pairs, because the shades are worked out from the rotated
        // normals and not from the model's own.
        rotate_face_normals(m);
        compute_face_shades(m);
        rotate_vertex_normals(m);
        compute_vertex_shades(m);
        EXPECT_EQ(view_face_normals[0], r.rotated) << r.name;
        EXPECT_EQ(view_vertex_normals[0], r.rotated) << r.name;
        EXPECT_EQ(face_shades[0], r.shade) << r.name;
        EXPECT_EQ(screen_points[0].shade, r.shade) << r.name;
        EXPECT_EQ(screen_points[0].x, 31) << r.name;
        EXPECT_EQ(screen_points[0].y, 32) << r.name;
    }
}

// Every normal of a long array equals the matrix product written out, for unit normals and for values whose
// products and sums wrap; the first normal after the count keeps its old value.
TEST(Shading, RotatedNormalArraysMatchTheMatrixProduct)
{
    std::uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const float angles[][3] = {{0, 0, 0}, {0.5f, 0.25f, 0.1f}, {3.0f, -2.0f, 5.5f}};
    for (const bool wide : {false, true}) {
        for (const auto& a : angles) {
            Model m = with_angles(a[0], a[1], a[2]);
            // One even and one odd length, so a loop that takes several normals at a time also has
            // to get its remainder right.
            const std::size_t n = wide ? 1001 : 1000;
            m.face_count = m.vertex_count = static_cast<std::int32_t>(n);
            for (std::size_t i = 0; i < n; ++i) {
                auto c = [&] {
                    return wide ? static_cast<std::int32_t>(next()) : static_cast<std::int32_t>(next() % 513) - 256;
                };
                // The elements of a braced list are evaluated from left to right, so the three
                // random draws land in x, y and z in a fixed order.
                const Vec3 v = {c(), c(), c()};
                m.face_normals.push_back(v);
                // The vertex normals hold the same components in another order, so a pass that
                // read or wrote the other kind of normal would give different results.
                m.vertex_normals.push_back({v.z, v.x, v.y});
            }
            // A marker just past the count, which a loop that runs over in whole blocks would
            // overwrite.
            view_face_normals[n] = view_vertex_normals[n] = {7, 8, 9};
            rotate_face_normals(m);
            rotate_vertex_normals(m);
            const RotationMatrix r = build_rotation_matrix(m);
            for (std::size_t i = 0; i < n; ++i) {
                const Vec3 f = m.face_normals[i], v = m.vertex_normals[i];
                ASSERT_EQ(view_face_normals[i], rotate(r, f.x, f.y, f.z)) << "face " << i;
                ASSERT_EQ(view_vertex_normals[i], rotate(r, v.x, v.y, v.z)) << "vertex " << i;
            }
            EXPECT_EQ(view_face_normals[n], (Vec3{7, 8, 9}));
            EXPECT_EQ(view_vertex_normals[n], (Vec3{7, 8, 9}));
        }
    }
}

// Shades and environment coordinates of whole arrays (odd and even lengths, any int32 component) follow the
// per-value rules; what lies past the count, and the screen points' x and y, stay as they were.
TEST(Shading, ShadeAndEnvironmentArraysFollowThePerValueRules)
{
    std::uint32_t seed = 5;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // The short lengths leave little or nothing for a loop that works in blocks, and 1000 and 1001
    // differ in whether one element is left over.
    for (const std::size_t n : {1u, 2u, 3u, 1000u, 1001u}) {
        Model m;
        m.face_count = m.vertex_count = static_cast<std::int32_t>(n);
        // Runs to n inclusive: the element past the count gets real normals as input and markers
        // as output, so a pass that goes one too far changes a marker.
        for (std::size_t i = 0; i <= n; ++i) {
            auto c = [&] {
                const std::int32_t v = static_cast<std::int32_t>(next());
                // Odd elements keep the full 32-bit value. Even ones are shifted down by up to 23
                // bits, which brings many into the range where the shade is neither 0 nor 255.
                return i % 2 ? v : v >> (next() % 24);   // unit-range values and beyond
            };
            view_face_normals[i] = {c(), c(), c()};
            view_vertex_normals[i] = {c(), c(), c()};
            // Shades end at 255, so a 999 still present means that the element was not written.
            face_shades[i] = 999;
            screen_points[i] = {static_cast<std::int32_t>(i), 7, 999};
            env_coords[i] = {-5, -6};
        }
        compute_face_shades(m);
        compute_vertex_shades(m);
        compute_env_coords(m);
        for (std::size_t i = 0; i < n; ++i) {
            // Face shades follow the z of the face normals, while the vertex shades below follow
            // the vertex normals, which were drawn separately, so using the wrong array shows.
            ASSERT_EQ(face_shades[i], shade_of(view_face_normals[i].z)) << n << ": " << i;
            ASSERT_EQ(screen_points[i].shade, shade_of(view_vertex_normals[i].z)) << n << ": " << i;
            ASSERT_EQ(screen_points[i].x, static_cast<std::int32_t>(i)) << n << ": " << i;
            ASSERT_EQ(screen_points[i].y, 7) << n << ": " << i;
            // The environment coordinates come from x and y of the rotated vertex normal, and the
            // shade from its z.
            ASSERT_EQ(env_coords[i].u, env_coordinate(view_vertex_normals[i].x)) << n << ": " << i;
            ASSERT_EQ(env_coords[i].v, env_coordinate(view_vertex_normals[i].y)) << n << ": " << i;
        }
        EXPECT_EQ(face_shades[n], 999);
        EXPECT_EQ(screen_points[n].shade, 999);
        EXPECT_EQ(env_coords[n].u, -5);
        EXPECT_EQ(env_coords[n].v, -6);
    }
}

// The markers sit in element 0, the first that a loop testing its count only after the first step
// would write.
TEST(Shading, NoFacesLeavesTheArraysAlone)
{
    view_face_normals[0] = {1, 2, 3};
    face_shades[0] = 42;
    Model empty;
    rotate_face_normals(empty);
    compute_face_shades(empty);
    EXPECT_EQ(view_face_normals[0], (Vec3{1, 2, 3}));
    EXPECT_EQ(face_shades[0], 42);
}

// A key is -((za + zb + zc) >> 2), with the sum wrapping and the shift rounding down: -5 >> 2 is
// -2, so the key is 2, while 3 >> 2 is 0. The minus sign makes an ascending sort put the greatest
// depths first, which is the order a painter's method draws in.
TEST(DepthOrder, Keys)
{
    struct Row {
        std::int32_t za, zb, zc, key;
    };
    const Row rows[] = {
        {100, 101, 102, -75}, {100, 100, 100, -75}, {-3, 0, 0, 1},       {-4, 0, 0, 1},
        {-5, 0, 0, 2},        {0, 0, 0, 0},         {3, 0, 0, 0},        {4, 0, 0, -1},
        {INT32_MAX, 1, 0, 536870912},   // the sum wraps to -2^31
    };
    for (const Row& r : rows) EXPECT_EQ(depth_key(r.za, r.zb, r.zc), r.key) << r.za << "," << r.zb << "," << r.zc;

    // Keys from the view depth of the corners, order reset to the identity.
    const std::int32_t z[4] = {100, 101, 102, -3};
    // Only z is given a value that matters, since the key takes nothing else from a vertex.
    for (int i = 0; i < 4; ++i) view_vertices[static_cast<std::size_t>(i)] = {0, 0, z[i]};
    Model m;
    m.vertex_count = 4;
    m.face_count = 3;
    m.faces.resize(3);
    const std::int32_t corners[3][3] = {{0, 1, 2}, {3, 3, 3}, {3, 0, 0}};
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 3; ++k) m.faces[f].corners[k].vertex = corners[f][k];
    index_corners(m);
    // Starts from a wrong order, so the identity expected below can only come from
    // compute_depth_keys.
    face_order[0] = 9;
    face_order[1] = 9;
    face_order[2] = 9;
    compute_depth_keys(m);
    EXPECT_EQ(depth_keys[0], -75);
    EXPECT_EQ(depth_keys[1], 3);     // -(-9 >> 2) = -(-3)
    EXPECT_EQ(depth_keys[2], -49);   // -(197 >> 2)
    EXPECT_EQ(face_order[0], 0);
    EXPECT_EQ(face_order[1], 1);
    EXPECT_EQ(face_order[2], 2);
}

// Equal keys do not keep their original order, and the exact result is pinned. For 7 7 7 7 the
// first pass swaps both outer and inner pairs, giving 3 2 1 0, and then each half is swapped once
// more, giving 2 3 0 1.
TEST(DepthOrder, SortTiesEndInThisSchemesOrder)
{
    struct Row {
        std::vector<std::int32_t> keys;
        std::vector<std::uint16_t> order;
    };
    const Row rows[] = {
        {{5, 1, 5, 3}, {1, 3, 2, 0}},
        {{7, 7, 7, 7}, {2, 3, 0, 1}},
        {{4, 4, 1, 4, 4}, {2, 3, 4, 1, 0}},
        {{3, 2, 1}, {2, 1, 0}},
        {{1, 2, 3}, {0, 1, 2}},
        {{9}, {0}},
    };
    for (const Row& r : rows) {
        const Sorted s = sort_keys(r.keys);
        std::vector<std::int32_t> ascending = r.keys;
        std::sort(ascending.begin(), ascending.end());
        EXPECT_EQ(s.keys, ascending) << testing::PrintToString(r.keys);
        EXPECT_EQ(s.order, r.order) << testing::PrintToString(r.keys);
    }
}

// Keys spanning less than 2^16 and more (the two packings), with many ties, at sizes around the block scans'
// edges: every permutation equals the written scheme's.
TEST(DepthOrder, SortMatchesTheWrittenSchemeForNarrowAndWideKeys)
{
    struct Row {
        const char* name;
        std::int32_t low, spread;   // keys low .. low + spread - 1
    };
    // The rows with 65536 and 65537 values sit on either side of the limit where the keys, less
    // the lowest, still fit in 16 bits. The rows at the ends of int32 show whether that
    // subtraction is done without overflow.
    const Row rows[] = {
        {"few values, many ties", -20000, 40},
        {"a model's depth range", -30000, 24000},
        {"exactly 2^16 values", 5, 65536},
        {"one more than 2^16", -100, 65537},
        {"the largest keys", INT32_MAX - 999, 1000},
        {"the smallest keys", INT32_MIN, 1000},
        {"the whole int32 range", INT32_MIN, 0},   // spread 0: any int32
    };
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const Row& r : rows) {
        for (const std::size_t n : {2u, 3u, 9u, 64u, 65u, 130u, 1000u, 5028u}) {
            std::vector<std::int32_t> keys(n);
            for (std::int32_t& k : keys)
                k = r.spread == 0 ? static_cast<std::int32_t>(next())
                                  : r.low + static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(r.spread));
            // Random keys might miss the ends of the range, so both are put in by hand. This makes
            // the span exactly what the row says, even with two keys.
            if (r.spread > 1) keys[0] = r.low, keys[n - 1] = r.low + (r.spread - 1);   // both ends of the range
            std::vector<std::int32_t> want_keys = keys;
            std::vector<std::uint16_t> want_order(n);
            std::iota(want_order.begin(), want_order.end(), 0);
            reference_sort(want_keys, want_order, 0, static_cast<std::int32_t>(n) - 1);
            const Sorted got = sort_keys(keys);
            ASSERT_EQ(got.keys, want_keys) << r.name << ", " << n << " keys";
            ASSERT_EQ(got.order, want_order) << r.name << ", " << n << " keys";
        }
    }
}

// Every sequence of up to 6 keys from four values (every order of up to four keys, ties included) and of 7 keys
// from three, sorted at both parities of the first position and with neighbours that must stay put: the
// small ranges, their ties and the first partitions all as written.
TEST(DepthOrder, SortMatchesTheWrittenSchemeForEverySmallRange)
{
    // The range starts at 0 to 3, so there are from none to three neighbours in front of it.
    for (const std::int32_t lo : {0, 1, 2, 3}) {
        for (std::int32_t n = 1; n <= 7; ++n) {
            // Seven keys use three values to keep the count down: 3^7 is 2187 sequences, where 4^7
            // would be 16384. Six keys from four values make 4096.
            const std::int32_t values = n <= 6 ? 4 : 3;
            std::int32_t count = 1;
            for (std::int32_t k = 0; k < n; ++k) count *= values;
            for (std::int32_t code = 0; code < count; ++code) {
                // Two further positions follow the range, so a scan or block write that goes past
                // hi has something to disturb.
                const std::int32_t total = lo + n + 2;
                std::vector<std::int32_t> keys(static_cast<std::size_t>(total), -9);
                // The digits of code in base values pick the keys, lowest digit first. With four
                // values and three keys, code 27 has the digits 3, 2, 1 and gives -997, -998,
                // -999. The neighbours' -9 is greater than any of these, so one in front that was
                // drawn into the sort would move.
                for (std::int32_t k = 0, c = code; k < n; ++k, c /= values)
                    keys[static_cast<std::size_t>(lo + k)] = -1000 + (c % values);
                std::vector<std::int32_t> want_keys = keys;
                std::vector<std::uint16_t> want_order(static_cast<std::size_t>(total));
                std::iota(want_order.begin(), want_order.end(), 0);
                reference_sort(want_keys, want_order, lo, lo + n - 1);
                // Fills the global arrays here and not through sort_keys, which can only sort from
                // position 0.
                for (std::int32_t p = 0; p < total; ++p) {
                    depth_keys[static_cast<std::size_t>(p)] = keys[static_cast<std::size_t>(p)];
                    face_order[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(p);
                }
                sort_faces(lo, lo + n - 1);
                // Compares every position and not just the sorted range, so the neighbours are
                // checked as well.
                for (std::int32_t p = 0; p < total; ++p) {
                    ASSERT_EQ(depth_keys[static_cast<std::size_t>(p)], want_keys[static_cast<std::size_t>(p)])
                        << "from " << lo << ", " << n << " keys, code " << code << " at " << p;
                    ASSERT_EQ(face_order[static_cast<std::size_t>(p)], want_order[static_cast<std::size_t>(p)])
                        << "from " << lo << ", " << n << " keys, code " << code << " at " << p;
                }
            }
        }
    }
}

// All 65536 positions, so the scans reach both ends of the arrays and the pending ranges pile up: the same
// permutation as written for keys that are all equal, few, ordered either way or spread over the narrow window.
TEST(DepthOrder, A65536FaceSortMatchesTheWrittenScheme)
{
    const std::size_t n = max_elements;
    struct Row {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing. Each uses the
        // face number, the random number or neither.
        std::int32_t (*key)(std::int32_t face, std::uint32_t random);
    };
    const Row rows[] = {
        {"all equal", [](std::int32_t, std::uint32_t) { return -3; }},
        {"three values", [](std::int32_t, std::uint32_t r) { return static_cast<std::int32_t>(r >> 30) % 3; }},
        {"ascending", [](std::int32_t f, std::uint32_t) { return f; }},
        {"descending", [](std::int32_t f, std::uint32_t) { return 65535 - f; }},
        {"a 2^16 window", [](std::int32_t, std::uint32_t r) { return static_cast<std::int32_t>(r >> 16) - 40000; }},
        {"wide", [](std::int32_t, std::uint32_t r) { return static_cast<std::int32_t>(r); }},
    };
    std::uint32_t seed = 777;
    for (const Row& r : rows) {
        std::vector<std::int32_t> keys(n);
        for (std::size_t f = 0; f < n; ++f) {
            seed = seed * 1664525u + 1013904223u;
            keys[f] = r.key(static_cast<std::int32_t>(f), seed);
        }
        // The sorts work in place on their own copies, so both start from the same unsorted keys.
        std::vector<std::int32_t> want_keys = keys;
        std::vector<std::uint16_t> want_order(n);
        std::iota(want_order.begin(), want_order.end(), 0);
        reference_sort(want_keys, want_order, 0, static_cast<std::int32_t>(n) - 1);
        const Sorted got = sort_keys(keys);
        ASSERT_EQ(got.keys, want_keys) << r.name;
        ASSERT_EQ(got.order, want_order) << r.name;
    }
}

// The painter's methods call order_faces: it must leave exactly what the two steps leave, in the usual case (keys
// within 2^16 of the first), when a key lies outside that window, when no window fits, and for 0, 1 or 2 faces.
TEST(DepthOrder, OrderFacesEqualsKeysThenSort)
{
    struct Row {
        const char* name;
        std::int32_t faces, z_low, z_spread;   // corner depths z_low .. z_low + z_spread - 1
    };
    // The key is about minus three quarters of the mean depth. Depths of 4096 to 36863 give keys
    // from -27647 to -3072, well within 2^16. Depths from -200000 to 199999 spread the keys over
    // about 300000, which no window of 2^16 can hold. In the last row the sum of three depths can
    // wrap.
    const Row rows[] = {
        {"no faces", 0, 0, 1},        {"one face", 1, 100, 50},         {"two faces", 2, 100, 50},
        {"a model's depths", 5028, 4096, 32768}, {"ties everywhere", 999, 20000, 8},
        {"a window from the smallest key", 3000, 0, 80000}, {"beyond any window", 3000, -200000, 400000},
        {"wide keys", 3000, INT32_MIN / 2, INT32_MAX},
    };
    std::uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const Row& r : rows) {
        const std::int32_t vertices = 600;
        for (std::int32_t i = 0; i < vertices; ++i)
            view_vertices[static_cast<std::size_t>(i)] = {0, 0, r.z_low + static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(r.z_spread))};
        Model m;
        m.vertex_count = vertices;
        m.face_count = r.faces;
        m.faces.resize(static_cast<std::size_t>(r.faces));
        // Corners are drawn from only 600 vertices, and a face may name the same vertex more than
        // once.
        for (Face& face : m.faces)
            for (FaceCorner& c : face.corners) c.vertex = static_cast<std::int32_t>(next() % vertices);
        index_corners(m);
        const std::size_t n = static_cast<std::size_t>(r.faces);
        // The two separate steps are the reference. They run first, and their results are copied
        // before order_faces writes to the same arrays.
        compute_depth_keys(m);
        sort_faces(0, r.faces - 1);
        const std::vector<std::int32_t> want_keys(depth_keys.begin(), depth_keys.begin() + n);
        const std::vector<std::uint16_t> want_order(face_order.begin(), face_order.begin() + n);
        // Clears the whole arrays, so neither a sorted key nor an order left by the reference run
        // can pass as order_faces' work.
        depth_keys.fill(12345);
        face_order.fill(777);
        order_faces(m);
        EXPECT_EQ(std::vector<std::int32_t>(depth_keys.begin(), depth_keys.begin() + n), want_keys) << r.name;
        EXPECT_EQ(std::vector<std::uint16_t>(face_order.begin(), face_order.begin() + n), want_order) << r.name;
        // With no faces n is 0, so this also checks that the first position was left alone.
        EXPECT_EQ(depth_keys[n], 12345) << r.name << ": a position past the faces was written";
    }
}

// No faces means a last position of -1. The range is empty, and the sort must return before it
// reads a pivot.
TEST(DepthOrder, NoFacesTouchesNothing)
{
    depth_keys[0] = 42;
    face_order[0] = 7;
    sort_faces(0, -1);
    EXPECT_EQ(depth_keys[0], 42);
    EXPECT_EQ(face_order[0], 7);
}

TEST(DepthOrder, A65536FaceSortFinishesOnASmallStack)
{
    const std::size_t n = max_elements;
    struct Row {
        const char* name;
        std::int32_t (*key)(std::int32_t face);
    };
    // Equal and alternating keys make many ties, and descending keys make a swap at every step.
    // These cases check the depth of the recursion and the validity of the result, not the order
    // of ties.
    const Row rows[] = {
        {"all equal", [](std::int32_t) { return 7; }},
        {"descending", [](std::int32_t f) { return 65536 - f; }},
        {"two values alternating", [](std::int32_t f) { return f % 2; }},
    };
    for (const Row& r : rows) {
        std::vector<std::int32_t> keys(n);
        for (std::size_t f = 0; f < n; ++f) keys[f] = r.key(static_cast<std::int32_t>(f));
        Sorted s;
        auto job = [&] { s = sort_keys(keys); };
        // 128 KiB shared among 65536 faces is two bytes each, so a sort that went one call deeper
        // per face would run out of stack.
        run_on_small_stack(job, 128 * 1024);
        // If the thread could not be started, s is still empty. Stopping here keeps the loop below
        // from reading past its end.
        ASSERT_EQ(s.keys.size(), n) << r.name;
        EXPECT_TRUE(std::is_sorted(s.keys.begin(), s.keys.end())) << r.name;
        std::vector<bool> seen(n, false);
        // No face may appear twice, and there are as many positions as faces, so passing for all
        // of them proves that none is missing either. A 16-bit face number can't index beyond the
        // 65536 entries of seen.
        for (std::size_t p = 0; p < n; ++p) {
            const std::uint16_t face = s.order[p];
            ASSERT_FALSE(seen[face]) << r.name << ": face " << face << " twice";
            seen[face] = true;
            // The key at p must be the one its face started with, which shows that keys and face
            // numbers moved together.
            ASSERT_EQ(s.keys[p], keys[face]) << r.name << " at " << p;
        }
    }
}
