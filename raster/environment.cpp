#include "raster/environment.h"

#include "geometry/fixed_point.h"
#include "geometry/shading.h"

namespace pocket3d {

std::array<EnvCoord, max_elements> env_coords{};

void compute_env_coords(const Model& model)
{
    const auto n = static_cast<std::size_t>(clamp_int(model.vertex_count, 0, max_elements));
    for (std::size_t i = 0; i < n; ++i)
        env_coords[i] = {env_coordinate(view_vertex_normals[i].x), env_coordinate(view_vertex_normals[i].y)};
}

}  // namespace pocket3d
