// The model records and table, the cube, the surface normals, the compact mesh decoder and the model file reader.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "data/builtin.h"
#include "model/builders.h"
#include "model/model_table.h"
#include "model/normals.h"
#include "raster/render.h"
#include "tests/guarded_frame.h"

using namespace pocket3d;

using pocket3d::testing::view_of;

namespace {

// While alive, the process may map at most `headroom` more bytes: an allocation of gigabytes fails at once.
class AddressSpaceCap {
public:
    // The first number in /proc/self/statm is the size of the process's address space in pages.
    // The limit becomes that size plus the headroom, so memory already mapped does not count
    // against the headroom.
    explicit AddressSpaceCap(rlim_t headroom)
    {
        // Stays 0 when the file cannot be opened or parsed. That leaves the cap unarmed, and the
        // test then runs without a limit instead of failing.
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        armed_ = pages > 0 && getrlimit(RLIMIT_AS, &old_) == 0;
        if (!armed_) return;
        // Copying the old limits keeps rlim_max as it was. Only the soft limit drops, which is
        // what lets an unprivileged process raise it again in the destructor.
        rlimit capped = old_;
        capped.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
        // A soft limit that is already tighter than the computed one stays in force; the cap
        // lowers the limit and never raises it.
        if (old_.rlim_cur != RLIM_INFINITY && old_.rlim_cur < capped.rlim_cur) capped.rlim_cur = old_.rlim_cur;
        armed_ = setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~AddressSpaceCap()
    {
        // An unarmed cap changed nothing and may hold no valid old_, so it must not write one
        // back.
        if (armed_) setrlimit(RLIMIT_AS, &old_);
    }
    // A copy would put the old limit back when it died, while the first object was still meant to
    // be holding the cap.
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    rlimit old_{};
    bool armed_ = false;
};

// ---- model files written by the tests themselves
struct FileBytes {
    std::vector<std::uint8_t> bytes;
    // Appends each value as four bytes, lowest first, so 65536 becomes 00 00 01 00. The cast to
    // unsigned makes the shifts of negative values plain bit moves: -1 becomes FF FF FF FF.
    // Returning the object lets a file be written as one chain of calls.
    FileBytes& ints(std::initializer_list<std::int32_t> values)
    {
        for (std::int32_t v : values)
            for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
        return *this;
    }
    FileBytes& repeat(int times, std::initializer_list<std::int32_t> values)
    {
        for (int i = 0; i < times; ++i) ints(values);
        return *this;
    }
    // Adds single bytes, for files that end in the middle of a 32-bit value or carry bytes that
    // are no whole value.
    FileBytes& raw(std::initializer_list<std::uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
};

// One folder per test process (ctest runs tests side by side), removed when the process ends.
struct TempFolder {
    std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("pocket3d-models-" + std::to_string(getpid()));
    TempFolder() { std::filesystem::create_directories(dir); }
    ~TempFolder()
    {
        // The error_code overload reports failure through its argument, so a folder that cannot be
        // removed does not throw out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

std::string temp_path(const std::string& name)
{
    // Being a function-local static, the folder is created at the first call, and its destructor
    // runs at normal process exit, after the tests have used their paths.
    static const TempFolder folder;
    return (folder.dir / name).string();
}

// An existing file of the same name is truncated, so tests can reuse one name in a loop. The
// stream is closed when the function returns, which puts the bytes on disk before the caller opens
// the path.
std::string write_file(const std::string& name, const FileBytes& file)
{
    const std::string path = temp_path(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    return path;
}

// Raw coordinates are in 1/1024 units with a bias of 65536.
FileBytes good_file()
{
    FileBytes f;
    // The header gives the counts in the order vertices, edges, faces, and the records follow in
    // that order: 12 + 6 * 12 + 4 * 8 + 2 * 12 = 140 bytes.
    f.ints({6, 4, 2});
    f.ints({65536, 65536, 65536});    // (0, 0, 0)
    f.ints({131072, 65536, 65536});   // (64, 0, 0)
    f.ints({65536, 131072, 65536});   // (0, 64, 0)
    f.ints({67072, 64000, 65537});    // (1.5, -1.5, 0.001) -> (1, -1, 0)
    f.ints({66559, 64513, 65535});    // all within one unit of 0 -> (0, 0, 0)
    f.ints({0, 1024, 131071});        // (-64, -63, 63.999) -> (-64, -63, 63)
    // Four edges of two vertex indices each: 0-1, 1-2, 2-0 and 5-3. The last runs from the higher
    // index to the lower, so a reader that sorted the ends would be noticed.
    f.ints({0, 1, 1, 2, 2, 0, 5, 3});
    f.ints({0, 1, 2, 3, 4, 5});
    return f;
}

// Checks a model against good_file() when read with flip 1 and scale 1024. A failing ASSERT leaves
// just this helper, not the calling test; the size checks come first so that the loops below
// cannot index past a short vector.
void expect_good_model(const Model& m, const std::string& why)
{
    const Vec3 coords[6] = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}, {1, -1, 0}, {0, 0, 0}, {-64, -63, 63}};
    ASSERT_EQ(m.vertex_count, 6) << why;
    ASSERT_EQ(m.edge_count, 4) << why;
    ASSERT_EQ(m.face_count, 2) << why;
    ASSERT_EQ(m.vertices.size(), 6u);
    ASSERT_EQ(m.edges.size(), 4u);
    ASSERT_EQ(m.faces.size(), 2u);
    for (int i = 0; i < 6; ++i) {
        // Vertex also holds a tag, so the position is copied into a Vec3 to be compared as one
        // value; the tag is checked on its own.
        EXPECT_EQ((Vec3{m.vertices[i].x, m.vertices[i].y, m.vertices[i].z}), coords[i]) << "vertex " << i;
        EXPECT_EQ(m.vertices[i].tag, -1);
    }
    const std::int32_t ends[4][2] = {{0, 1}, {1, 2}, {2, 0}, {5, 3}};
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(m.edges[e].vertex_a, ends[e][0]);
        EXPECT_EQ(m.edges[e].vertex_b, ends[e][1]);
        // Edges from a model file get 0xFFFFFF, while those of the cube and of compact meshes get
        // 0xFFFF, as their tests check.
        EXPECT_EQ(m.edges[e].colour, 0xFFFFFFu);
    }
    // The faces name vertices 0, 1, 2 and 3, 4, 5 in file order, so corner k of face f is 3 * f +
    // k.
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m.faces[f].corners[k].vertex, 3 * f + k);
    ASSERT_EQ(m.face_normals.size(), 2u);
    ASSERT_EQ(m.vertex_normals.size(), 6u);
    EXPECT_EQ(m.face_normals[0], (Vec3{0, 0, 256}));   // flip 1
}

// Leaves the pose out on purpose: a refused car has no mesh but still gets its position, as the
// last test in this file checks.
void expect_empty(const Model& m, const std::string& name)
{
    EXPECT_EQ(m.vertex_count, 0) << name;
    EXPECT_EQ(m.face_count, 0) << name;
    EXPECT_EQ(m.edge_count, 0) << name;
    EXPECT_TRUE(m.vertices.empty() && m.faces.empty() && m.edges.empty()) << name;
    EXPECT_TRUE(m.face_normals.empty() && m.vertex_normals.empty()) << name;
}

// Compares two models record by record, normals included. The counts are asserted first because
// the loops run over the vectors of `a` and use the same indices in `b`.
void expect_same_model(const Model& a, const Model& b)
{
    ASSERT_EQ(a.vertex_count, b.vertex_count);
    ASSERT_EQ(a.edge_count, b.edge_count);
    ASSERT_EQ(a.face_count, b.face_count);
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_EQ((Vec3{a.vertices[i].x, a.vertices[i].y, a.vertices[i].z}),
                  (Vec3{b.vertices[i].x, b.vertices[i].y, b.vertices[i].z}));
        EXPECT_EQ(a.vertices[i].tag, b.vertices[i].tag);
        EXPECT_EQ(a.vertex_normals[i], b.vertex_normals[i]);
    }
    for (std::size_t e = 0; e < a.edges.size(); ++e) {
        EXPECT_EQ(a.edges[e].vertex_a, b.edges[e].vertex_a);
        EXPECT_EQ(a.edges[e].vertex_b, b.edges[e].vertex_b);
        EXPECT_EQ(a.edges[e].colour, b.edges[e].colour);
    }
    for (std::size_t f = 0; f < a.faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a.faces[f].corners[k].vertex, b.faces[f].corners[k].vertex);
        EXPECT_EQ(a.face_normals[f], b.face_normals[f]);
    }
}

// ---- compact meshes written by the tests
struct MeshBytes {
    std::vector<std::uint8_t> bytes;
    // Appends 16-bit values low byte first, whatever the byte order of the machine: 258 (0x0102)
    // becomes 02 01.
    MeshBytes& u16(std::initializer_list<std::uint16_t> values)
    {
        for (std::uint16_t v : values) {
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        return *this;
    }
    MeshBytes& raw(std::initializer_list<std::uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
};

Vec3 position(const Model& m, int i) { return {m.vertices[i].x, m.vertices[i].y, m.vertices[i].z}; }

// Keeps the built-in meshes and replaces just the path of the model file, which slot 5, the car,
// is read from.
ModelSources sources_with_file(const std::string& path)
{
    ModelSources s = builtin_sources();
    s.model_file = path;
    return s;
}

}  // namespace

// ---------------------------------------------------------------- model table

namespace {
// Builds slot `index` into `m` and checks the whole initial pose: what is not listed is 0.
void expect_initial_pose(Model& m, int index, const char* how)
{
    // The same double literal narrowed to float, so the poses can be compared exactly and need no
    // tolerance.
    const float q = static_cast<float>(1.570758465);
    struct Row {
        float angle_y, angle_z, pos_y, pos_z;
    };
    // One row per slot, in table order. The second row is the mask, the one model that starts
    // turned, and the last is the car read from the file.
    const Row rows[model_count] = {
        {0, 0, 0, 256.0f}, {-q, -q, -16.0f, 96.0f}, {0, 0, 0, 128.0f},
        {0, 0, 0, 128.0f}, {0, 0, 0, 80.0f},        {0, 0, 180.0f, 1024.0f},
    };
    const Row& r = rows[index];
    // build_model() returns an empty string on success and the reason for a refusal otherwise.
    EXPECT_EQ(build_model(m, index, sources_with_file(write_file("pose.3do", good_file()))), "") << index;
    EXPECT_EQ(m.angle_x, 0.0f) << how << " model " << index;
    EXPECT_EQ(m.angle_y, r.angle_y) << how << " model " << index;
    EXPECT_EQ(m.angle_z, r.angle_z) << how << " model " << index;
    EXPECT_EQ(m.pos_x, 0.0f) << how << " model " << index;
    EXPECT_EQ(m.pos_y, r.pos_y) << how << " model " << index;
    EXPECT_EQ(m.pos_z, r.pos_z) << how << " model " << index;
}
}  // namespace

TEST(ModelTable, InitialPoses)
{
    // Pins the float that the literal rounds to, so the expected angles used in this file cannot
    // drift along with the code they check.
    EXPECT_EQ(-static_cast<float>(1.570758465), -1.5707584619522095f);
    for (int index = 0; index < model_count; ++index) {
        Model fresh;
        expect_initial_pose(fresh, index, "fresh");
    }
}

TEST(ModelTable, RebuildingAShownModelRestoresItsWholePose)
{
    // A slot that was animated and moved before (a tool rebuilding the table) starts from the same pose.
    for (int index = 0; index < model_count; ++index) {
        Model shown;
        // No starting pose contains 9, so a field that build_model() fails to reset keeps the 9
        // and shows up.
        shown.angle_x = shown.angle_y = shown.angle_z = 9.0f;
        shown.pos_x = shown.pos_y = shown.pos_z = 9.0f;
        expect_initial_pose(shown, index, "rebuilt");
    }
}

TEST(ModelTable, BuildsAllSixAndLeavesTheOtherSlotsZero)
{
    const std::vector<std::string> refused = build_models(sources_with_file(write_file("table.3do", good_file())));
    // The streamed part is evaluated only when the check fails, and then the list is not empty, so
    // front() has an element to return.
    EXPECT_TRUE(refused.empty()) << refused.front();
    expect_good_model(model_table[5], "model 5");
    // The table has more slots than models. Those past model_count must hold no mesh and a zero
    // pose.
    for (std::size_t s = model_count; s < model_slots; ++s) {
        const Model& m = model_table[s];
        ASSERT_TRUE(m.vertex_count == 0 && m.face_count == 0 && m.edge_count == 0 && m.vertices.empty() &&
                    m.faces.empty() && m.edges.empty() && m.face_normals.empty() && m.vertex_normals.empty() &&
                    m.angle_x == 0 && m.angle_y == 0 && m.angle_z == 0 && m.pos_x == 0 && m.pos_y == 0 &&
                    m.pos_z == 0)
            << "slot " << s;
    }
}

TEST(ModelTable, BuiltInMeshesHaveTheirCountsSizesAndBounds)
{
    // The checks below read the global model_table, so the test fills it itself and does not
    // depend on another test having run.
    build_models(sources_with_file(write_file("meshes.3do", good_file())));
    struct Row {
        int index;
        std::int32_t v, e, f;
        std::size_t bytes;
        Vec3 low, high;
    };
    // The byte sizes follow from the counts: a 6-byte header, 3 bytes per vertex, 4 per edge and 6
    // per face. For the first row that is 6 + 1290 + 4936 + 4830 = 11062.
    const Row rows[] = {
        {1, 430, 1234, 805, 11062, {-28, -30, -63}, {16, 30, 31}},
        {2, 1820, 5440, 3622, 48958, {-63, -29, -18}, {46, 38, 18}},
        {3, 137, 376, 240, 3361, {-56, -34, -37}, {63, 25, 37}},
        {4, 2521, 7545, 5028, 67917, {-47, -56, -34}, {46, 60, 33}},
    };
    // In the order of slots 1 to 4, because the loop looks a mesh up by index - 1; slot 0 is the
    // cube, which has no mesh data here.
    const ByteView meshes[4] = {data::face_mask_mesh, data::cow_mesh, data::teapot_mesh,
                                                     data::bust_mesh};
    for (const Row& r : rows) {
        const Model& m = model_table[static_cast<std::size_t>(r.index)];
        EXPECT_EQ(m.vertex_count, r.v) << r.index;
        EXPECT_EQ(m.edge_count, r.e) << r.index;
        EXPECT_EQ(m.face_count, r.f) << r.index;
        EXPECT_EQ(meshes[r.index - 1].size(), r.bytes) << r.index;
        // A model that failed to build has already failed the count checks; going on would read
        // vertex 0 of an empty vector.
        if (m.vertices.empty()) continue;
        // Both bounds start at a real vertex. Starting at zero would hide a mesh that lies wholly
        // on one side of the origin.
        Vec3 low = position(m, 0), high = low;
        for (const Vertex& v : m.vertices) {
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
        EXPECT_EQ(low, r.low) << "model " << r.index;
        EXPECT_EQ(high, r.high) << "model " << r.index;
    }
}

// The teapot's 32 border edges are its seam (two sides on the same grid points) and the tubes' four open ends:
// with coincident vertices merged, only the tubes' 16 edges are left, so no view looks through the pot.
TEST(ModelTable, TheTeapotIsClosedButForTheEndsOfSpoutAndHandle)
{
    build_models(sources_with_file(write_file("teapot.3do", good_file())));
    const Model& m = model_table[3];
    // Maps each vertex to the lowest index with the same position. The inner loop stops at the
    // first match, and since j < i that entry is already final, so coincident vertices share one
    // number.
    std::vector<std::int32_t> merged(m.vertices.size());
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        merged[i] = static_cast<std::int32_t>(i);
        for (std::size_t j = 0; j < i; ++j)
            if (position(m, static_cast<std::int32_t>(j)) == position(m, static_cast<std::int32_t>(i))) {
                merged[i] = merged[j];
                break;
            }
    }
    // Counts how many triangle sides use each edge and returns the number used once, which are the
    // borders. With `merge` set, corners are first replaced by their shared number, so the two
    // sides of a seam meet in one edge.
    auto border_edges = [&](bool merge) {
        std::map<std::pair<std::int32_t, std::int32_t>, int> uses;
        for (const Face& f : m.faces)
            for (int k = 0; k < 3; ++k) {
                std::int32_t a = f.corners[k].vertex, b = f.corners[(k + 1) % 3].vertex;
                if (merge) a = merged[static_cast<std::size_t>(a)], b = merged[static_cast<std::size_t>(b)];
                // Neighbouring triangles may run along their common edge in opposite directions.
                // Putting the smaller index first gives both the same key.
                ++uses[{std::min(a, b), std::max(a, b)}];
            }
        int border = 0;
        for (const auto& [edge, n] : uses) {
            // More than two triangles on one edge would mean the surface branches there.
            EXPECT_LE(n, 2) << edge.first << "-" << edge.second;
            border += n == 1;
        }
        return border;
    };
    EXPECT_EQ(border_edges(false), 32);
    EXPECT_EQ(border_edges(true), 16);
}

TEST(Animation, AnglesFollowTheTime)
{
    const float q = static_cast<float>(1.570758465);
    // A value that no expected angle has. It marks the angles that animate() must leave alone for
    // a given model.
    constexpr float untouched = 9.0f;
    struct Row {
        const char* name;
        int index;
        std::int32_t t;
        float want_x, want_y;
    };
    // The cube and teapot rows fit x = t / 512 and y = -t / 768: at 512 that is 1 and -0.667, at
    // -1536 it is -3 and 2. For the bust, -INT32_MIN wraps back to INT32_MIN, and -2147483648 /
    // 1024 = -2097152.
    const Row rows[] = {
        {"cube at 0", 0, 0, 0.0f, 0.0f},
        {"mask at 0", 1, 0, 0.0f, q},
        {"car at 0", 5, 0, q, 0.0f},
        {"cube at 512", 0, 512, 1.0f, -0.6666666865348816f},
        {"teapot before start-up", 3, -1536, -3.0f, 2.0f},
        {"mask nods at 804", 1, 804, 0.999999881f, 2.22015643f},
        {"cow keeps its first angle", 2, 1024, untouched, -1.0f},
        {"bust at the lowest time: -t wraps", 4, INT32_MIN, untouched, -2097152.0f},
        {"car at 768", 5, 768, q, -1.0f},
        {"no model 6", 6, 768, untouched, untouched},
    };
    for (const Row& r : rows) {
        Model m;
        m.angle_x = m.angle_y = m.angle_z = untouched;
        animate(m, r.index, r.t);
        EXPECT_EQ(m.angle_x, r.want_x) << r.name;
        EXPECT_EQ(m.angle_y, r.want_y) << r.name;
        EXPECT_EQ(m.angle_z, untouched) << r.name;
    }
}

TEST(Animation, CubeAndTeapotShareTheirAngles)
{
    // Includes a very large and a negative time. The two models are compared with each other and
    // not with fixed values, so a change to one formula alone is caught.
    for (std::int32_t t : {0, 1, 12345, 1 << 30, -77777}) {
        Model cube, teapot;
        animate(cube, 0, t);
        animate(teapot, 3, t);
        EXPECT_EQ(cube.angle_x, teapot.angle_x) << t;
        EXPECT_EQ(cube.angle_y, teapot.angle_y) << t;
    }
}

TEST(Animation, DepthBufferOnlyForTheCarAndNothingForAnIndexOutsideTheTable)
{
    // Drawing goes through the global model table, so the tables have to be built before the first
    // frame.
    build_tables(sources_with_file(write_file("depth.3do", good_file())));
    auto frame = std::make_unique<pocket3d::testing::Frame>();
    render_mode = mode_flat;
    // At time 0 the car's x angle is 1.570758465, which is checked below to show that the table's
    // own slot was animated.
    elapsed_ms = 0;

    current_model = 5;
    // Starts at the opposite of the expected value, so the 1 below must come from the call.
    use_depth_buffer = 0;
    animate_and_draw(*frame);
    EXPECT_EQ(use_depth_buffer, 1);
    EXPECT_EQ(model_table[5].angle_x, static_cast<float>(1.570758465));

    // The flag is still 1 from the car. The cow has to clear it, or the depth buffer would stay on
    // after a change of model.
    current_model = 2;
    animate_and_draw(*frame);
    EXPECT_EQ(use_depth_buffer, 0);

    // The first index past the six models, a negative one and a large one. For each, neither the
    // flag nor a single pixel may change.
    for (std::int16_t outside : {6, -1, 255}) {
        current_model = outside;
        use_depth_buffer = 1;
        // A fill pattern lets any write to the frame show, even one that merely clears it to
        // black.
        frame->fill(0x1234);
        animate_and_draw(*frame);
        EXPECT_EQ(use_depth_buffer, 1) << outside;
        for (std::uint16_t p : *frame) ASSERT_EQ(p, 0x1234) << outside;
    }
    // current_model is a global that outlives the test, so it goes back to a valid index for
    // whatever runs next in this process.
    current_model = 0;
}

// ---------------------------------------------------------------- cube and normals

TEST(Cube, RecordsAndFaceNormalsPointingInwards)
{
    Model cube;
    build_cube(cube);
    ASSERT_EQ(cube.vertex_count, 8);
    ASSERT_EQ(cube.face_count, 12);
    ASSERT_EQ(cube.edge_count, 12);
    for (const Edge& e : cube.edges) EXPECT_EQ(e.colour, 0xFFFFu);
    // Two triangles per side, with equal normals, listed side by side; for the same reason the
    // group of triangle f is f / 2.
    const Vec3 normals[12] = {{0, 0, 256},  {0, 0, 256},  {0, 0, -256}, {0, 0, -256}, {-256, 0, 0}, {-256, 0, 0},
                              {256, 0, 0},  {256, 0, 0},  {0, -256, 0}, {0, -256, 0}, {0, 256, 0},  {0, 256, 0}};
    for (int f = 0; f < 12; ++f) {
        EXPECT_EQ(cube.face_normals[f], normals[f]) << "face " << f;
        EXPECT_EQ(cube.faces[f].group, f / 2) << "face " << f;
    }
}

TEST(Cube, VertexNormalsDivideBeforeNormalising)
{
    Model cube;
    build_cube(cube);
    // The average is (64, -64, 128), whose length 156.8 is cut to 156: 64 * 256 / 156 = 105 and
    // 128 * 256 / 156 = 210.
    EXPECT_EQ(cube.vertex_normals[0], (Vec3{105, -105, 210}));   // four triangles: (256,-256,512) / 4
    // The sum (512, 512, 256) over 5 truncates to (102, 102, 51), of length 153: 102 * 256 / 153 =
    // 170 and 51 * 256 / 153 = 85.
    EXPECT_EQ(cube.vertex_normals[1], (Vec3{170, 170, 85}));     // five triangles
    // The undivided sum normalises differently; the vertex must not take that value.
    EXPECT_EQ(normalise({256, -256, 512}), (Vec3{104, -104, 209}));
    EXPECT_NE(cube.vertex_normals[0], (Vec3{104, -104, 209}));
}

TEST(Normals, NormaliseExamples)
{
    struct Row {
        Vec3 in, out;
    };
    // Results are scaled to length 256, with the root and the quotients cut towards zero: (-3, 0,
    // 4) has length 5, so -768 / 5 gives -153. (1, 1, 0) has its root cut to 1 and so gives 256
    // twice. The zero vector stays zero and is not divided by its length. 46340 is the largest
    // value whose square still fits a signed 32-bit integer.
    const Row rows[] = {
        {{1, 1, 0}, {256, 256, 0}},        {{-3, 0, 4}, {-153, 0, 204}},     {{0, 0, 0}, {0, 0, 0}},
        {{64, -64, 128}, {105, -105, 210}}, {{0, 0, -7}, {0, 0, -256}},       {{0, 46340, 0}, {0, 256, 0}},
        {{-10000, -10000, -10000}, {-147, -147, -147}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(normalise(r.in), r.out) << r.in.x << "," << r.in.y << "," << r.in.z;
    EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), (Vec3{0, 0, 1}));
    EXPECT_EQ(negate({3, -4, 0}), (Vec3{-3, 4, 0}));
}

TEST(Normals, ZeroAreaFacesAddNothingButStillCount)
{
    // Face 0 is a real triangle with normal (-147, -147, -147); faces 1 and 3 lie on a line, face 2 names
    // vertex 1 twice. Vertex 5 is in no face.
    Model m;
    m.vertex_count = 6;
    m.face_count = 4;
    m.vertices = {{100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0}, {200, 0, 0, 0}, {300, 0, 0, 0}, {7, 7, 7, 0}};
    // Vertex 0 is in faces 0, 1 and 3. Vertex 1 is in face 0 and twice in face 2, so it also
    // counts 3, while vertex 2 counts 2.
    const std::int32_t corners[4][3] = {{0, 1, 2}, {0, 3, 4}, {1, 1, 2}, {3, 0, 4}};
    m.faces.resize(4);
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k) m.faces[f].corners[k].vertex = corners[f][k];

    struct Row {
        std::int32_t flip;
        int sign;
    };
    // Only a flip of exactly 1 reverses the normals; 2 and -1 act like 0.
    for (const Row r : {Row{0, 1}, Row{1, -1}, Row{2, 1}, Row{-1, 1}}) {
        // The face normals must be rebuilt first, because the vertex normals are sums of them; the
        // flip reaches the vertices that way alone.
        build_face_normals(m, r.flip);
        build_vertex_normals(m);
        const int s = r.sign;
        EXPECT_EQ(m.face_normals[0], (Vec3{-147 * s, -147 * s, -147 * s})) << "flip " << r.flip;
        for (int f = 1; f < 4; ++f) EXPECT_EQ(m.face_normals[f], (Vec3{0, 0, 0})) << "flip " << r.flip;
        // Counts 3, 3, 2: the sum is divided by them, so they show through the truncation.
        EXPECT_EQ(m.vertex_normals[0], (Vec3{-149 * s, -149 * s, -149 * s})) << "flip " << r.flip;
        EXPECT_EQ(m.vertex_normals[1], (Vec3{-149 * s, -149 * s, -149 * s})) << "flip " << r.flip;
        EXPECT_EQ(m.vertex_normals[2], (Vec3{-148 * s, -148 * s, -148 * s})) << "flip " << r.flip;
        // Vertices 3 and 4 belong to zero-area faces alone, so their sum is zero. Vertex 5 has a
        // count of 0, which must not become a division by zero.
        for (int v : {3, 4, 5}) EXPECT_EQ(m.vertex_normals[v], (Vec3{0, 0, 0})) << "vertex " << v;
    }
    // The next model starts from a cleared count table.
    Model cube;
    build_cube(cube);
    EXPECT_EQ(cube.vertex_normals[0], (Vec3{105, -105, 210}));
}

// ---------------------------------------------------------------- compact meshes

TEST(CompactMesh, CoordinateBytes)
{
    // The values fit (b - 128) / 2 rounded down: 0x01 is -63.5 and gives -64, 0x7F is -0.5 and
    // gives -1. Raw file coordinates differ, as they are cut towards zero.
    const std::pair<std::uint8_t, std::int32_t> rows[] = {{0x00, -64}, {0x01, -64}, {0x7F, -1}, {0x80, 0},
                                                          {0x81, 0},   {0x82, 1},   {0xFE, 63}, {0xFF, 63}};
    for (auto [b, want] : rows) EXPECT_EQ(decode_coordinate(b), want) << int{b};
}

namespace {
// 258 vertices, so counts and indices use both bytes of their 16-bit fields.
MeshBytes wide_mesh()
{
    MeshBytes m;
    m.u16({258, 2, 2});
    // Vertices 0 to 3, which decode to (0, 0, 0), (63, 0, 0), (0, 63, 0) and (-64, -64, -1).
    m.raw({0x80, 0x80, 0x80, 0xFF, 0x80, 0x81, 0x80, 0xFF, 0x80, 0x00, 0x01, 0x7F});
    // Fills vertices 4 to 256 with the origin, 253 of them, so that the next one written is number
    // 257.
    for (int i = 4; i < 257; ++i) m.raw({0x80, 0x80, 0x80});
    m.raw({0x81, 0x00, 0xFE});
    // Index 257 is 01 01 in bytes. A decoder that used one byte would read it as 1, and the checks
    // on the edges and faces would fail.
    m.u16({0, 257, 257, 3});
    m.u16({0, 1, 2, 257, 3, 0});
    return m;
}
}  // namespace

TEST(CompactMesh, DecodesRecordsLittleEndian)
{
    const MeshBytes bytes = wide_mesh();
    Model m;
    ASSERT_EQ(build_compact_mesh(m, view_of(bytes.bytes), 1), "");
    ASSERT_EQ(m.vertex_count, 258);
    ASSERT_EQ(m.edge_count, 2);
    ASSERT_EQ(m.face_count, 2);
    EXPECT_EQ(position(m, 0), (Vec3{0, 0, 0}));
    EXPECT_EQ(position(m, 1), (Vec3{63, 0, 0}));
    EXPECT_EQ(position(m, 2), (Vec3{0, 63, 0}));
    EXPECT_EQ(position(m, 3), (Vec3{-64, -64, -1}));
    EXPECT_EQ(position(m, 257), (Vec3{0, -64, 63}));
    for (const Vertex& v : m.vertices) EXPECT_EQ(v.tag, -1);
    EXPECT_EQ(m.edges[0].vertex_a, 0);
    EXPECT_EQ(m.edges[0].vertex_b, 257);
    EXPECT_EQ(m.edges[1].vertex_a, 257);
    EXPECT_EQ(m.edges[1].vertex_b, 3);
    for (const Edge& e : m.edges) EXPECT_EQ(e.colour, 0xFFFFu);
    const std::int32_t corners[2][3] = {{0, 1, 2}, {257, 3, 0}};
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m.faces[f].corners[k].vertex, corners[f][k]);
    EXPECT_EQ(m.face_normals[0], (Vec3{0, 0, 256}));
    EXPECT_EQ(m.vertex_normals[100], (Vec3{0, 0, 0}));   // used by no face

    // The last argument is the flip: the same face with 0 gets the opposite normal.
    Model unflipped;
    ASSERT_EQ(build_compact_mesh(unflipped, view_of(bytes.bytes), 0), "");
    EXPECT_EQ(unflipped.face_normals[0], (Vec3{0, 0, -256}));
}

TEST(CompactMesh, OddAddressDecodesAlike)
{
    const MeshBytes bytes = wide_mesh();
    // One spare byte in front moves every 16-bit field to an address of the other parity, so one
    // of the two decodings reads them unaligned. The filler 0xEE would disturb the counts if it
    // were read.
    std::vector<std::uint8_t> shifted(bytes.bytes.size() + 1, 0xEE);
    std::copy(bytes.bytes.begin(), bytes.bytes.end(), shifted.begin() + 1);
    Model even, odd;
    ASSERT_EQ(build_compact_mesh(even, view_of(bytes.bytes), 1), "");
    ASSERT_EQ(build_compact_mesh(odd, byte_view(shifted.data() + 1, shifted.size() - 1), 1), "");
    expect_same_model(even, odd);
}

TEST(CompactMesh, NoEdgesOrNoFaces)
{
    MeshBytes no_edges;
    no_edges.u16({3, 0, 1}).raw({0x80, 0x80, 0x80, 0xFF, 0x80, 0x80, 0x80, 0xFF, 0x80}).u16({0, 1, 2});
    Model a;
    ASSERT_EQ(build_compact_mesh(a, view_of(no_edges.bytes), 1), "");
    EXPECT_EQ(a.edge_count, 0);
    EXPECT_TRUE(a.edges.empty());
    EXPECT_EQ(a.face_count, 1);
    EXPECT_EQ(a.face_normals[0], (Vec3{0, 0, 256}));

    MeshBytes no_faces;
    no_faces.u16({2, 1, 0}).raw({0x80, 0x80, 0x80, 0xFF, 0x80, 0x80}).u16({0, 1});
    Model b;
    ASSERT_EQ(build_compact_mesh(b, view_of(no_faces.bytes), 1), "");
    EXPECT_EQ(b.face_count, 0);
    EXPECT_TRUE(b.faces.empty());
    EXPECT_TRUE(b.face_normals.empty());
    // Without faces there are still as many vertex normals as vertices, all zero, so code that
    // indexes them by vertex stays in range.
    ASSERT_EQ(b.vertex_normals.size(), 2u);
    for (const Vec3& n : b.vertex_normals) EXPECT_EQ(n, (Vec3{0, 0, 0}));
    EXPECT_EQ(b.edge_count, 1);
}

// ---------------------------------------------------------------- model file reader

TEST(ModelFile, RawCoordinates)
{
    // Pairs on both sides of the steps: 66559 is 1023 units above the bias and gives 0, 66560 is
    // 1024 above and gives 1. Below the bias the cut is also towards zero, so 64513 gives 0 and
    // 64512 gives -1.
    const std::pair<std::int32_t, std::int32_t> rows[] = {
        {65536, 0}, {67072, 1}, {64000, -1}, {65537, 0}, {66559, 0}, {66560, 1},
        {64513, 0}, {65535, 0}, {64512, -1}, {131072, 64}, {0, -64},
    };
    for (auto [raw, want] : rows) EXPECT_EQ(decode_raw_coordinate(raw, 1024.0f), want) << raw;
}

TEST(ModelFile, GoodFileLoadsExactlyAndTrailingBytesAreIgnored)
{
    Model m;
    EXPECT_EQ(read_model_file(write_file("good.3do", good_file()).c_str(), m, 1, 1024.0f), "");
    expect_good_model(m, "good file");

    FileBytes trailing = good_file();
    // The extra bytes include values that would be refused as counts or indices. They do no harm
    // because reading ends with the last face the header announces.
    trailing.raw({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03}).ints({-1, 99999999});
    Model t;
    EXPECT_EQ(read_model_file(write_file("trailing.3do", trailing).c_str(), t, 1, 1024.0f), "");
    expect_good_model(t, "trailing bytes");
}

TEST(ModelFile, TwelveZeroBytesGiveTheEmptyModel)
{
    Model m;
    // Starting from a full model shows that a successful read of an empty file also clears what
    // was there.
    build_cube(m);
    FileBytes zeros;
    zeros.ints({0, 0, 0});
    EXPECT_EQ(read_model_file(write_file("zeros.3do", zeros).c_str(), m, 1, 1024.0f), "");
    expect_empty(m, "12 zero bytes");
}

TEST(ModelFile, AVertexMayBeInAtMost255Faces)
{
    FileBytes f;
    // All three vertices sit at the origin and every face names each of them, so each reaches the
    // limit of 255 exactly. The 256-face row in the next test is one step beyond.
    f.ints({3, 0, 255}).repeat(3, {65536, 65536, 65536}).repeat(255, {0, 1, 2});
    Model m;
    EXPECT_EQ(read_model_file(write_file("255.3do", f).c_str(), m, 1, 1024.0f), "");
    EXPECT_EQ(m.face_count, 255);
}

TEST(ModelFile, DamagedFilesAreRefusedAsAWhole)
{
    const std::int32_t origin[3] = {65536, 65536, 65536};
    auto header = [](std::int32_t v, std::int32_t e, std::int32_t f) {
        FileBytes b;
        b.ints({v, e, f});
        return b;
    };
    // `present` is the number of vertices really written, separate from the count in the header,
    // so a row can announce more than the file holds.
    auto with_vertices = [&](std::int32_t v, std::int32_t e, std::int32_t f, int present) {
        FileBytes b = header(v, e, f);
        b.repeat(present, {origin[0], origin[1], origin[2]});
        return b;
    };
    struct Row {
        const char* name;
        FileBytes file;
        const char* says;
    };
    // The byte in "ends at byte" is the file's size: two announced vertices with 12 + 12 + 4 bytes
    // present end at 28. Valid indices run from 0 to V - 1, so with three vertices both 3 and -1
    // are refused. Huge counts in a 12-byte file must be refused without first allocating room for
    // them.
    const Row rows[] = {
        {"empty file", FileBytes{}, "ends at byte 0"},
        {"header cut at 8 bytes", FileBytes{}.ints({0, 0}), "ends at byte 8"},
        {"header cut at 11 bytes", FileBytes{}.ints({0, 0}).raw({0, 0, 0}), "ends at byte 11"},
        {"short in the vertices", with_vertices(2, 0, 0, 1).ints({65536}), "ends at byte 28"},
        {"short in the edges", with_vertices(1, 2, 0, 1).ints({0, 0, 0}), "ends at byte 36"},
        {"short in the faces", with_vertices(3, 0, 1, 3).ints({0, 1}), "ends at byte 56"},
        {"negative vertex count", header(-1, 0, 0), "negative vertex count -1"},
        {"negative edge count", with_vertices(1, -5, 0, 1), "negative edge count -5"},
        {"negative face count", with_vertices(1, 0, INT32_MIN, 1), "negative face count -2147483648"},
        {"vertex count above 65536", header(65537, 0, 0), "vertex count 65537 is above 65536"},
        {"face count above 65536", with_vertices(3, 0, 65537, 3), "face count 65537 is above 65536"},
        {"vertex count 2^31-1", header(INT32_MAX, 0, 0), "vertex count 2147483647 is above 65536"},
        {"edge count 2^31-1 in 12 bytes", header(0, INT32_MAX, 0), "ends at byte 12"},
        {"face count 65536 in 12 bytes", header(0, 0, 65536), "ends at byte 12"},
        {"vertex count 65536 in 12 bytes", header(65536, 0, 0), "ends at byte 12"},
        {"edge names vertex V", with_vertices(3, 2, 0, 3).ints({0, 1, 2, 3}), "edge 1 names vertex 3"},
        {"edge names vertex -1", with_vertices(3, 1, 0, 3).ints({-1, 0}), "edge 0 names vertex -1"},
        {"face names vertex V", with_vertices(3, 0, 1, 3).ints({0, 3, 1}), "face 0 names vertex 3"},
        {"face names vertex -1", with_vertices(3, 0, 2, 3).ints({0, 1, 2, 2, -1, 0}), "face 1 names vertex -1"},
        {"vertex in 256 faces", with_vertices(3, 0, 256, 3).repeat(256, {0, 1, 2}),
         "vertex 0 belongs to more than 255 faces"},
    };
    for (const Row& r : rows) {
        const std::string path = write_file("damaged.3do", r.file);
        Model m;
        build_cube(m);   // whatever was there before goes
        // Declared outside the block so that it outlives the cap: the checks and their messages
        // then run with the old limit back in place.
        std::string why;
        {
            // The reader allocates no more than its file can fill, so 256 MB to spare are plenty.
            AddressSpaceCap cap(256u << 20);
            // Catching the exception turns an oversized allocation into an ordinary failure of
            // this row, and the remaining rows still run.
            try {
                why = read_model_file(path.c_str(), m, 1, 1024.0f);
            } catch (const std::bad_alloc&) {
                why = "bad_alloc";
            }
        }
        EXPECT_NE(why, "bad_alloc") << r.name << ": tried to allocate beyond what the file holds";
        // The message may say more than the listed text, so it is searched for and not compared
        // whole.
        EXPECT_NE(why.find(r.says), std::string::npos) << r.name << ": said \"" << why << "\"";
        EXPECT_EQ(why.find('\n'), std::string::npos) << r.name;
        expect_empty(m, r.name);
    }

    Model m;
    build_cube(m);
    // temp_path() creates the folder but not the file, so opening it is what fails.
    const std::string why = read_model_file(temp_path("no-such-file.3do").c_str(), m, 1, 1024.0f);
    EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
    expect_empty(m, "missing file");
}

// A mesh in a text format, given where a converted file belongs, is refused with the hint to convert it, by both
// readers; binary inputs keep their own refusals.
TEST(ModelFile, TextMeshesAreRefusedWithTheHintToConvertThem)
{
    const std::string model_hint = "is not a model file (an OBJ? convert it with pocket3d-import)";
    const std::string mesh_hint = "is not a compact mesh (an OBJ? convert it with pocket3d-import)";
    struct Row {
        const char* name;
        std::string bytes;
        bool model_text, mesh_text;   // said to be text: within a model file's first 4, a compact mesh's first 6 bytes
    };
    // The rows with a zero byte give their length explicitly, since a string built from the bare
    // literal would end at the zero. Binary glTF has four letters and then 02 00, so it looks like
    // text in the first 4 bytes but not in the first 6.
    const Row rows[] = {
        {"OBJ vertex", "v 1.0 2.0 3.0\nv 0 0 0\nv 0 1 0\nf 1 2 3\n", true, true},
        {"OBJ comment", "# exported by a modeller\nv 0 0 0\n", true, true},
        {"OBJ object", "o Cube\nv 1 1 1\n", true, true},
        {"OBJ with CRLF", "#\r\nv 0 0 0\r\n", true, true},
        {"ASCII STL", "solid cube\n  facet normal 0 0 1\n", true, true},
        {"PLY", "ply\nformat ascii 1.0\nelement vertex 8\n", true, true},
        {"glTF", "{\"asset\":{\"version\":\"2.0\"}}", true, true},
        {"glTF indented", "{\n\t\"asset\": {}\n}\n", true, true},
        {"one byte", "{", true, true},
        {"two bytes", "v ", true, true},
        {"empty", "", false, false},
        {"text after a zero byte", std::string("v\0 1 2 3 4 5 6 7 8 9 10 11", 24), false, false},
        {"binary glTF: its magic, then its version", std::string("glTF\x02\0\0\0", 8), true, false},
    };
    for (const Row& r : rows) {
        const FileBytes file{std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.end())};
        Model m;
        build_cube(m);
        const std::string why = read_model_file(write_file("text.3do", file).c_str(), m, 1, 1024.0f);
        EXPECT_FALSE(why.empty()) << r.name;
        // Compares two truth values, so it also fails when a binary or empty input gets the text
        // hint in place of its own refusal.
        EXPECT_EQ(why == model_hint, r.model_text) << r.name << ": said \"" << why << "\"";
        expect_empty(m, r.name);
        // The first reader has emptied the model. It is filled again so that the second one also
        // has something to clear.
        build_cube(m);
        const std::string mesh_why = build_compact_mesh(m, view_of(file.bytes), 1);
        EXPECT_FALSE(mesh_why.empty()) << r.name;
        EXPECT_EQ(mesh_why == mesh_hint, r.mesh_text) << r.name << ": said \"" << mesh_why << "\"";
        expect_empty(m, r.name);
    }
}

// A compact mesh can begin with text and still be whole (here 8224 vertices, edges and faces, counts of two
// spaces): only a refused input is called text, so it loads.
TEST(CompactMesh, AWholeMeshThatBeginsWithTextLoads)
{
    // Both bytes of 0x2020 are spaces, so the three counts make a header of six spaces whatever
    // the byte order.
    const std::uint16_t n = 0x2020;
    MeshBytes mesh;
    mesh.u16({n, n, n});
    for (std::uint16_t i = 0; i < n; ++i) mesh.raw({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 5), 128});
    // The modulo wraps the last indices back to 0 and 1, which keeps them below n. Each vertex
    // ends up in three faces, far below the limit of 255.
    for (std::uint16_t i = 0; i < n; ++i) mesh.u16({i, static_cast<std::uint16_t>((i + 1) % n)});
    for (std::uint16_t i = 0; i < n; ++i)
        mesh.u16({i, static_cast<std::uint16_t>((i + 1) % n), static_cast<std::uint16_t>((i + 2) % n)});
    // Checks the premise of the test: without a header of plain text, loading would prove nothing.
    ASSERT_EQ(std::string(mesh.bytes.begin(), mesh.bytes.begin() + 6), "      ");
    Model m;
    EXPECT_EQ(build_compact_mesh(m, view_of(mesh.bytes), 1), "");
    EXPECT_EQ(m.vertex_count, n);
    EXPECT_EQ(m.face_count, n);
}

TEST(ModelFile, TheRefusalNamesThePathAndTheCarKeepsItsPose)
{
    // Two of the three header counts, so the file ends at byte 8.
    const std::string path = write_file("short.3do", FileBytes{}.ints({1, 0}));
    Model m;
    const std::string why = build_model(m, car_model, sources_with_file(path));
    // rfind() with position 0 can match only at the start, so this asks whether the message begins
    // with the path. build_model() adds that prefix; read_model_file() gives the bare reason.
    EXPECT_EQ(why.rfind(path + ": ", 0), 0u) << why;
    EXPECT_NE(why.find("ends at byte 8"), std::string::npos) << why;
    expect_empty(m, "model 5");
    // The pose is set even though the mesh was refused, so the slot is empty but still has its
    // usual place.
    EXPECT_EQ(m.pos_y, 180.0f);
    EXPECT_EQ(m.pos_z, 1024.0f);

    // The other models are still built.
    const std::vector<std::string> refused = build_models(sources_with_file(path));
    // One entry per refused model, with the same text that build_model() gave for the car alone.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], why);
    EXPECT_EQ(model_table[0].vertex_count, 8);
    EXPECT_EQ(model_table[3].vertex_count, 137);
    expect_empty(model_table[5], "slot 5");
}
