// The C++ side of the ARM row loops (raster/rows_arm.S).
#include "raster/rows_arm.h"

// The same quotient as the walker's width_recip past the table; d >= 2048 here.
extern "C" int32_t pocket3d_wide_recip(int32_t d) { return 65536 / d; }

// The same quotient as edge_step's past the table; dy >= 2048 here.
extern "C" uint32_t pocket3d_edge_recip(uint32_t dy) { return 65536u / dy; }
