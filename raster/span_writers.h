// The span writers: one colour rule per filled kind (flat, Gouraud, environment-mapped), each either written
// straight (painter's methods) or behind the depth test (the car's methods).
#pragma once

#include <array>
#include <cstdint>

#include "geometry/fixed_point.h"
#include "raster/colour_ramps.h"
#include "raster/triangle.h"

namespace pocket3d {

// Cleared to all ones at the start of every depth-buffered call, then written by the depth-tested writers.
extern std::array<std::uint32_t, frame_pixels> depth_buffer;
void clear_depth_buffer();

struct FlatColour {
    static constexpr bool carries_shade = false, carries_uv = false;
    std::uint16_t colour;
    std::uint16_t operator()(const Carried&) const { return colour; }
};

struct GouraudColour {
    static constexpr bool carries_shade = true, carries_uv = false;
    const ColourRamp* ramp;
    // Negative shades are raised to 0; past 255 is clamped so an overflowed step never reads past the ramp.
    std::uint16_t operator()(const Carried& c) const { return (*ramp)[static_cast<std::size_t>(clamp_int(whole(c.shade), 0, 255))]; }
};

struct EnvColour {
    static constexpr bool carries_shade = false, carries_uv = true;
    const std::uint16_t* texture;
    std::int32_t shift;   // 8 fraction bits of a 0..255 coordinate, then this many more for the texture size
    std::int32_t size;
    std::uint16_t operator()(const Carried& c) const
    {
        // (value >> 8) >> shift is value >> (8 + shift): the two floor shifts fold into one.
        const std::int32_t row = clamp_int(asr(c.v, 8 + shift), 0, size - 1);
        const std::int32_t column = clamp_int(asr(c.u, 8 + shift), 0, size - 1);
        return texture[(row << (8 - shift)) + column];
    }
};

template <class Colour, bool depth_tested>
struct SpanWriter {
    static constexpr bool carries_shade = Colour::carries_shade;
    static constexpr bool carries_uv = Colour::carries_uv;
    static constexpr bool carries_z = depth_tested;

    Colour colour;
    FrameBuffer pixels;

    void operator()(const Span& span) const
    {
        Carried value = span.before;
        const std::size_t row_start = static_cast<std::size_t>(span.row) * screen_width;
        // Local copies: a pixel store could alias the members, so the compiler would reload them per pixel.
        const Colour colour = this->colour;
        const FrameBuffer pixels = this->pixels;
        for (std::int32_t x = span.x_left; x < span.x_right; ++x) {
            if constexpr (carries_shade) value.shade = wrap_add(value.shade, span.step.shade);
            if constexpr (carries_uv) {
                value.u = wrap_add(value.u, span.step.u);
                value.v = wrap_add(value.v, span.step.v);
            }
            const std::size_t idx = row_start + static_cast<std::size_t>(x);
            if constexpr (depth_tested) {
                value.z = wrap_add(value.z, span.step.z);
                // unsigned and strict: a negative z is far, and the first face drawn keeps a tie
                const auto z = static_cast<std::uint32_t>(value.z);
                if (z < depth_buffer[idx]) {
                    depth_buffer[idx] = z;
                    pixels[idx] = colour(value);
                }
            } else {
                pixels[idx] = colour(value);
            }
        }
    }
};

}  // namespace pocket3d
