// The frame loop's logic over a long run: more than a million passes with a fake clock that crosses 2^31 and
// 2^32 ms and a frame counter that crosses 2^31, models and modes switched by the buttons all along. The
// frames-per-second value must always be the number of passes since the last refresh, and no pass may allocate.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/frame_loop.h"
#include "model/model_table.h"
#include "raster/render.h"

// The resident size may grow this much over the run. Under AddressSanitizer its own allocator and the fake stacks
// of its use-after-return check grow with the deepest recursion seen (the sort's), so the bound is looser there;
// the allocation count below is the check that nothing is allocated per pass.
#if defined(__SANITIZE_ADDRESS__)
constexpr long resident_growth_kib = 8192;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long resident_growth_kib = 8192;
#else
constexpr long resident_growth_kib = 1024;
#endif
#else
constexpr long resident_growth_kib = 1024;
#endif

// ---- allocation counting, at the malloc level (operator new ends there too), counted only inside a window.
// Another test file replaces operator new, so this one counts below it: through the sanitizer's allocator hooks
// when AddressSanitizer owns malloc, otherwise by interposing glibc's malloc family and forwarding to it.
namespace {
std::atomic<bool> counting_allocations{false};
std::atomic<long long> allocations_counted{0};
inline void count_allocation()
{
    if (counting_allocations.load(std::memory_order_relaxed)) allocations_counted.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define POCKET3D_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POCKET3D_ASAN 1
#endif
#endif

#ifdef POCKET3D_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
namespace {
const bool hooks_installed = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, std::size_t) { count_allocation(); }, [](const volatile void*) {}) != 0;
}  // namespace
#else
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t n) { return count_allocation(), __libc_malloc(n); }
void* calloc(std::size_t n, std::size_t size) { return count_allocation(), __libc_calloc(n, size); }
void* realloc(void* p, std::size_t n) { return count_allocation(), __libc_realloc(p, n); }
void* memalign(std::size_t align, std::size_t n) { return count_allocation(), __libc_memalign(align, n); }
void* aligned_alloc(std::size_t align, std::size_t n) { return count_allocation(), __libc_memalign(align, n); }
int posix_memalign(void** out, std::size_t align, std::size_t n)
{
    count_allocation();
    void* p = __libc_memalign(align, n);
    if (p == nullptr) return 12;   // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}
#endif

using namespace pocket3d;

namespace {

long resident_kib()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// The program's clock as a 64-bit count of milliseconds; SDL_GetTicks hands out its low 32 bits. Within a pass
// the readings move on by one millisecond each, and a pass lasts 12 to 20 ms.
struct FakeClock {
    std::uint64_t pass_start = 0;
    std::uint64_t last_reading = 0;
    int readings = 0;
    std::uint32_t operator()()
    {
        last_reading = pass_start + static_cast<std::uint64_t>(readings++);
        return static_cast<std::uint32_t>(last_reading);
    }
};

struct LoopState {
    std::int16_t model = current_model;
    std::uint32_t mode = render_mode;
    std::int32_t quit = quit_requested, frames = frame_counter, at_last = frames_at_last_fps, fps = fps_value;
    std::uint32_t last_ms = last_fps_ms;
    std::int32_t watertight = watertight_edges;
    void restore() const
    {
        current_model = model, render_mode = mode, quit_requested = quit, frame_counter = frames;
        frames_at_last_fps = at_last, fps_value = fps, last_fps_ms = last_ms, watertight_edges = watertight;
    }
};

TEST(LongRun, MillionPassesKeepTheCounterRightAndAllocateNothing)
{
    ModelSources sources = builtin_sources();
    sources.model_file = POCKET3D_SOURCE_DIR "/data/porsche.3do";   // the car, when the checkout has it
    build_tables(sources);
    const LoopState saved;

    constexpr std::size_t guard = 4096;
    constexpr std::uint16_t canary = 0xA55A;
    std::vector<std::uint16_t> block(guard + frame_pixels + guard, canary);
    const FrameBuffer frame(block.data() + guard, frame_pixels);
    auto guards_intact = [&] {
        auto ok = [](std::uint16_t p) { return p == canary; };
        return std::all_of(block.begin(), block.begin() + guard, ok) && std::all_of(block.end() - guard, block.end(), ok);
    };

    // Warm-up outside the window: one pass of every model in every mode, in both walks, touches every table once.
    FakeClock clock;
    for (std::int32_t watertight : {1, 0})
        for (std::int16_t m = 0; m < model_count; ++m)
            for (std::uint32_t mode : {mode_points, mode_wireframe, mode_flat, mode_gouraud, mode_environment}) {
                current_model = m, render_mode = mode, watertight_edges = watertight;
                clock.readings = 0;
                draw_pass(frame, clock);
            }

    constexpr std::int64_t passes = 1'000'000;
    const std::uint64_t first_start = (1ULL << 31) - 4'000'000;    // crosses 2^31 in the first half
    const std::uint64_t second_start = (1ULL << 32) - 4'000'000;   // a long pause, then crosses 2^32
    const std::int32_t counter_start = INT32_MAX - 250'000;        // the counter crosses 2^31 too
    frame_counter = counter_start;
    frames_at_last_fps = counter_start;
    last_fps_ms = static_cast<std::uint32_t>(first_start);
    fps_value = 0;
    quit_requested = 0;
    current_model = 0;
    render_mode = mode_points;
    clock.pass_start = first_start;

    // What the test expects, kept in 64 bits: the pass and the true time of the last refresh.
    std::int64_t last_refresh_pass = 0;
    std::uint64_t last_refresh_time = first_start;
    std::int64_t wrong_fps = 0, wrong_refresh = 0, wrong_elapsed = 0, stray_writes = 0, real_frames = 0, refreshes = 0;
    std::int64_t first_wrong = -1;
    std::int32_t min_fps = INT32_MAX, max_fps = INT32_MIN;
    bool crossed_2_31 = false, crossed_2_32 = false;
    std::uint32_t rng = 12345;
    auto next_random = [&] { return rng = rng * 1664525u + 1013904223u, rng >> 8; };
    // Select switches the walk now and then; 0, 14 and 255 do nothing.
    constexpr std::uint8_t buttons[] = {button_l, button_r, button_a,      button_b, button_l,
                                        button_b, 0,        button_select, 14,       255};
    std::int64_t stay = 0;   // passes left before the next button press

#ifdef POCKET3D_ASAN
    ASSERT_TRUE(hooks_installed);
#endif
    const long rss_before = resident_kib();
    allocations_counted = 0;
    counting_allocations = true;
    for (std::int64_t pass = 0; pass < passes; ++pass) {
        if (pass == passes / 2) clock.pass_start = second_start;
        if (stay-- <= 0) {
            // Points mode is cheap and takes most passes; the filled modes get a few real frames each visit.
            for (std::uint32_t presses = 1 + next_random() % 3; presses > 0; --presses)
                handle_button(buttons[next_random() % std::size(buttons)]);
            stay = render_mode == mode_points ? 1500 : 2;
        }
        const std::int32_t frames_before = frames_at_last_fps;
        clock.readings = 0;
        draw_pass(frame, clock);
        const std::uint64_t start = clock.pass_start;
        crossed_2_31 |= start > (1ULL << 31) && start < (1ULL << 32);
        crossed_2_32 |= start > (1ULL << 32);
        if (elapsed_ms != static_cast<std::int32_t>(static_cast<std::uint32_t>(start))) ++wrong_elapsed;
        // The "now" reading is the second of the pass; the true time since the last refresh decides.
        const bool due = start + 1 - last_refresh_time >= 1000;
        const bool refreshed = frames_at_last_fps != frames_before;
        if (due != refreshed) ++wrong_refresh, first_wrong = first_wrong < 0 ? pass : first_wrong;
        if (refreshed) {
            ++refreshes;
            if (static_cast<std::int64_t>(fps_value) != pass - last_refresh_pass) ++wrong_fps, first_wrong = first_wrong < 0 ? pass : first_wrong;
            if (pass != passes / 2) min_fps = std::min(min_fps, fps_value), max_fps = std::max(max_fps, fps_value);
            last_refresh_pass = pass;
            last_refresh_time = clock.last_reading;   // the fresh third reading
        }
        if (render_mode != mode_points) {
            ++real_frames;
            if (!guards_intact()) ++stray_writes;
        }
        clock.pass_start += 12 + next_random() % 9;
    }
    counting_allocations = false;
    const long rss_after = resident_kib();

    EXPECT_EQ(allocations_counted.load(), 0) << "allocations in " << passes << " passes";
    EXPECT_LT(rss_after - rss_before, resident_growth_kib) << "resident KiB before " << rss_before << ", after " << rss_after;
    EXPECT_EQ(wrong_elapsed, 0);
    EXPECT_EQ(wrong_refresh, 0) << "first at pass " << first_wrong;
    EXPECT_EQ(wrong_fps, 0) << "first at pass " << first_wrong;
    EXPECT_EQ(stray_writes, 0);
    EXPECT_TRUE(crossed_2_31 && crossed_2_32);
    EXPECT_EQ(frame_counter, static_cast<std::int32_t>(static_cast<std::uint32_t>(counter_start) + passes));
    // 12 to 20 ms a pass: 50 to 84 passes a second.
    EXPECT_GE(min_fps, 50);
    EXPECT_LE(max_fps, 84);
    EXPECT_GT(refreshes, 15'000);
    EXPECT_GT(real_frames, 1'000);
    std::printf("long run: %lld passes, %lld real frames, %lld refreshes, fps %d..%d, resident %ld -> %ld KiB\n",
                static_cast<long long>(passes), static_cast<long long>(real_frames), static_cast<long long>(refreshes),
                min_fps, max_fps, rss_before, rss_after);
    saved.restore();
}

}  // namespace
