// The colour stops of the two ramps: a blue-to-cyan shade ramp and a grey-to-white text ramp.
#include "data/builtin.h"

namespace pocket3d {
namespace data {
namespace {
// A stop's red, green and blue in bits 0-7, 8-15 and 16-23; an enum keeps it a compile-time constant.
template <uint32_t red, uint32_t green, uint32_t blue>
struct Stop {
    enum { value = red | (green << 8) | (blue << 16) };
};
}  // namespace

const FixedArray<RampSegment, ramp_segments> shade_ramp_segments = {{
    {Stop<7, 0, 15>::value, Stop<15, 15, 31>::value, 0, 127},
    {Stop<15, 15, 31>::value, Stop<7, 31, 31>::value, 128, 191},
    {Stop<7, 31, 31>::value, Stop<15, 63, 31>::value, 192, 255},
}};

const FixedArray<RampSegment, ramp_segments> text_ramp_segments = {{
    {Stop<7, 15, 7>::value, Stop<15, 31, 15>::value, 0, 63},
    {Stop<15, 31, 15>::value, Stop<15, 55, 31>::value, 64, 191},
    {Stop<15, 55, 31>::value, Stop<31, 63, 31>::value, 192, 255},
}};

}  // namespace data
}  // namespace pocket3d
