/*
 * Turns the command line's model options into sources and builds the start-up tables from them.
 * take_model_file_argument handles one option per call and fills a ModelFileChoice: a mesh is read
 * into it at once, while the car's file is only named. build_chosen_tables passes that choice on
 * as ModelSources and sorts the refusals into one that is returned and those merely passed over.
 * The mesh views point into the choice's own bytes, so it must stay alive and unchanged while they
 * are used.
 */
#include "app/model_files.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <cstdio>

#include "app/frame_loop.h"
#include "model/builders.h"

namespace pocket3d {

ModelFileChoice::ModelFileChoice() : model_file(default_model_file), model_file_given(false)
{
    // Plain bools start with no value of their own, and chosen_sources reads all of them.
    for (int k = 0; k < mesh_models; ++k) mesh_given[k] = false;
}

std::string read_mesh_file(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Anything after the largest mesh (6 + 13 * 65535 bytes) is not part of it.
    const size_t largest_mesh = 6 + 13 * 65535;
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == 0) return std::string("cannot open: ") + strerror(errno);
    bytes.resize(largest_mesh);
    const size_t got = std::fread(&bytes[0], 1, bytes.size(), file);
    // errno is kept before fclose, which may change it.
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    // Cut to what was read: an empty file leaves `bytes` empty and is no error here.
    bytes.resize(got);
    // A directory opens, but reading it fails with EISDIR.
    if (error == EISDIR) return "is a directory, not a mesh file";
    if (error != 0) return std::string("cannot read: ") + strerror(error);
    return std::string();
}

namespace {
// The value after argv[i]: an option there is a forgotten value, not a file named "--out".
bool next_value(int argc, char** argv, int& i, std::string& value)
{
    if (i + 1 >= argc || strncmp(argv[i + 1], "--", 2) == 0) return false;
    // Moves the caller's index onto the value, so its loop does not take the value for another
    // option.
    value = argv[++i];
    return true;
}
}  // namespace

ModelFileArgument take_model_file_argument(int argc, char** argv, int& i, ModelFileChoice& choice, std::string& why)
{
    const std::string option = argv[i];
    std::string value;
    if (option == "--model-file") {
        if (!next_value(argc, argv, i, value)) why = "--model-file needs a path";
        else if (value.empty()) why = "--model-file needs a path, not an empty one";
        else if (choice.model_file_given) why = "--model-file is given twice";
        // `why` must come in empty, since text already there would count as a mistake.
        if (!why.empty()) return model_file_usage_mistake;
        choice.model_file = value;
        choice.model_file_given = true;
        return model_file_option_taken;
    }
    if (option != "--mesh-file") return not_a_model_file_option;
    if (!next_value(argc, argv, i, value)) {
        why = "--mesh-file needs K=PATH";
        return model_file_usage_mistake;
    }
    const size_t eq = value.find('=');
    if (eq == std::string::npos) {
        why = "--mesh-file wants K=PATH, not '" + value + "'";
        return model_file_usage_mistake;
    }
    // Split at the first '=', so a path may hold more: "2=a=b.mesh" gives K "2" and path
    // "a=b.mesh".
    const std::string k_text = value.substr(0, eq), path = value.substr(eq + 1);
    char* end = 0;
    errno = 0;
    const long model = strtol(k_text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "2x" leaves `end` on 'x' and is
    // refused; errno catches overflow.
    if (k_text.empty() || errno != 0 || *end != '\0' || model < 1 || model > mesh_models) {
        why = "--mesh-file K wants an integer in 1..4, not '" + k_text + "'";
        return model_file_usage_mistake;
    }
    const size_t k = static_cast<size_t>(model - 1);
    if (path.empty()) why = "--mesh-file " + value + " has no path after '='";
    else if (choice.mesh_given[k]) why = "--mesh-file is given twice for model " + decimal(model);
    if (!why.empty()) return model_file_usage_mistake;
    const std::string unread = read_mesh_file(path, choice.mesh_bytes[k]);
    if (!unread.empty()) {
        why = path + ": " + unread;
        return model_file_refused;
    }
    // Marked as given only after a good read, so bytes left by a failed one are never used.
    choice.mesh_paths[k] = path;
    choice.mesh_given[k] = true;
    return model_file_option_taken;
}

ModelSources chosen_sources(const ModelFileChoice& choice)
{
    ModelSources sources = builtin_sources();
    sources.model_file = choice.model_file;
    for (int k = 0; k < mesh_models; ++k) {
        if (!choice.mesh_given[k]) continue;
        const std::vector<uint8_t>& bytes = choice.mesh_bytes[k];
        // An empty vector has no element 0 to point at.
        sources.meshes[k] = byte_view(bytes.empty() ? 0 : &bytes[0], bytes.size());
        sources.mesh_names[k] = choice.mesh_paths[k];
    }
    return sources;
}

std::string build_chosen_tables(const ModelFileChoice& choice, std::vector<std::string>& passed_over)
{
    passed_over.clear();
    const std::vector<std::string> refused = build_tables(chosen_sources(choice));
    // Only the car's file can be refused without being named: the built-in meshes always load.
    for (size_t r = 0; r < refused.size(); ++r) {
        // The colon is compared too, so a longer path that merely begins with the car's does not
        // match.
        if (choice.model_file_given || refused[r].compare(0, choice.model_file.size() + 1, choice.model_file + ":") != 0)
            return refused[r];
        passed_over.push_back(refused[r]);
    }
    return std::string();
}

}  // namespace pocket3d
