/*
 * Pins the edge results of the numeric helpers: floating-point input beyond the target type's
 * range lands on its nearest limit, NaN gives 0, and an index is held inside its count.
 */
#include "core/NumericConversions.h"

#include <gtest/gtest.h>
#include <limits>

using Tessaryn::ClampIndex;
using Tessaryn::RoundSaturate;
using Tessaryn::TruncateSaturate;

TEST(NumericConversions, TruncatesTowardZeroAndSaturates)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double in; int out; };
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
    const Case cases[] = {
        {1.9, 1}, {-1.9, -1}, {0.0, 0}, {2147483647.0, 2147483647}, {2147483648.0, 2147483647},
        {-2147483649.0, -2147483647 - 1}, {1e300, 2147483647}, {-inf, -2147483647 - 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TruncateSaturate<int>(c.in), c.out) << c.in;
    }
    EXPECT_EQ(TruncateSaturate<int64_t>(1e19), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TruncateSaturate<uint8_t>(-3.0f), 0);
    EXPECT_EQ(TruncateSaturate<uint8_t>(300.0f), 255);
}

TEST(NumericConversions, RoundsHalfAwayFromZero)
{
    // Ties tell the rounding modes apart: half-to-even would give 2 and -2.
    EXPECT_EQ(RoundSaturate<int>(2.5), 3);
    EXPECT_EQ(RoundSaturate<int>(-2.5), -3);
    EXPECT_EQ(RoundSaturate<int>(1e12), 2147483647);
}

TEST(NumericConversions, ClampsIndexes)
{
    // The second argument is a count, so index 10 of 10 becomes 9.
    EXPECT_EQ(ClampIndex(-5, 10), 0);
    EXPECT_EQ(ClampIndex(4, 10), 4);
    EXPECT_EQ(ClampIndex(10, 10), 9);
}
