// The conversion of pocket3d-import, from a mesh as assimp hands it over to the bytes of a model file or a
// compact mesh: welding, orientation, simplification, the slot's axes and framing, the limits the program
// relies on, and the edge records. No assimp here, so the tests and the fuzzer call it with meshes of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pocket3d::import {

// One mesh of the source scene, its node's transform already applied: the vertex array as the reader gave it
// and its polygons (triangles once assimp has triangulated; points and lines are not passed on).
struct SourceMesh {
    std::vector<std::array<double, 3>> positions;
    // Everything else the reader gave for each vertex (normals, texture coordinates, colours), hashed; 0 when
    // none. Two vertices at one point that differ here are a split for an attribute this format does not keep.
    std::vector<std::uint64_t> attributes;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    // The reader gave every polygon corner a vertex of its own (assimp's OBJ and STL readers do): its vertex
    // records say nothing about which corners belong together.
    bool corner_copies = false;
};

struct Source {
    std::vector<SourceMesh> meshes;
};

// The slots: 0 is the car (a model file), 1..4 the compact mesh models (face mask, cow, teapot, bust).
constexpr int car_slot = 0;
const char* slot_name(int slot);

enum class EdgeRule { unique, creases };

struct Options {
    int slot = car_slot;
    bool as_is = false;                     // keep the coordinates after the change of axes
    std::optional<std::int32_t> faces;      // the face budget; default_face_budget(slot) when not given
    EdgeRule edges = EdgeRule::unique;
    double crease_degrees = 30.0;
};

// The largest face count that the console keeps at 60 fps in every render mode in this slot, by the ARM920T
// cycle model (tools/import/README.md says how it was measured).
std::int32_t default_face_budget(int slot);

struct Result {
    std::string error;                      // one line when the model was refused; then bytes is empty
    std::vector<std::uint8_t> bytes;        // the model file or compact mesh
    std::vector<std::string> report;        // what was read and written, a line each
    // The figures the report gives, for the tests.
    int parts = 0, open_parts = 0, flipped_faces = 0;
    std::int32_t vertices = 0, faces = 0, edges = 0;
    double scale = 1.0;
    bool simplified = false;
};

Result convert(const Source& source, const Options& options);

// The checks of the program's readers, run over bytes as the program would read them: an empty string when
// the slot would build them. The model file reader works on a file, so this writes path and reads it back.
std::string check_with_reader(const std::vector<std::uint8_t>& bytes, int slot, const std::string& path);

}  // namespace pocket3d::import
