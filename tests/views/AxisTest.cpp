// Axes: range tables, label texts and places, the vertical mapping, the grid painters.
#include "views/Axis.h"

#include "analysis/FftDataPorcess.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "platform/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tessaryn;
using namespace Tessaryn::UI;

namespace {

std::vector<std::wstring> LabelTexts(const RecordingCanvas& c)
{
    std::vector<std::wstring> out;
    for (const auto& call : c.CallsOf("DrawText")) out.push_back(call.text);
    return out;
}

CYAxis MakeY(float lo, float hi, const std::wstring& unit = L"V")
{
    CYAxis y(CH_A);
    y.rangeMin = lo;
    y.rangeMax = hi;
    y.unit = unit;
    y.labelStrip = {0, 5, 40, 400}; // half a label below the canvas's top, as the views lay it out
    return y;
}

} // namespace

// The span box's texts, the frequency axis and the FFT stage's span come from one table.
TEST(Axis, FftSpanTextsAxisAndStageAgree)
{
    for (int i = 0; i < kFftRangeCount; ++i) {
        CXAxis f;
        f.SetFftSpan(i);
        EXPECT_EQ(FftSpanText(i), std::to_wstring(static_cast<int>(f.rangeMax)) + L" " + f.unit) << i;
        EXPECT_FLOAT_EQ(FrequencySpanValue(i) * 1e6f, static_cast<float>(FftSpanHz(i))) << i;
    }
    EXPECT_EQ(FftSpanText(3), L"2 MHz");
    EXPECT_EQ(FftSpanText(11), L"5 kHz");
    EXPECT_EQ(FftSpanText(17), L"");
}

TEST(Axis, TimeBaseAndFftSpanTables)
{
    struct Case { int index; float max; const wchar_t* unit; } cases[] = {
        {0, 1, L"\u00B5s"}, {8, 500, L"\u00B5s"}, {9, 1, L"ms"}, {14, 50, L"ms"}, {17, 500, L"ms"}, {18, 1, L"s"}, {30, 10000, L"s"},
    };
    for (const auto& c : cases) {
        CXAxis x;
        x.SetTimeBase(c.index);
        EXPECT_EQ(x.rangeMin, 0.0f);
        EXPECT_EQ(x.rangeMax, c.max) << c.index;
        EXPECT_EQ(x.unit, c.unit) << c.index;
    }
    CXAxis x;
    x.SetTimeBase(14);
    x.rangeMin = 3;
    x.SetTimeBase(31); // outside: only the minimum is reset
    EXPECT_EQ(x.rangeMin, 0.0f);
    EXPECT_EQ(x.rangeMax, 50.0f);

    struct Span { int index; float max; const wchar_t* unit; } spans[] = {{0, 20, L"MHz"}, {4, 1, L"MHz"}, {5, 500, L"kHz"}, {13, 1, L"kHz"}, {16, 100, L"Hz"}};
    for (const auto& s : spans) {
        CXAxis f;
        f.SetFftSpan(s.index);
        EXPECT_EQ(f.rangeMax, s.max);
        EXPECT_EQ(f.unit, s.unit);
    }
}

TEST(Axis, RangeCodesProbesAndNegation)
{
    ScopeStateStore store;
    store.ProbeLibrary()[12] = UserProbeEntry{3, 2.0f, 1.0f, L"Pa"};
    store.ProbeLibrary()[13] = UserProbeEntry{3, -2.0f, 1.0f, L"Pa"};
    struct Case { int code; int probe; bool negate; float lo, hi; const wchar_t* unit; } cases[] = {
        {22, 3, false, -400, 400, L"V"},  {14, 3, false, -4, 4, L"V"},   {2, 3, false, -0.0005f, 0.0005f, L"V"},
        {1, 3, false, -20, 20, L"V"},     {99, 3, false, -20, 20, L"V"}, {36, 3, false, -0.5f, 0.5f, L"A"},
        {46, 3, false, -1000, 1000, L"A"}, {14, 12, false, -7, 9, L"Pa"}, {14, 12, true, -9, 7, L"Pa"},
        // A negative gradient turns the span over; the limits are put back in order.
        {14, 13, false, -7, 9, L"Pa"},   {14, 50, false, -4, 4, L"V"},  // missing probe: table range
    };
    for (const auto& c : cases) {
        CYAxis y;
        y.SetRangeCode(c.code, c.probe, c.negate, &store);
        EXPECT_FLOAT_EQ(y.rangeMin, c.lo) << c.code << " " << c.probe;
        EXPECT_FLOAT_EQ(y.rangeMax, c.hi) << c.code << " " << c.probe;
        EXPECT_EQ(y.unit, c.unit);
        const FloatRange r = y.GetVisibleRange();
        EXPECT_LE(r.lo, r.hi);
    }
    CYAxis off;
    off.rangeMin = -3;
    off.SetRangeCode(34, 3, false, &store);
    EXPECT_EQ(off.rangeMin, -3.0f); // off: unchanged
}

TEST(Axis, MathRanges)
{
    struct Case { int source; int codeB; float lo, hi; const wchar_t* unit; } cases[] = {
        {10, 14, -8, 8, L"V"}, {11, 14, -8, 8, L"V"}, {12, 14, -16, 16, L"?"}, {12, 0, 0, 0, L"?"},
        {13, 0, -4, 4, L"?"},  // B off: the range of A
        {15, 14, -2, 2, L"V"}, {16, 14, -4, 4, L"V"}, {17, 14, -1, 1, L"?"}, {19, 14, -1, 1, L"?"},
        {14, 14, -256, 256, L"?"},
    };
    for (const auto& c : cases) {
        CYAxis y(c.source);
        y.SetMathRange(14, 3, c.codeB, 3, nullptr);
        EXPECT_FLOAT_EQ(y.rangeMin, c.lo) << c.source;
        EXPECT_FLOAT_EQ(y.rangeMax, c.hi) << c.source;
        EXPECT_EQ(y.unit, c.unit) << c.source;
    }
    CYAxis mixed(10);
    mixed.SetMathRange(14, 3, 36, 3, nullptr);
    EXPECT_EQ(mixed.unit, L"?");
}

TEST(Axis, RefreshScaleReadsTheStore)
{
    ScopeStateStore store;
    ChannelSettings ch = store.GetSection<STORE_CHANNELS>();
    ch[0].timeBaseIndex = 14;
    ch[0].rangeCode = 1; // automatic: resolved by the automatic-range result
    ch[1].rangeCode = 22;
    store.SetSection<STORE_CHANNELS>(ch);
    AutoRangeResults ar = store.GetSection<STORE_AUTO_RANGE>();
    ar[0].rangeCode = 14;
    store.SetSection<STORE_AUTO_RANGE>(ar);

    CXAxis t;
    t.RefreshScale(store);
    EXPECT_EQ(t.rangeMax, 50.0f);
    EXPECT_EQ(t.unit, L"ms");

    CYAxis a(CH_A), rb(7);
    a.viewKind = rb.viewKind = 0;
    a.RefreshScale(store);
    rb.RefreshScale(store);
    EXPECT_EQ(a.rangeMax, 4.0f);
    EXPECT_EQ(rb.rangeMin, -400.0f);

    // Digital mode: an unknown rate index takes the same 10 MHz as everywhere else.
    store.SetSection<STORE_DISPLAY_MODE>(MODE_DIGITAL);
    DigitalOptions opt;
    opt.sampleRateIndex = 9;
    opt.sampleLimit = 1000000;
    store.SetSection<STORE_DIGITAL_OPTIONS>(opt);
    t.RefreshScale(store);
    EXPECT_FLOAT_EQ(t.rangeMax, 100.0f);
    EXPECT_EQ(t.unit, L"ms");
    opt.sampleRateIndex = 0; // 5 MHz
    store.SetSection<STORE_DIGITAL_OPTIONS>(opt);
    t.RefreshScale(store);
    EXPECT_FLOAT_EQ(t.rangeMax, 200.0f);
}

TEST(Axis, SourceNamesAndDescriptor)
{
    const std::pair<int, const wchar_t*> names[] = {{0, L"T"}, {1, L"F"}, {2, L"A"}, {5, L"D"}, {6, L"RA"}, {9, L"RD"},
                                                    {10, L"A+B"}, {13, L"A/B"}, {15, L"sqr(A)"}, {19, L"tan(A)"}};
    for (const auto& [id, name] : names) {
        CAxis a;
        a.sourceId = id;
        EXPECT_EQ(a.GetSourceName(), name);
    }
    CYAxis formula(25);
    formula.SetSourceName(L"f1");
    EXPECT_EQ(formula.GetSourceName(), L"f1");

    CYAxis y = MakeY(-7, 9, L"Pa");
    y.visible = false;
    y.fontSize = 13;
    y.colour = 0x00112233;
    AxisDescriptor d;
    y.SaveDescriptor(d);
    CYAxis back;
    back.LoadDescriptor(d);
    AxisDescriptor again;
    back.SaveDescriptor(again);
    EXPECT_EQ(d, again);
    EXPECT_EQ(back.Argb(), 0xFF332211u);
}

TEST(Axis, YLabelsWithSiPrefixAndPowerOfTen)
{
    CYAxis y = MakeY(-0.5f, 0.5f);
    RecordingCanvas c(200, 500);
    y.Draw(&c);
    auto texts = LabelTexts(c);
    ASSERT_EQ(texts.size(), 12u); // eleven labels and the unit
    EXPECT_EQ(texts[0], L"500.0");
    EXPECT_EQ(texts[1], L"mV");
    EXPECT_EQ(texts[2], L"400.0");
    EXPECT_EQ(texts[6], L"0.000");
    EXPECT_EQ(texts.back(), L"-500.0");
    EXPECT_EQ(y.GetDisplayUnit(), L"mV");

    CYAxis mega = MakeY(-1000000, 1000000);
    c.ClearCalls();
    mega.Draw(&c);
    EXPECT_EQ(mega.GetDisplayUnit(), L"MV");
    EXPECT_EQ(LabelTexts(c)[0], L"1.000");

    CYAxis unknown = MakeY(-1000000, 1000000, L"?");
    c.ClearCalls();
    unknown.Draw(&c);
    EXPECT_EQ(unknown.GetDisplayUnit(), L"10^6 ?");
    texts = LabelTexts(c);
    EXPECT_EQ(texts[0], L"1.000");
    EXPECT_EQ(texts[1], L"10^6 ?");
}

// A spectrum's dB axis of whole divisions writes whole numbers; divisions that are not whole
// keep the decimals.
TEST(Axis, WholeLabelsWithoutDecimals)
{
    struct Case {
        float lo, hi;
        const wchar_t* top;
        const wchar_t* second;
        const wchar_t* last;
    } const cases[] = {
        {-180.0f, 20.0f, L"20", L"0", L"-180"},
        {-49.0f, -39.0f, L"-39", L"-40", L"-49"},
        {-4.5f, 0.5f, L"0.500", L"0.000", L"-4.500"},
    };
    for (const Case& k : cases) {
        CYAxis y = MakeY(k.lo, k.hi, L"dBV");
        y.wholeLabels = true;
        RecordingCanvas c(200, 500);
        y.Draw(&c);
        const auto texts = LabelTexts(c);
        ASSERT_EQ(texts.size(), 12u) << k.hi;
        EXPECT_EQ(texts[0], k.top);
        EXPECT_EQ(texts[1], L"dBV");
        EXPECT_EQ(texts[2], k.second);
        EXPECT_EQ(texts.back(), k.last);
    }
}

TEST(Axis, LabelPlacesAndOverlapSkipping)
{
    CXAxis x;
    x.SetTimeBase(14);
    x.labelStrip = {50, 300, 500, 20};
    RecordingCanvas c(600, 400);
    x.Draw(&c);
    auto calls = c.CallsOf("DrawText");
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[0].text, L"0.000");
    auto centre = [](const CanvasCall& k) { return k.numbers[0] + k.numbers[2] / 2; };
    EXPECT_EQ(centre(calls[0]), 50.0f);
    EXPECT_EQ(calls[1].text, L"ms"); // under label 0
    EXPECT_EQ(centre(calls[2]), 100.0f);
    EXPECT_EQ(calls.back().text, L"50.00");

    // 200 px leave 20 px per step; "0.000" is 30 px wide on the recording canvas: every other label.
    x.labelStrip = {20, 0, 200, 20};
    c.ClearCalls();
    x.Draw(&c);
    EXPECT_EQ(c.CallsOf("DrawText").size(), 7u); // labels 0, 2, 4, 6, 8, 10 and the unit

    CYAxis y = MakeY(-4, 4);
    y.labelStrip = {10, 20, 40, 50}; // 5 px per step, labels 10 px high
    c.ClearCalls();
    y.Draw(&c);
    auto ys = c.CallsOf("DrawText");
    // Labels 0, 4, 6, 8, 10 (at least 10 px apart, label 1 to 3 under the unit) and the unit.
    EXPECT_EQ(ys.size(), 6u);
    EXPECT_EQ(ys[0].numbers[0], 14.0f);            // strip x + 4: clear of a neighbour's ruler handle
    EXPECT_EQ(ys[0].numbers[1], 20.0f - 5.0f);     // start y - half the box
    EXPECT_EQ(ys[2].text, L"0.800"); // label 4 of 4.000 ... -4.000
    EXPECT_EQ(ys[2].numbers[1], ys[1].numbers[1] + 10.0f); // right below the unit

    // A label that would not lie whole on the canvas is left out: a strip moved up past the top.
    y.labelStrip = {10, -20, 40, 400};
    c.ClearCalls();
    y.Draw(&c);
    const auto upCalls = c.CallsOf("DrawText");
    for (const auto& call : upCalls)
        EXPECT_GE(call.numbers[1], 0.0f) << std::string(call.text.begin(), call.text.end());
    // The top label is cut off; the unit goes under the first label that is drawn.
    ASSERT_GE(upCalls.size(), 2u);
    EXPECT_NE(upCalls[0].text, L"4.000");
    EXPECT_EQ(upCalls[1].text, L"V");
    EXPECT_EQ(upCalls[1].numbers[1], upCalls[0].numbers[1] + 10.0f);

    // X labels at the canvas's edges move in as far as their text needs.
    x.labelStrip = {0, 0, 600, 20};
    c.ClearCalls();
    x.Draw(&c);
    const auto xs = c.CallsOf("DrawText");
    EXPECT_EQ(centre(xs.front()), 15.0f); // "0.000", 30 px wide
    EXPECT_EQ(centre(xs.back()), 600.0f - 15.0f); // "50.00"

}

TEST(Axis, FrozenLabelCases)
{
    struct Case { float c0, c1, f0, f1; float startY, top, bottom; } cases[] = {
        {0.6f, 1.0f, 0.0f, 0.5f, 900, 4, -4},                 // a: frame above the frozen window
        {0.0f, 0.4f, 0.5f, 0.9f, 100, 4, -4},                 // b: below it
        {0.2f, 1.0f, 0.0f, 0.5f, 500 + 160, 4, 0},            // c
        {0.0f, 0.6f, 0.5f, 1.0f, 500 - 320, 0, -4},           // d
        {0.2f, 1.2f, 0.5f, 0.7f, 500, -4 + 0.7f * 8, -4 + 0.5f * 8}, // e
    };
    for (const auto& k : cases) {
        CYAxis y = MakeY(-4, 4);
        y.labelStrip = {0, 500, 40, 400};
        y.frozen = true;
        y.frozenTop = k.c0;
        y.frozenBottom = k.c1;
        y.f0 = k.f0;
        y.f1 = k.f1;
        RecordingCanvas c(100, 2000);
        y.Draw(&c);
        auto calls = c.CallsOf("DrawText");
        ASSERT_FALSE(calls.empty());
        EXPECT_FLOAT_EQ(calls[0].numbers[1] + 5.0f, k.startY) << k.c0 << "," << k.f0;
        EXPECT_NEAR(y.scaledHigh, k.top, 1e-5);
        EXPECT_NEAR(y.scaledLow, k.bottom, 1e-5);
    }
}

TEST(Axis, EmptyOrBrokenRangesDrawNoLabels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> ranges[] = {{0, 0}, {nan, 1}, {-inf, inf}, {3, 3}};
    for (const auto& [lo, hi] : ranges) {
        CYAxis y = MakeY(lo, hi);
        CXAxis x;
        x.rangeMin = lo;
        x.rangeMax = hi;
        x.sourceId = CH_A;
        RecordingCanvas c(100, 100);
        y.Draw(&c);
        x.Draw(&c);
        DrawYAxisLabels(y, &c, {0, 0, 40, 100});
        EXPECT_TRUE(c.CallsOf("DrawText").empty());
        EXPECT_FALSE(y.Mapping(100).valid);
        EXPECT_TRUE(std::isnan(y.ValueToPixel(1, 100)));
    }
}

TEST(Axis, VerticalMappingFollowsTheWindowAndTheFrozenWindow)
{
    CYAxis y = MakeY(-4, 4);
    const float H = 400;
    EXPECT_FLOAT_EQ(y.ValueToPixel(4, H), 0);
    EXPECT_FLOAT_EQ(y.ValueToPixel(-4, H), 400);
    EXPECT_FLOAT_EQ(y.ValueToPixel(0, H), 200);

    y.windowTop = 0.25f; // the trace moves down a quarter of the plot
    EXPECT_FLOAT_EQ(y.ValueToPixel(0, H), 300);
    EXPECT_FLOAT_EQ(y.PixelToValue(300, H), 0);

    y.f0 = 0.0f; // zoomed to the upper half: 0..4 fills the plot
    y.f1 = 0.5f;
    y.windowTop = 0;
    EXPECT_FLOAT_EQ(y.ValueToPixel(2, H), 200);

    y.frozen = true; // the frozen shift is a part of the full span: 0.25 x 8 = 2 units
    y.frozenTop = 0.25f;
    EXPECT_FLOAT_EQ(y.ValueToPixel(2, H), 400);
    EXPECT_FLOAT_EQ(y.PixelToValue(400, H), 2);

    // The displayed range uses the display exponent of the last drawing.
    CYAxis m = MakeY(-0.5f, 0.5f);
    RecordingCanvas c(10, 10);
    m.Draw(&c);
    const FloatRange r = m.DisplayedRange(H);
    EXPECT_FLOAT_EQ(r.lo, -500);
    EXPECT_FLOAT_EQ(r.hi, 500);
}

TEST(Axis, RightHandLabelsStartAtTheLayer)
{
    CYAxis y = MakeY(-4, 4);
    y.labelStrip = {600, 0, 40, 400};
    RecordingCanvas c(100, 400);
    DrawYAxisLabels(y, &c, {560, 0, 80, 400});
    EXPECT_EQ(c.CallsOf("DrawText").front().numbers[0], 44.0f);
    y.visible = false;
    c.ClearCalls();
    DrawYAxisLabels(y, &c, {560, 0, 80, 400});
    EXPECT_TRUE(c.Calls().empty());
}

TEST(Axis, GraticuleAndFrame)
{
    GridGeometry g{40, 50, {0, 0, 500, 400}};
    RecordingCanvas c(500, 400);
    DrawGraticule(&c, g, true);
    auto lines = c.CallsOf("DrawLine");
    ASSERT_EQ(lines.size(), 11u + 11u + 1u + 96u); // grid, bottom line, 48 ticks each way
    EXPECT_EQ(lines[1].numbers, (std::vector<float>{49, 0, 49, 400}));
    EXPECT_EQ(lines[0].numbers, (std::vector<float>{0, 0, 0, 400}));
    EXPECT_EQ(lines[12].numbers, (std::vector<float>{0, 39, 500, 39}));
    EXPECT_EQ(lines[22].numbers, (std::vector<float>{0, 399, 500, 399}));
    EXPECT_EQ(lines[22].color, 0xFF808080u);
    EXPECT_EQ(lines[23].numbers, (std::vector<float>{247, 8, 253, 8}));
    EXPECT_EQ(lines[24].numbers, (std::vector<float>{10, 197, 10, 203}));
    c.ClearCalls();
    DrawGraticule(&c, g, false);
    EXPECT_EQ(c.CallsOf("DrawLine").size(), 11u + 11u + 96u);

    c.ClearCalls();
    DrawGridFrame(&c, g, true);
    lines = c.CallsOf("DrawLine");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].numbers, (std::vector<float>{500, 400, 0, 400}));
    EXPECT_EQ(lines[1].color, 0xFF808080u);
    EXPECT_EQ(lines[0].color, 0xFFDCDCDCu);
}

TEST(Axis, FormatAxisValue)
{
    EXPECT_EQ(FormatAxisValue(123.456f), L"123.5");
    EXPECT_EQ(FormatAxisValue(12.3456f), L"12.35");
    EXPECT_EQ(FormatAxisValue(1.23456f), L"1.235");
    EXPECT_EQ(FormatAxisValue(-100.0f), L"-100.0");
}
