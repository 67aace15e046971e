/*
 * Turns the bytes of a compact mesh into a model with its normals, or gives back a one-line
 * reason. The entry function empties the caller's model, then a decoder fills a local one, checks
 * its indices and moves it out only as its last step. A refusal at any point therefore leaves the
 * caller's model empty. Refused bytes are looked at once more, so that text input gets a hint
 * instead of the decoder's reason.
 */
#include "model/builders.h"
#include "model/normals.h"

namespace pocket3d {

namespace {
uint16_t u16_at(ByteView bytes, size_t at)
{
    // byte by byte: a mesh may start at an odd address
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string decode_compact_mesh(Model& model, ByteView bytes, int32_t flip)
{
    const long long size = static_cast<long long>(bytes.size());
    if (bytes.size() < 6) return "ends at byte " + decimal(size) + ", inside the 6-byte header";
    const size_t v = u16_at(bytes, 0), e = u16_at(bytes, 2), f = u16_at(bytes, 4);
    // Each count is at most 65535, so the sum stays below 852000 and cannot overflow. V 4, E 6, F
    // 4 needs 6 + 12 + 24 + 24 = 66 bytes; bytes past that are ignored.
    const size_t need = 6 + 3 * v + 4 * e + 6 * f;
    if (bytes.size() < need)
        return "ends at byte " + decimal(size) + ", before its counts are met (V " + decimal(static_cast<long long>(v)) +
               ", E " + decimal(static_cast<long long>(e)) + ", F " + decimal(static_cast<long long>(f)) + " need " +
               decimal(static_cast<long long>(need)) + " bytes)";

    Model built;
    built.vertex_count = static_cast<int32_t>(v);
    built.edge_count = static_cast<int32_t>(e);
    built.face_count = static_cast<int32_t>(f);
    built.vertices.resize(v);
    built.edges.resize(e);
    built.faces.resize(f);
    size_t at = 6;
    for (size_t i = 0; i < v; ++i) {
        const Vertex vertex = {decode_coordinate(bytes[at]), decode_coordinate(bytes[at + 1]),
                               decode_coordinate(bytes[at + 2]), -1};
        built.vertices[i] = vertex;
        at += 3;
    }
    for (size_t i = 0; i < e; ++i) {
        const Edge edge = {u16_at(bytes, at), u16_at(bytes, at + 2), 0xFFFF};
        built.edges[i] = edge;
        at += 4;
    }
    for (size_t i = 0; i < f; ++i) {
        for (int k = 0; k < 3; ++k) built.faces[i].corners[k].vertex = u16_at(bytes, at + 2 * static_cast<size_t>(k));
        at += 6;
    }
    // Must come before the normals, which look vertices up by the corner indices checked here.
    const std::string why = check_topology(built);
    if (!why.empty()) return why;
    build_face_normals(built, flip);
    build_vertex_normals(built);
    index_corners(built);
    take_records(model, built);
    return std::string();
}
}  // namespace

std::string build_compact_mesh(Model& model, ByteView bytes, int32_t flip)
{
    make_empty(model);
    const std::string why = decode_compact_mesh(model, bytes, flip);
    // A text file can happen to meet a header's counts, so only a refused one is called text (its 6-byte header).
    if (!why.empty() && starts_with_text(bytes, 6)) return unconverted("a compact mesh");
    return why;
}

}  // namespace pocket3d
