#include "views/SpectrumViewModel.h"

#include "core/NumericConversions.h"
#include "views/ScaleWnd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Tessaryn::UI {

SpectrumLayout LayoutPlot(float W, float windowHeight, float panelHeight, int shown, const SpectrumTextMeasures& t)
{
    SpectrumLayout out;
    const float H = windowHeight - panelHeight;
    const float L = t.labelWidth;
    const float T = t.textHeight;
    const float stripHeight = std::max(0.0f, H - 3.5f * T);
    int left = 0, right = 1;
    for (int i = 0; i < shown; ++i) {
        if (i % 2 == 0)
            out.yStrips.push_back(RectF{L * float(left++) + 2.0f, T / 2, L, stripHeight});
        else
            out.yStrips.push_back(RectF{W - float(right++) * L, T / 2, L, stripHeight});
    }
    if (shown > 0) {
        out.plot.x = std::ceil(float(shown) / 2.0f) * L + 2.0f;
        out.plot.w = W - (shown == 1 ? 1.5f * L : float(shown) * L) - 2.0f;
    } else {
        out.plot.x = t.lastXLabelWidth / 2;
        out.plot.w = W - t.lastXLabelWidth;
    }
    out.plot.y = T / 2;
    out.plot.h = stripHeight;
    out.plot.w = std::max(0.0f, out.plot.w);
    out.xStrip = RectF{out.plot.x, out.plot.y + out.plot.h + T / 2, out.plot.w, 2.5f * T};
    out.cellHeight = out.plot.h / 10;
    out.cellWidth = out.plot.w / 10;
    return out;
}

float SpectrumAxisRange::NiceStep(float value)
{
    if (!(value > 0.0f) || !std::isfinite(value))
        return 1.0f;
    const double decade = std::pow(10.0, std::floor(std::log10(double(value))));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * decade >= double(value) * (1.0 - 1e-6))
            return float(m * decade);
    }
    return float(10.0 * decade);
}

FloatRange SpectrumAxisRange::Fit(float floor, float peak, float minimumStep)
{
    const double span = double(peak) - double(floor);
    // At least the minimum division, else a hundredth of the peak's size (so a flat spectrum
    // still gets divisions, and a linear one no more labels than it can show).
    const double least = minimumStep > 0.0f ? minimumStep : std::max(std::fabs(double(peak)), 1e-9) / 100.0;
    double step = NiceStep(float(std::max(span / kDivisions, least)));
    for (int widen = 0; widen < 4; ++widen) {
        // The top is the first whole division at or above the peak (a peak on a division by
        // rounding keeps it).
        const double top = std::ceil(double(peak) / step - 1e-4) * step;
        const double bottom = top - kDivisions * step;
        if (bottom <= double(floor) || widen == 3)
            return FloatRange{float(bottom), float(top)};
        step = NiceStep(float(step * 1.01));  // the next 1, 2 or 5
    }
    return FloatRange{};
}

FloatRange SpectrumAxisRange::Update(float floor, float peak)
{
    if (!std::isfinite(floor) || !std::isfinite(peak))
        return shown_;
    floor = std::min(floor, peak);
    // A range that leaves half a division of room above the peak and below the floor, so that
    // the frame-to-frame wobble of a steady signal stays inside it.
    const FloatRange tight = Fit(floor, peak, minimumStep_);
    const float room = (tight.hi - tight.lo) / kDivisions / 2.0f;
    const FloatRange wanted = Fit(floor - room, peak + room, minimumStep_);
    if (!valid_ || peak > shown_.hi || floor < shown_.lo) {
        valid_ = true;
        shown_ = wanted;
        narrowerRun_ = 0;
        return shown_;
    }
    const bool narrower = wanted.hi <= shown_.hi && wanted.lo >= shown_.lo &&
                          (wanted.hi != shown_.hi || wanted.lo != shown_.lo);
    narrowerRun_ = narrower ? narrowerRun_ + 1 : 0;
    if (narrowerRun_ >= kFramesToNarrow) {
        shown_ = wanted;
        narrowerRun_ = 0;
    }
    return shown_;
}

SpectrumLevels MeasureSpectrumLevels(const float* values, int count)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    SpectrumLevels out{nan, nan};
    if (!values || count <= 0)
        return out;
    // The floor from at most a few thousand bins, evenly spread: plenty for a percentile.
    constexpr int kSampled = 4096;
    const int stride = std::max(1, count / kSampled);
    std::vector<float> sampled;
    sampled.reserve(std::size_t(std::min(count, 2 * kSampled)));
    float peak = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i) {
        const float v = values[i];
        if (!std::isfinite(v))
            continue;
        peak = std::max(peak, v);
        if (i % stride == 0)
            sampled.push_back(v);
    }
    if (sampled.empty())
        return out;
    // The tenth percentile: below nearly all of the noise, above its deepest notches.
    const auto nth = sampled.begin() + std::ptrdiff_t(sampled.size() / 10);
    std::nth_element(sampled.begin(), nth, sampled.end());
    out.floor = *nth;
    out.peak = peak;
    return out;
}

BinSlice SliceBins(int count, float x0, float x1)
{
    BinSlice s;
    if (count <= 1)
        return s;
    s.half = count / 2;
    const auto clampFraction = [](float f, float fallback) { return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : fallback; };
    x0 = clampFraction(x0, 0.0f);
    x1 = clampFraction(x1, 1.0f);
    if (x1 < x0)
        std::swap(x0, x1);
    s.first = std::min(int(std::floor(float(s.half) * x0)), s.half - 1);
    const int last = std::min(int(std::floor(float(s.half) * x1)), s.half);
    s.count = std::max(last - s.first, 1);
    s.valid = true;
    return s;
}

VerticalMapping SpectrumMapping(const CYAxis& axis, float P)
{
    const VerticalMapping m = axis.Mapping(P);
    if (m.valid || !(P > 0.0f) || !std::isfinite(P))
        return m;
    const FloatRange r = axis.GetVisibleRange();
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi) || r.lo != r.hi)
        return m;
    // A silent input gives zeros in every unit: a span of 1 about the value.
    CYAxis flat = axis;
    flat.rangeMin = r.lo - 0.5f;
    flat.rangeMax = r.lo + 0.5f;
    flat.f0 = 0.0f;
    flat.f1 = 1.0f;
    return flat.Mapping(P);
}

std::vector<FloatPoint> SpectrumCurvePoints(const CYAxis& axis, const float* values, int count, float plotWidth,
                                            float plotHeight, CurveForm form)
{
    std::vector<FloatPoint> points;
    if (!values || count <= 0 || !(plotWidth > 0.0f) || !(plotHeight > 0.0f))
        return points;
    const VerticalMapping m = SpectrumMapping(axis, plotHeight);
    if (!m.valid)
        return points;
    const auto y = [&](float v) { return std::clamp(m.ValueToPixel(v), -2.0f * plotHeight, 3.0f * plotHeight); };
    if (count == 1) {
        if (form == CurveForm::Live && std::isfinite(values[0]))
            points = {{0.0f, y(values[0])}, {plotWidth, y(values[0])}};
        return points;
    }
    const float step = plotWidth / float(form == CurveForm::Live ? count - 1 : count);
    const float limit = 2.0f * plotWidth;
    const auto every = [&] {
        points.clear();
        points.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            if (std::isfinite(values[i]))
                points.push_back({step * float(i), y(values[i])});
        return points;
    };
    if (float(count) <= limit)
        return every();
    // More than two points per pixel column: reduced per column as the values are mapped (the
    // same points CompressPixelColumns keeps), so that no point array of the whole spectrum
    // is made.
    points.reserve(std::size_t(4.0f * plotWidth + 8.0f));
    std::array<FloatPoint, 4> run{};
    int runLength = 0, column = 0;
    FloatPoint hi{}, lo{}, last{};
    const auto flush = [&] {
        if (runLength <= 4) {
            points.insert(points.end(), run.begin(), run.begin() + runLength);
        } else {
            const float c = float(column);
            points.push_back({c, run[0].y});
            points.push_back({c, hi.y});
            points.push_back({c, lo.y});
            points.push_back({c, last.y});
        }
    };
    int finite = 0;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            continue;
        ++finite;
        const FloatPoint p{step * float(i), y(values[i])};
        const int c = TruncateSaturate<int>(p.x);
        if (runLength > 0 && c != column) {
            flush();
            runLength = 0;
        }
        if (runLength == 0) {
            column = c;
            hi = lo = p;
        } else {
            if (p.y > hi.y) hi = p;
            if (p.y < lo.y) lo = p;
        }
        if (runLength < 4)
            run[std::size_t(runLength)] = p;
        last = p;
        ++runLength;
    }
    if (runLength > 0)
        flush();
    // So many values were not finite that the rest fit unreduced.
    return float(finite) <= limit ? every() : points;
}

Kit::RECT ReadoutRect(const RectF& plot, int rows)
{
    const int x = int(plot.x + (plot.w - float(kReadoutWidth)) / 2.0f), y = int(plot.y);
    return Kit::RECT{x, y, x + kReadoutWidth, y + ReadoutHeight(rows)};
}

Kit::RECT FittedReadoutRect(const Kit::RECT& current, int rows, int windowWidth, int windowHeight)
{
    const int h = ReadoutHeight(rows);
    if (current.top + h > windowHeight)
        return Kit::RECT{windowWidth - kReadoutWidth, windowHeight - h, windowWidth, windowHeight};
    return Kit::RECT{current.left, current.top, current.left + kReadoutWidth, current.top + h};
}

Kit::RECT ZoomWindowRect(const RectF& plot)
{
    const int side = int(std::max(0.0f, std::min(plot.h, 200.0f)));
    const int right = int(plot.x + plot.w), bottom = int(plot.y + plot.h);
    return Kit::RECT{right - side, bottom - side, right, bottom};
}

WaveBlock OverviewBlock(const float* values, int count, int maxPoints)
{
    if (!values || count <= 0 || maxPoints <= 0)
        return WaveBlock{};
    const int n = std::min(count, maxPoints);
    WaveBlock block = WaveBlock::Allocate(n);
    block.filled = n;
    float* out = block.Data();
    for (int i = 0; i < n; ++i) {
        // Bins [first, last) of point i.
        const int first = int(std::int64_t(i) * count / n), last = int(std::int64_t(i + 1) * count / n);
        float top = -std::numeric_limits<float>::infinity();
        for (int k = first; k < std::max(last, first + 1); ++k)
            if (std::isfinite(values[k]))
                top = std::max(top, values[k]);
        out[i] = std::isfinite(top) ? top : std::numeric_limits<float>::quiet_NaN();
    }
    return block;
}

int ToolStateOnDown(int state)
{
    const int tool = state > kMouseToolReleased ? state - kMouseToolReleased : state;
    if (tool >= TOOL_SELECT && tool <= TOOL_WINDOW_ZOOM && (state == tool || state == tool + kMouseToolReleased))
        return tool + kMouseToolPressed;
    return state;
}

int ToolStateOnMove(int state)
{
    if (state < 6 || state > 15)
        return state;
    const int tool = state > kMouseToolDragging ? state - kMouseToolDragging : state - kMouseToolPressed;
    // The select tool's drag (cursors, axis windows) and the other tools' drags.
    return tool + kMouseToolDragging;
}

int ToolStateOnUp(int state)
{
    if (state < 6 || state > 15)
        return state;  // no press of this view: the tool stays as it is
    const int tool = state > kMouseToolDragging ? state - kMouseToolDragging : state - kMouseToolPressed;
    return tool + kMouseToolReleased;
}

Kit::CMenu BuildSpectrumMenu(const std::vector<AxisMenuEntry>& axes, const ViewCounts& counts, int viewKind,
                             const PromptTextFn& text)
{
    Kit::CMenu menu;
    Kit::CMenu add;
    add.AppendMenu(Kit::MF_STRING, CMD_ADD_SCOPE_VIEW, text(1126));
    add.AppendMenu(Kit::MF_STRING, CMD_ADD_SPECTRUM_VIEW, text(1127));
    menu.AppendSubMenu(std::move(add), text(1120));
    Kit::CMenu channels;
    for (std::size_t i = 0; i < axes.size() && CMD_AXIS_FIRST + i <= CMD_AXIS_LAST; ++i)
        channels.AppendMenu(Kit::MF_STRING | (axes[i].flags & Kit::MF_CHECKED), Kit::UINT(CMD_AXIS_FIRST + i),
                            axes[i].name);
    menu.AppendSubMenu(std::move(channels), text(1122));
    if (!(viewKind == counts.displayMode && counts.spectrumViews == 1))
        menu.AppendMenu(Kit::MF_STRING, CMD_CLOSE_VIEW, text(1121));
    return menu;
}

}  // namespace Tessaryn::UI
