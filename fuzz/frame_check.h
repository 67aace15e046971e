// What both fuzz targets do after building a model: draw it in every render mode at two times into a frame
// that sits between canaries, and check the refusal rules and the allocation bound of the readers.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "model/model_table.h"
#include "raster/render.h"
#include "tests/guarded_frame.h"

namespace pocket3d::fuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
}

// ---- allocation bound: every byte a reader allocates while building, summed, and the largest single block
struct AllocationTally {
    bool counting = false;
    std::size_t total = 0, largest = 0;
};
inline AllocationTally tally;

inline void on_malloc(const volatile void*, std::size_t size)
{
    if (!tally.counting) return;
    tally.total += size;
    tally.largest = std::max(tally.largest, size);
}
inline void on_free(const volatile void*) {}

// A model takes at most about 11 bytes of memory per input byte (a 3-byte compact vertex becomes a 16-byte
// Vertex, a 12-byte normal and a 4-byte use count); the constant covers the FILE and its read buffer.
inline void check_allocation_bound(std::size_t input_size)
{
    const std::size_t bound = 12 * input_size + 16384;
    if (tally.total > bound)
        fail("allocation beyond what the input can fill:",
             std::to_string(tally.total) + " bytes for " + std::to_string(input_size) + " input bytes");
}

inline void start_up()
{
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    build_tables();   // the car may be refused here: the targets rebuild the slots they use
}

// ---- what a reader must leave behind
inline void check_result(const std::string& why, const Model& m)
{
    if (!why.empty()) {
        if (why.find('\n') != std::string::npos) fail("refusal is not one line:", why);
        if (m.vertex_count != 0 || m.face_count != 0 || m.edge_count != 0 || !m.vertices.empty() ||
            !m.faces.empty() || !m.edges.empty() || !m.face_normals.empty() || !m.vertex_normals.empty())
            fail("refused input left a model behind:", why);
        return;
    }
    if (m.vertex_count < 0 || m.vertex_count > max_elements || m.face_count < 0 || m.face_count > max_elements ||
        m.edge_count < 0)
        fail("accepted counts out of range");
    if (m.vertices.size() != static_cast<std::size_t>(m.vertex_count) ||
        m.faces.size() != static_cast<std::size_t>(m.face_count) ||
        m.edges.size() != static_cast<std::size_t>(m.edge_count) || m.face_normals.size() != m.faces.size() ||
        m.vertex_normals.size() != m.vertices.size())
        fail("accepted model's arrays do not match its counts");
    auto bad = [&](std::int32_t v) { return v < 0 || v >= m.vertex_count; };
    for (const Face& f : m.faces)
        for (const FaceCorner& c : f.corners)
            if (bad(c.vertex)) fail("accepted face names a missing vertex");
    for (const Edge& e : m.edges)
        if (bad(e.vertex_a) || bad(e.vertex_b)) fail("accepted edge names a missing vertex");
}

// ---- frames: drawn into a frame between canaries, so a stray write on either side shows
inline void draw_and_check(std::int16_t slot, std::int32_t time_ms)
{
    static testing::GuardedFrame guarded;
    static constexpr std::uint32_t modes[] = {mode_points, mode_wireframe, mode_flat, mode_gouraud, mode_environment};
    for (std::uint32_t mode : modes) {
        draw_frame_at(guarded.frame(), slot, mode, time_ms, 60, true);
        if (!guarded.guards_intact()) fail("pixels written outside the frame in mode", std::to_string(mode));
    }
}

// Two poses: time 0 and a time taken from the bytes, so the run sweeps angles as it sweeps inputs.
inline std::int32_t time_from(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return static_cast<std::int32_t>(h);
}

}  // namespace pocket3d::fuzz
