#pragma once
// The plain arithmetic of the logic view: the reduction of a level string to display columns,
// the geometry of the lanes and strips, the stepped trace of a lane, the marker boxes, and the
// placement of the readout and zoom windows. No window and no drawing here, so each piece is
// tested on its own.
#include "core/DigitalOptions.h"
#include "platform/Canvas.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaryn::UI {

// A display string holds at most this many columns (two characters each).
inline constexpr int kLogicDisplayColumns = 10000;
// The pair of a column past the end of a short level string: no data, nothing drawn.
inline constexpr char kLogicNoData = ' ';

// The channel colours of lanes A-D as opaque ARGB.
inline constexpr std::array<ArgbColor, 4> kLogicLaneColours = {0xFFF25C01, 0xFF50A901, 0xFF0089E9, 0xFF9932CC};

// The samples [start, start + count) of a record of `sampleLimit` samples that the zoom
// fractions [x0, x1] select (fractions clamped to [0, 1]); count 0 when nothing is selected.
struct LogicWindow {
    long long start = 0;
    long long count = 0;
};
LogicWindow SelectLogicWindow(int sampleLimit, float x0, float x1);

// Reduces the selected part of a level string ('1' high, anything else low) to a display
// string: "11"/"00" per sample when at most 10000 samples are selected, else exactly 10000
// columns, each its first level followed by the other level when the column holds an edge.
// Samples past the end of `levels` give kLogicNoData pairs, so a short lane stays aligned with
// the time axis. Empty for an empty level string, x0 > x1 or a limit of 0 or less.
std::string ReduceLevelString(std::string_view levels, int sampleLimit, float x0, float x1);

// Samples per second of a logic sample-rate index.
double LogicSampleRate(int sampleRateIndex);
// The record length in milliseconds.
float LogicDurationMs(const DigitalOptions& options);

// Geometry of the client area (W x H).
struct LogicLayout {
    int width = 0, height = 0;
    RectF timeStrip;      // (14, H - 30, W - 28, 30)
    RectF markerStrip;    // (0, 0, 14, H - 30)
    RectF plot;           // (14, 0, W - 28, H - 30)
    int markerWidth = 12;
    int laneHeight = 0;   // trunc((H - 30) / 4)
    // False when the client is too small for a plot (W <= 28 or H <= 30): the view is left
    // empty and the zoom tools do nothing.
    bool HasPlot() const { return plot.w > 0.0f && plot.h > 0.0f; }
    float LaneHigh(int lane) const { return float(lane * laneHeight + 20); }
    float LaneLow(int lane) const { return float((lane + 1) * laneHeight - 5); }
};
LogicLayout ComputeLogicLayout(int width, int height);

// The outline of lane i's marker box (x, y, w, h).
RectF LaneMarkerBox(const LogicLayout& layout, int lane);

// The stepped trace of one lane in trace-layer coordinates (plot width - 2 wide), before the
// pixel-column compression. Empty when the display string holds no column.
std::vector<PointF> LogicTracePoints(std::string_view display, const LogicLayout& layout, int lane);
// The same, compressed per pixel column for drawing.
std::vector<PointF> CompressedLogicTrace(std::string_view display, const LogicLayout& layout, int lane);

// The lane (0-3) whose band holds a point of the plot (x from the plot's left), or -1.
int LaneAtPointer(const LogicLayout& layout, float x, float y);

// The readout window's rectangle for n rows of time ruler sets.
RectF LogicReadoutRect(const LogicLayout& layout, int rulerSets);
// Where the zoom window goes, given its current size.
RectF LogicZoomWindowRect(const LogicLayout& layout, int zoomWidth, int zoomHeight);

} // namespace Tessaryn::UI
