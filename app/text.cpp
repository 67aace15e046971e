/*
 * Draws text by ORing glyph pixels into the frame and breaks longer notices into rows of
 * characters the font has. expand_font has to run before any drawing, because draw_glyph reads its
 * masks and never the packed font bits. draw_text walks a string one cell at a time and hands each
 * glyph to draw_glyph. lay_out_notice only fills a NoticeLines and touches no pixels, so its rows
 * still have to be drawn.
 */
#include "app/text.h"

#include <cstring>

#include "raster/colour_ramps.h"

namespace pocket3d {

FixedArray<GlyphMask, data::font_glyphs> font_masks;

void expand_font()
{
    // Each font byte is one glyph row with its top bit leftmost: 0x81 inks columns 0 and 7.
    for (int g = 0; g < data::font_glyphs; ++g)
        for (int j = 0; j < glyph_size; ++j)
            for (int k = 0; k < glyph_size; ++k)
                font_masks[g][j][k] = (data::font_bits[static_cast<size_t>(g * glyph_size + j)] >> (7 - k)) & 1 ? 0xFF : 0x00;
}

namespace {
// The frame is an array of uint16_t; without may_alias, the compiler could assume that 32-bit
// writes never touch it.
typedef uint32_t __attribute__((__may_alias__)) AliasedWord;

void draw_glyph(int glyph, int32_t cx, int32_t y, FrameBuffer pixels)
{
    // True for cx 0..312, where all eight columns stay in one row.
    const bool whole = cx >= 0 && cx <= screen_width - glyph_size;
    for (int i = 0; i < glyph_size; ++i) {
        const int32_t row = y + i;
        if (row < 1 || row > screen_height - 2) continue;
        uint16_t* const first = whole ? &pixels[static_cast<size_t>(row * screen_width + cx)] : 0;
        if (first != 0 && (reinterpret_cast<uintptr_t>(first) & 3) == 0) {
            // Two pixels a word: on the console every access to the unbuffered screen waits for the bus.
            AliasedWord* const at = reinterpret_cast<AliasedWord*>(first);
            for (int j = 0; j < glyph_size; j += 2) {
                const uint16_t pair[2] = {text_ramp[font_masks[glyph][i][j]], text_ramp[font_masks[glyph][i][j + 1]]};
                uint32_t ink;
                // Copying the pair as bytes keeps the left pixel at the lower address on either
                // byte order.
                std::memcpy(&ink, pair, sizeof ink);
                at[j / 2] |= ink;
            }
            continue;
        }
        // Reached for an odd pixel address or a glyph not wholly inside the row.
        for (int j = 0; j < glyph_size; ++j) {
            const int64_t idx = static_cast<int64_t>(cx) + j + static_cast<int64_t>(row) * screen_width;
            if (idx < 0 || idx >= frame_pixels) continue;   // only a caller outside 0..312 could get here
            pixels[static_cast<size_t>(idx)] |= text_ramp[font_masks[glyph][i][j]];
        }
    }
}
}  // namespace

void draw_text(int32_t x, int32_t y, int32_t max_chars, const char* text, FrameBuffer pixels)
{
    if (max_chars <= 0) return;
    int32_t cx = x;
    for (int32_t cells = 0; cells < max_chars; ++cells) {
        const unsigned char c = static_cast<unsigned char>(text[cells]);
        if (c == 0) return;
        if (c >= data::font_first_code && c <= data::font_last_code) draw_glyph(c - data::font_first_code, cx, y, pixels);
        // Codes without a glyph advance too, so later characters keep their columns.
        cx += glyph_size;
        if (cx >= screen_width) return;
    }
}

namespace {
char font_char(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
    if (u == '\t') return ' ';
    return u >= data::font_first_code && u <= data::font_last_code ? c : '?';
}

// Ends the last row in "...": the text went on past the rows there are.
void mark_cut(NoticeLines& lines)
{
    char* row = lines.rows[static_cast<size_t>(lines.count - 1)].data();
    size_t n = std::strlen(row);
    // At most 35 characters stay, so the dots and the 0 byte just fill the 39-byte row.
    if (n > static_cast<size_t>(notice_columns - 3)) n = static_cast<size_t>(notice_columns - 3);
    std::memcpy(row + n, "...", 4);
}
}  // namespace

void lay_out_notice(const char* text, NoticeLines& lines)
{
    const char* p = text;
    for (;;) {
        while (*p == ' ') ++p;
        // Tested before the row limit, so trailing spaces alone never cause a cut mark.
        if (*p == '\0') return;
        if (lines.count >= notice_rows) {
            if (lines.count > 0) mark_cut(lines);
            return;
        }
        // The longest run that fits, ended at the last space in it unless the whole rest fits or one word
        // fills the row.
        int n = 0, last_space = -1;
        while (n < notice_columns && p[n] != '\0') {
            if (p[n] == ' ') last_space = n;
            ++n;
        }
        // A 40-letter word has no space to break at: 38 letters go in this row and 2 in the next.
        // p[0] is never a space here, so take is at least 1 and the loop always advances.
        const int take = p[n] == '\0' || p[n] == ' ' || last_space <= 0 ? n : last_space;
        char* row = lines.rows[static_cast<size_t>(lines.count)].data();
        int end = take;
        while (end > 0 && p[end - 1] == ' ') --end;
        for (int i = 0; i < end; ++i) row[i] = font_char(p[i]);
        row[end] = '\0';
        ++lines.count;
        p += take;
    }
}

}  // namespace pocket3d
