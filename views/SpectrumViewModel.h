#pragma once
// The plain parts of the spectrum view: plot layout, the bins a zoom frame shows, the
// vertical mapping of spectrum values, curve points, mouse-tool states and the context menu.
// No window and no store here.
#include "core/DisplayReduction.h"
#include "core/WaveBlock.h"
#include "core/StoreSectionRecords.h"
#include "platform/Canvas.h"
#include "platform/kit/PopupMenu.h"
#include "views/Axis.h"

#include <functional>
#include <string>
#include <vector>

namespace Tessaryn::UI {

// Where the plot, its X-axis strip and the label strips of the shown Y axes lie.
struct SpectrumLayout {
    RectF plot;
    RectF xStrip;
    std::vector<RectF> yStrips;  // per shown Y axis, in list order: left, right, left, ...
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    // The plot has an area to draw in.
    bool HasArea() const { return plot.w > 0.0f && plot.h > 0.0f; }
};

// Text measures the layout needs: L the label width (the text "-500.00" plus 1), T the text
// height, X the width of the X axis's last visible value.
struct SpectrumTextMeasures {
    float labelWidth = 0.0f;
    float textHeight = 0.0f;
    float lastXLabelWidth = 0.0f;
};

// The layout of a window W x windowHeight whose bottom panelHeight pixels hold the result
// panel, with `shownAxes` shown Y axes.
SpectrumLayout LayoutPlot(float width, float windowHeight, float panelHeight, int shownAxes,
                          const SpectrumTextMeasures& text);

// The range a spectrum source's Y axis shows: ten divisions of 1, 2 or 5 x 10^n (in dB at
// least 1 dB, so every label is a whole number of dB), the top a whole number of divisions,
// from the spectrum's peak down past its noise floor. Not the deepest notch of the noise: that
// moves from frame to frame. Widened at once when the peak or the floor leaves the shown range;
// narrowed only when a narrower range with room to spare has fitted kFramesToNarrow frames in
// a row. So a steady signal keeps its labels.
class SpectrumAxisRange {
public:
    static constexpr int kDivisions = 10;
    static constexpr int kFramesToNarrow = 25;

    // minimumStep: the smallest division (1 for dB, 0 for none).
    explicit SpectrumAxisRange(float minimumStep = 0.0f) : minimumStep_(minimumStep) {}
    // This frame's floor and peak in; the range to show out (unchanged for values that are not
    // finite). Valid once one finite pair came.
    FloatRange Update(float floor, float peak);
    bool Valid() const { return valid_; }
    float Step() const { return (shown_.hi - shown_.lo) / kDivisions; }

    // The smallest 1, 2 or 5 x 10^n that is at least `value` (> 0).
    static float NiceStep(float value);
    // The range of ten such divisions that holds floor..peak, the top a multiple of the step.
    static FloatRange Fit(float floor, float peak, float minimumStep);

private:
    float minimumStep_;
    bool valid_ = false;
    FloatRange shown_{};
    int narrowerRun_ = 0;
};

// The peak (largest finite value) and the noise floor (a low percentile, which the deepest
// notches of a noisy spectrum do not move) of values[0..count-1]; NaN for values with none.
struct SpectrumLevels {
    float floor = 0.0f;
    float peak = 0.0f;
};
SpectrumLevels MeasureSpectrumLevels(const float* values, int count);

// The displayed bins of a spectrum of `count` values (bins 0..count/2 - 1) for the zoom
// frame's fractions: first bin and number of bins, always 1 <= n and first + n <= half.
struct BinSlice {
    int first = 0;
    int count = 0;
    int half = 0;
    bool valid = false;  // false for a spectrum of fewer than 2 values
};
BinSlice SliceBins(int count, float x0, float x1);

// The vertical mapping of an axis in a plot of height P; a zero span is drawn with a span of
// 1 about its value (a flat line). Invalid only without a finite range or a plot height.
VerticalMapping SpectrumMapping(const CYAxis& axis, float plotHeight);

// Points of a curve of `count` values in plot coordinates. Live form: value i at
// x = width * i / (count - 1), one value as a line across the plot. Export form: x = width *
// i / count, one value draws nothing. Values that are not finite are left out, y stays within
// two plot heights of the plot. More than twice as many points as the plot is wide are reduced
// per pixel column.
enum class CurveForm { Live, Export };
std::vector<FloatPoint> SpectrumCurvePoints(const CYAxis& axis, const float* values, int count, float plotWidth,
                                            float plotHeight, CurveForm form);

// Mouse-tool state transitions (tool t idle, t + 5 pressed, t + 10 dragging, t + 15 released).
int ToolStateOnDown(int state);
// Only called in the pressed and dragging states 6-15; other states stay.
int ToolStateOnMove(int state);
int ToolStateOnUp(int state);

// Placements (client pixels). The cursor readout: 240 wide, 20 + 20 per row high, centred
// over the plot at its top.
Kit::RECT ReadoutRect(const RectF& plot, int rows);
// The readout kept inside the window: when its bottom would pass the window's, it moves to
// the window's bottom-right corner; otherwise it stays where it is, resized to the rows.
Kit::RECT FittedReadoutRect(const Kit::RECT& current, int rows, int windowWidth, int windowHeight);
// The zoom window: a square of min(plot height, 200) in the plot's bottom-right corner.
Kit::RECT ZoomWindowRect(const RectF& plot);

// The overview's copy of a whole half spectrum: at most maxPoints values, each the largest
// finite value of its run of bins (so peaks stay visible); the bins' order kept.
WaveBlock OverviewBlock(const float* values, int count, int maxPoints);

// Context menu commands.
inline constexpr Kit::UINT CMD_AXIS_FIRST = 288;
inline constexpr Kit::UINT CMD_AXIS_LAST = 319;
inline constexpr Kit::UINT CMD_ADD_SCOPE_VIEW = 321;
inline constexpr Kit::UINT CMD_ADD_SPECTRUM_VIEW = 322;
inline constexpr Kit::UINT CMD_CLOSE_VIEW = 325;

struct AxisMenuEntry {
    int sourceId = 0;
    int flags = 0;  // 8 (checked) when the axis is shown
    std::wstring name;
};
using PromptTextFn = std::function<std::wstring(int key)>;
// "New view" (time-domain 321, spectrum 322), "Channels" (288 + index per axis) and "Close
// this view" (325) unless this is the only spectrum view of the frequency mode.
Kit::CMenu BuildSpectrumMenu(const std::vector<AxisMenuEntry>& axes, const ViewCounts& counts, int viewKind,
                             const PromptTextFn& text);

}  // namespace Tessaryn::UI
