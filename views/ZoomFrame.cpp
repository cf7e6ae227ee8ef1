/*
 * Edits the visible part of a record as four fractions and keeps the frames needed to undo the
 * edits. Zooming, panning and setting all pass through Change, which under one lock saves the old
 * frame when asked, applies the edit and normalises the result, then reports outside the lock.
 * Undo writes the newest saved frame back through Restore, which is itself a Change without a
 * record. ZoomWindowPlace stands apart and only works out where the overview window goes.
 */
#include "views/ZoomFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tessaryn::UI {

namespace {

// NaN and infinities become 0; std::clamp alone would let a NaN through.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

bool Inside(RectF r, Kit::POINT p)
{
    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

Kit::POINT ClampInto(RectF r, Kit::POINT p)
{
    const float x = std::clamp(static_cast<float>(p.x), r.x, r.x + r.w);
    const float y = std::clamp(static_cast<float>(p.y), r.y, r.y + r.h);
    return Kit::POINT{static_cast<int>(x), static_cast<int>(y)};
}

// One axis of a pan: shift by d, or snap to the edge that was crossed, keeping the span.
void PanAxis(float& a0, float& a1, float d)
{
    // A range of 0.7 to 0.9 moved by 0.2 would end at 1.1, so it becomes 0.8 to 1. A frame
    // covering the whole axis stays where it is.
    const float span = a1 - a0;
    if (a0 + d >= 0.0001f && a1 + d <= 0.999f) {
        a0 += d;
        a1 += d;
    } else if (a0 + d >= 0.0001f) {
        a1 = 1.0f;
        a0 = 1.0f - span;
    } else {
        a0 = 0.0f;
        a1 = span;
    }
}

} // namespace

bool ZoomFrame::IsWhole() const { return x0 < 0.0001f && x1 > 0.999f && y0 < 0.0001f && y1 > 0.999f; }

bool CMyCommand::Execute()
{
    target_->Restore(frame_);
    return true;
}

// The command holds the frame from before the edit, so undoing is the same write.
bool CMyCommand::Unexecute() { return Execute(); }

void CMyCommandManage::AddCommand(std::unique_ptr<CCommand> command)
{
    if (command) {
        done_.push_back(std::move(command));
    }
}

std::unique_ptr<CCommand> CMyCommandManage::TakeNewest()
{
    if (done_.empty()) {
        return nullptr;
    }
    auto c = std::move(done_.back());
    done_.pop_back();
    return c;
}

void CMyCommandManage::KeepUndone(std::unique_ptr<CCommand> command) { undone_.push_back(std::move(command)); }

void CMyCommandManage::ClearCommands()
{
    undone_.clear();
    done_.clear();
}

void CZoomFrame::SetChangeCallback(ChangeCallback onChange)
{
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
}

void CZoomFrame::Normalise(ZoomFrame& f)
{
    f.x0 = Clamp01(f.x0);
    f.x1 = Clamp01(f.x1);
    f.y0 = Clamp01(f.y0);
    f.y1 = Clamp01(f.y1);
    // A reversed range collapses to its start instead of being swapped: 0.6 to 0.4 becomes 0.6 to
    // 0.6.
    if (f.x1 < f.x0) f.x1 = f.x0;
    if (f.y1 < f.y0) f.y1 = f.y0;
}

void CZoomFrame::RecordLocked() { commands_.AddCommand(std::make_unique<CMyCommand>(this, frame_)); }

void CZoomFrame::Notify(bool whole)
{
    ChangeCallback cb;
    {
        // The callback is copied under the lock and called without it, because it may read the
        // frame, which locks the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        cb = onChange_;
    }
    if (cb) {
        cb(whole);
    }
}

template <typename Edit>
void CZoomFrame::Change(bool record, Edit&& edit)
{
    bool whole;
    {
        std::lock_guard lock(mutex_);
        if (record) {
            // Recorded before the edit, so the step holds the old frame, even when the edit then
            // changes nothing.
            RecordLocked();
        }
        edit(frame_);
        Normalise(frame_);
        whole = frame_.IsWhole();
    }
    Notify(whole);
}

void CZoomFrame::ZoomInAt(float px, float py)
{
    px = Clamp01(px);
    py = Clamp01(py);
    Change(true, [&](ZoomFrame& f) {
        const float sy = f.y1 - f.y0;
        if (sy > 0.0001f) {
            // The chosen point keeps its place on screen: from 0 to 1, a point at 0.5 gives 0.25
            // to 0.75. y1 builds on the new y0, with the span saved beforehand.
            f.y0 = f.y0 + sy * py * 0.5f;
            f.y1 = f.y0 + sy * 0.5f;
        }
        const float sx = f.x1 - f.x0;
        if (sx > 0.0001f) {
            f.x0 = f.x0 + sx * px * 0.5f;
            f.x1 = f.x0 + sx * 0.5f;
        }
    });
}

void CZoomFrame::ZoomOutAt(float px, float py)
{
    auto out = [](float& a0, float& a1, float p) {
        const float s = std::max(a1 - a0, 0.0001f);
        if (s < 0.999f) {
            // The span doubles around the point, 0.25 to 0.75 at 0.5 giving 0 to 1. At an edge it
            // is cut: 0.8 to 1 at 0.5 gives 0.7 to 1.
            a0 = std::max(a0 - s * p, 0.0f);
            a1 = std::min(a0 + 2.0f * s, 1.0f);
        }
    };
    px = Clamp01(px);
    py = Clamp01(py);
    Change(true, [&](ZoomFrame& f) {
        out(f.y0, f.y1, py);
        out(f.x0, f.x1, px);
    });
}

void CZoomFrame::ZoomToRect(RectF plot, Kit::POINT a, Kit::POINT b)
{
    if (!(plot.w > 0.0f) || !(plot.h > 0.0f)) {
        return;
    }
    if (std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2) {
        return;
    }
    const bool ina = Inside(plot, a), inb = Inside(plot, b);
    if (!ina && !inb) {
        return;
    }
    if (!ina) a = ClampInto(plot, a);
    if (!inb) b = ClampInto(plot, b);
    const float left = static_cast<float>(std::min(a.x, b.x));
    const float top = static_cast<float>(std::min(a.y, b.y));
    const float width = static_cast<float>(std::abs(a.x - b.x));
    const float height = static_cast<float>(std::abs(a.y - b.y));
    Change(true, [&](ZoomFrame& f) {
        const float sx = f.x1 - f.x0, sy = f.y1 - f.y0;
        // The end is set before the start because both are measured from the old start. In a plot
        // 200 px wide at x 0, a band from 50 to 100 turns 0 to 1 into 0.25 to 0.5.
        f.x1 = f.x0 + sx * (left + width - plot.x) / plot.w;
        f.x0 = f.x0 + sx * (left - plot.x) / plot.w;
        f.y1 = f.y0 + sy * (top + height - plot.y) / plot.h;
        f.y0 = f.y0 + sy * (top - plot.y) / plot.h;
    });
}

void CZoomFrame::PanFrame(RectF plot, Kit::POINT prev, Kit::POINT cur)
{
    if (!(plot.w > 0.0f) || !(plot.h > 0.0f)) {
        return;
    }
    Change(false, [&](ZoomFrame& f) {
        // Dragging right moves the frame left, so the record follows the hand: 20 px right in a
        // 200 px plot at span 0.5 shifts by -0.05.
        const float dx = (f.x1 - f.x0) * static_cast<float>(prev.x - cur.x) / plot.w;
        const float dy = (f.y1 - f.y0) * static_cast<float>(prev.y - cur.y) / plot.h;
        PanAxis(f.x0, f.x1, dx);
        PanAxis(f.y0, f.y1, dy);
    });
}

bool CZoomFrame::SetFrame(bool noUndo, float x0, float x1, float y0, float y1)
{
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
        return false;
    }
    Change(!noUndo, [&](ZoomFrame& f) { f = ZoomFrame{x0, x1, y0, y1}; });
    return true;
}

void CZoomFrame::SetXRangeNoUndo(float x0, float x1)
{
    if (std::isfinite(x0) && std::isfinite(x1)) {
        Change(false, [&](ZoomFrame& f) {
            f.x0 = x0;
            f.x1 = x1;
        });
    }
}

void CZoomFrame::Restore(const ZoomFrame& frame)
{
    Change(false, [&](ZoomFrame& f) { f = frame; });
}

bool CZoomFrame::Undo()
{
    std::unique_ptr<CCommand> command;
    {
        // The lock is held only to take the command and released before Unexecute, which locks
        // again through Restore; holding it across that call would deadlock.
        std::lock_guard lock(mutex_);
        command = commands_.TakeNewest();
    }
    if (!command) {
        return false;
    }
    const bool ok = command->Unexecute();
    std::lock_guard lock(mutex_);
    if (ok) {
        commands_.KeepUndone(std::move(command));
    }
    return true;
}

void CZoomFrame::ClearCommands()
{
    std::lock_guard lock(mutex_);
    commands_.ClearCommands();
}

std::pair<float, float> CZoomFrame::GetXRange() const
{
    std::lock_guard lock(mutex_);
    return {frame_.x0, frame_.x1};
}

std::pair<float, float> CZoomFrame::GetYRange() const
{
    std::lock_guard lock(mutex_);
    return {frame_.y0, frame_.y1};
}

ZoomFrame CZoomFrame::Get() const
{
    std::lock_guard lock(mutex_);
    return frame_;
}

std::size_t CZoomFrame::UndoDepth() const
{
    std::lock_guard lock(mutex_);
    return commands_.DoneCount();
}

Kit::RECT ZoomWindowPlace(const RectF& plot, bool minimised)
{
    // The overview has a 2 px margin at its sides and bottom; the caption row sits on top and
    // keeps its title and buttons readable.
    constexpr int kMargins = 4;
    constexpr int kCaptionWidth = 100;
    const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    const float px = finite(plot.x), py = finite(plot.y);
    const float pw = std::max(finite(plot.w), 0.0f), ph = std::max(finite(plot.h), 0.0f);
    // Margins and caption are taken off before scaling. A plot 104 wide and 200 high gives 100 /
    // 200 = 0.5, so the window is 104 x 108; a plot of 800 x 600 is held at scale 1, giving 204 x
    // 188.
    const float scale = std::clamp(std::min((pw - kMargins) / float(kZoomOverviewWidth),
                                            (ph - kMargins - kZoomCaptionHeight) / float(kZoomOverviewHeight)),
                                   0.0f, 1.0f);
    // The width does not fall below 100 px unless the plot is narrower. A wide plot 50 high leaves
    // 31 px by scale, which is raised to 100.
    const int w = std::max(int(std::trunc(scale * kZoomOverviewWidth)) + kMargins,
                           std::min(kCaptionWidth, int(std::trunc(pw))));
    const int h = int(std::trunc(scale * kZoomOverviewHeight)) + kMargins + kZoomCaptionHeight;
    const int right = int(std::trunc(px + pw));
    const int bottom = int(std::trunc(py + ph));
    const int top = std::max(bottom - h, int(std::trunc(py)));
    return Kit::RECT{right - w, top, right, top + (minimised ? kZoomCaptionHeight : h)};
}

} // namespace Tessaryn::UI
