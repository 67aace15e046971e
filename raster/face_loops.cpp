// The two face loops: cull, fix a flat face's colour, and hand each accepted face whole to rasterize_triangle.
#include <cstring>

#include "geometry/depth_order.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "raster/environment.h"
#include "raster/render.h"
#include "raster/span_writers.h"

namespace pocket3d {

FixedArray<uint32_t, frame_pixels> depth_buffer;

void clear_depth_reference(uint32_t* p, uint32_t* end)
{
    while (p != end) *p++ = 0xFFFFFFFFu;
}

void clear_depth_buffer()
{
    uint32_t* const p = depth_buffer.data();
    // Eight words a store on the console, so the write buffer takes 32 bytes an entry.
    if (raster_twins)
        pocket3d_clear_depth(p, p + frame_pixels);
    else
        std::memset(p, 0xFF, sizeof depth_buffer);
}

bool inside_guard_band(int32_t x, int32_t y) { return in_guard_band(x, y); }

namespace {


// |d| >= 2^31, as one unsigned compare.
inline bool too_far(int64_t d)
{
    const int64_t limit = static_cast<int64_t>(1) << 31;
    return static_cast<uint64_t>(d + (limit - 1)) > static_cast<uint64_t>(2 * (limit - 1));
}

// The facing and guard tests are folded into the loops, so both read the corners' points from the same loads.
// A face's corners are given by their three vertex indices.
inline __attribute__((always_inline)) bool passes_guard(const uint16_t* corner)
{
    for (int k = 0; k < 3; ++k) {
        const ScreenPoint& p = screen_points[corner[k]];
        if (in_guard_band(p.x, p.y)) return true;
    }
    return false;
}

// Corners running clockwise on the screen (y grows downward) face the viewer; edge-on faces do not. With
// `near` the caller knows all six coordinates to lie within -2^14..2^14-1.
template <bool near>
inline __attribute__((always_inline)) bool clockwise(const uint16_t* corner)
{
    const ScreenPoint &p0 = screen_points[corner[0]], &p1 = screen_points[corner[1]], &p2 = screen_points[corner[2]];
    // All six coordinates within -2^14..2^14-1: the differences fit 16 bits and the products 30, so 32-bit
    // arithmetic gives exactly the sign of the 64-bit form below (the console has no cheap 64-bit multiply).
    const uint32_t near_bias = 1u << 14;
    const uint32_t spread = (static_cast<uint32_t>(p0.x) + near_bias) | (static_cast<uint32_t>(p0.y) + near_bias) |
                                 (static_cast<uint32_t>(p1.x) + near_bias) | (static_cast<uint32_t>(p1.y) + near_bias) |
                                 (static_cast<uint32_t>(p2.x) + near_bias) | (static_cast<uint32_t>(p2.y) + near_bias);
    if (near || __builtin_expect(spread < 2 * near_bias, 1))
        return (p0.x - p1.x) * (p2.y - p1.y) - (p2.x - p1.x) * (p0.y - p1.y) < 0;
    int64_t ax = static_cast<int64_t>(p0.x) - p1.x, ay = static_cast<int64_t>(p0.y) - p1.y;
    int64_t bx = static_cast<int64_t>(p2.x) - p1.x, by = static_cast<int64_t>(p2.y) - p1.y;
    // Corners beyond +-2^30 pixels: drop two bits so the products still fit; the sign stays close enough there.
    if (too_far(ax) || too_far(ay) || too_far(bx) || too_far(by)) ax >>= 2, ay >>= 2, bx >>= 2, by >>= 2;
    return ax * by - bx * ay < 0;
}

template <class Edges, class Writer>
void draw_face(const uint16_t* corner, Writer& writer)
{
    Corner corners[3];
    for (int k = 0; k < 3; ++k) {
        const uint16_t i = corner[k];
        const ScreenPoint& p = screen_points[i];
        // Only the values the writer carries are set; the walker reads no others.
        corners[k].x = p.x;
        corners[k].y = p.y;
        if (Writer::carries_shade) corners[k].shade = p.shade;
        if (Writer::carries_uv) corners[k].u = env_coords[i].u, corners[k].v = env_coords[i].v;
        if (Writer::carries_z) corners[k].z = view_vertices[i].z;
    }
    rasterize_triangle<Edges>(corners, writer);
}

uint16_t face_colour(const ColourRamp& ramp, int32_t shade)
{
    return ramp[static_cast<size_t>(clamp_int(shade, 0, 255))];
}

// Only the flat rule holds a colour per face; the others ignore it (their calls fold away).
inline void set_face_colour(FlatColour& rule, uint16_t colour) { rule.colour = colour; }
inline void set_face_colour(GouraudColour&, uint16_t) {}
inline void set_face_colour(EnvColour&, uint16_t) {}
inline void set_face_colour(Env64Colour&, uint16_t) {}

template <bool near, class Edges, class Colour>
void painter_faces(Model& model, const ColourRamp& ramp, SpanWriter<Colour, false>& writer,
                   IndexedFaces<Colour, Edges>& faces, bool indexed)
{
    const size_t n = indexed_faces(model);
    for (size_t j = 0; j < n; ++j) {
        const uint16_t f = face_order[j];   // farthest first
        if (f >= n) continue;
        const uint16_t* corner = &model.corner_vertices[f * 3u];
        if (!clockwise<near>(corner)) continue;
        if (Colour::per_face) model.faces[f].shade = face_shades[f];
        if (!passes_guard(corner)) continue;
        if (Colour::per_face) set_face_colour(writer.colour, face_colour(ramp, face_shades[f]));
        if (indexed)
            faces.draw(corner);
        else
            draw_face<Edges>(corner, writer);
    }
}

template <class Edges, class Colour>
void sorted_loop(Model& model, const ColourRamp& ramp, SpanWriter<Colour, false> writer, bool near)
{
    IndexedFaces<Colour, Edges> faces(writer);
    const bool indexed = IndexedFaces<Colour, Edges>::present;
    if (indexed) {
        faces.draw_sorted(face_order.data(), static_cast<uint32_t>(indexed_faces(model)),
                          model.corner_vertices.data(), near, &model, &ramp);
        return;
    }
    if (near)
        painter_faces<true, Edges>(model, ramp, writer, faces, indexed);
    else
        painter_faces<false, Edges>(model, ramp, writer, faces, indexed);
}

template <class Edges, class Colour>
void depth_loop(Model& model, const ColourRamp& ramp, SpanWriter<Colour, true> writer)
{
    for (size_t f = indexed_faces(model); f-- > 0;) {
        const uint16_t* corner = &model.corner_vertices[f * 3];
        if (Colour::per_face) model.faces[f].shade = face_shades[f];
        if (view_face_normals[f].z < 0) continue;   // facing away; z = 0 is drawn
        if (!passes_guard(corner)) continue;
        if (Colour::per_face) set_face_colour(writer.colour, face_colour(ramp, face_shades[f]));
        draw_face<Edges>(corner, writer);
    }
}

}  // namespace

bool painter_face_shows(const uint16_t* corner) { return clockwise<false>(corner) && passes_guard(corner); }

extern "C" int pocket3d_clockwise_far(const uint16_t* corner) { return clockwise<false>(corner) ? 1 : 0; }

// The same quotient as the walker's width_recip past the table; d >= 2048 here.
extern "C" int32_t pocket3d_wide_recip(uint32_t d) { return static_cast<int32_t>(65536u / d); }

// The same quotient as edge_step's past the table; dy >= 2048 here.
extern "C" uint32_t pocket3d_edge_recip(uint32_t dy) { return 65536u / dy; }

// ---- the references of the face loops' twins: the C++ walk, given the blocks the assembly reads
namespace {

// One edge of the block: x, then the values the writer carries, in put_edge's order.
template <class Writer>
detail::EdgeState take_edge(const int32_t*& in)
{
    detail::EdgeState e = {*in++, {0, 0, 0, 0}};
    if (Writer::carries_shade) e.at.shade = *in++;
    if (Writer::carries_uv) e.at.u = *in++, e.at.v = *in++;
    if (Writer::carries_z) e.at.z = *in++;
    return e;
}

template <class Writer>
void walk_rows(RowWalk* walk, const Writer& painter)
{
    CxxRows<Writer> writer(painter);
    const int32_t* in = detail::block_values<Writer>(*walk);
    const detail::EdgeState long_step = take_edge<Writer>(in);
    detail::EdgeState short_step = take_edge<Writer>(in);
    detail::EdgeState long_at = take_edge<Writer>(in);
    detail::EdgeState short_at = take_edge<Writer>(in);
    // The walked row lies one above its frame row.
    int32_t y = static_cast<int32_t>((walk->row - walk->frame) / screen_width) - 1;
    for (;;) {
        for (; walk->row != walk->end; walk->row += screen_width, ++y) {
            detail::emit_row<CxxRows<Writer>, ReciprocalEdges>(y, long_at, short_at, writer);
            long_at = detail::next_row<Writer, ReciprocalEdges>(long_at, long_step);
            short_at = detail::next_row<Writer, ReciprocalEdges>(short_at, short_step);
        }
        if (walk->end == walk->next_end) return;
        // The lower half: the long edge runs on, the short one starts at the middle corner.
        const int32_t* lower = detail::block_second<Writer>(*walk);
        short_at = take_edge<Writer>(lower);
        short_step = take_edge<Writer>(lower);
        walk->end = walk->next_end;
    }
}

// The watertight walk's rows from its block: x whole, each row adding the quotient and carrying a pixel when
// e = remainder - height reaches 0.
template <class Writer>
void walk_exact_rows(RowWalk* walk, const Writer& painter)
{
    typedef detail::EdgeValues<WatertightEdges::Position> Edge;
    CxxRows<Writer> writer(painter);
    const int32_t* in = detail::block_values<Writer>(*walk);
    const detail::EdgeState long_step = take_edge<Writer>(in);
    detail::EdgeState short_step = take_edge<Writer>(in);
    const detail::EdgeState long_start = take_edge<Writer>(in), short_start = take_edge<Writer>(in);
    Edge long_at = {{long_start.x, 0}, long_start.at}, short_at = {{short_start.x, 0}, short_start.at};
    int32_t long_e = walk->exact[0], short_e = walk->exact[1];
    const int32_t long_rem = walk->exact[2], long_height = walk->exact[3];
    int32_t short_rem = walk->exact[4], short_height = walk->exact[5];
    int32_t y = static_cast<int32_t>((walk->row - walk->frame) / screen_width) - 1;
    for (;;) {
        for (; walk->row != walk->end; walk->row += screen_width, ++y) {
            detail::emit_row<CxxRows<Writer>, WatertightEdges>(y, long_at, short_at, writer);
            long_at.x.whole = wrap_add(long_at.x.whole, long_step.x);
            long_at.at = detail::advance<Writer>(long_at.at, long_step.at, 1);
            long_e += long_rem;
            if (long_e >= 0) long_at.x.whole = wrap_add(long_at.x.whole, 1), long_e -= long_height;
            short_at.x.whole = wrap_add(short_at.x.whole, short_step.x);
            short_at.at = detail::advance<Writer>(short_at.at, short_step.at, 1);
            short_e += short_rem;
            if (short_e >= 0) short_at.x.whole = wrap_add(short_at.x.whole, 1), short_e -= short_height;
        }
        if (walk->end == walk->next_end) return;
        const int32_t* lower = detail::block_second<Writer>(*walk);
        const detail::EdgeState lower_start = take_edge<Writer>(lower);
        short_step = take_edge<Writer>(lower);
        short_at.x.whole = lower_start.x, short_at.at = lower_start.at;
        short_rem = walk->second_exact[0], short_height = walk->second_exact[1];
        short_e = -short_height;
        walk->end = walk->next_end;
    }
}

FrameBuffer walk_frame(const RowWalk* walk) { return FrameBuffer(walk->frame, frame_pixels); }

// The ramp the block names by its first entry.
const ColourRamp* walk_ramp(const RowWalk* walk) { return reinterpret_cast<const ColourRamp*>(walk->table); }

SpanWriter<GouraudColour, false> gouraud_writer(const RowWalk* walk)
{
    const SpanWriter<GouraudColour, false> writer = {{walk_ramp(walk)}, walk_frame(walk)};
    return writer;
}

SpanWriter<Env64Colour, false> env64_writer(const RowWalk* walk)
{
    const SpanWriter<Env64Colour, false> writer = {{walk->table}, walk_frame(walk)};
    return writer;
}

// The flat colour from the block's low half.
SpanWriter<FlatColour, false> flat_writer(const RowWalk* walk)
{
    const SpanWriter<FlatColour, false> writer = {{static_cast<uint16_t>(walk->colour)}, walk_frame(walk)};
    return writer;
}

}  // namespace

void rows_flat_reference(RowWalk* walk)
{
    const SpanWriter<FlatColour, false> writer = {{static_cast<uint16_t>(walk->colour)}, walk_frame(walk)};
    walk_rows(walk, writer);
}

void rows_flat_depth_reference(RowWalk* walk)
{
    const SpanWriter<FlatColour, true> writer = {{static_cast<uint16_t>(walk->colour)}, walk_frame(walk)};
    walk_rows(walk, writer);
}

void rows_gouraud_reference(RowWalk* walk) { walk_rows(walk, gouraud_writer(walk)); }

void rows_env64_reference(RowWalk* walk) { walk_rows(walk, env64_writer(walk)); }

void rows_env64_depth_reference(RowWalk* walk)
{
    const SpanWriter<Env64Colour, true> writer = {{walk->table}, walk_frame(walk)};
    walk_rows(walk, writer);
}

void rows_gouraud_depth_reference(RowWalk* walk)
{
    const SpanWriter<GouraudColour, true> writer = {{walk_ramp(walk)}, walk_frame(walk)};
    walk_rows(walk, writer);
}

void rows_flat_exact_reference(RowWalk* walk)
{
    const SpanWriter<FlatColour, false> writer = {{static_cast<uint16_t>(walk->colour)}, walk_frame(walk)};
    walk_exact_rows(walk, writer);
}

void rows_gouraud_exact_reference(RowWalk* walk) { walk_exact_rows(walk, gouraud_writer(walk)); }

void rows_gouraud_depth_exact_reference(RowWalk* walk)
{
    const SpanWriter<GouraudColour, true> writer = {{walk_ramp(walk)}, walk_frame(walk)};
    walk_exact_rows(walk, writer);
}

void rows_flat_depth_exact_reference(RowWalk* walk)
{
    const SpanWriter<FlatColour, true> writer = {{static_cast<uint16_t>(walk->colour)}, walk_frame(walk)};
    walk_exact_rows(walk, writer);
}

void rows_env64_exact_reference(RowWalk* walk) { walk_exact_rows(walk, env64_writer(walk)); }

void rows_env64_depth_exact_reference(RowWalk* walk)
{
    const SpanWriter<Env64Colour, true> writer = {{walk->table}, walk_frame(walk)};
    walk_exact_rows(walk, writer);
}

namespace {
// The corners as the block names them: x, y and shade from walk.points, u and v from walk.coords when asked.
void gather_corners(const RowWalk* walk, const uint16_t* corner, bool uv, Corner (&corners)[3])
{
    const ScreenPoint* points = static_cast<const ScreenPoint*>(walk->points);
    for (int k = 0; k < 3; ++k) {
        const ScreenPoint& p = points[corner[k]];
        const Corner c = {p.x, p.y, p.shade, 0, 0, 0};
        corners[k] = c;
        if (uv) {
            const EnvCoord& e = static_cast<const EnvCoord*>(walk->coords)[corner[k]];
            corners[k].u = e.u, corners[k].v = e.v;
        }
    }
}

// One face through the walker: its corners gathered (with their texture coordinates when uv), then its rows
// written by the writer.
template <class Edges, class Writer>
void walk_face(RowWalk* walk, const uint16_t* corner, bool uv, Writer writer)
{
    Corner corners[3];
    gather_corners(walk, corner, uv, corners);
    rasterize_triangle<Edges>(corners, writer);
}
}  // namespace

void face_flat_reference(RowWalk* walk, const uint16_t* corner)
{
    walk_face<ReciprocalEdges>(walk, corner, false, CxxRows<SpanWriter<FlatColour, false> >(flat_writer(walk)));
}

void face_gouraud_reference(RowWalk* walk, const uint16_t* corner)
{
    walk_face<ReciprocalEdges>(walk, corner, false, CxxRows<SpanWriter<GouraudColour, false> >(gouraud_writer(walk)));
}

void face_env64_reference(RowWalk* walk, const uint16_t* corner)
{
    walk_face<ReciprocalEdges>(walk, corner, true, CxxRows<SpanWriter<Env64Colour, false> >(env64_writer(walk)));
}

void face_flat_exact_reference(RowWalk* walk, const uint16_t* corner)
{
    walk_face<WatertightEdges>(walk, corner, false, CxxRows<SpanWriter<FlatColour, false> >(flat_writer(walk)));
}

void face_gouraud_exact_reference(RowWalk* walk, const uint16_t* corner)
{
    walk_face<WatertightEdges>(walk, corner, false, CxxRows<SpanWriter<GouraudColour, false> >(gouraud_writer(walk)));
}

void face_env64_exact_reference(RowWalk* walk, const uint16_t* corner)
{
    walk_face<WatertightEdges>(walk, corner, true, CxxRows<SpanWriter<Env64Colour, false> >(env64_writer(walk)));
}

// The writer itself, not CxxRows: its row walker sets the face up in C++ and hands the block to the exact rows.
extern "C" void pocket3d_face_flat_exact_far(RowWalk* walk, const uint16_t* corner)
{
    walk_face<WatertightEdges>(walk, corner, false, flat_writer(walk));
}

extern "C" void pocket3d_face_gouraud_exact_far(RowWalk* walk, const uint16_t* corner)
{
    walk_face<WatertightEdges>(walk, corner, false, gouraud_writer(walk));
}

extern "C" void pocket3d_face_env64_exact_far(RowWalk* walk, const uint16_t* corner)
{
    walk_face<WatertightEdges>(walk, corner, true, env64_writer(walk));
}

namespace {
typedef void (*FaceReference)(RowWalk*, const uint16_t*);

template <FaceReference face>
void sorted_faces(const FaceLoop* loop)
{
    for (uint32_t j = 0; j < loop->count; ++j) {
        const uint16_t f = loop->order[j];   // farthest first
        if (f >= loop->count) continue;
        const uint16_t* corner = loop->corners + 3u * f;
        if (painter_face_shows(corner)) face(loop->walk, corner);
    }
}

// The flat faces' loop as painter_faces runs it: the shade stored for every face that runs clockwise, the
// colour for every face drawn.
template <FaceReference face>
void sorted_flat_faces(const FaceLoop* loop)
{
    for (uint32_t j = 0; j < loop->count; ++j) {
        const uint16_t f = loop->order[j];
        if (f >= loop->count) continue;
        const uint16_t* corner = loop->corners + 3u * f;
        if (!clockwise<false>(corner)) continue;
        loop->faces[f].shade = loop->shades[f];
        if (!passes_guard(corner)) continue;
        const uint32_t colour = loop->ramp[clamp_int(loop->shades[f], 0, 255)];
        loop->walk->colour = colour | colour << 16;
        face(loop->walk, corner);
    }
}
}  // namespace

void sorted_flat_reference(const FaceLoop* loop) { sorted_flat_faces<face_flat_reference>(loop); }

void sorted_flat_exact_reference(const FaceLoop* loop) { sorted_flat_faces<face_flat_exact_reference>(loop); }

void sorted_gouraud_reference(const FaceLoop* loop) { sorted_faces<face_gouraud_reference>(loop); }

void sorted_env64_reference(const FaceLoop* loop) { sorted_faces<face_env64_reference>(loop); }

void sorted_gouraud_exact_reference(const FaceLoop* loop) { sorted_faces<face_gouraud_exact_reference>(loop); }

void sorted_env64_exact_reference(const FaceLoop* loop) { sorted_faces<face_env64_exact_reference>(loop); }

namespace {

EnvColour env_colour(const uint16_t* texture, uint16_t texture_size)
{
    const EnvColour rule = {texture, texture_shift_for(texture_size), texture_size};
    return rule;
}

// The 64x64 texture takes the rule with constant shifts; texture_shift_for gives the same shift for it.
bool texture_is_64(uint16_t texture_size)
{
    return texture_size == Env64Colour::size && texture_shift_for(texture_size) == Env64Colour::shift;
}

Env64Colour env64_colour(const uint16_t* texture)
{
    const Env64Colour rule = {texture};
    return rule;
}

FlatColour flat_colour()
{
    const FlatColour rule = {0};
    return rule;
}

GouraudColour gouraud_colour(const ColourRamp& ramp)
{
    const GouraudColour rule = {&ramp};
    return rule;
}

template <class Colour, bool depth_tested>
SpanWriter<Colour, depth_tested> span_writer(const Colour& rule, FrameBuffer pixels)
{
    const SpanWriter<Colour, depth_tested> writer = {rule, pixels};
    return writer;
}

// The loops by method, for one edge rule: each rule's loops a function of their own, so the registers of the
// default's loops are allocated as if the other rule were not there.
template <class Edges>
__attribute__((noinline)) void sorted_faces_by_method(Model& model, const ColourRamp& ramp, int32_t method,
                                                      const uint16_t* texture, uint16_t texture_size,
                                                      FrameBuffer pixels, bool near)
{
    switch (method) {
    case mode_flat: sorted_loop<Edges>(model, ramp, span_writer<FlatColour, false>(flat_colour(), pixels), near); break;
    case mode_gouraud:
        sorted_loop<Edges>(model, ramp, span_writer<GouraudColour, false>(gouraud_colour(ramp), pixels), near);
        break;
    case mode_environment:
        if (texture_is_64(texture_size))
            sorted_loop<Edges>(model, ramp, span_writer<Env64Colour, false>(env64_colour(texture), pixels), near);
        else
            sorted_loop<Edges>(model, ramp, span_writer<EnvColour, false>(env_colour(texture, texture_size), pixels), near);
        break;
    default: break;
    }
}

template <class Edges>
__attribute__((noinline)) void depth_tested_faces_by_method(Model& model, const ColourRamp& ramp, int32_t method,
                                                            const uint16_t* texture, uint16_t texture_size,
                                                            FrameBuffer pixels)
{
    switch (method) {
    case depth_tested_bit | mode_flat:
        depth_loop<Edges>(model, ramp, span_writer<FlatColour, true>(flat_colour(), pixels));
        break;
    case depth_tested_bit | mode_gouraud:
        depth_loop<Edges>(model, ramp, span_writer<GouraudColour, true>(gouraud_colour(ramp), pixels));
        break;
    case depth_tested_bit | mode_environment:
        if (texture_is_64(texture_size))
            depth_loop<Edges>(model, ramp, span_writer<Env64Colour, true>(env64_colour(texture), pixels));
        else
            depth_loop<Edges>(model, ramp, span_writer<EnvColour, true>(env_colour(texture, texture_size), pixels));
        break;
    default: break;
    }
}

}  // namespace

void sorted_face_loop(Model& model, const ColourRamp& ramp, int32_t method, const uint16_t* texture,
                      uint16_t texture_size, FrameBuffer pixels, bool points_near)
{
    if (watertight_edges != 0)
        sorted_faces_by_method<WatertightEdges>(model, ramp, method, texture, texture_size, pixels, points_near);
    else
        sorted_faces_by_method<ReciprocalEdges>(model, ramp, method, texture, texture_size, pixels, points_near);
}

void depth_face_loop(Model& model, const ColourRamp& ramp, int32_t method, const uint16_t* texture,
                     uint16_t texture_size, FrameBuffer pixels)
{
    if (watertight_edges != 0)
        depth_tested_faces_by_method<WatertightEdges>(model, ramp, method, texture, texture_size, pixels);
    else
        depth_tested_faces_by_method<ReciprocalEdges>(model, ramp, method, texture, texture_size, pixels);
}

}  // namespace pocket3d
