// The render entry: picks the drawing method from render_mode and use_depth_buffer and runs it.
#pragma once

#include "data/records.h"
#include "raster/colour_ramps.h"

namespace pocket3d {

// The render modes, as the controls step through them.
enum RenderMode { mode_points = 1, mode_wireframe = 2, mode_flat = 4, mode_gouraud = 8, mode_environment = 16 };
// Set with the depth buffer on: the car's methods.
const int32_t depth_tested_bit = 0x100;
// Guard band, in pixels, around the screen for the face accept test.
const int32_t guard_band = 8;

// The mode in force: written by the controls, read by render_model. Starts environment-mapped.
extern uint32_t render_mode;
// 1 while the car is on show: written by animate_and_draw before every call, read by render_model.
extern int32_t use_depth_buffer;
// Nonzero: the filled methods walk each edge's x exactly at every row (no black pixels at the folds of a
// surface) instead of by the reciprocal table's steps. Written by the controls and the tools, read by the face
// loops. Starts 0.
extern int32_t watertight_edges;

const char* render_mode_name(uint32_t mode);

// The method for a mode: the mode itself, with depth_tested_bit when the depth buffer is on and the mode fills.
inline int32_t effective_mode(uint32_t mode, int32_t depth_buffer_on)
{
    return static_cast<int32_t>(mode) | (depth_buffer_on == 1 && mode > 3 ? depth_tested_bit : 0);
}

// 256 / texture_size as a shift: 2 for the 64-texel texture.
int32_t texture_shift_for(uint16_t texture_size);

// Draws the model (already transformed this frame) into the cleared frame in the current method.
// points_near: what transform_model returned for it this frame.
void render_model(Model& model, const ColourRamp& ramp, const uint16_t* texture, uint16_t texture_size,
                  FrameBuffer pixels, bool points_near = false);

// The two face loops, exposed for tests: the painter's loop (after the depth sort) and the depth-buffered loop.
// points_near: every screen point the faces name lies within -2^14..2^14-1 (transform_model's result).
void sorted_face_loop(Model& model, const ColourRamp& ramp, int32_t method, const uint16_t* texture,
                      uint16_t texture_size, FrameBuffer pixels, bool points_near = false);
void depth_face_loop(Model& model, const ColourRamp& ramp, int32_t method, const uint16_t* texture,
                     uint16_t texture_size, FrameBuffer pixels);

// The accept test: a face is kept when one of its corners lies within the guard band around the screen.
bool inside_guard_band(int32_t x, int32_t y);
// The same, inlined into the face loops (an older GCC keeps the call otherwise).
inline __attribute__((always_inline)) bool in_guard_band(int32_t x, int32_t y)
{
    return x >= -guard_band && x <= screen_width + guard_band && y >= -guard_band && y <= screen_height + guard_band;
}

}  // namespace pocket3d
