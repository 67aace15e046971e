// The wrapping helpers and the ReciprocalTable.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "geometry/fixed_point.h"
#include "geometry/reciprocal_table.h"

using namespace pocket3d;

// Each expected value is worked out in 64 bits and then narrowed, which keeps the low 32 bits: the
// result a wrapping helper must give without signed overflow.
TEST(FixedPoint, HelpersWrapAndFloorOverEdgeValues)
{
    const std::int32_t values[] = {INT32_MIN, INT32_MIN + 1, -65536, -257, -256, -1, 0, 1, 255, 256, 65535, INT32_MAX};
    for (std::int32_t a : values) {
        // Rounds down, not towards zero: -257 / 256 gives -2 and -1 / 256 gives -1.
        EXPECT_EQ(whole(a), static_cast<std::int32_t>(std::floor(a / 256.0))) << a;
        for (std::int32_t b : values) {
            EXPECT_EQ(wrap_add(a, b), static_cast<std::int32_t>(static_cast<std::int64_t>(a) + b)) << a << "+" << b;
            EXPECT_EQ(wrap_sub(a, b), static_cast<std::int32_t>(static_cast<std::int64_t>(a) - b)) << a << "-" << b;
            EXPECT_EQ(wrap_mul(a, b), static_cast<std::int32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(a) * b)))
                << a << "*" << b;
        }
    }
    EXPECT_EQ(asr(-1, 8), -1);
    EXPECT_EQ(asr(-257, 8), -2);
    // Plain division truncates towards zero, whereas asr above takes -257 down to -2, so the two
    // can't be exchanged for negative values.
    EXPECT_EQ(-7 / 2, -3);
    // INT32_MIN has no positive counterpart in 32 bits, so its negation wraps back to itself.
    EXPECT_EQ(wrap_neg(INT32_MIN), INT32_MIN);
    EXPECT_EQ(shl(-1, 12), -4096);
    EXPECT_EQ(trunc_to_int(-116.57f), -116);
    EXPECT_EQ(trunc_to_int(3.0e10), INT32_MAX);
}

TEST(ReciprocalTable, SampleEntries)
{
    build_reciprocal_table();
    // An entry is 65536 / d cut towards zero, so 3 gives 21845. Zero shares the entry of 1.
    const std::pair<int, int> samples[] = {{-2048, -32}, {-2047, -32}, {-1024, -64}, {-48, -1365}, {-3, -21845},
                                           {-2, -32768}, {-1, -65536}, {0, 65536},   {1, 65536},   {2, 32768},
                                           {3, 21845},   {4, 16384},   {64, 1024},   {1023, 64},   {1024, 64},
                                           {2047, 32}};
    for (auto [d, entry] : samples) EXPECT_EQ(recip(d), entry) << d;
    // Starts at 1 because the entry for 0 is 65536, which is not its own negation.
    for (int d = 1; d <= recip_max; ++d) EXPECT_EQ(recip(-d), -recip(d)) << d;
}

TEST(ReciprocalTable, BeyondTheTableDividesInstead)
{
    build_reciprocal_table();
    EXPECT_EQ(recip(2048), 32);
    EXPECT_EQ(recip(-2049), -31);
    EXPECT_EQ(recip(65537), 0);
    EXPECT_EQ(recip(5000000000LL), 0);
}

TEST(ReciprocalTable, StepRuleWithTwelveFractionBits)
{
    build_reciprocal_table();
    // 10 over 20 steps in 12-bit fixed point: just under one half.
    EXPECT_EQ(step_from_recip(recip(20), shl(10, 12)), 2047);
}
