// The spectrum view's window messages: mouse tools (cursor and axis-window drags, the value
// tooltip, zoom in, zoom out, pan and window zoom), the zoom window, the cursor readout, the
// result panel's size and the context menu. Everything here runs on the GUI thread; what
// goes to the hub is published after the view lock is released.
#include "views/SpectrumView.h"
#include "views/ViewExports.h"

#include "core/ResourceConfig.h"
#include "platform/kit/PopupMenu.h"
#include "views/OscTipCtrl.h"
#include "views/OverRange.h"
#include "views/ViewMessages.h"
#include "views/ZoomOverview.h"
#include "views/ZoomWindow.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace Tessaryn::UI {

namespace {

bool InRect(const RectF& r, Kit::POINT p)
{
    return float(p.x) >= r.x && float(p.x) < r.x + r.w && float(p.y) >= r.y && float(p.y) < r.y + r.h;
}

// Points of the overview's miniature per curve.
constexpr int kOverviewPoints = 1024;

}  // namespace

void CSpectrumView::EnsureChildWindows()
{
    // Once the view's own window exists, so that the children live inside it.
    if (childrenMade_ || !GetHWND())
        return;
    childrenMade_ = true;
    if (!panel_) {
        std::unique_ptr<IMeasureResultPanel> panel = MakeMeasurePanel(GetHWND());
        if (panel)
            panel->Show(false);
        std::lock_guard lock(viewLock_);
        panel_ = std::move(panel);
    }
    readout_ = MakeReadoutWindow();
    zoomWnd_ = MakeZoomWindow();
    tooltip_ = MakeTipWindow();
    CreateOverRangeFlags(GetHWND(), overRangeWnd_);
    FillRestoredMeasurements();
}

Kit::LRESULT CSpectrumView::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    const Kit::POINT point{Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam)};
    switch (msg) {
    case Kit::WM_CREATE:
        overview_->SetKind(CZoomWaveView::kFrequency);
        overview_->SetHostWindow(GetHWND());
        break;
    case Kit::WM_SIZE: {
        EnsureChildWindows();
        const int w = Kit::GET_X_LPARAM(lParam), h = Kit::GET_Y_LPARAM(lParam);
        if (w > 0 && h > 0) {
            std::lock_guard lock(viewLock_);
            LayoutPlot(w, h);
            if (panel_ && panelShown_)
                panel_->Move(Kit::RECT{0, h - panelPlaced_, w, h});
            SliceAll();
            Redraw();
            if (viewRecord_.zoomShown)
                PlaceZoomWindow();
        }
        if (readoutShown_)
            PostMessage(WM_VIEW_FIT_SCALE, 0, 0);
        return 0;
    }
    case Kit::WM_SHOWWINDOW:
        EnsureChildWindows();
        OnShowWindow(wParam != 0);
        break;
    case Kit::WM_LBUTTONDOWN:
        OnLButtonDown(point);
        return 0;
    case Kit::WM_MOUSEMOVE:
        OnMouseMove(wParam, point);
        return 0;
    case Kit::WM_LBUTTONUP:
        OnLButtonUp(point);
        return 0;
    case Kit::WM_RBUTTONDOWN:
        ShowContextMenu(point);
        return 0;
    case Kit::WM_MOUSEWHEEL:
        // The window's own wheel carries a client point.
        WheelZoomAt(static_cast<std::int16_t>((wParam >> 16) & 0xFFFF), float(point.x), float(point.y));
        return 0;
    case Kit::WM_COMMAND:
        OnCommand(int(wParam & 0xFFFF));
        return 0;
    case WM_PANEL_MINIMISE:
    case WM_PANEL_RESTORE: {
        std::lock_guard lock(viewLock_);
        if (lParam == 1 && panelShown_) {
            panelHeight_ = msg == WM_PANEL_MINIMISE ? kPanelMinimisedHeight : kPanelHeight;
            Relayout();
            if (Phase() == 3) {
                SliceAll();
                Redraw();
            }
        }
        return 0;
    }
    case WM_VIEW_UPDATE_OVERRANGE:
        UpdateOverRange();
        return 0;
    case WM_VIEW_OPEN_ZOOM:
        OnZoomChanged(wParam == 1);
        return 0;
    case WM_VIEW_CLOSE_ZOOM:
        OnCloseZoom();
        return 0;
    case WM_VIEW_FIT_ZOOM: {
        std::lock_guard lock(viewLock_);
        PlaceZoomWindow();
        return 0;
    }
    case WM_VIEW_SHOW_SCALE:
        OnShowScale();
        return 0;
    case WM_VIEW_FIT_SCALE:
        OnFitScale();
        return 0;
    case WM_VIEW_MOVE_SCALE:
        OnMoveScale();
        return 0;
    case WM_VIEW_HIDE_SCALE:
        OnHideScale();
        return 0;
    case WM_VIEW_PANEL_MOUSEUP:
        PublishViewState();
        return 0;
    case WM_SAVE_STOPPED:
        // The progress window's cancel ends the running export series of this view.
        CancelViewExports(*this);
        return 0;
    default:
        break;
    }
    return CMyView::HandleMessage(msg, wParam, lParam);
}

// ---- Zoom window ------------------------------------------------------------------------

bool CSpectrumView::IsZoomShown() const
{
    std::lock_guard lock(viewLock_);
    return viewRecord_.zoomShown != 0;
}

void CSpectrumView::PlaceZoomWindow()
{
    if (zoomWnd_ && zoomWnd_->GetHWND() && layout_.HasArea())
        zoomWnd_->MoveWindow(ZoomWindowRect(layout_.plot));
}

void CSpectrumView::HandOverviewSnapshot()
{
    if (!viewRecord_.zoomShown || !frame_)
        return;
    OverviewSnapshot snapshot;
    for (const auto& axis : yAxes_) {
        const ChannelSource* source = FrameSource(axis->sourceId);
        if (!axis->visible || !source || !source->samples || source->count <= 1)
            continue;
        snapshot.curves.push_back({OverviewBlock(source->samples, source->count / 2, kOverviewPoints), axis->Argb(),
                                   axis->rangeMin, axis->rangeMax, axis->EffectiveWindowTop()});
    }
    overview_->SetSnapshot(std::move(snapshot));
    overview_->RedrawOverview();
}

void CSpectrumView::OnZoomChanged(bool whole)
{
    const auto [x0, x1] = Zoom().GetXRange();
    ViewStateRecord record;
    {
        std::lock_guard lock(viewLock_);
        bool opened = false;
        if (!viewRecord_.zoomShown && !whole) {
            // The zoom window opens: every axis keeps its window as it was before the zoom.
            if (zoomWnd_) {
                zoomWnd_->ShowWindow(true, false);
                PlaceZoomWindow();
            }
            for (auto& axis : yAxes_) {
                axis->frozenTop = axis->windowTop;
                axis->frozenBottom = axis->windowBottom;
                axis->frozen = true;
            }
            viewRecord_.zoomShown = 1;
            opened = true;
        }
        ApplyZoomToAxes();
        axesValid_ = false;
        if (whole) {
            viewRecord_.zoomShown = 0;
            viewRecord_.x0 = 0.0f;
            viewRecord_.x1 = 1.0f;
            for (auto& axis : yAxes_)
                axis->frozen = false;
            if (zoomWnd_)
                zoomWnd_->ShowWindow(false, false);
        } else {
            viewRecord_.x0 = x0;
            viewRecord_.x1 = x1;
        }
        record = viewRecord_;
        SliceAll();
        if (opened)
            HandOverviewSnapshot();
        Redraw();
        UpdateReadout();  // the cursors' values in the new span
    }
    store_.SetSection<STORE_VIEW_RECORD>(record);
}

void CSpectrumView::OnCloseZoom()
{
    std::lock_guard lock(viewLock_);
    for (auto& axis : yAxes_) {
        axis->frozen = false;
        axis->f0 = 0.0f;
        axis->f1 = 1.0f;
    }
    for (auto& axis : xAxes_) {
        axis->f0 = 0.0f;
        axis->f1 = 1.0f;
    }
    if (zoomWnd_)
        zoomWnd_->ShowWindow(false, false);
    viewRecord_.zoomShown = 0;
    viewRecord_.x0 = 0.0f;
    viewRecord_.x1 = 1.0f;
    UpdateAxesAndMarker();
    // Drawn at once, running or not: the whole spectrum is back.
    SliceAll();
    Redraw();
    UpdateReadout();
}

// ---- Cursor readout ---------------------------------------------------------------------

int CSpectrumView::CountReadoutRows() const
{
    int n = 0;
    for (const auto* list : {&xRulers_, &yRulers_})
        for (const auto& set : *list)
            n += set->HasTwoCursors() ? 1 : 0;
    return n;
}

void CSpectrumView::UpdateReadout()
{
    std::lock_guard lock(viewLock_);
    if (readout_ && readoutShown_)
        readout_->UpdateValues(RulerSetLists{&xRulers_, &yRulers_, nullptr});
}

void CSpectrumView::OnShowScale()
{
    if (!readout_)
        return;
    int rows;
    RectF plot;
    {
        std::lock_guard lock(viewLock_);
        rows = CountReadoutRows();
        plot = layout_.plot;
    }
    if (rows <= 0) {
        readoutShown_ = false;
        readout_->ShowWindow(false, false);
        return;
    }
    readoutShown_ = true;
    // Placed by its own buttons (collapsed to its caption): shown where it is.
    if (!readout_->IsMinimised())
        readout_->MoveWindow(ReadoutRect(plot, rows));
    if (!readout_->IsWindowVisible())
        readout_->ShowWindow(true, false);
    UpdateReadout();
}

void CSpectrumView::OnFitScale()
{
    if (!readout_)
        return;
    int rows;
    {
        std::lock_guard lock(viewLock_);
        rows = CountReadoutRows();
    }
    readout_->MoveWindow(FittedReadoutRect(readout_->GetWindowRect(), rows, clientWidth_, clientHeight_));
}

void CSpectrumView::OnMoveScale()
{
    if (!readout_)
        return;
    const Kit::RECT rc = readout_->GetWindowRect();
    readout_->MoveWindow(Kit::RECT{rc.left, rc.top, rc.left + kReadoutWidth, rc.top + kReadoutMinimisedHeight});
}

void CSpectrumView::OnHideScale()
{
    readoutShown_ = false;
    if (readout_)
        readout_->ShowWindow(false, false);
    std::lock_guard lock(viewLock_);
    for (auto* list : {&xRulers_, &yRulers_})
        for (auto& set : *list)
            set->Reset();
    if (Phase() == 3) {
        SliceAll();
        Redraw();
    }
}

// ---- Mouse tools ------------------------------------------------------------------------

bool CSpectrumView::SelectRulerAt(Kit::POINT point)
{
    // The first set hit is selected; every later one is deselected.
    bool hit = false;
    for (auto* list : {&xRulers_, &yRulers_})
        for (std::size_t i = 0; i < list->size(); ++i) {
            CRulerSet& set = *(*list)[i];
            const bool hidden = list == &yRulers_ && i < yAxes_.size() && !yAxes_[i]->visible;
            if (hit || hidden)
                set.SetSelected(false);
            else if (set.HitTest(point.x, point.y))
                hit = true;
        }
    return hit;
}

bool CSpectrumView::SelectYAxisAt(Kit::POINT point)
{
    bool any = false;
    for (auto& axis : yAxes_) {
        axis->selected = axis->visible && InRect(axis->labelStrip, point);
        any = any || axis->selected;
    }
    return any;
}

void CSpectrumView::OnLButtonDown(Kit::POINT point)
{
    std::optional<Kit::CursorShape> cursor;
    {
        std::lock_guard lock(viewLock_);
        pressPoint_ = curPoint_ = prevPoint_ = point;
        buttonDown_ = true;
        rulerDrag_ = yAxisDrag_ = false;
        const int state = store_.GetMouseTool();
        const int next = ToolStateOnDown(state);
        store_.SetMouseTool(next);
        if (next == TOOL_SELECT + kMouseToolPressed) {
            if ((rulerDrag_ = SelectRulerAt(point)))
                cursor = Kit::CursorShape::Hand;
            else if ((yAxisDrag_ = SelectYAxisAt(point)))
                cursor = Kit::CursorShape::SizeNS;
            else if (tooltip_)
                ShowValueTipAt(*tooltip_, point);
        } else if (next == TOOL_WINDOW_ZOOM + kMouseToolPressed) {
            if (layout_.HasArea() && InRect(layout_.plot, point))
                cursor = Kit::CursorShape::Cross;
        } else if (next != state) {
            cursor = Kit::CursorShape::Hand;
        }
    }
    if (cursor)
        SetCursorShape(*cursor);
    // The main window takes this view as the selected one; published after the view lock is
    // released, as deliveries under the hub's lock take it too.
    PublishViewState();
}

void CSpectrumView::OnMouseMove(Kit::WPARAM flags, Kit::POINT point)
{
    if (flags != Kit::MK_LBUTTON)
        return;
    bool showScale = false;
    {
        std::lock_guard lock(viewLock_);
        const int state = store_.GetMouseTool();
        if (state < 6 || state > 15)
            return;
        const int next = ToolStateOnMove(state);
        store_.SetMouseTool(next);
        curPoint_ = point;
        if (next >= TOOL_HAND + kMouseToolDragging && next <= TOOL_ZOOM_OUT + kMouseToolDragging) {
            if (viewRecord_.zoomShown && layout_.HasArea()) {
                Kit::POINT from = prevPoint_, to = point;
                ClampPointToRect(from, layout_.plot);
                ClampPointToRect(to, layout_.plot);
                Zoom().PanFrame(layout_.plot, from, to);
            }
        } else if (next == TOOL_WINDOW_ZOOM + kMouseToolDragging) {
            SliceAll();  // the selection rectangle follows
            Redraw();
        } else if (rulerDrag_ || yAxisDrag_) {
            if (rulerDrag_) {
                for (auto* list : {&xRulers_, &yRulers_})
                    for (auto& set : *list)
                        set->Drag(point.x, point.y);
                showScale = true;
                UpdateReadout();
            }
            if (yAxisDrag_) {
                DragSelectedYAxisWindows(point.y);
                axesValid_ = false;
            }
            SliceAll();
            Redraw();
        }
        prevPoint_ = point;
    }
    if (showScale && GetHWND())
        PostMessage(WM_VIEW_SHOW_SCALE, 0, 0);
}

void CSpectrumView::OnLButtonUp(Kit::POINT point)
{
    enum { NONE, ZOOM_IN, ZOOM_OUT, RECT } zoom = NONE;
    float fx = 0.0f, fy = 0.0f;
    RectF plot;
    Kit::POINT press;
    {
        std::lock_guard lock(viewLock_);
        if (rulerDrag_)
            for (auto* list : {&xRulers_, &yRulers_})
                for (auto& set : *list)
                    if (set->selected)
                        set->Drag(point.x, point.y);
        UpdateReadout();
        rulerDrag_ = yAxisDrag_ = false;
        for (auto& a : yAxes_)
            a->selected = false;
        if (tooltip_ && tooltip_->IsWindowVisible())
            tooltip_->ShowWindow(false, false);
        plot = layout_.plot;
        press = pressPoint_;
        const int next = ToolStateOnUp(store_.GetMouseTool());
        store_.SetMouseTool(next);
        if (next == TOOL_ZOOM_IN + kMouseToolReleased || next == TOOL_ZOOM_OUT + kMouseToolReleased) {
            // A click without movement zooms there; a drag panned the frame instead.
            if (point.x == press.x && point.y == press.y && layout_.HasArea()) {
                Kit::POINT p = point;
                ClampPointToRect(p, plot);
                fx = (float(p.x) - plot.x) / plot.w;
                fy = (float(p.y) - plot.y) / plot.h;
                zoom = next == TOOL_ZOOM_IN + kMouseToolReleased ? ZOOM_IN : ZOOM_OUT;
            }
        } else if (next == TOOL_WINDOW_ZOOM + kMouseToolReleased && layout_.HasArea()) {
            zoom = RECT;
        }
        if (buttonDown_ && (Phase() == 3 || next == TOOL_WINDOW_ZOOM + kMouseToolReleased)) {
            SliceAll();  // (the window zoom's rectangle goes)
            Redraw();
        }
        buttonDown_ = false;
    }
    SetCursorShape(Kit::CursorShape::Arrow);
    // The frame tells the view by a posted message (WM_VIEW_OPEN_ZOOM), which shows and places
    // the zoom window the first time.
    if (zoom == ZOOM_IN)
        Zoom().ZoomInAt(fx, fy);
    else if (zoom == ZOOM_OUT)
        Zoom().ZoomOutAt(fx, fy);
    else if (zoom == RECT)
        Zoom().ZoomToRect(plot, press, point);
}

// ---- Context menu -----------------------------------------------------------------------

Kit::CMenu CSpectrumView::BuildContextMenu()
{
    std::lock_guard lock(viewLock_);
    axisMenu_.clear();
    for (auto& a : yAxes_)
        axisMenu_.push_back({a->sourceId, a->visible ? int(Kit::MF_CHECKED) : 0, a->GetSourceName()});
    const ViewCounts counts = store_.GetSection<STORE_VIEW_COUNTS>();
    return BuildSpectrumMenu(axisMenu_, counts, viewKind_,
                             [](int key) { return GetResourceConfig().GetPromptText(key); });
}

void CSpectrumView::ShowContextMenu(Kit::POINT point)
{
    const Kit::CMenu menu = BuildContextMenu();
    const Kit::UINT id = Kit::TrackPopupMenu(menu, Kit::TPM_RETURNCMD, ClientToScreen(point), GetHWND());
    if (id)
        OnCommand(int(id));
}

void CSpectrumView::OnCommand(int id)
{
    if (id >= int(CMD_AXIS_FIRST) && id <= int(CMD_AXIS_LAST)) {
        std::lock_guard lock(viewLock_);
        const std::size_t index = std::size_t(id) - CMD_AXIS_FIRST;
        if (index >= axisMenu_.size())
            return;
        if (CYAxis* axis = FindYAxis(axisMenu_[index].sourceId))
            axis->visible = !axis->visible;
        Relayout();
        if (viewRecord_.zoomShown)
            ApplyZoomToAxes();
        SliceAll();
        Redraw();
    } else if (id == int(CMD_ADD_SCOPE_VIEW)) {
        PostViewRequest(false, VIEW_KIND_SCOPE);
    } else if (id == int(CMD_ADD_SPECTRUM_VIEW)) {
        PostViewRequest(false, VIEW_KIND_SPECTRUM);
    } else if (id == int(CMD_CLOSE_VIEW)) {
        // The stage stops measuring the closed view's items (and a view that reuses the id
        // later does not show their values).
        const auto section = WithoutViewItems(store_.GetSection<STORE_SPECTRUM_MEASURE_LIST>(), viewRecord_.viewId);
        store_.SetSection<STORE_SPECTRUM_MEASURE_LIST>(section);
        MeasureItem key{viewRecord_.viewId, 0, 0, MEASURE_NONE, 0};
        measurements_.Clear();
        PublishMeasure(MSG_MEASURE_REMOVED, key);
        PostViewRequest(true, viewKind_);
    }
}

// ---- Display-mode change ---------------------------------------------------------------

void CSpectrumView::OnShowWindow(bool show)
{
    bool changed;
    {
        std::lock_guard lock(viewLock_);
        changed = shown_ != show;
        shown_ = show;
    }
    if (!changed || measurements_.Count() == 0)
        return;
    // View ids repeat between display modes: only shown views keep items in the section.
    auto section = store_.GetSection<STORE_SPECTRUM_MEASURE_LIST>();
    if (show) {
        section = ReplaceViewItems(std::move(section), viewRecord_.viewId, measurements_.Items());
        store_.SetSection<STORE_SPECTRUM_MEASURE_LIST>(section);
        PublishMeasure(MSG_MEASURE_ADDED, measurements_.Items().back());
    } else {
        store_.SetSection<STORE_SPECTRUM_MEASURE_LIST>(WithoutViewItems(std::move(section), viewRecord_.viewId));
        PublishMeasure(MSG_MEASURE_REMOVED, measurements_.Items().back());
    }
}

}  // namespace Tessaryn::UI
