/*
 * Fills the cube from constant tables and holds the helpers the mesh readers share. A reader
 * empties its target, fills a separate model, has the indices and the faces per vertex checked,
 * and moves the records over once nothing is refused. The text helpers word the refusals: numbers
 * in decimal, the record at fault, and a hint for input that begins as text.
 */
#include "model/builders.h"
#include "model/normals.h"

namespace pocket3d {

void build_cube(Model& model)
{
    static const int32_t corners[8][3] = {
        {-64, 64, -64}, {-64, -64, -64}, {64, -64, -64}, {64, 64, -64},
        {-64, 64, 64},  {-64, -64, 64},  {64, -64, 64},  {64, 64, 64},
    };
    static const int32_t edges[12][2] = {
        {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
    };
    // Two triangles per side, sharing the side's first corner.
    static const int32_t faces[12][3] = {
        {0, 1, 2}, {0, 2, 3}, {7, 6, 5}, {7, 5, 4}, {3, 2, 6}, {3, 6, 7},
        {4, 5, 1}, {4, 1, 0}, {4, 0, 3}, {4, 3, 7}, {1, 5, 6}, {1, 6, 2},
    };
    // Texture coordinates, inset 4 from the borders of the 256-unit square.
    static const int32_t even_uv[3][2] = {{4, 4}, {4, 252}, {252, 252}};
    // Both triangles of a side start at its first corner and share the diagonal from (4, 4) to
    // (252, 252), so the texture meets along it. On the first side, corners 0 and 2 get those two
    // points in faces 0 and 1 alike.
    static const int32_t odd_uv[3][2] = {{4, 4}, {252, 252}, {252, 4}};

    model.vertex_count = 8;
    model.face_count = 12;
    model.edge_count = 12;
    model.vertices.assign(8, Vertex());
    model.edges.assign(12, Edge());
    model.faces.assign(12, Face());
    for (int i = 0; i < 8; ++i) {
        model.vertices[i].x = corners[i][0];
        model.vertices[i].y = corners[i][1];
        model.vertices[i].z = corners[i][2];
    }
    for (int i = 0; i < 12; ++i) {
        const Edge edge = {edges[i][0], edges[i][1], 0xFFFF};
        model.edges[i] = edge;
    }
    for (int f = 0; f < 12; ++f) {
        const int32_t (&uv)[3][2] = f % 2 == 0 ? even_uv : odd_uv;
        for (int k = 0; k < 3; ++k) {
            const FaceCorner corner = {faces[f][k], uv[k][0], uv[k][1]};
            model.faces[f].corners[k] = corner;
        }
        // Integer halving pairs the triangles of a side: faces 6 and 7 both give 3.
        model.faces[f].group = f / 2;
    }
    model.pos_z = 256.0f;
    build_face_normals(model, 1);
    build_vertex_normals(model);
    index_corners(model);
}

// Clears records and counts only; the angles and the position keep their values.
void make_empty(Model& model)
{
    model.vertex_count = model.face_count = model.edge_count = 0;
    model.vertices.clear();
    model.faces.clear();
    model.edges.clear();
    model.face_normals.clear();
    model.vertex_normals.clear();
    model.corner_vertices.clear();
    model.corner_extent = 0;
}

// The swaps leave the target's old arrays in built, and the closing make_empty drops them. The
// pose is not moved, so the target keeps its own. The two must be different objects, or the model
// ends up empty.
void take_records(Model& model, Model& built)
{
    model.vertex_count = built.vertex_count;
    model.face_count = built.face_count;
    model.edge_count = built.edge_count;
    model.vertices.swap(built.vertices);
    model.faces.swap(built.faces);
    model.edges.swap(built.edges);
    model.face_normals.swap(built.face_normals);
    model.vertex_normals.swap(built.vertex_normals);
    model.corner_vertices.swap(built.corner_vertices);
    model.corner_extent = built.corner_extent;
    make_empty(built);
}

std::string decimal(long long value)
{
    // By hand: C++98's printf knows no 64-bit length modifier.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // Filled from the end backwards, as the digits come out lowest first: -45 writes 5, 4, then
    // the sign. The longest value takes 19 digits, a sign and the terminator, 21 bytes.
    char text[24];
    char* at = text + sizeof text;
    *--at = '\0';
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--at = '-';
    return at;
}

bool starts_with_text(ByteView bytes, size_t count)
{
    const size_t n = bytes.size() < count ? bytes.size() : count;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        if (!(b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b <= 0x7E))) return false;
    }
    return n > 0;
}

std::string unconverted(const char* what)
{
    return std::string("is not ") + what + " (an OBJ? convert it with pocket3d-import)";
}

namespace {
// Tests against vertex_count, not the array's size, so a reader must set the count before it calls
// check_topology.
bool names_no_vertex(const Model& model, int32_t v) { return v < 0 || v >= model.vertex_count; }

std::string outside(const char* record, size_t index, int32_t v, int32_t vertex_count)
{
    return std::string(record) + " " + decimal(static_cast<long long>(index)) + " names vertex " + decimal(v) +
           ", outside 0.." + decimal(vertex_count - 1);
}
}  // namespace

std::string check_topology(const Model& model)
{
    for (size_t e = 0; e < model.edges.size(); ++e) {
        const Edge& edge = model.edges[e];
        if (names_no_vertex(model, edge.vertex_a)) return outside("edge", e, edge.vertex_a, model.vertex_count);
        if (names_no_vertex(model, edge.vertex_b)) return outside("edge", e, edge.vertex_b, model.vertex_count);
    }
    std::vector<int32_t> uses(static_cast<size_t>(model.vertex_count), 0);
    for (size_t f = 0; f < model.faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const FaceCorner& c = model.faces[f].corners[k];
            if (names_no_vertex(model, c.vertex)) return outside("face", f, c.vertex, model.vertex_count);
            // The index test above must pass first, since the vertex indexes uses. This counts
            // corners, so a face naming one vertex twice adds 2; the 256th use is refused.
            if (++uses[static_cast<size_t>(c.vertex)] > max_faces_per_vertex)
                return "vertex " + decimal(c.vertex) + " belongs to more than " + decimal(max_faces_per_vertex) +
                       " faces";
        }
    }
    return std::string();
}

}  // namespace pocket3d
