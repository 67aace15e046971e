// Exact 32-bit arithmetic: wrap-around sums and products, floor shifts, truncating division.
// GCC and clang shift signed values arithmetically and divide toward zero on every target (a test pins both
// down); signed overflow of + - * is undefined, so every sum or product that may wrap goes through these
// helpers (computed in uint32_t).
#pragma once

#include "data/basic_types.h"

namespace pocket3d {

inline int32_t wrap_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t wrap_neg(int32_t a) { return wrap_sub(0, a); }

// Left shift that keeps the low 32 bits, whatever the sign.
inline int32_t shl(int32_t a, int bits) { return static_cast<int32_t>(static_cast<uint32_t>(a) << bits); }
// Arithmetic (flooring) right shift: -1 >> 8 is -1, -257 >> 8 is -2.
inline int32_t asr(int32_t a, int bits) { return a >> bits; }

// The whole part (floor) of a value with 8 fraction bits.
inline int32_t whole(int32_t value_fp8) { return asr(value_fp8, 8); }

inline int32_t clamp_int(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Float to integer, truncating toward zero; values beyond int32 saturate instead of being undefined.
inline int32_t trunc_to_int(double v)
{
    if (!(v > -2147483649.0)) return v != v ? 0 : int32_min;
    if (!(v < 2147483648.0)) return int32_max;
    return static_cast<int32_t>(v);
}
inline int32_t trunc_to_int(float v)
{
    if (!(v > -2147483648.0f)) return v != v ? 0 : int32_min;
    if (!(v < 2147483648.0f)) return int32_max;
    return static_cast<int32_t>(v);
}

}  // namespace pocket3d
