/*
 * Turns a model's triangles into integer normals, first per face, then per vertex. The vertex pass
 * averages what the face pass stored, so build_face_normals must run first on the same model.
 * Corner indices must lie within the vertices, and face_count must equal the size of faces. The
 * counts are shared scratch, so only one model can be in the vertex pass at a time.
 */
#include "model/normals.h"

#include <cmath>

#include "geometry/fixed_point.h"

namespace pocket3d {

FixedArray<uint8_t, max_elements> vertex_face_counts;

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return make_vec3(wrap_sub(wrap_mul(a.y, b.z), wrap_mul(a.z, b.y)), wrap_sub(wrap_mul(a.z, b.x), wrap_mul(a.x, b.z)),
                     wrap_sub(wrap_mul(a.x, b.y), wrap_mul(a.y, b.x)));
}

Vec3 normalise(const Vec3& v)
{
    const int32_t sq = wrap_add(wrap_add(wrap_mul(v.x, v.x), wrap_mul(v.y, v.y)), wrap_mul(v.z, v.z));
    // A wrapped (negative) sum only comes from vectors beyond the data model; its root is taken as unsigned
    // so no NaN reaches the conversion.
    const double root = sq >= 0 ? std::sqrt(static_cast<double>(sq))
                                : std::sqrt(static_cast<double>(static_cast<uint32_t>(sq)));
    const int32_t len = trunc_to_int(root);
    // A triangle with no area has a zero cross product and keeps a zero normal, which also avoids
    // dividing by zero.
    if (len == 0) return make_vec3(0, 0, 0);
    // For (3, 4, 0) len is 5 and the result (153, 204, 0). Truncating len can lengthen short
    // vectors: (1, 1, 0) gives (256, 256, 0).
    return make_vec3(wrap_mul(v.x, 256) / len, wrap_mul(v.y, 256) / len, wrap_mul(v.z, 256) / len);
}

Vec3 negate(const Vec3& v) { return make_vec3(wrap_neg(v.x), wrap_neg(v.y), wrap_neg(v.z)); }

void build_face_normals(Model& model, int32_t flip)
{
    model.face_normals.assign(static_cast<size_t>(model.face_count), make_vec3(0, 0, 0));
    for (size_t f = 0; f < model.face_normals.size(); ++f) {
        const Face& face = model.faces[f];
        const Vertex& p0 = model.vertices[static_cast<size_t>(face.corners[0].vertex)];
        const Vertex& p1 = model.vertices[static_cast<size_t>(face.corners[1].vertex)];
        const Vertex& p2 = model.vertices[static_cast<size_t>(face.corners[2].vertex)];
        const Vec3 a = {wrap_sub(p2.x, p1.x), wrap_sub(p2.y, p1.y), wrap_sub(p2.z, p1.z)};
        const Vec3 b = {wrap_sub(p1.x, p0.x), wrap_sub(p1.y, p0.y), wrap_sub(p1.z, p0.z)};
        const Vec3 n = normalise(cross(a, b));
        model.face_normals[f] = flip == 1 ? negate(n) : n;
    }
}

void build_vertex_normals(Model& model)
{
    model.vertex_normals.assign(static_cast<size_t>(model.vertex_count), make_vec3(0, 0, 0));
    vertex_face_counts.fill(0);
    for (size_t f = 0; f < model.faces.size(); ++f) {
        const Vec3& n = model.face_normals[f];
        const FaceCorner (&corners)[3] = model.faces[f].corners;
        for (int k = 0; k < 3; ++k) {
            Vec3& sum = model.vertex_normals[static_cast<size_t>(corners[k].vertex)];
            sum = make_vec3(wrap_add(sum.x, n.x), wrap_add(sum.y, n.y), wrap_add(sum.z, n.z));
        }
        for (int k = 0; k < 3; ++k) ++vertex_face_counts[static_cast<size_t>(corners[k].vertex)];
    }
    for (size_t i = 0; i < model.vertex_normals.size(); ++i) {
        const int32_t c = vertex_face_counts[i];
        // A vertex that no face uses keeps its zero normal.
        if (c == 0) continue;
        // Face normals (256, 0, 0) and (0, 256, 0) average to (128, 128, 0); len is then 181 and
        // the result (181, 181, 0).
        Vec3& v = model.vertex_normals[i];
        // Dividing before normalising truncates, and that truncation is part of the result.
        v = normalise(make_vec3(v.x / c, v.y / c, v.z / c));
    }
}

}  // namespace pocket3d
