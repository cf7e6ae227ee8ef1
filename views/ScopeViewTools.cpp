// The time-domain view's mouse tools, context menu and zoom window messages. Everything here
// runs on the GUI thread. Work on axes, rulers, marker and display data holds the view lock;
// what goes to the hub (the view's state, a dragged trigger) is published after it is released.
#include "views/ScopeView.h"

#include "core/ResourceConfig.h"
#include "platform/kit/PopupMenu.h"
#include "views/OscTipCtrl.h"
#include "views/RulerEdit.h"
#include "views/ViewMessages.h"
#include "views/ZoomOverview.h"
#include "views/ZoomWindow.h"

#include "core/NumericConversions.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Tessaryn::UI {

namespace {

// The left and top edges belong to the strip, the right and bottom ones do not, so two strips that
// share an edge never both take a point. With x = 10 and w = 20, pixels 10 to 29 hit and 30
// misses; an empty strip takes nothing.
bool InStrip(const RectF& r, Kit::POINT p)
{
    return float(p.x) >= r.x && float(p.x) < r.x + r.w && float(p.y) >= r.y && float(p.y) < r.y + r.h;
}

// Guards the divisions by the plot's width and height in OnLButtonUp and the panning in
// OnMouseMove, both of which may be reached before the view has a usable size.
bool PlotHasArea(const RectF& plot)
{
    return plot.w > 0.0f && plot.h > 0.0f;
}

} // namespace

// Key 0 carries the text "1" and key 9 the text "10"; the first starts ticked. BuildContextMenu
// does not refill this map, so the tick that OnSubMarkerCountCommand moves is still there at the
// next popup.
void CScopeView::FillSubMarkerMenu()
{
    subMarkerMenu_.clear();
    for (int key = 0; key < 10; ++key) {
        subMarkerMenu_[key] = ViewMenuEntry{key + 1, key == 0 ? Kit::MF_CHECKED : 0u, std::to_wstring(key + 1)};
    }
}

// The key is the menu position and the value is the source: key 0 with value 0 stands for time,
// and Y axis i has key i + 1. OnXSourceCommand reads this map again after the popup, both for the
// source and for what was ticked.
void CScopeView::FillXSourceMenu()
{
    std::lock_guard lock(viewLock_);
    xSourceMenu_.clear();
    // A view with no X axis yet counts as running over time.
    const int xs = xAxes_.empty() ? CH_TIME : xAxes_.front()->sourceId;
    xSourceMenu_[0] = ViewMenuEntry{0, xs == CH_TIME ? Kit::MF_CHECKED : 0u, L"T"};
    for (std::size_t i = 0; i < yAxes_.size(); ++i) {
        const CYAxis& axis = *yAxes_[i];
        xSourceMenu_[int(i) + 1] =
            ViewMenuEntry{axis.sourceId, xs == axis.sourceId ? Kit::MF_CHECKED : 0u, axis.GetSourceName()};
    }
}

// Keys start at 0 here, as there is no time entry. The tick records the visibility at the moment
// the menu is built, and OnAxisListCommand switches from that tick. A channel used as the X source
// is hidden as a Y axis, so it appears without one.
void CScopeView::FillAxisListMenu()
{
    std::lock_guard lock(viewLock_);
    axisListMenu_.clear();
    for (std::size_t i = 0; i < yAxes_.size(); ++i) {
        const CYAxis& axis = *yAxes_[i];
        axisListMenu_[int(i)] = ViewMenuEntry{axis.sourceId, axis.visible ? Kit::MF_CHECKED : 0u, axis.GetSourceName()};
    }
}

Kit::CMenu CScopeView::BuildContextMenu()
{
    // Both maps are rebuilt for each popup because axes come, go and change visibility between
    // popups. Each call takes and releases the view lock itself, so the lock is not held while the
    // menu is up.
    FillXSourceMenu();
    FillAxisListMenu();
    const CResourceConfig& texts = GetResourceConfig();
    Kit::CMenu newView;
    newView.AppendMenu(Kit::MF_STRING, kNewScopeView, texts.GetPromptText(1126));
    newView.AppendMenu(Kit::MF_STRING, kNewSpectrumView, texts.GetPromptText(1127));
    // A command id is the submenu's base plus the map key, and the handlers subtract the same base
    // to find the entry. The bases must therefore lie far enough apart for the longest list.
    auto fill = [](const std::map<int, ViewMenuEntry>& entries, int base) {
        Kit::CMenu menu;
        for (const auto& [key, entry] : entries) {
            menu.AppendMenu(Kit::MF_STRING | entry.flags, Kit::UINT(base + key), entry.text);
        }
        return menu;
    };
    Kit::CMenu menu;
    menu.AppendSubMenu(std::move(newView), texts.GetPromptText(1120));
    menu.AppendSubMenu(fill(xSourceMenu_, kXSourceBase), texts.GetPromptText(1123));
    menu.AppendSubMenu(fill(axisListMenu_, kAxisListBase), texts.GetPromptText(1122));
    menu.AppendSubMenu(fill(subMarkerMenu_, kSubMarkerBase), texts.GetPromptText(1130));
    ViewCounts counts;
    store_.GetSection<STORE_VIEW_COUNTS>(counts);
    // The last scope view of the scope mode cannot be closed from its menu.
    if (counts.displayMode != GetViewKind() || counts.scopeViews > 1) {
        menu.AppendMenu(Kit::MF_STRING, kCloseView, texts.GetPromptText(1121));
    }
    return menu;
}

// A right click during a label edit only commits the edit and opens no menu. With TPM_RETURNCMD
// the chosen id comes back as the return value, and 0 means the menu was dismissed. Without a
// window the point is used unconverted.
void CScopeView::ShowContextMenu(Kit::WPARAM, Kit::POINT point)
{
    if (editingRuler_) {
        CommitRulerEdit();
        return;
    }
    const Kit::CMenu menu = BuildContextMenu();
    const Kit::POINT screen = GetHWND() ? ClientToScreen(point) : point;
    const Kit::UINT id = Kit::TrackPopupMenu(menu, Kit::TPM_RETURNCMD, screen, GetHWND());
    if (id != 0) {
        OnCommand(int(id));
    }
}

// Sorts ids by range: X sources run from kXSourceBase up to kAxisListBase, axis entries from there
// up to 319, and the rest are single commands or sub-marker counts. An id outside all of these is
// ignored.
void CScopeView::OnCommand(int id)
{
    if (id >= kXSourceBase && id < kAxisListBase) {
        OnXSourceCommand(id);
    } else if (id >= kAxisListBase && id < 320) {
        OnAxisListCommand(id);
    } else if (id == kNewScopeView) {
        PostViewRequest(false, VIEW_KIND_SCOPE);
    } else if (id == kNewSpectrumView) {
        PostViewRequest(false, VIEW_KIND_SPECTRUM);
    } else if (id == kCloseView) {
        // The view's own measurements leave the shared section before the close request is posted.
        // The items of other views stay, in their order.
        std::vector<MeasureItem> items;
        store_.GetSection<STORE_MEASURE_LIST>(items);
        const int own = ViewRecord().viewId;
        items.erase(std::remove_if(items.begin(), items.end(), [own](const MeasureItem& m) { return m.viewId == own; }),
                    items.end());
        store_.SetSection<STORE_MEASURE_LIST>(items);
        PostViewRequest(true, GetViewKind());
    } else if (id >= kSubMarkerBase && id <= 336) {
        OnSubMarkerCountCommand(id);
    }
}

// Works as a toggle: picking a channel puts it on the X axis, and picking the ticked channel again
// returns to time. A key that is no longer in the map, or a view without an X axis, changes
// nothing.
void CScopeView::OnXSourceCommand(int id)
{
    std::lock_guard lock(viewLock_);
    auto it = xSourceMenu_.find(id - kXSourceBase);
    if (it == xSourceMenu_.end() || xAxes_.empty()) {
        return;
    }
    const ViewMenuEntry entry = it->second;
    const bool ticked = entry.flags & Kit::MF_CHECKED;
    CXAxis& x = *xAxes_.front();
    // An unticked time entry and a ticked channel both lead back to time. A ticked time entry
    // matches neither branch, so the sources stay as they are and only the layout and drawing
    // below run again.
    if ((entry.value == 0 && !ticked) || (entry.value != 0 && ticked)) {
        for (auto& axis : yAxes_) {
            axis->visible = true;
        }
        x.sourceId = CH_TIME;
        x.colour = 0x595959;
        // Drops the pointer into display_ that a channel source had set, so the time axis does not
        // go on referring to that channel's block.
        x.dataBlock = nullptr;
        x.SetTimeBase(channels_[0].timeBaseIndex);
    } else if (entry.value != 0) {
        // The channel moved to X is hidden as a Y axis and every other one is shown, which also
        // brings back axes hidden through the axis list.
        for (auto& axis : yAxes_) {
            if (axis->sourceId == entry.value) {
                axis->visible = false;
                // X takes over the part of the channel's range that is visible now, not its full
                // range, so a shifted or stretched Y window carries over.
                const FloatRange range = axis->GetVisibleRange();
                x.sourceId = axis->sourceId;
                x.colour = axis->colour;
                x.rangeMin = range.lo;
                x.rangeMax = range.hi;
                x.unit = axis->GetUnit();
                // A pointer into display_, not a copy: the element must stay in place for as long
                // as the X axis refers to it.
                x.dataBlock = &display_[entry.value];
            } else {
                axis->visible = true;
            }
        }
    }
    LayoutPlotArea(clientWidth_, clientHeight_);
    CreateLayers();
    PrepareDisplayData();
    PlaceTrigger();
    if (zoomShown_) {
        ApplyZoomToAxes();
    }
    Redraw();
}

// The channel that currently feeds the X axis cannot be shown or hidden here. For any other, the
// new visibility is the opposite of the tick stored when the menu was built, so an entry that was
// ticked always ends up hidden.
void CScopeView::OnAxisListCommand(int id)
{
    std::lock_guard lock(viewLock_);
    auto it = axisListMenu_.find(id - kAxisListBase);
    if (it == axisListMenu_.end() || xAxes_.empty() || it->second.value == xAxes_.front()->sourceId) {
        return;
    }
    if (CYAxis* axis = FindYAxis(it->second.value)) {
        axis->visible = !(it->second.flags & Kit::MF_CHECKED);
    }
    LayoutPlotArea(clientWidth_, clientHeight_);
    CreateLayers();
    PlaceTrigger();
    if (zoomShown_) {
        // The zoom may shift the axis windows, so the marker placed a few lines above is placed
        // once more from the result.
        ApplyZoomToAxes();
        PlaceTrigger();
    }
    PrepareDisplayData();
    Redraw();
}

// Exactly one entry keeps the tick, and it moves even when there is no x2 ruler set to change. The
// count follows from the id: 330 gives 330 - 325 = 5 sub-markers, applied to the first x2 set
// only.
void CScopeView::OnSubMarkerCountCommand(int id)
{
    for (auto& [key, entry] : subMarkerMenu_) {
        entry.flags = id == key + kSubMarkerBase ? Kit::MF_CHECKED : 0u;
    }
    std::lock_guard lock(viewLock_);
    if (!x2Rulers_.empty()) {
        x2Rulers_.front()->SetSubMarkerCount(id - 325);
    }
    Redraw();
}

// ---- Mouse --------------------------------------------------------------------------------

void CScopeView::OnLButtonDown(Kit::WPARAM, Kit::POINT point)
{
    // The click that ends a label edit does nothing else: no tool is pressed and no drag begins.
    if (editingRuler_) {
        CommitRulerEdit();
        return;
    }
    std::optional<Kit::CursorShape> cursor;
    {
        std::lock_guard lock(viewLock_);
        // All three points start at the press. pressPoint_ then stays for the click test and the
        // zoom rectangle, while prevPoint_ moves along so that panning goes in steps.
        prevPoint_ = pressPoint_ = curPoint_ = point;
        const int state = store_.GetMouseTool();
        // One number holds both tool and phase: up to 5 the tool is chosen, 6 to 10 pressed, 11 to
        // 15 dragged, 16 to 20 released. A released 18 is tool 18 - 15 = 3 again. States 6 to 15
        // mean that a press is already under way, and a second one is ignored.
        const int tool = state > 15 ? state - 15 : state;
        if (state <= 5 || state > 15) {
            store_.SetMouseTool(tool + kMouseToolPressed);
            if (tool == TOOL_SELECT) {
                thirdDrag_ = false;
                // The order decides which item wins where several overlap: trigger marker, then
                // rulers, then Y axis labels. A press that meets none of them shows the value tip.
                // The assignments inside the conditions are intended, as they note which drag has
                // begun.
                if (const CursorShape marker = trigger_.HitTest(point.x, point.y); marker != CursorShape::None) {
                    // The marker chose its drag and its cursor.
                    cursor = marker == CursorShape::SizeNS   ? Kit::CursorShape::SizeNS
                             : marker == CursorShape::SizeWE ? Kit::CursorShape::SizeWE
                             : marker == CursorShape::Hand   ? Kit::CursorShape::Hand
                                                             : Kit::CursorShape::Arrow;
                } else if ((rulerDrag_ = SelectRulerSetAt(point))) {
                    yAxisDrag_ = thirdDrag_ = false;
                    cursor = Kit::CursorShape::Hand;
                } else if ((yAxisDrag_ = SelectYAxisAt(point))) {
                    rulerDrag_ = thirdDrag_ = false;
                    cursor = Kit::CursorShape::SizeNS;
                } else {
                    ShowValueTip(point);
                }
            } else if (tool == TOOL_WINDOW_ZOOM) {
                const float x = float(point.x), y = float(point.y);
                // Only the cursor depends on this test. The tool is already in its pressed state,
                // so a selection may also start outside the plot.
                if (x >= plot_.x && x <= plot_.x + plot_.w && y >= plot_.y && y <= plot_.y + plot_.h) {
                    cursor = Kit::CursorShape::Cross;
                }
            } else {
                cursor = Kit::CursorShape::Hand;
            }
        }
    }
    if (cursor) {
        SetCursorShape(*cursor);
    }
    // The main window takes this view as the selected one; published with no view lock held.
    PublishViewState();
}

void CScopeView::OnMouseMove(Kit::WPARAM flags, Kit::POINT point)
{
    // The flags must be exactly the left button; a move with any further button or key flag set is
    // ignored.
    if (flags != Kit::MK_LBUTTON) {
        return;
    }
    std::lock_guard lock(viewLock_);
    curPoint_ = point;
    const int state = store_.GetMouseTool();
    // The first move turns pressed (6) into dragged (11). Rulers and Y axes move only if the press
    // chose them, whereas the marker is told of every move in this state.
    if (state == 6 || state == 11) {
        store_.SetMouseTool(11);
        if (rulerDrag_) {
            DragRulerSets(point);
        }
        if (yAxisDrag_) {
            DragYAxisWindow(point.x, point.y);
            // The marker is placed again because the Y window it is positioned by has just moved.
            PlaceTrigger();
        }
        trigger_.Drag(point.x, point.y);
        PrepareDisplayData();
        Redraw();
    } else if ((state >= 7 && state <= 9) || (state >= 12 && state <= 14)) {
        // Pressed states 7, 8 and 9 become 12, 13 and 14; a state that is already dragging stays
        // as it is.
        store_.SetMouseTool(state <= 9 ? state + 5 : state);
        if (zoomShown_ && PlotHasArea(plot_)) {
            // Both ends are brought into the plot first, so the part of a move that runs outside
            // it does not pan the zoom frame.
            Kit::POINT prev = prevPoint_, cur = point;
            ClampPointToRect(prev, plot_);
            ClampPointToRect(cur, plot_);
            Zoom().PanFrame(plot_, prev, cur);
        }
    } else if (state == 10 || state == 15) {
        store_.SetMouseTool(15);
        Redraw(); // the selection rectangle from the press point
    }
    // The next move pans from here. Left at the press point, the whole distance would be added
    // again with each move.
    prevPoint_ = point;
}

void CScopeView::OnLButtonUp(Kit::WPARAM, Kit::POINT point)
{
    // The locked part ends the drags and decides what has to follow; the calls to the hub and the
    // zoom frame come after it. They use these copies, since the view's own fields may change once
    // the lock is released.
    std::optional<TriggerRecord> dragged;
    enum { NONE, ZOOM_IN, ZOOM_OUT, RECT } zoom = NONE;
    float fx = 0, fy = 0;
    RectF plot;
    Kit::POINT press;
    {
        std::lock_guard lock(viewLock_);
        // Comes before the readout update below, so that the readout shows the rulers at the
        // release point.
        if (rulerDrag_) {
            FinishRulerDrag(point);
            rulerDrag_ = false;
        }
        dragged = trigger_.Release(point.x, point.y);
        UpdateReadout();
        thirdDrag_ = yAxisDrag_ = false;
        for (auto& axis : yAxes_) {
            axis->selected = false;
        }
        if (tooltip_ && tooltip_->IsWindowVisible()) {
            tooltip_->ShowWindow(false, false);
        }
        plot = plot_;
        press = pressPoint_;
        const int state = store_.GetMouseTool();
        // Each case stores the released form of the tool, which is the tool plus 15, and
        // OnLButtonDown accepts that as ready for the next press. A release without a press falls
        // to the default and leaves the state alone.
        switch (state) {
        case 6:
        case 11:
            store_.SetMouseTool(16);
            break;
        case 7:
        case 12:
            store_.SetMouseTool(17);
            break;
        case 8:
        case 13:
        case 9:
        case 14: {
            const bool in = state == 8 || state == 13;
            // Zooming by click needs the release on the very pixel of the press; otherwise the
            // gesture was a pan. The click becomes a fraction of the plot: with plot.x = 50 and
            // plot.w = 400, a click at x = 150 gives fx = 0.25. fy counts from the top in the same
            // way.
            if (point.x == press.x && point.y == press.y && PlotHasArea(plot)) {
                Kit::POINT p = point;
                ClampPointToRect(p, plot);
                fx = (float(p.x) - plot.x) / plot.w;
                fy = (float(p.y) - plot.y) / plot.h;
                zoom = in ? ZOOM_IN : ZOOM_OUT;
            }
            store_.SetMouseTool(in ? 18 : 19);
            break;
        }
        case 10:
        case 15:
            // No size test is made here: press and release points go to ZoomToRect even when they
            // are the same pixel.
            store_.SetMouseTool(20);
            zoom = RECT;
            break;
        default:
            break;
        }
        Redraw();
    }
    SetCursorShape(Kit::CursorShape::Arrow);
    // Outside the view lock: the trigger goes to the hub, the zoom frame tells the view by a
    // posted message.
    if (dragged) {
        const OscMessage message = MakeMessage(MSG_CAT_VIEW, MSG_VIEW_TRIGGER_DRAGGED, &*dragged);
        hub_.OnMessage(&message);
    }
    if (zoom == ZOOM_IN) {
        Zoom().ZoomInAt(fx, fy);
    } else if (zoom == ZOOM_OUT) {
        Zoom().ZoomOutAt(fx, fy);
    } else if (zoom == RECT) {
        Zoom().ZoomToRect(plot, press, point);
    }
}

void CScopeView::OnLButtonDblClk(Kit::WPARAM, Kit::POINT point)
{
    // Every cursor tested has its editing flag rewritten from the hit test, and editingRuler_ lets
    // only the first hit open the number editor. The editing state begins even without an editor
    // window; CommitRulerEdit then ends it without changing the number.
    std::lock_guard lock(viewLock_);
    for (auto& set : x2Rulers_) {
        for (auto& cursor : set->cursors) {
            cursor->editing = InStrip(cursor->labelBox, point);
            if (cursor->editing && !editingRuler_) {
                editingRuler_ = true;
                if (rulerEdit_ && rulerEdit_->GetHWND()) {
                    rulerEdit_->SetNumber(cursor->number);
                    const Kit::RECT rc = rulerEdit_->GetWindowRect();
                    // The position runs from the right edge of the plot to the left. With plot.x =
                    // 50, plot.w = 400 and position 0.25 the editor's left side is at 50 + 300 -
                    // 18 = 332. The editor keeps its size.
                    const int x = TruncateSaturate<int>(cursor->plot.x + (1.0f - cursor->position) * cursor->plot.w - 18.0f);
                    const int y = TruncateSaturate<int>(cursor->plot.y + cursor->plot.h - 24.0f);
                    rulerEdit_->MoveWindow(Kit::RECT{x, y, x + rc.Width(), y + rc.Height()});
                    rulerEdit_->ShowWindow(true, true);
                }
                break;
            }
        }
    }
}

// Ends a label edit, called by the next left or right click. The typed number is taken over only
// if the editor window exists; otherwise only the flags are cleared. All x2 sets are respaced
// afterwards, since the sub-markers depend on the cursors.
void CScopeView::CommitRulerEdit()
{
    std::lock_guard lock(viewLock_);
    editingRuler_ = false;
    const bool typed = rulerEdit_ && rulerEdit_->GetHWND();
    const int number = typed ? rulerEdit_->GetNumber() : 0;
    if (typed) {
        rulerEdit_->ShowWindow(false, false);
    }
    for (auto& set : x2Rulers_) {
        for (auto& cursor : set->cursors) {
            if (cursor->editing) {
                if (typed) {
                    cursor->number = number;
                }
                cursor->editing = false;
                break;
            }
        }
        set->RespaceSubMarkers();
    }
    Redraw();
}

// The first set that is hit wins, in the order X, x2, Y. Later sets are no longer tested but
// deselected, so overlapping cursors do not begin a drag together.
bool CScopeView::SelectRulerSetAt(Kit::POINT point)
{
    bool hit = false;
    for (auto* list : {&xRulers_, &x2Rulers_, &yRulers_}) {
        for (auto& set : *list) {
            if (hit) {
                set->SetSelected(false);
            } else if (set->HitTest(point.x, point.y)) {
                hit = true;
            }
        }
    }
    return hit;
}

// Runs through all axes without stopping at a hit, because each selected flag has to be rewritten;
// an early return would leave an old selection standing.
bool CScopeView::SelectYAxisAt(Kit::POINT point)
{
    bool any = false;
    for (auto& axis : yAxes_) {
        axis->selected = InStrip(axis->labelStrip, point);
        any = any || axis->selected;
    }
    return any;
}

// Each set receives the point and decides itself whether it moves.
void CScopeView::DragRulerSets(Kit::POINT point)
{
    for (auto* list : {&xRulers_, &x2Rulers_, &yRulers_}) {
        for (auto& set : *list) {
            set->Drag(point.x, point.y);
        }
    }
    if (GetHWND()) {
        // Posted instead of called, so that OnShowScale runs from the message loop, after this
        // handler has released the view lock.
        PostMessage(WM_VIEW_SHOW_SCALE, 0, 0);
    }
    UpdateReadout();
}

void CScopeView::ShowValueTip(Kit::POINT p)
{
    if (tooltip_) {
        ShowValueTipAt(*tooltip_, p);
    }
}

void CScopeView::UpdateReadout()
{
    // Callers such as OnLButtonUp already hold this lock, so viewLock_ has to stay a mutex that
    // one thread may lock repeatedly.
    std::lock_guard lock(viewLock_);
    if (readout_ && readoutShown_) {
        readout_->UpdateValues(RulerSetLists{&xRulers_, &yRulers_, &x2Rulers_});
    }
}

// Shows the readout in the size its rows need, or hides it when no ruler set has a row to give.
// The rows are counted under the lock, while the window calls are made outside it.
void CScopeView::OnShowScale()
{
    int n;
    {
        std::lock_guard lock(viewLock_);
        n = CountReadoutRows();
    }
    if (!readout_) {
        return;
    }
    if (n <= 0) {
        readoutShown_ = false;
        readout_->ShowWindow(false, false);
        return;
    }
    // Has to be set before UpdateReadout below, which does nothing while the readout counts as
    // hidden.
    readoutShown_ = true;
    if (!readout_->IsMinimised()) {
        // Centred at the top edge: a client 1000 wide and a readout 400 wide give x = 300. A
        // minimised readout keeps its place and size.
        const int x = (clientWidth_ - kReadoutWidth) / 2;
        readout_->MoveWindow(Kit::RECT{x, 0, x + kReadoutWidth, ReadoutHeight(n)});
    }
    if (!readout_->IsWindowVisible()) {
        readout_->ShowWindow(true, false);
    }
    UpdateReadout();
}

// Shrinks the readout to its minimised height and keeps the top left corner where it is.
void CScopeView::OnMoveScale()
{
    if (readout_) {
        const Kit::RECT rc = readout_->GetWindowRect();
        readout_->MoveWindow(Kit::RECT{rc.left, rc.top, rc.left + kReadoutWidth, rc.top + kReadoutMinimisedHeight});
    }
}

void CScopeView::OnFitScale()
{
    if (!readout_) {
        return;
    }
    int n;
    {
        std::lock_guard lock(viewLock_);
        n = CountReadoutRows();
    }
    const int h = ReadoutHeight(n);
    const Kit::RECT rc = readout_->GetWindowRect();
    // A readout that would pass the lower edge goes to the bottom right corner instead of growing
    // in place. With a client height of 600, top 560 and h = 100, the end would be 660, so the new
    // top is 500.
    if (clientHeight_ < rc.top + h) {
        readout_->MoveWindow(Kit::RECT{clientWidth_ - rc.Width(), clientHeight_ - h,
                                       clientWidth_ - rc.Width() + kReadoutWidth, clientHeight_});
    } else {
        readout_->MoveWindow(Kit::RECT{rc.left, rc.top, rc.left + kReadoutWidth, rc.top + h});
    }
}

// Hiding the readout also resets all ruler sets, so the cursors go together with their values.
void CScopeView::OnHideScale()
{
    readoutShown_ = false;
    if (readout_) {
        readout_->ShowWindow(false, false);
    }
    std::lock_guard lock(viewLock_);
    for (auto* list : {&xRulers_, &x2Rulers_, &yRulers_}) {
        for (auto& set : *list) {
            set->Reset();
        }
    }
    Redraw();
}

// The release point may differ from the last move, so the selected sets are moved there once more.
void CScopeView::FinishRulerDrag(Kit::POINT point)
{
    for (auto* list : {&xRulers_, &x2Rulers_, &yRulers_}) {
        for (auto& set : *list) {
            if (set->selected) {
                set->Drag(point.x, point.y);
            }
        }
    }
}

// An x2 set counts only when an X set has already given a row: one of each gives 2, x2 alone gives
// 0. The order of the loops is therefore part of the rule. The caller must hold the view lock.
int CScopeView::CountReadoutRows() const
{
    int n = 0;
    for (auto& set : xRulers_) n += set->HasTwoCursors() ? 1 : 0;
    for (auto& set : x2Rulers_) n += n > 0 && set->HasTwoCursors() ? 1 : 0;
    for (auto& set : yRulers_) n += set->HasTwoCursors() ? 1 : 0;
    return n;
}

void CScopeView::DragYAxisWindow(int, int y)
{
    DragSelectedYAxisWindows(y);
    // The axis labels are part of the prepared layers, which no longer match the moved window.
    layersValid_ = false;
}

// ---- Zoom window ------------------------------------------------------------------------

void CScopeView::OnOpenZoom(bool whole)
{
    // With `whole` false the zoom opens, or follows its frame if already open, and the record
    // takes this X range. With `whole` true the window is hidden and the record returns to 0 to 1.
    // The range is read before the view lock is taken.
    const auto [x0, x1] = Zoom().GetXRange();
    ViewStateRecord record;
    {
        std::lock_guard lock(viewLock_);
        if (!zoomShown_ && !whole) {
            // The window is created at the first opening and only hidden later, so it is used
            // again.
            if (!zoomWnd_ && GetHWND()) {
                zoomWnd_ = std::make_unique<CZoomWnd>(*overview_);
                zoomWnd_->Create(GetHWND(), L"DUIZoomWindow", Kit::WS_CHILD, Kit::WS_EX_WINDOWEDGE);
            }
            if (zoomWnd_) {
                zoomWnd_->ShowWindow(true, false);
                PlaceZoomWindow();
            }
            zoomShown_ = true;
            viewRecord_.zoomShown = 1;
            // The windows are saved only on the change from closed to open. Saving them on every
            // call would take an already zoomed window as the starting point.
            for (auto& axis : yAxes_) {
                axis->frozenTop = axis->windowTop;
                axis->frozenBottom = axis->windowBottom;
                axis->frozen = true;
            }
        }
        // For `whole` this still runs before the frozen flags and zoomShown_ are cleared below, so
        // it works on the zoomed state.
        ApplyZoomToAxes();
        PlaceTrigger();
        layersValid_ = false;
        if (whole) {
            zoomShown_ = false;
            viewRecord_.zoomShown = 0;
            viewRecord_.x0 = 0.0f;
            viewRecord_.x1 = 1.0f;
            for (auto& axis : yAxes_) {
                axis->frozen = false;
            }
            if (zoomWnd_) {
                zoomWnd_->ShowWindow(false, false);
            }
        } else {
            viewRecord_.x0 = x0;
            viewRecord_.x1 = x1;
        }
        // Copied under the lock so that the store is written after the lock is released.
        record = viewRecord_;
        PrepareDisplayData();
        Redraw();
    }
    store_.SetSection<STORE_VIEW_RECORD>(record);
}

void CScopeView::PlaceZoomWindow()
{
    if (!zoomWnd_ || !zoomWnd_->GetHWND()) {
        return;
    }
    zoomWnd_->MoveWindow(ZoomWindowPlace(plot_, zoomWnd_->IsMinimised()));
}

void CScopeView::OnCloseZoom()
{
    std::lock_guard lock(viewLock_);
    // The axes are released first, so that the calls below work with windows that are no longer
    // frozen. The zoom window is hidden, not destroyed, and OnOpenZoom shows it again.
    for (auto& axis : yAxes_) {
        axis->frozen = false;
    }
    if (zoomWnd_) {
        zoomWnd_->ShowWindow(false, false);
    }
    zoomShown_ = false;
    viewRecord_.zoomShown = 0;
    UpdateAxesAndMarker();
    ApplyZoomToAxes();
    PrepareDisplayData();
    Redraw();
}

} // namespace Tessaryn::UI
