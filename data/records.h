// The geometry records every layer reads: Vec3, Vertex, Face, Edge and Model, and the screen constants.
// Header only, so geometry and raster can read models without depending on the builders above them.
#pragma once

#include <vector>

#include "data/basic_types.h"

namespace pocket3d {

// ---- the screen
const int screen_width = 320;
const int screen_height = 240;
const int frame_pixels = screen_width * screen_height;
const int frame_bytes = frame_pixels * 2;
typedef char frame_is_153600_bytes[sizeof(CompileCheck<frame_bytes == 153600>)];

// The locked frame: 240 rows of 320 RGB565 pixels, pixel (x, y) at y * 320 + x. A pointer whose length is
// known, frame_pixels; the index is checked in the sanitizer builds.
class FrameBuffer {
public:
    FrameBuffer(uint16_t* pixels, size_t length) : pixels_(pixels)
    {
#ifdef POCKET3D_CHECKED_INDEX
        if (length != static_cast<size_t>(frame_pixels)) std::abort();
#else
        (void)length;
#endif
    }
    uint16_t& operator[](size_t i) const
    {
#ifdef POCKET3D_CHECKED_INDEX
        if (i >= static_cast<size_t>(frame_pixels)) std::abort();
#endif
        return pixels_[i];
    }
    uint16_t* data() const { return pixels_; }
    static size_t size() { return frame_pixels; }

private:
    uint16_t* pixels_;
};

// Per-frame arrays hold this many vertices or faces; models are limited to it.
const int max_elements = 65536;

struct Vec3 {
    int32_t x, y, z;
};
inline bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const Vec3& a, const Vec3& b) { return !(a == b); }
inline Vec3 make_vec3(int32_t x, int32_t y, int32_t z)
{
    const Vec3 v = {x, y, z};
    return v;
}

struct Vertex {
    int32_t x, y, z;   // model units
    int16_t tag;       // -1 from the mesh builders; read by nobody
};

struct FaceCorner {
    int32_t vertex;    // index into the model's vertices
    int32_t u, v;      // texture coordinates 0..255 (only the cube fills them)
};

struct Face {
    FaceCorner corners[3];  // the corner order is the winding
    int32_t shade;          // flat shade of the frame being drawn, written by the flat face loops
    int32_t group;          // cube side 0..5; read by nobody
};

struct Edge {
    int32_t vertex_a, vertex_b;
    uint32_t colour;   // low 16 bits: the RGB565 colour of the line
};

// One model: arrays sized exactly by their counts at start-up and never resized.
struct Model {
    int32_t vertex_count;
    int32_t face_count;
    int32_t edge_count;
    std::vector<Vertex> vertices;
    std::vector<Face> faces;
    std::vector<Edge> edges;
    std::vector<Vec3> face_normals;     // one per face, length 256
    std::vector<Vec3> vertex_normals;   // one per vertex, length 256
    // The faces' corner vertices again, three 16-bit indices a face (the per-frame arrays' index width): the
    // compact copy the per-frame loops read, 6 bytes a face where the face records take 44. Filled by
    // index_corners once the corners are final.
    std::vector<uint16_t> corner_vertices;
    // The largest length sqrt(x^2 + y^2 + z^2) among the vertices the faces name, rounded up, int32_max when a
    // face names one past vertex_count; filled with corner_vertices. The projection bounds their points by it.
    int32_t corner_extent;
    float angle_x, angle_y, angle_z;    // radians
    float pos_x, pos_y, pos_z;          // model units; pos_z is the distance from the viewer

    Model()
        : vertex_count(0), face_count(0), edge_count(0), corner_extent(0), angle_x(0), angle_y(0), angle_z(0), pos_x(0), pos_y(0),
          pos_z(0)
    {
    }
};

// The smallest s with s * s >= v, for v below 2^60: bit by bit, in 32 bits while v fits them.
inline uint32_t ceil_sqrt(uint64_t v)
{
    if (v <= 0xFFFFFFFFu) {
        const uint32_t w = static_cast<uint32_t>(v);
        uint32_t s = 0;
        for (int b = 15; b >= 0; --b) {
            const uint32_t t = s | (1u << b);
            if (t * t <= w) s = t;
        }
        return s * s < w ? s + 1 : s;
    }
    uint64_t s = 0;
    for (int b = 29; b >= 0; --b) {
        const uint64_t t = s | (static_cast<uint64_t>(1) << b);
        if (t * t <= v) s = t;
    }
    return static_cast<uint32_t>(s * s < v ? s + 1 : s);
}

// Fills model.corner_vertices (and corner_extent) from model.faces; every builder calls it last, and so must
// whoever changes the faces' corners or the vertices afterwards.
inline void index_corners(Model& model)
{
    model.corner_vertices.resize(model.faces.size() * 3);
    uint64_t extent = 0;   // the largest x^2 + y^2 + z^2, below 3 * 2^62
    for (size_t f = 0; f < model.faces.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            const int32_t v = model.faces[f].corners[k].vertex;
            model.corner_vertices[f * 3 + static_cast<size_t>(k)] = static_cast<uint16_t>(v);
            if (v < 0 || v >= model.vertex_count || static_cast<size_t>(v) >= model.vertices.size() || v > 0xFFFF) {
                extent = ~static_cast<uint64_t>(0);
                continue;
            }
            const Vertex& p = model.vertices[static_cast<size_t>(v)];
            const int64_t x = p.x, y = p.y, z = p.z;
            const uint64_t e = static_cast<uint64_t>(x * x) + static_cast<uint64_t>(y * y) + static_cast<uint64_t>(z * z);
            if (e > extent) extent = e;
        }
    const uint64_t limit = static_cast<uint64_t>(1) << 60;
    model.corner_extent = extent < limit ? static_cast<int32_t>(ceil_sqrt(extent)) : int32_max;
}

// How many faces the per-frame loops may read: those with both a record and their corner indices.
inline size_t indexed_faces(const Model& model)
{
    const size_t indexed = model.corner_vertices.size() / 3;
    return indexed < model.faces.size() ? indexed : model.faces.size();
}

}  // namespace pocket3d
