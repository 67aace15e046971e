// Points and wireframe: white pixels at the projected vertices, and lines stepped with a 12-bit accumulator.
#pragma once

#include "geometry/transform.h"
#include "data/records.h"

namespace pocket3d {

void draw_points(const Model& model, FrameBuffer pixels);
void draw_wireframe(const Model& model, FrameBuffer pixels);
// Lights one pixel per major-axis position from the start's up to the end's (exclusive); only the linear index
// is tested, so a line leaving one side of the screen continues on the next or previous row.
void draw_line(ScreenPoint a, ScreenPoint b, uint16_t colour, FrameBuffer pixels);

}  // namespace pocket3d
