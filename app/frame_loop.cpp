#include "app/frame_loop.h"

#include <cstdio>
#include <cstring>

#include "app/text.h"
#include "app/twins.h"
#include "data/builtin.h"
#include "geometry/reciprocal_table.h"
#include "geometry/transform.h"
#include "raster/colour_ramps.h"
#include "raster/render.h"

namespace pocket3d {

int32_t quit_requested = 0;
int32_t frame_counter = 0;
uint32_t last_fps_ms = 0;
int32_t frames_at_last_fps = 0;
int32_t fps_value = 0;
char fps_text[64] = {0};

namespace {
bool fps_text_formatted = false;
int32_t fps_text_value = 0;
}  // namespace

std::vector<std::string> build_tables(const ModelSources& sources)
{
    expand_font();
    build_reciprocal_table();
    build_projection_reciprocals();
    build_colour_ramps();
    // The built-in texture's shift, a soft-float logarithm on the console, is kept from here on.
    texture_shift_for(data::env_texture_size);
    std::vector<std::string> refused = build_models(sources);
    // The first frames' readout, so that the first frame shown needs no formatting of its own.
    format_readout();
    return refused;
}

std::string window_title()
{
    return std::string("pocket3d - ") + model_name(current_model) + " - " + render_mode_name(render_mode) +
           (watertight_edges != 0 ? " - watertight" : "");
}

void handle_button(uint8_t button)
{
    switch (button) {
    case button_start:
        quit_requested = 1;
        break;
    case button_select:
        watertight_edges = watertight_edges != 0 ? 0 : 1;
        break;
    case button_l:
        // Model 5 of 6 gives (5 + 1) % 6 = 0, back to the first.
        current_model = static_cast<int16_t>((static_cast<uint32_t>(current_model) + 1u) %
                                                  static_cast<uint32_t>(model_count));
        break;
    case button_r:
        // The step back is signed so that 0 becomes -1, which the next test turns into the last
        // model.
        current_model = static_cast<int16_t>(current_model - 1);
        if (current_model < 0) current_model = static_cast<int16_t>(model_count - 1);
        break;
    case button_a:
        // A mode is a single bit: shifting 1 right leaves 0, which is no mode, so it wraps.
        render_mode >>= 1;
        if (render_mode == 0) render_mode = mode_environment;
        break;
    case button_b:
        render_mode <<= 1;
        // 16 shifted left gives 32, one past the last mode. The test is for equality, so
        // render_mode must hold exactly one bit.
        if (render_mode == 32) render_mode = mode_points;
        break;
    default:
        break;
    }
}

typedef char frame_is_whole_blocks_of_32_bytes[sizeof(CompileCheck<frame_bytes % 32 == 0>)];

void clear_blocks_reference(uint32_t* p, uint32_t* end)
{
    while (p != end) *p++ = 0;
}

void copy_blocks_reference(uint32_t* to, const uint32_t* from, const uint32_t* end)
{
    while (from != end) *to++ = *from++;
}

// The comma orders each step: the word is stored in `to` before its source is zeroed and `from`
// moves on.
void copy_clear_blocks_reference(uint32_t* to, uint32_t* from, const uint32_t* end)
{
    while (from != end) *to++ = *from, *from++ = 0;
}

FixedArray<uint16_t, frame_pixels> frame_copy_buffer __attribute__((aligned(32)));

void clear_frame(FrameBuffer pixels)
{
    uint32_t* p = reinterpret_cast<uint32_t*>(pixels.data());
    // 153,600 bytes are 4,800 blocks of eight words.
    if (app_twins && (reinterpret_cast<uintptr_t>(p) & 3) == 0)
        pocket3d_clear_blocks(p, p + frame_bytes / 4);
    else
        std::memset(pixels.data(), 0, frame_bytes);
}

void copy_frame(uint16_t* to, FrameBuffer from)
{
    const uint32_t* p = reinterpret_cast<const uint32_t*>(from.data());
    uint32_t* q = reinterpret_cast<uint32_t*>(to);
    // The OR keeps a low bit set in either address: endings 0 and 2 give 2, so memcpy takes over
    // unless both are word-aligned.
    if (app_twins && ((reinterpret_cast<uintptr_t>(p) | reinterpret_cast<uintptr_t>(q)) & 3) == 0)
        pocket3d_copy_blocks(q, p, p + frame_bytes / 4);
    else
        std::memcpy(to, from.data(), frame_bytes);
}

void copy_and_clear_frame(uint16_t* to, FrameBuffer from)
{
    uint32_t* p = reinterpret_cast<uint32_t*>(from.data());
    uint32_t* q = reinterpret_cast<uint32_t*>(to);
    if (app_twins && ((reinterpret_cast<uintptr_t>(p) | reinterpret_cast<uintptr_t>(q)) & 3) == 0) {
        pocket3d_copy_clear_blocks(q, p, p + frame_bytes / 4);
        return;
    }
    // The copy must come first, or the screen would receive the cleared frame.
    std::memcpy(to, from.data(), frame_bytes);
    std::memset(from.data(), 0, frame_bytes);
}

// The value changes at most once a second, so the text is formatted again only then: the same text, without
// sprintf's thousands of cycles (and its cold code) in every other frame. An int32 needs at most 11 characters,
// so the 64 bytes always hold it.
void format_readout()
{
    if (!fps_text_formatted || fps_value != fps_text_value) {
        std::sprintf(fps_text, "FPS = %d", static_cast<int>(fps_value));
        fps_text_formatted = true;
        fps_text_value = fps_value;
    }
}

void draw_readout(FrameBuffer pixels)
{
    format_readout();
    draw_text(readout_x, readout_y, readout_cells, fps_text, pixels);
}

NoticeLines start_notice;
namespace {
bool notice_started = false;
uint32_t notice_first_ms = 0;
}  // namespace

void set_start_notice(const std::vector<std::string>& lines)
{
    start_notice.count = 0;
    notice_started = false;
    for (size_t i = 0; i < lines.size(); ++i) lay_out_notice(lines[i].c_str(), start_notice);
}

void draw_start_notice(FrameBuffer pixels, int32_t now_ms)
{
    if (start_notice.count == 0) return;
    const uint32_t now = static_cast<uint32_t>(now_ms);
    if (!notice_started) {
        notice_started = true;
        notice_first_ms = now;
    }
    // Counted from the first frame, not from SDL_Init: a slow start-up (the car read on the console) eats none
    // of it. Dropped afterwards, so the clock's wrap after 49 days never brings it back.
    if (now - notice_first_ms >= notice_ms) {
        start_notice.count = 0;
        return;
    }
    for (int32_t i = 0; i < start_notice.count; ++i)
        draw_text(notice_x, notice_y + i * glyph_size, notice_columns, start_notice.rows[static_cast<size_t>(i)].data(),
                  pixels);
}

void draw_frame_at(FrameBuffer pixels, int16_t model, uint32_t mode, int32_t time_ms, int32_t fps,
                   bool overlay)
{
    // These values stay set after the call, so window_title and later button presses continue from
    // them.
    current_model = model;
    render_mode = mode;
    elapsed_ms = time_ms;
    clear_frame(pixels);
    animate_and_draw(pixels);
    if (overlay) {
        fps_value = fps;
        draw_readout(pixels);
    }
}

void draw_frame_copied_at(uint16_t* screen, int16_t model, uint32_t mode, int32_t time_ms, int32_t fps, bool overlay)
{
    const FrameBuffer back(frame_copy_buffer.data(), frame_pixels);
    current_model = model;
    render_mode = mode;
    elapsed_ms = time_ms;
    // Nothing is cleared here: the buffer starts zeroed as a global, and the copy at the end
    // blackens it again. Leaving out that copy would let this frame show through the next.
    animate_and_draw(back);
    if (overlay) {
        fps_value = fps;
        draw_readout(back);
    }
    copy_and_clear_frame(screen, back);
}

}  // namespace pocket3d
