#include "app/frame_loop.h"

#include <cstdio>
#include <cstring>

#include "app/text.h"
#include "geometry/reciprocal_table.h"
#include "raster/colour_ramps.h"
#include "raster/render.h"

namespace pocket3d {

std::int32_t quit_requested = 0;
std::int32_t frame_counter = 0;
std::uint32_t last_fps_ms = 0;
std::int32_t frames_at_last_fps = 0;
std::int32_t fps_value = 0;
char fps_text[64] = {};

std::vector<std::string> build_tables(const ModelSources& sources)
{
    expand_font();
    build_reciprocal_table();
    build_colour_ramps();
    return build_models(sources);
}

void handle_button(std::uint8_t button)
{
    switch (button) {
    case button_start:
        quit_requested = 1;
        break;
    case button_l:
        current_model = static_cast<std::int16_t>((static_cast<std::uint32_t>(current_model) + 1u) %
                                                  static_cast<std::uint32_t>(model_count));
        break;
    case button_r:
        current_model = static_cast<std::int16_t>(current_model - 1);
        if (current_model < 0) current_model = static_cast<std::int16_t>(model_count - 1);
        break;
    case button_a:
        render_mode >>= 1;
        if (render_mode == 0) render_mode = mode_environment;
        break;
    case button_b:
        render_mode <<= 1;
        if (render_mode == 32) render_mode = mode_points;
        break;
    default:
        break;
    }
}

void draw_readout(FrameBuffer pixels)
{
    std::snprintf(fps_text, sizeof fps_text, "FPS = %d", fps_value);
    draw_text(readout_x, readout_y, readout_cells, fps_text, pixels);
}

void draw_frame_at(FrameBuffer pixels, std::int16_t model, std::uint32_t mode, std::int32_t time_ms, std::int32_t fps,
                   bool overlay)
{
    current_model = model;
    render_mode = mode;
    elapsed_ms = time_ms;
    std::memset(pixels.data(), 0, frame_bytes);
    animate_and_draw(pixels);
    if (overlay) {
        fps_value = fps;
        draw_readout(pixels);
    }
}

}  // namespace pocket3d
