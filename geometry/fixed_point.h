// Exact 32-bit arithmetic: wrap-around sums and products, floor shifts, truncating division.
// C++20 already fixes two's complement, arithmetic >> and truncating /; only signed overflow of + - * is
// undefined, so every sum or product that may wrap goes through these helpers (computed in uint32_t).
#pragma once

#include <cstdint>

namespace pocket3d {

constexpr std::int32_t wrap_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_sub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_mul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_neg(std::int32_t a) { return wrap_sub(0, a); }

// Left shift that keeps the low 32 bits, whatever the sign.
constexpr std::int32_t shl(std::int32_t a, int bits)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << bits);
}
// Arithmetic (flooring) right shift: -1 >> 8 is -1, -257 >> 8 is -2.
constexpr std::int32_t asr(std::int32_t a, int bits) { return a >> bits; }

// The whole part (floor) of a value with 8 fraction bits.
constexpr std::int32_t whole(std::int32_t value_fp8) { return asr(value_fp8, 8); }

constexpr std::int32_t clamp_int(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Float to integer, truncating toward zero; values beyond int32 saturate instead of being undefined.
constexpr std::int32_t trunc_to_int(double v)
{
    if (!(v > -2147483649.0)) return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}
constexpr std::int32_t trunc_to_int(float v)
{
    if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483648.0f)) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

}  // namespace pocket3d
