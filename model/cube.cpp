#include "model/builders.h"
#include "model/normals.h"

namespace pocket3d {

void build_cube(Model& model)
{
    static constexpr std::int32_t corners[8][3] = {
        {-64, 64, -64}, {-64, -64, -64}, {64, -64, -64}, {64, 64, -64},
        {-64, 64, 64},  {-64, -64, 64},  {64, -64, 64},  {64, 64, 64},
    };
    static constexpr std::int32_t edges[12][2] = {
        {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
    };
    // Two triangles per side, sharing the side's first corner.
    static constexpr std::int32_t faces[12][3] = {
        {0, 1, 2}, {0, 2, 3}, {7, 6, 5}, {7, 5, 4}, {3, 2, 6}, {3, 6, 7},
        {4, 5, 1}, {4, 1, 0}, {4, 0, 3}, {4, 3, 7}, {1, 5, 6}, {1, 6, 2},
    };
    // Texture coordinates, inset 4 from the borders of the 256-unit square.
    static constexpr std::int32_t even_uv[3][2] = {{4, 4}, {4, 252}, {252, 252}};
    static constexpr std::int32_t odd_uv[3][2] = {{4, 4}, {252, 252}, {252, 4}};

    model.vertex_count = 8;
    model.face_count = 12;
    model.edge_count = 12;
    model.vertices.assign(8, Vertex{});
    model.edges.assign(12, Edge{});
    model.faces.assign(12, Face{});
    for (int i = 0; i < 8; ++i) {
        model.vertices[i].x = corners[i][0];
        model.vertices[i].y = corners[i][1];
        model.vertices[i].z = corners[i][2];
    }
    for (int i = 0; i < 12; ++i) model.edges[i] = {edges[i][0], edges[i][1], 0xFFFF};
    for (int f = 0; f < 12; ++f) {
        const auto& uv = f % 2 == 0 ? even_uv : odd_uv;
        for (int k = 0; k < 3; ++k) model.faces[f].corners[k] = {faces[f][k], uv[k][0], uv[k][1]};
        model.faces[f].group = f / 2;
    }
    model.pos_z = 256.0f;
    build_face_normals(model, 1);
    build_vertex_normals(model);
}

void make_empty(Model& model)
{
    model.vertex_count = model.face_count = model.edge_count = 0;
    model.vertices.clear();
    model.faces.clear();
    model.edges.clear();
    model.face_normals.clear();
    model.vertex_normals.clear();
}

std::string check_topology(const Model& model)
{
    auto bad = [&](std::int32_t v) { return v < 0 || v >= model.vertex_count; };
    for (std::size_t e = 0; e < model.edges.size(); ++e) {
        const Edge& edge = model.edges[e];
        for (std::int32_t v : {edge.vertex_a, edge.vertex_b})
            if (bad(v))
                return "edge " + std::to_string(e) + " names vertex " + std::to_string(v) + ", outside 0.." +
                       std::to_string(model.vertex_count - 1);
    }
    std::vector<std::int32_t> uses(static_cast<std::size_t>(model.vertex_count), 0);
    for (std::size_t f = 0; f < model.faces.size(); ++f) {
        for (const FaceCorner& c : model.faces[f].corners) {
            if (bad(c.vertex))
                return "face " + std::to_string(f) + " names vertex " + std::to_string(c.vertex) + ", outside 0.." +
                       std::to_string(model.vertex_count - 1);
            if (++uses[static_cast<std::size_t>(c.vertex)] > max_faces_per_vertex)
                return "vertex " + std::to_string(c.vertex) + " belongs to more than " +
                       std::to_string(max_faces_per_vertex) + " faces";
        }
    }
    return {};
}

}  // namespace pocket3d
