// pocket3d-import's conversion: shapes made here, written in the formats users have (OBJ with quads and
// n-gons, PLY, binary STL, glTF), read by assimp, converted into the car's slot and a compact mesh slot, built
// by the program's own readers and drawn: no face the program draws may turn its outside away from the viewer.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <climits>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "model/builders.h"
#include "model/model_table.h"
#include "raster/render.h"
#include "tests/guarded_frame.h"
#include "tools/import/convert.h"
#include "tools/import/load.h"

using namespace pocket3d;
namespace fs = std::filesystem;

namespace {

using P3 = std::array<double, 3>;
using Poly = std::vector<std::uint32_t>;

// A shape as written to a file: points, and polygons counter-clockwise seen from outside (y up).
struct Shape {
    std::vector<P3> points;
    std::vector<Poly> polys;
};

Shape octahedron(P3 centre = {0, 0, 0}, double r = 1)
{
    Shape s;
    const P3 d[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const P3& p : d) s.points.push_back({centre[0] + r * p[0], centre[1] + r * p[1], centre[2] + r * p[2]});
    // +x=0 -x=1 +y=2 -y=3 +z=4 -z=5; each face (a, b, c) with a x b . (a + b + c) > 0
    s.polys = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0}, {4, 3, 0}, {1, 3, 4}, {5, 3, 1}, {0, 3, 5}};
    return s;
}

Shape torus(int around = 24, int tube = 12, double big = 1, double small = 0.35)
{
    Shape s;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / tube;
            s.points.push_back({(big + small * std::cos(v)) * std::cos(u), small * std::sin(v),
                                (big + small * std::cos(v)) * std::sin(u)});
        }
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>((i % around) * tube + (j % tube)); };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) s.polys.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
    return s;
}

// A sphere's lower half, open at the top: a cup. rings x segments quads, a fan at the bottom.
Shape cup(int rings = 8, int segments = 16)
{
    Shape s;
    s.points.push_back({0, -1, 0});
    for (int i = 1; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double t = M_PI / 2 * i / rings, u = 2 * M_PI * j / segments;
            s.points.push_back({std::sin(t) * std::cos(u), -std::cos(t), std::sin(t) * std::sin(u)});
        }
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(1 + (i - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j) s.polys.push_back({0, at(1, j), at(1, j + 1)});
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) s.polys.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    return s;
}

// A six-sided prism: two hexagons (n-gons) and six quads.
Shape prism()
{
    Shape s;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 6; ++j) {
            const double u = 2 * M_PI * j / 6;
            s.points.push_back({std::cos(u), k ? 0.8 : -0.8, std::sin(u)});
        }
    s.polys.push_back({0, 1, 2, 3, 4, 5});          // bottom, seen from below
    s.polys.push_back({11, 10, 9, 8, 7, 6});        // top, seen from above
    for (std::uint32_t j = 0; j < 6; ++j) s.polys.push_back({j, j + 6, (j + 1) % 6 + 6, (j + 1) % 6});
    return s;
}

Shape joined(Shape a, const Shape& b, bool reverse_b)
{
    const auto base = static_cast<std::uint32_t>(a.points.size());
    a.points.insert(a.points.end(), b.points.begin(), b.points.end());
    for (Poly p : b.polys) {
        for (auto& i : p) i += base;
        if (reverse_b) std::reverse(p.begin(), p.end());
        a.polys.push_back(p);
    }
    return a;
}

// Every fourth face wound the wrong way, and the whole shape too when asked: the converter must undo both.
Shape scrambled(Shape s, bool inside_out)
{
    for (std::size_t f = 0; f < s.polys.size(); ++f)
        if ((f % 4 == 1) != inside_out) std::reverse(s.polys[f].begin(), s.polys[f].end());
    return s;
}

std::vector<std::array<std::uint32_t, 3>> fan(const Shape& s)
{
    std::vector<std::array<std::uint32_t, 3>> t;
    for (const Poly& p : s.polys)
        for (std::size_t k = 1; k + 1 < p.size(); ++k) t.push_back({p[0], p[k], p[k + 1]});
    return t;
}

// Faces from `second` on go into an object of their own, which assimp reads as a second mesh.
void write_obj(const fs::path& path, const Shape& s, std::size_t second = SIZE_MAX)
{
    std::ofstream f(path);
    f << "# made by test_import\n";
    for (const P3& p : s.points) f << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    for (std::size_t i = 0; i < s.polys.size(); ++i) {
        const Poly& p = s.polys[i];
        if (i == second) f << "o second\n";
        f << 'f';
        for (auto i : p) f << ' ' << i + 1;
        f << '\n';
    }
}

void write_ply(const fs::path& path, const Shape& s)
{
    std::ofstream f(path);
    f << "ply\nformat ascii 1.0\nelement vertex " << s.points.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << s.polys.size()
      << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const P3& p : s.points) f << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    for (const Poly& p : s.polys) {
        f << p.size();
        for (auto i : p) f << ' ' << i;
        f << '\n';
    }
}

template <class T> void put(std::string& out, T v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

void write_stl(const fs::path& path, const Shape& s)
{
    std::string out(80, ' ');
    const auto tris = fan(s);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(tris.size()));
    for (const auto& t : tris) {
        for (int k = 0; k < 3; ++k) put<float>(out, 0);   // the normal: readers recompute it
        for (auto i : t)
            for (double c : s.points[i]) put<float>(out, static_cast<float>(c));
        put<std::uint16_t>(out, 0);
    }
    std::ofstream(path, std::ios::binary) << out;
}

// The mesh under a node that moves it, or mirrors it (a negative scale: the winding must be turned back).
void write_gltf(const fs::path& path, const Shape& s, bool mirrored)
{
    std::string bin;
    P3 lo = s.points[0], hi = s.points[0];
    for (const P3& p : s.points)
        for (int a = 0; a < 3; ++a) {
            put<float>(bin, static_cast<float>(p[a]));
            lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
        }
    const std::size_t index_at = bin.size();
    const auto tris = fan(s);
    for (const auto& t : tris)
        for (auto i : t) put<std::uint32_t>(bin, i);
    fs::path bin_path = path;
    bin_path.replace_extension(".bin");
    std::ofstream(bin_path, std::ios::binary) << bin;
    std::ofstream f(path);
    f << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
      << "\"nodes\":[{\"mesh\":0,\"translation\":[5,0,0]" << (mirrored ? ",\"scale\":[-1,1,1]" : "") << "}],"
      << "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1,\"mode\":4}]}],"
      << "\"buffers\":[{\"uri\":\"" << bin_path.filename().string() << "\",\"byteLength\":" << bin.size() << "}],"
      << "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" << index_at << "},"
      << "{\"buffer\":0,\"byteOffset\":" << index_at << ",\"byteLength\":" << bin.size() - index_at << "}],"
      << "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" << s.points.size()
      << ",\"type\":\"VEC3\",\"min\":[" << lo[0] << ',' << lo[1] << ',' << lo[2] << "],\"max\":[" << hi[0] << ','
      << hi[1] << ',' << hi[2] << "]},"
      << "{\"bufferView\":1,\"componentType\":5125,\"count\":" << tris.size() * 3 << ",\"type\":\"SCALAR\"}]}";
}

fs::path scratch()
{
    const fs::path dir = fs::path(POCKET3D_BINARY_DIR) / "tests" / "import" / "made";
    fs::create_directories(dir);
    return dir;
}

// ---- the check: what the program draws faces the viewer

// A direction on the outside of the shape at a face's centre, in model coordinates, given the centre of its
// part: it says which side of the face's plane is out.
using Outward = std::function<P3(const P3& centroid, const P3& part_centre)>;
P3 away_from_centre(const P3& c, const P3& m) { return {c[0] - m[0], c[1] - m[1], c[2] - m[2]}; }

struct Facing {
    int drawn = 0;    // faces the program's face loop lets through (its own cull, on its own transform)
    int wrong = 0;    // of those, faces whose outside clearly points away from the viewer (faces of no area not counted)
};

// Draws model `index` flat at time t, then takes each face the face loop draws, by its own facing rule on
// the transform's outputs (the painter's loop: corners clockwise on the screen; the car's: the rotated
// normal), and asks whether its true outside looks at the viewer (at the view origin, looking along +z).
Facing check_facing(int index, std::int32_t t, const Outward& outward)
{
    pocket3d::testing::Frame frame;
    draw_frame_at(frame, static_cast<std::int16_t>(index), mode_flat, t, 0, false);
    const Model& m = model_table[static_cast<std::size_t>(index)];
    const RotationMatrix r = build_rotation_matrix(m);
    // Parts: faces joined through their vertices.
    std::vector<int> root(static_cast<std::size_t>(m.vertex_count));
    std::iota(root.begin(), root.end(), 0);
    std::function<int(int)> find = [&](int a) { return root[a] == a ? a : root[a] = find(root[a]); };
    for (const Face& f : m.faces)
        for (int k = 1; k < 3; ++k) root[find(f.corners[0].vertex)] = find(f.corners[k].vertex);
    std::vector<P3> sum(root.size(), P3{0, 0, 0});
    std::vector<int> count(root.size(), 0);
    for (int v = 0; v < m.vertex_count; ++v) {
        const Vertex& p = m.vertices[v];
        const int part = find(v);
        sum[part] = {sum[part][0] + p.x, sum[part][1] + p.y, sum[part][2] + p.z};
        ++count[part];
    }
    Facing result;
    for (int f = 0; f < m.face_count; ++f) {
        const FaceCorner* c = m.faces[f].corners;
        const ScreenPoint &p0 = screen_points[c[0].vertex], &p1 = screen_points[c[1].vertex], &p2 = screen_points[c[2].vertex];
        const std::int64_t ax = std::int64_t{p0.x} - p1.x, ay = std::int64_t{p0.y} - p1.y;
        const std::int64_t bx = std::int64_t{p2.x} - p1.x, by = std::int64_t{p2.y} - p1.y;
        const bool drawn = index == car_model ? view_face_normals[f].z >= 0 : ax * by - bx * ay < 0;
        if (!drawn) continue;
        ++result.drawn;
        P3 centroid = {0, 0, 0}, seen = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const Vertex& p = m.vertices[c[k].vertex];
            const ViewVertex& q = view_vertices[c[k].vertex];
            centroid = {centroid[0] + p.x / 3.0, centroid[1] + p.y / 3.0, centroid[2] + p.z / 3.0};
            seen = {seen[0] + q.x / 3.0, seen[1] + q.y / 3.0, seen[2] + q.z / 3.0};
        }
        const int part = find(c[0].vertex);
        const P3 centre = {sum[part][0] / count[part], sum[part][1] / count[part], sum[part][2] / count[part]};
        // The face's plane normal, turned to the side the shape says is outside.
        const Vertex &v0 = m.vertices[c[0].vertex], &v1 = m.vertices[c[1].vertex], &v2 = m.vertices[c[2].vertex];
        const P3 a = {double(v1.x) - v0.x, double(v1.y) - v0.y, double(v1.z) - v0.z};
        const P3 b = {double(v2.x) - v0.x, double(v2.y) - v0.y, double(v2.z) - v0.z};
        P3 d = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        if (d[0] == 0 && d[1] == 0 && d[2] == 0) continue;   // no area, no side
        const P3 out = outward(centroid, centre);
        if (d[0] * out[0] + d[1] * out[1] + d[2] * out[2] < 0) d = {-d[0], -d[1], -d[2]};
        P3 view_d = {0, 0, 0};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) view_d[a] += r.m[a][b] * d[b];
        // The painter's loop draws what it lets through, so a face must look at the viewer along its line of
        // sight. The car's loop lets through every face turned towards the screen and leaves the rest to the
        // depth buffer, which hides a face seen from behind only behind a front one: there the facing is
        // along the view axis.
        if (index == car_model) seen = {0, 0, 1};
        const double cosine = (view_d[0] * seen[0] + view_d[1] * seen[1] + view_d[2] * seen[2]) /
                              (std::hypot(view_d[0], view_d[1], view_d[2]) * std::hypot(seen[0], seen[1], seen[2]) + 1e-30);
        if (cosine > 0.25) ++result.wrong;
    }
    return result;
}

// Builds the converted bytes into their slot as the program does (the car from a file), or says why not.
std::string install(const std::vector<std::uint8_t>& bytes, int slot, const fs::path& car_file, std::vector<std::uint8_t>& keep)
{
    ModelSources sources = builtin_sources();
    sources.model_file = POCKET3D_SOURCE_DIR "/data/porsche.3do";
    keep = bytes;
    if (slot == import::car_slot) {
        std::ofstream(car_file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        sources.model_file = car_file.string();
    } else {
        sources.meshes[slot - 1] = byte_view(keep.data(), keep.size());
    }
    const auto refused = build_tables(sources);
    return refused.empty() ? std::string() : refused[0];
}

// Corners 0 and 2 of every face record swapped: the same model inside out.
std::vector<std::uint8_t> inside_out(std::vector<std::uint8_t> b, int slot)
{
    const bool car = slot == import::car_slot;
    const std::size_t w = car ? 4 : 2;
    auto count = [&](int k) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < w; ++i) v |= std::uint32_t{b[k * w + i]} << (8 * i);
        return v;
    };
    const std::uint32_t V = count(0), E = count(1), F = count(2);
    const std::size_t faces = 3 * w + (car ? 12 : 3) * V + 2 * w * E;
    for (std::uint32_t f = 0; f < F; ++f)
        for (std::size_t i = 0; i < w; ++i) std::swap(b[faces + f * 3 * w + i], b[faces + f * 3 * w + 2 * w + i]);
    return b;
}

struct Case {
    const char* name;
    Shape shape;
    const char* format;   // obj, ply, stl, gltf
    int parts, open_parts;
    bool torus_shape = false;
    std::size_t second_object = SIZE_MAX;   // OBJ: faces from here on in a second object
    bool mirrored = false;                   // glTF: under a mirroring node
};

std::vector<Case> cases()
{
    return {
        {"octahedron", scrambled(octahedron(), false), "obj", 1, 0},
        {"octahedron_inside_out", scrambled(octahedron(), true), "stl", 1, 0},
        {"torus", scrambled(torus(), false), "obj", 1, 0, true},
        {"torus_inside_out", scrambled(torus(), true), "ply", 1, 0, true},
        {"inverted_part", joined(octahedron({-1.5, 0, 0}), octahedron({1.5, 0.3, 0}, 0.8), true), "obj", 2, 0, false, 8},
        {"open_cup", scrambled(cup(), false), "obj", 1, 1},
        {"prism_obj", prism(), "obj", 1, 0},
        {"prism_ply", prism(), "ply", 1, 0},
        {"prism_stl", prism(), "stl", 1, 0},
        {"prism_gltf", prism(), "gltf", 1, 0},
        {"prism_gltf_mirrored", prism(), "gltf", 1, 0, false, SIZE_MAX, true},
    };
}

fs::path write_case(const Case& c)
{
    const fs::path path = scratch() / (std::string(c.name) + "." + c.format);
    const std::string f = c.format;
    if (f == "obj") write_obj(path, c.shape, c.second_object);
    else if (f == "ply") write_ply(path, c.shape);
    else if (f == "stl") write_stl(path, c.shape);
    else write_gltf(path, c.shape, c.mirrored);
    return path;
}

}  // namespace

// Each shape, from each format, into the car's slot, the face mask's (wound the other way) and the cow's: read, converted, built by the program's
// readers, and drawn right side out from every side it turns to (and the same bytes turned inside out are
// caught, so the check can fail).
TEST(ImportShapes, DrawRightSideOutInTheCarAndAMeshSlot)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        import::Source source;
        ASSERT_EQ(import::load_mesh_file(write_case(c).string(), source), "");
        for (int slot : {import::car_slot, 1, 2}) {
            SCOPED_TRACE(slot);
            import::Options options;
            options.slot = slot;
            const import::Result r = import::convert(source, options);
            ASSERT_EQ(r.error, "");
            EXPECT_EQ(r.parts, c.parts);
            EXPECT_EQ(r.open_parts, c.open_parts);
            if (c.mirrored) {
                EXPECT_EQ(r.flipped_faces, 0) << "the reader did not turn the mirrored winding back";
            }
            if (c.second_object != SIZE_MAX) {
                EXPECT_EQ(source.meshes.size(), 2u);
            }
            std::vector<std::uint8_t> keep;
            const int index = slot == import::car_slot ? car_model : slot;
            const fs::path car_file = scratch() / (std::string(c.name) + ".3do");
            // The torus's ring lies around the slot's vertical axis, as big as the scale made it.
            const double ring = r.scale;
            const int axis = slot == 2 ? 1 : 2;   // the file's y in our axes: z for the car and the face mask
            Outward outward = away_from_centre;
            if (c.torus_shape)
                outward = [&](const P3& p, const P3& centre) {
                    P3 q = away_from_centre(p, centre);
                    q[axis] = 0;
                    const double l = std::hypot(q[0], q[1], q[2]);
                    P3 core = centre;
                    for (int a = 0; a < 3; ++a)
                        if (a != axis) core[a] += ring * q[a] / l;
                    return away_from_centre(p, core);
                };
            for (bool flipped : {false, true}) {
                ASSERT_EQ(install(flipped ? inside_out(r.bytes, slot) : r.bytes, slot, car_file, keep), "");
                int drawn = 0, wrong = 0;
                for (std::int32_t t : {0, 700, 1500, 2600, 3900}) {
                    const Facing f = check_facing(index, t, outward);
                    drawn += f.drawn;
                    wrong += f.wrong;
                }
                EXPECT_GT(drawn, 0);
                if (flipped) EXPECT_GT(wrong, drawn / 3) << "the check does not see an inside-out model: " << wrong << " of " << drawn;
                else EXPECT_EQ(wrong, 0) << wrong << " of " << drawn << " drawn faces turn their outside away";
            }
            // For a look: pocket3d-snap --model-file / --mesh-file on these.
            const fs::path out =
                scratch() / (std::string(c.name) + (slot == import::car_slot ? ".3do" : slot == 1 ? "-mask.mesh" : "-cow.mesh"));
            std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(r.bytes.data()),
                                                       static_cast<std::streamsize>(r.bytes.size()));
        }
    }
    build_tables();
}

// The formats give one shape the same model: as many vertices and faces whichever way it came.
TEST(ImportShapes, OneShapeFromEveryFormatGivesOneModel)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> counts;
    for (const Case& c : cases()) {
        if (std::string(c.name).rfind("prism", 0) != 0) continue;
        import::Source source;
        ASSERT_EQ(import::load_mesh_file(write_case(c).string(), source), "");
        import::Options cow;   // small enough that no triangle is cut, which would depend on the triangulation
        cow.slot = 2;
        const import::Result r = import::convert(source, cow);
        ASSERT_EQ(r.error, "") << c.name;
        counts.push_back({r.vertices, r.faces});
    }
    ASSERT_EQ(counts.size(), 5u);
    for (const auto& n : counts) EXPECT_EQ(n, counts[0]);
    EXPECT_EQ(counts[0], (std::pair<std::int32_t, std::int32_t>{12, 20}));
}

namespace {

import::Source source_of(const Shape& s)
{
    import::Source src;
    import::SourceMesh m;
    m.positions = s.points;
    m.attributes.assign(s.points.size(), 0);
    m.triangles = fan(s);
    src.meshes.push_back(m);
    return src;
}

// Every corner its own vertex, as assimp's OBJ and STL readers give them.
import::Source soup_of(const Shape& s)
{
    import::Source src;
    import::SourceMesh m;
    for (const auto& t : fan(s)) {
        std::array<std::uint32_t, 3> u;
        for (int k = 0; k < 3; ++k) {
            u[k] = static_cast<std::uint32_t>(m.positions.size());
            m.positions.push_back(s.points[t[k]]);
        }
        m.triangles.push_back(u);
    }
    m.attributes.assign(m.positions.size(), 0);
    src.meshes.push_back(m);
    return src;
}

std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

}  // namespace

// Which corners are one vertex: a triangle soup by its points; a mesh that shares vertices keeps two records of
// one point that differ in nothing (a crack), and welds those that differ in an attribute (a seam).
TEST(ImportWeld, SoupsAreWeldedSharedMeshesKeepTheirOwnVertices)
{
    import::Options as_is;
    as_is.slot = 2;
    as_is.as_is = true;
    Shape s = octahedron({0, 0, 0}, 20);
    EXPECT_EQ(import::convert(soup_of(s), as_is).vertices, 6);
    // A seventh record at vertex 0's point, used by two of vertex 0's faces: a crack.
    Shape cracked = s;
    cracked.points.push_back(s.points[0]);
    for (Poly& p : cracked.polys)
        if ((p[0] == 0 || p[1] == 0 || p[2] == 0) && std::find(p.begin(), p.end(), 3u) != p.end())
            std::replace(p.begin(), p.end(), 0u, 6u);
    import::Source kept = source_of(cracked);
    EXPECT_EQ(import::convert(kept, as_is).vertices, 7);
    // The same with a different texture coordinate hash on the copy: a seam, welded.
    kept.meshes[0].attributes[6] = 99;
    EXPECT_EQ(import::convert(kept, as_is).vertices, 6);
    // Triangles with two corners at one point are dropped; none left is a refusal.
    import::Source flat = source_of(s);
    flat.meshes[0].triangles.push_back({1, 1, 2});
    EXPECT_EQ(import::convert(flat, as_is).faces, 8);
    import::Source none;
    none.meshes.push_back({{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}, {{0, 1, 2}}});
    EXPECT_NE(import::convert(none, as_is).error, "");
}

// The limits the program relies on hold for any input: a face's integer cross product below 2^31 (a car-sized
// octahedron is cut, without cracks), at most 16 faces at a vertex of a compact mesh (a 64-sided cone's tip).
TEST(ImportLimits, BigTrianglesAreCutAndCrowdedVerticesFreed)
{
    import::Options car;
    car.as_is = true;
    const import::Result big = import::convert(source_of(octahedron({0, 0, 0}, 475)), car);
    ASSERT_EQ(big.error, "");
    EXPECT_GT(big.faces, 8);
    Model m;
    const fs::path path = scratch() / "big_octahedron.3do";
    ASSERT_EQ(import::check_with_reader(big.bytes, import::car_slot, path.string()), "");
    ASSERT_EQ(read_model_file(path.string().c_str(), m, 1, car_scale), "");
    int zero = 0;
    for (int f = 0; f < m.face_count; ++f) {
        const Vertex &p0 = m.vertices[m.faces[f].corners[0].vertex], &p1 = m.vertices[m.faces[f].corners[1].vertex],
                     &p2 = m.vertices[m.faces[f].corners[2].vertex];
        const std::int64_t a[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z}, b[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const std::int64_t c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        EXPECT_LT(c[0] * c[0] + c[1] * c[1] + c[2] * c[2], std::int64_t{1} << 31) << "face " << f;
        zero += m.face_normals[f] == make_vec3(0, 0, 0);
    }
    EXPECT_EQ(zero, 0);
    // Closed after the cuts: every edge in exactly two faces.
    std::map<std::pair<int, int>, int> edges;
    for (const Face& f : m.faces)
        for (int k = 0; k < 3; ++k) {
            int a = f.corners[k].vertex, b = f.corners[(k + 1) % 3].vertex;
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    for (const auto& [e, n] : edges) EXPECT_EQ(n, 2);

    Shape cone;
    cone.points.push_back({0, 1, 0});
    cone.points.push_back({0, -1, 0});
    for (int j = 0; j < 64; ++j) cone.points.push_back({std::cos(2 * M_PI * j / 64), -0.5, std::sin(2 * M_PI * j / 64)});
    for (std::uint32_t j = 0; j < 64; ++j) {
        cone.polys.push_back({0, 2 + (j + 1) % 64, 2 + j});
        cone.polys.push_back({1, 2 + j, 2 + (j + 1) % 64});
    }
    import::Options mesh;
    mesh.slot = 3;
    const import::Result r = import::convert(source_of(cone), mesh);
    ASSERT_EQ(r.error, "");
    std::vector<int> at(static_cast<std::size_t>(r.vertices), 0);
    const std::size_t faces = 6 + 3 * static_cast<std::size_t>(r.vertices) + 4 * static_cast<std::size_t>(r.edges);
    for (std::int32_t f = 0; f < r.faces; ++f)
        for (int k = 0; k < 3; ++k) ++at[u16(r.bytes, faces + 6 * f + 2 * k)];
    EXPECT_LE(*std::max_element(at.begin(), at.end()), 16);
    EXPECT_EQ(r.parts, 1);
}

// The edge records: every edge once in the order of first appearance, or only the creases and the borders.
TEST(ImportEdges, UniqueOrCreasesAndBorders)
{
    import::Options o;
    o.slot = 2;
    EXPECT_EQ(import::convert(source_of(prism()), o).edges, 12 + 6 + 2 * 3 + 2 * 3);   // + the n-gons' diagonals
    o.edges = import::EdgeRule::creases;
    EXPECT_EQ(import::convert(source_of(prism()), o).edges, 18);
    EXPECT_EQ(import::convert(source_of(cup()), o).edges, 16);   // a smooth cup: its rim only
}

// What the conversion refuses: the mesh itself (no triangles, not numbers), and a result beyond the format.
TEST(ImportRefusals, OneLineForEachBadMesh)
{
    import::Source nan = source_of(octahedron());
    nan.meshes[0].positions[3][1] = std::nan("");
    import::Source inf = source_of(octahedron());
    inf.meshes[0].positions[0][0] = INFINITY;
    import::Source bad_index = source_of(octahedron());
    bad_index.meshes[0].triangles[0][1] = 6;
    import::Options as_is;
    as_is.slot = 2;
    as_is.as_is = true;
    struct Row {
        const char* name;
        import::Source source;
        import::Options options;
        const char* says;
    } rows[] = {
        {"nan", nan, import::Options(), "not a number"},
        {"infinite", inf, import::Options(), "not a number or infinite"},
        {"index", bad_index, import::Options(), "names vertex 6"},
        {"nothing", import::Source(), import::Options(), "no triangles"},
        {"beyond the grid", source_of(octahedron({0, 0, 0}, 100)), as_is, "outside the compact mesh grid"},
    };
    for (const Row& row : rows) {
        const import::Result r = import::convert(row.source, row.options);
        EXPECT_NE(r.error.find(row.says), std::string::npos) << row.name << ": " << r.error;
        EXPECT_TRUE(r.bytes.empty()) << row.name;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << row.name;
    }
}
