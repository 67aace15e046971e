#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include "geometry/fixed_point.h"
#include "model/builders.h"
#include "model/normals.h"

namespace pocket3d {

// The offset is removed in integers, before the conversion to float, so small coordinates are not
// rounded along with the 65536. With scale 2, raw 65536 gives 0 and raw 65237 gives -299 / 2 =
// -149.5, which truncates to -149.
int32_t decode_raw_coordinate(int32_t raw, float scale)
{
    return trunc_to_int(static_cast<float>(wrap_sub(raw, 65536)) / scale);
}

namespace {

// Reads the file one byte at a time and remembers where it is, so a short file can say where it ended. The
// first bytes, already read, come from `head`: the file is never rewound, so a pipe reads as well as a file.
class ByteReader {
public:
    ByteReader(std::FILE* file, const uint8_t* head, size_t head_size)
        : file_(file), head_(head), head_size_(static_cast<long long>(head_size)), offset_(0), size_(-1)
    {
        // The size, where it can be known, bounds every allocation by what the file can fill.
        if (std::fseek(file_, 0, SEEK_END) == 0) {
            const long end = std::ftell(file_);
            if (end >= 0) size_ = end;
            std::fseek(file_, static_cast<long>(head_size), SEEK_SET);
        }
    }
    bool read_i32(int32_t& out)
    {
        uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            const int c = offset_ < head_size_ ? head_[offset_] : std::fgetc(file_);
            if (c == EOF) return false;
            value |= static_cast<uint32_t>(c) << (8 * k);
            ++offset_;
        }
        out = static_cast<int32_t>(value);
        return true;
    }
    long long offset() const { return offset_; }
    // How many records of record_bytes the rest of the file can hold (unknown size: none promised).
    size_t room_for(long long record_bytes) const
    {
        return size_ < 0 ? 0 : static_cast<size_t>((size_ - offset_) / record_bytes);
    }
    long long size() const { return size_; }

private:
    std::FILE* file_;
    const uint8_t* head_;
    long long head_size_;
    long long offset_;
    long long size_;
};

std::string short_file(const ByteReader& in, const char* where)
{
    return "ends at byte " + decimal(in.offset()) + ", inside the " + where + " records";
}

std::string read_records(ByteReader& in, Model& model, int32_t v, int32_t e, int32_t f, float scale)
{
    // Worked out in 64 bits, since the edge count has no upper limit and 8 * e could pass the
    // 32-bit range. For 8 vertices, 12 edges and 12 faces it is 12 + 96 + 96 + 144 = 348.
    const long long need = 12 + 12LL * v + 8LL * e + 12LL * f;
    if (in.size() >= 0 && in.size() < need)
        return "ends at byte " + decimal(in.size()) + ", before its counts are met (V " + decimal(v) +
               ", E " + decimal(e) + ", F " + decimal(f) + " need " + decimal(need) + " bytes)";
    // When the size is unknown this reserves nothing and the vector grows as records arrive, so a
    // huge count in the header cannot claim memory by itself.
    model.vertices.reserve(std::min<size_t>(static_cast<size_t>(v), in.room_for(12)));
    for (int32_t i = 0; i < v; ++i) {
        int32_t raw[3];
        for (int k = 0; k < 3; ++k)
            if (!in.read_i32(raw[k])) return short_file(in, "vertex");
        const Vertex vertex = {decode_raw_coordinate(raw[0], scale), decode_raw_coordinate(raw[1], scale),
                               decode_raw_coordinate(raw[2], scale), -1};
        model.vertices.push_back(vertex);
    }
    model.edges.reserve(std::min<size_t>(static_cast<size_t>(e), in.room_for(8)));
    for (int32_t i = 0; i < e; ++i) {
        Edge edge = {0, 0, 0xFFFFFF};
        if (!in.read_i32(edge.vertex_a) || !in.read_i32(edge.vertex_b)) return short_file(in, "edge");
        model.edges.push_back(edge);
    }
    model.faces.reserve(std::min<size_t>(static_cast<size_t>(f), in.room_for(12)));
    for (int32_t i = 0; i < f; ++i) {
        // Value-initialised, because the file supplies just the three vertex numbers; the other
        // fields stay zero.
        Face face = Face();
        for (int k = 0; k < 3; ++k)
            if (!in.read_i32(face.corners[k].vertex)) return short_file(in, "face");
        model.faces.push_back(face);
    }
    return std::string();
}

}  // namespace

std::string read_model_file(const char* path, Model& model, int32_t flip, float scale)
{
    make_empty(model);
    std::FILE* file = std::fopen(path, "rb");
    if (file == 0) return std::string("cannot open: ") + std::strerror(errno);
    // The first bytes, kept to tell a text file when the file is refused. A directory opens, but reading it
    // fails with EISDIR: say so rather than "ends at byte 0".
    uint8_t head[4];
    size_t head_size = 0;
    for (int c = 0; head_size < sizeof head && (c = std::fgetc(file)) != EOF;) head[head_size++] = static_cast<uint8_t>(c);
    if (head_size == 0 && std::ferror(file) && errno == EISDIR) {
        std::fclose(file);
        return "is a directory, not a model file";
    }
    ByteReader in(file, head, head_size);
    int32_t counts[3];   // stored as vertex, edge, face
    std::string why;
    for (int k = 0; k < 3; ++k)
        if (!in.read_i32(counts[k])) why = "ends at byte " + decimal(in.offset()) + ", inside the 12-byte header";
    Model built;
    if (why.empty()) {
        const char* names[3] = {"vertex", "edge", "face"};
        for (int k = 0; k < 3 && why.empty(); ++k)
            if (counts[k] < 0) why = std::string("negative ") + names[k] + " count " + decimal(counts[k]);
        for (int k = 0; k < 3; k += 2)   // vertices and faces index the per-frame arrays
            if (why.empty() && counts[k] > max_elements)
                why = std::string(names[k]) + " count " + decimal(counts[k]) + " is above " +
                      decimal(max_elements);
    }
    if (why.empty()) why = read_records(in, built, counts[0], counts[1], counts[2], scale);
    std::fclose(file);
    if (why.empty()) {
        built.vertex_count = counts[0];
        built.edge_count = counts[1];
        built.face_count = counts[2];
        why = check_topology(built);
    }
    // Four text bytes make a vertex count of at least 0x09090909, above the limit, so a text file is always
    // refused by its header; a binary file that loads starts with the count's zero high bytes.
    if (!why.empty()) return starts_with_text(byte_view(head, head_size), 4) ? unconverted("a model file") : why;
    build_face_normals(built, flip);
    build_vertex_normals(built);
    index_corners(built);
    take_records(model, built);
    return std::string();
}

}  // namespace pocket3d
