// Value tooltip: line texts, the value the trace mapping puts at the pointer, the widths.
#include "views/OscTipCtrl.h"

#include "files/ViewLayoutCheck.h"
#include "platform/RecordingCanvas.h"
#include "views/Axis.h"

#include <gtest/gtest.h>

using namespace Tessaryn;
using namespace Tessaryn::UI;

TEST(OscTipCtrl, LineFormat)
{
    EXPECT_EQ(FormatTipLine(L"T", 12.3456f, L"ms"), L"T : 12.3456 ms");
    EXPECT_EQ(FormatTipLine(L"T", 1.5f, L"ms"), L"T :  1.5000 ms");
    EXPECT_EQ(FormatTipLine(L"A", 100.0f, L"V"), L"A : 100.0000  V");
    EXPECT_EQ(FormatTipLine(L"A", 100.5f, L"V"), L"A :  100.50  V");
    EXPECT_EQ(FormatTipLine(L"sqr(A)", -100.5f, L"mV"), L"sqr(A) : -100.50 mV");
}

TEST(OscTipCtrl, LinesFollowTheShiftedTrace)
{
    const RectF plot{50, 20, 400, 400};
    CXAxis x;
    x.SetTimeBase(14);
    CYAxis a(CH_A), b(CH_B), logic(CH_C);
    for (CYAxis* y : {&a, &b, &logic}) {
        y->rangeMin = -4;
        y->rangeMax = 4;
        y->unit = L"V";
    }
    logic.viewKind = VIEW_KIND_LOGIC;
    RecordingCanvas draw(10, 10);
    x.Draw(&draw);
    a.Draw(&draw);
    b.Draw(&draw);
    a.windowTop = 0.25f; // A's trace is drawn a quarter of the plot lower

    CXAxis* xs[] = {&x};
    CYAxis* ys[] = {&a, &b, &logic};
    COSCTipCtrl tip;
    RecordingCanvas measure(10, 10);
    tip.BuildLines(xs, ys, plot, 150, 270, measure); // x a quarter in, y 250 px down
    ASSERT_EQ(tip.Lines().size(), 3u);
    EXPECT_EQ(tip.Lines()[0], L"T : 12.5000 ms");
    EXPECT_EQ(tip.Lines()[1], L"A :  1.0000  V"); // where A's shifted trace puts 1 V
    EXPECT_EQ(tip.Lines()[2], L"B : -1.0000  V");
    // Recording metrics: 0.6 x 13 px per character, 13 px per line.
    EXPECT_FLOAT_EQ(tip.WidestLine(), 14 * 0.6f * 13);
    EXPECT_FLOAT_EQ(tip.LineHeight(), 13);
    EXPECT_EQ(tip.WantedSize().y, 40);

    // A logic view's tooltip has the time line only; the width never shrinks.
    const float widest = tip.WidestLine();
    CYAxis* onlyLogic[] = {&logic};
    tip.BuildLines(xs, onlyLogic, plot, 150, 270, measure);
    EXPECT_EQ(tip.Lines().size(), 1u);
    EXPECT_EQ(tip.WidestLine(), widest);

    RecordingCanvas paint(200, 60);
    tip.Render(paint);
    EXPECT_EQ(paint.Calls()[0].color, COSCTipCtrl::kBackground);
    EXPECT_EQ(paint.Texts(), (std::vector<std::wstring>{L"T : 12.5000 ms"}));
}
