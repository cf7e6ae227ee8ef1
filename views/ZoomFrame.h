#pragma once
// The zoom frame of a view (four fractions of the whole record) with its undo history. The
// frame and both undo lists share one lock, so workers may read the frame while the GUI
// thread zooms. Every operation keeps finite 0 <= x0 <= x1 <= 1 and 0 <= y0 <= y1 <= 1 and
// reports the change through the change callback (the overview posts WM_VIEW_OPEN_ZOOM).
#include "platform/Canvas.h"
#include "platform/kit/KitTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Tessaryn::UI {

struct ZoomFrame {
    float x0 = 0.0f, x1 = 1.0f, y0 = 0.0f, y1 = 1.0f;
    bool operator==(const ZoomFrame&) const = default;
    // The frame covers the whole record.
    bool IsWhole() const;
};

class CZoomFrame;

class CCommand {
public:
    virtual ~CCommand() = default;
    virtual bool Execute() = 0;
    virtual bool Unexecute() = 0;
};

// Puts back the frame it holds.
class CMyCommand : public CCommand {
public:
    CMyCommand(CZoomFrame* target, ZoomFrame before) : target_(target), frame_(before) {}
    bool Execute() override;
    bool Unexecute() override;
    const ZoomFrame& Frame() const { return frame_; }

private:
    CZoomFrame* target_;
    ZoomFrame frame_;
};

// The done list (newest last) and the undone list; both own their commands.
class CMyCommandManage {
public:
    void AddCommand(std::unique_ptr<CCommand> command);
    // Takes the newest done command off; the caller unexecutes it and hands it back.
    std::unique_ptr<CCommand> TakeNewest();
    void KeepUndone(std::unique_ptr<CCommand> command);
    void ClearCommands();
    std::size_t DoneCount() const { return done_.size(); }
    std::size_t UndoneCount() const { return undone_.size(); }

private:
    std::vector<std::unique_ptr<CCommand>> done_;
    std::vector<std::unique_ptr<CCommand>> undone_;
};

class CZoomFrame {
public:
    // Called after every change, outside the lock, with whether the frame covers the whole record.
    using ChangeCallback = std::function<void(bool whole)>;

    CZoomFrame() = default;
    explicit CZoomFrame(ChangeCallback onChange) : onChange_(std::move(onChange)) {}
    CZoomFrame(const CZoomFrame&) = delete;
    CZoomFrame& operator=(const CZoomFrame&) = delete;

    void SetChangeCallback(ChangeCallback onChange);

    // Point as fractions of the current frame (clamped to [0, 1]).
    void ZoomInAt(float px, float py);
    void ZoomOutAt(float px, float py);
    // Rubber band from press point a to release point b (pixels) over the plot rectangle.
    void ZoomToRect(RectF plot, Kit::POINT a, Kit::POINT b);
    // Hand tool: the record follows the pointer from prev to cur; no undo step.
    void PanFrame(RectF plot, Kit::POINT prev, Kit::POINT cur);
    // Sets the frame (non-finite values refused, the rest clamped); records an undo step
    // unless noUndo.
    bool SetFrame(bool noUndo, float x0, float x1, float y0, float y1);
    // Sets the horizontal range without an undo step (the logic view's wheel).
    void SetXRangeNoUndo(float x0, float x1);
    // Steps back one recorded change; false when there is none.
    bool Undo();
    void ClearCommands();

    std::pair<float, float> GetXRange() const;
    std::pair<float, float> GetYRange() const;
    ZoomFrame Get() const;
    std::size_t UndoDepth() const;

    // Used by the commands: writes the frame (clamped) and notifies.
    void Restore(const ZoomFrame& frame);

private:
    void RecordLocked();
    void Notify(bool whole);
    // Edits the frame under the lock (after recording an undo step when asked), keeps it
    // inside [0, 1] and reports the change.
    template <typename Edit>
    void Change(bool record, Edit&& edit);
    static void Normalise(ZoomFrame& f);

    mutable std::mutex mutex_;
    ZoomFrame frame_;
    CMyCommandManage commands_;
    ChangeCallback onChange_;
};

// The zoom window: a caption row over the overview.
inline constexpr int kZoomCaptionHeight = 24;
inline constexpr int kZoomOverviewWidth = 200;
inline constexpr int kZoomOverviewHeight = 160;

// Where a view puts its zoom window: at the plot's bottom-right corner, at the window's own
// size, whatever size it was given before; in a plot too small for that, as large as the plot
// allows with the overview's proportions kept, never lower than its caption row. Minimised it
// is its caption row at the top of that place.
Kit::RECT ZoomWindowPlace(const RectF& plot, bool minimised);

} // namespace Tessaryn::UI
