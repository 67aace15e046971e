/*
 * Fills the two ramps by walking between pairs of colour stops, with red, green and blue stepped
 * separately as floats and packed into one pixel per entry. Segments are written in table order,
 * so a later one overwrites any entries it shares with an earlier one.
 */
#include "raster/colour_ramps.h"

#include "data/builtin.h"
#include "geometry/fixed_point.h"

namespace pocket3d {

ColourRamp shade_ramp;
ColourRamp text_ramp;

namespace {
// Component k (0 red, 1 green, 2 blue) of a stop.
float component(uint32_t stop, int k) { return static_cast<float>((stop >> (8 * k)) & 0xFF); }

// The three running values, truncated, packed as RGB565.
uint16_t rgb565(const float (&value)[3])
{
    const uint32_t r = static_cast<uint32_t>(trunc_to_int(value[0]));
    const uint32_t g = static_cast<uint32_t>(trunc_to_int(value[1]));
    const uint32_t b = static_cast<uint32_t>(trunc_to_int(value[2]));
    // Nothing is masked here, so stops must already fit the pixel: red and blue 0..31, green
    // 0..63.
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}
}  // namespace

void fill_ramp_segment(ColourRamp& ramp, uint32_t a, uint32_t b, int32_t first, int32_t last)
{
    float value[3], step[3];
    const float n = static_cast<float>(wrap_add(wrap_sub(last, first), 1));
    for (int k = 0; k < 3; ++k) {
        value[k] = component(a, k);
        // From 0 to 31 over entries 0..3, n is 4 and the step 7.75, giving 7, 15, 23, 31.
        step[k] = (component(b, k) - value[k]) / n;
    }
    if (last < first) return;
    for (int32_t i = first; i <= last && i < static_cast<int32_t>(ramp.size()); ++i) {
        for (int k = 0; k < 3; ++k) value[k] += step[k];
        // Entries below 0 are skipped but still stepped, so a clipped segment keeps its slope.
        if (i >= 0) ramp[static_cast<size_t>(i)] = rgb565(value);
    }
}

void build_colour_ramps()
{
    for (int k = 0; k < data::ramp_segments; ++k) {
        const data::RampSegment& s = data::shade_ramp_segments[static_cast<size_t>(k)];
        fill_ramp_segment(shade_ramp, s.from, s.to, s.first, s.last);
    }
    for (int k = 0; k < data::ramp_segments; ++k) {
        const data::RampSegment& s = data::text_ramp_segments[static_cast<size_t>(k)];
        fill_ramp_segment(text_ramp, s.from, s.to, s.first, s.last);
    }
}

}  // namespace pocket3d
