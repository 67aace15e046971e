// The built-in data: the font, the colour stops, the environment texture and the four compact meshes.
// The binary files beside this header (*.mesh, env_texture.rgb565) are embedded by the build (cmake/embed.cmake);
// their encodings are described in data/README.md.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pocket3d::data {

// ---- font: one byte per glyph row, top row first; bit 7 is the leftmost pixel. Glyph g is character 32 + g.
inline constexpr int font_first_code = 32;   // space
inline constexpr int font_last_code = 90;    // 'Z'
inline constexpr int font_glyphs = font_last_code - font_first_code + 1;
inline constexpr int glyph_rows = 8;
extern const std::array<std::uint8_t, font_glyphs * glyph_rows> font_bits;

// ---- colour stops: red in bits 0-7, green in bits 8-15, blue in bits 16-23 (RGB565 component units).
struct RampSegment {
    std::uint32_t from, to;
    std::int32_t first, last;   // entries, inclusive
};
extern const std::array<RampSegment, 3> shade_ramp_segments;
extern const std::array<RampSegment, 3> text_ramp_segments;

// ---- environment texture: 64 x 64 RGB565 texels, row by row (row = v, column = u).
inline constexpr int env_texture_size = 64;
extern const std::array<std::uint16_t, env_texture_size * env_texture_size> env_texture;

// ---- the four compact meshes, byte for byte as stored in data/*.mesh.
extern const std::span<const std::uint8_t> face_mask_mesh;
extern const std::span<const std::uint8_t> cow_mesh;
extern const std::span<const std::uint8_t> teapot_mesh;
extern const std::span<const std::uint8_t> bust_mesh;

}  // namespace pocket3d::data
