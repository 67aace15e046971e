// The table of the six models, their sources and poses, and the per-frame step that animates and draws one.
#pragma once

#include <string>
#include <vector>

#include "data/records.h"

namespace pocket3d {

const int model_slots = 256;
const int32_t model_count = 6;
const int32_t car_model = 5;   // the model read from the model file, drawn with a depth buffer
const int32_t mesh_models = 4;   // models 1..4 come from compact meshes
extern const char* const default_model_file;   // "./porsche.3do"
const float car_scale = 1024.0f;
const float quarter_turn = 1.570758465f;   // a little below pi/2, and this value is the one used

// Slots 0..model_count-1 are built at start-up, the rest stay empty. Written by build_models; read by the frame.
extern FixedArray<Model, model_slots> model_table;
// The model on show: written by the controls, read by animate_and_draw.
extern int16_t current_model;
// Milliseconds since start-up for this frame: written by the frame loop, read by animate_and_draw.
extern int32_t elapsed_ms;

const char* model_name(int32_t index);

// Where models 1 to 5 come from: the embedded meshes and "./porsche.3do" unless a tool says otherwise.
struct ModelSources {
    ByteView meshes[mesh_models];              // models 1..4
    std::string mesh_names[mesh_models];       // how a refusal names each mesh
    std::string model_file;                    // model 5

    ModelSources();
};
ModelSources builtin_sources();

// Builds one slot from its source, with its normals and initial pose. Returns why a mesh or the model file
// was refused (the model is then empty), or an empty string.
std::string build_model(Model& model, int32_t index, const ModelSources& sources);
// Builds slots 0..5; returns one line per refused input, each naming the input.
std::vector<std::string> build_models(const ModelSources& sources = builtin_sources());

// Sets the current model's angles from elapsed_ms, transforms it and draws it in render_mode.
void animate_and_draw(FrameBuffer pixels);
// The angle step alone, for model index with time t (exposed for tests and tools).
void animate(Model& model, int32_t index, int32_t t);

}  // namespace pocket3d
