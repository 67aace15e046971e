#include "raster/colour_ramps.h"

#include "data/builtin.h"
#include "geometry/fixed_point.h"

namespace pocket3d {

ColourRamp shade_ramp{};
ColourRamp text_ramp{};

void fill_ramp_segment(ColourRamp& ramp, std::uint32_t a, std::uint32_t b, std::int32_t first, std::int32_t last)
{
    auto component = [](std::uint32_t stop, int k) { return static_cast<float>((stop >> (8 * k)) & 0xFF); };
    float value[3], step[3];
    const float n = static_cast<float>(wrap_add(wrap_sub(last, first), 1));
    for (int k = 0; k < 3; ++k) {
        value[k] = component(a, k);
        step[k] = (component(b, k) - value[k]) / n;
    }
    if (last < first) return;
    for (std::int32_t i = first; i <= last && i < static_cast<std::int32_t>(ramp.size()); ++i) {
        for (int k = 0; k < 3; ++k) value[k] += step[k];
        const auto t = [&](int k) { return static_cast<std::uint32_t>(trunc_to_int(value[k])); };
        if (i >= 0) ramp[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>((t(0) << 11) | (t(1) << 5) | t(2));
    }
}

void build_colour_ramps()
{
    for (const data::RampSegment& s : data::shade_ramp_segments) fill_ramp_segment(shade_ramp, s.from, s.to, s.first, s.last);
    for (const data::RampSegment& s : data::text_ramp_segments) fill_ramp_segment(text_ramp, s.from, s.to, s.first, s.last);
}

}  // namespace pocket3d
