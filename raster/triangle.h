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

// A writer whose faces have a walk of their own (assembly rows on the console) specializes this; the C++
// walk below stays the reference that walk must match. face() gets the corners in y order (top.y <= middle.y
// <= bottom.y) and covers rows top.y .. bottom.y - 1 as the two halves of rasterize_triangle do.
template <class Writer>
struct RowWalker {
    static const bool present = false;
    static void face(Writer&, const Corner&, const Corner&, const Corner&) {}
};

namespace detail {

// The walker's pieces are folded into one body per writer: calls per row cost more than the rows themselves.
#define POCKET3D_WALKER_INLINE inline __attribute__((always_inline))

struct EdgeState {
    int32_t x;   // 8 fraction bits
    Carried at;
};

template <class Writer>
POCKET3D_WALKER_INLINE EdgeState edge_start(const Corner& c)
{
    EdgeState e = {shl(c.x, 8), {0, 0, 0, 0}};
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

// Per-row steps of the edge from upper to lower: (r * (difference << f)) >> 16, r = 65536 / dy.
// The corners come in y order, so dy is 0..2^32-1 and exact in 32 unsigned bits: recip() without 64-bit steps.
template <class Writer>
POCKET3D_WALKER_INLINE EdgeState edge_step(const Corner& upper, const Corner& lower)
{
    EdgeState s = {0, {0, 0, 0, 0}};
    const uint32_t dy = static_cast<uint32_t>(lower.y) - static_cast<uint32_t>(upper.y);
    if (dy == 0) return s;
    const int32_t r = dy <= static_cast<uint32_t>(recip_max) ? reciprocal_table[dy - recip_min]
                                                             : static_cast<int32_t>(65536u / dy);
    s.x = step_fp8(r, upper.x, lower.x);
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

template <class Writer>
// rows is taken modulo 2^32, which is all the wrapping products need.
POCKET3D_WALKER_INLINE EdgeState advance_edge(const EdgeState& start, const EdgeState& step, uint32_t rows)
{
    // Most halves start at their edges' own first row: no products to form.
    if (rows == 0) return start;
    const int32_t n = static_cast<int32_t>(rows);
    const EdgeState e = {wrap_add(start.x, wrap_mul(step.x, n)), advance<Writer>(start.at, step.at, n)};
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

template <class Writer>
POCKET3D_WALKER_INLINE void emit_row(int32_t y, const EdgeState& a, const EdgeState& b, Writer& writer)
{
    const int32_t xa = whole(a.x), xb = whole(b.x);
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
    const int32_t r = width_recip(xr - xl);
    Carried step = {0, 0, 0, 0};
    if (Writer::carries_shade) step.shade = step_from_recip(r, wrap_sub(right.shade, left.shade));
    if (Writer::carries_uv) {
        step.u = step_from_recip(r, wrap_sub(right.u, left.u));
        step.v = step_from_recip(r, wrap_sub(right.v, left.v));
    }
    if (Writer::carries_z) step.z = step_from_recip(r, wrap_sub(right.z, left.z));
    // Pixel xl + k receives left + (k + 1) * step; the writer adds the step before each pixel.
    const Span span = {y + 1, x_left, x_right, advance<Writer>(left, step, x_left - xl), step};
    writer(span);
}

// Rows from an edge's origin row to row `first`, modulo 2^32.
POCKET3D_WALKER_INLINE uint32_t rows_between(int32_t origin, int32_t first)
{
    return static_cast<uint32_t>(first) - static_cast<uint32_t>(origin);
}

// Rows first..last-1 of one half, with both edges given by their value at row `origin` and their step.
template <class Writer>
POCKET3D_WALKER_INLINE void walk_half(int32_t first, int32_t last, int32_t long_origin, const EdgeState& long_start,
               const EdgeState& long_step, int32_t short_origin, const EdgeState& short_start,
               const EdgeState& short_step, Writer& writer)
{
    // A span of row y lands on frame row y + 1, so only rows -1..238 can show.
    first = std::max(first, -1);
    last = std::min(last, screen_height - 1);
    if (first >= last) return;
    EdgeState l = advance_edge<Writer>(long_start, long_step, rows_between(long_origin, first));
    EdgeState s = advance_edge<Writer>(short_start, short_step, rows_between(short_origin, first));
    for (int32_t y = first; y < last; ++y) {
        emit_row(y, l, s, writer);
        l = advance_edge<Writer>(l, long_step, 1);
        s = advance_edge<Writer>(s, short_step, 1);
    }
}

#undef POCKET3D_WALKER_INLINE

}  // namespace detail

// Scan-converts one face into spans: corners ordered by y with three compare-and-swaps, the long edge from top
// to bottom against the short edges top-middle and middle-bottom; rows top.y .. bottom.y - 1 are covered.
template <class Writer>
void rasterize_triangle(const Corner (&corners)[3], Writer& writer)
{
    // The corners are ordered by reference: only the values a writer carries are read, and nothing is copied.
    const Corner* s1 = &corners[0];
    const Corner* s2 = &corners[1];
    const Corner* s3 = &corners[2];
    if (s1->y <= s2->y) std::swap(s1, s2);
    if (s2->y > s3->y) std::swap(s2, s3);
    if (s1->y > s3->y) std::swap(s1, s3);
    const Corner& top = *s2;
    const Corner& middle = *s1;
    const Corner& bottom = *s3;
    if (RowWalker<Writer>::present) {
        RowWalker<Writer>::face(writer, top, middle, bottom);
        return;
    }

    const detail::EdgeState top_start = detail::edge_start<Writer>(top);
    const detail::EdgeState long_step = detail::edge_step<Writer>(top, bottom);
    detail::walk_half(top.y, middle.y, top.y, top_start, long_step, top.y, top_start,
                      detail::edge_step<Writer>(top, middle), writer);
    detail::walk_half(middle.y, bottom.y, top.y, top_start, long_step, middle.y,
                      detail::edge_start<Writer>(middle), detail::edge_step<Writer>(middle, bottom), writer);
}

}  // namespace pocket3d
