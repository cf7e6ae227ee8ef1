// The logic view: construction, axes, display strings, hub messages, worker jobs and window
// messages.
#include "views/DigitalWaveView.h"

#include "core/OscMessage.h"
#include "platform/kit/MessageDispatcher.h"
#include "views/OscTipCtrl.h"
#include "views/ScopeView.h"
#include "views/ViewMessages.h"
#include "views/ZoomOverview.h"
#include "views/ZoomWindow.h"

#include <algorithm>

namespace Tessaryn::UI {

namespace {

// Range codes 0 and 34 both count as off. Any other code counts as on, and BuildAxes then gives
// the channel a Y axis.
bool ChannelOn(const ChannelValueRecord& channel) { return channel.rangeCode != 0 && channel.rangeCode != 34; }

// The axis comes back without a label strip or a ruler set. EnsureTimeAxis and LoadViewSetup add
// both, because the strip depends on the current layout.
std::unique_ptr<CXAxis> MakeTimeAxis()
{
    auto axis = std::make_unique<CXAxis>();
    axis->sourceId = CH_TIME;
    axis->viewKind = VIEW_KIND_DIGITAL;
    axis->divisionCount = 10;
    axis->unit = L"ms";
    return axis;
}

} // namespace

CDigitalWaveView::CDigitalWaveView(ScopeStateStore& store, COscControl& hub) : CMyView(store, hub) { Construct(); }

CDigitalWaveView::CDigitalWaveView(int viewId, int displayMode, ScopeStateStore& store, COscControl& hub)
    : CMyView(viewId, displayMode, store, hub)
{
    Construct();
}

CDigitalWaveView::CDigitalWaveView() : CDigitalWaveView(GetScopeStateStore(), *COscControl::Instance()) {}

CDigitalWaveView::CDigitalWaveView(int viewId, int displayMode)
    : CDigitalWaveView(viewId, displayMode, GetScopeStateStore(), *COscControl::Instance())
{
}

// Shared by the constructors. No axis is made here: BuildAxes does that on WM_CREATE and again at
// each start.
void CDigitalWaveView::Construct()
{
    JoinLiveViews();
    viewKind_ = VIEW_KIND_DIGITAL;
    // The record is reset before its fields are set, so whatever is not named below keeps its
    // default. The range 0 to 1 is the whole record.
    viewRecord_ = ViewStateRecord{};
    viewRecord_.viewKind = VIEW_KIND_DIGITAL;
    viewRecord_.viewId = viewId_;
    viewRecord_.x0 = 0.0f;
    viewRecord_.x1 = 1.0f;
    overview_->SetKind(CZoomWaveView::kDigital);
}

CDigitalWaveView::~CDigitalWaveView()
{
    Retire(); // then the windows go
    ClearLogicData();
    // The child windows live inside the view's native window, so they are released before
    // DestroyWindow takes that window down.
    zoomWnd_.reset();
    readout_.reset();
    tooltip_.reset();
    if (overview_->GetHWND()) {
        overview_->DestroyWindow();
    }
    DestroyWindow();
}

// ---- Axes and data ----------------------------------------------------------------------

void CDigitalWaveView::AddYAxis(std::unique_ptr<CYAxis> axis, bool withRulers)
{
    if (withRulers) {
        // The set is made from the raw pointer before the axis is moved into the list. Moving a
        // unique_ptr leaves the axis at the same address, so the link between set and axis holds.
        auto set = MakeRulerSet(axis.get(), RULER_VALUE);
        set->SetPlotRect(layout_.plot);
        yRulers_.push_back(std::move(set));
    }
    yAxes_.push_back(std::move(axis));
}

void CDigitalWaveView::RemoveYAxisAt(std::size_t index)
{
    // The axis's ruler sets go with it: the readout reads the sets' axes.
    const CAxis* axis = yAxes_[index].get();
    // Sets are matched by their owner's address, so they must go while the axis still exists.
    // Erasing the axis first would leave them pointing at freed memory.
    std::erase_if(yRulers_, [axis](const auto& set) { return set->ownerAxis == axis; });
    yAxes_.erase(yAxes_.begin() + std::ptrdiff_t(index));
}

void CDigitalWaveView::EnsureTimeAxis()
{
    // Does nothing when a time axis exists, so repeated calls keep its rulers. Without one,
    // leftover ruler sets are cleared first, since they would have no axis in the list.
    if (xAxes_.empty()) {
        auto axis = MakeTimeAxis();
        axis->labelStrip = layout_.timeStrip;
        xRulers_.clear();
        auto set = MakeRulerSet(axis.get(), RULER_TIME);
        set->SetPlotRect(layout_.plot);
        xRulers_.push_back(std::move(set));
        xAxes_.push_back(std::move(axis));
    }
}

// Adjusts the list instead of rebuilding it: a channel that is on and has no axis gets one, a
// channel that is off loses its axis, and the rest stay untouched. New axes go to the end, so with
// A and C present, switching B on gives the order A, C, B. Code that needs the lane must therefore
// use sourceId, not the position in yAxes_.
void CDigitalWaveView::BuildAxes()
{
    std::lock_guard lock(viewLock_);
    store_.GetSection<STORE_CHANNELS>(channels_);
    EnsureTimeAxis();
    for (int c = 0; c < 4; ++c) {
        const int id = CH_A + c;
        const bool on = ChannelOn(channels_[std::size_t(c)]);
        auto found = std::find_if(yAxes_.begin(), yAxes_.end(), [id](const auto& a) { return a->sourceId == id; });
        if (on && found == yAxes_.end()) {
            auto axis = std::make_unique<CYAxis>(id);
            axis->colour = ChannelColour(id);
            axis->viewKind = VIEW_KIND_DIGITAL;
            // The axis keeps a pointer to the map entry, which the subscript creates if needed.
            // The entry must stay in the map as long as the axis lives.
            axis->dataBlock = &display_[id];
            axis->visible = true;
            AddYAxis(std::move(axis), false);
        } else if (!on && found != yAxes_.end()) {
            RemoveYAxisAt(std::size_t(found - yAxes_.begin()));
        }
    }
}

void CDigitalWaveView::ClearLogicData()
{
    std::lock_guard lock(viewLock_);
    for (int id = CH_A; id <= CH_D; ++id) {
        for (BlockMap* map : {&rawSlice_, &display_, &fullDisplay_}) {
            auto it = map->find(id);
            if (it != map->end()) {
                // The block is emptied in place, not erased, because the dataBlock of a Y axis may
                // point at this entry.
                it->second = WaveBlock{};
            }
        }
    }
    for (auto& lane : lanes_) {
        lane.clear();
    }
}

// Takes no lock itself. Its callers hold viewLock_, under which ReduceLevels also reads options_.
void CDigitalWaveView::ReloadOptions() { options_ = store_.GetSection<STORE_DIGITAL_OPTIONS>(); }

void CDigitalWaveView::BuildDisplayStrings()
{
    {
        std::lock_guard lock(viewLock_);
        // While a live frame is held, its copy is the only source. Otherwise the strings come from
        // the store, as for a replay.
        if (liveLevelsHeld_) {
            ReduceLevels(liveLevels_);
            return;
        }
    }
    // One locked read of the four strings: never two computations mixed.
    ReduceLevels(store_.GetLevelStrings());
}

void CDigitalWaveView::CopyLiveFrame()
{
    std::lock_guard lock(viewLock_);
    // A hidden view copies nothing and drops the flag, so a later BuildDisplayStrings reads the
    // store and not an outdated copy.
    liveLevelsHeld_ = shown_;
    if (shown_) {
        liveLevels_ = store_.GetLevelStrings();
    }
}

void CDigitalWaveView::ReduceLevels(const std::array<std::string, 4>& levels)
{
    std::lock_guard lock(viewLock_);
    const auto [x0, x1] = Zoom().GetXRange();
    for (const auto& axis : yAxes_) {
        // The source id picks the lane: CH_A + 2 gives index 2. Lanes without an axis are not
        // rewritten and keep their string until ClearLogicData.
        const int index = axis->sourceId - CH_A;
        if (index < 0 || index > 3) {
            continue;
        }
        // With a limit of 50000 samples, the full range gives 10000 columns, or 20000 characters.
        // A zoom from 0 to 0.1 selects about 5000 samples and gives two characters for each.
        lanes_[std::size_t(index)] = ReduceLevelString(levels[std::size_t(index)], options_.sampleLimit, x0, x1);
    }
}

void CDigitalWaveView::UpdateAxesAndMarker()
{
    std::lock_guard lock(viewLock_);
    for (auto& a : xAxes_) {
        a->RefreshScale(store_);
        // Set after RefreshScale, so the time axis stays in ms whatever unit the refresh leaves.
        a->unit = L"ms";
    }
    for (auto& a : yAxes_) {
        a->RefreshScale(store_);
    }
    // A hidden readout is skipped. Nothing is lost, because ShowReadout refreshes the values when
    // it brings the window up.
    if (readout_ && readoutShown_) {
        readout_->UpdateValues(RulerSetLists{&xRulers_, &yRulers_, &x2Rulers_});
    }
}

// Copies the zoom frame into the axes only. The display strings are cut from the same frame in
// ReduceLevels, so a caller that changes the frame has to run both, or the labels and traces show
// different ranges.
void CDigitalWaveView::ApplyZoomToAxes()
{
    std::lock_guard lock(viewLock_);
    const auto [x0, x1] = Zoom().GetXRange();
    const auto [y0, y1] = Zoom().GetYRange();
    for (auto& axis : xAxes_) {
        if (axis->sourceId == CH_TIME) {
            axis->f0 = x0;
            axis->f1 = x1;
        }
    }
    for (auto& axis : yAxes_) {
        axis->f0 = y0;
        axis->f1 = y1;
    }
    if (readout_ && readoutShown_) {
        readout_->UpdateValues(RulerSetLists{&xRulers_, &yRulers_, &x2Rulers_});
    }
}

void CDigitalWaveView::SaveViewSetup(ViewSetupRecord& out)
{
    std::lock_guard lock(viewLock_);
    SaveIdentityAndAxes(out);
    out.trigger.sweepMode = 0;
}

void CDigitalWaveView::LoadViewSetup(const ViewSetupRecord& in)
{
    std::lock_guard lock(viewLock_);
    LoadIdentityDroppingAxes(in);
    for (const auto& d : in.xAxes) {
        auto axis = MakeTimeAxis();
        axis->LoadDescriptor(d);
        // These fields are set after LoadDescriptor, so a stored descriptor cannot turn the time
        // axis into another source or unit.
        axis->sourceId = CH_TIME;
        axis->unit = L"ms";
        axis->dataBlock = nullptr;
        axis->labelStrip = layout_.timeStrip;
        auto set = MakeRulerSet(axis.get(), RULER_TIME);
        set->SetPlotRect(layout_.plot);
        xRulers_.push_back(std::move(set));
        xAxes_.push_back(std::move(axis));
    }
    // A layout without an X descriptor still gets the time axis and its ruler set.
    EnsureTimeAxis();
    for (const auto& d : in.yAxes) {
        auto axis = std::make_unique<CYAxis>();
        axis->LoadDescriptor(d);
        // Only channels A-D name a lane; other sources of a damaged layout are dropped.
        if (axis->sourceId < CH_A || axis->sourceId > CH_D ||
            std::any_of(yAxes_.begin(), yAxes_.end(), [&](const auto& a) { return a->sourceId == axis->sourceId; })) {
            // A second descriptor for the same channel is dropped too, so the first one wins and a
            // lane never gets two axes from a layout.
            continue;
        }
        axis->viewKind = VIEW_KIND_DIGITAL;
        axis->dataBlock = &display_[axis->sourceId];
        // Axes from a saved layout get a value ruler set, unlike those BuildAxes adds.
        AddYAxis(std::move(axis), true);
    }
}

// Sets the frame and touches no axis or string here; those take it up in ApplyZoomToAxes and
// BuildDisplayStrings.
void CDigitalWaveView::ZoomFull() { Zoom().SetFrame(false, 0.0f, 1.0f, 0.0f, 1.0f); }

void CDigitalWaveView::UndoZoom() { Zoom().Undo(); }

// ---- Hub and worker ---------------------------------------------------------------------

int CDigitalWaveView::OnMessage(const OscMessage* message)
{
    if (!message) {
        return 0;
    }
    const OscMessage& m = *message;
    if (IsMessage(m, MSG_CAT_UI, MSG_START)) {
        Wake();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_STOP)) {
        SignalStop();
    } else if (IsMessage(m, MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY)) {
        SignalProcess();
    } else if (IsMessage(m, MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED)) {
        // Rebuilt and drawn in place, shown or not.
        {
            std::lock_guard lock(viewLock_);
            // The options come first because ReduceLevels cuts the strings with
            // options_.sampleLimit. A replay of another length would otherwise be reduced with the
            // old limit.
            ReloadOptions();
        }
        BuildDisplayStrings();
        Redraw();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_FILE_REQUEST)) {
        const auto* request = MessagePayload<FileRequest>(m);
        // Requests that carry no payload or name another view are ignored.
        if (!request || request->viewId != GetViewId()) {
            return 0;
        }
        // Only copies leave the delivery; the work runs on the view's threads.
        const FileRequest copy = *request;
        switch (copy.kind) {
        case FILE_REQ_CSV:
        case FILE_REQ_TXT:
            StartFileRequest(copy, [](CMyView& view, const FileRequest& r, const std::atomic<bool>& cancel) {
                return static_cast<CDigitalWaveView&>(view).ExportText(r, cancel) ? 1 : 0;
            });
            break;
        case FILE_REQ_BMP:
            StartFileRequest(copy, [](CMyView& view, const FileRequest& r, const std::atomic<bool>& cancel) {
                return static_cast<CDigitalWaveView&>(view).ExportBitmap(r, cancel) ? 1 : 0;
            });
            break;
        case FILE_REQ_COPY_TEXT:
            PostGuiFileRequest(copy, [](CMyView& view, const FileRequest&, const std::atomic<bool>&) {
                return static_cast<CDigitalWaveView&>(view).CopyTextToClipboard() ? 1 : 0;
            });
            break;
        case FILE_REQ_PREVIEW:
        case FILE_REQ_PRINT:
        case FILE_REQ_COPY_BITMAP:
            // Passed on without a handler, as are the wave file and PDF requests below. Only the
            // text, bitmap and clipboard text kinds have code in this class.
            PostGuiFileRequest(copy);
            break;
        case FILE_REQ_WAVE_FILE:
        case FILE_REQ_PDF:
            StartFileRequest(copy);
            break;
        default:
            break;
        }
    }
    return 0;
}

void CDigitalWaveView::OnStart()
{
    {
        // BuildAxes, ClearLogicData and other methods take viewLock_ again on the same thread, so
        // it has to be a recursive lock.
        std::lock_guard lock(viewLock_);
        ReloadOptions();
        BuildAxes();
        // Cleared before the redraw, so a new run starts with empty lanes and not the traces of
        // the last one.
        ClearLogicData();
        liveLevelsHeld_ = false;
        Redraw();
    }
    // The started state is already set when the acknowledgement goes out, and the view lock has
    // been released by then.
    SetStarted(true);
    Acknowledge(MSG_VIEW_STARTED);
}

void CDigitalWaveView::OnProcess()
{
    ProcessLiveFrame(MSG_VIEW_DONE);
}

void CDigitalWaveView::DrawLiveFrame()
{
    // The strings are rebuilt first, since Redraw draws the traces from them. The overview is
    // redrawn only while its window is visible; OnOpenZoom brings it up to date on opening.
    BuildDisplayStrings();
    if (IsZoomShown()) {
        overview_->RedrawOverview();
    }
    Redraw();
}

void CDigitalWaveView::OnStop()
{
    // An owed frame is drawn while the live copy is still held. After the flag is cleared,
    // BuildDisplayStrings would read the store instead.
    DrawOwedFrame();
    {
        // Stopped, the view reads the store again (replays).
        std::lock_guard lock(viewLock_);
        liveLevelsHeld_ = false;
        liveLevels_ = {};
    }
    DrawLaneMarkers(true);
    Acknowledge(MSG_VIEW_STOPPED);
    SetStarted(false);
}

// ---- Window -----------------------------------------------------------------------------

void CDigitalWaveView::MakeChildWindows()
{
    // Once the view's own native window exists, so that the children live inside it.
    if (readout_ || !GetHWND()) {
        // readout_ doubles as the mark that the children exist, so they are made once, by
        // whichever of WM_SIZE and WM_SHOWWINDOW first finds a native window.
        return;
    }
    readout_ = MakeReadoutWindow();
    overview_->SetHostWindow(GetHWND());
    zoomWnd_ = MakeZoomWindow();
    tooltip_ = MakeTipWindow();
}

bool CDigitalWaveView::IsZoomShown() const { return zoomWnd_ && zoomWnd_->IsVisible(); }

void CDigitalWaveView::OnShowWindow(bool show)
{
    bool publish = false;
    {
        std::lock_guard lock(viewLock_);
        // True only on the change from hidden to shown. A second show message in a row publishes
        // nothing.
        publish = show && !shown_;
        shown_ = show;
    }
    // Published after the lock is released, as the hub must not be called while it is held.
    if (publish) {
        PublishViewState(); // the main window takes this view as the selected one
    }
}

void CDigitalWaveView::OnOpenZoom(bool whole)
{
    // The axes and strings take the new frame before anything is drawn, so the overview and the
    // Redraw below agree with it.
    ApplyZoomToAxes();
    BuildDisplayStrings();
    ViewStateRecord record;
    {
        std::lock_guard lock(viewLock_);
        const auto [x0, x1] = Zoom().GetXRange();
        if (zoomWnd_) {
            if (!whole && !zoomWnd_->IsVisible()) {
                zoomWnd_->ShowWindow(true, false);
                PlaceZoomWindow();
            }
            if (!whole) {
                // The frame as the overview now lays it out.
                overview_->UpdateFrameRect();
                overview_->RedrawOverview();
                overview_->DrawFrame();
            } else if (whole && zoomWnd_->IsVisible()) {
                zoomWnd_->ShowWindow(false, false);
            }
        }
        // For a frame of 0.25 to 0.5 the record gets zoomShown 1 and that range. With `whole` it
        // gets 0 and the range 0 to 1, whatever the frame holds.
        viewRecord_.zoomShown = whole ? 0 : 1;
        viewRecord_.x0 = whole ? 0.0f : x0;
        viewRecord_.x1 = whole ? 1.0f : x1;
        record = viewRecord_;
        Redraw();
    }
    // Stores the copy made under the lock, so the fields belong together although the lock is
    // already released.
    store_.SetSection<STORE_VIEW_RECORD>(record);
}

void CDigitalWaveView::OnHideScale()
{
    std::lock_guard lock(viewLock_);
    // Cleared even when no window exists yet; otherwise the next OnSize would show the readout
    // again.
    readoutShown_ = false;
    if (readout_) {
        readout_->ShowWindow(false, false);
    }
    for (auto* list : {&xRulers_, &yRulers_}) {
        for (auto& set : *list) {
            set->Reset();
        }
    }
}

void CDigitalWaveView::OnSize(int width, int height)
{
    std::lock_guard lock(viewLock_);
    if (width > 0 && height > 0) {
        layout_ = ComputeLogicLayout(width, height);
        ApplyLayout();
    }
    // Both windows are placed from layout_, so this must follow the new layout.
    if (readoutShown_) {
        ShowReadout();
    }
    if (IsZoomShown()) {
        PlaceZoomWindow();
    }
    Redraw();
}

// Hands layout_ to the inherited fields, ruler sets and time axes, which keep their own copies. It
// must run after every change of layout_, or they go on using the old plot.
void CDigitalWaveView::ApplyLayout()
{
    plot_ = layout_.plot;
    drawingArea_ = layout_.plot;
    // Ten divisions each way: a client of 1028 x 430 has a plot of 1000 x 400, so a division is
    // 100 wide and 40 high.
    divisionHeight_ = layout_.plot.h / 10.0f;
    divisionWidth_ = layout_.plot.w / 10.0f;
    for (auto* list : {&xRulers_, &yRulers_}) {
        for (auto& set : *list) {
            set->SetPlotRect(layout_.plot);
        }
    }
    for (auto& axis : xAxes_) {
        axis->labelStrip = layout_.timeStrip;
    }
}

void CDigitalWaveView::ShowReadout()
{
    if (!readout_) {
        return;
    }
    const RectF r = LogicReadoutRect(layout_, int(xRulers_.size()));
    // RECT holds edges, not sizes: a rectangle at (20, 30) of 100 x 50 becomes 20, 30, 120, 80.
    readout_->MoveWindow(Kit::RECT{int(r.x), int(r.y), int(r.x + r.w), int(r.y + r.h)});
    // Its rows are laid out for the new size.
    readout_->SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(int(r.w), int(r.h)));
    readout_->ShowWindow(true, false);
    readout_->UpdateValues(RulerSetLists{&xRulers_, &yRulers_, &x2Rulers_});
}

void CDigitalWaveView::PlaceZoomWindow()
{
    // With no plot there is nothing to place against, so the window stays where it is.
    if (!zoomWnd_ || !zoomWnd_->GetHWND() || !layout_.HasPlot()) {
        return;
    }
    // The window's own size, not the one a lower plot gave it last; minimised, its caption row.
    RectF r = LogicZoomWindowRect(layout_, CZoomWnd::kOverviewWidth + 4,
                                  CZoomWnd::kOverviewHeight + CZoomWnd::kCaptionHeight + 4);
    if (zoomWnd_->IsMinimised()) {
        // Only the height shrinks; the top stays where the full-size window would have it.
        r.h = float(CZoomWnd::kCaptionHeight);
    }
    zoomWnd_->MoveWindow(Kit::RECT{int(r.x), int(r.y), int(r.x + r.w), int(r.y + r.h)});
}

Kit::LRESULT CDigitalWaveView::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    // Decoded for every message but used only by the mouse cases. WM_SIZE packs width and height
    // into the same two words.
    const Kit::POINT point{Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam)};
    switch (msg) {
    case Kit::WM_CREATE:
        overview_->SetHostWindow(GetHWND());
        BuildAxes();
        return 0;
    case Kit::WM_SIZE:
        // The children are made first, so that OnSize can place them in the same pass.
        MakeChildWindows();
        OnSize(Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam));
        return 0;
    case Kit::WM_SHOWWINDOW:
        MakeChildWindows();
        OnShowWindow(wParam != 0);
        return 0;
    case Kit::WM_LBUTTONDOWN:
        OnLButtonDown(wParam, point);
        return 0;
    case Kit::WM_LBUTTONUP:
        OnLButtonUp(wParam, point);
        return 0;
    case Kit::WM_MOUSEMOVE:
        OnMouseMove(wParam, point);
        return 0;
    case Kit::WM_MOUSEWHEEL:
        // The wheel delta is the signed high word of wParam. The cast keeps the sign: 0xFF88
        // becomes -120, not 65416.
        WheelZoomAt(static_cast<std::int16_t>((wParam >> 16) & 0xFFFF), float(point.x), float(point.y));
        return 0;
    case WM_VIEW_PANEL_MOUSEUP:
        PublishViewState();
        return 0;
    case WM_VIEW_HIDE_SCALE:
        OnHideScale();
        return 0;
    case WM_VIEW_OPEN_ZOOM:
        // A wParam of 1 returns to the whole record and hides the zoom window; any other value
        // opens it.
        OnOpenZoom(wParam == 1);
        return 0;
    case WM_SAVE_CANCELLED:
        // The progress window's cancel: the running export stops at its next progress point.
        exportCancel_.store(true);
        return 0;
    default:
        return CMyView::HandleMessage(msg, wParam, lParam);
    }
}

} // namespace Tessaryn::UI
