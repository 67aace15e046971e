// The colour stops of the two ramps: a blue-to-cyan shade ramp and a grey-to-white text ramp.
#include "data/builtin.h"

namespace pocket3d::data {
namespace {
constexpr std::uint32_t stop(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return red | (green << 8) | (blue << 16);
}
}  // namespace

const std::array<RampSegment, 3> shade_ramp_segments = {{
    {stop(7, 0, 15), stop(15, 15, 31), 0, 127},
    {stop(15, 15, 31), stop(7, 31, 31), 128, 191},
    {stop(7, 31, 31), stop(15, 63, 31), 192, 255},
}};

const std::array<RampSegment, 3> text_ramp_segments = {{
    {stop(7, 15, 7), stop(15, 31, 15), 0, 63},
    {stop(15, 31, 15), stop(15, 55, 31), 64, 191},
    {stop(15, 55, 31), stop(31, 63, 31), 192, 255},
}};

}  // namespace pocket3d::data
