// Depth ordering for the painter's methods: a key per face from its corners' view depth, and the exact
// Hoare quicksort that decides which of two equal-key faces lands on top.
#pragma once

#include "geometry/fixed_point.h"
#include "data/records.h"

namespace pocket3d {

// Written by compute_depth_keys and sort_faces; read by the sorted face loop.
extern FixedArray<int32_t, max_elements> depth_keys;
extern FixedArray<uint16_t, max_elements> face_order;

// key = -(((za + zb) + zc) >> 2): smaller keys are farther away.
inline int32_t depth_key(int32_t za, int32_t zb, int32_t zc) { return wrap_neg(asr(wrap_add(wrap_add(za, zb), zc), 2)); }

void compute_depth_keys(const Model& model);

// Sorts positions lo..hi of depth_keys ascending, carrying face_order along. Recursion goes into the smaller
// range and the larger one loops (the console's assembly keeps the larger on a stack of ranges instead), so
// the stack stays within log2(65536) frames.
void sort_faces(int32_t lo, int32_t hi);

// compute_depth_keys followed by sort_faces(0, face_count - 1), with the same result, in fewer passes: the
// keys go straight into the sort's packed words. What the painter's methods call.
void order_faces(const Model& model);

}  // namespace pocket3d
