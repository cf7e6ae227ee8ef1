/*
 * Turns a level string into the polyline of one lane and computes the pixel geometry around it;
 * nothing here keeps state between calls. SelectLogicWindow maps the zoom fractions to a sample
 * range, ReduceLevelString writes that range as two characters per column, LogicTracePoints makes
 * two points of each pair, and CompressedLogicTrace thins them. The number of pairs carries
 * meaning: fewer than kLogicDisplayColumns means one pair per sample, otherwise a pair may stand
 * for several samples and hold an edge. The rectangles and the pointer test all start from the
 * result of ComputeLogicLayout.
 */
#include "views/DigitalWaveModel.h"

#include "core/DisplayReduction.h"
#include "core/TimeBaseTables.h"
#include "views/ScaleWnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tessaryn::UI {

namespace {

float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

} // namespace

LogicWindow SelectLogicWindow(int sampleLimit, float x0, float x1)
{
    if (sampleLimit <= 0 || std::isnan(x0) || std::isnan(x1) || x0 > x1) {
        return {};
    }
    x0 = Clamp01(x0);
    x1 = Clamp01(x1);
    const float n = static_cast<float>(sampleLimit);
    // Each product is a float before it is rounded to a sample index.
    const float a = n * x0;
    const float b = n * x1;
    // Rounding outwards keeps samples that the window only touches: 1000 samples from 0.2504 to
    // 0.2506 give 250.4 and 250.6, hence start 250, end 251 and one sample. Equal fractions that
    // fall on a whole index, such as 0.5 and 0.5, give an empty window.
    const long long start = std::max(0LL, static_cast<long long>(std::floor(a)));
    const long long end = std::min(static_cast<long long>(sampleLimit), static_cast<long long>(std::ceil(b)));
    if (end <= start) {
        return {};
    }
    return {start, end - start};
}

std::string ReduceLevelString(std::string_view levels, int sampleLimit, float x0, float x1)
{
    if (levels.empty()) {
        return {};
    }
    const LogicWindow window = SelectLogicWindow(sampleLimit, x0, x1);
    if (window.count <= 0) {
        return {};
    }
    // The part of the window the level string holds; the rest has no data.
    const long long size = static_cast<long long>(levels.size());
    // A string of 600 levels in a window of 300 from 500 holds 100 of them. If the window starts
    // past the string, held is 0 and data stays at the string's end.
    const long long held = std::clamp(size - window.start, 0LL, window.count);
    const char* data = levels.data() + std::min(window.start, size);
    auto level = [](char c) { return c == '1' ? '1' : '0'; };

    std::string out;
    if (window.count <= kLogicDisplayColumns) {
        // Each sample gives two equal characters; pairs past the held samples keep the no-data
        // mark.
        out.assign(static_cast<std::size_t>(2 * window.count), kLogicNoData);
        for (long long i = 0; i < held; ++i) {
            out[static_cast<std::size_t>(2 * i)] = out[static_cast<std::size_t>(2 * i + 1)] = level(data[i]);
        }
        return out;
    }

    out.assign(2 * kLogicDisplayColumns, kLogicNoData);
    const float step = static_cast<float>(window.count) / static_cast<float>(kLogicDisplayColumns);
    long long first = 0;
    for (int c = 0; c < kLogicDisplayColumns && first < held; ++c) {
        // Columns end at the truncated multiples of step, so a step of 2.5 ends them at 2, 5, 7
        // and 10. The last one takes the window's end directly, so that float rounding cannot drop
        // samples there.
        long long next = c + 1 == kLogicDisplayColumns ? window.count
                                                       : static_cast<long long>(static_cast<float>(c + 1) * step);
        // Gives each column at least one sample; first is below held here, so first + 1 cannot
        // pass the window's end.
        next = std::clamp(next, first + 1, window.count);
        const long long last = std::min(next, held);
        const char f = level(data[first]);
        // A column keeps its first level and whether another one follows, but not where or how
        // often: "0110" becomes "01" and "1000" becomes "10".
        bool edge;
        if (f == '1') {
            edge = std::find_if(data + first + 1, data + last, [](char ch) { return ch != '1'; }) != data + last;
        } else {
            edge = last > first + 1 && std::memchr(data + first + 1, '1', static_cast<std::size_t>(last - first - 1));
        }
        out[static_cast<std::size_t>(2 * c)] = f;
        out[static_cast<std::size_t>(2 * c + 1)] = edge ? (f == '1' ? '0' : '1') : f;
        first = next;
    }
    return out;
}

double LogicSampleRate(int sampleRateIndex) { return static_cast<double>(DigitalSampleRate(sampleRateIndex)); }

float LogicDurationMs(const DigitalOptions& options)
{
    // The product is formed in double, so a large sample count cannot overflow it. 5000 samples at
    // a rate of 1000000 give 5 ms.
    return static_cast<float>(static_cast<double>(options.sampleLimit) * 1000.0 / LogicSampleRate(options.sampleRateIndex));
}

LogicLayout ComputeLogicLayout(int width, int height)
{
    LogicLayout out;
    out.width = std::max(width, 0);
    out.height = std::max(height, 0);
    const float w = static_cast<float>(out.width);
    const float h = static_cast<float>(out.height);
    // 14 pixels are kept free on each side and 30 below. A view of 828 x 430 has a plot of 800 x
    // 400 and lanes 100 high.
    const float plotW = std::max(0.0f, w - 28.0f);
    const float plotH = std::max(0.0f, h - 30.0f);
    out.timeStrip = RectF{14.0f, h - 30.0f, plotW, 30.0f};
    out.markerStrip = RectF{0.0f, 0.0f, 14.0f, plotH};
    out.plot = RectF{14.0f, 0.0f, plotW, plotH};
    out.laneHeight = static_cast<int>(plotH * 0.25f);
    // Both sizes are cleared together, so that neither stays positive alone when there is no plot.
    if (!out.HasPlot()) {
        out.plot.w = out.plot.h = 0.0f;
    }
    return out;
}

RectF LaneMarkerBox(const LogicLayout& layout, int lane)
{
    const int l = layout.laneHeight;
    const int y = lane * l;
    int h = l - 2;
    // Lane heights are truncated, and the last box takes up the remainder: at a height of 433 the
    // lanes are 100 high and this box is 433 - 300 - 32 = 101, where the others are 98.
    if (lane == 3 && l + y + 30 <= layout.height) {
        h = layout.height - y - 32; // the last box reaches the bottom of the strip
    }
    return RectF{0.0f, static_cast<float>(y), static_cast<float>(layout.markerWidth), static_cast<float>(h)};
}

std::vector<PointF> LogicTracePoints(std::string_view display, const LogicLayout& layout, int lane)
{
    const std::size_t m = display.size() / 2;
    std::size_t shown = 0; // columns up to the first without data
    while (shown < m && display[2 * shown] != kLogicNoData) {
        ++shown;
    }
    if (shown == 0 || !layout.HasPlot()) {
        return {};
    }
    const float yLow = layout.LaneLow(lane);
    const float yHigh = layout.LaneHigh(lane);
    // The divisor is the number of all columns, including those without data, so a partly filled
    // trace keeps its time scale. A full one ends 2 pixels before the plot's right edge.
    const float dx = (layout.plot.w - 2.0f) / static_cast<float>(m);
    auto level = [&](char c) { return c == '0' ? yLow : yHigh; };
    std::vector<PointF> p(2 * shown);
    if (m < static_cast<std::size_t>(kLogicDisplayColumns)) {
        for (std::size_t j = 0; j < shown; ++j) {
            const float y = display[2 * j] == '0' && display[2 * j + 1] == '0' ? yLow : yHigh;
            const float right = static_cast<float>(j + 1) * dx;
            // Starting at the previous point's x makes a level change a vertical step at the
            // sample border. With dx 10, "0011" gives low at 0 and 10, then high at 10 and 20.
            p[2 * j] = PointF{j == 0 ? 0.0f : p[2 * j - 1].x, y};
            p[2 * j + 1] = PointF{right, y};
        }
        return p;
    }
    // Both points of the first column lie at x 0, so an edge in it is a stroke on the left border.
    p[0] = PointF{0.0f, level(display[0])};
    p[1] = PointF{0.0f, level(display[1])};
    for (std::size_t j = 1; j < shown; ++j) {
        const char a = display[2 * j];
        const char b = display[2 * j + 1];
        const float prev = p[2 * j - 1].y;
        const float prevX = p[2 * j - 1].x;
        const float right = static_cast<float>(j + 1) * dx;
        if (a == b) {
            const float y = a == '0' ? yLow : yHigh;
            if (prev == y) {
                // With no change of level the two points coincide, which keeps the fixed two
                // points per column that the indexing relies on.
                p[2 * j] = p[2 * j + 1] = PointF{right, y};
            } else {
                // The level changed between the columns, so the stroke stands at the border where
                // the last one ended.
                p[2 * j] = PointF{prevX, y};
                p[2 * j + 1] = PointF{right, y};
            }
        } else {
            // An edge inside the column: a vertical stroke from where the trace was.
            const float other = prev == yHigh ? yLow : yHigh;
            p[2 * j] = PointF{right, prev};
            p[2 * j + 1] = PointF{right, other};
        }
    }
    return p;
}

std::vector<PointF> CompressedLogicTrace(std::string_view display, const LogicLayout& layout, int lane)
{
    std::vector<PointF> points = LogicTracePoints(display, layout, lane);
    if (points.size() < 5) {
        return points;
    }
    // CompressPixelColumns works in place on its own point type, so the points are copied over and
    // the first count of them copied back.
    std::vector<FloatPoint> work(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        work[i] = FloatPoint{points[i].x, points[i].y};
    }
    int count = 0;
    CompressPixelColumns(work.data(), static_cast<int>(work.size()), count);
    points.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = PointF{work[i].x, work[i].y};
    }
    return points;
}

int LaneAtPointer(const LogicLayout& layout, float x, float y)
{
    // Written as a negated range so that a NaN is rejected too.
    if (!(x >= 0.0f && x < layout.plot.w)) {
        return -1;
    }
    const int l = layout.laneHeight;
    for (int i = 0; i < 4; ++i) {
        // A lane responds from 20 pixels below its top to 5 above its bottom: with lanes 100 high,
        // lane 1 covers 120 up to but not including 195. Between these bands, and in lanes of 25
        // pixels or less, the result is -1.
        const float top = static_cast<float>(i * l + 20);
        if (y >= top && y < top + static_cast<float>(l - 25)) {
            return i;
        }
    }
    return -1;
}

RectF LogicReadoutRect(const LogicLayout& layout, int rulerSets)
{
    // The conversion to int puts the centred box on a whole pixel.
    const int x = static_cast<int>((static_cast<float>(layout.width) - float(kReadoutWidth)) * 0.5f);
    return RectF{static_cast<float>(x), 6.0f, float(kReadoutWidth), static_cast<float>(ReadoutHeight(rulerSets) + 6)};
}

RectF LogicZoomWindowRect(const LogicLayout& layout, int zoomWidth, int zoomHeight)
{
    const RectF& p = layout.plot;
    // A plot lower than 200 pixels ignores the requested size and gets a square of its own height
    // at the right edge. Otherwise the window sits on the plot's bottom, 40 pixels from the right:
    // a width of 300 in a plot 800 wide at x 14 starts at 474.
    if (p.h < 200.0f) {
        const float side = std::trunc(p.h);
        return RectF{std::trunc(p.x + p.w - p.h), std::trunc(p.y), side, side};
    }
    return RectF{std::trunc(p.x + p.w - static_cast<float>(zoomWidth) - 40.0f),
                 std::trunc(p.y + p.h - static_cast<float>(zoomHeight)), static_cast<float>(zoomWidth),
                 static_cast<float>(zoomHeight)};
}

} // namespace Tessaryn::UI
