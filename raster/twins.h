// The raster layer's ARM twins: routines in ARM assembly for the console, each in a .S file named after the
// C++ file it stands in for, and each held to the C++ reference declared beside it here, which it must equal
// on every input. This header is the one place the layer chooses between them: the twins are built for ARM
// state; every other CPU runs the C++ (the tests hold the references to the layer's own rules there).
#pragma once

#include <stddef.h>

#include "data/records.h"
#include "geometry/transform.h"
#include "raster/environment.h"

#if defined(__arm__) && !defined(__thumb__)
#define POCKET3D_RASTER_TWINS 1
#else
#define POCKET3D_RASTER_TWINS 0
#endif

namespace pocket3d {

const bool raster_twins = POCKET3D_RASTER_TWINS != 0;

// ---- environment_arm.S: the environment coordinates
// u, v = env_coordinate of x, y for 2 * pairs normals; pairs >= 1.
void env_coords_reference(const Vec3* normals, EnvCoord* out, uint32_t pairs);
// out[i] = r * in[i] and env[i] the coordinates of out[i], for i < count; count >= 1.
void rotate_with_env_reference(const Vec3* in, Vec3* out, EnvCoord* env, uint32_t count, const RotationMatrix* r);

// ---- lines_arm.S: the wireframe's edges
// The edges edge[-1], edge[-2], ... (count of them, the last first), each a line from points[vertex_a] to
// points[vertex_b] (indices taken modulo 2^16) in its colour's low 16 bits, by the 32-bit stepper: a line
// whose first end lies within 2^18 of the origin and whose major-axis length is at most 2047. An edge
// outside that is handed back: the run returns with edge one past it and count still counting it, and
// draw_wireframe draws it the far way and calls again.
struct EdgeRun {
    const Edge* edge;          // one past the next edge to draw
    uint32_t count;            // edges left; nonzero on return when edge[-1] needs the far path
    const ScreenPoint* points;
    uint16_t* frame;           // the frame's first pixel (frame_pixels of them)
    const int32_t* recips;     // the reciprocal table, indexed by the difference itself (-2048..2047)
};
typedef char edge_run_matches_the_assembly[sizeof(
    CompileCheck<!raster_twins || (sizeof(EdgeRun) == 20 && sizeof(Edge) == 12 && sizeof(ScreenPoint) == 12)>)];
void draw_edges_reference(EdgeRun* run);

// ---- face_loops_arm.S: the painter's face loops, face set-up and row loops
// values: the long edge's per-row steps, the short edge's, then both edges at the first row, each as x and
// the carried values: x, shade for Gouraud; x, u, v for the environment map; x alone for flat. The routines
// keep the edges in registers and load the steps with one ldm per row; they use the block as scratch.
struct RowWalk {
    int32_t values[12];
    uint16_t* row;           // frame row of the first walked row (one below it)
    uint16_t* end;           // frame row one past the last walked row's
    const int32_t* recip;    // the reciprocal table's entry for d = 0
    const uint16_t* table;   // texture or colour ramp
    uint32_t colour;         // the flat colour in both halves
    uint16_t* next_end;      // end of the lower half when both are walked, else end
    int32_t second[6];       // the lower half's short edge at its first row, then its steps, as in values
    uint16_t* frame;         // the frame's first pixel
    const void* points;      // screen_points' data (12-byte records x, y, shade) for the faces given by index
    const void* coords;      // env_coords' data (8-byte records u, v) likewise
    // The watertight walk's blocks (the rows_*_exact routines): x is a whole pixel in values and second, and its
    // step the quotient of the edge's run by its height; each edge also keeps e = remainder - height, below 0,
    // and adds its remainder step every row, carrying a pixel when e reaches 0 (heights below 2^31).
    int32_t exact[6];        // e of the long and the short edge, then remainder step and height of each
    int32_t second_exact[2]; // the lower half's short edge: its remainder step and height (its e starts at -height)
    uint32_t* depth;         // the depth-tested rows' depth buffer, one word per pixel of frame
    // The depth-tested environment rows' edges (x, u, v, z each) overflow values and second: their blocks are here,
    // laid out the same way (the two edges' steps, then the two edges; the lower half's edge, then its steps).
    int32_t wide[16];
    int32_t wide_second[8];
};
// The offsets face_loops_arm.S uses (32-bit pointers there).
typedef char row_walk_layout_matches_the_assembly[sizeof(CompileCheck<
    !raster_twins || (offsetof(RowWalk, row) == 48 && offsetof(RowWalk, end) == 52 &&
                      offsetof(RowWalk, recip) == 56 && offsetof(RowWalk, table) == 60 &&
                      offsetof(RowWalk, colour) == 64 && offsetof(RowWalk, next_end) == 68 &&
                      offsetof(RowWalk, second) == 72 && offsetof(RowWalk, frame) == 96 &&
                      offsetof(RowWalk, points) == 100 && offsetof(RowWalk, coords) == 104 &&
                      offsetof(RowWalk, exact) == 108 && offsetof(RowWalk, second_exact) == 132 &&
                      offsetof(RowWalk, depth) == 140 && offsetof(RowWalk, wide) == 144 &&
                      offsetof(RowWalk, wide_second) == 208 && sizeof(RowWalk) == 240)>)];

// The painter's face loop as the assembly runs it: faces order[0..count-1], each by its three corner
// indices at corners + 3 * face, drawn through walk (set up for the faces given by index).
struct FaceLoop {
    const uint16_t* order;
    uint32_t count;
    const uint16_t* corners;
    const void* points;      // screen_points' data
    RowWalk* walk;
    // The flat faces' loop only: each face that runs clockwise gets its shade from shades in its record's shade
    // field (faces), and a drawn one its colour ramp[min(shade, 255)] in walk->colour, both halves.
    const uint16_t* shades;
    Face* faces;
    const uint16_t* ramp;
};
typedef char face_loop_layout_matches_the_assembly[sizeof(CompileCheck<
    !raster_twins || (offsetof(FaceLoop, count) == 4 && offsetof(FaceLoop, corners) == 8 &&
                      offsetof(FaceLoop, points) == 12 && offsetof(FaceLoop, walk) == 16 &&
                      offsetof(FaceLoop, shades) == 20 && offsetof(FaceLoop, faces) == 24 &&
                      offsetof(FaceLoop, ramp) == 28 && sizeof(Face) == 44 && offsetof(Face, shade) == 36)>)];

// Rows of one face as the C++ walk draws them: walk.row < walk.end within the frame, the rows up to end from
// the edges in values; then, when next_end is not end, the rows up to next_end with the short edge and its
// steps from second. Flat: colour's low half; Gouraud: table is the ramp; environment: a 64x64 texture.
void rows_flat_reference(RowWalk* walk);
void rows_gouraud_reference(RowWalk* walk);
void rows_env64_reference(RowWalk* walk);
// The same rows by the watertight walk's blocks: x whole and stepped exactly (exact, second_exact above).
void rows_flat_exact_reference(RowWalk* walk);
void rows_gouraud_exact_reference(RowWalk* walk);
void rows_env64_exact_reference(RowWalk* walk);
// The car's depth-tested Gouraud rows: as rows_gouraud_reference, each edge and step carrying z after the shade
// (x, shade, z), and each pixel written, with its z into the depth buffer, only where its z (unsigned) is below
// the word there. The reference tests and writes depth_buffer; the twin walk.depth (depth_buffer's data).
void rows_gouraud_depth_reference(RowWalk* walk);
// The same for the flat rows (x, z): colour's low half where the depth test passes.
void rows_flat_depth_reference(RowWalk* walk);
// The same for the 64x64 environment map (x, u, v, z), its blocks in wide and wide_second.
void rows_env64_depth_reference(RowWalk* walk);
// The same depth-tested rows by the watertight walk's blocks: x whole and stepped exactly, as the _exact rows.
void rows_gouraud_depth_exact_reference(RowWalk* walk);
void rows_flat_depth_exact_reference(RowWalk* walk);
void rows_env64_depth_exact_reference(RowWalk* walk);
// A whole face of the painter's flat, Gouraud or 64x64 environment method, by its corners' three indices into
// walk.points (u and v from walk.coords): rasterize_triangle's set-up and walk; walk.frame, recip and table
// (flat: colour, both halves) set.
void face_flat_reference(RowWalk* walk, const uint16_t* corner);
void face_gouraud_reference(RowWalk* walk, const uint16_t* corner);
void face_env64_reference(RowWalk* walk, const uint16_t* corner);
// The same faces by the watertight walk (rasterize_triangle<WatertightEdges>).
void face_flat_exact_reference(RowWalk* walk, const uint16_t* corner);
void face_gouraud_exact_reference(RowWalk* walk, const uint16_t* corner);
void face_env64_exact_reference(RowWalk* walk, const uint16_t* corner);
// The painter's whole face loop for those methods: each face the facing and guard tests let through.
void sorted_flat_reference(const FaceLoop* loop);
void sorted_flat_exact_reference(const FaceLoop* loop);
void sorted_gouraud_reference(const FaceLoop* loop);
void sorted_env64_reference(const FaceLoop* loop);
void sorted_gouraud_exact_reference(const FaceLoop* loop);
void sorted_env64_exact_reference(const FaceLoop* loop);
// Words p..end-1 set to all ones, the depth buffer's cleared value; end - p a positive multiple of 8.
void clear_depth_reference(uint32_t* p, uint32_t* end);

}  // namespace pocket3d

// The twins, each with its reference's contract. Declared on every CPU, called only where built.
extern "C" {
void pocket3d_env_coords(const pocket3d::Vec3* normals, pocket3d::EnvCoord* out, uint32_t pairs);
void pocket3d_rotate_with_env(const pocket3d::Vec3* in, pocket3d::Vec3* out, pocket3d::EnvCoord* env,
                              uint32_t count, const pocket3d::RotationMatrix* r);
void pocket3d_draw_edges(pocket3d::EdgeRun* run);
void pocket3d_rows_flat(pocket3d::RowWalk* walk);
void pocket3d_rows_gouraud(pocket3d::RowWalk* walk);
void pocket3d_rows_env64(pocket3d::RowWalk* walk);
void pocket3d_rows_flat_exact(pocket3d::RowWalk* walk);
void pocket3d_rows_gouraud_exact(pocket3d::RowWalk* walk);
void pocket3d_rows_env64_exact(pocket3d::RowWalk* walk);
void pocket3d_rows_gouraud_depth(pocket3d::RowWalk* walk);
void pocket3d_rows_flat_depth(pocket3d::RowWalk* walk);
void pocket3d_rows_env64_depth(pocket3d::RowWalk* walk);
void pocket3d_rows_gouraud_depth_exact(pocket3d::RowWalk* walk);
void pocket3d_rows_flat_depth_exact(pocket3d::RowWalk* walk);
void pocket3d_rows_env64_depth_exact(pocket3d::RowWalk* walk);
void pocket3d_face_flat(pocket3d::RowWalk* walk, const uint16_t* corner);
void pocket3d_face_gouraud(pocket3d::RowWalk* walk, const uint16_t* corner);
void pocket3d_face_env64(pocket3d::RowWalk* walk, const uint16_t* corner);
void pocket3d_face_flat_exact(pocket3d::RowWalk* walk, const uint16_t* corner);
void pocket3d_face_gouraud_exact(pocket3d::RowWalk* walk, const uint16_t* corner);
void pocket3d_face_env64_exact(pocket3d::RowWalk* walk, const uint16_t* corner);
void pocket3d_sorted_flat(const pocket3d::FaceLoop* loop);
void pocket3d_sorted_gouraud(const pocket3d::FaceLoop* loop);
void pocket3d_sorted_env64(const pocket3d::FaceLoop* loop);
// The same loops for faces whose every corner lies within -2^14..2^14-1 in x and y (what transform_model
// returns), without the range test before the facing test's 32-bit products.
void pocket3d_sorted_flat_near(const pocket3d::FaceLoop* loop);
void pocket3d_sorted_gouraud_near(const pocket3d::FaceLoop* loop);
void pocket3d_sorted_env64_near(const pocket3d::FaceLoop* loop);
// The watertight walk's loops, the same ways.
void pocket3d_sorted_flat_exact(const pocket3d::FaceLoop* loop);
void pocket3d_sorted_flat_exact_near(const pocket3d::FaceLoop* loop);
void pocket3d_sorted_gouraud_exact(const pocket3d::FaceLoop* loop);
void pocket3d_sorted_env64_exact(const pocket3d::FaceLoop* loop);
void pocket3d_sorted_gouraud_exact_near(const pocket3d::FaceLoop* loop);
void pocket3d_sorted_env64_exact_near(const pocket3d::FaceLoop* loop);
void pocket3d_clear_depth(uint32_t* p, uint32_t* end);

// What the twins call back in C++ (face_loops.cpp), for the rare cases: the facing test of a face with a
// corner beyond +-2^14 pixels (64-bit products), 1 when clockwise; 65536 / dy for the edges taller than the
// reciprocal table (dy unsigned); 65536 / d for the spans wider than it (d >= 2048, unsigned: the watertight
// walk's ends may lie 2^31 or more apart), instead of a division helper, whose name differs between the console's
// ABIs.
int pocket3d_clockwise_far(const uint16_t* corner);
uint32_t pocket3d_edge_recip(uint32_t dy);
int32_t pocket3d_wide_recip(uint32_t d);
// The watertight walk's faces the assembly's set-up leaves (an edge of 2048 rows or more, corners 2^15 pixels or
// more apart in x, or an edge entered at row -1 whose remainders sum to 2^16 or more on the way): set up in C++
// and walked by the _exact row loops, as RowWalker<..., WatertightEdges> does.
void pocket3d_face_flat_exact_far(pocket3d::RowWalk* walk, const uint16_t* corner);
void pocket3d_face_gouraud_exact_far(pocket3d::RowWalk* walk, const uint16_t* corner);
void pocket3d_face_env64_exact_far(pocket3d::RowWalk* walk, const uint16_t* corner);
}
