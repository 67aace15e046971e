// The shell without a platform: the buttons, the frames-per-second counter and one pass of the frame loop.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/text.h"
#include "model/model_table.h"
#include "raster/colour_ramps.h"
#include "raster/render.h"
#include "tests/guarded_frame.h"

using namespace pocket3d;

namespace {

// Read during dynamic initialisation, before any test can press a button: the state the program starts in.
const std::int16_t model_at_load = current_model;
// Copying these globals here keeps the start-up check independent of test order, since later tests
// overwrite them. It relies on the shell's globals being constant-initialised: the order of
// dynamic initialisation between translation units is unspecified, so a start value computed at
// run time might not be there yet.
const std::uint32_t mode_at_load = render_mode;
const std::int32_t quit_at_load = quit_requested;
const std::int32_t watertight_at_load = watertight_edges;

using pocket3d::testing::Frame;

void ensure_tables()
{
    // The comma expression runs build_tables() and then yields true, so the static's one-time
    // initialisation builds the tables on the first call and later calls cost nothing. Tests that
    // draw call this themselves, so each can run alone under a filter.
    static const bool built = (build_tables(), true);
    (void)built;
}

// Puts the button-driven globals into a known state. Quit is cleared on every call and the
// watertight walk is off unless asked for, so nothing leaks in from an earlier row or test.
void set_state(std::int16_t model, std::uint32_t mode, std::int32_t watertight = 0)
{
    current_model = model;
    render_mode = mode;
    quit_requested = 0;
    watertight_edges = watertight;
}

}  // namespace

TEST(Controls, StartOnTheCubeEnvironmentMapped)
{
    EXPECT_EQ(model_at_load, 0);
    EXPECT_EQ(mode_at_load, 16u);
    EXPECT_EQ(quit_at_load, 0);
    EXPECT_EQ(watertight_at_load, 0);   // the reciprocal table's walk
}

TEST(Controls, OnePressPerButton)
{
    struct Row {
        const char* name;
        std::int16_t model;
        std::uint32_t mode;
        std::int32_t watertight;
        std::uint8_t button;
        std::int16_t want_model;
        std::uint32_t want_mode;
        std::int32_t want_quit;
        std::int32_t want_watertight;
    };
    // Columns are the state before, the button, then the state wanted after. Modes are single bits
    // from 1 to 16, so button 13 doubles the mode and button 12 halves it, each wrapping at its
    // end. The quit row starts at model 4, mode 2, presses 8 and wants only the quit flag to
    // change.
    const Row rows[] = {
        {"next model", 2, 16, 0, 10, 3, 16, 0, 0},
        {"next model wraps 5 to 0", 5, 16, 0, 10, 0, 16, 0, 0},
        {"previous model", 3, 16, 0, 11, 2, 16, 0, 0},
        {"previous model wraps 0 to 5", 0, 16, 0, 11, 5, 16, 0, 0},
        {"previous mode", 0, 16, 0, 12, 0, 8, 0, 0},
        {"previous mode wraps 1 to 16", 0, 1, 0, 12, 0, 16, 0, 0},
        {"next mode wraps 16 to 1", 0, 16, 0, 13, 0, 1, 0, 0},
        {"next mode", 0, 4, 0, 13, 0, 8, 0, 0},
        {"quit", 4, 2, 0, 8, 4, 2, 1, 0},
        {"select turns the watertight walk on", 1, 4, 0, 9, 1, 4, 0, 1},
        {"select turns it off again", 1, 4, 1, 9, 1, 4, 0, 0},
        {"the model keeps the walk", 1, 4, 1, 10, 2, 4, 0, 1},
        {"the mode keeps the walk", 1, 4, 1, 13, 1, 8, 0, 1},
        {"button 0 does nothing", 1, 4, 0, 0, 1, 4, 0, 0},
        {"button 14 does nothing", 1, 4, 1, 14, 1, 4, 0, 1},
        {"button 255 does nothing", 1, 4, 0, 255, 1, 4, 0, 0},
    };
    for (const Row& r : rows) {
        // Needed per row: without it the quit flag raised by one row would still be 1 in the next,
        // which wants 0.
        set_state(r.model, r.mode, r.watertight);
        handle_button(r.button);
        EXPECT_EQ(current_model, r.want_model) << r.name;
        EXPECT_EQ(render_mode, r.want_mode) << r.name;
        EXPECT_EQ(quit_requested, r.want_quit) << r.name;
        EXPECT_EQ(watertight_edges, r.want_watertight) << r.name;
    }
    // The global outlives the test, so the walk is switched off whatever the last row left.
    watertight_edges = 0;
}

TEST(Controls, ModeButtonsCycleThroughAllFiveModes)
{
    struct Row {
        std::uint8_t button;
        std::uint32_t start;
        std::vector<std::uint32_t> path;
    };
    // Each path ends on its starting mode, so five presses prove a closed cycle with no mode
    // skipped or repeated.
    const Row rows[] = {
        {12, 16, {8, 4, 2, 1, 16}},
        {13, 1, {2, 4, 8, 16, 1}},
    };
    for (const Row& r : rows) {
        set_state(0, r.start);
        std::vector<std::uint32_t> seen;
        for (std::size_t k = 0; k < r.path.size(); ++k) {
            handle_button(r.button);
            seen.push_back(render_mode);
        }
        // The cast to int prints the button as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(seen, r.path) << "button " << int{r.button};
    }
}

TEST(Controls, EveryPressOfOneDrainIsAppliedInOrderAndQuitDoesNotStopIt)
{
    // The queue of one pass: two models on, a mode step, quit, then three models back.
    set_state(0, 16);
    // Quit sits in the middle on purpose. It only raises a flag, and if handling stopped there the
    // model would stay at 2 instead of reaching 5.
    for (std::uint8_t b : {10, 10, 13, 8, 11, 11, 11}) handle_button(b);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(current_model, 5);   // 0 -> 1 -> 2, then 1 -> 0 -> 5
    EXPECT_EQ(render_mode, 1u);
    handle_button(8);               // a second quit changes nothing more
    EXPECT_EQ(quit_requested, 1);
}

TEST(Controls, TheTitleNamesTheModelTheModeAndTheWatertightWalk)
{
    struct Row {
        std::int16_t model;
        std::uint32_t mode;
        std::int32_t watertight;
        const char* title;
    };
    // The suffix appears only when the walk is on; with it off the title ends at the mode, with no
    // trailing dash.
    const Row rows[] = {
        {0, 16, 0, "pocket3d - cube - environment-mapped"},
        {2, 8, 1, "pocket3d - cow - Gouraud - watertight"},
        {5, 4, 1, "pocket3d - car - flat - watertight"},
        {4, 1, 0, "pocket3d - bust - points"},
    };
    for (const Row& r : rows) {
        set_state(r.model, r.mode, r.watertight);
        EXPECT_EQ(window_title(), r.title);
    }
    watertight_edges = 0;
}

TEST(FramesPerSecond, RefreshesOnceAtLeastOneSecondHasPassedUnsigned)
{
    struct Row {
        const char* name;
        std::uint32_t last_ms;
        std::int32_t frames_then;
        std::int32_t frames_now;
        std::uint32_t now_ms;
        bool refresh;
        std::int32_t want_fps;
    };
    // The elapsed time is an unsigned difference, so a wrap does no harm: 0x1E8 - 0xFFFFFE00 is
    // 488 + 512 = 1000 modulo 2^32. Comparing the raw readings would see time running backwards.
    // The value shown is the frames counted since the last refresh, such as 70 - 10 = 60.
    const Row rows[] = {
        {"999 ms is not enough", 5000, 10, 70, 5999, false, 3},
        {"exactly 1000 ms", 5000, 10, 70, 6000, true, 60},
        {"start-up took 1200 ms: first pass shows 0", 0, 0, 0, 1200, true, 0},
        {"ticks wrap past 2^32: 1000 ms", 0xFFFFFE00u, 100, 150, 0x000001E8u, true, 50},
        {"ticks wrap past 2^32: 999 ms", 0xFFFFFE00u, 100, 150, 0x000001E7u, false, 3},
        {"across 2^31: 1000 ms", 0x7FFFFE0Cu, 1, 9, 0x800001F4u, true, 8},
        {"across 2^31: 512 ms", 0x7FFFFF00u, 1, 9, 0x80000100u, false, 3},
    };
    for (const Row& r : rows) {
        last_fps_ms = r.last_ms;
        frames_at_last_fps = r.frames_then;
        frame_counter = r.frames_now;
        // No refreshing row wants 3, so a 3 left afterwards can only mean that no refresh took
        // place.
        fps_value = 3;
        int fresh_reads = 0;
        const std::uint32_t fresh = r.now_ms + 7;   // the third reading is a new one, not now_ms
        // Counts its calls, because the clock must be read again only when a refresh happens.
        auto fresh_ticks = [&] { ++fresh_reads; return fresh; };
        update_fps(r.now_ms, fresh_ticks);
        EXPECT_EQ(fps_value, r.want_fps) << r.name;
        EXPECT_EQ(fresh_reads, r.refresh ? 1 : 0) << r.name;
        // After a refresh at 6000 the new reference is 6007, the fresh reading, so the next second
        // is measured from there.
        EXPECT_EQ(last_fps_ms, r.refresh ? fresh : r.last_ms) << r.name;
        EXPECT_EQ(frames_at_last_fps, r.refresh ? r.frames_now : r.frames_then) << r.name;
    }
}

TEST(FramesPerSecond, ReadoutShowsAtMostFourDigits)
{
    ensure_tables();
    struct Row {
        std::int32_t fps;
        const char* shown;
    };
    // Repeats and returns too: the text is formatted again only when the value changes, and must never lag.
    const Row rows[] = {{0, "FPS = 0"},       {60, "FPS = 60"},     {60, "FPS = 60"}, {1234, "FPS = 1234"},
                        {123456, "FPS = 1234"}, {123457, "FPS = 1234"}, {60, "FPS = 60"}, {0, "FPS = 0"}};
    auto got = std::make_unique<Frame>();
    auto want = std::make_unique<Frame>();
    for (const Row& r : rows) {
        got->fill(0);
        want->fill(0);
        fps_value = r.fps;
        draw_readout(*got);
        draw_text(8, 16, 64, r.shown, *want);
        EXPECT_TRUE(*got == *want) << r.fps << " should read " << r.shown;
    }
}

TEST(FramePass, ReadsTheClockClearsDrawsCountsAndShowsTheReadout)
{
    ensure_tables();
    set_state(0, mode_flat);
    last_fps_ms = 0;
    frames_at_last_fps = 0;
    // With the reference at 0 and the second reading at 1000, the refresh is just due and gives 41
    // - 0 = 41.
    frame_counter = 41;
    fps_value = 0;
    // First reading: the animation time (0, so the cube faces the viewer square); second: the fps check;
    // third: the new fps reference.
    const std::uint32_t readings[] = {0, 1000, 1005};
    int reads = 0;
    // Hands out the scripted readings in call order, so the array must hold at least as many as
    // one pass takes.
    auto ticks = [&] { return readings[reads++]; };

    auto frame = std::make_unique<Frame>();
    frame->fill(0xFFFF);   // what the previous frame left
    draw_pass(*frame, ticks);

    EXPECT_EQ(reads, 3);
    EXPECT_EQ(elapsed_ms, 0);
    EXPECT_EQ(fps_value, 41);   // counted before this pass is added
    EXPECT_EQ(frames_at_last_fps, 41);
    EXPECT_EQ(last_fps_ms, 1005u);
    EXPECT_EQ(frame_counter, 42);

    // Cleared outside the cube and the readout.
    EXPECT_EQ((*frame)[0], 0);
    EXPECT_EQ((*frame)[frame_pixels - 1], 0);
    EXPECT_EQ((*frame)[200 * screen_width + 300], 0);
    // The cube's near side (x 75..245, y 35..205 at t = 0) is drawn.
    EXPECT_NE((*frame)[120 * screen_width + 160], 0);
    // The readout over black, exactly: cells of 8 rows at y 16, 10 cells from x 8.
    auto readout = std::make_unique<Frame>();
    readout->fill(0);
    // The value was 0 before the pass, so finding 41 on screen shows that the refresh comes before
    // the readout is drawn.
    draw_text(8, 16, 10, "FPS = 41", *readout);
    // Rows 0 to 33 end above the cube's top at y 35, so they must hold the readout and black only.
    // ASSERT stops at the first wrong pixel instead of reporting thousands.
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < screen_width; ++x)
            ASSERT_EQ((*frame)[y * screen_width + x], (*readout)[y * screen_width + x]) << x << "," << y;
}

TEST(FramePass, AnimatesWithTheFirstReadingAndSkipsTheRefreshInsideASecond)
{
    ensure_tables();
    set_state(3, mode_points);
    last_fps_ms = 100;
    frames_at_last_fps = 5;
    frame_counter = 9;
    fps_value = 17;
    // 1099 - 100 = 999 ms, one short of a refresh. The third reading is a spare that must stay
    // unused, which the count of 2 confirms.
    const std::uint32_t readings[] = {512, 1099, 0};
    int reads = 0;
    auto frame = std::make_unique<Frame>();
    auto ticks = [&] { return readings[reads++]; };
    draw_pass(*frame, ticks);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(elapsed_ms, 512);
    // Exact comparison works here because 512 / 512 is representable in a float.
    EXPECT_EQ(model_table[3].angle_x, 1.0f);   // 512 x 2^-9
    // Divided in double and then narrowed, so the expected value is rounded to float only once, at
    // about -0.6667.
    EXPECT_EQ(model_table[3].angle_y, static_cast<float>(-512 / 768.0));
    EXPECT_EQ(fps_value, 17);
    EXPECT_EQ(last_fps_ms, 100u);
    EXPECT_EQ(frame_counter, 10);
}

TEST(FramePass, ClearAndCopyCoverTheWholeFrameAndNothingMore)
{
    // Guarded on both sides, so the eight-word stores of the console's clear and copy show any overrun.
    pocket3d::testing::GuardedFrame from, to;
    // The multiplier is odd, so the low 16 bits repeat only after 65536 pixels. Neighbouring
    // pixels therefore differ, and a block copied to the wrong place shows up.
    for (int i = 0; i < frame_pixels; ++i) from.frame()[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 40503u);
    copy_frame(to.frame().data(), from.frame());
    EXPECT_EQ(to.pixels(), from.pixels());
    EXPECT_TRUE(to.guards_intact());
    // Clearing starts from the copied pattern, so the black frame checked next is the work of
    // clear_frame and not left from construction.
    clear_frame(to.frame());
    EXPECT_EQ(to.lit().size(), 0u);
    EXPECT_TRUE(to.guards_intact());
    // The source is checked too, since a copy must not write around the frame it reads.
    EXPECT_TRUE(from.guards_intact());
}

TEST(FramePass, TheStartNoticeShowsUnderTheReadoutForFiveSecondsFromTheFirstFrame)
{
    ensure_tables();
    const std::vector<std::string> refused = {"./porsche.3do: is a directory, not a model file"};
    auto notice_over_black = std::make_unique<Frame>();
    notice_over_black->fill(0);
    draw_text(8, 32, 38, "./PORSCHE.3DO: IS A DIRECTORY, NOT A", *notice_over_black);
    draw_text(8, 40, 38, "MODEL FILE", *notice_over_black);
    // The notice's rows (32..47) of a pass at `now`, against the same pass without a notice.
    auto pass_at = [&](std::uint32_t now, bool with_notice) {
        set_state(0, mode_environment);   // the cube: drawn under part of the notice
        last_fps_ms = now;
        auto frame = std::make_unique<Frame>();
        auto ticks = [&] { return now; };
        if (!with_notice) {
            const NoticeLines kept = start_notice;
            start_notice.count = 0;
            draw_pass(*frame, ticks);
            start_notice = kept;
        } else {
            draw_pass(*frame, ticks);
        }
        return frame;
    };
    struct Row {
        const char* name;
        std::uint32_t now;
        bool shown;
    };
    // Start-up took 3 s: the five seconds count from the first frame.
    const Row rows[] = {
        {"first frame", 3000, true},         {"4.999 s on", 7999, true}, {"5 s on", 8000, false},
        {"dropped for good: earlier ticks", 3000, false}, {"nor after the clock wraps", 0, false},
    };
    set_start_notice(refused);
    ASSERT_EQ(start_notice.count, 2);
    for (const Row& r : rows) {
        auto with = pass_at(r.now, true);
        auto without = pass_at(r.now, false);
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * screen_width + x);
                const bool in_notice = y >= 32 && y < 48;
                const std::uint16_t want =
                    r.shown && in_notice ? static_cast<std::uint16_t>((*without)[i] | (*notice_over_black)[i])
                                         : (*without)[i];
                ASSERT_EQ((*with)[i], want) << r.name << " at " << x << "," << y;
            }
    }
    // Set again (a new run), it shows again from the next first frame; an empty list clears it.
    set_start_notice(refused);
    EXPECT_NE(*pass_at(100, true), *pass_at(100, false));
    set_start_notice({});
    EXPECT_EQ(*pass_at(200, true), *pass_at(200, false));
}
