// Frame benchmarks: a whole frame's work (clear, animate_and_draw, readout) per model and render mode into an
// offscreen frame, with the clock advancing as in a real run; plus one benchmark per stage of the largest model.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "app/frame_loop.h"
#include "data/builtin.h"
#include "geometry/depth_order.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "raster/environment.h"
#include "raster/render.h"
#include "tools/model_file_path.h"

using namespace pocket3d;

namespace {

std::array<std::uint16_t, frame_pixels> frame{};
constexpr std::int16_t largest_model = 4;   // the bust
constexpr std::int32_t frame_step_ms = 7;   // about the console's frame time, so poses vary like a real run

void build_once()
{
    static const bool built = [] {
        ModelSources sources = builtin_sources();
        sources.model_file = tools::default_model_file_path();
        for (const std::string& refused : build_tables(sources)) std::fprintf(stderr, "pocket3d-bench: %s\n", refused.c_str());
        return true;
    }();
    (void)built;
}

void whole_frame(benchmark::State& state)
{
    build_once();
    const auto model = static_cast<std::int16_t>(state.range(0));
    const auto mode = static_cast<std::uint32_t>(state.range(1));
    std::int32_t t = 0;
    for (auto _ : state) {
        draw_frame_at(FrameBuffer(frame.data(), frame_pixels), model, mode, t, 60, true);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
        t += frame_step_ms;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(model_name(model)) + ", " + render_mode_name(mode));
}

void frame_args(benchmark::internal::Benchmark* b)
{
    for (int model = 0; model < model_count; ++model)
        for (int mode : {1, 2, 4, 8, 16}) b->Args({model, mode});
}
BENCHMARK(whole_frame)->Apply(frame_args)->ArgNames({"model", "mode"});

// Stages of one frame of the bust in the mode given, at a fixed pose so each stage sees the same work.
Model& posed_bust(std::uint32_t mode)
{
    build_once();
    current_model = largest_model;
    render_mode = mode;
    use_depth_buffer = 0;
    Model& m = model_table[largest_model];
    animate(m, largest_model, 1234);
    transform_model(m);
    return m;
}

void stage_transform(benchmark::State& state)
{
    Model& m = posed_bust(mode_flat);
    for (auto _ : state) {
        transform_model(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(stage_transform);

void stage_shades(benchmark::State& state)
{
    Model& m = posed_bust(mode_gouraud);
    for (auto _ : state) {
        rotate_vertex_normals(m);
        compute_vertex_shades(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(stage_shades);

void stage_sort(benchmark::State& state)
{
    Model& m = posed_bust(mode_flat);
    for (auto _ : state) {
        compute_depth_keys(m);
        sort_faces(0, m.face_count - 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(stage_sort);

// The face loop with culling and rasterization, for each filled mode, after that mode's preparation.
void stage_face_loop(benchmark::State& state)
{
    const auto mode = static_cast<std::uint32_t>(state.range(0));
    Model& m = posed_bust(mode);
    rotate_face_normals(m);
    compute_face_shades(m);
    rotate_vertex_normals(m);
    compute_vertex_shades(m);
    compute_env_coords(m);
    compute_depth_keys(m);
    sort_faces(0, m.face_count - 1);
    for (auto _ : state) {
        sorted_face_loop(m, shade_ramp, static_cast<std::int32_t>(mode), data::env_texture.data(),
                         data::env_texture_size, FrameBuffer(frame.data(), frame_pixels));
        benchmark::ClobberMemory();
    }
    state.SetLabel(render_mode_name(mode));
}
BENCHMARK(stage_face_loop)->Arg(mode_flat)->Arg(mode_gouraud)->Arg(mode_environment);

}  // namespace

BENCHMARK_MAIN();
