#include "raster/environment.h"

#include "geometry/fixed_point.h"
#include "geometry/shading.h"

namespace pocket3d {

FixedArray<EnvCoord, max_elements> env_coords;

void compute_env_coords(const Model& model)
{
    const size_t n = static_cast<size_t>(clamp_int(model.vertex_count, 0, max_elements));
    for (size_t i = 0; i < n; ++i) {
        env_coords[i].u = env_coordinate(view_vertex_normals[i].x);
        env_coords[i].v = env_coordinate(view_vertex_normals[i].y);
    }
}

}  // namespace pocket3d
