// The span writers: one colour rule per filled kind (flat, Gouraud, environment-mapped), each either written
// straight (painter's methods) or behind the depth test (the car's methods).
#pragma once

#include "geometry/fixed_point.h"
#include "geometry/reciprocal_table.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "raster/colour_ramps.h"
#include "raster/environment.h"
#include "raster/triangle.h"
#include "raster/twins.h"

namespace pocket3d {

// Cleared to all ones at the start of every depth-buffered call, then written by the depth-tested writers.
extern FixedArray<uint32_t, frame_pixels> depth_buffer;
void clear_depth_buffer();

// Each rule says which values it needs carried, and whether its colour is fixed per face (the flat rule).
struct FlatColour {
    static const bool carries_shade = false, carries_uv = false, per_face = true;
    static const bool has_row_walker = raster_twins;
    static const bool has_depth_row_walker = raster_twins;   // the car's depth-tested rows too
    uint16_t colour;
    uint16_t operator()(const Carried&) const { return colour; }
};

struct GouraudColour {
    static const bool carries_shade = true, carries_uv = false, per_face = false;
    static const bool has_row_walker = raster_twins;
    static const bool has_depth_row_walker = raster_twins;   // the car's depth-tested rows too
    const ColourRamp* ramp;
    // Negative shades are raised to 0; past 255 is clamped so an overflowed step never reads past the ramp. One
    // unsigned compare for the usual shade within 0..255: GCC 4.1 made the clamp five instructions a pixel
    // (GCC 12's frames pay about 1 per cent for the branch; the mask form min(s, 255) & ~(min >> 31) cost both).
    uint16_t operator()(const Carried& c) const
    {
        const int32_t s = whole(c.shade);
        if (__builtin_expect(static_cast<uint32_t>(s) <= 255u, 1)) return (*ramp)[static_cast<size_t>(s)];
        return (*ramp)[s < 0 ? 0u : 255u];
    }
};

struct EnvColour {
    static const bool carries_shade = false, carries_uv = true, per_face = false;
    static const bool has_row_walker = false;
    const uint16_t* texture;
    int32_t shift;   // 8 fraction bits of a 0..255 coordinate, then this many more for the texture size
    int32_t size;
    uint16_t operator()(const Carried& c) const
    {
        // (value >> 8) >> shift is value >> (8 + shift): the two floor shifts fold into one.
        const int32_t row = clamp_int(asr(c.v, 8 + shift), 0, size - 1);
        const int32_t column = clamp_int(asr(c.u, 8 + shift), 0, size - 1);
        return texture[(row << (8 - shift)) + column];
    }
};

// The same rule for a 64x64 texture (shift 2), the built-in one, with the shifts and the bounds as constants:
// the console pays a cycle for every shift by a register.
struct Env64Colour {
    static const bool carries_shade = false, carries_uv = true, per_face = false;
    static const bool has_row_walker = raster_twins;
    static const bool has_depth_row_walker = raster_twins;   // the car's depth-tested rows too
    static const int32_t shift = 2, size = 64;
    const uint16_t* texture;
    uint16_t operator()(const Carried& c) const
    {
        const int32_t row = clamp_int(asr(c.v, 8 + shift), 0, size - 1);
        const int32_t column = clamp_int(asr(c.u, 8 + shift), 0, size - 1);
        return texture[(row << (8 - shift)) + column];
    }
};

template <class Colour, bool depth_tested>
struct SpanWriter {
    static const bool carries_shade = Colour::carries_shade;
    static const bool carries_uv = Colour::carries_uv;
    static const bool carries_z = depth_tested;

    Colour colour;
    FrameBuffer pixels;

    void operator()(const Span& span) const
    {
        Carried value = span.before;
        const size_t row_start = static_cast<size_t>(span.row) * screen_width;
        // Local copies: a pixel store could alias the members, so the compiler would reload them per pixel.
        const Colour colour = this->colour;
        const FrameBuffer pixels = this->pixels;
        for (int32_t x = span.x_left; x < span.x_right; ++x) {
            if (carries_shade) value.shade = wrap_add(value.shade, span.step.shade);
            if (carries_uv) {
                value.u = wrap_add(value.u, span.step.u);
                value.v = wrap_add(value.v, span.step.v);
            }
            const size_t idx = row_start + static_cast<size_t>(x);
            if (depth_tested) {
                value.z = wrap_add(value.z, span.step.z);
                // unsigned and strict: a negative z is far, and the first face drawn keeps a tie
                const uint32_t z = static_cast<uint32_t>(value.z);
                if (z < depth_buffer[idx]) {
                    depth_buffer[idx] = z;
                    pixels[idx] = colour(value);
                }
            } else {
                pixels[idx] = colour(value);
            }
        }
    }
};

namespace detail {

// The block's values: an edge's x, then what the writer carries, in the order the routines load them.
template <class Writer>
inline int32_t* put_edge(int32_t* out, const EdgeState& e)
{
    *out++ = e.x;
    if (Writer::carries_shade) *out++ = e.at.shade;
    if (Writer::carries_uv) *out++ = e.at.u, *out++ = e.at.v;
    if (Writer::carries_z) *out++ = e.at.z;
    return out;
}

// Where the block's edges go: x, u, v and z per edge overflow values and second, so those rows use wide.
template <class Writer>
inline int32_t* block_values(RowWalk& walk)
{
    return Writer::carries_uv && Writer::carries_z ? walk.wide : walk.values;
}
template <class Writer>
inline int32_t* block_second(RowWalk& walk)
{
    return Writer::carries_uv && Writer::carries_z ? walk.wide_second : walk.second;
}

// What the block carries of the colour rule, and the routine per rule; the other rules never get here (their
// writers have no row walker).
inline void set_rule(const FlatColour& rule, RowWalk& walk)
{
    walk.colour = rule.colour | static_cast<uint32_t>(rule.colour) << 16;
}
inline void set_rule(const GouraudColour& rule, RowWalk& walk) { walk.table = rule.ramp->data(); }
inline void set_rule(const Env64Colour& rule, RowWalk& walk) { walk.table = rule.texture; }
template <class Colour>
inline void set_rule(const Colour&, RowWalk&)
{
}

inline void run_rows(const FlatColour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_flat(&walk);
    else
        rows_flat_reference(&walk);
}
inline void run_rows(const GouraudColour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_gouraud(&walk);
    else
        rows_gouraud_reference(&walk);
}
inline void run_rows(const Env64Colour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_env64(&walk);
    else
        rows_env64_reference(&walk);
}
template <class Colour>
inline void run_rows(const Colour&, RowWalk&)
{
}

inline void run_exact_rows(const FlatColour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_flat_exact(&walk);
    else
        rows_flat_exact_reference(&walk);
}
inline void run_exact_rows(const GouraudColour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_gouraud_exact(&walk);
    else
        rows_gouraud_exact_reference(&walk);
}
inline void run_exact_rows(const Env64Colour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_env64_exact(&walk);
    else
        rows_env64_exact_reference(&walk);
}
template <class Colour>
inline void run_exact_rows(const Colour&, RowWalk&)
{
}

// An edge of the watertight walk into the block: its whole x (or quotient), then what the writer carries.
template <class Writer>
inline int32_t* put_exact_edge(int32_t* out, int32_t x, const Carried& at)
{
    *out++ = x;
    if (Writer::carries_shade) *out++ = at.shade;
    if (Writer::carries_uv) *out++ = at.u, *out++ = at.v;
    if (Writer::carries_z) *out++ = at.z;
    return out;
}

// The block of a face whose rows can show for the reciprocal walk: its edges at the first shown row, their steps,
// the rows of both halves and the rule's colour or table; false when no row shows.
template <class Writer>
inline __attribute__((always_inline)) bool prepare_rows(const Writer& writer, const Corner& top,
                                                        const Corner& middle, const Corner& bottom, RowWalk& walk)
{
    // A span of row y lands on frame row y + 1, so only rows -1..238 can show.
    const int32_t first_upper = std::max(top.y, -1), last_upper = std::min(middle.y, screen_height - 1);
    const int32_t first_lower = std::max(middle.y, -1), last_lower = std::min(bottom.y, screen_height - 1);
    const bool upper = first_upper < last_upper, lower = first_lower < last_lower;
    if (!upper && !lower) return false;
    const EdgeState top_start = edge_start<Writer, ReciprocalEdges>(top);
    const EdgeState long_step = edge_step<Writer, ReciprocalEdges>(top, bottom);
    int32_t* out = put_edge<Writer>(block_values<Writer>(walk), long_step);
    int32_t first, last;
    EdgeState short_at;
    if (upper) {
        // Both halves drawn: the lower one starts at middle.y itself, where the upper one ends.
        first = first_upper, last = last_upper;
        const EdgeState short_step = edge_step<Writer, ReciprocalEdges>(top, middle);
        out = put_edge<Writer>(out, short_step);
        short_at = advance_edge<Writer, ReciprocalEdges>(top_start, short_step, rows_between(top.y, first));
        if (lower) {
            int32_t* second = put_edge<Writer>(block_second<Writer>(walk), edge_start<Writer, ReciprocalEdges>(middle));
            put_edge<Writer>(second, edge_step<Writer, ReciprocalEdges>(middle, bottom));
        }
    } else {
        first = first_lower, last = last_lower;
        const EdgeState short_step = edge_step<Writer, ReciprocalEdges>(middle, bottom);
        out = put_edge<Writer>(out, short_step);
        short_at = advance_edge<Writer, ReciprocalEdges>(edge_start<Writer, ReciprocalEdges>(middle), short_step,
                                                         rows_between(middle.y, first));
    }
    out = put_edge<Writer>(
        out, advance_edge<Writer, ReciprocalEdges>(top_start, long_step, rows_between(top.y, first)));
    put_edge<Writer>(out, short_at);
    uint16_t* const frame = writer.pixels.data();
    walk.row = frame + (first + 1) * screen_width;
    walk.end = frame + (last + 1) * screen_width;
    walk.next_end = upper && lower ? frame + (last_lower + 1) * screen_width : walk.end;
    walk.recip = &reciprocal_table[static_cast<size_t>(-recip_min)];
    walk.frame = frame;
    set_rule(writer.colour, walk);
    return true;
}

}  // namespace detail

// The painter's writers hand each face to the assembly row loops where there are some: one call walks both
// halves, the long edge running on from the upper half into the lower one.
template <class Colour>
struct RowWalker<SpanWriter<Colour, false> > {
    static const bool present = Colour::has_row_walker;
    typedef SpanWriter<Colour, false> Writer;
    static void face(const Writer& writer, const Corner& top, const Corner& middle, const Corner& bottom)
    {
        RowWalk walk;
        if (prepare(writer, top, middle, bottom, walk)) detail::run_rows(writer.colour, walk);
    }
    static __attribute__((always_inline)) bool prepare(const Writer& writer, const Corner& top, const Corner& middle,
                                                       const Corner& bottom, RowWalk& walk)
    {
        return detail::prepare_rows(writer, top, middle, bottom, walk);
    }
};

namespace detail {
inline void run_depth_rows(const FlatColour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_flat_depth(&walk);
    else
        rows_flat_depth_reference(&walk);
}
inline void run_depth_rows(const GouraudColour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_gouraud_depth(&walk);
    else
        rows_gouraud_depth_reference(&walk);
}
inline void run_depth_rows(const Env64Colour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_env64_depth(&walk);
    else
        rows_env64_depth_reference(&walk);
}
}  // namespace detail

// The car's depth-tested flat, Gouraud and 64x64 environment faces: the same block, each edge carrying z after what the painter's
// carries, and the depth buffer; the rows test and write it as SpanWriter<Colour, true> does.
template <class Colour>
struct DepthRowWalker {
    static const bool present = Colour::has_depth_row_walker;
    typedef SpanWriter<Colour, true> Writer;
    static void face(const Writer& writer, const Corner& top, const Corner& middle, const Corner& bottom)
    {
        RowWalk walk;
        if (prepare(writer, top, middle, bottom, walk)) detail::run_depth_rows(writer.colour, walk);
    }
    static __attribute__((always_inline)) bool prepare(const Writer& writer, const Corner& top, const Corner& middle,
                                                       const Corner& bottom, RowWalk& walk)
    {
        walk.depth = depth_buffer.data();
        return detail::prepare_rows(writer, top, middle, bottom, walk);
    }
};
template <>
struct RowWalker<SpanWriter<FlatColour, true> > : DepthRowWalker<FlatColour> {
};
template <>
struct RowWalker<SpanWriter<GouraudColour, true> > : DepthRowWalker<GouraudColour> {
};
template <>
struct RowWalker<SpanWriter<Env64Colour, true> > : DepthRowWalker<Env64Colour> {
};

// A writer of a type of its own has no row walker, so rasterize_triangle walks its halves in C++.
template <class Writer>
struct CxxRows : Writer {
    explicit CxxRows(const Writer& writer) : Writer(writer) {}
};

namespace detail {

// The block of a face for the watertight walk (every edge below 2^31 rows): as prepare_rows, x whole and exact
// with each edge's remainder; false when no row shows.
template <class Writer>
inline __attribute__((always_inline)) bool prepare_exact_rows(const Writer& writer, const Corner& top,
                                                              const Corner& middle, const Corner& bottom,
                                                              RowWalk& walk)
{
    typedef EdgeValues<WatertightEdges::Position> Edge;
    typedef EdgeValues<WatertightEdges::Slope> Step;
    const int32_t first_upper = std::max(top.y, -1), last_upper = std::min(middle.y, screen_height - 1);
    const int32_t first_lower = std::max(middle.y, -1), last_lower = std::min(bottom.y, screen_height - 1);
    const bool upper = first_upper < last_upper, lower = first_lower < last_lower;
    if (!upper && !lower) return false;
    const Edge top_start = edge_start<Writer, WatertightEdges>(top);
    const Step long_step = edge_step<Writer, WatertightEdges>(top, bottom);
    int32_t first, last;
    Step short_step;
    Edge short_at;
    if (upper) {
        first = first_upper, last = last_upper;
        short_step = edge_step<Writer, WatertightEdges>(top, middle);
        short_at = advance_edge<Writer, WatertightEdges>(top_start, short_step, rows_between(top.y, first));
        if (lower) {
            const Edge lower_start = edge_start<Writer, WatertightEdges>(middle);
            const Step lower_step = edge_step<Writer, WatertightEdges>(middle, bottom);
            int32_t* second =
                put_exact_edge<Writer>(block_second<Writer>(walk), lower_start.x.whole, lower_start.at);
            put_exact_edge<Writer>(second, lower_step.x.quotient, lower_step.at);
            walk.second_exact[0] = static_cast<int32_t>(lower_step.x.remainder);
            walk.second_exact[1] = static_cast<int32_t>(lower_step.x.height);
        }
    } else {
        first = first_lower, last = last_lower;
        short_step = edge_step<Writer, WatertightEdges>(middle, bottom);
        short_at = advance_edge<Writer, WatertightEdges>(edge_start<Writer, WatertightEdges>(middle), short_step,
                                                         rows_between(middle.y, first));
    }
    const Edge long_at = advance_edge<Writer, WatertightEdges>(top_start, long_step, rows_between(top.y, first));
    int32_t* out = put_exact_edge<Writer>(block_values<Writer>(walk), long_step.x.quotient, long_step.at);
    out = put_exact_edge<Writer>(out, short_step.x.quotient, short_step.at);
    out = put_exact_edge<Writer>(out, long_at.x.whole, long_at.at);
    put_exact_edge<Writer>(out, short_at.x.whole, short_at.at);
    walk.exact[0] = static_cast<int32_t>(long_at.x.remainder - long_step.x.height);
    walk.exact[1] = static_cast<int32_t>(short_at.x.remainder - short_step.x.height);
    walk.exact[2] = static_cast<int32_t>(long_step.x.remainder);
    walk.exact[3] = static_cast<int32_t>(long_step.x.height);
    walk.exact[4] = static_cast<int32_t>(short_step.x.remainder);
    walk.exact[5] = static_cast<int32_t>(short_step.x.height);
    uint16_t* const frame = writer.pixels.data();
    walk.row = frame + (first + 1) * screen_width;
    walk.end = frame + (last + 1) * screen_width;
    walk.next_end = upper && lower ? frame + (last_lower + 1) * screen_width : walk.end;
    walk.recip = &reciprocal_table[static_cast<size_t>(-recip_min)];
    walk.frame = frame;
    set_rule(writer.colour, walk);
    return true;
}

// Edges of 2^31 rows or more (corners far beyond the screen): the exact rows' e would not fit.
inline bool exact_rows_too_tall(const Corner& top, const Corner& bottom)
{
    return static_cast<uint32_t>(bottom.y) - static_cast<uint32_t>(top.y) >= 0x80000000u;
}

inline void run_depth_exact_rows(const FlatColour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_flat_depth_exact(&walk);
    else
        rows_flat_depth_exact_reference(&walk);
}
inline void run_depth_exact_rows(const GouraudColour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_gouraud_depth_exact(&walk);
    else
        rows_gouraud_depth_exact_reference(&walk);
}
inline void run_depth_exact_rows(const Env64Colour&, RowWalk& walk)
{
    if (raster_twins)
        pocket3d_rows_env64_depth_exact(&walk);
    else
        rows_env64_depth_exact_reference(&walk);
}

}  // namespace detail

// The same for the watertight walk: the faces set up here in C++, their rows walked by the assembly. Edges of
// 2^31 rows or more (corners far beyond the screen) are left to the C++ walk, whose remainders take them.
template <class Colour>
struct RowWalker<SpanWriter<Colour, false>, WatertightEdges> {
    static const bool present = Colour::has_row_walker;
    typedef SpanWriter<Colour, false> Writer;
    static void face(const Writer& writer, const Corner& top, const Corner& middle, const Corner& bottom)
    {
        RowWalk walk;
        if (detail::exact_rows_too_tall(top, bottom)) {
            CxxRows<Writer> plain(writer);
            detail::walk_triangle<CxxRows<Writer>, WatertightEdges>(top, middle, bottom, plain);
            return;
        }
        if (prepare(writer, top, middle, bottom, walk)) detail::run_exact_rows(writer.colour, walk);
    }
    // The block of a face whose rows can show (every edge below 2^31 rows); false when no row shows.
    static __attribute__((always_inline)) bool prepare(const Writer& writer, const Corner& top, const Corner& middle,
                                                       const Corner& bottom, RowWalk& walk)
    {
        return detail::prepare_exact_rows(writer, top, middle, bottom, walk);
    }
};

// The car's depth-tested flat, Gouraud and 64x64 environment faces in the watertight walk: the exact block with z after what the
// painter's carries, and the depth buffer, as DepthRowWalker does for the default walk.
template <class Colour>
struct DepthExactRowWalker {
    static const bool present = Colour::has_depth_row_walker;
    typedef SpanWriter<Colour, true> Writer;
    static void face(const Writer& writer, const Corner& top, const Corner& middle, const Corner& bottom)
    {
        RowWalk walk;
        if (detail::exact_rows_too_tall(top, bottom)) {
            CxxRows<Writer> plain(writer);
            detail::walk_triangle<CxxRows<Writer>, WatertightEdges>(top, middle, bottom, plain);
            return;
        }
        if (prepare(writer, top, middle, bottom, walk)) detail::run_depth_exact_rows(writer.colour, walk);
    }
    static __attribute__((always_inline)) bool prepare(const Writer& writer, const Corner& top, const Corner& middle,
                                                       const Corner& bottom, RowWalk& walk)
    {
        walk.depth = depth_buffer.data();
        return detail::prepare_exact_rows(writer, top, middle, bottom, walk);
    }
};
template <>
struct RowWalker<SpanWriter<FlatColour, true>, WatertightEdges> : DepthExactRowWalker<FlatColour> {
};
template <>
struct RowWalker<SpanWriter<GouraudColour, true>, WatertightEdges> : DepthExactRowWalker<GouraudColour> {
};
template <>
struct RowWalker<SpanWriter<Env64Colour, true>, WatertightEdges> : DepthExactRowWalker<Env64Colour> {
};

// Whether the painter's face loop draws a face, by its corners' indices into screen_points: they run
// clockwise on the screen and one lies within the guard band.
bool painter_face_shows(const uint16_t* corner);

// The painter's faces as the face loop holds them, by their corners' indices into screen_points. Where an
// assembly routine takes a face whole, from the indices to the last row, present is true and draw() calls
// it; the face loop gathers the corners for rasterize_triangle otherwise.
template <class Colour, class Edges = ReciprocalEdges>
struct IndexedFaces {
    static const bool present = false;
    explicit IndexedFaces(const SpanWriter<Colour, false>&) {}
    void draw(const uint16_t*) {}
    void draw_sorted(const uint16_t*, uint32_t, const uint16_t*, bool, Model* = 0, const ColourRamp* = 0) {}
};

// What the assembled writers share: the walk block with the reciprocal table, the colour table, the frame and
// the screen points, and the face loop's block around it.
struct AssembledFaces {
    static const bool present = raster_twins;
    RowWalk walk;
    AssembledFaces(const uint16_t* table, uint16_t* frame)
    {
        walk.recip = &reciprocal_table[static_cast<size_t>(-recip_min)];
        walk.table = table;
        walk.frame = frame;
        walk.points = screen_points.data();
    }
    // The face loop's order[0..count-1] (faces count and beyond skipped), each shown as painter_face_shows
    // says, corner indices at corners + 3 * face.
    FaceLoop loop(const uint16_t* order, uint32_t count, const uint16_t* corners)
    {
        const FaceLoop block = {order, count, corners, screen_points.data(), &walk, 0, 0, 0};
        return block;
    }
};

// The flat faces: the face loop in C++ sets each face's colour in the writer, which draw() reads.
template <>
struct IndexedFaces<FlatColour> : AssembledFaces {
    const SpanWriter<FlatColour, false>* writer;
    explicit IndexedFaces(const SpanWriter<FlatColour, false>& w) : AssembledFaces(0, w.pixels.data()), writer(&w) {}
    void draw(const uint16_t* corner)
    {
        detail::set_rule(writer->colour, walk);
        if (raster_twins)
            pocket3d_face_flat(&walk, corner);
        else
            face_flat_reference(&walk, corner);
    }
    // The loop with each face's shade and colour: into the model's face records and from the ramp.
    void draw_sorted(const uint16_t* order, uint32_t count, const uint16_t* corners, bool near, Model* model,
                     const ColourRamp* ramp)
    {
        FaceLoop block = loop(order, count, corners);
        block.shades = face_shades.data();
        block.faces = model->faces.data();
        block.ramp = ramp->data();
        if (raster_twins)
            (near ? pocket3d_sorted_flat_near : pocket3d_sorted_flat)(&block);
        else
            sorted_flat_reference(&block);
    }
};

template <>
struct IndexedFaces<GouraudColour> : AssembledFaces {
    explicit IndexedFaces(const SpanWriter<GouraudColour, false>& writer)
        : AssembledFaces(writer.colour.ramp->data(), writer.pixels.data())
    {
    }
    void draw(const uint16_t* corner)
    {
        if (raster_twins)
            pocket3d_face_gouraud(&walk, corner);
        else
            face_gouraud_reference(&walk, corner);
    }
    // near: every corner the faces name lies within -2^14..2^14-1.
    void draw_sorted(const uint16_t* order, uint32_t count, const uint16_t* corners, bool near, Model* = 0,
                     const ColourRamp* = 0)
    {
        const FaceLoop block = loop(order, count, corners);
        if (raster_twins)
            (near ? pocket3d_sorted_gouraud_near : pocket3d_sorted_gouraud)(&block);
        else
            sorted_gouraud_reference(&block);
    }
};

template <>
struct IndexedFaces<Env64Colour> : AssembledFaces {
    explicit IndexedFaces(const SpanWriter<Env64Colour, false>& writer)
        : AssembledFaces(writer.colour.texture, writer.pixels.data())
    {
        walk.coords = env_coords.data();
    }
    void draw(const uint16_t* corner)
    {
        if (raster_twins)
            pocket3d_face_env64(&walk, corner);
        else
            face_env64_reference(&walk, corner);
    }
    void draw_sorted(const uint16_t* order, uint32_t count, const uint16_t* corners, bool near, Model* = 0,
                     const ColourRamp* = 0)
    {
        const FaceLoop block = loop(order, count, corners);
        if (raster_twins)
            (near ? pocket3d_sorted_env64_near : pocket3d_sorted_env64)(&block);
        else
            sorted_env64_reference(&block);
    }
};

// The watertight walk's faces: set up by the assembly too, their rows walked by the exact row loops.
template <>
struct IndexedFaces<FlatColour, WatertightEdges> : AssembledFaces {
    const SpanWriter<FlatColour, false>* writer;
    explicit IndexedFaces(const SpanWriter<FlatColour, false>& w) : AssembledFaces(0, w.pixels.data()), writer(&w) {}
    void draw(const uint16_t* corner)
    {
        detail::set_rule(writer->colour, walk);
        if (raster_twins)
            pocket3d_face_flat_exact(&walk, corner);
        else
            face_flat_exact_reference(&walk, corner);
    }
    void draw_sorted(const uint16_t* order, uint32_t count, const uint16_t* corners, bool near, Model* model,
                     const ColourRamp* ramp)
    {
        FaceLoop block = loop(order, count, corners);
        block.shades = face_shades.data();
        block.faces = model->faces.data();
        block.ramp = ramp->data();
        if (raster_twins)
            (near ? pocket3d_sorted_flat_exact_near : pocket3d_sorted_flat_exact)(&block);
        else
            sorted_flat_exact_reference(&block);
    }
};

template <>
struct IndexedFaces<GouraudColour, WatertightEdges> : AssembledFaces {
    explicit IndexedFaces(const SpanWriter<GouraudColour, false>& writer)
        : AssembledFaces(writer.colour.ramp->data(), writer.pixels.data())
    {
    }
    void draw(const uint16_t* corner)
    {
        if (raster_twins)
            pocket3d_face_gouraud_exact(&walk, corner);
        else
            face_gouraud_exact_reference(&walk, corner);
    }
    void draw_sorted(const uint16_t* order, uint32_t count, const uint16_t* corners, bool near, Model* = 0,
                     const ColourRamp* = 0)
    {
        const FaceLoop block = loop(order, count, corners);
        if (raster_twins)
            (near ? pocket3d_sorted_gouraud_exact_near : pocket3d_sorted_gouraud_exact)(&block);
        else
            sorted_gouraud_exact_reference(&block);
    }
};

template <>
struct IndexedFaces<Env64Colour, WatertightEdges> : AssembledFaces {
    explicit IndexedFaces(const SpanWriter<Env64Colour, false>& writer)
        : AssembledFaces(writer.colour.texture, writer.pixels.data())
    {
        walk.coords = env_coords.data();
    }
    void draw(const uint16_t* corner)
    {
        if (raster_twins)
            pocket3d_face_env64_exact(&walk, corner);
        else
            face_env64_exact_reference(&walk, corner);
    }
    void draw_sorted(const uint16_t* order, uint32_t count, const uint16_t* corners, bool near, Model* = 0,
                     const ColourRamp* = 0)
    {
        const FaceLoop block = loop(order, count, corners);
        if (raster_twins)
            (near ? pocket3d_sorted_env64_exact_near : pocket3d_sorted_env64_exact)(&block);
        else
            sorted_env64_exact_reference(&block);
    }
};

}  // namespace pocket3d
