// Adversarial geometry in every render method and both face loops: huge and degenerate triangles, corners at the
// ends of the 32-bit range, long edges and spans, vertices at or behind the viewer, the largest models, extreme
// times and angles. Nothing may be written outside the frame, and every case must finish in bounded time.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "app/frame_loop.h"
#include "data/builtin.h"
#include "geometry/depth_order.h"
#include "geometry/fixed_point.h"
#include "geometry/reciprocal_table.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "model/builders.h"
#include "model/model_table.h"
#include "model/normals.h"
#include "raster/colour_ramps.h"
#include "raster/environment.h"
#include "raster/render.h"
#include "raster/span_writers.h"

#include "guarded_frame.h"

using namespace pocket3d;
using pocket3d::testing::GuardedFrame;

namespace {


constexpr std::uint32_t all_modes[] = {mode_points, mode_wireframe, mode_flat, mode_gouraud, mode_environment};
constexpr std::int32_t filled_methods[] = {mode_flat, mode_gouraud, mode_environment};

void build_tables_once()
{
    static const bool done = [] {
        build_reciprocal_table();
        build_colour_ramps();
        return true;
    }();
    (void)done;
}

struct ScreenCorner {
    std::int32_t x, y;
    std::int32_t z;        // view z, 8 fraction bits
    std::int32_t value;    // shade, u and v of the corner
};

// A model whose three vertices are placed straight on the screen, drawn with both windings (faces 0 and 1).
Model screen_triangle(const ScreenCorner (&c)[3])
{
    Model m;
    m.vertex_count = 3;
    m.face_count = 2;
    m.vertices.resize(3, Vertex{0, 0, 0, -1});
    m.faces.resize(2);
    for (int k = 0; k < 3; ++k) {
        m.faces[0].corners[k].vertex = k;
        m.faces[1].corners[k].vertex = 2 - k;
        screen_points[static_cast<std::size_t>(k)] = {c[k].x, c[k].y, static_cast<std::uint16_t>(c[k].value)};
        view_vertices[static_cast<std::size_t>(k)] = {0, 0, c[k].z};
        env_coords[static_cast<std::size_t>(k)] = {c[k].value, 255 - c[k].value};
    }
    for (std::size_t f = 0; f < 2; ++f) {
        face_shades[f] = 200;
        view_face_normals[f] = {0, 0, 0};   // edge-on: the depth loop still draws it
    }
    index_corners(m);
    return m;
}

// Both face loops, every filled method, into a guarded frame. Returns the pixels lit by the flat painter's method.
std::size_t draw_screen_triangle(const char* name, const ScreenCorner (&c)[3])
{
    build_tables_once();
    GuardedFrame g;
    std::size_t flat_lit = 0;
    for (std::int32_t method : filled_methods) {
        Model m = screen_triangle(c);
        compute_depth_keys(m);
        sort_faces(0, m.face_count - 1);
        g.clear();
        sorted_face_loop(m, shade_ramp, method, data::env_texture.data(), data::env_texture_size, g.frame());
        if (method == mode_flat) flat_lit = g.lit().size();
        clear_depth_buffer();
        depth_face_loop(m, shade_ramp, method | depth_tested_bit, data::env_texture.data(), data::env_texture_size,
                        g.frame());
        EXPECT_TRUE(g.guards_intact()) << name << ", method " << method;
    }
    return flat_lit;
}

constexpr std::int32_t big = 1 << 30;

TEST(Adversarial, ScreenTrianglesStayInsideTheFrame)
{
    struct Row {
        const char* name;
        ScreenCorner c[3];
    };
    const Row rows[] = {
        {"one corner inside, two at +-2^30 below", {{160, 120, 256, 0}, {-big, big, 256, 255}, {big, big, 256, 128}}},
        {"one corner inside, two at the int32 ends", {{160, 120, 256, 0}, {INT32_MIN, INT32_MIN, 1, 255}, {INT32_MAX, INT32_MAX, INT32_MAX, 7}}},
        {"far out on the right, one corner inside", {{319, 120, 256, 0}, {INT32_MAX, 119, 256, 255}, {INT32_MAX, 121, 256, 0}}},
        {"far out on the left, one corner inside", {{0, 120, 256, 255}, {INT32_MIN, 100, 256, 0}, {INT32_MIN, 140, 256, 255}}},
        {"far out above, one corner inside", {{160, 0, 256, 0}, {150, INT32_MIN, 256, 255}, {170, INT32_MIN, 256, 0}}},
        {"far out below, one corner inside", {{160, 239, 256, 0}, {150, INT32_MAX, 256, 255}, {170, INT32_MAX, 256, 0}}},
        {"corner on the guard band's edge", {{-8, -8, 256, 0}, {INT32_MIN, 0, 256, 255}, {0, INT32_MIN, 256, 0}}},
        {"edges longer than 2047", {{0, 0, 256, 0}, {5000, 1, 65536, 255}, {10, 3000, 1, 128}}},
        {"span longer than 2047 over one row", {{-3000, 10, 256, 0}, {3000, 11, 256, 255}, {0, 200, 256, 0}}},
        {"dy 1 with a huge dx", {{100, 100, 256, 0}, {100 + big, 101, 256, 255}, {100, 102, 256, 0}}},
        {"dx 1 with a huge dy", {{100, 100, 256, 0}, {101, 100 + big, 256, 255}, {102, 100, 256, 0}}},
        {"sliver along the diagonal", {{0, 0, 256, 0}, {319, 239, 256, 255}, {320, 239, 256, 0}}},
        {"zero-area, collinear", {{0, 0, 256, 0}, {100, 100, 256, 255}, {200, 200, 256, 0}}},
        {"zero-area, one point", {{50, 50, 256, 0}, {50, 50, 256, 255}, {50, 50, 256, 0}}},
        {"horizontal line", {{-100, 5, 256, 0}, {500, 5, 256, 255}, {100, 5, 256, 0}}},
        {"z at 0, negative and the int32 ends", {{10, 10, 0, 0}, {300, 20, INT32_MIN, 255}, {150, 230, -1, 0}}},
    };
    for (const Row& row : rows) draw_screen_triangle(row.name, row.c);
}

TEST(Adversarial, TrianglesLargerThanTheScreenCoverIt)
{
    // One corner on the guard band, the others far enough out that the screen lies inside; one winding is drawn.
    const std::int32_t reaches[] = {2000, 5000};
    for (std::int32_t r : reaches) {
        const ScreenCorner c[3] = {{-8, -8, 256, 0}, {-8, r, 256, 255}, {r, -8, 256, 128}};
        EXPECT_EQ(draw_screen_triangle("covering", c), static_cast<std::size_t>(frame_pixels)) << r;
    }
}

// A pose and a model drawn through the whole pipeline in every mode, painter's and depth-buffered.
void draw_pipeline(const char* name, Model& m, GuardedFrame& g)
{
    build_tables_once();
    const std::uint32_t saved_mode = render_mode;
    const std::int32_t saved_depth = use_depth_buffer;
    for (std::int32_t depth : {0, 1}) {
        for (std::uint32_t mode : all_modes) {
            render_mode = mode;
            use_depth_buffer = depth;
            g.clear();
            transform_model(m);
            render_model(m, shade_ramp, data::env_texture.data(), data::env_texture_size, g.frame());
            EXPECT_TRUE(g.guards_intact()) << name << ", mode " << mode << ", depth buffer " << depth;
        }
    }
    render_mode = saved_mode;
    use_depth_buffer = saved_depth;
}

Model from_vertices(std::vector<Vertex> vertices, std::vector<Face> faces)
{
    Model m;
    m.vertex_count = static_cast<std::int32_t>(vertices.size());
    m.face_count = static_cast<std::int32_t>(faces.size());
    m.vertices = std::move(vertices);
    m.faces = std::move(faces);
    index_corners(m);
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
        const Face& face = m.faces[f];
        m.edges.push_back({face.corners[0].vertex, face.corners[1].vertex, 0xFFFF});
        m.edges.push_back({face.corners[1].vertex, face.corners[2].vertex, 0xF800});
    }
    m.edge_count = static_cast<std::int32_t>(m.edges.size());
    build_face_normals(m, 1);
    build_vertex_normals(m);
    return m;
}

Face face_of(std::int32_t a, std::int32_t b, std::int32_t c)
{
    Face f{};
    f.corners[0].vertex = a, f.corners[1].vertex = b, f.corners[2].vertex = c;
    return f;
}

TEST(Adversarial, ExtremeModelsAndPosesThroughThePipeline)
{
    const std::int32_t m32 = INT32_MAX, n32 = INT32_MIN;
    // A few vertices with both windings, at sizes from ordinary to the int32 ends.
    auto tetra = [](std::int32_t s) {
        const std::int32_t n = wrap_neg(s);   // INT32_MIN stays itself
        return from_vertices({{n, n, n, -1}, {s, n, s, -1}, {n, s, s, -1}, {s, s, n, -1}},
                             {face_of(0, 1, 2), face_of(0, 3, 1), face_of(0, 2, 3), face_of(1, 3, 2), face_of(2, 1, 0)});
    };
    struct Pose {
        const char* name;
        std::int32_t size;
        float angle_x, angle_y, angle_z, pos_x, pos_y, pos_z;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Pose poses[] = {
        {"ordinary", 40, 0.3f, 0.5f, 0.7f, 0, 0, 128},
        {"straddling the viewer (z through 0)", 40, 0.3f, 0.5f, 0.7f, 0, 0, 0},
        {"behind the viewer", 40, 0.3f, 0.5f, 0.7f, 0, 0, -100},
        {"a vertex at z 0 exactly", 0, 0, 0, 0, 0, 0, 0},
        {"just in front (z 1/256)", 1, 0, 0, 0, 0, 0, 1.0f / 256},
        {"far larger than the screen, close", 5000, 0.1f, 0.2f, 0.3f, 0, 0, 10},
        {"car-sized coordinates", 1 << 21, 1.0f, 2.0f, 3.0f, 0, 180, 1024},
        {"coordinates at the int32 ends", m32, 1.0f, 2.0f, 3.0f, 0, 0, 128},
        {"negative int32 end", n32, 0.4f, 0.4f, 0.4f, 0, 0, 128},
        {"huge angles", 40, 1e30f, -1e30f, 3e38f, 0, 0, 128},
        {"infinite and NaN angles", 40, inf, nan, -inf, 0, 0, 128},
        {"huge and NaN positions", 40, 0.3f, 0.5f, 0.7f, 1e30f, nan, -inf},
        {"position beyond int32 in fixed point", 40, 0, 0, 0, 1e7f, -1e7f, 1e7f},
    };
    GuardedFrame g;
    for (const Pose& p : poses) {
        Model m = tetra(p.size);
        m.angle_x = p.angle_x, m.angle_y = p.angle_y, m.angle_z = p.angle_z;
        m.pos_x = p.pos_x, m.pos_y = p.pos_y, m.pos_z = p.pos_z;
        draw_pipeline(p.name, m, g);
    }
}

TEST(Adversarial, LargestModelsAndSharedVertices)
{
    GuardedFrame g;
    // 65536 vertices on a 256 x 256 grid and 65536 faces between them (the wrap at the end closes the strip).
    {
        std::vector<Vertex> v;
        for (std::int32_t i = 0; i < max_elements; ++i) v.push_back({(i & 255) - 128, (i >> 8) - 128, ((i * 37) & 63) - 32, -1});
        std::vector<Face> f;
        for (std::int32_t i = 0; i < max_elements; ++i) f.push_back(face_of(i, (i + 1) & 0xFFFF, (i + 256) & 0xFFFF));
        Model m = from_vertices(std::move(v), std::move(f));
        m.pos_z = 200;
        m.angle_x = 0.4f;
        draw_pipeline("65536 vertices and faces", m, g);
        m.pos_z = 2;   // now most of it is far larger than the screen and much of it behind the viewer
        draw_pipeline("65536 vertices and faces, close", m, g);
    }
    // 255 faces round one vertex, the most the builders take; built from a compact mesh as the program does.
    {
        std::vector<std::uint8_t> bytes = {0, 1, 0, 0, 255, 0};   // V 256, E 0, F 255
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) bytes.push_back(static_cast<std::uint8_t>(i == 0 ? 128 : (i * (k + 3) * 29) & 0xFF));
        for (int i = 0; i < 255; ++i)
            for (int c : {0, i + 1, (i + 1) % 255 + 1}) bytes.push_back(static_cast<std::uint8_t>(c)), bytes.push_back(0);
        Model m;
        ASSERT_EQ(build_compact_mesh(m, pocket3d::testing::view_of(bytes), 1), "");
        ASSERT_EQ(m.face_count, 255);
        m.pos_z = 96;
        draw_pipeline("255 faces sharing a vertex", m, g);
    }
    // 65536 faces all through one vertex: beyond what the builders accept, but the renderer must stay inside.
    {
        std::vector<Vertex> v = {{0, 0, 0, -1}};
        for (std::int32_t i = 1; i < max_elements; ++i) v.push_back({(i * 7919) % 255 - 127, (i * 1049) % 255 - 127, i % 63 - 31, -1});
        std::vector<Face> f;
        for (std::int32_t i = 0; i < max_elements; ++i) f.push_back(face_of(0, i % 65535 + 1, (i + 1) % 65535 + 1));
        Model m = from_vertices(std::move(v), std::move(f));
        m.pos_z = 160;
        draw_pipeline("65536 faces sharing a vertex", m, g);
    }
}

TEST(Adversarial, BuiltInModelsAtTheEndsOfTime)
{
    build_tables();
    GuardedFrame g;
    const std::int32_t times[] = {INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX - 1, INT32_MAX};
    for (std::int16_t model = 0; model < model_count; ++model)
        for (std::uint32_t mode : all_modes)
            for (std::int32_t t : times) {
                g.clear();
                draw_frame_at(g.frame(), model, mode, t, INT32_MIN, true);
                EXPECT_TRUE(g.guards_intact()) << model_name(model) << ", mode " << mode << ", time " << t;
            }
    current_model = 0;
    render_mode = mode_environment;
}

}  // namespace
