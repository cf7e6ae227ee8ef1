#pragma once
// Axes of the waveform views: the span, unit and zoomed part of one value range, its eleven
// tick labels, and the one vertical value <-> pixel mapping that curves, trigger markers,
// tooltip and readout share. Also the two grid painters and the right-hand label column.
// No Qt here: everything draws on an ICanvas.
#include "core/WaveBlock.h"
#include "files/ViewLayoutRecords.h"
#include "platform/Canvas.h"
#include "views/ViewMessages.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tessaryn {
class ScopeStateStore;
}

namespace Tessaryn::UI {

struct FloatRange {
    float lo = 0.0f;
    float hi = 0.0f;
};

// "%.1f" above 99.9999 in magnitude, "%.2f" above 9.9999, else "%.3f".
std::wstring FormatAxisValue(float value);

// The label font of an axis: the named family where installed, else the kit's sans.
Font AxisLabelFont(const std::wstring& family, int pixelSize);

// A Y label column is the width of the label "-500.00" plus one pixel plus this room for the
// ruler handles: a handle is a 7-pixel square that reaches 4 pixels into one column and 3 into
// its neighbour, and the labels keep clear of both.
inline constexpr float kRulerHandleRoom = 8.0f;
// Where a Y label starts in its column: past a neighbour's handle.
inline constexpr float kYLabelInset = 4.0f;
float YLabelColumnWidth(float labelTextWidth);
// The room the widest end label of a shown X range needs ("%.2f" of the high end and both ends
// as labelled), measured with textWidth.
float XEndLabelWidth(const FloatRange& shown, const std::function<float(const std::wstring&)>& textWidth);

class CAxis {
public:
    CAxis();
    virtual ~CAxis();
    CAxis(const CAxis&) = default;
    CAxis& operator=(const CAxis&) = default;

    // Draws the labels into the label strip; the base draws nothing. Returns 0.
    virtual int Draw(ICanvas* canvas);
    void SaveDescriptor(AxisDescriptor& out) const;
    void LoadDescriptor(const AxisDescriptor& in);

    std::wstring GetUnit() const { return unit; }
    std::wstring GetDisplayUnit() const { return displayUnit; }
    std::wstring GetFontName() const { return fontName; }
    void SetSourceName(const std::wstring& name) { sourceName = name; }
    // "T", "F", "A".."D", "RA".."RD", "A+B", ...; for other ids the stored name.
    std::wstring GetSourceName();
    std::wstring GetSourceName() const;

    // The part of the span the zoom fractions select, in the axis's own units.
    FloatRange GetVisibleRange() const;

    // Recomputes span and unit from the settings in the store. Returns 0.
    int RefreshScale(const ScopeStateStore& store);
    int RefreshScale();

    void SetTimeBase(int timeBaseIndex);
    void SetRangeCode(int rangeCode, int probeIndex, bool negate, const ScopeStateStore* store);
    void SetFftSpan(int spanIndex);
    void SetFftUnit(int unitIndex);
    void SetMathRange(int codeA, int probeA, int codeB, int probeB, const ScopeStateStore* store);

    // Fields (the views lay them out and read them directly).
    std::wstring unit = L"?";
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    std::wstring displayUnit;
    float scaledLow = 0.0f;
    float scaledHigh = 0.0f;
    float displayExponent = 0.0f; // displayed value = value x 10^displayExponent (last draw)
    RectF labelStrip{0, 0, 1, 1};
    std::wstring fontName = L"宋体";
    int fontSize = 10;
    int divisionCount = 10;
    uint32_t colour = 0x595959; // 0x00BBGGRR
    bool visible = true;
    WaveBlock* dataBlock = nullptr; // borrowed display block of the source channel
    bool selected = false;
    float f0 = 0.0f;                // zoom fractions
    float f1 = 1.0f;
    int orientation = 0;            // 0 horizontal, 1 vertical
    std::wstring sourceName;
    int sourceId = CH_A;
    int viewKind = 0;
    // Labels that all fall on whole numbers are written without decimals (the spectrum's dB
    // axes, whose divisions are whole numbers of dB).
    bool wholeLabels = false;

    // The colour as opaque ARGB.
    ArgbColor Argb() const;
};

class CXAxis : public CAxis {
public:
    CXAxis();
    int Draw(ICanvas* canvas) override;
};

// The vertical placement of a Y axis's values in a plot of height H (plot-relative pixels,
// y growing downwards): y = offset + scale x v. Invalid when the visible span is empty or not
// finite.
struct VerticalMapping {
    float scale = 0.0f;
    float offset = 0.0f;
    bool valid = false;

    float ValueToPixel(float v) const;  // NaN when invalid
    float PixelToValue(float y) const;  // NaN when invalid
};

class CYAxis : public CAxis {
public:
    CYAxis();
    explicit CYAxis(int sourceId);
    int Draw(ICanvas* canvas) override;

    // The one vertical mapping: window top shifts the trace down, or, while frozen, the frozen
    // window top shifts it by that part of the full span.
    VerticalMapping Mapping(float plotHeight) const;
    float ValueToPixel(float value, float plotHeight) const { return Mapping(plotHeight).ValueToPixel(value); }
    float PixelToValue(float y, float plotHeight) const { return Mapping(plotHeight).PixelToValue(y); }
    // The values at the plot's bottom (lo) and top (hi), in display units of the last drawing.
    FloatRange DisplayedRange(float plotHeight) const;
    // The window in force: the frozen copy while frozen.
    float EffectiveWindowTop() const { return frozen ? frozenTop : windowTop; }

    float windowTop = 0.0f;
    float windowBottom = 1.0f;
    bool frozen = false;
    float frozenTop = 0.0f;
    float frozenBottom = 1.0f;
};

// Grid geometry of a view: division height and width, plot rectangle.
struct GridGeometry {
    float divisionHeight = 0.0f;
    float divisionWidth = 0.0f;
    RectF plot;
};

// The right-hand label column of a Y axis, drawn into a layer that starts at strip.x.
void DrawYAxisLabels(CYAxis& axis, ICanvas* canvas, RectF strip);
// The 10 x 10 grid with centre ticks, in the grid's own coordinates.
void DrawGraticule(ICanvas* canvas, const GridGeometry& grid, bool bottomLine);
// A plain frame, in the grid's own coordinates.
void DrawGridFrame(ICanvas* canvas, const GridGeometry& grid, bool darkBottom);

} // namespace Tessaryn::UI
