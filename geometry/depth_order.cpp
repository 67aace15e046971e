#include "geometry/depth_order.h"

#include <utility>

#include "geometry/transform.h"

namespace pocket3d {

std::array<std::int32_t, max_elements> depth_keys{};
std::array<std::uint16_t, max_elements> face_order{};

void compute_depth_keys(const Model& model)
{
    const std::int32_t n = clamp_int(model.face_count, 0, max_elements);
    for (std::int32_t f = 0; f < n; ++f) {
        const Face& face = model.faces[static_cast<std::size_t>(f)];
        auto z = [&](int k) { return view_vertices[static_cast<std::uint16_t>(face.corners[k].vertex)].z; };
        depth_keys[static_cast<std::size_t>(f)] = depth_key(z(0), z(1), z(2));
        face_order[static_cast<std::size_t>(f)] = static_cast<std::uint16_t>(f);
    }
}

void sort_faces(std::int32_t lo, std::int32_t hi)
{
    auto key = [](std::int32_t p) -> std::int32_t& { return depth_keys[static_cast<std::size_t>(p)]; };
    while (lo <= hi) {
        const std::int32_t pivot = key((lo + hi) >> 1);
        std::int32_t i = lo;
        std::int32_t j = hi;
        while (i <= j) {
            while (key(i) < pivot) ++i;
            while (key(j) > pivot) --j;
            if (i <= j) {
                std::swap(key(i), key(j));
                std::swap(face_order[static_cast<std::size_t>(i)], face_order[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        }
        // The two ranges are disjoint, so the order they are sorted in does not change the result.
        if (j - lo < hi - i) {
            if (lo < j) sort_faces(lo, j);
            lo = i;   // then i..hi, if i < hi
            if (!(i < hi)) return;
        } else {
            if (i < hi) sort_faces(i, hi);
            hi = j;
            if (!(lo < j)) return;
        }
    }
}

}  // namespace pocket3d
