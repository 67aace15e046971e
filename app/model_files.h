// The user's own model files in place of the built-in models: --model-file PATH (the car) and --mesh-file K=PATH
// (model K, 1..4), taken, read and refused alike by the program and the snapshot tool; the page reads its files
// with the same reader.
#pragma once

#include <string>
#include <vector>

#include "model/model_table.h"

namespace pocket3d {

// What the command line named, and which of it the user gave (a file the user named must load).
struct ModelFileChoice {
    std::string model_file;                      // the car's file: the default until --model-file
    bool model_file_given;
    std::vector<uint8_t> mesh_bytes[mesh_models];   // the bytes of each --mesh-file, read at once
    std::string mesh_paths[mesh_models];
    bool mesh_given[mesh_models];

    ModelFileChoice();   // the built-in models and ./porsche.3do
};

// What take_model_file_argument made of argv[i].
enum ModelFileArgument {
    not_a_model_file_option,   // neither option: the caller goes on with argv[i]
    model_file_option_taken,   // taken with its value; i now indexes the value
    model_file_usage_mistake,  // `why` is a mistake in the arguments (the caller adds where its usage is)
    model_file_refused         // `why` names a file that cannot be read
};
ModelFileArgument take_model_file_argument(int argc, char** argv, int& i, ModelFileChoice& choice, std::string& why);

// The sources to build from: views of choice's bytes, valid while choice lives unchanged.
ModelSources chosen_sources(const ModelFileChoice& choice);

// Builds the start-up tables from the choice. Returns the refusal of a file the user named (the caller stops,
// status 2), or "" with the default car's refusal, if any, in `passed_over` (the car is then empty).
std::string build_chosen_tables(const ModelFileChoice& choice, std::vector<std::string>& passed_over);

// Reads a compact mesh file whole, up to the largest a mesh can be; returns why it cannot be read, or "".
std::string read_mesh_file(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace pocket3d
