#pragma once
// Measuring cursors of the waveform views. A RulerCursor is one line on an axis: kind 0 a
// horizontal value cursor (position from the plot's bottom), kind 1 a vertical time cursor
// (from the left), kind 2 a vertical phase cursor (from the right, with a degree number). A
// CRulerSet holds one or two main cursors of one axis, and a phase set also evenly spaced
// sub-markers between them.
#include "platform/Canvas.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Tessaryn::UI {

class CAxis;
class CYAxis;

enum RulerKind : int { RULER_VALUE = 0, RULER_TIME = 1, RULER_PHASE = 2 };

class RulerCursor {
public:
    RulerCursor(int kind, int index);
    ~RulerCursor();

    void Draw(ICanvas* canvas, bool main);
    // Sets the selected flag to the result and returns it. A cursor without owner axis is never hit.
    bool HitTest(int px, int py);
    void MoveTo(int px, int py);

    // Pixel place: x for kinds 1 and 2, y for kind 0.
    float PixelPlace() const;

    int kind = RULER_TIME;
    int index = 0;
    float position = 1.0f;
    RectF plot;
    bool selected = false;
    CAxis* ownerAxis = nullptr;
    int number = 0;
    RectF labelBox;
    bool editing = false;
};

// The four texts of one readout row.
struct ReadoutTexts {
    std::wstring name, first, second, difference;
};

class CRulerSet {
public:
    CRulerSet();
    ~CRulerSet();
    CRulerSet(const CRulerSet&) = delete;
    CRulerSet& operator=(const CRulerSet&) = delete;

    void SetAxis(CAxis* axis);
    void AddCursor(std::unique_ptr<RulerCursor> cursor);
    void SetPlotRect(RectF rect);
    void SetSelected(bool flag);
    bool HitTest(int px, int py);
    void Drag(int px, int py);
    void Draw(ICanvas* canvas);
    void Reset();
    void SetSubMarkerCount(int n);
    void RespaceSubMarkers();
    // The readout texts of a set with two main cursors; plotHeight places a Y axis's values.
    ReadoutTexts FormatReadout() const;

    bool HasTwoCursors() const { return cursors.size() == 2; }
    RulerCursor* First() const { return cursors.empty() ? nullptr : cursors.front().get(); }
    RulerCursor* Last() const { return cursors.empty() ? nullptr : cursors.back().get(); }
    int Kind() const { return cursors.empty() ? RULER_TIME : cursors.front()->kind; }

    CAxis* ownerAxis = nullptr;
    std::vector<std::unique_ptr<RulerCursor>> cursors;
    bool selected = false;
    bool locked = false;
    RectF plot;
    std::vector<std::unique_ptr<RulerCursor>> subMarkers;
    int subDivisions = 1;

private:
    void DragLocked(int px, int py);
    void DragUnlocked(int px, int py);
    std::unique_ptr<RulerCursor> MakeSubMarker() const;
};

// A ruler set on the axis with one cursor of the kind.
std::unique_ptr<CRulerSet> MakeRulerSet(CAxis* axis, int kind);

// Readout number format: "%.1f" above 99.9999, "%.2f" above 9.9999, else "%.3f".
std::wstring FormatReadoutNumber(double value);

} // namespace Tessaryn::UI
