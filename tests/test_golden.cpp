// Golden frames: whole 320x240 frames, checked by eye once, held by their hash so a change that moves one
// pixel anywhere is caught. Run with POCKET3D_PRINT_GOLDEN=1 to print the table for the current code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "raster/render.h"

using namespace pocket3d;

namespace {

struct Golden {
    std::int16_t model;
    std::uint32_t mode;
    std::int32_t time_ms;
    std::int32_t fps;
    std::uint64_t hash;
};

// FNV-1a over the frame's little-endian bytes, as the snapshot tool writes them in .rgb565.
std::uint64_t frame_hash(const std::vector<std::uint16_t>& frame)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint16_t p : frame)
        for (std::uint8_t byte : {static_cast<std::uint8_t>(p & 0xFF), static_cast<std::uint8_t>(p >> 8)})
            h = (h ^ byte) * 1099511628211ull;
    return h;
}

const Golden goldens[] = {
#include "golden_frames.inc"
};

class GoldenFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ModelSources sources = builtin_sources();
        sources.model_file = std::string(POCKET3D_SOURCE_DIR) + "/data/porsche.3do";
        const std::vector<std::string> refused = build_tables(sources);
        ASSERT_TRUE(refused.empty()) << refused.front();
    }
};

TEST_F(GoldenFrames, EveryFrameMatchesItsHash)
{
    const bool print = std::getenv("POCKET3D_PRINT_GOLDEN") != nullptr;
    std::vector<std::uint16_t> frame(frame_pixels);
    for (const Golden& g : goldens) {
        draw_frame_at(FrameBuffer(frame.data(), frame_pixels), g.model, g.mode, g.time_ms, g.fps, true);
        const std::uint64_t h = frame_hash(frame);
        if (print) std::printf("    {%d, %u, %d, %d, 0x%016llxull},\n", g.model, g.mode, g.time_ms, g.fps,
                               static_cast<unsigned long long>(h));
        else EXPECT_EQ(h, g.hash) << "model " << g.model << " mode " << g.mode << " at " << g.time_ms << " ms";
    }
}

// The snapshot tool's frame is the frame loop's pass at the same time, with the same readout.
TEST_F(GoldenFrames, SnapshotPathEqualsTheFramePass)
{
    std::vector<std::uint16_t> pass(frame_pixels), snap(frame_pixels);
    for (const Golden& g : goldens) {
        current_model = g.model;
        render_mode = g.mode;
        fps_value = g.fps;
        last_fps_ms = static_cast<std::uint32_t>(g.time_ms);   // no refresh in this pass
        auto ticks = [&] { return static_cast<std::uint32_t>(g.time_ms); };
        draw_pass(FrameBuffer(pass.data(), frame_pixels), ticks);
        draw_frame_at(FrameBuffer(snap.data(), frame_pixels), g.model, g.mode, g.time_ms, g.fps, true);
        EXPECT_EQ(pass, snap) << "model " << g.model << " mode " << g.mode << " at " << g.time_ms << " ms";
    }
}

}  // namespace
