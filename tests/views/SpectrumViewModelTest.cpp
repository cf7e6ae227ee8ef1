// The spectrum view's plain parts: layout, bin slices, vertical mapping and curve points,
// mouse-tool states, the context menu and the measurement list rules.
#include "views/SpectrumMeasureOperator.h"
#include "views/SpectrumViewModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace Tessaryn::UI {
namespace {

constexpr SpectrumTextMeasures kText{50.0f, 12.0f, 40.0f};

TEST(SpectrumLayout, PlotAndStripsForZeroToThreeAxesAndThePanel)
{
    struct Case {
        int shown;
        float panel;
        RectF plot;
        std::vector<float> stripX;
    } cases[] = {
        {0, 0, {20, 6, 960, 658}, {}},
        {1, 0, {52, 6, 923, 658}, {2}},
        {2, 0, {52, 6, 898, 658}, {2, 950}},
        {3, 0, {102, 6, 848, 658}, {2, 950, 52}},
        {3, 130, {102, 6, 848, 528}, {2, 950, 52}},
    };
    for (const Case& c : cases) {
        const SpectrumLayout l = LayoutPlot(1000, 700, c.panel, c.shown, kText);
        EXPECT_EQ(l.plot, c.plot) << c.shown << " " << c.panel;
        ASSERT_EQ(l.yStrips.size(), c.stripX.size());
        for (std::size_t i = 0; i < c.stripX.size(); ++i)
            EXPECT_EQ(l.yStrips[i], (RectF{c.stripX[i], 6, 50, c.plot.h}));
        EXPECT_EQ(l.xStrip, (RectF{c.plot.x, c.plot.y + c.plot.h + 6, c.plot.w, 30}));
        EXPECT_FLOAT_EQ(l.cellHeight, c.plot.h / 10);
        EXPECT_FLOAT_EQ(l.cellWidth, c.plot.w / 10);
        EXPECT_TRUE(l.HasArea());
    }
    // A window smaller than its labels leaves no plot area.
    EXPECT_FALSE(LayoutPlot(60, 30, 0, 2, kText).HasArea());
    EXPECT_FALSE(LayoutPlot(1000, 150, 130, 1, kText).HasArea());
}

TEST(SpectrumAxisRange, StepsAreOneTwoOrFiveAndHoldPeakAndFloor)
{
    const std::pair<float, float> steps[] = {{0.7f, 1}, {1, 1}, {1.2f, 2}, {2, 2}, {3, 5}, {11, 20}, {14, 20},
                                             {0.013f, 0.02f}, {60, 100}, {0, 1}};
    for (auto [value, step] : steps)
        EXPECT_FLOAT_EQ(SpectrumAxisRange::NiceStep(value), step) << value;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-160.0f, 40.0f);
    for (int i = 0; i < 500; ++i) {
        float floor = level(random), peak = level(random);
        if (floor > peak)
            std::swap(floor, peak);
        for (float minimum : {1.0f, 0.0f}) {
            const FloatRange r = SpectrumAxisRange::Fit(floor, peak, minimum);
            const float step = (r.hi - r.lo) / 10.0f;
            EXPECT_NEAR(SpectrumAxisRange::NiceStep(step), step, step * 1e-4f) << floor << " " << peak;
            EXPECT_GE(step, minimum);
            EXPECT_NEAR(r.hi / step, std::round(r.hi / step), 1e-3f);
            EXPECT_LE(r.lo, floor);
            EXPECT_GE(r.hi, peak);
            // No wider than needed: at most two 1-2-5 steps above a tenth of the span (or above
            // the least division: the minimum, else a hundredth of the peak's size).
            const float least = minimum > 0.0f ? minimum : std::fabs(peak) / 100.0f;
            EXPECT_LE(step, 5.0f * SpectrumAxisRange::NiceStep(std::max((peak - floor) / 10.0f, least)) * 1.0001f);
        }
    }
}

TEST(SpectrumAxisRange, WidensAtOnceNarrowsOnlyAfterARunOfFrames)
{
    SpectrumAxisRange range(1.0f);
    // A steady peak at -20 dB over a floor that wobbles by 4 dB about -90: one range throughout.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> wobble(-4.0f, 4.0f);
    const FloatRange first = range.Update(-90.0f + wobble(random), -20.0f);
    for (int f = 0; f < 100; ++f) {
        const FloatRange r = range.Update(-90.0f + wobble(random), -20.0f + wobble(random) / 40.0f);
        ASSERT_EQ(r.lo, first.lo) << f;
        ASSERT_EQ(r.hi, first.hi) << f;
    }
    // A peak above the top widens at once.
    EXPECT_GE(range.Update(-90.0f, 5.0f).hi, 5.0f);
    // Back down: the narrower range only after the run of frames; a frame that needs the wide
    // range in between starts the run again.
    for (int i = 1; i < SpectrumAxisRange::kFramesToNarrow; ++i)
        EXPECT_GE(range.Update(-90.0f, -20.0f).hi, 5.0f) << i;
    EXPECT_GE(range.Update(-90.0f, 4.0f).hi, 5.0f);
    for (int i = 1; i < SpectrumAxisRange::kFramesToNarrow; ++i)
        range.Update(-90.0f, -20.0f);
    const FloatRange back = range.Update(-90.0f, -20.0f);
    EXPECT_EQ(back.hi, first.hi);
    EXPECT_EQ(back.lo, first.lo);
    // Values that are not finite keep the shown range; before any finite one there is none.
    EXPECT_EQ(range.Update(-std::numeric_limits<float>::infinity(), 0.0f).hi, first.hi);
    SpectrumAxisRange fresh;
    fresh.Update(std::nanf(""), 0.0f);
    EXPECT_FALSE(fresh.Valid());
    // A flat spectrum still gets divisions: whole dB, or a fraction of a linear level.
    SpectrumAxisRange flat(1.0f);
    EXPECT_FLOAT_EQ(flat.Update(-40.0f, -40.0f).hi - flat.Update(-40.0f, -40.0f).lo, 10.0f);
    SpectrumAxisRange linear;
    const FloatRange volts = linear.Update(0.5f, 0.5f);
    EXPECT_GT(volts.hi, 0.5f - 1e-6f);
    EXPECT_LT(volts.hi - volts.lo, 0.5f);
}

// The peak is the largest bin, the floor a low percentile that the deepest notches of noise
// do not pull down.
TEST(SpectrumAxisRange, LevelsOfASpectrum)
{
    std::vector<float> v(1000, -80.0f);
    v[3] = -140.0f;  // notches
    v[500] = -150.0f;
    v[17] = 2.5f;    // the line
    v[18] = std::numeric_limits<float>::quiet_NaN();
    const SpectrumLevels levels = MeasureSpectrumLevels(v.data(), int(v.size()));
    EXPECT_FLOAT_EQ(levels.peak, 2.5f);
    EXPECT_FLOAT_EQ(levels.floor, -80.0f);
    EXPECT_TRUE(std::isnan(MeasureSpectrumLevels(v.data(), 0).peak));
}

TEST(SpectrumSlice, BinsOfTheZoomFrame)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int count;
        float x0, x1;
        int first, n;
    } cases[] = {
        {256, 0.0f, 1.0f, 0, 128},   {256, 0.5f, 0.5f, 64, 1},   {256, 0.25f, 0.5f, 32, 32},
        {256, 0.75f, 0.25f, 32, 64},  // reversed
        {256, -0.5f, 2.0f, 0, 128},   {256, 1.0f, 1.0f, 127, 1}, {256, -1.0f, -0.5f, 0, 1},
        {256, nan, nan, 0, 128},      {2, 0.0f, 1.0f, 0, 1},     {3, 0.9f, 1.0f, 0, 1},
    };
    for (const Case& c : cases) {
        const BinSlice s = SliceBins(c.count, c.x0, c.x1);
        ASSERT_TRUE(s.valid);
        EXPECT_EQ(s.first, c.first) << c.count << " " << c.x0 << " " << c.x1;
        EXPECT_EQ(s.count, c.n) << c.count << " " << c.x0 << " " << c.x1;
        EXPECT_LE(s.first + s.count, s.half);
    }
    EXPECT_FALSE(SliceBins(1, 0, 1).valid);
    EXPECT_FALSE(SliceBins(0, 0, 1).valid);
}

CYAxis Axis(float lo, float hi)
{
    CYAxis a(CH_A);
    a.rangeMin = lo;
    a.rangeMax = hi;
    return a;
}

TEST(SpectrumMapping, PlainZoomedAndZeroSpan)
{
    const float P = 200;
    CYAxis plain = Axis(-100, 0);
    EXPECT_FLOAT_EQ(SpectrumMapping(plain, P).ValueToPixel(0), 0);
    EXPECT_FLOAT_EQ(SpectrumMapping(plain, P).ValueToPixel(-100), P);
    CYAxis moved = plain;
    moved.windowTop = 0.2f;
    EXPECT_FLOAT_EQ(SpectrumMapping(moved, P).ValueToPixel(0), 0.2f * P);
    // Zoomed: shifted by the saved window's first fraction of the span.
    CYAxis zoomed = plain;
    zoomed.frozen = true;
    zoomed.frozenTop = 0.5f;
    zoomed.f0 = 0.5f;
    zoomed.f1 = 1.0f;  // the lower half: {-100, -50}, moved up by half the span
    EXPECT_FLOAT_EQ(SpectrumMapping(zoomed, P).ValueToPixel(-50), P);
    EXPECT_FLOAT_EQ(SpectrumMapping(zoomed, P).ValueToPixel(0), 0);

    // A silent input: every value 0, range {0, 0}: a flat line in the middle, finite.
    for (float v : {0.0f, -40.0f}) {
        const VerticalMapping m = SpectrumMapping(Axis(v, v), P);
        ASSERT_TRUE(m.valid);
        EXPECT_FLOAT_EQ(m.ValueToPixel(v), P / 2);
    }
    EXPECT_FALSE(SpectrumMapping(Axis(0, std::numeric_limits<float>::infinity()), P).valid);
    EXPECT_FALSE(SpectrumMapping(plain, 0).valid);
}

TEST(SpectrumCurve, PointsOfBothForms)
{
    const CYAxis a = Axis(-100, 0);
    const float v[] = {0, -50, -100};
    auto live = SpectrumCurvePoints(a, v, 3, 100, 200, CurveForm::Live);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_FLOAT_EQ(live[1].x, 50);
    EXPECT_FLOAT_EQ(live[1].y, 100);
    EXPECT_FLOAT_EQ(live[2].x, 100);
    auto exported = SpectrumCurvePoints(a, v, 3, 90, 200, CurveForm::Export);
    ASSERT_EQ(exported.size(), 3u);
    EXPECT_FLOAT_EQ(exported[2].x, 60);

    const float one[] = {-50};
    auto line = SpectrumCurvePoints(a, one, 1, 100, 200, CurveForm::Live);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_FLOAT_EQ(line[0].x, 0);
    EXPECT_FLOAT_EQ(line[1].x, 100);
    EXPECT_FLOAT_EQ(line[1].y, 100);
    EXPECT_TRUE(SpectrumCurvePoints(a, one, 1, 100, 200, CurveForm::Export).empty());

    // Not finite: left out; far outside: kept within two plot heights.
    const float odd[] = {std::nanf(""), 1e30f, -std::numeric_limits<float>::infinity(), -1e30f};
    auto kept = SpectrumCurvePoints(a, odd, 4, 100, 200, CurveForm::Live);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_FLOAT_EQ(kept[0].y, -400);
    EXPECT_FLOAT_EQ(kept[1].y, 600);

    // Many more points than pixel columns are reduced, the extremes kept.
    std::vector<float> many(65536, -80.0f);
    many[30000] = -3.0f;
    auto reduced = SpectrumCurvePoints(a, many.data(), int(many.size()), 1000, 200, CurveForm::Live);
    EXPECT_LT(reduced.size(), 5000u);
    float top = 1e9f;
    for (const auto& p : reduced)
        top = std::min(top, p.y);
    EXPECT_FLOAT_EQ(top, 6.0f);
}

TEST(SpectrumCurve, ReductionWhileMappingKeepsThePointsOfThePerColumnReduction)
{
    const CYAxis a = Axis(-100, 0);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> level(-110.0f, 5.0f);
    // Counts just over, well over two points per column, and many values that are not finite.
    for (const int count : {401, 5000, 65536}) {
        std::vector<float> v(static_cast<std::size_t>(count));
        for (auto& x : v)
            x = level(rng);
        // Every 7th value not finite; for the smallest count so many that the rest fit unreduced.
        for (int i = 0; i < count; i += count == 401 ? 2 : 7)
            v[std::size_t(i)] = std::nanf("");
        for (const CurveForm form : {CurveForm::Live, CurveForm::Export}) {
            const float width = 150.0f, height = 200.0f;
            const VerticalMapping m = SpectrumMapping(a, height);
            const float step = width / float(form == CurveForm::Live ? count - 1 : count);
            std::vector<FloatPoint> expected;
            for (int i = 0; i < count; ++i)
                if (std::isfinite(v[std::size_t(i)]))
                    expected.push_back({step * float(i), std::clamp(m.ValueToPixel(v[std::size_t(i)]), -400.0f, 600.0f)});
            if (float(expected.size()) > 2.0f * width) {
                int kept = 0;
                CompressPixelColumns(expected.data(), int(expected.size()), kept);
                expected.resize(std::size_t(kept));
            }
            const auto got = SpectrumCurvePoints(a, v.data(), count, width, height, form);
            ASSERT_EQ(got.size(), expected.size()) << count;
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].x, expected[i].x) << count << " " << i;
                EXPECT_EQ(got[i].y, expected[i].y) << count << " " << i;
            }
        }
    }
}

TEST(SpectrumTools, DownMoveUpForEveryTool)
{
    struct Case {
        int idle;
        int pressed, dragging, released;
    } cases[] = {{1, 6, 11, 16}, {2, 7, 12, 17}, {3, 8, 13, 18}, {4, 9, 14, 19}, {5, 10, 15, 20}};
    for (const Case& c : cases) {
        for (int start : {c.idle, c.released}) {
            const int down = ToolStateOnDown(start);
            EXPECT_EQ(down, c.pressed) << start;
            EXPECT_EQ(ToolStateOnUp(down), c.released) << "click " << start;
            const int moved = ToolStateOnMove(down);
            EXPECT_EQ(moved, c.dragging) << start;
            EXPECT_EQ(ToolStateOnMove(moved), c.dragging);
            EXPECT_EQ(ToolStateOnUp(moved), c.released) << "drag " << start;
        }
        // No press of this view: moves and releases leave the tool alone.
        EXPECT_EQ(ToolStateOnMove(c.idle), c.idle);
        EXPECT_EQ(ToolStateOnUp(c.idle), c.idle);
        EXPECT_EQ(ToolStateOnUp(c.released), c.released);
    }
}

TEST(SpectrumMenu, ChannelsCheckedAndCloseUnlessTheOnlyFrequencyView)
{
    const auto text = [](int key) { return L"#" + std::to_wstring(key); };
    const std::vector<AxisMenuEntry> axes{{2, 8, L"A"}, {3, 0, L"B"}, {20, 8, L"F1"}};
    const Kit::CMenu menu = BuildSpectrumMenu(axes, ViewCounts{2, 0, 2}, 2, text);
    ASSERT_EQ(menu.Items().size(), 3u);
    EXPECT_EQ(menu.Items()[0].text, L"#1120");
    ASSERT_NE(menu.Find(321), nullptr);
    EXPECT_EQ(menu.Find(322)->text, L"#1127");
    EXPECT_EQ(menu.Items()[1].text, L"#1122");
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const Kit::MenuItem* item = menu.Find(Kit::UINT(288 + i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text, axes[i].name);
        EXPECT_EQ((item->flags & Kit::MF_CHECKED) != 0, axes[i].flags == 8);
    }
    EXPECT_EQ(menu.Find(325)->text, L"#1121");

    struct Case {
        ViewCounts counts;
        bool close;
    } cases[] = {{{2, 0, 1}, false}, {{2, 1, 2}, true}, {{0, 1, 1}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(BuildSpectrumMenu(axes, c.counts, 2, text).Find(325) != nullptr, c.close) << c.counts.displayMode;
}

TEST(SpectrumMeasureList, RemoveRenumbersUpdateAndRowRules)
{
    CSpecaMeasureOperator list;
    for (int n = 1; n <= 3; ++n)
        list.Append({1, n, n - 1, 42 + n, 0});
    list.Append({2, 1, 0, 42, 0});  // another view's item stays numbered
    ASSERT_TRUE(list.RemoveItem(1, 2));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items()[1], (MeasureItem{1, 2, 2, 45, 0}));
    EXPECT_EQ(list.Items()[2].itemNumber, 1);
    EXPECT_FALSE(list.RemoveItem(1, 5));
    EXPECT_TRUE(list.UpdateItem({1, 2, 3, 50, 0}));
    EXPECT_EQ(list.Items()[1], (MeasureItem{1, 2, 3, 50, 0}));
    EXPECT_FALSE(list.UpdateItem({9, 1, 0, 42, 0}));

    EXPECT_EQ(SelectionAfterRemoval(2), 1);
    EXPECT_EQ(SelectionAfterRemoval(1), 1);
    EXPECT_EQ(SelectionAfterRemoval(3), 2);
    struct Row {
        int row, counter;
        bool ok;
    } rows[] = {{0, 2, false}, {-1, 2, false}, {1, 2, true}, {2, 2, true}, {3, 2, false}, {1, 0, false}};
    for (const Row& r : rows)
        EXPECT_EQ(IsMeasurementRow(r.row, r.counter), r.ok) << r.row << " " << r.counter;
}

TEST(SpectrumMeasureList, AViewReplacesOnlyItsOwnItems)
{
    const std::vector<MeasureItem> section{{1, 1, 0, 42, 0}, {2, 1, 1, 43, 0}, {1, 2, 0, 44, 0}};
    const auto replaced = ReplaceViewItems(section, 1, {{1, 1, 3, 45, 0}});
    EXPECT_EQ(replaced, (std::vector<MeasureItem>{{2, 1, 1, 43, 0}, {1, 1, 3, 45, 0}}));
    EXPECT_EQ(WithoutViewItems(section, 1), (std::vector<MeasureItem>{{2, 1, 1, 43, 0}}));
    EXPECT_EQ(WithoutViewItems(section, 7), section);
}

}  // namespace
}  // namespace Tessaryn::UI

namespace Tessaryn::UI {
namespace {

TEST(SpectrumPlacement, ReadoutAndZoomWindow)
{
    const RectF plot{52, 6, 898, 658};
    // Centred over the plot: a title row, the headings and one row per cursor pair.
    EXPECT_EQ(ReadoutRect(plot, 1), (Kit::RECT{351, 6, 651, 66}));
    EXPECT_EQ(ReadoutRect(plot, 3), (Kit::RECT{351, 6, 651, 106}));
    struct Fit {
        Kit::RECT current;
        int rows;
        Kit::RECT expected;
    } fits[] = {
        {{351, 6, 651, 66}, 2, {351, 6, 651, 86}},         // fits: stays, resized to the rows
        {{351, 650, 651, 710}, 2, {700, 620, 1000, 700}},  // would pass the bottom: bottom-right corner
        {{351, 620, 651, 700}, 2, {351, 620, 651, 700}},   // exactly at the bottom: stays
    };
    for (const Fit& f : fits)
        EXPECT_EQ(FittedReadoutRect(f.current, f.rows, 1000, 700), f.expected) << f.current.top;
    // A square of min(plot height, 200) in the plot's bottom-right corner.
    EXPECT_EQ(ZoomWindowRect(plot), (Kit::RECT{750, 464, 950, 664}));
    EXPECT_EQ(ZoomWindowRect(RectF{10, 10, 300, 120}), (Kit::RECT{190, 10, 310, 130}));
    EXPECT_EQ(ZoomWindowRect(RectF{10, 10, 300, 0}), (Kit::RECT{310, 10, 310, 10}));
}

TEST(SpectrumOverview, KeepsEachRunsPeakAndSkipsValuesThatAreNotFinite)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> bins(4096, -100.0f);
    bins[1234] = -3.0f;     // a narrow peak survives the reduction
    bins[4000] = inf;       // skipped
    bins[4001] = nan;
    const WaveBlock block = OverviewBlock(bins.data(), int(bins.size()), 1024);
    ASSERT_EQ(block.capacity, 1024);
    EXPECT_EQ(block.filled, 1024);
    EXPECT_EQ(block.Data()[1234 / 4], -3.0f);
    EXPECT_EQ(block.Data()[4000 / 4], -100.0f);
    EXPECT_EQ(std::count(block.Data(), block.Data() + 1024, -3.0f), 1);
    // Fewer bins than points: copied as they are; all bins non-finite: NaN; nothing: empty.
    const float few[3] = {1.0f, nan, 3.0f};
    const WaveBlock copy = OverviewBlock(few, 3, 1024);
    ASSERT_EQ(copy.capacity, 3);
    EXPECT_EQ(copy.Data()[0], 1.0f);
    EXPECT_TRUE(std::isnan(copy.Data()[1]));
    EXPECT_EQ(OverviewBlock(nullptr, 10, 1024).capacity, 0);
    EXPECT_EQ(OverviewBlock(few, 0, 1024).capacity, 0);
}

}  // namespace
}  // namespace Tessaryn::UI
