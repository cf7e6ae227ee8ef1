#include "views/MyView.h"

#include "platform/kit/MessageDispatcher.h"
#include "views/OscTipCtrl.h"
#include "views/ViewMessages.h"
#include "views/ZoomOverview.h"
#include "views/ZoomWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tessaryn::UI {

namespace {
CMyView::FileRequestHandler& ThreadHandler()
{
    static CMyView::FileRequestHandler handler;
    return handler;
}
CMyView::FileRequestHandler& GuiHandler()
{
    static CMyView::FileRequestHandler handler;
    return handler;
}
std::mutex& HandlerMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::mutex& LiveMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::vector<CMyView*>& Live()
{
    static std::vector<CMyView*> views;
    return views;
}
} // namespace

CMyView::CMyView(ScopeStateStore& store, COscControl& hub)
    : store_(store), hub_(hub), overview_(std::make_unique<CZoomWaveView>(CZoomWaveView::kScope)),
      surfaceFactory_(RasterSurfaceFactory())
{
    for (int id = 2; id <= 19; ++id) {
        display_[id];
        rawSlice_[id];
        fullDisplay_[id];
        fullRaw_[id];
    }
}

CMyView::CMyView(int viewId, int displayMode, ScopeStateStore& store, COscControl& hub) : CMyView(store, hub)
{
    viewId_ = viewId;
    displayMode_ = displayMode;
}

CMyView::~CMyView()
{
    Retire();
    *alive_ = false;
    std::lock_guard lock(viewLock_);
    ClearAxes();
}

void CMyView::JoinLiveViews()
{
    std::lock_guard lock(LiveMutex());
    Live().push_back(this);
}

void CMyView::Retire()
{
    {
        std::lock_guard lock(LiveMutex());
        std::erase(Live(), this);
    }
    hub_.Unsubscribe(this, true);
    EndWorker();
    JoinFileRequests();
}

void CMyView::ForEachLiveView(const std::function<void(CMyView&)>& f)
{
    std::lock_guard lock(LiveMutex());
    for (CMyView* view : Live()) {
        f(*view);
    }
}

void CMyView::SetViewId(const int& id)
{
    std::lock_guard lock(viewLock_);
    viewId_ = id;
    viewRecord_.viewId = id;
}

void CMyView::SetDisplayNumber(int number)
{
    std::lock_guard lock(viewLock_);
    displayNumber_ = number;
    viewRecord_.displayNumber = number;
}

CZoomFrame& CMyView::Zoom()
{
    return overview_->Frame();
}

void CMyView::SetSurfaceFactory(SurfaceFactory factory)
{
    std::lock_guard lock(viewLock_);
    surfaceFactory_ = factory;
    overview_->SetSurfaceMaker(std::move(factory));
}

std::unique_ptr<IViewSurface> CMyView::MakeSurface(int width, int height)
{
    if (width <= 0 || height <= 0 || !surfaceFactory_) {
        return nullptr;
    }
    return surfaceFactory_(width, height);
}

std::unique_ptr<IViewSurface> CMyView::MakeFrameSurface(int width, int height)
{
    auto surface = MakeSurface(width, height);
    if (surface && !spare_.IsNull()) {
        surface->Reuse(std::move(spare_));
    }
    spare_ = ArgbImage();
    return surface;
}

void CMyView::PresentFrame(IViewSurface& surface)
{
    spare_ = Present(surface.TakeImage());
}

void CMyView::SetPresentInterval(PresentPacer::Clock::duration interval)
{
    std::lock_guard lock(viewLock_);
    pacer_ = PresentPacer(interval);
}

void CMyView::PaceLiveFrame()
{
    std::lock_guard lock(viewLock_);
    if (pacer_.Arrive(PresentPacer::Clock::now())) {
        DrawLiveFrame();
    } else if (const auto due = pacer_.DueAt()) {
        ScheduleDue(*due);
    }
}

void CMyView::ProcessLiveFrame(int ackType)
{
    bool drawNow = false;
    {
        std::lock_guard lock(viewLock_);
        CopyLiveFrame();
        if (shown_) {
            drawNow = pacer_.Arrive(PresentPacer::Clock::now());
            if (!drawNow) {
                if (const auto due = pacer_.DueAt()) {
                    ScheduleDue(*due);
                }
            }
        }
    }
    Acknowledge(ackType);
    if (drawNow) {
        std::lock_guard lock(viewLock_);
        if (shown_) {
            DrawLiveFrame();
        }
    }
}

void CMyView::DrawOwedFrame()
{
    std::lock_guard lock(viewLock_);
    if (pacer_.TakeOwed(PresentPacer::Clock::now()) && shown_) {
        DrawLiveFrame();
    }
    pacer_.Reset();
}

void CMyView::OnDue()
{
    std::lock_guard lock(viewLock_);
    if (pacer_.TakeOwed(PresentPacer::Clock::now()) && shown_) {
        DrawLiveFrame();
    }
}

std::unique_ptr<CScaleWnd> CMyView::MakeReadoutWindow()
{
    auto readout = std::make_unique<CScaleWnd>();
    readout->SetOwner(this, GetHWND());
    readout->Create(GetHWND(), L"DUIScaleWindow", Kit::WS_CHILD, Kit::WS_EX_WINDOWEDGE);
    readout->ShowWindow(false, false);
    return readout;
}

std::unique_ptr<CZoomWnd> CMyView::MakeZoomWindow()
{
    auto zoom = std::make_unique<CZoomWnd>(*overview_);
    zoom->Create(GetHWND(), L"DUIZoomWindow", Kit::WS_CHILD, Kit::WS_EX_WINDOWEDGE);
    zoom->ShowWindow(false, false);
    return zoom;
}

std::unique_ptr<COSCTipCtrl> CMyView::MakeTipWindow()
{
    auto tip = std::make_unique<COSCTipCtrl>();
    tip->Create(GetHWND(), L"OSCTipWnd", Kit::WS_CHILD, 0, 0, 0, 100, 50);
    tip->ShowWindow(false, false);
    return tip;
}

void CMyView::SaveIdentityAndAxes(ViewSetupRecord& out) const
{
    out.viewKind = viewKind_;
    out.viewId = viewId_;
    out.displayNumber = displayNumber_;
    out.xAxes.clear();
    out.yAxes.clear();
    for (const auto& axis : xAxes_) {
        axis->SaveDescriptor(out.xAxes.emplace_back());
    }
    for (const auto& axis : yAxes_) {
        axis->SaveDescriptor(out.yAxes.emplace_back());
    }
}

void CMyView::LoadIdentityDroppingAxes(const ViewSetupRecord& in)
{
    viewId_ = in.viewId;
    displayNumber_ = in.displayNumber;
    viewRecord_.viewId = in.viewId;
    viewRecord_.displayNumber = in.displayNumber;
    xRulers_.clear();
    x2Rulers_.clear();
    yRulers_.clear();
    xAxes_.clear();
    yAxes_.clear();
}

void CMyView::ApplyZoomToAxes()
{
    std::lock_guard lock(viewLock_);
    const auto [x0, x1] = Zoom().GetXRange();
    const auto [y0, y1] = Zoom().GetYRange();
    if (!xAxes_.empty()) {
        xAxes_.front()->f0 = x0;
        xAxes_.front()->f1 = x1;
    }
    for (auto& axis : yAxes_) {
        axis->f0 = y0;
        axis->f1 = y1;
    }
}

ViewStateRecord CMyView::GetViewState()
{
    std::lock_guard lock(viewLock_);
    viewRecord_.viewId = viewId_;
    viewRecord_.displayNumber = displayNumber_;
    viewRecord_.viewKind = viewKind_;
    const auto [x0, x1] = Zoom().GetXRange();
    viewRecord_.x0 = x0;
    viewRecord_.x1 = x1;
    return viewRecord_;
}

void CMyView::PostViewRequest(bool remove, int kind)
{
    ViewStateRecord record;
    {
        std::lock_guard lock(viewLock_);
        viewRecord_.viewKind = kind;
        viewRecord_.requestFlag = remove ? 1 : 0;
        viewRecord_.viewId = viewId_;
        viewRecord_.displayNumber = displayNumber_;
        record = viewRecord_;
        viewRecord_.viewKind = viewKind_;
    }
    store_.SetSection<STORE_VIEW_RECORD>(record);
    if (mainWindow_)
        Kit::PostMessage(mainWindow_, WM_MAIN_VIEW_REQUEST, 0, 0);
}

void CMyView::PublishViewState()
{
    const ViewStateRecord record = GetViewState();
    store_.SetSection<STORE_VIEW_RECORD>(record);
    const OscMessage message = MakeMessage(MSG_CAT_VIEW, MSG_VIEW_RECORD_SAVED);
    hub_.OnMessage(&message);
}

void CMyView::ClampPointToRect(Kit::POINT& point, const RectF& rect)
{
    const int left = static_cast<int>(rect.x);
    const int right = static_cast<int>(rect.x + rect.w);
    const int top = static_cast<int>(rect.y);
    const int bottom = static_cast<int>(rect.y + rect.h);
    point.x = std::min(std::max(point.x, left), right);
    point.y = std::min(std::max(point.y, top), bottom);
}

void CMyView::ShowValueTipAt(COSCTipCtrl& tip, Kit::POINT p)
{
    const float x = float(p.x), y = float(p.y);
    if (!tip.GetHWND() || x < plot_.x || x > plot_.x + plot_.w || y < plot_.y || y > plot_.y + plot_.h) {
        return;
    }
    auto measuring = MakeSurface(1, 1);
    if (!measuring) {
        return;
    }
    std::vector<CXAxis*> xs;
    std::vector<CYAxis*> ys;
    for (auto& a : xAxes_) xs.push_back(a.get());
    for (auto& a : yAxes_) ys.push_back(a.get());
    tip.BuildLines(xs, ys, plot_, p.x, p.y, measuring->Canvas());
    const Kit::POINT size = tip.WantedSize();
    int left = p.x + 20, top = p.y + 20;
    if (float(left + size.x) > drawingArea_.x + drawingArea_.w) left = p.x - size.x - 20;
    if (float(top + size.y) > drawingArea_.y + drawingArea_.h) top = p.y - size.y - 20;
    tip.MoveWindow(Kit::RECT{left, top, left + size.x, top + size.y});
    tip.ShowWindow(true, false);
    tip.Repaint();
}

void CMyView::DragSelectedYAxisWindows(int y)
{
    const float d = float(y - prevPoint_.y);
    for (auto& axis : yAxes_) {
        if (!axis->selected || !(axis->labelStrip.h > 0.0f)) {
            continue; // a strip without height moves nothing
        }
        const float delta = d / axis->labelStrip.h;
        float& top = axis->frozen ? axis->frozenTop : axis->windowTop;
        float& bottom = axis->frozen ? axis->frozenBottom : axis->windowBottom;
        // While zoomed the movement is a part of the saved window's span.
        const float step = axis->frozen ? std::fabs(bottom - top) * delta : delta;
        const float t = top + step;
        if (t >= 0.9f) {
            top = 0.9f;
            bottom = 1.9f;
        } else if (t <= -0.9f) {
            top = -0.9f;
            bottom = 0.1f;
        } else {
            top = t;
            bottom += step;
        }
    }
}

CMyView::DragEdges CMyView::DraggedEdgesInPlot(const RectF& p) const
{
    return DragEdges{std::clamp(float(std::min(pressPoint_.x, curPoint_.x)), p.x, p.x + p.w),
                     std::clamp(float(std::min(pressPoint_.y, curPoint_.y)), p.y, p.y + p.h),
                     std::clamp(float(std::max(pressPoint_.x, curPoint_.x)), p.x, p.x + p.w),
                     std::clamp(float(std::max(pressPoint_.y, curPoint_.y)), p.y, p.y + p.h)};
}

void CMyView::OnWheelZoom(Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    const int delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
    // A forwarded wheel carries a screen point.
    const Kit::POINT screen{Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam)};
    const Kit::POINT origin = GetHWND() ? ClientToScreen(Kit::POINT{0, 0}) : Kit::POINT{0, 0};
    WheelZoomAt(delta, float(screen.x - origin.x), float(screen.y - origin.y));
}

void CMyView::WheelZoomAt(int delta, float px, float py)
{
    RectF plot;
    {
        std::lock_guard lock(viewLock_);
        plot = plot_;
    }
    constexpr float eps = std::numeric_limits<float>::epsilon();
    if (!(plot.w > eps) || !(plot.h > eps) || px < plot.x || px > plot.x + plot.w || py < plot.y ||
        py > plot.y + plot.h) {
        return;
    }
    const float f = std::fabs((px - plot.x) / plot.w);
    const int tool = store_.GetMouseTool();
    if (viewKind_ != VIEW_KIND_DIGITAL) {
        const int base = tool > 15 ? tool - 15 : tool > 10 ? tool - 10 : tool > 5 ? tool - 5 : tool;
        if (base != TOOL_ZOOM_IN && base != TOOL_ZOOM_OUT) {
            return;
        }
        auto [x0, x1] = Zoom().GetXRange();
        const auto [y0, y1] = Zoom().GetYRange();
        const float w = x1 - x0;
        if (delta <= 0) {
            const float e = w * f * (1.2f - 1.0f);
            if (e < 1e-7f) {
                x0 -= 1e-7f;
                x1 += 1e-7f;
            } else {
                x0 -= e;
                x1 = x0 + 1.2f * w;
            }
            x0 = std::max(x0, 0.0f);
            x1 = std::min(x1, 1.0f);
        } else {
            x0 += w * f * (1.0f - 0.8f);
            x1 = x0 + 0.8f * w;
        }
        Zoom().SetFrame(false, x0, x1, y0, y1);
        return;
    }
    auto [x0, x1] = Zoom().GetXRange();
    const float w = x1 - x0;
    if (delta <= 0) {
        if (w >= 0.5f) {
            x0 = 0.0f;
            x1 = 1.0f;
        } else if (w <= 0.0f) {
            x0 -= 5e-8f;
            x1 += 5e-8f;
        } else {
            x0 -= w * f;
            x1 += w * (1.0f - f);
        }
        x0 = std::max(x0, 0.0f);
        x1 = std::min(x1, 1.0f);
    } else {
        x0 += 0.5f * w * f;
        x1 = x0 + 0.5f * w;
    }
    Zoom().SetXRangeNoUndo(x0, x1);
}

void CMyView::EnsureChannelData(int id)
{
    std::lock_guard lock(viewLock_);
    display_[id];
    rawSlice_[id];
    fullDisplay_[id];
    fullRaw_[id];
}

void CMyView::ResetChannelData()
{
    std::lock_guard lock(viewLock_);
    auto resetOwned = [](BlockMap& map, KeptArrays& arrays) {
        for (auto& [id, block] : map) {
            arrays.Release(id, block);
            block.capacity = block.filled = block.lastPushCount = 0;
        }
    };
    resetOwned(display_, displayArrays_);
    resetOwned(fullDisplay_, fullArrays_);
    for (BlockMap* map : {&rawSlice_, &fullRaw_}) {
        for (auto& [id, block] : *map) {
            block = WaveBlock{};
        }
    }
    display_[0];
    fullDisplay_[0];
    for (int id : mathIds_) {
        for (BlockMap* map : {&display_, &fullDisplay_}) {
            auto it = map->find(id);
            if (it == map->end()) {
                WaveBlock* block = &(*map)[id];
                for (auto& axis : yAxes_) {
                    if (axis->sourceId == id) {
                        axis->dataBlock = block;
                        break;
                    }
                }
            }
        }
    }
}

void CMyView::ClearAxes()
{
    std::lock_guard lock(viewLock_);
    yAxes_.clear();
    xAxes_.clear();
    xRulers_.clear();
    x2Rulers_.clear();
    yRulers_.clear();
    display_.clear();
    fullDisplay_.clear();
    rawSlice_.clear(); // shares the store's arrays: only our holds go
    fullRaw_.clear();
}

// ---- File requests ----------------------------------------------------------------------

void CMyView::SetFileRequestHandler(FileRequestHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    ThreadHandler() = std::move(handler);
}

void CMyView::SetGuiFileRequestHandler(FileRequestHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    GuiHandler() = std::move(handler);
}

std::size_t CMyView::RunningFileRequests() const
{
    std::lock_guard lock(runsMutex_);
    std::size_t n = 0;
    for (const auto& run : runs_) {
        n += run.done.load() ? 0 : 1;
    }
    return n;
}

void CMyView::ReapFinishedRuns()
{
    // Under runsMutex_.
    for (auto it = runs_.begin(); it != runs_.end();) {
        if (it->done.load()) {
            if (it->thread.joinable()) {
                it->thread.join();
            }
            it = runs_.erase(it);
        } else {
            ++it;
        }
    }
}

void CMyView::StartFileRequest(const FileRequest& request, FileRequestHandler handler)
{
    if (!handler) {
        std::lock_guard lock(HandlerMutex());
        handler = ThreadHandler();
    }
    std::lock_guard lock(runsMutex_);
    ReapFinishedRuns();
    if (!handler || cancelRuns_.load()) {
        return;
    }
    FileRun& run = runs_.emplace_back();
    // Each run has its own copy of the request.
    run.thread = std::thread([this, handler = std::move(handler), copy = request, &run] {
        if (copy.viewId == GetViewId()) {
            handler(*this, copy, cancelRuns_);
        }
        run.done.store(true);
    });
}

void CMyView::PostGuiFileRequest(const FileRequest& request, FileRequestHandler handler)
{
    if (!handler) {
        std::lock_guard lock(HandlerMutex());
        handler = GuiHandler();
    }
    if (!handler) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    Kit::MessageDispatcher::Instance().PostTask([this, alive, handler = std::move(handler), copy = request] {
        if (alive.lock() && *alive.lock()) {
            handler(*this, copy, cancelRuns_);
        }
    });
}

void CMyView::JoinFileRequests()
{
    cancelRuns_.store(true);
    auto& dispatcher = Kit::MessageDispatcher::Instance();
    const bool gui = dispatcher.IsGuiThread();
    for (;;) {
        std::list<FileRun> finished;
        bool running = false;
        {
            std::lock_guard lock(runsMutex_);
            for (auto it = runs_.begin(); it != runs_.end();) {
                if (it->done.load()) {
                    auto next = std::next(it);
                    finished.splice(finished.end(), runs_, it);
                    it = next;
                } else {
                    running = true;
                    ++it;
                }
            }
        }
        for (auto& run : finished) {
            run.thread.join();
        }
        if (!running) {
            break;
        }
        // A run may be sending to a window of this thread: keep the kit's queue moving.
        if (gui) {
            dispatcher.RunUntil(
                [this] {
                    std::lock_guard lock(runsMutex_);
                    return std::any_of(runs_.begin(), runs_.end(), [](const FileRun& r) { return r.done.load(); });
                },
                std::chrono::milliseconds(20));
        } else {
            std::unique_lock lock(answerMutex_);
            answerChanged_.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
}

void CMyView::CountExportReplay()
{
    {
        std::lock_guard lock(answerMutex_);
        exportAnswers_.fetch_add(1);
    }
    answerChanged_.notify_all();
}

bool CMyView::WaitForExportReplay(std::uint64_t seen, const std::atomic<bool>& cancel,
                                  std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(answerMutex_);
    while (exportAnswers_.load() <= seen) {
        if (cancel.load() || cancelRuns_.load()) {
            return false;
        }
        // Short waits so that a cancel is seen promptly.
        const auto step = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
        answerChanged_.wait_until(lock, step);
        if (std::chrono::steady_clock::now() >= deadline && exportAnswers_.load() <= seen) {
            return false;
        }
    }
    return true;
}

void CMyView::Acknowledge(int type)
{
    hub_.Acknowledge(*this, MSG_CAT_VIEW, type);
}

void CMyView::RunOnGuiThread(std::function<void()> f)
{
    if (Kit::MessageDispatcher::Instance().IsGuiThread()) {
        f();
        return;
    }
    PostToGui(std::move(f));
}

void CMyView::PostToGui(std::function<void()> f)
{
    auto& dispatcher = Kit::MessageDispatcher::Instance();
    std::weak_ptr<bool> alive = alive_;
    dispatcher.PostTask([alive, f = std::move(f)] {
        auto a = alive.lock();
        if (a && *a) {
            f();
        }
    });
}

} // namespace Tessaryn::UI
