// The text overlay over a frame, the readout glyphs, and the two colour ramps.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/text.h"
#include "raster/colour_ramps.h"
#include "tests/guarded_frame.h"

using namespace pocket3d;

namespace {

using pocket3d::testing::Frame;

// The two values a drawn cell holds over black: set glyph bits give ink, clear ones paper. They
// equal the last and first entries of text_ramp, as the ramp test below expects. Paper is not
// zero, so over a black frame a pixel the text touched can be told from one it left alone, even in
// the blank parts of a glyph.
constexpr std::uint16_t ink = 0xFFFF;
constexpr std::uint16_t paper = 0x39E7;

// Builds the font and ramp tables before handing out the frame, so a test run alone does not draw
// from empty tables.
std::unique_ptr<Frame> black_frame()
{
    expand_font();
    build_colour_ramps();
    auto f = std::make_unique<Frame>();
    f->fill(0);
    return f;
}

// Row-major with no range check: x equal to screen_width lands on x 0 of the next row.
std::uint16_t& at(Frame& f, int x, int y) { return f[static_cast<std::size_t>(y * screen_width + x)]; }

// One letter per 8-pixel cell of the row band y..y+7 from x 0: '#' every pixel written, '.' none, '?' some.
std::string cells_of(Frame& f, int y, int cells)
{
    std::string s;
    for (int c = 0; c < cells; ++c) {
        int written = 0;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) written += at(f, c * 8 + j, y + i) != 0;
        s += written == 64 ? '#' : written == 0 ? '.' : '?';
    }
    return s;
}

bool all_black(const Frame& f)
{
    for (std::uint16_t p : f)
        if (p != 0) return false;
    return true;
}

}  // namespace

TEST(Text, CellsStopAtTheEndOfTextOrMaxCharsAndOddCodesLeaveEmptyCells)
{
    struct Row {
        const char* name;
        const char* text;
        std::int32_t max_chars;
        const char* cells;   // from x 0; the text starts at x 8
    };
    // In each cells string the first dot is the untouched cell left of x 8. "1a2" puts '1' in cell
    // 1, leaves cell 2 empty and puts '2' in cell 3, giving ".#.#..". The literals with a hex
    // escape are split in two because a following digit would otherwise be read as part of the
    // escape.
    const Row rows[] = {
        {"empty text", "", 10, "......"},
        {"max_chars 0", "FPS", 0, "......"},
        {"negative max_chars", "FPS", -1, "......"},
        {"stops at the 0 byte", "12", 10, ".##..."},
        {"stops after max_chars", "123456", 3, ".###.."},
        {"space is a drawn cell", "1 2", 10, ".###.."},
        {"lower case leaves its cell empty", "1a2", 10, ".#.#.."},
        {"code 31 empty", "1\x1f" "2", 10, ".#.#.."},
        {"code 91 empty", "1[2", 10, ".#.#.."},
        {"code 127 empty", "1\x7f" "2", 10, ".#.#.."},
        {"code 200 empty", "1\xc8" "2", 10, ".#.#.."},
        {"empty cells count toward max_chars", "aa12", 3, "...#.."},
    };
    for (const Row& r : rows) {
        auto f = black_frame();
        draw_text(8, 16, r.max_chars, r.text, *f);
        EXPECT_EQ(cells_of(*f, 16, 6), r.cells) << r.name;
        // The cell covers rows 16 to 23, so rows 15 and 24 are its neighbours and must stay black
        // across the whole width.
        for (int x = 0; x < screen_width; ++x) {
            EXPECT_EQ(at(*f, x, 15), 0) << r.name;
            EXPECT_EQ(at(*f, x, 24), 0) << r.name;
        }
    }
}

TEST(Text, UnterminatedTextStopsAfterMaxChars)
{
    const char bytes[4] = {'1', '2', '3', '4'};   // no 0 byte; nothing past the four may be read
    auto f = black_frame();
    // max_chars equals the array's length, so the count has to end the loop before a fifth
    // character is fetched.
    draw_text(8, 16, 4, bytes, *f);
    EXPECT_EQ(cells_of(*f, 16, 7), ".####..");
}

TEST(Text, ThirtyNineCellsFitFromX8AndTheRightEdgeStopsTheFortieth)
{
    // Both the 60 letters and the limit of 100 exceed what fits, which leaves the right edge as
    // the only thing that can stop the text: 8 + 39 * 8 = 320.
    const std::string long_text(60, 'H');
    auto f = black_frame();
    draw_text(8, 16, 100, long_text.c_str(), *f);
    EXPECT_EQ(cells_of(*f, 16, 40), "." + std::string(39, '#'));
    // A 40th cell at x 320 would land at the start of the next rows.
    for (int y = 16; y < 25; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(at(*f, x, y), 0) << x << "," << y;
}

TEST(Text, RowsZeroAnd239NeverReceiveText)
{
    struct Row {
        const char* name;
        std::int32_t y;
        // An inclusive range; with first_row 1 and last_row 0 no y satisfies both tests below, so
        // every frame row is expected empty.
        int first_row, last_row;   // frame rows written; first > last when none
    };
    // A cell at y covers y to y + 7, cut to rows 1 to 238. At y -6 it spans -6 to 1 and only row 1
    // survives; at y 232 it spans 232 to 239 and loses row 239.
    const Row rows[] = {
        {"y 0 loses its top row", 0, 1, 7},
        {"y 1 is whole", 1, 1, 8},
        {"y 231 is whole", 231, 231, 238},
        {"y 232 loses its bottom row", 232, 232, 238},
        {"y -6 keeps only its last row", -6, 1, 1},
        {"y -7 draws nothing", -7, 1, 0},
        {"y -8 draws nothing", -8, 1, 0},
        {"y 238 keeps only its top row", 238, 238, 238},
        {"y 239 draws nothing", 239, 1, 0},
        {"y 400 draws nothing", 400, 1, 0},
    };
    for (const Row& r : rows) {
        auto f = black_frame();
        draw_text(8, r.y, 1, "8", *f);
        for (int y = 0; y < screen_height; ++y) {
            const bool want = y >= r.first_row && y <= r.last_row;
            int written = 0;
            for (int x = 0; x < screen_width; ++x) written += at(*f, x, y) != 0;
            // One character is one cell wide, so a row that receives text has exactly 8 nonzero
            // pixels, ink and paper together.
            EXPECT_EQ(written, want ? 8 : 0) << r.name << ", frame row " << y;
        }
    }
}

TEST(Text, ACellThatDrawsNothingStillCounts)
{
    auto f = black_frame();
    // The cells here span rows -8 to -1 and, in the next call, 239 to 246; neither range meets
    // rows 1 to 238.
    draw_text(8, -8, 2, "12", *f);
    draw_text(8, 239, 2, "12", *f);
    EXPECT_TRUE(all_black(*f));
}

TEST(Text, ReadoutGlyphsInkOnPaper)
{
    struct Row {
        char c;
        std::uint8_t rows[8];
    };
    // One byte per glyph row from the top, the high bit being the leftmost pixel. The first row of
    // '1' is 0x0C, bits 3 and 2, so columns 4 and 5 are ink.
    const Row glyphs[] = {
        {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'=', {0x00, 0x00, 0x1E, 0x00, 0x3C, 0x00, 0x00, 0x00}},
        {'0', {0x0E, 0x11, 0x23, 0x4D, 0x71, 0x42, 0x3C, 0x00}}, {'1', {0x0C, 0x1C, 0x0C, 0x08, 0x18, 0x10, 0x10, 0x00}},
        {'2', {0x1E, 0x32, 0x04, 0x18, 0x30, 0x60, 0x7C, 0x00}}, {'3', {0x1C, 0x32, 0x06, 0x04, 0x02, 0x62, 0x3C, 0x00}},
        {'4', {0x02, 0x12, 0x24, 0x64, 0x7E, 0x08, 0x08, 0x00}}, {'5', {0x0F, 0x10, 0x18, 0x04, 0x02, 0x32, 0x1C, 0x00}},
        {'6', {0x0E, 0x11, 0x20, 0x4C, 0x42, 0x62, 0x3C, 0x00}}, {'7', {0x7E, 0x06, 0x0C, 0x18, 0x10, 0x30, 0x20, 0x00}},
        {'8', {0x38, 0x24, 0x18, 0x64, 0x42, 0x62, 0x3C, 0x00}}, {'9', {0x0E, 0x11, 0x11, 0x09, 0x02, 0x22, 0x1C, 0x00}},
        {'F', {0x1F, 0x30, 0x20, 0x3C, 0x60, 0x40, 0x40, 0x00}}, {'P', {0x1C, 0x32, 0x22, 0x24, 0x78, 0x40, 0x40, 0x00}},
        {'S', {0x0E, 0x19, 0x10, 0x0C, 0x02, 0x46, 0x3C, 0x00}},
    };
    for (const Row& g : glyphs) {
        auto f = black_frame();
        const char text[2] = {g.c, 0};
        draw_text(8, 16, 1, text, *f);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                const bool set = (g.rows[i] >> (7 - j)) & 1;
                ASSERT_EQ(at(*f, 8 + j, 16 + i), set ? ink : paper) << "'" << g.c << "' row " << i << " col " << j;
            }
        // The bottom row of every readout glyph is empty, so the readout's last row is all paper.
        for (int j = 0; j < 8; ++j) EXPECT_EQ(font_masks[static_cast<std::size_t>(g.c - 32)][7][j], 0) << g.c;
    }
}

TEST(Text, DrawnByOrSoTwiceIsOnce)
{
    expand_font();
    build_colour_ramps();
    auto once = std::make_unique<Frame>();
    // A background that varies from pixel to pixel shows whether the bits under the text survive.
    // Its exact values do not matter, since the expectation is worked out from the saved copy.
    for (std::size_t i = 0; i < once->size(); ++i) (*once)[i] = static_cast<std::uint16_t>(i * 2654435761u >> 13);
    const Frame background = *once;
    auto twice = std::make_unique<Frame>(background);
    auto alone = black_frame();
    draw_text(8, 16, 10, "FPS = 1234", *once);
    draw_text(8, 16, 10, "FPS = 1234", *twice);
    draw_text(8, 16, 10, "FPS = 1234", *twice);
    draw_text(8, 16, 10, "FPS = 1234", *alone);
    EXPECT_TRUE(*once == *twice);
    // The text drawn over black is exactly the bits it contributes, so OR-ing it with the
    // background must give the drawn frame. A paper pixel over 0x8000 becomes 0xB9E7, while ink
    // gives 0xFFFF over anything.
    for (std::size_t i = 0; i < once->size(); ++i)
        ASSERT_EQ((*once)[i], static_cast<std::uint16_t>(background[i] | (*alone)[i])) << i;
}

TEST(ColourRamps, TellingEntries)
{
    build_colour_ramps();
    struct Row {
        int index;
        std::uint16_t shade, text;
    };
    // The indices sit at both ends of the ramps and on either side of 63/64, 127/128 and 191/192,
    // where an off-by-one in a segment's bounds would show.
    const Row rows[] = {
        {0, 0x380F, 0x39E7},   {1, 0x380F, 0x39E7},   {63, 0x58F7, 0x7BEF},  {64, 0x58F7, 0x7BEF},
        {127, 0x79FF, 0x7D77}, {128, 0x71FF, 0x7D77}, {191, 0x3BFF, 0x7EFF}, {192, 0x3BFF, 0x7EFF},
        {193, 0x3C1F, 0x7EFF}, {255, 0x7FFF, 0xFFFF},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(shade_ramp[static_cast<std::size_t>(r.index)], r.shade) << "shade_ramp[" << r.index << "]";
        EXPECT_EQ(text_ramp[static_cast<std::size_t>(r.index)], r.text) << "text_ramp[" << r.index << "]";
    }
    // Green already one step up at entry 3: (7, 16, 7).
    EXPECT_EQ(text_ramp[3], (7 << 11) | (16 << 5) | 7);
    // Red of entry 128 truncates down from 15 - 1/8.
    EXPECT_EQ(shade_ramp[128] >> 11, 14);
}

TEST(ColourRamps, EmptySegmentWritesNothing)
{
    ColourRamp ramp;
    // A known value in every entry makes a stray write visible; in both calls the last argument is
    // below the one before it, 10 then 9 and 200 then 0.
    ramp.fill(0x1234);
    fill_ramp_segment(ramp, 0x00000007, 0x001F3F1F, 10, 9);
    fill_ramp_segment(ramp, 0x00000007, 0x001F3F1F, 200, 0);
    for (std::uint16_t e : ramp) ASSERT_EQ(e, 0x1234);
}

TEST(Notice, LaidOutInTheFontsCharactersBrokenAtSpacesAndCutWhenTheRowsRunOut)
{
    const std::string word38(38, 'W');
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> rows;
    };
    // A tab breaks words like a space and does not become '?'. In the long message the first row
    // holds 33 characters, and a space with "BEFORE" would make 40, past 38, so the word moves
    // down. When text is left over after six rows, a full last row gives up three characters: 35
    // and "..." make 38.
    const Row rows[] = {
        {"empty", "", {}},
        {"only spaces", "   ", {}},
        {"lower case as upper, codes the font lacks as '?'", "a_b[c]\tz~",
         {"A?B?C? Z?"}},
        {"a refused car, broken at spaces into rows of 38",
         "./porsche.3do: ends at byte 1000, before its counts are met (V 1010, E 2976, F 1984 need 59748 bytes)",
         {"./PORSCHE.3DO: ENDS AT BYTE 1000,", "BEFORE ITS COUNTS ARE MET (V 1010, E", "2976, F 1984 NEED 59748 BYTES)"}},
        {"exactly 38 fills one row", word38, {word38}},
        {"38 then a space: the space is not carried", word38 + " X", {word38, "X"}},
        {"a word longer than a row is cut across rows", std::string(40, 'L'), {std::string(38, 'L'), "LL"}},
        {"leading and repeated spaces are not drawn at a row's start", "  A" + std::string(36, ' ') + "   B",
         {"A", "B"}},
        {"six rows at most, the last ending in ...", std::string(38 * 7, 'X'),
         {std::string(38, 'X'), std::string(38, 'X'), std::string(38, 'X'), std::string(38, 'X'),
          std::string(38, 'X'), std::string(35, 'X') + "..."}},
        {"six rows exactly: nothing cut", std::string(38 * 6, 'X'),
         {std::string(38, 'X'), std::string(38, 'X'), std::string(38, 'X'), std::string(38, 'X'),
          std::string(38, 'X'), std::string(38, 'X')}},
    };
    for (const Row& r : rows) {
        // Zeroed for each case, because lay_out_notice adds to the rows already there.
        NoticeLines lines{};
        lay_out_notice(r.text.c_str(), lines);
        std::vector<std::string> got;
        for (int i = 0; i < lines.count; ++i) got.push_back(lines.rows[static_cast<std::size_t>(i)].data());
        EXPECT_EQ(got, r.rows) << r.name;
        for (const std::string& row : got) EXPECT_LE(row.size(), static_cast<std::size_t>(notice_columns)) << r.name;
    }
}

TEST(Notice, EachMessageStartsARowAndAShortLastRowTakesTheCutMark)
{
    NoticeLines lines{};
    lay_out_notice("first", lines);
    lay_out_notice("second", lines);
    ASSERT_EQ(lines.count, 2);
    EXPECT_STREQ(lines.rows[0].data(), "FIRST");
    EXPECT_STREQ(lines.rows[1].data(), "SECOND");
    // Four more one-row messages after the first two fill all six rows, so the next message finds
    // no room. It adds no row and only marks the last one; "MORE" is short enough to keep all its
    // letters before the dots.
    for (int i = 0; i < 4; ++i) lay_out_notice("more", lines);
    lay_out_notice("one too many", lines);
    ASSERT_EQ(lines.count, notice_rows);
    EXPECT_STREQ(lines.rows[5].data(), "MORE...");
}
