// The frame loop's logic, without a platform: start-up tables, the body of one pass, the buttons and the
// frames-per-second counter. The SDL shell (platform_sdl.cpp) supplies the surface, the clock and the events.
#pragma once

#include <string>
#include <vector>

#include "app/text.h"
#include "geometry/fixed_point.h"
#include "model/model_table.h"
#include "data/records.h"

namespace pocket3d {

// Buttons of joystick 0 that do something; every other number does nothing.
enum Button { button_start = 8, button_select = 9, button_l = 10, button_r = 11, button_a = 12, button_b = 13 };

// The loop's state, written only by the frame pass and the buttons.
extern int32_t quit_requested;
extern int32_t frame_counter;
extern uint32_t last_fps_ms;
extern int32_t frames_at_last_fps;
extern int32_t fps_value;
extern char fps_text[64];

const int32_t readout_x = 8;
const int32_t readout_y = 16;
const int32_t readout_cells = 10;

// Font masks, reciprocal table, colour ramps, then the six models, in that order. Returns one line per
// refused model input.
std::vector<std::string> build_tables(const ModelSources& sources = builtin_sources());

// "pocket3d - <model> - <mode>", then " - watertight" while that walk is on: the window's title, naming what is
// on show.
std::string window_title();

// One button press: 8 quits, 9 turns the watertight walk on or off, 10/11 next/previous model, 12/13
// previous/next render mode.
void handle_button(uint8_t button);

// Refreshes fps_value when at least 1000 ms (unsigned) have passed since the last refresh; `fresh_ticks`
// is read only then, for the new reference time. Ticks is a function or a function object, taken by reference.
template <class Ticks>
void update_fps(uint32_t now_ms, Ticks& fresh_ticks)
{
    if (now_ms - last_fps_ms >= 1000u) {
        fps_value = wrap_sub(frame_counter, frames_at_last_fps);   // the counter wraps after 2^31 passes
        frames_at_last_fps = frame_counter;
        last_fps_ms = fresh_ticks();
    }
}

// Clears the frame to black. On the console eight words go out per store instruction, so the write buffer takes
// 32 bytes an entry (memset there stores two words at a time).
void clear_frame(FrameBuffer pixels);

// Copies a whole frame to the screen's pixels, eight words a load and a store on the console.
void copy_frame(uint16_t* to, FrameBuffer from);

// The same, clearing `from` to black on the way, so the next frame drawn there needs no clear of its own: each
// 32 bytes are in the cache once loaded, so their clear costs no second trip to memory.
void copy_and_clear_frame(uint16_t* to, FrameBuffer from);

// Frames drawn into ordinary (cached) memory and copied to the screen: written by the pass's callers, black
// between frames.
extern FixedArray<uint16_t, frame_pixels> frame_copy_buffer;

// "FPS = n" drawn at (8, 16), at most 10 cells.
// Formats fps_value into fps_text unless the text already shows it.
void format_readout();
void draw_readout(FrameBuffer pixels);

// What the owner must be told and would otherwise never see on a console (a refused car file): said on the
// screen under the readout for the first five seconds of frames. Set once at start-up by the platform; drawn
// by draw_pass; nothing is set for the tools, whose frames never show it.
const int32_t notice_x = 8;
const int32_t notice_y = 32;
const uint32_t notice_ms = 5000;
extern NoticeLines start_notice;

// Lays out `lines` (each one message) as the start notice, replacing any before; none clears it.
void set_start_notice(const std::vector<std::string>& lines);

// Draws the start notice while less than notice_ms have passed since the first frame it was drawn on (`now_ms`
// the frame's clock), then drops it for good.
void draw_start_notice(FrameBuffer pixels, int32_t now_ms);

// What one pass draws for a chosen model, render mode and time, with the readout showing `fps` unless
// `overlay` is false: the frame the window shows at that time, for the tools and the benchmarks.
void draw_frame_at(FrameBuffer pixels, int16_t model, uint32_t mode, int32_t time_ms, int32_t fps,
                   bool overlay);

// The same frame as a frame-copy build shows it: drawn into frame_copy_buffer, then copied to `screen` with
// the buffer cleared on the way. The same pixels arrive; what differs is the cost on the console.
void draw_frame_copied_at(uint16_t* screen, int16_t model, uint32_t mode, int32_t time_ms, int32_t fps,
                          bool overlay);

// Steps 2 to 8 of a pass into the locked frame: read the clock, clear (unless the frame is known to be black
// already), animate and draw, refresh the counter, draw the readout and the start notice, count the pass.
template <class Ticks>
void draw_pass(FrameBuffer pixels, Ticks& ticks, bool clear = true);

}  // namespace pocket3d

template <class Ticks>
void pocket3d::draw_pass(FrameBuffer pixels, Ticks& ticks, bool clear)
{
    elapsed_ms = static_cast<int32_t>(ticks());
    if (clear) clear_frame(pixels);
    animate_and_draw(pixels);
    update_fps(ticks(), ticks);
    draw_readout(pixels);
    draw_start_notice(pixels, elapsed_ms);
    frame_counter = static_cast<int32_t>(static_cast<uint32_t>(frame_counter) + 1u);
}
