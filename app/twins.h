// The application layer's ARM twins: routines in ARM assembly for the console, each in a .S file named after
// the C++ file it stands in for, and each held to the C++ reference declared beside it here. This header is
// the one place the layer chooses between them: the twins are built for ARM state; every other CPU runs the
// C++.
#pragma once

#include "data/basic_types.h"

#if defined(__arm__) && !defined(__thumb__)
#define POCKET3D_APP_TWINS 1
#else
#define POCKET3D_APP_TWINS 0
#endif

namespace pocket3d {

const bool app_twins = POCKET3D_APP_TWINS != 0;

// ---- frame_loop_arm.S: the frame's clear and copy, in blocks of eight words (32 bytes)
// Words p..end-1 set to 0; end - p a positive multiple of 8.
void clear_blocks_reference(uint32_t* p, uint32_t* end);
// Words from..end-1 copied to `to` onwards; end - from a positive multiple of 8.
void copy_blocks_reference(uint32_t* to, const uint32_t* from, const uint32_t* end);
// The same, each word of from set to 0 once copied.
void copy_clear_blocks_reference(uint32_t* to, uint32_t* from, const uint32_t* end);

}  // namespace pocket3d

// The twins, each with its reference's contract. Declared on every CPU, called only where built.
extern "C" {
void pocket3d_clear_blocks(uint32_t* p, uint32_t* end);
void pocket3d_copy_blocks(uint32_t* to, const uint32_t* from, const uint32_t* end);
void pocket3d_copy_clear_blocks(uint32_t* to, uint32_t* from, const uint32_t* end);
}
