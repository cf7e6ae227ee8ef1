// Ruler cursors and ruler sets: placing, spawning and deleting the second cursor, locked
// pairs, sub-markers, drawing, and plots or sets without area or axis.
#include "views/RulerCursor.h"

#include "views/Axis.h"
#include "platform/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Tessaryn;
using namespace Tessaryn::UI;

namespace {

const RectF kPlot{50, 20, 400, 300}; // right edge 450, bottom 320

struct SetFixture {
    explicit SetFixture(int kind, RectF plot = kPlot)
    {
        axis.labelStrip = kind == RULER_VALUE ? RectF{10, 20, 40, 300} : RectF{50, 320, 400, 20};
        set.SetAxis(&axis);
        set.AddCursor(std::make_unique<RulerCursor>(kind, 0));
        set.SetPlotRect(plot);
    }
    // Press on the cursor's handle, drag to (x, y).
    void DragCursor(int index, int x, int y)
    {
        RulerCursor& c = *set.cursors[static_cast<std::size_t>(index)];
        const float p = c.PixelPlace();
        const bool vertical = c.kind != RULER_VALUE;
        ASSERT_TRUE(set.HitTest(vertical ? static_cast<int>(p) : 20, vertical ? 330 : static_cast<int>(p)));
        ASSERT_TRUE(c.selected);
        set.Drag(x, y);
    }
    CYAxis axis;
    CRulerSet set;
};

} // namespace

TEST(RulerCursor, MoveToByKind)
{
    struct Case { int kind; RectF plot; int x, y; float want; } cases[] = {
        {RULER_TIME, kPlot, 150, 0, 0.25f},  {RULER_TIME, kPlot, 10, 0, 0.0f},   {RULER_TIME, kPlot, 900, 0, 1.0f},
        {RULER_PHASE, kPlot, 150, 0, 0.75f}, {RULER_PHASE, kPlot, 10, 0, 1.0f},  {RULER_PHASE, kPlot, 900, 0, 0.0f},
        {RULER_VALUE, kPlot, 0, 245, 0.25f}, {RULER_VALUE, kPlot, 0, 0, 1.0f},   {RULER_VALUE, kPlot, 0, 900, 0.0f},
        // A plot without width or height parks every kind.
        {RULER_TIME, {50, 20, 0, 300}, 150, 0, 1.0f}, {RULER_PHASE, {50, 20, 0, 300}, 10, 0, 1.0f},
        {RULER_PHASE, {50, 20, 0, 300}, 900, 0, 1.0f}, {RULER_VALUE, {50, 20, 400, 0}, 0, 900, 1.0f},
    };
    for (const auto& c : cases) {
        RulerCursor r(c.kind, 0);
        r.plot = c.plot;
        r.MoveTo(c.x, c.y);
        EXPECT_FLOAT_EQ(r.position, c.want) << c.kind << " " << c.x << " " << c.y;
    }
}

TEST(RulerCursor, SecondCursorComesAndGoes)
{
    SetFixture f(RULER_TIME);
    EXPECT_FALSE(f.set.HasTwoCursors());
    f.DragCursor(0, 449, 100); // one pixel into the plot
    ASSERT_TRUE(f.set.HasTwoCursors());
    EXPECT_FLOAT_EQ(f.set.cursors[1]->position, 1.0f);
    EXPECT_EQ(f.set.cursors[1]->index, 1);
    EXPECT_EQ(f.set.cursors[1]->ownerAxis, &f.axis);

    f.DragCursor(0, 600, 100); // back onto the edge beside the parked one: the other goes
    ASSERT_EQ(f.set.cursors.size(), 1u);
    EXPECT_TRUE(f.set.cursors[0]->selected);
    EXPECT_EQ(f.set.cursors[0]->index, 0);

    SetFixture v(RULER_VALUE);
    v.DragCursor(0, 0, 21);
    EXPECT_TRUE(v.set.HasTwoCursors());

    SetFixture p(RULER_PHASE);
    p.set.SetSubMarkerCount(4);
    EXPECT_TRUE(p.set.subMarkers.size() == 3u);
    p.DragCursor(0, 200, 100);
    ASSERT_TRUE(p.set.HasTwoCursors());
    EXPECT_EQ(p.set.cursors[1]->number, 360);
    EXPECT_EQ(p.set.subMarkers.size(), 3u);
    p.DragCursor(0, 0, 100);
    EXPECT_EQ(p.set.cursors.size(), 1u);
    EXPECT_EQ(p.set.cursors[0]->number, 0);
    EXPECT_TRUE(p.set.subMarkers.empty());
}

TEST(RulerCursor, LockedPairStopsAtTheEdges)
{
    SetFixture f(RULER_TIME);
    f.DragCursor(0, 250, 100); // 0.5
    f.DragCursor(1, 150, 100); // 0.25
    f.set.locked = true;
    f.DragCursor(1, 50, 100);  // 0.25 -> 0 wants -0.25; the pair stops with the outer cursor at 0
    EXPECT_FLOAT_EQ(f.set.cursors[1]->position, 0.0f);
    EXPECT_FLOAT_EQ(f.set.cursors[0]->position, 0.25f);
    f.DragCursor(0, 60, 100); // further left: nothing moves
    EXPECT_FLOAT_EQ(f.set.cursors[1]->position, 0.0f);
    EXPECT_FLOAT_EQ(f.set.cursors[0]->position, 0.25f);
    f.DragCursor(0, 450, 100); // right: the upper cursor stops at 1
    EXPECT_FLOAT_EQ(f.set.cursors[0]->position, 1.0f);
    EXPECT_FLOAT_EQ(f.set.cursors[1]->position, 0.75f);

    // A locked pair on a plot without width moves nothing and divides by nothing.
    f.set.SetPlotRect({50, 20, 0, 300});
    f.set.cursors[0]->selected = true;
    f.set.Drag(100, 100);
    EXPECT_FLOAT_EQ(f.set.cursors[0]->position, 1.0f);
    EXPECT_FLOAT_EQ(f.set.cursors[1]->position, 0.75f);
}

TEST(RulerCursor, SubMarkerNumbers)
{
    SetFixture p(RULER_PHASE);
    p.DragCursor(0, 450, 100); // first cursor to the right edge (position 0), second parked at 1
    ASSERT_TRUE(p.set.HasTwoCursors());
    struct Case { int n; std::vector<int> numbers; } cases[] = {
        {10, {324, 288, 252, 216, 180, 144, 108, 72, 36}},
        {7, {308, 257, 205, 154, 102, 51}},
        {4, {270, 180, 90}},
        {1, {}},
    };
    for (const auto& c : cases) {
        p.set.SetSubMarkerCount(c.n);
        std::vector<int> got;
        for (const auto& s : p.set.subMarkers) got.push_back(s->number);
        EXPECT_EQ(got, c.numbers) << c.n;
    }
    p.set.SetSubMarkerCount(4);
    p.set.cursors[1]->number = 180;
    p.set.RespaceSubMarkers();
    EXPECT_EQ(p.set.subMarkers[0]->number, 135);
    EXPECT_EQ(p.set.subMarkers[2]->number, 45);
    EXPECT_FLOAT_EQ(p.set.subMarkers[0]->position, 0.75f);

    // Typed numbers at the ends of the int range space without overflow.
    p.set.cursors[0]->number = INT_MIN;
    p.set.cursors[1]->number = INT_MAX;
    p.set.SetSubMarkerCount(2);
    EXPECT_EQ(p.set.subMarkers[0]->number, 0);

    // Sub-markers never answer a hit test.
    const float x = p.set.subMarkers[0]->PixelPlace();
    p.set.HitTest(static_cast<int>(x), 200);
    EXPECT_FALSE(p.set.subMarkers[0]->selected);
}

TEST(RulerCursor, WithoutOwnerAxisNothingIsHitOrDrawn)
{
    CRulerSet set;
    set.AddCursor(std::make_unique<RulerCursor>(RULER_TIME, 0));
    set.SetPlotRect(kPlot);
    EXPECT_FALSE(set.HitTest(450, 330));
    EXPECT_FALSE(set.cursors[0]->HitTest(450, 330));
    RecordingCanvas c(600, 400);
    set.Draw(&c);
    EXPECT_TRUE(c.Calls().empty());
}

TEST(RulerCursor, FreshSetsShowOnlyTheirHandles)
{
    RecordingCanvas c(600, 400);
    SetFixture t(RULER_TIME);
    t.set.Draw(&c);
    ASSERT_EQ(c.Calls().size(), 1u);
    EXPECT_EQ(c.Calls()[0].op, "FillRectangle");
    EXPECT_EQ(c.Calls()[0].numbers, (std::vector<float>{447, 316, 7, 7}));

    c.ClearCalls();
    SetFixture p(RULER_PHASE);
    p.set.Draw(&c);
    ASSERT_EQ(c.Calls().size(), 1u);
    EXPECT_EQ(c.Calls()[0].op, "FillEllipse");
    EXPECT_EQ(c.Calls()[0].numbers, (std::vector<float>{45, 313, 10, 10}));

    c.ClearCalls();
    SetFixture v(RULER_VALUE);
    v.set.Draw(&c);
    ASSERT_EQ(c.Calls().size(), 1u);
    EXPECT_EQ(c.Calls()[0].numbers, (std::vector<float>{46, 17, 7, 7})); // top of a left-hand strip
}

TEST(RulerCursor, PlacedCursorsDrawLinesAndLabels)
{
    RecordingCanvas c(600, 400);
    SetFixture p(RULER_PHASE);
    p.DragCursor(0, 250, 100); // 0.5 from the right
    p.set.SetSubMarkerCount(2);
    p.set.Draw(&c);
    EXPECT_EQ(c.CallsOf("DrawLine").size(), 2u); // the placed main cursor and the sub-marker
    EXPECT_EQ(c.CallsOf("DrawRectangle").size(), 1u); // only the main cursor's label is outlined
    EXPECT_EQ(c.CallsOf("FillEllipse").size(), 2u);   // main cursors only
    const auto texts = c.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"0°"), texts.end());

    // A value cursor near the bottom of a plot that starts below y 0 stays drawn.
    c.ClearCalls();
    SetFixture v(RULER_VALUE, {50, 100, 400, 200});
    v.set.cursors[0]->position = 0.1f; // y 280, more than h + 7 but inside the plot
    v.set.Draw(&c);
    EXPECT_EQ(c.CallsOf("DrawLine").size(), 1u);
}

TEST(RulerCursor, ReadoutTexts)
{
    EXPECT_EQ(FormatReadoutNumber(123.456), L"123.5");
    EXPECT_EQ(FormatReadoutNumber(12.3456), L"12.35");
    EXPECT_EQ(FormatReadoutNumber(1.23456), L"1.235");

    CXAxis x;
    x.SetTimeBase(14);
    x.labelStrip = {50, 320, 400, 20};
    RecordingCanvas c(10, 10);
    x.Draw(&c);
    CRulerSet set;
    set.SetAxis(&x);
    set.AddCursor(std::make_unique<RulerCursor>(RULER_TIME, 0));
    set.AddCursor(std::make_unique<RulerCursor>(RULER_TIME, 1));
    set.SetPlotRect(kPlot);
    set.cursors[0]->position = 0.2f;
    set.cursors[1]->position = 0.7f;
    const ReadoutTexts t = set.FormatReadout();
    EXPECT_EQ(t.name, L"T");
    EXPECT_EQ(t.first, L"10.00 ms");
    EXPECT_EQ(t.second, L"35.00 ms");
    EXPECT_EQ(t.difference, L"25.00 ms");

    x.visible = false;
    EXPECT_EQ(set.FormatReadout().first, L"- -");

    // A Y axis reads the values the trace mapping puts at the cursors (window shift included).
    CYAxis y;
    y.rangeMin = -4;
    y.rangeMax = 4;
    y.unit = L"V";
    y.Draw(&c);
    y.windowTop = 0.25f;
    CRulerSet ys;
    ys.SetAxis(&y);
    ys.AddCursor(std::make_unique<RulerCursor>(RULER_VALUE, 0));
    ys.AddCursor(std::make_unique<RulerCursor>(RULER_VALUE, 1));
    ys.SetPlotRect(kPlot);
    ys.cursors[0]->position = 0.25f; // the trace's zero line after the shift
    ys.cursors[1]->position = 1.0f;
    const ReadoutTexts yt = ys.FormatReadout();
    EXPECT_EQ(yt.first, L"0.000 V");
    EXPECT_EQ(yt.second, L"6.000 V");
}
