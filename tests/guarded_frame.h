// Frames for the tests: a plain one, and one in the middle of a larger block filled with a canary, so a stray write on either side shows.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "data/records.h"

namespace pocket3d::testing {

// A whole frame of pixels that hands itself to the renderer as its FrameBuffer.
struct Frame : std::array<std::uint16_t, frame_pixels> {
    operator FrameBuffer() { return FrameBuffer(data(), frame_pixels); }
};

// The bytes of a container, as the mesh builder takes them.
template <class Bytes>
ByteView view_of(const Bytes& bytes)
{
    return byte_view(bytes.data(), bytes.size());
}

class GuardedFrame {
public:
    static constexpr std::size_t guard = 8192;
    static constexpr std::uint16_t canary = 0xA55A;

    GuardedFrame() : block_(guard + frame_pixels + guard, canary) { clear(); }
    FrameBuffer frame() { return FrameBuffer(block_.data() + guard, frame_pixels); }
    void clear() { std::fill(block_.begin() + guard, block_.end() - guard, std::uint16_t{0}); }
    bool guards_intact() const
    {
        auto ok = [](std::uint16_t p) { return p == canary; };
        return std::all_of(block_.begin(), block_.begin() + guard, ok) && std::all_of(block_.end() - guard, block_.end(), ok);
    }
    std::uint16_t at(int x, int row) const { return at_index(row * screen_width + x); }
    std::uint16_t at_index(int i) const { return block_[guard + static_cast<std::size_t>(i)]; }
    std::vector<std::uint16_t> pixels() const
    {
        return {block_.begin() + guard, block_.end() - guard};
    }
    // The indices of the pixels that are not black.
    std::set<long> lit() const
    {
        std::set<long> s;
        for (int i = 0; i < frame_pixels; ++i)
            if (at_index(i) != 0) s.insert(i);
        return s;
    }

private:
    std::vector<std::uint16_t> block_;
};

}  // namespace pocket3d::testing
