// The geometry layer's ARM twins: routines in ARM assembly for the console, each in a .S file named after the
// C++ file it stands in for, and each held to the C++ reference declared beside it here, which it must equal
// on every input. This header is the one place the layer chooses between them: the twins are built for ARM
// state; every other CPU runs the C++ (the tests hold the references to the layer's own rules there).
#pragma once

#include "data/records.h"
#include "geometry/transform.h"

#if defined(__arm__) && !defined(__thumb__)
#define POCKET3D_GEOMETRY_TWINS 1
#else
#define POCKET3D_GEOMETRY_TWINS 0
#endif

namespace pocket3d {

const bool geometry_twins = POCKET3D_GEOMETRY_TWINS != 0;

// The console packs two face shades into one word store, the first at the lower address.
#if defined(__ARMEB__)
const bool little_endian = false;
#else
const bool little_endian = true;
#endif

// ---- transform_arm.S: transform_model's pass over the vertices
// Rotated, translated (rows[r][3] is the translation of coordinate r) and projected with one reciprocal of z
// for both coordinates, as projection_quotient finds it. A vertex whose view z is 0 or less keeps its screen
// point. A vertex the reciprocal does not settle (z < 1024, or a quotient of 512 or more) is handed back: its
// view vertex is written, its screen point is not, and in, view and screen point at it with count still
// counting it; transform_model finishes it in C++ and calls again. shift holds the octave s of the last z
// divided (z >> s in 1024..2047), stepped only when a z leaves it; it is written back when it moves.
struct TransformRun {
    int32_t rows[3][4];              // matrix row r, then the translation of coordinate r
    const uint32_t* reciprocals;     // floor(2^32 / (t + 1)) at t - 1024, t = 1024..2047
    uint32_t shift;
    const Vertex* in;                // the next vertex, its view vertex and its screen point
    ViewVertex* view;
    ScreenPoint* screen;
    uint32_t count;                  // vertices left; nonzero on return when `in` needs the C++ path
};
typedef char transform_run_matches_the_assembly[sizeof(
    CompileCheck<!geometry_twins || (sizeof(TransformRun) == 72 && sizeof(Vertex) == 16 &&
                                     sizeof(ViewVertex) == 12 && sizeof(ScreenPoint) == 12)>)];
void transform_run_reference(TransformRun* run);
// The table the pass reads, filled by build_projection_reciprocals at start-up.
const uint32_t* projection_reciprocals();

// ---- shading_arm.S: normals and shades
// out[i] = r * in[i] for i < count (count may be 0), 32-bit wrapping.
void rotate_normals_reference(const Vec3* in, Vec3* out, uint32_t count, const RotationMatrix* r);
// shade_of(z) of 2 * pairs values 12 bytes apart from first_z, each stored as a halfword `stride` bytes
// after the previous one; pairs >= 1.
void shades_reference(const int32_t* first_z, uint16_t* out, uint32_t pairs, uint32_t stride);
// The same with stride 2 into a word-aligned out, two shades a word store (little-endian only).
void packed_shades_reference(const int32_t* first_z, uint16_t* out, uint32_t pairs);

// ---- depth_order_arm.S: the depth keys and the narrow words' sort
// keys[f] = depth_key of faces 0..count-1 (corner indices at corners + 3 f, view_z the z of vertex 0, 12 bytes
// a vertex), faces[f] = f; count >= 1.
void depth_keys_reference(int32_t* keys, uint16_t* faces, const uint16_t* corners, const int32_t* view_z,
                          int32_t count);
// The Hoare quicksort of first..last (inclusive, first < last) by the words' high halves, the exchanges of
// the layer's own sort; the twin reads the word before first and the word after last.
void sort_words_reference(uint32_t* first, uint32_t* last);
// Four positions a group: out = ((key - bias) << 16) | face, faces word-aligned; returns every key - bias ORed.
uint32_t pack_words_reference(uint32_t* out, const int32_t* keys, const uint16_t* faces, uint32_t groups,
                              uint32_t bias);
// The way back: key = (word >> 16) + bias, face = the low half; four positions a group, faces word-aligned.
void unpack_words_reference(const uint32_t* in, int32_t* keys, uint16_t* faces, uint32_t groups, uint32_t bias);
// The keys of depth_keys_reference straight into narrow words ((key - bias) << 16) | f; returns every
// key - bias ORed together; count >= 1.
uint32_t depth_words_reference(uint32_t* words, const uint16_t* corners, const int32_t* view_z, int32_t count,
                               uint32_t bias);

}  // namespace pocket3d

// The twins, each with its reference's contract. Declared on every CPU, called only where built.
extern "C" {
void pocket3d_transform_run(pocket3d::TransformRun* run);
void pocket3d_rotate_normals(const pocket3d::Vec3* in, pocket3d::Vec3* out, uint32_t count,
                             const pocket3d::RotationMatrix* r);
void pocket3d_shades(const int32_t* first_z, uint16_t* out, uint32_t pairs, uint32_t stride);
void pocket3d_packed_shades(const int32_t* first_z, uint16_t* out, uint32_t pairs);
void pocket3d_depth_keys(int32_t* keys, uint16_t* faces, const uint16_t* corners, const int32_t* view_z,
                         int32_t count);
void pocket3d_sort_words(uint32_t* first, uint32_t* last);
uint32_t pocket3d_pack_words(uint32_t* out, const int32_t* keys, const uint16_t* faces, uint32_t groups,
                             uint32_t bias);
void pocket3d_unpack_words(const uint32_t* in, int32_t* keys, uint16_t* faces, uint32_t groups, uint32_t bias);
uint32_t pocket3d_depth_words(uint32_t* words, const uint16_t* corners, const int32_t* view_z, int32_t count,
                              uint32_t bias);
}
