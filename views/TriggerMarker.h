#pragma once
// The trigger marker of the time-domain view: a diamond at (trigger position, level) over the
// source channel's trace and, for the kinds that have one, a beam that shows the hysteresis
// band or the two window levels. The user drags the diamond or a cap; Release returns the
// changed trigger settings, which the view publishes as MSG_VIEW_TRIGGER_DRAGGED once it holds
// no view lock. The holder CTrig keeps one kind marker that matches the trigger kind.
#include "core/TriggerRecord.h"
#include "platform/Canvas.h"
#include "views/Axis.h"
#include "views/ViewMessages.h"

#include <array>
#include <memory>
#include <optional>
#include <span>

namespace Tessaryn {
class ScopeStateStore;
}

namespace Tessaryn::UI {

class CXAxis;
class CYAxis;

using Polygon4 = std::array<PointF, 4>;

class CTrig {
public:
    static constexpr ArgbColor kFillColour = 0xFF0000FF;
    static constexpr ArgbColor kDragColour = 0xFF708090;

    CTrig();
    virtual ~CTrig();
    CTrig(const CTrig&) = delete;
    CTrig& operator=(const CTrig&) = delete;

    // Places the marker from the trigger settings in the store and the view's axes.
    virtual void UpdateGeometry(RectF plot, std::span<CXAxis* const> xAxes, std::span<CYAxis* const> yAxes,
                                const ScopeStateStore& store);
    // Mouse down: the cursor shape the view should show, None on a miss (no drag begins).
    virtual CursorShape HitTest(int px, int py);
    virtual void Drag(int px, int py);
    // Mouse up: the committed settings to publish, or nothing (no drag, or nothing to commit).
    virtual std::optional<TriggerRecord> Release(int px, int py);
    // The canvas's origin is the plot's top-left corner.
    virtual void Draw(ICanvas* canvas);
    virtual void SetHighlight(bool on);

    void CreateMarker(const TriggerRecord& settings);
    void DeleteMarker();

    CTrig* Marker() const { return marker_.get(); }
    bool IsShown() const { return shown_; }
    const TriggerRecord& Record() const { return record_; }

    RectF plot;
    float markerX = 0.0f;
    float markerY = 0.0f;

protected:
    TriggerRecord record_{};
    bool shown_ = true;

private:
    std::unique_ptr<CTrig> marker_;
};

// What every kind marker places from the axes.
struct TrigPlacement {
    FloatRange visibleTime;   // of the first X axis
    FloatRange fullTime;      // whole record
    FloatRange fullChannel;   // whole channel range
    float visibleSpan = 0.0f; // |visible channel range|
    VerticalMapping mapping;  // of the source channel's Y axis
    bool valid = false;       // finite shapes (non-empty spans)
};

// Kind 0: the diamond only.
class CSimpleEdgeTrig : public CTrig {
public:
    void UpdateGeometry(RectF plot, std::span<CXAxis* const> xAxes, std::span<CYAxis* const> yAxes,
                        const ScopeStateStore& store) override;
    CursorShape HitTest(int px, int py) override;
    void Drag(int px, int py) override;
    std::optional<TriggerRecord> Release(int px, int py) override;
    void Draw(ICanvas* canvas) override;
    void SetHighlight(bool on) override { highlight = on; }

    RectF hitBox;   // view coordinates
    Polygon4 diamond{};
    Polygon4 dragDiamond{};
    bool hit = false, pressed = false, moved = false, highlight = false;
    CXAxis* xAxis = nullptr;
    CYAxis* yAxis = nullptr;
    TrigPlacement place;
};

// Kinds 1-8: diamond and beam.
class CBeamTrig : public CTrig {
public:
    explicit CBeamTrig(int kind) : kind_(kind) {}
    void UpdateGeometry(RectF plot, std::span<CXAxis* const> xAxes, std::span<CYAxis* const> yAxes,
                        const ScopeStateStore& store) override;
    CursorShape HitTest(int px, int py) override;
    void Drag(int px, int py) override;
    std::optional<TriggerRecord> Release(int px, int py) override;
    void Draw(ICanvas* canvas) override;
    void SetHighlight(bool on) override { highlight = on; }

    int Kind() const { return kind_; }
    bool IsWindowKind() const;
    // Which halves of the beam are drawn, and whether a cap drag mirrors to the other half.
    bool DrawsUpper() const;
    bool DrawsLower() const;
    bool Mirrors() const;

    enum DragMode { DRAG_NONE = 0, DRAG_FIRST_CAP = 1, DRAG_DIAMOND = 3, DRAG_SECOND_CAP = 5 };

    bool highlight = false;
    RectF diamondHitBox;
    Polygon4 diamond{};
    Polygon4 dragDiamond{};
    RectF firstCap, firstBar, secondBar, secondCap;
    bool pressed = false, hit = false, moved = false;
    int dragMode = DRAG_NONE;
    CXAxis* xAxis = nullptr;
    CYAxis* yAxis = nullptr;
    TrigPlacement place;
    float hysteresisHeight = 0.0f;
    // The beam as the last placement left it (drags start from it).
    RectF placedFirstCap, placedFirstBar, placedSecondBar, placedSecondCap;

private:
    void PlaceBeam();
    float ValueAt(float ry) const;  // value under a plot-relative y
    float PixelOf(float v) const;   // plot-relative y of a value
    void ClampPointer(int px, int py, float& rx, float& ry) const;
    TriggerRecord Commit(float rx, float ry) const;
    int kind_;
};

class CAdvanceEdgeTrig : public CBeamTrig { public: CAdvanceEdgeTrig() : CBeamTrig(TRIG_ADVANCED_EDGE) {} };
class CWindowTrig : public CBeamTrig { public: CWindowTrig() : CBeamTrig(TRIG_WINDOW) {} };
class CPulseWidthTrig : public CBeamTrig { public: CPulseWidthTrig() : CBeamTrig(TRIG_PULSE_WIDTH) {} };
class CIntervalTrig : public CBeamTrig { public: CIntervalTrig() : CBeamTrig(TRIG_INTERVAL) {} };
class CWindowPulseWidthTrig : public CBeamTrig { public: CWindowPulseWidthTrig() : CBeamTrig(TRIG_WINDOW_PULSE_WIDTH) {} };
class CLevelDropoutTrig : public CBeamTrig { public: CLevelDropoutTrig() : CBeamTrig(TRIG_LEVEL_DROPOUT) {} };
class CWindowDropoutTrig : public CBeamTrig { public: CWindowDropoutTrig() : CBeamTrig(TRIG_WINDOW_DROPOUT) {} };
class CShortPulseTrig : public CBeamTrig { public: CShortPulseTrig() : CBeamTrig(TRIG_SHORT_PULSE) {} };

} // namespace Tessaryn::UI
