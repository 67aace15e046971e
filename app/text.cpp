#include "app/text.h"

#include "raster/colour_ramps.h"

namespace pocket3d {

std::array<std::array<std::array<std::uint8_t, glyph_size>, glyph_size>, data::font_glyphs> font_masks{};

void expand_font()
{
    for (int g = 0; g < data::font_glyphs; ++g)
        for (int j = 0; j < glyph_size; ++j)
            for (int k = 0; k < glyph_size; ++k)
                font_masks[g][j][k] = (data::font_bits[static_cast<std::size_t>(g * glyph_size + j)] >> (7 - k)) & 1 ? 0xFF : 0x00;
}

namespace {
void draw_glyph(int glyph, std::int32_t cx, std::int32_t y, FrameBuffer pixels)
{
    for (int i = 0; i < glyph_size; ++i) {
        const std::int32_t row = y + i;
        if (row < 1 || row > screen_height - 2) continue;
        for (int j = 0; j < glyph_size; ++j) {
            const std::int64_t idx = std::int64_t{cx} + j + std::int64_t{row} * screen_width;
            if (idx < 0 || idx >= frame_pixels) continue;   // only a caller outside 0..312 could get here
            pixels[static_cast<std::size_t>(idx)] |= text_ramp[font_masks[glyph][i][j]];
        }
    }
}
}  // namespace

void draw_text(std::int32_t x, std::int32_t y, std::int32_t max_chars, const char* text, FrameBuffer pixels)
{
    if (max_chars <= 0) return;
    std::int32_t cx = x;
    for (std::int32_t cells = 0; cells < max_chars; ++cells) {
        const auto c = static_cast<unsigned char>(text[cells]);
        if (c == 0) return;
        if (c >= data::font_first_code && c <= data::font_last_code) draw_glyph(c - data::font_first_code, cx, y, pixels);
        cx += glyph_size;
        if (cx >= screen_width) return;
    }
}

}  // namespace pocket3d
