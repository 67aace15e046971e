// Frame benchmarks: a whole frame's work (clear, animate_and_draw, readout) per model and render mode into an
// offscreen frame, with the clock advancing as in a real run; plus one benchmark per stage of the largest model.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/car_file.h"
#include "app/frame_loop.h"
#include "data/builtin.h"
#include "geometry/depth_order.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "raster/environment.h"
#include "raster/render.h"
#include "pocket3d_version.h"

using namespace pocket3d;

namespace {

std::array<std::uint16_t, frame_pixels> frame{};
constexpr std::int16_t largest_model = 4;   // the bust
constexpr std::int32_t frame_step_ms = 7;   // about the console's frame time, so poses vary like a real run

void build_once()
{
    static const bool built = [] {
        ModelSources sources = builtin_sources();
        sources.model_file = car_file_path(car_file_beside_program());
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

// The filled modes' frames again in the watertight walk, each edge's x exact at every row.
void whole_frame_watertight(benchmark::State& state)
{
    const std::int32_t saved = watertight_edges;
    watertight_edges = 1;
    whole_frame(state);
    watertight_edges = saved;
    state.SetLabel(std::string(model_name(static_cast<std::int16_t>(state.range(0)))) + ", " +
                   render_mode_name(static_cast<std::uint32_t>(state.range(1))) + ", watertight");
}

void filled_frame_args(benchmark::internal::Benchmark* b)
{
    for (int model = 0; model < model_count; ++model)
        for (int mode : {4, 8, 16}) b->Args({model, mode});
}
BENCHMARK(whole_frame_watertight)->Apply(filled_frame_args)->ArgNames({"model", "mode"});

// Stages of the bust's frame in the mode given. The pose changes every iteration, by the same step as the whole
// frame's clock: a stage that saw one pose again and again would let the host's branch predictor learn its
// branches (the sort then reported about half of what it costs in frames whose pose changes).
Model& bust_in_mode(std::uint32_t mode)
{
    build_once();
    current_model = largest_model;
    render_mode = mode;
    use_depth_buffer = 0;
    return model_table[largest_model];
}

void pose(Model& m, std::int32_t t)
{
    animate(m, largest_model, t);
    transform_model(m);
}

// Animating (a few sines) is timed with the transform: it is a small part of it and sets the pose it needs.
void stage_transform(benchmark::State& state)
{
    Model& m = bust_in_mode(mode_flat);
    std::int32_t t = 0;
    for (auto _ : state) {
        animate(m, largest_model, t);
        transform_model(m);
        benchmark::ClobberMemory();
        t += frame_step_ms;
    }
}
BENCHMARK(stage_transform);

// The shades rotate the normals by the model's own angles, so only animating comes before them (timed too).
void stage_shades(benchmark::State& state)
{
    Model& m = bust_in_mode(mode_gouraud);
    std::int32_t t = 0;
    for (auto _ : state) {
        animate(m, largest_model, t);
        rotate_vertex_normals(m);
        compute_vertex_shades(m);
        benchmark::ClobberMemory();
        t += frame_step_ms;
    }
}
BENCHMARK(stage_shades);

// The depth keys and the sort of a new pose each time; posing it is left out of the timing.
void stage_sort(benchmark::State& state)
{
    Model& m = bust_in_mode(mode_flat);
    std::int32_t t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pose(m, t);
        t += frame_step_ms;
        state.ResumeTiming();
        compute_depth_keys(m);
        sort_faces(0, m.face_count - 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(stage_sort);

// The face loop with culling and rasterization, for each filled mode, after that mode's preparation (untimed).
void stage_face_loop(benchmark::State& state)
{
    const auto mode = static_cast<std::uint32_t>(state.range(0));
    Model& m = bust_in_mode(mode);
    std::int32_t t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pose(m, t);
        t += frame_step_ms;
        rotate_face_normals(m);
        compute_face_shades(m);
        rotate_vertex_normals(m);
        compute_vertex_shades(m);
        compute_env_coords(m);
        compute_depth_keys(m);
        sort_faces(0, m.face_count - 1);
        state.ResumeTiming();
        sorted_face_loop(m, shade_ramp, static_cast<std::int32_t>(mode), data::env_texture.data(),
                         data::env_texture_size, FrameBuffer(frame.data(), frame_pixels));
        benchmark::ClobberMemory();
    }
    state.SetLabel(render_mode_name(mode));
}
BENCHMARK(stage_face_loop)->Arg(mode_flat)->Arg(mode_gouraud)->Arg(mode_environment);

// The console output in plain numbers: microseconds per frame or stage and frames per second, one line per
// benchmark (the median only, when repeated), instead of the library's 315.037k/s and percentages.
class PlainReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override
    {
        std::ostringstream basic;
        PrintBasicContext(&basic, context);
        GetOutputStream() << basic.str();
        name_width = static_cast<int>(context.name_field_width);   // the longest name, so the columns line up
        if (basic.str().find("Library was built as DEBUG") != std::string::npos)
            GetOutputStream() << "(Debian's libbenchmark says how the library itself was built: our code is built "
                                 "Release, and that does not slow it)\n";
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            char line[256];
            if (run.error_occurred) {
                std::snprintf(line, sizeof line, "%-*s error: %s\n", name_width, run.benchmark_name().c_str(),
                              run.error_message.c_str());
                GetOutputStream() << line;
                continue;
            }
            const double us = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto fps = run.counters.find("fps");
            std::snprintf(line, sizeof line, "%-*s %10.1f us", name_width, run.benchmark_name().c_str(), us);
            GetOutputStream() << line;
            if (fps != run.counters.end()) {
                std::snprintf(line, sizeof line, " %9.0f frames/s", fps->second.value);
                GetOutputStream() << line;
            } else if (!run.report_label.empty()) {
                GetOutputStream() << std::string(19, ' ');   // the label under the others, past the frames/s column
            }
            if (!run.report_label.empty()) GetOutputStream() << "  " << run.report_label;
            GetOutputStream() << "\n";
        }
    }

private:
    int name_width = 34;
};

}  // namespace

int main(int argc, char** argv)
{
    // --benchmark_format=json or csv keep the library's own reporters; the console gets the plain one.
    bool console = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pocket3d-bench %s\n", POCKET3D_VERSION);
            return 0;
        }
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0) console = std::strcmp(argv[i] + 19, "console") == 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PlainReporter plain;
    if (console) benchmark::RunSpecifiedBenchmarks(&plain);
    else benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
