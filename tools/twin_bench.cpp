// Runs one ARM twin, or its C++ reference, on the work it gets in one frame of the bust (t = 1234 ms), for
// the cycle model to measure: scripts/arm/twin-table.sh opens the measurement at twin_bench_measured's entry
// and closes it at the return, and the second run is the one reported, with the caches as the first left
// them. The inputs are made afresh before each run, outside the measurement.
//   pocket3d-twin-bench ROUTINE twin|reference     (ROUTINE as in --list)
//   pocket3d-twin-bench --list                     (name, calls per bust frame, the mode that makes them)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/twins.h"
#include "geometry/depth_order.h"
#include "geometry/reciprocal_table.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "geometry/twins.h"
#include "model/model_table.h"
#include "data/builtin.h"
#include "raster/colour_ramps.h"
#include "raster/render.h"
#include "raster/environment.h"
#include "raster/span_writers.h"
#include "raster/twins.h"

using namespace pocket3d;

#if POCKET3D_RASTER_TWINS

// The screen, named for the cycle model, which takes it as the console's uncached frame memory.
extern "C" {
// C linkage keeps the symbol unmangled, so a tool outside the program can look it up by exactly
// this name. Changing the name or moving it into the namespace would break that lookup.
std::uint16_t pocket3d_twin_bench_frame[frame_pixels];
}

namespace {

// Drawing, the prepared walks and the clear and copy calls go through this one pointer, so they
// hit the named array and no other buffer.
std::uint16_t* const frame = pocket3d_twin_bench_frame;
const std::int16_t bust = 4;
const std::int32_t time_ms = 1234;

// The inputs of one run, made by prepare(); the measured calls only read and write these.
struct Work {
    // prepare() fills just the members its routine needs; the others keep what an earlier call
    // left, so a measured branch may read only what the prepare() branch of the same name has set.
    TransformRun transform;
    RotationMatrix matrix;
    std::vector<Vec3> normals_out;
    std::vector<EnvCoord> coords_out;
    std::vector<std::uint16_t> shades_out;
    // The words sit at indices 1 to n in a buffer of n + 2, which leaves one spare entry at either
    // end. Callers therefore pass &words[1], not &words[0].
    std::vector<std::uint32_t> words;
    std::vector<std::int32_t> keys;
    std::vector<std::uint16_t> faces;
    std::vector<RowWalk> walks;
    std::vector<const std::uint16_t*> corners;   // the faces the face loop draws, by their corner indices
    // A draw_edges call consumes this run: its count and edge pointer move as edges are drawn, so
    // it has to be built again before it can be measured again.
    EdgeRun edges;
    RowWalk face_walk;
    // Holds a pointer to face_walk above, so both have to stay in the same Work object, and that
    // object must not be moved between prepare() and the measured call.
    FaceLoop loop;
    std::vector<std::uint32_t> big;
};
// Static storage keeps the addresses taken in prepare(), such as &work.face_walk, valid until
// twin_bench_measured uses them.
Work work;

Model& bust_model() { return model_table[static_cast<std::size_t>(bust)]; }
std::uint32_t vertex_count() { return static_cast<std::uint32_t>(bust_model().vertex_count); }
std::uint32_t face_count() { return static_cast<std::uint32_t>(bust_model().face_count); }

// The frame state a routine starts from: the bust drawn in the mode that calls it.
void draw_bust(std::uint32_t mode) { draw_frame_at(FrameBuffer(frame, frame_pixels), bust, mode, time_ms, 0, false); }

// The window base of order_faces for the bust's first key.
std::uint32_t depth_bias()
{
    // The first three entries are the corners of face 0, whose depth places the window for all the
    // other faces.
    const std::uint16_t* c = &bust_model().corner_vertices[0];
    // Flipping the top bit turns signed order into unsigned order, so the clamping below can work
    // on unsigned values: a signed key of 0 becomes 0x80000000.
    const std::uint32_t key = static_cast<std::uint32_t>(
        depth_key(view_vertices[c[0]].z, view_vertices[c[1]].z, view_vertices[c[2]].z)) ^ 0x80000000u;
    // Puts the key 0x8000 above the base without wrapping at either end. A key below 0x8000 gives
    // base 0, and the upper limit leaves room for a 16-bit offset, since 0xFFFF0000 + 0xFFFF is
    // the largest 32-bit value. For key 0x80000000 the base is 0x7FFF8000, returned with the top
    // bit flipped back as 0xFFFF8000, which is -0x8000 when read as signed.
    const std::uint32_t base = std::min(std::max(key, 0x8000u) - 0x8000u, 0xFFFF0000u);
    return base ^ 0x80000000u;
}

// A method's blocks, as its row walker prepares them for every face the painter's loop draws; with `depth`,
// the car's depth-tested ones (the routines do not care whose faces they walk), the corners carrying their view
// z and the depth buffer cleared.
template <class Colour, class Edges, bool depth = false>
void face_walks(const Colour& rule, std::vector<RowWalk>& walks)
{
    walks.clear();
    const Model& m = bust_model();
    typedef SpanWriter<Colour, depth> Writer;
    const Writer writer = {rule, FrameBuffer(frame, frame_pixels)};
    for (std::uint32_t j = 0; j < face_count(); ++j) {
        const std::uint16_t* corner = &m.corner_vertices[3u * face_order[j]];
        if (!painter_face_shows(corner)) continue;
        Corner c[3];
        for (int k = 0; k < 3; ++k) {
            const ScreenPoint& p = screen_points[corner[k]];
            c[k] = {p.x, p.y, p.shade, env_coords[corner[k]].u, env_coords[corner[k]].v,
                    depth ? view_vertices[corner[k]].z : 0};
        }
        const Corner *top, *middle, *bottom;
        order_corners(c, top, middle, bottom);
        RowWalk walk;
        if (RowWalker<Writer, Edges>::prepare(writer, *top, *middle, *bottom, walk)) walks.push_back(walk);
    }
    if (depth) std::fill(depth_buffer.begin(), depth_buffer.end(), 0xFFFFFFFFu);
}

struct Routine {
    const char* name;
    std::uint32_t mode;   // the bust's mode whose frame calls it; 0: none of the bust's frames
    const char* calls;    // how many calls a bust frame makes
};
const Routine routines[] = {
    {"transform_run", mode_flat, "1"},
    {"rotate_normals", mode_flat, "1 (face normals)"},
    {"packed_shades", mode_flat, "1"},
    {"shades", mode_gouraud, "1 (vertex shades)"},
    {"rotate_with_env", mode_environment, "1"},
    {"env_coords", 0, "0 (the car's environment methods)"},
    {"depth_words", mode_flat, "1"},
    {"depth_keys", 0, "0 (when a key leaves the window)"},
    {"sort_words", mode_flat, "1"},
    {"pack_words", 0, "0 (when a key leaves the window)"},
    {"unpack_words", mode_flat, "1"},
    {"draw_edges", mode_wireframe, "1"},
    {"rows_flat", mode_flat, "faces drawn"},
    {"face_flat", mode_flat, "faces drawn"},
    {"rows_flat_exact", mode_flat, "faces drawn, watertight walk"},
    {"rows_gouraud_exact", mode_gouraud, "faces drawn, watertight walk"},
    {"rows_env64_exact", mode_environment, "faces drawn, watertight walk"},
    {"face_flat_exact", mode_flat, "faces drawn, watertight walk"},
    {"rows_flat_depth", mode_flat, "0 (the car's faces drawn)"},
    {"rows_gouraud_depth", mode_gouraud, "0 (the car's faces drawn)"},
    {"rows_flat_depth_exact", mode_flat, "0 (the car's faces drawn, watertight walk)"},
    {"rows_gouraud_depth_exact", mode_gouraud, "0 (the car's faces drawn, watertight walk)"},
    {"rows_env64_depth", mode_environment, "0 (the car's faces drawn)"},
    {"rows_env64_depth_exact", mode_environment, "0 (the car's faces drawn, watertight walk)"},
    {"sorted_flat", 0, "0 (when a point may lie past 2^14)"},
    {"sorted_flat_near", mode_flat, "1"},
    {"sorted_flat_exact_near", mode_flat, "1 (watertight walk)"},
    {"sorted_gouraud", 0, "0 (when a point may lie past 2^14)"},
    {"sorted_env64", 0, "0 (when a point may lie past 2^14)"},
    {"sorted_gouraud_near", mode_gouraud, "1"},
    {"sorted_env64_near", mode_environment, "1"},
    {"sorted_gouraud_exact", 0, "0 (when a point may lie past 2^14; watertight walk)"},
    {"sorted_env64_exact", 0, "0 (when a point may lie past 2^14; watertight walk)"},
    {"sorted_gouraud_exact_near", mode_gouraud, "1 (watertight walk)"},
    {"sorted_env64_exact_near", mode_environment, "1 (watertight walk)"},
    {"clear_blocks", mode_flat, "1"},
    {"copy_blocks", 0, "0 (POCKET3D_FRAME_COPY builds: the next)"},
    {"copy_clear_blocks", 0, "1 with POCKET3D_FRAME_COPY"},
    {"clear_depth", 0, "0 (the car's filled methods: 1)"},
};

void prepare(const std::string& name)
{
    const Model& m = bust_model();
    work.matrix = build_rotation_matrix(m);
    if (name == "transform_run") {
        const Vec3 t = position_terms(m);
        const std::int32_t terms[3] = {t.x, t.y, t.z};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) work.transform.rows[r][c] = work.matrix.m[r][c];
            work.transform.rows[r][3] = terms[r];
        }
        work.transform.reciprocals = projection_reciprocals();
        work.transform.shift = 6;
        work.transform.in = &m.vertices[0];
        work.transform.view = view_vertices.data();
        work.transform.screen = screen_points.data();
        work.transform.count = vertex_count();
    } else if (name == "rotate_normals" || name == "rotate_with_env") {
        work.normals_out.assign(name == "rotate_normals" ? face_count() : vertex_count(), Vec3());
        work.coords_out.assign(vertex_count(), EnvCoord());
    } else if (name == "env_coords") {
        work.coords_out.assign(vertex_count(), EnvCoord());
    } else if (name == "shades" || name == "packed_shades") {
        work.shades_out.assign(name == "shades" ? 6 * vertex_count() : face_count() + 2, 0);
    } else if (name == "depth_words" || name == "depth_keys" || name == "sort_words" || name == "pack_words" ||
               name == "unpack_words") {
        const std::uint32_t n = face_count();
        work.words.assign(n + 2, 0);
        work.keys.assign(n, 0);
        work.faces.assign(n + 2, 0);
        // The words as depth_words leaves them, sorted for the way back.
        depth_words_reference(&work.words[1], &m.corner_vertices[0], &view_vertices[0].z, static_cast<std::int32_t>(n),
                              depth_bias());
        if (name == "unpack_words") sort_words_reference(&work.words[1], &work.words[n]);
        if (name == "pack_words") unpack_words_reference(&work.words[1], &work.keys[0], &work.faces[0], n / 4, depth_bias());
    } else if (name == "draw_edges") {
        const std::int32_t count = m.edge_count;
        const EdgeRun run = {&m.edges[0] + count, static_cast<std::uint32_t>(count), screen_points.data(), frame,
                             reciprocal_table.data() - recip_min};
        work.edges = run;
    } else if (name == "rows_flat") {
        face_walks<FlatColour, ReciprocalEdges>(FlatColour{0x7BEF}, work.walks);
    } else if (name == "face_flat" || name == "face_flat_exact") {
        work.corners.clear();
        for (std::uint32_t j = 0; j < face_count(); ++j) {
            const std::uint16_t* corner = &m.corner_vertices[3u * face_order[j]];
            if (painter_face_shows(corner)) work.corners.push_back(corner);
        }
        RowWalk walk = RowWalk();
        walk.recip = &reciprocal_table[static_cast<std::size_t>(-recip_min)];
        walk.colour = 0x7BEF7BEFu;
        walk.frame = frame;
        walk.points = screen_points.data();
        work.face_walk = walk;
    } else if (name == "rows_flat_exact") {
        face_walks<FlatColour, WatertightEdges>(FlatColour{0x7BEF}, work.walks);
    } else if (name == "rows_gouraud_exact") {
        face_walks<GouraudColour, WatertightEdges>(GouraudColour{&shade_ramp}, work.walks);
    } else if (name == "rows_env64_exact") {
        face_walks<Env64Colour, WatertightEdges>(Env64Colour{data::env_texture.data()}, work.walks);
    } else if (name == "rows_flat_depth") {
        face_walks<FlatColour, ReciprocalEdges, true>(FlatColour{0x7BEF}, work.walks);
    } else if (name == "rows_gouraud_depth") {
        face_walks<GouraudColour, ReciprocalEdges, true>(GouraudColour{&shade_ramp}, work.walks);
    } else if (name == "rows_flat_depth_exact") {
        face_walks<FlatColour, WatertightEdges, true>(FlatColour{0x7BEF}, work.walks);
    } else if (name == "rows_gouraud_depth_exact") {
        face_walks<GouraudColour, WatertightEdges, true>(GouraudColour{&shade_ramp}, work.walks);
    } else if (name == "rows_env64_depth") {
        face_walks<Env64Colour, ReciprocalEdges, true>(Env64Colour{data::env_texture.data()}, work.walks);
    } else if (name == "rows_env64_depth_exact") {
        face_walks<Env64Colour, WatertightEdges, true>(Env64Colour{data::env_texture.data()}, work.walks);
    } else if (name.compare(0, 6, "sorted") == 0) {
        RowWalk walk = RowWalk();
        walk.recip = &reciprocal_table[static_cast<std::size_t>(-recip_min)];
        walk.table = name.compare(0, 14, "sorted_gouraud") == 0 ? shade_ramp.data() : data::env_texture.data();
        const bool flat = name.compare(0, 11, "sorted_flat") == 0;
        walk.frame = frame;
        walk.points = screen_points.data();
        walk.coords = env_coords.data();
        work.face_walk = walk;
        const FaceLoop loop = {face_order.data(), face_count(), &m.corner_vertices[0], screen_points.data(),
                               &work.face_walk, flat ? face_shades.data() : nullptr,
                               flat ? &bust_model().faces[0] : nullptr, flat ? shade_ramp.data() : nullptr};
        work.loop = loop;
    } else if (name == "clear_blocks" || name == "copy_blocks" || name == "copy_clear_blocks") {
        work.big.assign(frame_bytes / 4, 1);
    }
}

}  // namespace

// The measured calls: everything between its entry and its return is the routine's.
extern "C" __attribute__((noinline)) void twin_bench_measured(const char* routine, bool twin)
{
    const std::string name = routine;
    const Model& m = bust_model();
    Work& w = work;
    if (name == "transform_run") {
        twin ? pocket3d_transform_run(&w.transform) : transform_run_reference(&w.transform);
    } else if (name == "rotate_normals") {
        twin ? pocket3d_rotate_normals(&m.face_normals[0], &w.normals_out[0], face_count(), &w.matrix)
             : rotate_normals_reference(&m.face_normals[0], &w.normals_out[0], face_count(), &w.matrix);
    } else if (name == "rotate_with_env") {
        twin ? pocket3d_rotate_with_env(&m.vertex_normals[0], &w.normals_out[0], &w.coords_out[0], vertex_count(), &w.matrix)
             : rotate_with_env_reference(&m.vertex_normals[0], &w.normals_out[0], &w.coords_out[0], vertex_count(), &w.matrix);
    } else if (name == "env_coords") {
        twin ? pocket3d_env_coords(view_vertex_normals.data(), &w.coords_out[0], vertex_count() / 2)
             : env_coords_reference(view_vertex_normals.data(), &w.coords_out[0], vertex_count() / 2);
    } else if (name == "shades") {
        twin ? pocket3d_shades(&view_vertex_normals[0].z, &w.shades_out[0], vertex_count() / 2, 12)
             : shades_reference(&view_vertex_normals[0].z, &w.shades_out[0], vertex_count() / 2, 12);
    } else if (name == "packed_shades") {
        twin ? pocket3d_packed_shades(&view_face_normals[0].z, &w.shades_out[0], face_count() / 2)
             : packed_shades_reference(&view_face_normals[0].z, &w.shades_out[0], face_count() / 2);
    } else if (name == "depth_words") {
        const std::int32_t n = static_cast<std::int32_t>(face_count());
        twin ? pocket3d_depth_words(&w.words[1], &m.corner_vertices[0], &view_vertices[0].z, n, depth_bias())
             : depth_words_reference(&w.words[1], &m.corner_vertices[0], &view_vertices[0].z, n, depth_bias());
    } else if (name == "depth_keys") {
        const std::int32_t n = static_cast<std::int32_t>(face_count());
        twin ? pocket3d_depth_keys(&w.keys[0], &w.faces[0], &m.corner_vertices[0], &view_vertices[0].z, n)
             : depth_keys_reference(&w.keys[0], &w.faces[0], &m.corner_vertices[0], &view_vertices[0].z, n);
    } else if (name == "sort_words") {
        twin ? pocket3d_sort_words(&w.words[1], &w.words[face_count()])
             : sort_words_reference(&w.words[1], &w.words[face_count()]);
    } else if (name == "pack_words") {
        twin ? (void)pocket3d_pack_words(&w.words[1], &w.keys[0], &w.faces[0], face_count() / 4, depth_bias())
             : (void)pack_words_reference(&w.words[1], &w.keys[0], &w.faces[0], face_count() / 4, depth_bias());
    } else if (name == "unpack_words") {
        twin ? pocket3d_unpack_words(&w.words[1], &w.keys[0], &w.faces[0], face_count() / 4, depth_bias())
             : unpack_words_reference(&w.words[1], &w.keys[0], &w.faces[0], face_count() / 4, depth_bias());
    } else if (name == "draw_edges") {
        // The bust's far edges, if any, are left out on both sides.
        while (w.edges.count != 0) {
            twin ? pocket3d_draw_edges(&w.edges) : draw_edges_reference(&w.edges);
            if (w.edges.count != 0) --w.edges.edge, --w.edges.count;
        }
    } else if (name == "rows_flat") {
        for (std::size_t i = 0; i < w.walks.size(); ++i)
            twin ? pocket3d_rows_flat(&w.walks[i]) : rows_flat_reference(&w.walks[i]);
    } else if (name == "face_flat") {
        for (std::size_t i = 0; i < w.corners.size(); ++i)
            twin ? pocket3d_face_flat(&w.face_walk, w.corners[i]) : face_flat_reference(&w.face_walk, w.corners[i]);
    } else if (name == "face_flat_exact") {
        for (std::size_t i = 0; i < w.corners.size(); ++i)
            twin ? pocket3d_face_flat_exact(&w.face_walk, w.corners[i])
                 : face_flat_exact_reference(&w.face_walk, w.corners[i]);
    } else if (name == "rows_flat_exact") {
        for (std::size_t i = 0; i < w.walks.size(); ++i)
            twin ? pocket3d_rows_flat_exact(&w.walks[i]) : rows_flat_exact_reference(&w.walks[i]);
    } else if (name == "rows_gouraud_exact") {
        for (std::size_t i = 0; i < w.walks.size(); ++i)
            twin ? pocket3d_rows_gouraud_exact(&w.walks[i]) : rows_gouraud_exact_reference(&w.walks[i]);
    } else if (name == "rows_env64_exact") {
        for (std::size_t i = 0; i < w.walks.size(); ++i)
            twin ? pocket3d_rows_env64_exact(&w.walks[i]) : rows_env64_exact_reference(&w.walks[i]);
    } else if (name == "rows_flat_depth") {
        for (std::size_t i = 0; i < w.walks.size(); ++i)
            twin ? pocket3d_rows_flat_depth(&w.walks[i]) : rows_flat_depth_reference(&w.walks[i]);
    } else if (name == "rows_gouraud_depth") {
        for (std::size_t i = 0; i < w.walks.size(); ++i)
            twin ? pocket3d_rows_gouraud_depth(&w.walks[i]) : rows_gouraud_depth_reference(&w.walks[i]);
    } else if (name == "rows_flat_depth_exact") {
        for (std::size_t i = 0; i < w.walks.size(); ++i)
            twin ? pocket3d_rows_flat_depth_exact(&w.walks[i]) : rows_flat_depth_exact_reference(&w.walks[i]);
    } else if (name == "rows_gouraud_depth_exact") {
        for (std::size_t i = 0; i < w.walks.size(); ++i)
            twin ? pocket3d_rows_gouraud_depth_exact(&w.walks[i]) : rows_gouraud_depth_exact_reference(&w.walks[i]);
    } else if (name == "rows_env64_depth") {
        for (std::size_t i = 0; i < w.walks.size(); ++i)
            twin ? pocket3d_rows_env64_depth(&w.walks[i]) : rows_env64_depth_reference(&w.walks[i]);
    } else if (name == "rows_env64_depth_exact") {
        for (std::size_t i = 0; i < w.walks.size(); ++i)
            twin ? pocket3d_rows_env64_depth_exact(&w.walks[i]) : rows_env64_depth_exact_reference(&w.walks[i]);
    } else if (name == "sorted_flat") {
        twin ? pocket3d_sorted_flat(&w.loop) : sorted_flat_reference(&w.loop);
    } else if (name == "sorted_flat_near") {
        twin ? pocket3d_sorted_flat_near(&w.loop) : sorted_flat_reference(&w.loop);
    } else if (name == "sorted_flat_exact_near") {
        twin ? pocket3d_sorted_flat_exact_near(&w.loop) : sorted_flat_exact_reference(&w.loop);
    } else if (name == "sorted_gouraud") {
        twin ? pocket3d_sorted_gouraud(&w.loop) : sorted_gouraud_reference(&w.loop);
    } else if (name == "sorted_env64") {
        twin ? pocket3d_sorted_env64(&w.loop) : sorted_env64_reference(&w.loop);
    } else if (name == "sorted_gouraud_near") {
        twin ? pocket3d_sorted_gouraud_near(&w.loop) : sorted_gouraud_reference(&w.loop);
    } else if (name == "sorted_env64_near") {
        twin ? pocket3d_sorted_env64_near(&w.loop) : sorted_env64_reference(&w.loop);
    } else if (name == "sorted_gouraud_exact") {
        twin ? pocket3d_sorted_gouraud_exact(&w.loop) : sorted_gouraud_exact_reference(&w.loop);
    } else if (name == "sorted_env64_exact") {
        twin ? pocket3d_sorted_env64_exact(&w.loop) : sorted_env64_exact_reference(&w.loop);
    } else if (name == "sorted_gouraud_exact_near") {
        twin ? pocket3d_sorted_gouraud_exact_near(&w.loop) : sorted_gouraud_exact_reference(&w.loop);
    } else if (name == "sorted_env64_exact_near") {
        twin ? pocket3d_sorted_env64_exact_near(&w.loop) : sorted_env64_exact_reference(&w.loop);
    } else if (name == "clear_blocks") {
        std::uint32_t* const screen = reinterpret_cast<std::uint32_t*>(frame);
        twin ? pocket3d_clear_blocks(screen, screen + frame_bytes / 4) : clear_blocks_reference(screen, screen + frame_bytes / 4);
    } else if (name == "copy_clear_blocks") {
        twin ? pocket3d_copy_clear_blocks(reinterpret_cast<std::uint32_t*>(frame), &w.big[0], &w.big[0] + w.big.size())
             : copy_clear_blocks_reference(reinterpret_cast<std::uint32_t*>(frame), &w.big[0], &w.big[0] + w.big.size());
    } else if (name == "clear_depth") {
        twin ? pocket3d_clear_depth(depth_buffer.data(), depth_buffer.data() + frame_pixels)
             : clear_depth_reference(depth_buffer.data(), depth_buffer.data() + frame_pixels);
    } else if (name == "copy_blocks") {
        twin ? pocket3d_copy_blocks(reinterpret_cast<std::uint32_t*>(frame), &w.big[0], &w.big[0] + w.big.size())
             : copy_blocks_reference(reinterpret_cast<std::uint32_t*>(frame), &w.big[0], &w.big[0] + w.big.size());
    }
}

int main(int argc, char** argv)
{
    build_tables();   // the bust is built in; the car file, wherever it is, does not matter here
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Routine& r : routines) std::printf("%s\t%s\t%u\n", r.name, r.calls, r.mode);
        return 0;
    }
    const Routine* routine = 0;
    for (const Routine& r : routines)
        if (argc == 3 && std::string(argv[1]) == r.name) routine = &r;
    if (!routine || (std::string(argv[2]) != "twin" && std::string(argv[2]) != "reference")) {
        std::fprintf(stderr, "usage: pocket3d-twin-bench ROUTINE twin|reference, or --list\n");
        return 2;
    }
    const bool twin = std::string(argv[2]) == "twin";
    // Twice: the second run is the one measured, with the caches as a previous frame's run left them.
    for (int run = 0; run < 2; ++run) {
        draw_bust(routine->mode ? routine->mode : static_cast<std::uint32_t>(mode_environment));
        prepare(routine->name);
        twin_bench_measured(routine->name, twin);
    }
    if (std::string(routine->name).compare(0, 5, "rows_") == 0) std::printf("calls %zu\n", work.walks.size());
    if (std::string(routine->name).compare(0, 9, "face_flat") == 0) std::printf("calls %zu\n", work.corners.size());
    return 0;
}

#else

int main()
{
    // Builds without the twins still give a runnable program, which reports through stderr and the
    // same exit status 2 as a usage error.
    std::fprintf(stderr, "pocket3d-twin-bench: no ARM twins on this CPU\n");
    return 2;
}

#endif
