#include <cerrno>
#include <cstdio>
#include <cstring>

#include "geometry/fixed_point.h"
#include "model/builders.h"
#include "model/normals.h"

namespace pocket3d {

std::int32_t decode_raw_coordinate(std::int32_t raw, float scale)
{
    return trunc_to_int(static_cast<float>(wrap_sub(raw, 65536)) / scale);
}

namespace {

// Reads the file one byte at a time and remembers where it is, so a short file can say where it ended.
class ByteReader {
public:
    explicit ByteReader(std::FILE* file) : file_(file)
    {
        // The size, where it can be known, bounds every allocation by what the file can fill.
        if (std::fseek(file_, 0, SEEK_END) == 0) {
            const long end = std::ftell(file_);
            if (end >= 0) size_ = end;
        }
        std::rewind(file_);
    }
    bool read_i32(std::int32_t& out)
    {
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            const int c = std::fgetc(file_);
            if (c == EOF) return false;
            value |= static_cast<std::uint32_t>(c) << (8 * k);
            ++offset_;
        }
        out = static_cast<std::int32_t>(value);
        return true;
    }
    long long offset() const { return offset_; }
    // How many records of record_bytes the rest of the file can hold (unknown size: none promised).
    std::size_t room_for(long long record_bytes) const
    {
        return size_ < 0 ? 0 : static_cast<std::size_t>((size_ - offset_) / record_bytes);
    }
    long long size() const { return size_; }

private:
    std::FILE* file_;
    long long offset_ = 0;
    long long size_ = -1;
};

std::string read_records(ByteReader& in, Model& model, std::int32_t v, std::int32_t e, std::int32_t f, float scale)
{
    auto short_file = [&](const char* where) {
        return "ends at byte " + std::to_string(in.offset()) + ", inside the " + where + " records";
    };
    const long long need = 12 + 12LL * v + 8LL * e + 12LL * f;
    if (in.size() >= 0 && in.size() < need)
        return "ends at byte " + std::to_string(in.size()) + ", before its counts are met (V " + std::to_string(v) +
               ", E " + std::to_string(e) + ", F " + std::to_string(f) + " need " + std::to_string(need) + " bytes)";
    model.vertices.reserve(std::min<std::size_t>(static_cast<std::size_t>(v), in.room_for(12)));
    for (std::int32_t i = 0; i < v; ++i) {
        std::int32_t raw[3];
        for (std::int32_t& r : raw)
            if (!in.read_i32(r)) return short_file("vertex");
        model.vertices.push_back({decode_raw_coordinate(raw[0], scale), decode_raw_coordinate(raw[1], scale),
                                  decode_raw_coordinate(raw[2], scale), -1});
    }
    model.edges.reserve(std::min<std::size_t>(static_cast<std::size_t>(e), in.room_for(8)));
    for (std::int32_t i = 0; i < e; ++i) {
        Edge edge{0, 0, 0xFFFFFF};
        if (!in.read_i32(edge.vertex_a) || !in.read_i32(edge.vertex_b)) return short_file("edge");
        model.edges.push_back(edge);
    }
    model.faces.reserve(std::min<std::size_t>(static_cast<std::size_t>(f), in.room_for(12)));
    for (std::int32_t i = 0; i < f; ++i) {
        Face face{};
        for (FaceCorner& c : face.corners)
            if (!in.read_i32(c.vertex)) return short_file("face");
        model.faces.push_back(face);
    }
    return {};
}

}  // namespace

std::string read_model_file(const char* path, Model& model, std::int32_t flip, float scale)
{
    make_empty(model);
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::string("cannot open: ") + std::strerror(errno);
    // A directory opens, but reading it fails with EISDIR: say so rather than "ends at byte 0".
    if (std::fgetc(file) == EOF && std::ferror(file) && errno == EISDIR) {
        std::fclose(file);
        return "is a directory, not a model file";
    }
    ByteReader in(file);
    std::int32_t counts[3];   // stored as vertex, edge, face
    std::string why;
    for (std::int32_t& c : counts)
        if (!in.read_i32(c)) why = "ends at byte " + std::to_string(in.offset()) + ", inside the 12-byte header";
    Model built;
    if (why.empty()) {
        const char* names[3] = {"vertex", "edge", "face"};
        for (int k = 0; k < 3 && why.empty(); ++k)
            if (counts[k] < 0) why = std::string("negative ") + names[k] + " count " + std::to_string(counts[k]);
        for (int k : {0, 2})
            if (why.empty() && counts[k] > max_elements)
                why = std::string(names[k]) + " count " + std::to_string(counts[k]) + " is above " +
                      std::to_string(max_elements);
    }
    if (why.empty()) why = read_records(in, built, counts[0], counts[1], counts[2], scale);
    std::fclose(file);
    if (why.empty()) {
        built.vertex_count = counts[0];
        built.edge_count = counts[1];
        built.face_count = counts[2];
        why = check_topology(built);
    }
    if (!why.empty()) return why;
    build_face_normals(built, flip);
    build_vertex_normals(built);
    model = std::move(built);
    return {};
}

}  // namespace pocket3d
