// Colour ramps: 256 RGB565 colours indexed by an intensity, built once from a few colour stops.
#pragma once

#include "data/basic_types.h"

namespace pocket3d {

typedef FixedArray<uint16_t, 256> ColourRamp;

// Built by build_colour_ramps at start-up, read-only afterwards: shade_ramp by the shaded methods,
// text_ramp by the text overlay.
extern ColourRamp shade_ramp;
extern ColourRamp text_ramp;

// Entries first..last (inclusive) step linearly from stop a towards stop b in single precision; the step is
// added before each entry, so entry last is exactly b. Stops hold red, green, blue in bits 0-7, 8-15, 16-23.
void fill_ramp_segment(ColourRamp& ramp, uint32_t a, uint32_t b, int32_t first, int32_t last);
void build_colour_ramps();

}  // namespace pocket3d
