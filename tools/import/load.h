// Reading a mesh file with assimp into the conversion's Source: every mesh of the scene under the node
// transforms that place it, triangulated.
#pragma once

#include <string>

#include "tools/import/convert.h"

namespace pocket3d::import {

// Fills source from the file at path; returns one line saying why not (empty when read).
std::string load_mesh_file(const std::string& path, Source& source);

}  // namespace pocket3d::import
