/*
 * Fills the quotients that recip looks up, so it has to run before the first lookup.
 */
#include "geometry/reciprocal_table.h"

namespace pocket3d {

FixedArray<int32_t, recip_entries> reciprocal_table;

void build_reciprocal_table()
{
    for (int i = 0; i < recip_entries; ++i) {
        const int d = i + recip_min;
        reciprocal_table[static_cast<size_t>(i)] = d == 0 ? 65536 : 65536 / d;
    }
}

}  // namespace pocket3d
