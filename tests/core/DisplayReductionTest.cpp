/*
 * Pins the results of the routines that cut long sample records down to at most 2048 points for
 * drawing, and of the element-wise array arithmetic beside them. Ramp inputs make each sample
 * equal its own index, so an expected value also tells which sample was picked. The slice and
 * record reducers overwrite the count they are given, so the tests set it anew before each call.
 * The min/max scan is checked on hand-picked cases and against a plain loop.
 */
#include "core/DisplayReduction.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <vector>

using namespace Tessaryn;

namespace {
std::vector<float> Ramp(int n)
{
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), 0.0f);
    return v;
}
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(DisplayReduction, DecimateTakesEvenlySpacedSamples)
{
    const auto src = Ramp(10);
    float dst[4] = {};
    // The step is 10 / 4 = 2.5, so positions 0, 2.5, 5 and 7.5 are cut to 0, 2, 5 and 7; the final
    // sample is not kept.
    DecimateFloats(dst, src.data(), 10, 4);
    EXPECT_EQ(std::vector<float>(dst, dst + 4), (std::vector<float>{0, 2, 5, 7}));
}

TEST(DisplayReduction, PeakDetectGivesMaxMinPairsAndClosesOddCounts)
{
    auto src = Ramp(100);
    float dst[5] = {};
    // Five slots hold two pairs over 50 samples each, maximum first: 49, 0 and 99, 50. The odd
    // slot left over closes with 99.
    PeakDetectFloats(5, dst, src.data(), 100);
    EXPECT_EQ(std::vector<float>(dst, dst + 5), (std::vector<float>{49, 0, 99, 50, 99}));

    const auto big = Ramp(100000);
    // The -1 fill proves that the 0 expected in out[1] was written.
    std::vector<float> out(2048, -1.0f);
    PeakDetectFloats(2048, out.data(), big.data(), 100000);
    // Buckets of about 97.66 samples: pair k covers [trunc(k*97.66), +97).
    EXPECT_EQ(out[0], 96);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2046], 99998); // pair 1023 starts at trunc(1023 * 97.65625) = 99902
    EXPECT_EQ(out[2047], 99902);
}

TEST(DisplayReduction, PeakDetectStaysInsideHugeRecords)
{
    // Float buckets drift past the end from about 13 million samples; the result must come
    // from inside the record (ASan catches a read past it).
    const int count = 17'000'001;
    // The count is above 2^24 = 16,777,216, beyond which a float cannot hold every whole number.
    std::vector<float> src(count, 1.0f);
    src.back() = 5.0f;
    std::vector<float> out(2047);
    PeakDetectFloats(2047, out.data(), src.data(), count);
    EXPECT_EQ(out.back(), 5.0f);
    EXPECT_EQ(out[2044], 1.0f); // whole buckets: the last one ends just before the last sample
}

TEST(DisplayReduction, SliceAtFastAndSlowTimeBases)
{
    const auto src = Ramp(20000);
    int count = 1500, shown = 0;
    auto out = ReduceSliceForDisplay(count, 10, src.data(), 5000, shown);
    ASSERT_TRUE(out);
    EXPECT_EQ(count, 1500);
    EXPECT_EQ(shown, 1500);
    EXPECT_EQ(out[1499], 1499);

    count = 5000;
    out = ReduceSliceForDisplay(count, 10, src.data(), 5000, shown);
    EXPECT_EQ(count, 2048);
    EXPECT_EQ(shown, 2048);

    count = 500;
    // The slice gets its share of 2048 points: 500 * 2048 / 10000 = 102.4, cut to 102.
    out = ReduceSliceForDisplay(count, 20, src.data(), 10000, shown);
    EXPECT_EQ(count, 102);
    EXPECT_EQ(shown, 102);

    count = 500;
    // A record twice as long halves the share to 51.2, cut to 51, and shown now reports 2048
    // instead of the slice's own count.
    out = ReduceSliceForDisplay(count, 20, src.data(), 20000, shown);
    EXPECT_EQ(count, 51);
    EXPECT_EQ(shown, 2048);

    count = 0;
    EXPECT_FALSE(ReduceSliceForDisplay(count, 10, src.data(), 100, shown));
    count = 10;
    EXPECT_FALSE(ReduceSliceForDisplay(count, 10, src.data(), 0, shown));
    count = 1; // a slice too small for one point in roll mode
    EXPECT_FALSE(ReduceSliceForDisplay(count, 25, src.data(), 20000, shown));
}

TEST(DisplayReduction, WholeRecordIsZeroFilledBeyondWhatIsWritten)
{
    const auto src = Ramp(10000);
    int shown = 0, count = 1000;
    auto out = ReduceRecordForDisplay(shown, count, src.data(), 1000);
    ASSERT_TRUE(out);
    EXPECT_EQ(shown, 1000);
    EXPECT_EQ(out[999], 999);
    EXPECT_EQ(out[1000], 0);
    EXPECT_EQ(out[2047], 0);

    count = 5000;
    // 5000 of 10000 samples fill half the width: 5000 * 2048 / 10000 = 1024 points, with zeros
    // after them.
    out = ReduceRecordForDisplay(shown, count, src.data(), 10000);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(shown, 2048);
    EXPECT_EQ(out[1024], 0);
    EXPECT_EQ(out[2047], 0);

    count = 11;
    // A count larger than the record's length is refused.
    EXPECT_FALSE(ReduceRecordForDisplay(shown, count, src.data(), 10));
}

TEST(DisplayReduction, MinMaxIgnoresNaNEvenFirst)
{
    // Comparisons with NaN are false, so a scan seeded with v[0] would never let go of it.
    const std::vector<float> v = {kNaN, 3, -2, kNaN, 7, 1, 0, -5, 4};
    float hi = 0, lo = 0;
    FloatMinMax(static_cast<int>(v.size()), v.data(), hi, lo);
    EXPECT_EQ(hi, 7);
    EXPECT_EQ(lo, -5);

    hi = lo = 42;
    // Empty or null input leaves the caller's values alone, whereas input of nothing but NaN
    // overwrites them with NaN.
    FloatMinMax(0, v.data(), hi, lo);
    FloatMinMax(3, nullptr, hi, lo);
    EXPECT_EQ(hi, 42);
    const float allNaN[2] = {kNaN, kNaN};
    FloatMinMax(2, allNaN, hi, lo);
    EXPECT_TRUE(std::isnan(hi) && std::isnan(lo));
}

TEST(DisplayReduction, CompressPixelColumns)
{
    std::vector<FloatPoint> pts;
    for (int i = 0; i < 10; ++i) {
        pts.push_back({3.0f + i * 0.1f, static_cast<float>(i)});
    }
    pts.push_back({4.2f, 1.0f});
    pts.push_back({4.5f, 2.0f});
    int n = -1;
    // Works in place. The ten points with x from 3.0 to 3.9 share pixel column 3 and shrink to
    // four at x 3.0; the two in column 4 stay, which makes six.
    CompressPixelColumns(pts.data(), static_cast<int>(pts.size()), n);
    ASSERT_EQ(n, 6);
    const float expectY[] = {0, 9, 0, 9, 1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pts[i].x, 3.0f);
        EXPECT_EQ(pts[i].y, expectY[i]);
    }
    EXPECT_EQ(pts[4].x, 4.2f);
    EXPECT_EQ(pts[5].y, 2.0f);

    CompressPixelColumns(nullptr, 5, n);
    EXPECT_EQ(n, 0);
}

TEST(DisplayReduction, ElementWiseOperations)
{
    const float a[] = {-8, 4, 9, 1.5f, 0};
    const float b[] = {0.5f, 0, 2, -1, 3};
    float d[5];
    // The divisor comes before the destination and the dividend last: 9 / 2 = 4.5. Dividing 4 by 0
    // gives 0, not infinity.
    ArrayDivide(5, b, d, a);
    EXPECT_EQ(d[1], 0.0f);
    EXPECT_EQ(d[2], 4.5f);
    // Here the exponent precedes the base: 9^2 = 81. The root of -8 is no real number and becomes
    // the largest float.
    ArrayPower(5, d, b, a);
    EXPECT_EQ(d[0], 3.4028235e38f);
    EXPECT_EQ(d[2], 81.0f);
    ArraySqrt(5, a, d);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 2.0f);
    ArraySubtract(a, b, d, 5);
    EXPECT_EQ(d[0], -8.5f);
    ArrayMultiply(a, b, d, 5);
    EXPECT_EQ(d[2], 18.0f);
    ArrayAdd(a, b, d, 5);
    EXPECT_EQ(d[3], 0.5f);
    ArrayNegate(5, d, a);
    EXPECT_EQ(d[0], 8.0f);
    ArrayAbs(5, d, a);
    EXPECT_EQ(d[0], 8.0f);
    ArraySin(5, b, d);
    EXPECT_FLOAT_EQ(d[0], std::sin(0.5f));
    ArrayCos(5, b, d);
    EXPECT_FLOAT_EQ(d[1], 1.0f);
    ArrayTan(5, b, d);
    EXPECT_FLOAT_EQ(d[2], std::tan(2.0f));

    // Missing arrays write nothing.
    float keep[5] = {7, 7, 7, 7, 7};
    ArrayAdd(nullptr, b, keep, 5);
    ArrayDivide(5, nullptr, keep, a);
    ArrayNegate(5, keep, nullptr);
    // A negative count is treated like an empty array.
    ArraySqrt(-1, a, keep);
    for (float v : keep) {
        EXPECT_EQ(v, 7.0f);
    }
}

// The packed scan against a plain one on lengths around its lanes, with NaNs and the extremes
// in the first lanes, the last lanes and the tail.
TEST(DisplayReduction, MinMaxMatchesAPlainScan)
{
    for (int n : {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 100}) {
        for (int at : {0, n / 2, n - 1}) {
            std::vector<float> v(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = float((i * 37) % 11) - 5.0f;
            // The other values lie between -5 and 5, so this one is the sole maximum at an odd
            // position or the sole minimum at an even one.
            v[static_cast<std::size_t>(at)] = at % 2 ? 1e6f : -1e6f;
            // The NaN sits next to the extreme, wrapping to the front. With n = 1 it would land on
            // the extreme itself, so short arrays go without.
            if (n > 3) v[static_cast<std::size_t>((at + 1) % n)] = kNaN;
            float plainHi = kNaN, plainLo = kNaN;
            for (float x : v) {
                if (std::isnan(x)) continue;
                plainHi = std::isnan(plainHi) || x > plainHi ? x : plainHi;
                plainLo = std::isnan(plainLo) || x < plainLo ? x : plainLo;
            }
            float hi = 0, lo = 0;
            FloatMinMax(n, v.data(), hi, lo);
            EXPECT_EQ(hi, plainHi) << n << " values, extreme at " << at;
            EXPECT_EQ(lo, plainLo) << n << " values, extreme at " << at;
        }
    }
}
