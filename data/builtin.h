// The built-in data: the font, the colour stops, the environment texture and the four compact meshes.
// The binary files beside this header (*.mesh, env_texture.rgb565) are embedded by the build (cmake/embed.cmake);
// their encodings are described in data/README.md.
#pragma once

#include "data/basic_types.h"

namespace pocket3d {
namespace data {

// ---- font: one byte per glyph row, top row first; bit 7 is the leftmost pixel. Glyph g is character 32 + g.
const int font_first_code = 32;   // space
const int font_last_code = 90;    // 'Z'
const int font_glyphs = font_last_code - font_first_code + 1;
const int glyph_rows = 8;
extern const FixedArray<uint8_t, font_glyphs * glyph_rows> font_bits;

// ---- colour stops: red in bits 0-7, green in bits 8-15, blue in bits 16-23 (RGB565 component units).
struct RampSegment {
    uint32_t from, to;
    int32_t first, last;   // entries, inclusive
};
const int ramp_segments = 3;
extern const FixedArray<RampSegment, ramp_segments> shade_ramp_segments;
extern const FixedArray<RampSegment, ramp_segments> text_ramp_segments;

// ---- environment texture: 64 x 64 RGB565 texels, row by row (row = v, column = u).
const int env_texture_size = 64;
extern const FixedArray<uint16_t, env_texture_size * env_texture_size> env_texture;

// ---- the four compact meshes, byte for byte as stored in data/*.mesh.
extern const ByteView face_mask_mesh;
extern const ByteView cow_mesh;
extern const ByteView teapot_mesh;
extern const ByteView bust_mesh;

}  // namespace data
}  // namespace pocket3d
