/*
 * Rotates a model's face and vertex normals into view space and turns each rotated z into a
 * brightness. Each rotate step must run before its matching compute step, which reads the normals
 * left in the shared arrays. Face shades go to an array of their own, vertex shades into the
 * screen points. With geometry_twins set, the bulk of the work goes to the pocket3d_ routines,
 * otherwise to plain loops.
 */
#include "geometry/shading.h"

#include "geometry/fixed_point.h"
#include "geometry/transform.h"
#include "geometry/twins.h"

namespace pocket3d {

FixedArray<Vec3, max_elements> view_face_normals;
FixedArray<Vec3, max_elements> view_vertex_normals;
FixedArray<uint16_t, max_elements> face_shades;

namespace {
size_t used(int32_t count) { return static_cast<size_t>(clamp_int(count, 0, max_elements)); }

void rotate_normals(const Model& model, const std::vector<Vec3>& normals, int32_t count,
                    FixedArray<Vec3, max_elements>& out)
{
    const RotationMatrix r = build_rotation_matrix(model);
    const size_t n = used(count);
    // With no entries, &normals[0] below would index an empty vector.
    if (n == 0) return;
    if (geometry_twins)
        pocket3d_rotate_normals(&normals[0], out.data(), static_cast<uint32_t>(n), &r);
    else
        rotate_normals_reference(&normals[0], out.data(), static_cast<uint32_t>(n), &r);
}
}  // namespace

void rotate_normals_reference(const Vec3* in, Vec3* out, uint32_t count, const RotationMatrix* r)
{
    for (uint32_t i = 0; i < count; ++i) out[i] = rotate(*r, in[i].x, in[i].y, in[i].z);
}

// Writes 2 * pairs shades. stride counts bytes, so the output can be a packed array or a field
// inside a larger record; the input steps three words a normal, so k = 2 reads first_z[6].
void shades_reference(const int32_t* first_z, uint16_t* out, uint32_t pairs, uint32_t stride)
{
    uint8_t* at = reinterpret_cast<uint8_t*>(out);
    for (uint32_t k = 0; k < 2 * pairs; ++k, at += stride) *reinterpret_cast<uint16_t*>(at) = shade_of(first_z[3 * k]);
}

void packed_shades_reference(const int32_t* first_z, uint16_t* out, uint32_t pairs)
{
    shades_reference(first_z, out, pairs, 2);
}

void rotate_face_normals(const Model& model)
{
    rotate_normals(model, model.face_normals, model.face_count, view_face_normals);
}

void rotate_vertex_normals(const Model& model)
{
    rotate_normals(model, model.vertex_normals, model.vertex_count, view_vertex_normals);
}

void compute_face_shades(const Model& model)
{
    const size_t n = used(model.face_count);
    size_t i = 0;
    if (geometry_twins && n >= 2) {
        // Two shades a word store where the array is word-aligned: one write-buffer entry for two.
        if (little_endian && reinterpret_cast<uintptr_t>(face_shades.data()) % 4 == 0)
            pocket3d_packed_shades(&view_face_normals[0].z, face_shades.data(), static_cast<uint32_t>(n / 2));
        else
            pocket3d_shades(&view_face_normals[0].z, face_shades.data(), static_cast<uint32_t>(n / 2), 2);
        // The pair routines cover an even count: n = 7 gives i = 6, and the loop below shades the
        // last face.
        i = n & ~static_cast<size_t>(1);
    }
    for (; i < n; ++i) face_shades[i] = shade_of(view_face_normals[i].z);
}

void compute_vertex_shades(const Model& model)
{
    const size_t n = used(model.vertex_count);
    size_t i = 0;
    if (geometry_twins && n >= 2) {
        // The stride of a whole ScreenPoint lands each store on the next point's shade.
        pocket3d_shades(&view_vertex_normals[0].z, &screen_points[0].shade, static_cast<uint32_t>(n / 2),
                        sizeof(ScreenPoint));
        i = n & ~static_cast<size_t>(1);
    }
    for (; i < n; ++i) screen_points[i].shade = shade_of(view_vertex_normals[i].z);
}

}  // namespace pocket3d
