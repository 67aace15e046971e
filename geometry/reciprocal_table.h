// The ReciprocalTable: 65536 / d for d in -2048..2047, so steps need a multiply instead of a divide.
#pragma once

#include "geometry/fixed_point.h"

namespace pocket3d {

const int recip_min = -2048;
const int recip_max = 2047;
const int recip_entries = recip_max - recip_min + 1;
typedef char recip_table_has_4096_entries[sizeof(CompileCheck<recip_entries == 4096>)];

// Written once by build_reciprocal_table at start-up; read by the triangle walker and the line stepper.
extern FixedArray<int32_t, recip_entries> reciprocal_table;

void build_reciprocal_table();

// The table entry for d; d outside the table gets the same quotient by plain division, so callers never read
// past the table and results inside it stay exactly the table's. d = 0 gives 65536, like the table.
inline int32_t recip(int64_t d)
{
    if (d >= recip_min && d <= recip_max) return reciprocal_table[static_cast<size_t>(d - recip_min)];
    return static_cast<int32_t>(65536 / d);
}

// The increment of a quantity that changes by delta over d steps, given the reciprocal r of d:
// (r * delta) >> 16 in 32-bit wrapping arithmetic. delta already carries the result's fraction bits.
inline int32_t step_from_recip(int32_t r, int32_t delta) { return asr(wrap_mul(r, delta), 16); }

}  // namespace pocket3d
