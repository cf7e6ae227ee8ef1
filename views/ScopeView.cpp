// The time-domain view: construction, hub messages, worker jobs and window messages.
#include "views/ScopeView.h"

#include "views/CaptureKey.h"
#include "views/ViewExports.h"

#include "core/OscMessage.h"
#include "platform/kit/MessageDispatcher.h"
#include "platform/kit/PopupMenu.h"
#include "views/OscTipCtrl.h"
#include "views/OverRange.h"
#include "views/RulerEdit.h"
#include "views/ViewMessages.h"
#include "views/ZoomOverview.h"
#include "views/ZoomWindow.h"

#include <glog/logging.h>

namespace Tessaryn::UI {

namespace {

// Built at first use, so it can be set before any view exists. It must be touched only with
// PanelFactoryMutex held.
ScopePanelFactory& PanelFactory()
{
    static ScopePanelFactory factory;
    return factory;
}

std::mutex& PanelFactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

// The panel makers are read once, when a view is constructed, so a factory set later does not give
// existing views panels. The dialog maker is looked up at each call.
void CScopeView::SetPanelFactory(ScopePanelFactory factory)
{
    std::lock_guard lock(PanelFactoryMutex());
    PanelFactory() = std::move(factory);
}

std::unique_ptr<IMeasureDialog> CScopeView::MakeMeasureDialog(const std::wstring& channel, const std::wstring& type,
                                                              const std::wstring& part)
{
    std::lock_guard lock(PanelFactoryMutex());
    // The maker runs with the mutex held, so it must not call back into SetPanelFactory or
    // MakeMeasureDialog. The result is null when no maker is set.
    return PanelFactory().measureDialog ? PanelFactory().measureDialog(channel, type, part) : nullptr;
}

CScopeView::CScopeView(ScopeStateStore& store, COscControl& hub) : CMyView(store, hub)
{
    Construct();
}

CScopeView::CScopeView(int viewId, int displayMode, ScopeStateStore& store, COscControl& hub)
    : CMyView(viewId, displayMode, store, hub)
{
    Construct();
}

CScopeView::CScopeView() : CScopeView(GetScopeStateStore(), *COscControl::Instance()) {}

CScopeView::CScopeView(int viewId, int displayMode)
    : CScopeView(viewId, displayMode, GetScopeStateStore(), *COscControl::Instance())
{
}

// Shared by the constructors, which differ only in what they pass to the base.
void CScopeView::Construct()
{
    JoinLiveViews();
    viewKind_ = VIEW_KIND_SCOPE;
    viewRecord_ = ViewStateRecord{};
    viewRecord_.viewId = viewId_;
    for (auto& decode : decodeConfigs_) {
        decode = DecodeChannelConfig{};
    }
    {
        // This scope ends before viewLock_ is taken, so the two locks are not held together here.
        // Without a factory the panels stay null, and later code has to test for that.
        std::lock_guard lock(PanelFactoryMutex());
        if (PanelFactory().measurePanel) {
            measurePanel_ = PanelFactory().measurePanel();
        }
        if (PanelFactory().decodePanel) {
            decodePanel_ = PanelFactory().decodePanel();
        }
    }
    std::lock_guard lock(viewLock_);
    BuildAxes();
    ResetChannelData();
    RebuildFormulaDependencies();
    FillSubMarkerMenu();
}

CScopeView::~CScopeView()
{
    Retire(); // then the showing of results, then the windows go
    resultPacer_.EndWorker();
    zoomWnd_.reset();
    readout_.reset();
    rulerEdit_.reset();
    tooltip_.reset();
    for (auto& flag : overRangeWnd_) {
        flag.reset();
    }
    if (overview_->GetHWND()) {
        overview_->DestroyWindow();
    }
    // The view's own window goes last, because the child windows were created inside it.
    DestroyWindow();
}

// ---- Hub messages -----------------------------------------------------------------------

int CScopeView::OnMessage(const OscMessage* message)
{
    // Runs in the hub's delivery, so long work is handed on: live frames are signalled to the
    // worker, dialogs and panels are posted to the GUI thread, and measure and decode results are
    // stored for the pacer. Replayed frames are prepared right here under viewLock_. The result is
    // 0 in every case.
    if (!message) {
        return 0;
    }
    const OscMessage& m = *message;
    if (IsMessage(m, MSG_CAT_UI, MSG_START)) {
        Wake();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_STOP)) {
        SignalStop();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_FILE_REQUEST)) {
        const auto* request = MessagePayload<FileRequest>(m);
        if (request && request->viewId == GetViewId()) {
            // The request is used after this delivery, so it is copied out of the message.
            const FileRequest copy = *request;
            // The kind is sorted by two ranges of constants, so their numeric order matters: a
            // kind outside both ranges is dropped without notice.
            if (copy.kind >= FILE_REQ_PREVIEW && copy.kind <= FILE_REQ_COPY_BITMAP) {
                PostGuiFileRequest(copy); // after the delivery, on the GUI thread
            } else if (copy.kind >= FILE_REQ_WAVE_FILE && copy.kind <= FILE_REQ_PDF) {
                StartFileRequest(copy);
            }
        }
    } else if (IsMessage(m, MSG_CAT_UI, MSG_VIEW_LAYOUT_CHANGED)) {
        ViewStateRecord record;
        store_.GetSection<STORE_VIEW_RECORD>(record);
        std::lock_guard lock(viewLock_);
        // The store's record may belong to another view; only this view's own is taken over.
        if (record.viewId == viewId_) {
            viewRecord_ = record;
        }
    } else if (IsMessage(m, MSG_CAT_UI, MSG_MEASURE_ADD) || IsMessage(m, MSG_CAT_UI, MSG_MEASURE_EDIT) ||
               IsMessage(m, MSG_CAT_UI, MSG_MEASURE_REMOVE)) {
        const auto* id = MessagePayload<std::int32_t>(m);
        // The id is copied out under the lock, so that the lock is free again before anything is
        // posted.
        int ownId;
        {
            std::lock_guard lock(viewLock_);
            ownId = viewRecord_.viewId;
        }
        if (id && *id == ownId) {
            // The dialog runs on the GUI thread after this delivery; the run goes on meanwhile.
            const int type = m.type;
            // The type is captured by value, because m refers to the message and the posted call
            // runs later.
            PostToGui([this, type] {
                if (type == MSG_MEASURE_ADD) AddMeasurement();
                else if (type == MSG_MEASURE_EDIT) EditMeasurement();
                else RemoveMeasurement();
            });
        }
    } else if (IsMessage(m, MSG_CAT_UI, MSG_DECODE_SETTINGS_CHANGED)) {
        LoadDecodeSettings();
        const auto* ints = MessagePayload<std::int32_t>(m);
        // The second integer of the payload names a view. This view refreshes its panel for its
        // own id and otherwise, or without a payload, follows the settings.
        if (ints && ints[1] == GetViewId()) {
            PostToGui([this] { RefreshDecodePanel(); });
        } else {
            PostToGui([this] { FollowDecodeSettings(); });
        }
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED)) {
        std::lock_guard lock(viewLock_);
        FollowStoredRanges();
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
        // Only a signal: the worker fetches and draws the frame, so the acquisition does not wait
        // for it.
        SignalProcess();
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED)) {
        std::lock_guard lock(viewLock_);
        // The frame is shown on the ranges the store holds now (one chosen while stopped, or
        // an opened file's), as the channel panel says.
        FollowStoredRanges();
        // The trigger marker is placed from the axes, so it comes after the ranges have been
        // followed.
        PlaceTrigger();
        RebuildFormulaDependencies();
        PrepareDisplayData();
        Redraw();
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED_FOR_EXPORT)) {
        {
            std::lock_guard lock(viewLock_);
            // Prepares the data without a redraw, since this replay serves an export and not the
            // screen.
            PrepareDisplayData();
        }
        // Counted after the data is ready and the lock released, so an export that wakes on it
        // finds the new data.
        CountExportReplay(); // only this answer releases a waiting export
    } else if (IsMessage(m, MSG_CAT_MEASURE, MSG_MEASURE_RESULTS)) {
        // Copied and left for the result pacer: the delivery never waits for a drawing.
        if (const auto* results = MessagePayload<std::vector<MeasureResult>>(m)) {
            {
                std::lock_guard lock(newResultsMutex_);
                // Newer results overwrite any not yet shown; only the latest set matters.
                newMeasures_ = *results;
            }
            resultPacer_.Note();
        }
    } else if (IsMessage(m, MSG_CAT_DECODE, MSG_DECODE_RESULTS)) {
        if (const auto* results = MessagePayload<DecodeResultsSnapshot>(m)) {
            {
                // The results are stored before the flag is raised, so whoever sees the flag finds
                // at least these results. The two mutexes are held one after the other, never
                // both.
                std::lock_guard lock(decodeMutex_);
                decoded_ = *results;
            }
            {
                std::lock_guard lock(newResultsMutex_);
                newDecoded_ = true;
            }
            resultPacer_.Note();
        }
    }
    return 0;
}

// ---- Worker jobs ------------------------------------------------------------------------

void CScopeView::OnStart()
{
    {
        std::lock_guard lock(viewLock_);
        // The marker is highlighted only while stopped; OnStop turns this on again.
        trigger_.SetHighlight(false);
        SetPhase(0);
        // A frame held from the previous run is let go, so that the new run does not begin with
        // it.
        liveFrameHeld_ = false;
        liveFrame_ = ChannelFrame{};
        // The order matters: axes are built, given their place, scaled from the store and then
        // zoomed before the layers are made from them.
        BuildAxes();
        LayoutPlotArea(clientWidth_, clientHeight_);
        UpdateAxesAndMarker();
        ApplyZoomToAxes();
        CreateLayers();
        // A start that captures as the last run did keeps the last frame's traces until its
        // own first frame replaces them, so a trigger that is not met holds the last frame on
        // the screen, as an instrument's display does; the axes and the trigger marker show
        // the new settings at once. Other starts begin with empty traces.
        std::vector<std::int64_t> key = CaptureKey(store_);
        if (key != lastCaptureKey_) {
            ResetChannelData();
        }
        lastCaptureKey_ = std::move(key);
        RebuildFormulaDependencies();
        Redraw();
    }
    LoadDecodeSettings();
    PostToGui([this] { FollowDecodeSettings(); });
    // Acknowledged after the axes and traces are set up, so whoever waits for the start finds the
    // view ready.
    Acknowledge(MSG_VIEW_STARTED);
    SetStarted(true);
}

void CScopeView::OnProcess()
{
    ProcessLiveFrame(MSG_VIEW_DONE);
}

// Only the Y scales are read again for each frame, as an automatic range may have moved. The zoom
// goes on top of the fresh scales, and the data is prepared before the redraw.
void CScopeView::DrawLiveFrame()
{
    std::lock_guard lock(viewLock_);
    RecalcYAxes();
    if (zoomShown_) {
        ApplyZoomToAxes();
    }
    PrepareDisplayData();
    Redraw();
}

void CScopeView::OnStop()
{
    // Comes first, while the live frame is still held; that frame is dropped further down.
    DrawOwedFrame();
    // The newest results show, unpaced, before the stop is acknowledged: what a stopped view
    // shows is the last frame's.
    resultPacer_.Flush();
    ShowNewResults();
    {
        std::lock_guard lock(viewLock_);
        trigger_.SetHighlight(true);
        // Stopped, the view reads the store again (replays, history steps, loaded files).
        liveFrameHeld_ = false;
        liveFrame_ = ChannelFrame{};
    }
    // Sent last but for the started flag, when the final frame and results are already on show.
    Acknowledge(MSG_VIEW_STOPPED);
    SetStarted(false);
}

// Refreshes each axis and compares it with its values from before. The labels are marked for
// redrawing only if a limit or the unit differs, which spares that work for frames on unchanged
// ranges.
void CScopeView::RecalcYAxes()
{
    std::lock_guard lock(viewLock_);
    for (auto& axis : yAxes_) {
        const float lo = axis->rangeMin, hi = axis->rangeMax;
        // A copy, because the refresh below may rewrite the axis's own string.
        const std::wstring unit = axis->unit;
        axis->RefreshScale(store_);
        if (axis->rangeMin != lo || axis->rangeMax != hi || axis->unit != unit) {
            axesValid_ = false; // new labels (an automatic range moved); the grid stays
        }
    }
    UpdateReadout();
}

void CScopeView::FollowStoredRanges()
{
    // viewLock_ must be recursive: this method is called with it held and takes it again, as do
    // RecalcAxisScales and RecalcYAxes beneath it.
    std::lock_guard lock(viewLock_);
    RecalcAxisScales();
    if (zoomShown_) {
        ApplyZoomToAxes();
    }
    layersValid_ = false;
}

// Refreshes both directions but leaves the trigger marker where it is; UpdateAxesAndMarker, or a
// call to PlaceTrigger, moves it.
void CScopeView::RecalcAxisScales()
{
    std::lock_guard lock(viewLock_);
    for (auto& axis : xAxes_) {
        axis->RefreshScale(store_);
    }
    RecalcYAxes();
    layersValid_ = false;
}

void CScopeView::UpdateAxesAndMarker()
{
    std::lock_guard lock(viewLock_);
    for (auto& axis : xAxes_) {
        axis->RefreshScale(store_);
    }
    for (auto& axis : yAxes_) {
        axis->RefreshScale(store_);
    }
    PlaceTrigger();
    UpdateReadout();
    layersValid_ = false;
}

// Takes no lock of its own, so callers hold viewLock_. The pointers are borrowed from the axis
// lists for the length of the call.
void CScopeView::PlaceTrigger()
{
    std::vector<CXAxis*> xs;
    std::vector<CYAxis*> ys;
    for (auto& a : xAxes_) xs.push_back(a.get());
    for (auto& a : yAxes_) ys.push_back(a.get());
    trigger_.UpdateGeometry(plot_, xs, ys, store_);
}

// ---- Window -----------------------------------------------------------------------------

void CScopeView::ClientSize(int& width, int& height)
{
    // The size stored by the last WM_SIZE, not one asked of the window.
    width = clientWidth_;
    height = clientHeight_;
}

// Only the change from hidden to shown prepares and draws the data; a repeated show does nothing.
void CScopeView::OnShowWindow(bool show)
{
    if (show && !shown_) {
        {
            std::lock_guard lock(viewLock_);
            PrepareDisplayData();
            Redraw();
            shown_ = true;
        }
        // Published after the lock is released, so that whatever reacts to it does not meet a held
        // viewLock_.
        PublishViewState();
        FollowDecodeSettings();
    } else if (!show) {
        std::lock_guard lock(viewLock_);
        shown_ = false;
    }
}

// Called for both WM_SIZE and WM_SHOWWINDOW, since either may come first; the work is done once.
void CScopeView::EnsureChildWindows()
{
    // After the view's own native window exists, so that the children live inside it.
    if (childrenMade_ || !GetHWND()) {
        return;
    }
    // Set before the windows are made, so a message arriving meanwhile cannot start a second
    // round.
    childrenMade_ = true;
    if (measurePanel_) {
        measurePanel_->SetOwnerWindow(GetHWND());
    }
    if (decodePanel_) {
        decodePanel_->SetOwnerWindow(GetHWND());
    }
    CreateOverRangeFlags(GetHWND(), overRangeWnd_);
    readout_ = std::make_unique<CScaleWnd>();
    readout_->SetOwner(this, GetHWND());
    readout_->Create(GetHWND(), L"DUIScaleWindow", Kit::WS_CHILD, Kit::WS_EX_WINDOWEDGE);
    // Created hidden, like the ruler edit and the tooltip below, and shown only when needed.
    readout_->ShowWindow(false, false);
    rulerEdit_ = std::make_unique<CRulerEdit>();
    rulerEdit_->SetOwnerWindow(GetHWND());
    rulerEdit_->Create(GetHWND(), L"DUIRulerEdit", Kit::WS_CHILD, Kit::WS_EX_WINDOWEDGE);
    rulerEdit_->ShowWindow(false, false);
    tooltip_ = std::make_unique<COSCTipCtrl>();
    tooltip_->Create(GetHWND(), L"OSCTipWnd", Kit::WS_CHILD, 0, 0, 0, 100, 50);
    tooltip_->ShowWindow(false, false);
    FillRestoredMeasurements();
}

Kit::LRESULT CScopeView::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    // Meaningful for the mouse messages only; others use lParam for different values and ignore
    // this point.
    const Kit::POINT point{Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam)};
    switch (msg) {
    case Kit::WM_CREATE:
        overview_->SetHostWindow(GetHWND());
        return 0;
    case Kit::WM_SIZE: {
        EnsureChildWindows();
        const int cx = Kit::GET_X_LPARAM(lParam);
        const int cy = Kit::GET_Y_LPARAM(lParam);
        {
            std::lock_guard lock(viewLock_);
            clientWidth_ = cx;
            clientHeight_ = cy;
            // A size of zero is stored but not laid out, so the last layout and layers survive
            // until there is room again.
            if (cx > 0 && cy > 0) {
                LayoutPlotArea(cx, cy);
                CreateLayers();
                PlaceTrigger();
                Redraw();
            }
        }
        // The zoom window is placed after the lock is released.
        if (IsZoomShown()) {
            PlaceZoomWindow();
        }
        return 0;
    }
    case Kit::WM_SHOWWINDOW:
        EnsureChildWindows();
        OnShowWindow(wParam != 0);
        return 0;
    case Kit::WM_LBUTTONDOWN:
        OnLButtonDown(wParam, point);
        return 0;
    case Kit::WM_MOUSEMOVE:
        OnMouseMove(wParam, point);
        return 0;
    case Kit::WM_LBUTTONUP:
        OnLButtonUp(wParam, point);
        return 0;
    case Kit::WM_LBUTTONDBLCLK:
        OnLButtonDblClk(wParam, point);
        return 0;
    case Kit::WM_RBUTTONDOWN:
        ShowContextMenu(wParam, point);
        return 0;
    case Kit::WM_MOUSEWHEEL:
        // The window's own wheel carries a client point.
        WheelZoomAt(static_cast<std::int16_t>((wParam >> 16) & 0xFFFF), float(point.x), float(point.y));
        return 0;
    case Kit::WM_COMMAND:
        OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 0;
    case WM_VIEW_PANEL_MOUSEUP:
        PublishViewState();
        return 0;
    case WM_VIEW_OPEN_ZOOM:
        OnOpenZoom(wParam == 1);
        return 0;
    case WM_VIEW_CLOSE_ZOOM:
        OnCloseZoom();
        return 0;
    case WM_VIEW_FIT_ZOOM:
        PlaceZoomWindow();
        return 0;
    case WM_PANEL_MINIMISE:
        OnPanelMinimise(static_cast<int>(lParam));
        return 0;
    case WM_PANEL_RESTORE:
        OnPanelRestore(static_cast<int>(lParam));
        return 0;
    case WM_DECODE_RESULTS_READY:
        OnDecodeResultsReady();
        return 0;
    case WM_VIEW_AXIS_CHANGED:
        // Passes through a signed type, so a negative value sent in wParam arrives negative.
        OnAxisChanged(static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam));
        return 0;
    case WM_VIEW_PLACE_MEASURE_PANEL:
        // The message may arrive after the panel was hidden, so that is checked again. wParam is
        // the top edge and lParam the width: 400 and 800 with a placed height of 120 give a
        // rectangle from (0, 400) to (800, 520).
        if (measurePanel_ && measurePanelShown_) {
            measurePanel_->Move(Kit::RECT{0, int(wParam), int(lParam), int(wParam) + measurePanelPlaced_});
        }
        return 0;
    case WM_VIEW_PLACE_DECODE_PANEL:
        if (decodePanel_ && decodePanel_->IsShown()) {
            decodePanel_->Move(Kit::RECT{0, int(wParam), int(lParam), int(wParam) + decodePanelPlaced_});
        }
        return 0;
    case WM_VIEW_RULER_EDITED:
        CommitRulerEdit();
        return 0;
    case WM_VIEW_UPDATE_OVERRANGE:
        OnUpdateOverRange();
        return 0;
    case WM_SAVE_CANCELLED:
        // The progress window's cancel ends the running export series of this view.
        CancelViewExports(*this);
        return 0;
    case WM_VIEW_SHOW_SCALE:
        OnShowScale();
        return 0;
    case WM_VIEW_MOVE_SCALE:
        OnMoveScale();
        return 0;
    case WM_VIEW_FIT_SCALE:
        OnFitScale();
        return 0;
    case WM_VIEW_HIDE_SCALE:
        OnHideScale();
        return 0;
    default:
        // Whatever is not handled above goes to the base class; the handled messages return 0 and
        // do not reach it.
        return CMyView::HandleMessage(msg, wParam, lParam);
    }
}

} // namespace Tessaryn::UI
