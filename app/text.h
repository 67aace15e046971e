// The text overlay: 8x8 glyphs ORed over the frame, one mask byte and one ramp lookup per pixel.
#pragma once

#include "data/builtin.h"
#include "data/records.h"

namespace pocket3d {

const int glyph_size = 8;
// The font expanded to one byte per pixel (0xFF ink, 0x00 paper), by glyph, row, column.
// Written once by expand_font at start-up; read by draw_text.
typedef FixedArray<FixedArray<uint8_t, glyph_size>, glyph_size> GlyphMask;
extern FixedArray<GlyphMask, data::font_glyphs> font_masks;

void expand_font();

// Draws up to max_chars cells of text (stopping at a 0 byte or the right edge) with its top-left at (x, y).
// Codes 32..90 are glyphs, others leave their cell empty; rows 0 and 239 never receive text. The caller keeps
// 0 <= x <= 312; columns are not clipped.
void draw_text(int32_t x, int32_t y, int32_t max_chars, const char* text, FrameBuffer pixels);

// Text laid out in rows of the font's cells: 38 cells a row, from x 8 the readout's margin on either side.
const int notice_columns = 38;
const int notice_rows = 6;
struct NoticeLines {
    FixedArray<FixedArray<char, notice_columns + 1>, notice_rows> rows;   // each ends in a 0 byte
    int32_t count;
};

// Appends `text` to `lines` in the font's own characters: lower case as upper case (the font has none), every
// other code it lacks as '?'; broken at spaces, a word longer than a row cut across rows; when the rows run out,
// the last one ends in "...".
void lay_out_notice(const char* text, NoticeLines& lines);

}  // namespace pocket3d
