// Where the tools find the car without --model-file: ./porsche.3do, or else the copy the build puts beside them.
#pragma once

#include <filesystem>
#include <string>

#include "model/model_table.h"

namespace pocket3d::tools {

inline std::string default_model_file_path()
{
    namespace fs = std::filesystem;
    if (fs::exists(default_model_file)) return default_model_file;
    std::error_code ec;
    const fs::path beside = fs::canonical("/proc/self/exe", ec).parent_path() / "porsche.3do";
    return !ec && fs::exists(beside) ? beside.string() : std::string(default_model_file);
}

}  // namespace pocket3d::tools
