// The row loops of the painter's flat, Gouraud and 64x64 environment writers in ARM assembly
// (raster/rows_arm.S), and the block they share with the C++ walker. The C++ walk stays the reference: the
// routines reproduce its spans and pixels exactly.
#pragma once

#include <stddef.h>

#include "data/basic_types.h"

namespace pocket3d {

#if defined(__arm__)
const bool arm_row_walkers = true;
#else
const bool arm_row_walkers = false;
#endif

// values: the long edge's per-row steps, the short edge's, then both edges at the first row, each as x and
// the carried values: x, shade for Gouraud; x, u, v for the environment map; x alone for flat. The routines
// keep the edges in registers and load the steps with one ldm per row.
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
    const void* points;      // screen points (12-byte records x, y, shade) for the faces given by index
    const void* coords;      // environment coordinates (8-byte records u, v) likewise
};
// The offsets rows_arm.S uses (32-bit pointers there).
typedef char row_walk_layout_matches_the_assembly[sizeof(CompileCheck<
    !arm_row_walkers || (offsetof(RowWalk, row) == 48 && offsetof(RowWalk, end) == 52 &&
                         offsetof(RowWalk, recip) == 56 && offsetof(RowWalk, table) == 60 &&
                         offsetof(RowWalk, colour) == 64 && offsetof(RowWalk, next_end) == 68 &&
                         offsetof(RowWalk, second) == 72 && offsetof(RowWalk, frame) == 96 &&
                         offsetof(RowWalk, points) == 100 && offsetof(RowWalk, coords) == 104 &&
                         sizeof(RowWalk) == 108)>)];

// The painter's face loop as the assembly runs it: faces order[0..count-1], each by its three corner
// indices at corners + 3 * face, drawn through walk (set up for the faces given by index).
struct FaceLoop {
    const uint16_t* order;
    uint32_t count;
    const uint16_t* corners;
    const void* points;
    RowWalk* walk;
};
typedef char face_loop_layout_matches_the_assembly[sizeof(CompileCheck<
    !arm_row_walkers || (offsetof(FaceLoop, count) == 4 && offsetof(FaceLoop, corners) == 8 &&
                         offsetof(FaceLoop, points) == 12 && offsetof(FaceLoop, walk) == 16)>)];

extern "C" {
// Rows first..last-1 of one half, walk.row < walk.end, both within the frame; then, when walk.next_end is
// not walk.end, the rows up to next_end with the short edge and its steps from walk.second.
void pocket3d_rows_flat(RowWalk* walk);
void pocket3d_rows_gouraud(RowWalk* walk);
void pocket3d_rows_env64(RowWalk* walk);
// A whole face of the painter's Gouraud method: its corners' three indices into walk.points; walk.frame,
// recip and table set.
void pocket3d_face_gouraud(RowWalk* walk, const uint16_t* corner);
// The same for the 64x64 environment map, u and v from walk.coords.
void pocket3d_face_env64(RowWalk* walk, const uint16_t* corner);
// The whole face loop of the painter's Gouraud and 64x64 environment methods.
void pocket3d_sorted_gouraud(const FaceLoop* loop);
void pocket3d_sorted_env64(const FaceLoop* loop);
// The facing test for faces with a corner beyond +-2^14 pixels (64-bit products), 1 when clockwise.
int pocket3d_clockwise_far(const uint16_t* corner);
// 65536 / dy for the edges taller than the reciprocal table, dy unsigned.
uint32_t pocket3d_edge_recip(uint32_t dy);
// 65536 / d for the spans wider than the reciprocal table (d >= 2048): the routines call it instead of a
// division helper, whose name differs between the console's ABIs.
int32_t pocket3d_wide_recip(int32_t d);
}

}  // namespace pocket3d
