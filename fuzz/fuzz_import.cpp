// Fuzz target: pocket3d-import's conversion from assimp's output onward, on arbitrary meshes: any points (NaN,
// infinite, huge, coincident), any triangles (indices past the vertices, repeated corners), any slot and
// options. A refusal must be one line with no bytes; an accepted result must pass the program's own reader,
// keep the limits the program relies on, and draw in every mode between canaries.
#include <unistd.h>

#include <cmath>
#include <limits>

#include "fuzz/frame_check.h"
#include "model/builders.h"
#include "model/model_table.h"
#include "tools/import/convert.h"

using namespace pocket3d;

namespace {

ModelSources sources;
std::string car_path;

struct Reader {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    std::uint32_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t u16() { return byte() | (byte() << 8); }
};

import::Source decode(Reader& in, import::Options& options)
{
    const std::uint32_t flags = in.byte();
    options.slot = static_cast<int>(flags % 5);
    options.as_is = (flags & 8) != 0;
    options.edges = (flags & 16) ? import::EdgeRule::creases : import::EdgeRule::unique;
    options.crease_degrees = in.byte() % 181;
    if (flags & 32) options.faces = static_cast<std::int32_t>(1 + in.u16() % 6000);
    import::Source source;
    const std::uint32_t meshes = 1 + in.byte() % 3;
    for (std::uint32_t m = 0; m < meshes && in.at < in.size; ++m) {
        import::SourceMesh mesh;
        const std::uint32_t v = in.u16() % 1500, t = in.u16() % 3000;
        // A power of two for the whole mesh: from 1/256 of a unit to about 2^23 (beyond every range).
        const double scale = std::ldexp(1.0, static_cast<int>(in.byte() % 32) - 8);
        mesh.corner_copies = (in.byte() & 1) != 0;
        for (std::uint32_t i = 0; i < v; ++i) {
            std::array<double, 3> p;
            for (double& c : p) {
                const auto raw = static_cast<std::int16_t>(in.u16());
                c = raw == -32768 ? std::numeric_limits<double>::quiet_NaN()
                    : raw == 32767 ? std::numeric_limits<double>::infinity()
                                   : raw * scale;
            }
            mesh.positions.push_back(p);
            mesh.attributes.push_back(in.byte() % 3);
        }
        for (std::uint32_t i = 0; i < t; ++i) {
            std::array<std::uint32_t, 3> tri;
            // Mostly indices that exist; now and then one past the end.
            for (auto& k : tri) {
                const std::uint32_t raw = in.u16();
                const std::uint32_t past = in.byte() == 255 ? 1 : 0;
                k = v == 0 ? raw : raw % (v + past);
            }
            mesh.triangles.push_back(tri);
        }
        source.meshes.push_back(std::move(mesh));
    }
    return source;
}

std::int64_t coordinate(const Model& m, std::int32_t v, int k)
{
    const Vertex& p = m.vertices[static_cast<std::size_t>(v)];
    return k == 0 ? p.x : k == 1 ? p.y : p.z;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start_up();
    sources = builtin_sources();
    car_path = "/tmp/fuzz_import_" + std::to_string(getpid()) + ".3do";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{data, size};
    import::Options options;
    const import::Source source = decode(in, options);
    const import::Result r = import::convert(source, options);
    if (!r.error.empty()) {
        if (r.error.find('\n') != std::string::npos) fuzz::fail("refusal is not one line:", r.error);
        if (!r.bytes.empty()) fuzz::fail("refusal with bytes:", r.error);
        return 0;
    }
    const bool car = options.slot == import::car_slot;
    const std::int16_t index = static_cast<std::int16_t>(car ? car_model : options.slot);
    ModelSources s = sources;
    if (car) {
        const std::string why = import::check_with_reader(r.bytes, options.slot, car_path);
        if (!why.empty()) fuzz::fail("the model file reader refuses a result:", why);
        s.model_file = car_path;
    } else {
        s.meshes[static_cast<std::size_t>(options.slot - 1)] = byte_view(r.bytes.data(), r.bytes.size());
    }
    Model& model = model_table[static_cast<std::size_t>(index)];
    const std::string why = build_model(model, index, s);
    if (!why.empty()) fuzz::fail("the program refuses a result:", why);
    fuzz::check_result(why, model);
    if (model.face_count != r.faces || model.vertex_count != r.vertices || model.edge_count != r.edges)
        fuzz::fail("the counts reported are not the counts written");
    // The limits: a face's cross product of squared length below 2^31, at most 16 faces at a compact mesh's
    // vertex (255 in a model file, which its reader checks).
    std::vector<int> at(static_cast<std::size_t>(model.vertex_count), 0);
    for (const Face& f : model.faces) {
        std::int64_t a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = coordinate(model, f.corners[2].vertex, k) - coordinate(model, f.corners[1].vertex, k);
            b[k] = coordinate(model, f.corners[1].vertex, k) - coordinate(model, f.corners[0].vertex, k);
        }
        const __int128 c[3] = {__int128{a[1]} * b[2] - __int128{a[2]} * b[1], __int128{a[2]} * b[0] - __int128{a[0]} * b[2],
                               __int128{a[0]} * b[1] - __int128{a[1]} * b[0]};
        if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] >= (__int128{1} << 31)) fuzz::fail("a face's normal overflows");
        for (const FaceCorner& corner : f.corners) ++at[static_cast<std::size_t>(corner.vertex)];
        if (f.corners[0].vertex == f.corners[1].vertex || f.corners[1].vertex == f.corners[2].vertex ||
            f.corners[2].vertex == f.corners[0].vertex)
            fuzz::fail("a face with two corners at one vertex");
    }
    if (!car && !at.empty() && *std::max_element(at.begin(), at.end()) > 16) fuzz::fail("a vertex in more than 16 faces");
    for (std::int32_t t : {0, 1111}) fuzz::draw_and_check(index, t);
    return 0;
}
