// The table of the six models, their sources and poses, and the per-frame step that animates and draws one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/records.h"

namespace pocket3d {

inline constexpr int model_slots = 256;
inline constexpr std::int32_t model_count = 6;
inline constexpr std::int32_t car_model = 5;   // the model read from the model file, drawn with a depth buffer
inline constexpr const char* default_model_file = "./porsche.3do";
inline constexpr float car_scale = 1024.0f;
inline constexpr float quarter_turn = 1.570758465f;   // a little below pi/2, and this value is the one used

// Slots 0..model_count-1 are built at start-up, the rest stay empty. Written by build_models; read by the frame.
extern std::array<Model, model_slots> model_table;
// The model on show: written by the controls, read by animate_and_draw.
extern std::int16_t current_model;
// Milliseconds since start-up for this frame: written by the frame loop, read by animate_and_draw.
extern std::int32_t elapsed_ms;

const char* model_name(std::int32_t index);

// Where models 1 to 5 come from: the embedded meshes and "./porsche.3do" unless a tool says otherwise.
struct ModelSources {
    std::array<std::span<const std::uint8_t>, 4> meshes;   // models 1..4
    std::array<std::string, 4> mesh_names;                   // how a refusal names each mesh
    std::string model_file = default_model_file;            // model 5
};
ModelSources builtin_sources();

// Builds one slot from its source, with its normals and initial pose. Returns why a mesh or the model file
// was refused (the model is then empty), or an empty string.
std::string build_model(Model& model, std::int32_t index, const ModelSources& sources);
// Builds slots 0..5; returns one line per refused input, each naming the input.
std::vector<std::string> build_models(const ModelSources& sources = builtin_sources());

// Sets the current model's angles from elapsed_ms, transforms it and draws it in render_mode.
void animate_and_draw(FrameBuffer pixels);
// The angle step alone, for model index with time t (exposed for tests and tools).
void animate(Model& model, std::int32_t index, std::int32_t t);

}  // namespace pocket3d
