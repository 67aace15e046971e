// Triangle set-up and edge walking, shared by all six filled methods: a template over a span writer whose
// flags say which values it carries, so the flat method pays nothing for shade, u, v or z.
#pragma once

#include <algorithm>

#include "geometry/fixed_point.h"
#include "geometry/reciprocal_table.h"
#include "data/records.h"

namespace pocket3d {

// One corner as the face loops hand it over: whole pixels, shade/u/v in 0..255, view z with 8 fraction bits.
struct Corner {
    int32_t x, y;
    int32_t shade, u, v;
    int32_t z;
};

// Values carried along edges and spans: shade, u and v with 8 fraction bits, z as it is.
struct Carried {
    int32_t shade, u, v, z;
};

// One row's pixels, already clipped to the screen: frame row `row` (one below the walked row), pixels
// x_left..x_right-1. The writer adds `step` before each pixel, starting from `before`.
struct Span {
    int32_t row;
    int32_t x_left, x_right;
    Carried before;
    Carried step;
};

struct ReciprocalEdges;

// A writer whose faces have a walk of their own for an edge rule (assembly rows on the console) specializes
// this; the C++ walk below stays the reference that walk must match. face() gets the corners in y order
// (top.y <= middle.y <= bottom.y) and covers rows top.y .. bottom.y - 1 as the two halves of
// rasterize_triangle do.
template <class Writer, class Edges = ReciprocalEdges>
struct RowWalker {
    static const bool present = false;
    static void face(Writer&, const Corner&, const Corner&, const Corner&) {}
};

namespace detail {

// The walker's pieces are folded into one body per writer: calls per row cost more than the rows themselves.
#define POCKET3D_WALKER_INLINE inline __attribute__((always_inline))

// An edge's x and the values it carries, at one row or as their per-row steps. X is the edge rule's own.
template <class X>
struct EdgeValues {
    X x;
    Carried at;
};
// The reciprocal walk's edges and steps: x with 8 fraction bits (the assembly row loops' block).
typedef EdgeValues<int32_t> EdgeState;

template <class Writer, class Edges>
POCKET3D_WALKER_INLINE EdgeValues<typename Edges::Position> edge_start(const Corner& c)
{
    EdgeValues<typename Edges::Position> e = {Edges::start(c.x), {0, 0, 0, 0}};
    if (Writer::carries_shade) e.at.shade = shl(c.shade, 8);
    if (Writer::carries_uv) e.at.u = shl(c.u, 8), e.at.v = shl(c.v, 8);
    if (Writer::carries_z) e.at.z = c.z;
    return e;
}

// A quantity's per-row step with 8 fraction bits, given the reciprocal r of the edge's height.
POCKET3D_WALKER_INLINE int32_t step_fp8(int32_t r, int32_t from, int32_t to)
{
    return step_from_recip(r, wrap_mul(wrap_sub(to, from), 256));
}

// Per-row steps of the edge from upper to lower: (r * (difference << f)) >> 16, r = 65536 / dy; the edge rule
// gives x's. The corners come in y order, so dy is 0..2^32-1 and exact in 32 unsigned bits: recip() without
// 64-bit steps.
template <class Writer, class Edges>
POCKET3D_WALKER_INLINE EdgeValues<typename Edges::Slope> edge_step(const Corner& upper, const Corner& lower)
{
    EdgeValues<typename Edges::Slope> s = {typename Edges::Slope(), {0, 0, 0, 0}};
    const uint32_t dy = static_cast<uint32_t>(lower.y) - static_cast<uint32_t>(upper.y);
    if (dy == 0) {
        s.x = Edges::flat();
        return s;
    }
    const int32_t r = dy <= static_cast<uint32_t>(recip_max) ? reciprocal_table[dy - recip_min]
                                                             : static_cast<int32_t>(65536u / dy);
    s.x = Edges::slope(r, dy, upper.x, lower.x);
    if (Writer::carries_shade) s.at.shade = step_fp8(r, upper.shade, lower.shade);
    if (Writer::carries_uv) s.at.u = step_fp8(r, upper.u, lower.u), s.at.v = step_fp8(r, upper.v, lower.v);
    if (Writer::carries_z) s.at.z = step_from_recip(r, wrap_sub(lower.z, upper.z));
    return s;
}

// value + n * step, exactly what n wrapping additions give.
template <class Writer>
POCKET3D_WALKER_INLINE Carried advance(const Carried& value, const Carried& step, int32_t n)
{
    Carried out = value;
    if (Writer::carries_shade) out.shade = wrap_add(value.shade, wrap_mul(step.shade, n));
    if (Writer::carries_uv) {
        out.u = wrap_add(value.u, wrap_mul(step.u, n));
        out.v = wrap_add(value.v, wrap_mul(step.v, n));
    }
    if (Writer::carries_z) out.z = wrap_add(value.z, wrap_mul(step.z, n));
    return out;
}

// rows is taken modulo 2^32, which is all the wrapping products need.
template <class Writer, class Edges>
POCKET3D_WALKER_INLINE EdgeValues<typename Edges::Position> advance_edge(
    const EdgeValues<typename Edges::Position>& start, const EdgeValues<typename Edges::Slope>& step, uint32_t rows)
{
    // Most halves start at their edges' own first row: no products to form.
    if (rows == 0) return start;
    const EdgeValues<typename Edges::Position> e = {Edges::advance(start.x, step.x, rows),
                                                    advance<Writer>(start.at, step.at, static_cast<int32_t>(rows))};
    return e;
}

// The edge one row further down.
template <class Writer, class Edges>
POCKET3D_WALKER_INLINE EdgeValues<typename Edges::Position> next_row(const EdgeValues<typename Edges::Position>& at,
                                                                    const EdgeValues<typename Edges::Slope>& step)
{
    const EdgeValues<typename Edges::Position> e = {Edges::next(at.x, step.x), advance<Writer>(at.at, step.at, 1)};
    return e;
}

// recip() for a span's width: whole-pixel ends differ by less than 2^24, so a 32-bit range test and, beyond
// the table, a 32-bit division give the same quotient without 64-bit arithmetic.
POCKET3D_WALKER_INLINE int32_t width_recip(int32_t d)
{
    const uint32_t index = static_cast<uint32_t>(d) - static_cast<uint32_t>(recip_min);
    if (__builtin_expect(index < static_cast<uint32_t>(recip_entries), 1)) return reciprocal_table[index];
    return 65536 / d;
}

// One value of the row's left and right ends, by which edge lies left.
POCKET3D_WALKER_INLINE void pick(bool a_left, int32_t& left, int32_t& right, int32_t va, int32_t vb)
{
    left = a_left ? va : vb;
    right = a_left ? vb : va;
}

template <class Writer, class Edges>
POCKET3D_WALKER_INLINE void emit_row(int32_t y, const EdgeValues<typename Edges::Position>& a,
                                     const EdgeValues<typename Edges::Position>& b, Writer& writer)
{
    const int32_t xa = Edges::whole_x(a.x), xb = Edges::whole_x(b.x);
    if (xa == xb) return;
    // The two ends picked field by field, not by reference, so the edges can stay in registers.
    const bool a_left = xa < xb;
    Carried left = {0, 0, 0, 0}, right = {0, 0, 0, 0};
    if (Writer::carries_shade) pick(a_left, left.shade, right.shade, a.at.shade, b.at.shade);
    if (Writer::carries_uv) {
        pick(a_left, left.u, right.u, a.at.u, b.at.u);
        pick(a_left, left.v, right.v, a.at.v, b.at.v);
    }
    if (Writer::carries_z) pick(a_left, left.z, right.z, a.at.z, b.at.z);
    const int32_t xl = std::min(xa, xb), xr = std::max(xa, xb);
    const int32_t x_left = std::max(xl, 0), x_right = std::min(xr, screen_width);
    if (x_left >= x_right) return;
    const int32_t r = Edges::width_recip(xl, xr);
    Carried step = {0, 0, 0, 0};
    if (Writer::carries_shade) step.shade = step_from_recip(r, wrap_sub(right.shade, left.shade));
    if (Writer::carries_uv) {
        step.u = step_from_recip(r, wrap_sub(right.u, left.u));
        step.v = step_from_recip(r, wrap_sub(right.v, left.v));
    }
    if (Writer::carries_z) step.z = step_from_recip(r, wrap_sub(right.z, left.z));
    // Pixel xl + k receives left + (k + 1) * step; the writer adds the step before each pixel.
    const Span span = {y + 1, x_left, x_right, advance<Writer>(left, step, Edges::pixels_between(xl, x_left)), step};
    writer(span);
}

// Rows from an edge's origin row to row `first`, modulo 2^32.
POCKET3D_WALKER_INLINE uint32_t rows_between(int32_t origin, int32_t first)
{
    return static_cast<uint32_t>(first) - static_cast<uint32_t>(origin);
}

// Rows first..last-1 of one half, with both edges given by their value at row `origin` and their step.
template <class Writer, class Edges>
POCKET3D_WALKER_INLINE void walk_half(int32_t first, int32_t last, int32_t long_origin,
                                      const EdgeValues<typename Edges::Position>& long_start,
                                      const EdgeValues<typename Edges::Slope>& long_step, int32_t short_origin,
                                      const EdgeValues<typename Edges::Position>& short_start,
                                      const EdgeValues<typename Edges::Slope>& short_step, Writer& writer)
{
    // A span of row y lands on frame row y + 1, so only rows -1..238 can show.
    first = std::max(first, -1);
    last = std::min(last, screen_height - 1);
    if (first >= last) return;
    EdgeValues<typename Edges::Position> l =
        advance_edge<Writer, Edges>(long_start, long_step, rows_between(long_origin, first));
    EdgeValues<typename Edges::Position> s =
        advance_edge<Writer, Edges>(short_start, short_step, rows_between(short_origin, first));
    for (int32_t y = first; y < last; ++y) {
        emit_row<Writer, Edges>(y, l, s, writer);
        l = next_row<Writer, Edges>(l, long_step);
        s = next_row<Writer, Edges>(s, short_step);
    }
}

}  // namespace detail

// The edge rules: how an edge's x is stepped from row to row; everything else the walker does the same for
// both. An edge runs from the upper corner (x0, y0) down to the lower (x1, y1), dy = y1 - y0 rows.

// x with 8 fraction bits, stepped by (r * ((x1 - x0) << 8)) >> 16 with r = 65536 / dy rounded down: an edge
// can fall behind its line by up to a pixel over its height, where a fold of the surface shows black pixels.
// The default walk.
struct ReciprocalEdges {
    typedef int32_t Position;
    typedef int32_t Slope;
    static POCKET3D_WALKER_INLINE Position start(int32_t x) { return shl(x, 8); }
    static POCKET3D_WALKER_INLINE Slope flat() { return 0; }
    static POCKET3D_WALKER_INLINE Slope slope(int32_t r, uint32_t, int32_t x0, int32_t x1)
    {
        return detail::step_fp8(r, x0, x1);
    }
    static POCKET3D_WALKER_INLINE Position advance(Position x, Slope s, uint32_t rows)
    {
        return wrap_add(x, wrap_mul(s, static_cast<int32_t>(rows)));
    }
    static POCKET3D_WALKER_INLINE Position next(Position x, Slope s) { return wrap_add(x, s); }
    static POCKET3D_WALKER_INLINE int32_t whole_x(Position x) { return whole(x); }
    // Whole-pixel ends differ by less than 2^24 here.
    static POCKET3D_WALKER_INLINE int32_t width_recip(int32_t xl, int32_t xr) { return detail::width_recip(xr - xl); }
    static POCKET3D_WALKER_INLINE int32_t pixels_between(int32_t from, int32_t to) { return to - from; }
};

// x exact at every row, k rows below the upper corner: x0 + floor((x1 - x0) * k / dy), a whole pixel, with the
// remainder ((x1 - x0) * k) mod dy; each row adds floor((x1 - x0) / dy) and carries one pixel when the
// remainder reaches dy. That x lies between x0 and x1, so it fits 32 bits whatever the corners, and the
// remainders stay below dy < 2^32: the per-row step needs no product and nothing can overflow. A face then
// covers every pixel whose floored exact edge positions span it, so folds show no black pixels.
struct WatertightEdges {
    struct Position {
        int32_t whole;
        uint32_t remainder;   // 0..dy-1
    };
    struct Slope {
        int32_t quotient;     // floor((x1 - x0) / dy), modulo 2^32: the sums wrap back into range
        uint32_t remainder;   // (x1 - x0) mod dy, 0..dy-1
        uint32_t room;        // dy - remainder: a remainder at least this large carries a pixel
        uint32_t height;      // dy
        uint32_t recip;       // 65536 / dy, rounded down
    };
    static POCKET3D_WALKER_INLINE Position start(int32_t x)
    {
        const Position p = {x, 0};
        return p;
    }
    // An edge of no rows is never stepped; this one stands still and divides by 1 if asked to move.
    static POCKET3D_WALKER_INLINE Slope flat()
    {
        const Slope s = {0, 0, 1, 1, 65536};
        return s;
    }
    // n / d and n % d, given recip = 65536 / d rounded down: for n below 2^16, n * recip fits 32 bits and
    // (n * recip) >> 16 is n / d or one less, so one correction makes it exact; a division otherwise.
    static POCKET3D_WALKER_INLINE void divide(uint32_t n, uint32_t d, uint32_t recip, uint32_t& q, uint32_t& r)
    {
        if (__builtin_expect(n < 65536u, 1)) {
            q = (n * recip) >> 16;
            r = n - q * d;
            const uint32_t short_by_one = r >= d ? 1u : 0u;   // as often as not: no branch
            q += short_by_one;
            r -= (0u - short_by_one) & d;
        } else {
            q = n / d;
            r = n % d;
        }
    }
    static POCKET3D_WALKER_INLINE Slope slope(int32_t recip, uint32_t dy, int32_t x0, int32_t x1)
    {
        // |x1 - x0| < 2^32: exact in 32 unsigned bits, so its quotient by dy gives the floor either way.
        const bool rising = x1 >= x0;
        const uint32_t run = rising ? static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0)
                                    : static_cast<uint32_t>(x0) - static_cast<uint32_t>(x1);
        uint32_t q, r;
        divide(run, dy, static_cast<uint32_t>(recip), q, r);
        Slope s;
        s.recip = static_cast<uint32_t>(recip);
        if (rising) {
            s.quotient = static_cast<int32_t>(q);
            s.remainder = r;
        } else {
            s.quotient = static_cast<int32_t>(0u - q - (r != 0 ? 1u : 0u));
            s.remainder = r != 0 ? dy - r : 0u;
        }
        s.room = dy - s.remainder;
        s.height = dy;
        return s;
    }
    // rows whole steps at once: the remainders' sum, remainder + rows * s.remainder, is below 2^64.
    static POCKET3D_WALKER_INLINE Position advance(const Position& p, const Slope& s, uint32_t rows)
    {
        const uint32_t dy = s.height;
        const uint64_t sum = static_cast<uint64_t>(s.remainder) * rows + p.remainder;
        uint32_t carries, remainder;
        if (sum >> 32 == 0) {   // the usual case, without 64-bit arithmetic
            divide(static_cast<uint32_t>(sum), dy, s.recip, carries, remainder);
        } else {
            carries = static_cast<uint32_t>(sum / dy);
            remainder = static_cast<uint32_t>(sum % dy);
        }
        const Position out = {wrap_add(wrap_add(p.whole, wrap_mul(s.quotient, static_cast<int32_t>(rows))),
                                       static_cast<int32_t>(carries)),
                              remainder};
        return out;
    }
    // Without a branch: whether a row carries follows the slope's fraction, which no predictor learns.
    static POCKET3D_WALKER_INLINE Position next(const Position& p, const Slope& s)
    {
        const uint32_t carry = p.remainder >= s.room ? 1u : 0u;
        // remainder + s.remainder - dy when it carries: exact modulo 2^32, and it lies in 0..dy-1.
        const Position out = {wrap_add(p.whole, wrap_add(s.quotient, static_cast<int32_t>(carry))),
                              p.remainder + s.remainder - ((0u - carry) & s.height)};
        return out;
    }
    static POCKET3D_WALKER_INLINE int32_t whole_x(const Position& p) { return p.whole; }
    // Here the ends may lie up to 2^32 - 1 apart: the width is taken unsigned.
    static POCKET3D_WALKER_INLINE int32_t width_recip(int32_t xl, int32_t xr)
    {
        const uint32_t w = static_cast<uint32_t>(xr) - static_cast<uint32_t>(xl);
        if (__builtin_expect(w <= static_cast<uint32_t>(recip_max), 1))
            return reciprocal_table[w - static_cast<uint32_t>(recip_min)];
        return static_cast<int32_t>(65536u / w);
    }
    static POCKET3D_WALKER_INLINE int32_t pixels_between(int32_t from, int32_t to) { return wrap_sub(to, from); }
};

#undef POCKET3D_WALKER_INLINE

namespace detail {
// Both halves of a face in C++, the corners in y order: the long edge from top to bottom against the short
// edges top-middle and middle-bottom.
template <class Writer, class Edges>
inline __attribute__((always_inline)) void walk_triangle(const Corner& top, const Corner& middle, const Corner& bottom, Writer& writer)
{
    typedef EdgeValues<typename Edges::Position> Edge;
    typedef EdgeValues<typename Edges::Slope> Step;
    const Edge top_start = edge_start<Writer, Edges>(top);
    const Step long_step = edge_step<Writer, Edges>(top, bottom);
    walk_half<Writer, Edges>(top.y, middle.y, top.y, top_start, long_step, top.y, top_start,
                             edge_step<Writer, Edges>(top, middle), writer);
    walk_half<Writer, Edges>(middle.y, bottom.y, top.y, top_start, long_step, middle.y, edge_start<Writer, Edges>(middle),
                             edge_step<Writer, Edges>(middle, bottom), writer);
}
}  // namespace detail

// The corners in y order (top.y <= middle.y <= bottom.y) by three compare-and-swaps, as the walk takes them.
inline __attribute__((always_inline)) void order_corners(const Corner (&corners)[3], const Corner*& top,
                                                         const Corner*& middle, const Corner*& bottom)
{
    const Corner* s1 = &corners[0];
    const Corner* s2 = &corners[1];
    const Corner* s3 = &corners[2];
    if (s1->y <= s2->y) std::swap(s1, s2);
    if (s2->y > s3->y) std::swap(s2, s3);
    if (s1->y > s3->y) std::swap(s1, s3);
    top = s2, middle = s1, bottom = s3;
}

// Scan-converts one face into spans with the edge rule Edges: corners ordered by y with three compare-and-swaps,
// the long edge from top to bottom against the short edges top-middle and middle-bottom; rows top.y ..
// bottom.y - 1 are covered.
template <class Edges, class Writer>
void rasterize_triangle(const Corner (&corners)[3], Writer& writer)
{
    // The corners are ordered by reference: only the values a writer carries are read, and nothing is copied.
    const Corner *top_at, *middle_at, *bottom_at;
    order_corners(corners, top_at, middle_at, bottom_at);
    const Corner& top = *top_at;
    const Corner& middle = *middle_at;
    const Corner& bottom = *bottom_at;
    if (RowWalker<Writer, Edges>::present) {
        RowWalker<Writer, Edges>::face(writer, top, middle, bottom);
        return;
    }
    detail::walk_triangle<Writer, Edges>(top, middle, bottom, writer);
}

// The default walk: ReciprocalEdges.
template <class Writer>
void rasterize_triangle(const Corner (&corners)[3], Writer& writer)
{
    rasterize_triangle<ReciprocalEdges>(corners, writer);
}

}  // namespace pocket3d
