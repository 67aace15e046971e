// The geometry records every layer reads: Vec3, Vertex, Face, Edge and Model, and the screen constants.
// Header only, so geometry and raster can read models without depending on the builders above them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pocket3d {

// ---- the screen
inline constexpr int screen_width = 320;
inline constexpr int screen_height = 240;
inline constexpr int frame_pixels = screen_width * screen_height;
inline constexpr int frame_bytes = frame_pixels * 2;
static_assert(frame_bytes == 153600);

// The locked frame: 240 rows of 320 RGB565 pixels, pixel (x, y) at y * 320 + x.
using FrameBuffer = std::span<std::uint16_t, frame_pixels>;

// Per-frame arrays hold this many vertices or faces; models are limited to it.
inline constexpr int max_elements = 65536;

struct Vec3 {
    std::int32_t x, y, z;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Vertex {
    std::int32_t x, y, z;   // model units
    std::int16_t tag;       // -1 from the mesh builders; read by nobody
};

struct FaceCorner {
    std::int32_t vertex;    // index into the model's vertices
    std::int32_t u, v;      // texture coordinates 0..255 (only the cube fills them)
};

struct Face {
    FaceCorner corners[3];  // the corner order is the winding
    std::int32_t shade;     // flat shade of the frame being drawn, written by the flat face loops
    std::int32_t group;     // cube side 0..5; read by nobody
};

struct Edge {
    std::int32_t vertex_a, vertex_b;
    std::uint32_t colour;   // low 16 bits: the RGB565 colour of the line
};

// One model: arrays sized exactly by their counts at start-up and never resized.
struct Model {
    std::int32_t vertex_count = 0;
    std::int32_t face_count = 0;
    std::int32_t edge_count = 0;
    std::vector<Vertex> vertices;
    std::vector<Face> faces;
    std::vector<Edge> edges;
    std::vector<Vec3> face_normals;     // one per face, length 256
    std::vector<Vec3> vertex_normals;   // one per vertex, length 256
    float angle_x = 0, angle_y = 0, angle_z = 0;   // radians
    float pos_x = 0, pos_y = 0, pos_z = 0;         // model units; pos_z is the distance from the viewer
};

}  // namespace pocket3d
