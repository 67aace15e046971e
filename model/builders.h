// The model builders: the cube, the compact mesh decoder and the model file reader.
// The two mesh readers take outside bytes, so both refuse a damaged input as a whole: they return a one-line
// reason (empty when the model was built) and leave the model empty.
#pragma once

#include <string>

#include "data/records.h"

namespace pocket3d {

void build_cube(Model& model);

// Compact mesh: u16 V, E, F; V x 3 coordinate bytes; E x 2 u16 vertex indices; F x 3 u16 vertex indices.
// A coordinate byte b decodes to (b - 128) >> 1, so the grid is -64..63.
inline int32_t decode_coordinate(uint8_t b) { return (b - 128) >> 1; }
std::string build_compact_mesh(Model& model, ByteView bytes, int32_t flip);

// Model file: int32 V, E, F (little-endian), V x raw x, y, z; E x vertex_a, vertex_b; F x 3 corner vertices.
// A raw coordinate r is the model coordinate trunc(float(r - 65536) / scale).
int32_t decode_raw_coordinate(int32_t raw, float scale);
std::string read_model_file(const char* path, Model& model, int32_t flip, float scale);

// Checks shared by both readers once the records are in: every index names a vertex, no vertex lies in more
// than 255 faces. Returns the reason, or an empty string.
std::string check_topology(const Model& model);

// True when the input's first `count` bytes (all of them, if it is shorter; none if it is empty) are text: tab,
// line feed, carriage return or printable ASCII, as the text mesh formats begin (OBJ's "v " or "#", "solid",
// "ply", glTF's "{"). The readers ask it only of an input they refuse, so it rewords a refusal and never turns
// away an input that loads.
bool starts_with_text(ByteView bytes, size_t count);
// The refusal's hint for such a file: what it is not, and the converter that makes one.
std::string unconverted(const char* what);

// The empty model (all counts 0), which every mode draws as nothing.
void make_empty(Model& model);

// Moves a built model's records and counts into model, leaving built empty (no copy of the arrays).
void take_records(Model& model, Model& built);

// A number in decimal, for the refusal lines.
std::string decimal(long long value);

}  // namespace pocket3d
