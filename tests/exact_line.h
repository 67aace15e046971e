// The exact line of an edge, for the tests that check the watertight walk against it.
#pragma once

#include <cstdint>

namespace pocket3d_test {

// The whole pixel of the exact line from (x0, y0) down to (x1, y1) at row y (y0 <= y < y1): x0 plus the floor
// of (x1 - x0) * (y - y0) / (y1 - y0). For 32-bit corners both factors' magnitudes are below 2^32, so the
// product's is below 2^64: exact in unsigned 64 bits (there is no 128-bit type on every target).
inline std::int64_t exact_whole_x(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t y)
{
    const std::int64_t dx = x1 - x0;
    const std::uint64_t run = static_cast<std::uint64_t>(dx < 0 ? -dx : dx);
    const std::uint64_t product = run * static_cast<std::uint64_t>(y - y0);
    const std::uint64_t height = static_cast<std::uint64_t>(y1 - y0);
    const std::int64_t q = static_cast<std::int64_t>(product / height);
    return x0 + (dx >= 0 ? q : -q - (product % height == 0 ? 0 : 1));
}

}  // namespace pocket3d_test
