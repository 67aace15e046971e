#include "model/builders.h"
#include "model/normals.h"

namespace pocket3d {

namespace {
std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // byte by byte: a mesh may start at an odd address
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
}  // namespace

std::string build_compact_mesh(Model& model, std::span<const std::uint8_t> bytes, std::int32_t flip)
{
    make_empty(model);
    if (bytes.size() < 6) return "ends at byte " + std::to_string(bytes.size()) + ", inside the 6-byte header";
    const std::size_t v = u16_at(bytes, 0), e = u16_at(bytes, 2), f = u16_at(bytes, 4);
    const std::size_t need = 6 + 3 * v + 4 * e + 6 * f;
    if (bytes.size() < need)
        return "ends at byte " + std::to_string(bytes.size()) + ", before its counts are met (V " +
               std::to_string(v) + ", E " + std::to_string(e) + ", F " + std::to_string(f) + " need " +
               std::to_string(need) + " bytes)";

    Model built;
    built.vertex_count = static_cast<std::int32_t>(v);
    built.edge_count = static_cast<std::int32_t>(e);
    built.face_count = static_cast<std::int32_t>(f);
    built.vertices.resize(v);
    built.edges.resize(e);
    built.faces.resize(f);
    std::size_t at = 6;
    for (Vertex& vertex : built.vertices) {
        vertex = {decode_coordinate(bytes[at]), decode_coordinate(bytes[at + 1]), decode_coordinate(bytes[at + 2]),
                  -1};
        at += 3;
    }
    for (Edge& edge : built.edges) {
        edge = {u16_at(bytes, at), u16_at(bytes, at + 2), 0xFFFF};
        at += 4;
    }
    for (Face& face : built.faces) {
        for (int k = 0; k < 3; ++k) face.corners[k].vertex = u16_at(bytes, at + 2 * k);
        at += 6;
    }
    if (std::string why = check_topology(built); !why.empty()) return why;
    build_face_normals(built, flip);
    build_vertex_normals(built);
    model = std::move(built);
    return {};
}

}  // namespace pocket3d
