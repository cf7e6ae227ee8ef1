// The logic view's mouse: select tool (ruler drag or value tooltip), hand pan, zoom in and out
// at a point, window zoom. Everything runs on the GUI thread under the view lock, so a replay
// drawing on another thread never meets a half-made picture; nothing is published meanwhile.
#include "views/DigitalWaveView.h"

#include "views/OscTipCtrl.h"
#include "views/ZoomOverview.h"

#include <algorithm>

namespace Tessaryn::UI {

namespace {

bool InPlot(const RectF& plot, Kit::POINT p)
{
    return float(p.x) >= plot.x && float(p.x) <= plot.x + plot.w && float(p.y) >= plot.y && float(p.y) <= plot.y + plot.h;
}

} // namespace

bool CDigitalWaveView::SelectRulerAt(Kit::POINT point)
{
    for (auto* list : {&xRulers_, &yRulers_}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!(*list)[i]->HitTest(point.x, point.y)) {
                continue;
            }
            // Deselect every later set of this list and, after an X hit, every Y set.
            for (std::size_t k = i + 1; k < list->size(); ++k) {
                (*list)[k]->SetSelected(false);
            }
            if (list == &xRulers_) {
                for (auto& set : yRulers_) {
                    set->SetSelected(false);
                }
            }
            return true;
        }
    }
    return false;
}

void CDigitalWaveView::DragSelectedRulers(Kit::POINT point)
{
    for (auto* list : {&xRulers_, &yRulers_}) {
        for (auto& set : *list) {
            if (set->selected) {
                set->Drag(point.x, point.y);
            }
        }
    }
}

void CDigitalWaveView::DragRulers(Kit::POINT point)
{
    for (auto& set : xRulers_) {
        set->Drag(point.x, point.y);
    }
    std::size_t most = 0;
    for (auto& set : yRulers_) {
        most = std::max(most, set->cursors.size());
    }
    const bool pair = (!xRulers_.empty() && xRulers_.back()->cursors.size() > 1) || most > 1;
    if (pair) {
        if (readoutShown_) {
            if (readout_) {
                readout_->UpdateValues(RulerSetLists{&xRulers_, &yRulers_, &x2Rulers_});
            }
        } else {
            readoutShown_ = true;
            ShowReadout();
        }
    } else if (readoutShown_) {
        readoutShown_ = false;
        if (readout_) {
            readout_->ShowWindow(false, false);
        }
    }
}

void CDigitalWaveView::ShowValueTip(Kit::POINT p)
{
    // The plot is the layout's once the view has a size.
    if (tooltip_ && layout_.HasPlot()) {
        ShowValueTipAt(*tooltip_, p);
    }
}

void CDigitalWaveView::OnLButtonDown(Kit::WPARAM, Kit::POINT point)
{
    if (Started()) {
        return;
    }
    std::optional<Kit::CursorShape> cursor;
    {
        std::lock_guard lock(viewLock_);
        prevPoint_ = pressPoint_ = curPoint_ = point;
        const int state = store_.GetMouseTool();
        const RectF plot = layout_.plot;
        const bool usable = layout_.HasPlot();
        switch (state) {
        case 1:
        case 16:
            store_.SetMouseTool(6);
            rulerDrag_ = SelectRulerAt(point);
            if (rulerDrag_) {
                cursor = Kit::CursorShape::Hand;
            } else {
                ShowValueTip(point);
            }
            break;
        case 2:
        case 17:
            cursor = Kit::CursorShape::Hand;
            store_.SetMouseTool(7);
            break;
        case 3:
        case 18:
            if (usable && InPlot(plot, point)) {
                Zoom().ZoomInAt((float(point.x) - plot.x) / plot.w, (float(point.y) - plot.y) / plot.h);
            }
            break;
        case 4:
        case 19:
            store_.SetMouseTool(9);
            // Anywhere: outside the plot the fractions lie outside [0, 1].
            if (usable) {
                Zoom().ZoomOutAt((float(point.x) - plot.x) / plot.w, (float(point.y) - plot.y) / plot.h);
            }
            break;
        case 5:
        case 20:
            if (InPlot(plot, point)) {
                cursor = Kit::CursorShape::Cross;
            }
            store_.SetMouseTool(10);
            break;
        default:
            break;
        }
    }
    if (cursor) {
        SetCursorShape(*cursor);
    }
}

void CDigitalWaveView::OnLButtonUp(Kit::WPARAM, Kit::POINT point)
{
    if (Started()) {
        return;
    }
    bool hand = false;
    {
        std::lock_guard lock(viewLock_);
        curPoint_ = point;
        switch (store_.GetMouseTool()) {
        case 6:
            store_.SetMouseTool(16);
            if (tooltip_) {
                tooltip_->ShowWindow(false, false);
            }
            if (rulerDrag_) {
                DragSelectedRulers(point);
                rulerDrag_ = false;
            }
            break;
        case 7:
            hand = true;
            store_.SetMouseTool(17);
            break;
        case 15:
            store_.SetMouseTool(20);
            if (layout_.HasPlot()) {
                Zoom().ZoomToRect(layout_.plot, pressPoint_, point);
            }
            Redraw(); // the rectangle goes
            break;
        case 10:
            store_.SetMouseTool(20);
            break;
        case 9:
            store_.SetMouseTool(19);
            break;
        default:
            break;
        }
    }
    if (hand) {
        SetCursorShape(Kit::CursorShape::Hand);
    }
}

void CDigitalWaveView::OnMouseMove(Kit::WPARAM flags, Kit::POINT point)
{
    if (Started()) {
        return;
    }
    TrackPointer(float(point.x - 14), float(point.y));
    const int state = store_.GetMouseTool();
    if (state == 2 || state == 7 || state == 17) {
        SetCursorShape(Kit::CursorShape::Hand);
    }
    if (flags != Kit::MK_LBUTTON) {
        return;
    }
    std::lock_guard lock(viewLock_);
    curPoint_ = point;
    switch (store_.GetMouseTool()) {
    case 6:
        if (rulerDrag_) {
            DragRulers(point);
            Redraw();
        }
        break;
    case 10:
    case 15:
        store_.SetMouseTool(15);
        Redraw();
        break;
    case 7:
        if (layout_.HasPlot()) {
            Kit::POINT prev = prevPoint_, cur = point;
            ClampPointToRect(prev, layout_.plot);
            ClampPointToRect(cur, layout_.plot);
            Zoom().PanFrame(layout_.plot, prev, cur);
        }
        break;
    default:
        break;
    }
    prevPoint_ = point;
}

} // namespace Tessaryn::UI
