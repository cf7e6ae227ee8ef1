// The time-base and scale tables and their conversions.
#include <gtest/gtest.h>

#include <limits>

#include "core/ChannelRangeTable.h"
#include "core/TimeBaseTables.h"

namespace Tessaryn {
namespace {

TEST(TimeBaseTablesTest, RowsAreConsistentWithScreenTime)
{
    // Base points are one screen at the base rate; the effective words are the base words
    // divided by one decimation factor.
    for (const auto* table : {&TimeBaseTableSingle, &TimeBaseTablePaired}) {
        for (int i = 0; i < kTimeBaseCount; ++i) {
            const TimeBaseRecord& row = (*table)[i];
            // The screen time is in milliseconds, hence the division by 1000. Row 13 has 80000000
            // samples per second and 1600000 points, which is a 20 ms screen.
            const double screenPoints = static_cast<double>(row.baseRate) * TimePerScreenMs(i) / 1000.0;
            EXPECT_NEAR(row.basePoints, screenPoints, screenPoints * 1e-6) << i;
            EXPECT_EQ(row.slowFlag, i >= kFirstSlowTimeBase ? 1 : 0) << i;
            // ASSERT rather than EXPECT, because the next lines divide by this value and a zero
            // must stop the test first.
            ASSERT_GT(row.effectivePoints, 0);
            const int32_t factor = row.basePoints / row.effectivePoints;
            EXPECT_EQ(row.basePoints % row.effectivePoints, 0) << i;
            // The same factor has to reduce rate and points, or the screen time would change. For
            // single row 13 it is 1600000 / 800000 = 2, and 80000000 / 2 = 40000000.
            EXPECT_EQ(row.baseRate / factor, row.effectiveRate) << i;
        }
    }
    // From the first slow index on, pairing makes no difference, so an edit to a slow row has to
    // be made in both tables.
    for (int i = kFirstSlowTimeBase; i < kTimeBaseCount; ++i) {
        EXPECT_EQ(TimeBaseTablePaired[i], TimeBaseTableSingle[i]) << i;
    }
    EXPECT_EQ(TimeBaseTableSingle[13], (TimeBaseRecord{80000000, 1600000, 2, 1563, 0, 40000000, 800000}));
    EXPECT_EQ(TimeBaseTablePaired[17], (TimeBaseRecord{20000000, 10000000, 1, 2442, 0, 2000000, 1000000}));
    // The loop above does not cover the fixed table, so this row is pinned by value alone.
    EXPECT_EQ(TimeBaseTableFixed[16], (TimeBaseRecord{200, 4000000, 1, 3097, 0, 200, 4000000}));
}

TEST(TimeBaseTablesTest, SelectTimeBaseRowClampsTheIndex)
{
    EXPECT_EQ(SelectTimeBaseRow(5, false), TimeBaseTableSingle[5]);
    EXPECT_EQ(SelectTimeBaseRow(5, true), TimeBaseTablePaired[5]);
    // An index below the table takes row 0 and one above it takes the last row, 30.
    EXPECT_EQ(SelectTimeBaseRow(-3, false), TimeBaseTableSingle[0]);
    EXPECT_EQ(SelectTimeBaseRow(99, true), TimeBaseTablePaired[30]);
}

TEST(TimeBaseTablesTest, ScalarTables)
{
    // The product is written out so that it rounds as a float product; the comparison is exact.
    EXPECT_EQ(TimePerScreenMs(0), 10.0f * 0.0001f);
    EXPECT_EQ(TimePerScreenMs(12), 10.0f);
    EXPECT_EQ(TimePerScreenMs(30), 10000000.0f);
    EXPECT_EQ(TimePerScreenMs(15), 100.0f);
    // Outside 0 to 30 the result is 100, the same as index 15. This differs from
    // SelectTimeBaseRow, which clamps to the nearest end.
    EXPECT_EQ(TimePerScreenMs(31), 100.0f);
    EXPECT_EQ(TimePerScreenMs(-1), 100.0f);

    EXPECT_EQ(ProbeFactor(0), 0.01f);
    EXPECT_EQ(ProbeFactor(3), 1.0f);
    EXPECT_EQ(ProbeFactor(7), 10000.0f);
    EXPECT_EQ(ProbeFactor(11), 1000.0f);
    EXPECT_EQ(ProbeFactor(12), 1.0f);
    EXPECT_EQ(ProbeFactor(-1), 1.0f);

    EXPECT_EQ(DigitalSampleRate(0), 5000000);
    EXPECT_EQ(DigitalSampleRate(5), 100000);
    EXPECT_EQ(DigitalSampleRate(6), 10000000);

    EXPECT_EQ(RangeCodeToFullScale(14), 4.0f);
    EXPECT_EQ(RangeCodeToFullScale(37), 1.0f);
    EXPECT_EQ(RangeCodeToFullScale(2), 0.0005f);
    EXPECT_EQ(RangeCodeToFullScale(33), 1000000.0f);
    EXPECT_EQ(RangeCodeToFullScale(46), 1000.0f);
    // Codes without a full scale of their own give 1, which is also the true value of code 37, so
    // a result of 1 does not show that a code is unknown.
    for (int code : {0, 1, 34, 35, -1, 47}) {
        EXPECT_EQ(RangeCodeToFullScale(code), 1.0f) << code;
    }

    EXPECT_EQ(NyquistFrequencyMHz(14, false), 10.0f);
    EXPECT_EQ(NyquistFrequencyMHz(14, true), 10.0f);
    EXPECT_EQ(NyquistFrequencyMHz(13, true), 10.0f);
    EXPECT_EQ(NyquistFrequencyMHz(12, false), 40.0f);
    // Half the effective rate, in MHz: single row 13 runs at 40000000, which gives 20. Index 31 is
    // past the table and gives 40 single or 10 paired.
    EXPECT_EQ(NyquistFrequencyMHz(13, false), 20.0f);
    EXPECT_EQ(NyquistFrequencyMHz(15, true), 5.0f);
    EXPECT_EQ(NyquistFrequencyMHz(30, false), 0.00005f);
    EXPECT_EQ(NyquistFrequencyMHz(31, false), 40.0f);
    EXPECT_EQ(NyquistFrequencyMHz(31, true), 10.0f);

    // Twice the second argument over the rate for that index, computed in double and narrowed
    // once, so the exact comparison holds. Index 17 falls back to the value of index 0.
    EXPECT_EQ(TimeBaseScaleValue(0, 1024), static_cast<float>(2048.0 / 20000000));
    EXPECT_EQ(TimeBaseScaleValue(16, 100), 2.0f);
    EXPECT_EQ(TimeBaseScaleValue(17, 1024), TimeBaseScaleValue(0, 1024));
}

TEST(TimeBaseTablesTest, FullScaleMatchesTheChannelRangeTable)
{
    // The full scales are available from two places, and this loop keeps them from drifting apart
    // when one is edited. Off and auto codes are left out of the comparison.
    for (int code = 0; code < kRangeCodeCount; ++code) {
        if (IsRangeOff(code) || IsRangeAuto(code)) {
            continue;
        }
        EXPECT_EQ(RangeCodeToFullScale(code), ChannelRangeRow(code).max) << code;
    }
}

TEST(TimeBaseTablesTest, RecordLengthToSamples)
{
    struct Case {
        int32_t count;
        const wchar_t* unit;
        int32_t samples;
    };
    // An unknown unit gives 0. 2 GS still fits in 32 bits, while 3 GS would be 3000000000, above
    // 2147483647, and stops at the limit; negative counts stop at the lower limit.
    const Case cases[] = {
        {1, L"MS", 1000000},
        {2, L"KS", 2000},
        {7, L"S", 7},
        {2, L"GS", 2000000000},
        {2, L"ks", 0},   // compared exactly
        {2, L"MS ", 0},
        {3, L"GS", std::numeric_limits<int32_t>::max()},          // saturates, no overflow
        {2147483647, L"GS", std::numeric_limits<int32_t>::max()},
        {-5, L"GS", std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordLengthToSamples(RecordLength{c.count, c.unit}), c.samples) << c.count;
    }
}

TEST(TimeBaseTablesTest, FitTimeBaseToRecordLength)
{
    struct Case {
        int index;
        int wanted;
        int32_t points;
        int32_t rate;
    };
    // Points over rate keeps the screen time whatever length is chosen: at index 25 both 20000 /
    // 100 and 50000 / 250 are 200 s. Slow indexes raise a small request to a floor, while other
    // indexes go down to a divisor of the base points.
    const Case cases[] = {
        {13, 1000000, 800000, 40000000}, // the worked example: n steps 900000, 800000
        {25, 10000, 20000, 100},         // below the slow floor
        {25, 50000, 50000, 250},
        {29, 1, 50000, 10},              // floor of index 29
        {30, -7, 100000, 10},            // slow index, negative length: the floor
        {5, 0, 4000, 80000000},          // no wanted length: the base words
        {5, -1, 4000, 80000000},
        {19, 0, 40000000, 20000000},
        {3, 5000, 800, 80000000},        // at or above the base points: the base words
        {16, 5000000, 1000000, 5000000}, // capped at 1000000
    };
    for (const Case& c : cases) {
        TimeBaseRecord row = TimeBaseTableSingle[c.index];
        // Start from impossible values, so that a path which returns without writing both
        // effective words fails, including the one that just takes over the base words.
        row.effectivePoints = -1;
        row.effectiveRate = -1;
        FitTimeBaseToRecordLength(c.index, c.wanted, row);
        EXPECT_EQ(row.effectivePoints, c.points) << c.index << " " << c.wanted;
        EXPECT_EQ(row.effectiveRate, c.rate) << c.index << " " << c.wanted;
    }
}

TEST(TimeBaseTablesTest, FitTimeBaseEndsForRemaindersBelowTen)
{
    // 4000000 mod 999999 = 4: a remainder without a step of its own. The fit must end with
    // a length that divides the base points.
    for (int wanted : {999999, 999997, 123457, 7, 1}) {
        TimeBaseRecord row = TimeBaseTableSingle[14];
        FitTimeBaseToRecordLength(14, wanted, row);
        ASSERT_GT(row.effectivePoints, 0) << wanted;
        EXPECT_LE(row.effectivePoints, wanted) << wanted;
        EXPECT_EQ(row.basePoints % row.effectivePoints, 0) << wanted;
        // Written as two integer divisions because the inner one is exact, as checked above.
        EXPECT_EQ(row.effectiveRate, row.baseRate / (row.basePoints / row.effectivePoints)) << wanted;
    }
    // A prime base point count only divides by 1 and itself.
    TimeBaseRecord prime{1000003, 1000003, 1, 1, 0, 0, 0};
    // With a length of 1 the factor is 1000003, so the rate also falls to 1000003 / 1000003 = 1.
    // The record is handmade, and index 5 has no slow floor to raise the result.
    FitTimeBaseToRecordLength(5, 999999, prime);
    EXPECT_EQ(prime.effectivePoints, 1);
    EXPECT_EQ(prime.effectiveRate, 1);
}

} // namespace
} // namespace Tessaryn
