/*
 * Derives axis ranges and units from the stored settings and paints labels and grid lines.
 * RefreshScale chooses a setter by source, display mode and view kind; the setter fills rangeMin,
 * rangeMax and unit, and GetVisibleRange cuts the zoomed part f0 to f1 out of them. Drawing then
 * picks a display unit, scales the limits and tries eleven label positions. It also writes
 * displayUnit and displayExponent back into the axis, and DisplayedRange reads that exponent, so
 * it agrees with the labels only after a draw. The graticule and frame painters depend on the grid
 * geometry alone.
 */
#include "views/Axis.h"

#include "core/ScopeStateStore.h"
#include "core/TextFormat.h"
#include "core/TimeBaseTables.h"
#include "files/ViewLayoutCheck.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

namespace Tessaryn::UI {

namespace {

std::wstring Fixed(double value, int decimals)
{
    // The 64 characters suffice for a float with the three decimals used here: 39 digits, a sign,
    // a point and the decimals. to_chars ignores the locale, so the separator stays a point.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc{}) {
        return L"?";
    }
    return std::wstring(buf, r.ptr);
}

bool Finite(float v) { return std::isfinite(v); }

// The decimal exponent of |value| as "%e" writes it.
int DecimalExponent(float value)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::scientific, 6);
    if (r.ec != std::errc{}) {
        return 0;
    }
    // to_chars writes no terminating zero, which atoi needs, hence the copy into a string. For
    // 0.00123 the text is "1.230000e-03" and the result -3; zero gives 0.
    const std::string text(buf, r.ptr);
    const auto e = text.find('e');
    if (e == std::string::npos) {
        return 0;
    }
    return std::atoi(text.c_str() + e + 1);
}

// Display unit and exponent for labels whose largest magnitude is big.
void PickLabelUnit(float big, const std::wstring& unit, float& exponent, std::wstring& displayUnit)
{
    exponent = 0.0f;
    displayUnit = unit;
    // A level in decibels takes no prefix ("kdBV" would mean nothing).
    if (!Finite(big) || unit.rfind(L"dB", 0) == 0) {
        return;
    }
    const int d = DecimalExponent(big);
    // An unknown unit or an extreme exponent takes no prefix and gets a power of ten instead. A
    // magnitude of 25000 in "?" has d = 4, so the exponent becomes -4, the label reads 2.5 and the
    // unit "10^4 ?". Below three digits either way the value stays unscaled.
    if (unit != L"?" && std::abs(d) <= 24) {
        PickSiPrefix(big, unit, exponent, displayUnit);
        return;
    }
    if (std::abs(d) >= 3) {
        exponent = static_cast<float>(-d);
        displayUnit = L"10^" + std::to_wstring(d) + L" " + unit;
    }
}

float Pow10(float e) { return static_cast<float>(std::pow(10.0, static_cast<double>(e))); }

const std::array<float, 47>& RangeLimits()
{
    static const std::array<float, 47> limits = [] {
        std::array<float, 47> a{};
        const float volts[] = {0.0005f, 0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 4, 5, 10, 20,
                               40, 50, 100, 200, 400, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000,
                               500000, 1000000};
        // The array index is the range code itself: codes 2 to 33 are volts and 36 to 46 amperes,
        // so code 12 gives 1 V and code 36 gives 0.5 A. Slots 0, 1, 34 and 35 stay zero and must
        // not be used as limits.
        for (int i = 0; i < 32; ++i) a[2 + i] = volts[i];
        const float amps[] = {0.5f, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
        for (int i = 0; i < 11; ++i) a[36 + i] = amps[i];
        return a;
    }();
    return limits;
}

int EffectiveRangeCode(const ChannelValueRecord& ch, const AutoRangeResult& autoRange)
{
    // Codes 1 and 35 carry no limit of their own, so the range found by auto-ranging replaces
    // them. Other codes pass through unchanged.
    return (ch.rangeCode == 1 || ch.rangeCode == 35) ? autoRange.rangeCode : ch.rangeCode;
}

// Codes 0 and 34 mean off; SetRangeCode leaves the axis as it was for the same two.
bool ChannelOn(const ChannelValueRecord& ch) { return ch.rangeCode != 0 && ch.rangeCode != 34; }

// The labels of one Y axis from the top value down, starting at startY. A label that would not
// lie wholly on the canvas (a trace window dragged past the plot's edge) is left out.
void DrawYLabels(CYAxis& axis, ICanvas* canvas, float labelX, float startY, float top, float bottom)
{
    const Font font = AxisLabelFont(axis.fontName, axis.fontSize);
    const ArgbColor colour = axis.Argb();
    // An empty or broken range (a probe or formula record from a file) gets no labels.
    if (!Finite(top) || !Finite(bottom) || !Finite(startY) || top == bottom) {
        return;
    }
    // The larger magnitude of the two ends decides the unit, so one exponent serves the whole axis
    // and the labels stay comparable.
    const float big = std::max(std::fabs(top), std::fabs(bottom));
    float e = 0.0f;
    std::wstring du;
    PickLabelUnit(big, axis.unit, e, du);
    axis.displayUnit = du;
    axis.displayExponent = e;
    const SizeF box = canvas->MeasureText(L"0.000", font);
    const float scale = Pow10(e);
    axis.scaledHigh = scale * top;
    axis.scaledLow = scale * bottom;
    // Labels count down from the top, so the step is kept positive: 20 to -20 gives a step of 4
    // and the labels 20, 16, 12 and so on to -20.
    const float step = std::fabs(axis.scaledHigh - axis.scaledLow) / 10.0f;
    const float pixelStep = axis.labelStrip.h / 10.0f;
    const auto height = static_cast<float>(canvas->Height());
    const auto whole = [](float v) { return std::fabs(v) < 1e9f && std::fabs(v - std::round(v)) < 1e-3f; };
    // Checking the top value and the step is enough, because a label is the top minus a whole
    // number of steps. With 20 and 4 the texts are "20" and "16"; with 1 and 0.2 they go through
    // FormatAxisValue. The tolerance of 0.001 absorbs float rounding from the scaling.
    const bool wholeTexts = axis.wholeLabels && whole(step) && whole(axis.scaledHigh);
    bool any = false;
    float lastY = 0.0f;  // bottom of the last line drawn
    for (int i = 0; i <= 10; ++i) {
        const float y = startY - box.h / 2.0f + pixelStep * static_cast<float>(i);
        // Skips rather than stops, because a first label above the canvas can be followed by lower
        // ones that fit.
        if ((any && y < lastY) || y < 0.0f || y + box.h > height) {
            continue;
        }
        const float value = axis.scaledHigh - static_cast<float>(i) * step;
        const std::wstring text = wholeTexts ? std::to_wstring(std::lround(value)) : FormatAxisValue(value);
        canvas->DrawText(text, font, colour, RectF{labelX, y, 8 * box.w, 2 * box.h});
        lastY = y + box.h;
        // The unit needs a second line, and the next label has to clear it. With a line height of
        // 12 and a first label at y = 10, lastY becomes 34, so a label at 30 is skipped and one at
        // 50 drawn. If the first label has no room beneath it, the unit is not drawn at all, since
        // any is set regardless.
        if (!any && y + 2 * box.h <= height) {
            // The unit under the first label drawn (the top one unless it is cut off); the next
            // label keeps below it.
            canvas->DrawText(du.substr(0, 7), font, colour, RectF{labelX, y + box.h, 8 * box.w, 2 * box.h});
            lastY = y + 2 * box.h;
        }
        any = true;
    }
}

// Start y, top and bottom values of a Y axis's labels (frozen cases included).
void YLabelPlacement(const CYAxis& a, float& startY, float& top, float& bottom)
{
    // On a Y axis f0 and f1 are fractions measured down from rangeMax. A range of -10 to 10 with
    // f0 = 0.25 and f1 = 0.75 has a span of 20 and shows 5 to -5.
    const float span = std::fabs(a.rangeMax - a.rangeMin);
    const RectF& s = a.labelStrip;
    if (!a.frozen) {
        // windowTop counts in strip heights, so 0.1 on a strip 300 high moves the labels down by
        // 30 pixels. Mapping applies the same shift, which keeps labels and trace together.
        startY = a.windowTop * s.h + s.y;
        top = a.rangeMax - a.f0 * span;
        bottom = a.rangeMax - a.f1 * span;
        return;
    }
    // In the frozen state the window f0 to f1 is compared with the frozen section c0 to c1. The
    // order of the tests matters: a window covering the whole section also meets the fourth
    // condition, but is handled by the third.
    const float c0 = a.frozenTop, c1 = a.frozenBottom, f0 = a.f0, f1 = a.f1;
    if (f1 < c0) {
        // No overlap: the window ends above the section, so the first label starts at the strip's
        // lower edge. In the opposite case below, the labels start one strip height higher and the
        // last lands on the upper edge.
        startY = s.y + s.h;
        top = a.rangeMax;
        bottom = a.rangeMin;
    } else if (f0 > c1) {
        startY = s.y - s.h;
        top = a.rangeMax;
        bottom = a.rangeMin;
    } else if (f0 < c0 && f1 > c0) {
        // The window crosses the section's top. With c0 = 0.25, f0 = 0, f1 = 0.5 and a strip 400
        // high at y = 0, rangeMax is placed at 0.25 * 400 / 0.5 = 200. The divisor cannot be zero
        // here, since f0 < c0 < f1.
        startY = (c0 - f0) * s.h / (f1 - f0) + s.y;
        top = a.rangeMax;
        bottom = a.rangeMax - (f1 - f0) * span;
    } else if (f0 < c1 && f1 > c1) {
        // The window crosses the section's bottom. With c1 = 0.75, f0 = 0.5, f1 = 1 and the same
        // strip, the start is -200, so the eleventh label, rangeMin, falls at 200.
        startY = (c1 - f1) * s.h / (f1 - f0) + s.y;
        top = a.rangeMin + (f1 - f0) * span;
        bottom = a.rangeMin;
    } else {
        // A window inside the section keeps the strip's own position, and its values are measured
        // up from rangeMin at c1. For c1 = 0.75, f0 = 0.3 and f1 = 0.7 they run from 0.45 down to
        // 0.05 of the span above rangeMin.
        startY = s.y;
        top = a.rangeMin + (c1 - f0) * span;
        bottom = a.rangeMin + (c1 - f1) * span;
    }
}

} // namespace

std::wstring FormatAxisValue(float value)
{
    // Keeps four digits in view: 5.25 gives "5.250", 12.5 gives "12.50" and 250 gives "250.0". The
    // thresholds lie just under 10 and 100, so a 9.99999 left by rounding prints as "10.00" and
    // not "10.000".
    const float m = std::fabs(value);
    return Fixed(value, m > 99.9999f ? 1 : (m > 9.9999f ? 2 : 3));
}

float YLabelColumnWidth(float labelTextWidth) { return labelTextWidth + 1.0f + kRulerHandleRoom; }

float XEndLabelWidth(const FloatRange& shown, const std::function<float(const std::wstring&)>& textWidth)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(shown.hi));
    // Both ends are measured because the sign can make the lower one wider, as "-10.00" is against
    // "10.00". The upper end is also measured with two fixed decimals, which is longer than the
    // axis format from 100 upwards.
    return std::max({textWidth(std::wstring(text, text + std::strlen(text))), textWidth(FormatAxisValue(shown.lo)),
                     textWidth(FormatAxisValue(shown.hi))});
}

Font AxisLabelFont(const std::wstring& family, int pixelSize)
{
    Font f;
    // The stored default family is rarely installed here; the kit's sans stands in for it.
    if (!family.empty() && family != L"宋体") {
        f.family = family;
    }
    // LoadDescriptor takes sizes unchecked, so zero or a negative value falls back to 10 pixels
    // here.
    f.pixelSize = static_cast<float>(pixelSize > 0 ? pixelSize : 10);
    return f;
}

// ---- CAxis

CAxis::CAxis() = default;
CAxis::~CAxis() { dataBlock = nullptr; }

int CAxis::Draw(ICanvas*) { return 0; }

ArgbColor CAxis::Argb() const
{
    // Passes the colour bytes lowest first after a fixed alpha: 0x00332211 supplies 0x11, 0x22 and
    // 0x33. The top byte is ignored, so labels are opaque.
    return MakeArgb(0xFF, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void CAxis::SaveDescriptor(AxisDescriptor& out) const
{
    // LoadDescriptor must mirror this list. The zoom fractions, window position and frozen state
    // are not part of it and survive a load unchanged.
    out.unit = unit;
    out.rangeMin = rangeMin;
    out.rangeMax = rangeMax;
    out.visible = visible;
    out.fontName = fontName;
    out.fontSize = fontSize;
    out.sourceId = sourceId;
    out.colour = static_cast<int32_t>(colour);
}

void CAxis::LoadDescriptor(const AxisDescriptor& in)
{
    // Nothing is checked here; the drawing code is what rejects an empty or non-finite range.
    unit = in.unit;
    rangeMin = in.rangeMin;
    rangeMax = in.rangeMax;
    visible = in.visible;
    fontName = in.fontName;
    fontSize = in.fontSize;
    sourceId = in.sourceId;
    colour = static_cast<uint32_t>(in.colour);
}

std::wstring CAxis::GetSourceName() const
{
    static const wchar_t* const names[] = {L"T",     L"F",     L"A",      L"B",      L"C",      L"D",     L"RA",
                                           L"RB",    L"RC",    L"RD",     L"A+B",    L"A-B",    L"A*B",   L"A/B",
                                           L"A^B",   L"sqr(A)", L"abs(A)", L"sin(A)", L"cos(A)", L"tan(A)"};
    // The id is the index into the table, so the order of the names is fixed: 10 to 16 are the
    // operations that SetMathRange switches on. Other ids use the name held by the axis.
    if (sourceId >= 0 && sourceId < 20) {
        return names[sourceId];
    }
    return sourceName;
}

std::wstring CAxis::GetSourceName()
{
    if (sourceId >= 0 && sourceId < 20) {
        // as_const selects the const overload; without it this method would call itself without
        // end. The name is also stored, so it remains if sourceId later leaves the table.
        sourceName = std::as_const(*this).GetSourceName();
    }
    return sourceName;
}

FloatRange CAxis::GetVisibleRange() const
{
    const float span = std::fabs(rangeMax - rangeMin);
    // Horizontal fractions run up from rangeMin, vertical ones down from rangeMax. For a range of
    // 0 to 10 with f0 = 0.2 and f1 = 0.5 the first gives 2 to 5 and the second 5 to 8.
    if (orientation == 0) {
        return {rangeMin + span * f0, rangeMin + span * f1};
    }
    if (orientation == 1) {
        return {rangeMax - span * f1, rangeMax - span * f0};
    }
    return {0.0f, 0.0f};
}

int CAxis::RefreshScale() { return RefreshScale(GetScopeStateStore()); }

int CAxis::RefreshScale(const ScopeStateStore& store)
{
    // Time and frequency sources are settled first and return early; the view kind matters only
    // for the rest. A combination that matches no branch keeps its former range and unit.
    const int32_t mode = store.GetSection<STORE_DISPLAY_MODE>();
    // A maximum in base units shown with the largest unit that keeps it at 1 or above.
    struct Step { float below; float factor; const wchar_t* unit; };
    auto scaleTo = [this](float m, std::initializer_list<Step> steps, const wchar_t* baseUnit) {
        // The first match wins, so steps must be listed with rising limits. For seconds, 0.0002
        // passes the 1e-6 step, stops at 0.001 and becomes 200 µs. rangeMin is not touched, so the
        // caller has to set it.
        for (const Step& st : steps) {
            if (m < st.below) {
                rangeMax = m * st.factor;
                unit = st.unit;
                return;
            }
        }
        rangeMax = m;
        unit = baseUnit;
    };
    auto seconds = [&](float m) { scaleTo(m, {{1e-6f, 1e9f, L"ns"}, {0.001f, 1e6f, L"\u00B5s"}, {1.0f, 1000.0f, L"ms"}}, L"s"); };
    if (sourceId == CH_TIME) {
        if (mode == MODE_FREQUENCY) {
            const FftSettings fft = store.GetSection<STORE_FFT_SETTINGS>();
            rangeMin = 0.0f;
            seconds(TimeBaseScaleValue(fft.rangeIndex, fft.points));
        } else if (mode == MODE_DIGITAL) {
            const DigitalOptions opt = store.GetSection<STORE_DIGITAL_OPTIONS>();
            rangeMin = 0.0f;
            // A negative sample limit counts as zero, so the time span cannot turn negative. For
            // example, 1000 samples at a rate of 1000000 give 0.001 s, shown as 1 ms.
            const int32_t limit = std::max<int32_t>(opt.sampleLimit, 0);
            seconds(static_cast<float>(static_cast<double>(limit) / DigitalSampleRate(opt.sampleRateIndex)));
        } else {
            SetTimeBase(store.GetSection<STORE_CHANNELS>()[0].timeBaseIndex);
        }
        return 0;
    }
    if (sourceId == CH_FREQUENCY) {
        if (mode != MODE_SCOPE) {
            SetFftSpan(store.GetSection<STORE_FFT_SETTINGS>().rangeIndex);
            return 0;
        }
        const ChannelSettings ch = store.GetSection<STORE_CHANNELS>();
        // True once both channels of either pair, A with B or C with D, are on; A together with C
        // does not count.
        const bool paired = (ChannelOn(ch[0]) && ChannelOn(ch[1])) || (ChannelOn(ch[2]) && ChannelOn(ch[3]));
        rangeMin = 0.0f;
        // The value arrives in MHz, so smaller units need larger factors: 0.05 becomes 50 kHz and
        // 0.0005 becomes 500 Hz.
        scaleTo(NyquistFrequencyMHz(ch[0].timeBaseIndex, paired), {{0.001f, 1e6f, L"Hz"}, {1.0f, 1000.0f, L"kHz"}}, L"MHz");
        return 0;
    }
    if (viewKind == VIEW_KIND_SCOPE) {
        const ChannelSettings ch = store.GetSection<STORE_CHANNELS>();
        const AutoRangeResults ar = store.GetSection<STORE_AUTO_RANGE>();
        if (sourceId >= CH_A && sourceId <= CH_D) {
            const int c = sourceId - CH_A;
            SetRangeCode(EffectiveRangeCode(ch[c], ar[c]), ch[c].probeIndex, false, &store);
        } else if (sourceId >= CH_FIRST_NEGATED && sourceId < CH_FIRST_OPERATION) {
            const int c = sourceId - CH_FIRST_NEGATED;
            SetRangeCode(EffectiveRangeCode(ch[c], ar[c]), ch[c].probeIndex, true, &store);
        } else if (sourceId >= CH_FIRST_OPERATION && sourceId < CH_FIRST_FORMULA) {
            // Operations combine the first two channels, whichever channels are switched on.
            SetMathRange(EffectiveRangeCode(ch[0], ar[0]), ch[0].probeIndex, EffectiveRangeCode(ch[1], ar[1]),
                         ch[1].probeIndex, &store);
        }
    } else if (viewKind == VIEW_KIND_SPECTRUM) {
        const FftSettings fft = store.GetSection<STORE_FFT_SETTINGS>();
        // The spectrum branch changes the unit alone; the numeric range stays as it was.
        if (fft.yUnit >= 0 && fft.yUnit <= 3) {
            SetFftUnit(fft.yUnit);
        }
    }
    return 0;
}

void CAxis::SetTimeBase(int index)
{
    // The minimum is reset even for an index outside the table, while maximum and unit then keep
    // their old values.
    rangeMin = 0.0f;
    static const float maxima[] = {1,   2,   5,   10,  20,   50,   100,  200,  500,  1,    2,
                                   5,   10,  20,  50,  100,  200,  500,  1,    2,    5,    10,
                                   20,  50,  100, 200, 500,  1000, 2000, 5000, 10000};
    if (index < 0 || index > 30) {
        return;
    }
    rangeMax = maxima[index];
    // The split must follow the table, where the count restarts at 1 at indices 9 and 18: index 8
    // is 500 µs, 9 is 1 ms, 17 is 500 ms and 18 is 1 s.
    unit = index <= 8 ? L"\u00B5s" : (index <= 17 ? L"ms" : L"s");
}

void CAxis::SetFftSpan(int index)
{
    rangeMin = 0.0f;
    const int32_t hertz = FftSpanHz(index);
    // A span that is not positive leaves maximum and unit as they were.
    if (hertz <= 0) {
        return;
    }
    const FrequencyInUnit span = SplitFrequency(hertz);
    rangeMax = span.value;
    unit = span.unit;
}

void CAxis::SetFftUnit(int index)
{
    static const wchar_t* const units[] = {L"dBV", L"dBu", L"dBm", L"dB"};
    if (index >= 0 && index <= 3) {
        unit = units[index];
    }
}

void CAxis::SetRangeCode(int code, int probeIndex, bool negate, const ScopeStateStore* store)
{
    // An off channel returns before anything is written, so the axis keeps its last range and
    // unit.
    if (code == 0 || code == 34) {
        return;
    }
    // Fallback for a code in neither table, such as an auto-range code that was not resolved: -20
    // to 20 V.
    float a = 20.0f;
    unit = L"V";
    if (code >= 2 && code <= 33) {
        a = RangeLimits()[code];
    } else if (code >= 36 && code <= 46) {
        a = RangeLimits()[code];
        unit = L"A";
    }
    rangeMin = -a;
    rangeMax = a;
    if (probeIndex > 11 && store) {
        if (const UserProbeEntry* probe = store->FindUserProbe(probeIndex)) {
            const float factor = ProbeFactor(probe->baseKind);
            // The probe turns the symmetric range into its own unit and shifts it. Limits of ±20
            // with gradient 10, factor 1 and offset 5 become -195 to 205. Without a store, or when
            // the probe is not found, the plain range stands.
            rangeMin = rangeMin * probe->gradient / factor + probe->offset;
            rangeMax = rangeMax * probe->gradient / factor + probe->offset;
            unit = probe->unit;
            // A negative gradient turns the span over: keep minimum below maximum.
            if (rangeMin > rangeMax) {
                std::swap(rangeMin, rangeMax);
            }
        }
    }
    // Runs after the probe conversion, so the offset is mirrored too: -195 to 205 becomes -205 to
    // 195. The ends swap roles, which keeps the minimum below the maximum.
    if (negate) {
        const float lo = rangeMin;
        rangeMin = -rangeMax;
        rangeMax = -lo;
    }
}

void CAxis::SetMathRange(int codeA, int probeA, int codeB, int probeB, const ScopeStateStore* store)
{
    CAxis a, b;
    // The temporary axes need a valid orientation, because GetVisibleRange returns 0 to 0 for
    // anything but 0 and 1.
    a.orientation = b.orientation = orientation;
    a.SetRangeCode(codeA, probeA, false, store);
    b.SetRangeCode(codeB, probeB, false, store);
    const FloatRange ra = a.GetVisibleRange(), rb = b.GetVisibleRange();
    const float la = ra.lo, ha = ra.hi, lb = rb.lo, hb = rb.hi;
    const std::wstring ua = a.unit, ub = b.unit;
    switch (sourceId) {
    case 10:
        rangeMax = hb + ha;
        rangeMin = lb + la;
        unit = ua == ub ? ua : L"?";
        break;
    case 11:
        // The extremes of a difference pair opposite ends: A of ±5 and B of ±2 give 5 - (-2) = 7
        // and -7. As with the sum, differing units leave "?".
        rangeMax = ha - lb;
        rangeMin = la - hb;
        unit = ua == ub ? ua : L"?";
        break;
    case 12: {
        // B's larger magnitude scales both ends of A, so ±5 times ±2 gives ±10.
        const float m = std::max(std::fabs(hb), std::fabs(lb));
        rangeMax = ha * m;
        rangeMin = la * m;
        unit = L"?";
        break;
    }
    case 13: {
        // Divides by the smaller magnitude among B's ends. If that is zero the quotient is
        // infinite or not a number, and A's own limit is used instead.
        const float m = std::min(std::fabs(hb), std::fabs(lb));
        const float hi = ha / m, lo = la / m;
        rangeMax = std::isfinite(hi) ? hi : ha;
        rangeMin = std::isfinite(lo) ? lo : la;
        unit = L"?";
        break;
    }
    case 14: {
        const float m = std::max(std::fabs(ha), std::fabs(la));
        float p = 1.0f;
        // A base below 1 grows with a falling exponent, so the lowest one gives the peak: 0.5 to
        // the power -2 is 4. Above 1 the highest exponent does, and at exactly 1 the result stays
        // 1. An overflow is capped, which keeps the range finite.
        if (m < 1.0f) p = std::pow(m, lb);
        else if (m > 1.0f) p = std::pow(m, hb);
        if (!std::isfinite(p)) p = 1.7014117e38f;
        rangeMax = p;
        rangeMin = -p;
        unit = L"?";
        break;
    }
    case 15:
        rangeMax = std::sqrt(ha);
        rangeMin = -rangeMax;
        unit = ua;
        break;
    case 16:
        rangeMax = ha;
        rangeMin = la;
        unit = ua;
        break;
    default:
        rangeMax = 1.0f;
        rangeMin = -1.0f;
        unit = L"?";
        break;
    }
}

// ---- CXAxis

CXAxis::CXAxis()
{
    orientation = 0;
    sourceId = CH_TIME;
    divisionCount = 10;
}

int CXAxis::Draw(ICanvas* canvas)
{
    if (!canvas) {
        return 0;
    }
    const Font font = AxisLabelFont(fontName, fontSize);
    const ArgbColor argb = Argb();
    const FloatRange r = GetVisibleRange();
    if (!Finite(r.lo) || !Finite(r.hi) || r.lo == r.hi) {
        return 0;
    }
    const float big = std::max(std::fabs(r.lo), std::fabs(r.hi));
    float e = 0.0f;
    std::wstring du = unit;
    // RefreshScale has already fitted the unit for time and frequency, so a second prefix would
    // scale them twice; their exponent stays 0.
    if (sourceId != CH_TIME && sourceId != CH_FREQUENCY) {
        PickLabelUnit(big, unit, e, du);
    }
    displayUnit = du;
    displayExponent = e;
    const SizeF box = canvas->MeasureText(L"0.000", font);
    const float scale = Pow10(e);
    scaledLow = scale * r.lo;
    scaledHigh = scale * r.hi;
    const float step = std::fabs(scaledHigh - scaledLow) / 10.0f;
    const float pixelStep = labelStrip.w / 10.0f;
    const auto width = static_cast<float>(canvas->Width());
    // Centred on its tick: a layout box of four label widths around it, moved in from the
    // canvas's edges as far as the text needs to stay whole. A label that would touch the last
    // one drawn is left out, so a narrow strip shows fewer labels instead of overprinting.
    auto centre = [&](const std::wstring& text, float x, float& half) {
        // On a canvas 200 wide, a text 30 wide is centred at 15 for a tick at 0 and at 185 for a
        // tick at 200. The half width goes back to the caller for the overlap test.
        half = canvas->MeasureText(text, font).w / 2.0f;
        return std::min(std::max(x, half), width - half);
    };
    auto draw = [&](const std::wstring& text, float x, float y) {
        canvas->DrawText(text, font, argb, RectF{x - 2 * box.w, y, 4 * box.w, 2 * box.h},
                         TextFormat{TextAlign::Center, TextAlign::Near});
    };
    float lastX = 0.0f, lastRight = 0.0f;
    for (int i = 0; i <= 10; ++i) {
        const float tick = labelStrip.x + pixelStep * static_cast<float>(i);
        const std::wstring text = FormatAxisValue(scaledLow + static_cast<float>(i) * step);
        float half = 0.0f;
        const float x = centre(text, tick, half);
        // The first label is exempt, so the unit beneath it is drawn too. With texts 30 wide and
        // ticks 20 apart from 0, the first ends at 30; ticks 20 and 40 are skipped, and the one at
        // 60 starts at 45 and is drawn.
        if (i > 0 && (tick < lastX + box.w || x - half < lastRight + 2.0f)) {
            continue;
        }
        draw(text, x, 0.0f);
        if (i == 0) {
            float unitHalf = 0.0f;
            draw(du, centre(du, tick, unitHalf), box.h);
        }
        lastX = tick;
        lastRight = x + half;
    }
    return 0;
}

// ---- CYAxis

CYAxis::CYAxis() : CYAxis(CH_A) {}

CYAxis::CYAxis(int id)
{
    orientation = 1;
    divisionCount = 10;
    sourceId = id;
    // Called for its side effect: it fills sourceName from the table for an id below 20.
    GetSourceName();
}

int CYAxis::Draw(ICanvas* canvas)
{
    if (!canvas || !visible) {
        return 0;
    }
    float startY = 0, top = 0, bottom = 0;
    YLabelPlacement(*this, startY, top, bottom);
    DrawYLabels(*this, canvas, labelStrip.x + kYLabelInset, startY, top, bottom);
    return 0;
}

VerticalMapping CYAxis::Mapping(float H) const
{
    VerticalMapping m;
    const FloatRange r = GetVisibleRange();
    const float span = std::fabs(r.hi - r.lo);
    // The negated comparisons also catch NaN, which a plain "<= 0" would let through.
    if (!(span > 0.0f) || !std::isfinite(span) || !Finite(r.lo) || !(H > 0.0f) || !Finite(H)) {
        return m;
    }
    // Pixels grow downwards, so the scale is negative. For -10 to 10 on a height of 400, unzoomed
    // and unshifted, it is -20 and the offset 200, which puts 10 at pixel 0 and -10 at 400.
    m.scale = -H / span;
    if (!frozen) {
        m.offset = H * (1.0f + windowTop) - r.lo * m.scale;
    } else {
        // When frozen, windowTop is ignored and the trace is anchored by frozenTop: with a full
        // span of 20 and frozenTop 0.25, the value 5 above the visible minimum falls on pixel H.
        const float d = std::fabs(rangeMax - rangeMin) * frozenTop;
        m.offset = H - (r.lo + d) * m.scale;
    }
    m.valid = std::isfinite(m.scale) && std::isfinite(m.offset);
    return m;
}

float VerticalMapping::ValueToPixel(float v) const
{
    return valid ? offset + scale * v : std::numeric_limits<float>::quiet_NaN();
}

float VerticalMapping::PixelToValue(float y) const
{
    return valid ? (y - offset) / scale : std::numeric_limits<float>::quiet_NaN();
}

FloatRange CYAxis::DisplayedRange(float H) const
{
    const VerticalMapping m = Mapping(H);
    const float k = Pow10(displayExponent);
    // The lower end is read at pixel H and the upper at 0, because y runs downwards. An invalid
    // mapping yields NaN for both.
    return {m.PixelToValue(H) * k, m.PixelToValue(0.0f) * k};
}

// ---- painters

void DrawYAxisLabels(CYAxis& axis, ICanvas* canvas, RectF strip)
{
    if (!canvas || !axis.visible) {
        return;
    }
    float startY = 0, top = 0, bottom = 0;
    YLabelPlacement(axis, startY, top, bottom);
    // Subtracting strip.x makes the x position relative to a canvas that begins at the strip; the
    // vertical placement is the same as in CYAxis::Draw.
    DrawYLabels(axis, canvas, axis.labelStrip.x + kYLabelInset - strip.x, startY, top, bottom);
}

void DrawGraticule(ICanvas* canvas, const GridGeometry& g, bool bottomLine)
{
    if (!canvas) {
        return;
    }
    const Pen light{0xFFDCDCDC, 1.0f};
    const Pen dark{0xFF808080, 2.0f};
    const float w = g.plot.w, h = g.plot.h;
    for (int i = 0; i <= 10; ++i) {
        // Lines after the first move back one pixel so that the last stays inside: ten divisions
        // of 50 end at 499, not 500.
        const float x = i == 0 ? 0.0f : static_cast<float>(i) * g.divisionWidth - 1.0f;
        canvas->DrawLine(light, {x, 0}, {x, h});
    }
    for (int j = 0; j <= 10; ++j) {
        const float y = j == 0 ? 0.0f : static_cast<float>(j) * g.divisionHeight - 1.0f;
        canvas->DrawLine(light, {0, y}, {w, y});
    }
    // Drawn after the light lines so that it covers the lowest of them.
    if (bottomLine) {
        canvas->DrawLine(dark, {0, h - 1}, {w, h - 1});
    }
    // The short centre ticks reach three pixels either way, cut to whole pixels: a width of 500
    // gives 247 to 253.
    const float cx0 = std::trunc(w / 2 - 3), cx1 = std::trunc(w / 2 + 3);
    const float cy0 = std::trunc(h / 2 - 3), cy1 = std::trunc(h / 2 + 3);
    // Five ticks to a division over ten divisions would put number 50 on the far border; the ticks
    // stop at 48, short of it.
    for (int k = 1; k <= 48; ++k) {
        const float y = static_cast<float>(k) * g.divisionHeight / 5.0f;
        canvas->DrawLine(light, {cx0, y}, {cx1, y});
        const float x = static_cast<float>(k) * g.divisionWidth / 5.0f;
        canvas->DrawLine(light, {x, cy0}, {x, cy1});
    }
}

void DrawGridFrame(ICanvas* canvas, const GridGeometry& g, bool darkBottom)
{
    if (!canvas) {
        return;
    }
    const Pen light{0xFFDCDCDC, 2.0f};
    const Pen dark{0xFF808080, 2.0f};
    const float w = g.plot.w, h = g.plot.h;
    // The frame lies on the plot's edges themselves, without the one-pixel inset of DrawGraticule.
    // The sides come last, so at the lower corners they cover the ends of a dark bottom line.
    canvas->DrawLine(light, {w, 0}, {0, 0});
    canvas->DrawLine(darkBottom ? dark : light, {w, h}, {0, h});
    canvas->DrawLine(light, {0, h}, {0, 0});
    canvas->DrawLine(light, {w, h}, {w, 0});
}

} // namespace Tessaryn::UI
