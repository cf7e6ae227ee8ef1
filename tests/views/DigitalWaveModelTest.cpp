// The logic view's arithmetic: level reduction, layout, stepped traces and window placement.
#include "views/DigitalWaveModel.h"

#include <gtest/gtest.h>

#include <string>

namespace Tessaryn::UI {
namespace {

std::string Repeat(const std::string& unit, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

TEST(LogicReduction, WindowOfTheZoomFrame)
{
    // The frame's edges are fractions of the sample limit: 0.25 to 0.5 of 1000000 starts at 250000
    // and covers 250000 samples.
    struct Case {
        int limit;
        float x0, x1;
        long long start, count;
    } cases[] = {
        {1000000, 0.0f, 1.0f, 0, 1000000},
        {1000000, 0.25f, 0.5f, 250000, 250000},
        {1000000, -0.5f, 2.0f, 0, 1000000}, // clamped to the record
        {1000000, 0.6f, 0.4f, 0, 0},        // reversed frame: nothing
        {0, 0.0f, 1.0f, 0, 0},
        {-5, 0.0f, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        const LogicWindow w = SelectLogicWindow(c.limit, c.x0, c.x1);
        EXPECT_EQ(w.start, c.start) << c.limit << " " << c.x0 << " " << c.x1;
        EXPECT_EQ(w.count, c.count) << c.limit << " " << c.x0 << " " << c.x1;
    }
}

TEST(LogicReduction, OneColumnPerSampleUpToTenThousand)
{
    // Each column gives two characters, the level at its start and at its end. With one sample per
    // column both are the same, so 1, 0, 1, 1 becomes 11 00 11 11.
    EXPECT_EQ(ReduceLevelString("1011", 4, 0.0f, 1.0f), "11001111");
    // Anything but '1' is low.
    EXPECT_EQ(ReduceLevelString("1x", 2, 0.0f, 1.0f), "1100");
    const std::string levels = Repeat("10", 5000);
    EXPECT_EQ(ReduceLevelString(levels, 10000, 0.0f, 1.0f), Repeat("1100", 5000));
    // Below ten thousand samples the number of columns follows the samples, 8000 here, and is not
    // stretched to the maximum.
    EXPECT_EQ(ReduceLevelString(levels.substr(0, 8000), 8000, 0.0f, 1.0f).size(), 16000u);
}

TEST(LogicReduction, ColumnsCarryTheirFirstLevelAndAnEdge)
{
    // 1 000 000 samples: columns of 100; column 0 holds a single late '1', column 1 a late
    // '0', column 2 none.
    std::string levels(1000000, '0');
    // Sample 99 is the last one of column 0. The loop below stops at 198, so sample 199 stays low
    // and closes column 1.
    levels[99] = '1';
    for (int i = 100; i < 199; ++i) levels[std::size_t(i)] = '1';
    const std::string display = ReduceLevelString(levels, 1000000, 0.0f, 1.0f);
    ASSERT_EQ(display.size(), 20000u);
    // Read in pairs: "01" is column 0 going from low to high, "10" is column 1 going from high to
    // low, and "00" is column 2 without a change.
    EXPECT_EQ(display.substr(0, 6), "011000");
    EXPECT_EQ(display.substr(6, 2), "00");

    // 10001 samples: 10000 columns, some of two samples; the last sample is not lost.
    std::string odd(10001, '0');
    odd.back() = '1';
    const std::string reduced = ReduceLevelString(odd, 10001, 0.0f, 1.0f);
    ASSERT_EQ(reduced.size(), 20000u);
    // "11" and not "01" shows that the last sample has the final column to itself; the column
    // holding two samples lies further left.
    EXPECT_EQ(reduced.substr(19998), "11");
}

TEST(LogicReduction, ShortOrEmptyStringsNeverReadPastTheirEnd)
{
    // A lane without data gives an empty string and not blanks, unlike the lanes below whose data
    // merely ends early.
    EXPECT_EQ(ReduceLevelString("", 100, 0.0f, 1.0f), "");
    // Four samples held of a record of eight: the lane keeps the time axis's scale.
    EXPECT_EQ(ReduceLevelString("1100", 8, 0.0f, 1.0f), "11110000        ");
    // The frame lies wholly past the data.
    EXPECT_EQ(ReduceLevelString("11", 8, 0.5f, 1.0f), "        ");
    // Reduced columns stop with the data.
    const std::string display = ReduceLevelString(std::string(500000, '1'), 1000000, 0.0f, 1.0f);
    ASSERT_EQ(display.size(), 20000u);
    // The data fills columns 0 to 4999, which are the characters 0 to 9999. The blanks therefore
    // start at index 10000, in the middle of this piece.
    EXPECT_EQ(display.substr(9998, 4), "11  ");
    EXPECT_EQ(ReduceLevelString("1010", 4, 0.7f, 0.2f), "");
    EXPECT_EQ(ReduceLevelString("1010", 0, 0.0f, 1.0f), "");
}

TEST(LogicLayoutTest, ClientOfEightHundredBySixHundred)
{
    const LogicLayout l = ComputeLogicLayout(800, 600);
    EXPECT_EQ(l.plot, (RectF{14, 0, 772, 570}));
    EXPECT_EQ(l.timeStrip, (RectF{14, 570, 772, 30}));
    EXPECT_EQ(l.markerStrip, (RectF{0, 0, 14, 570}));
    // A quarter of the plot's 570 pixels, rounded down from 142.5. Lane n starts at n * 142, so
    // lane 3's low level is at 426 + 137 = 563.
    EXPECT_EQ(l.laneHeight, 142);
    EXPECT_EQ(l.LaneHigh(0), 20.0f);
    EXPECT_EQ(l.LaneLow(0), 137.0f);
    EXPECT_EQ(l.LaneLow(3), 563.0f);
    EXPECT_EQ(LaneMarkerBox(l, 0), (RectF{0, 0, 12, 140}));
    EXPECT_EQ(LaneMarkerBox(l, 2).h, 140.0f);
    EXPECT_EQ(LaneMarkerBox(l, 3), (RectF{0, 426, 12, 142}));
    EXPECT_EQ(LogicReadoutRect(l, 1), (RectF{250, 6, 300, 66}));
}

TEST(LogicLayoutTest, TooSmallClientsHaveNoPlot)
{
    // The margins take 28 pixels of the width and 30 of the height, so 28 wide or 30 high leaves
    // nothing. The smallest client with a plot is 29 by 31, checked at the end.
    for (auto [w, h] : {std::pair{28, 600}, {800, 30}, {10, 10}, {0, 0}}) {
        const LogicLayout l = ComputeLogicLayout(w, h);
        EXPECT_FALSE(l.HasPlot()) << w << "x" << h;
        EXPECT_TRUE(LogicTracePoints("1100", l, 0).empty());
        EXPECT_EQ(LaneAtPointer(l, 0.0f, 25.0f), -1);
    }
    EXPECT_TRUE(ComputeLogicLayout(29, 31).HasPlot());
}

TEST(LogicLayoutTest, DurationFollowsTheSampleRate)
{
    DigitalOptions o;
    o.sampleLimit = 1000000;
    // At 1000000 samples index 0 means 0.0002 ms each, which gives 200 ms. The indexes 9 and -1
    // both end at 100 ms and must not read outside a table.
    for (auto [index, ms] : {std::pair{0, 200.0f}, {5, 10000.0f}, {9, 100.0f}, {-1, 100.0f}}) {
        o.sampleRateIndex = index;
        EXPECT_FLOAT_EQ(LogicDurationMs(o), ms) << index;
    }
}

TEST(LogicTrace, OneRunPerSampleJoinedByEdges)
{
    const LogicLayout l = ComputeLogicLayout(800, 600);
    // One sample: one run over the whole trace width.
    EXPECT_EQ(LogicTracePoints("11", l, 0), (std::vector<PointF>{{0, 20}, {770, 20}}));
    const auto p = LogicTracePoints("110011", l, 1);
    // The trace is 770 wide, two pixels less than the plot, and is shared equally among the
    // columns. Each column has a point at both ends, so neighbours meet at the same x and a change
    // of level becomes a vertical line.
    const float dx = 770.0f / 3.0f;
    const std::vector<PointF> expected{{0, 162}, {dx, 162}, {dx, 279}, {2 * dx, 279}, {2 * dx, 162}, {3 * dx, 162}};
    EXPECT_EQ(p, expected);
    // 8000 columns: dx = 770 / 8000.
    const auto many = LogicTracePoints(std::string(16000, '0'), l, 0);
    ASSERT_EQ(many.size(), 16000u);
    EXPECT_FLOAT_EQ(many[1].x, 770.0f / 8000.0f);
}

TEST(LogicTrace, ReducedColumnsDrawEdgesAsVerticalStrokes)
{
    const LogicLayout l = ComputeLogicLayout(800, 600);
    std::string display = Repeat("00", 10000);
    display[2] = '0', display[3] = '1';   // column 1: a rising edge
    display[4] = '1', display[5] = '1';   // column 2: high
    display[6] = '1', display[7] = '0';   // column 3: a falling edge
    const auto p = LogicTracePoints(display, l, 0);
    ASSERT_EQ(p.size(), 20000u);
    const float dx = 770.0f / 10000.0f;
    EXPECT_EQ(p[0], (PointF{0, 137}));
    EXPECT_EQ(p[2], (PointF{2 * dx, 137}));
    EXPECT_EQ(p[3], (PointF{2 * dx, 20}));
    // Column 2's first point is at 3 * dx, its right end, where a trace with one column per sample
    // would start it at 2 * dx. In the same way both points of columns 1 and 3 share one x, which
    // makes their edges upright.
    EXPECT_EQ(p[4], (PointF{3 * dx, 20}));
    EXPECT_EQ(p[6], (PointF{4 * dx, 20}));
    EXPECT_EQ(p[7], (PointF{4 * dx, 137}));
    // Compressed, a trace never keeps more than four points per pixel column.
    const auto compressed = CompressedLogicTrace(display, l, 0);
    // 771 counts the pixel columns of a trace 770 wide with both ends, so the 20000 points must
    // shrink to fewer than 3084.
    EXPECT_LT(compressed.size(), 4u * 771u);
    EXPECT_EQ(compressed.front(), p.front());
}

TEST(LogicTrace, ShortLaneEndsWhereItsDataEnds)
{
    const LogicLayout l = ComputeLogicLayout(800, 600);
    const auto p = LogicTracePoints("1100    ", l, 0);
    ASSERT_EQ(p.size(), 4u);
    // The blanks still count for the scale: eight characters are four columns of 192.5 pixels, and
    // the two that hold data end at 385.
    EXPECT_FLOAT_EQ(p.back().x, 2.0f * 770.0f / 4.0f);
}

TEST(LogicPointer, LanesAndWindows)
{
    const LogicLayout l = ComputeLogicLayout(800, 600);
    // A lane answers from its high level up to, but not including, its low level: 20 to 136 in
    // lane 0, and from 162 in lane 1. Between the lanes the result is -1. In x the range is 0 up
    // to, but not including, 772.
    struct Case {
        float x, y;
        int lane;
    } cases[] = {{0, 20, 0}, {0, 19, -1}, {771, 20, 0}, {772, 20, -1}, {10, 136, 0}, {10, 137, -1},
                 {10, 162, 1}, {10, 446, 3}, {-1, 30, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(LaneAtPointer(l, c.x, c.y), c.lane) << c.x << "," << c.y;
    }
    // A low plot makes the zoom window a square at its top right.
    const LogicLayout low = ComputeLogicLayout(800, 180);
    // The plot is only 150 high here, less than the 188 asked for, so both sides become 150 and x
    // is 786 - 150 = 636.
    EXPECT_EQ(LogicZoomWindowRect(low, 204, 188), (RectF{636, 0, 150, 150}));
    // With enough room the window keeps its size, sits on the plot's lower edge (570 - 188 = 382)
    // and stays 40 pixels away from the right edge (786 - 40 - 204 = 542).
    EXPECT_EQ(LogicZoomWindowRect(l, 204, 188), (RectF{542, 382, 204, 188}));
}

} // namespace
} // namespace Tessaryn::UI
