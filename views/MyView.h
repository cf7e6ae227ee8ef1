#pragma once
// The base of every waveform view: at once a kit window (it presents the pictures it renders),
// a hub subscriber and the owner of one worker thread. It holds what all views share: identity,
// the axis and ruler-set lists, the plot geometry, the four channel maps, the view record and
// the zoom frame, and the work that is the same in every view (publishing the view's state,
// the wheel zoom, file requests on threads the view owns).
//
// Locking: one recursive view lock guards axes, rulers, marker, layers, display data and the
// channel extremes. Lock order: the hub's delivery, then the view lock, then the zoom
// overview's lock, then kit controls. Nothing publishes to the hub or sends to another
// thread's window while it holds the view lock: such work is collected and done after the
// lock is released.
#include "core/FileRequest.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "core/Subscriber.h"
#include "core/IThread.h"
#include "files/ViewLayoutRecords.h"
#include "platform/Canvas.h"
#include "platform/kit/Window.h"
#include "views/Axis.h"
#include "views/PresentPacer.h"
#include "views/RulerCursor.h"
#include "views/ScaleWnd.h"
#include "views/ScopeDisplayData.h"
#include "views/ViewSurface.h"
#include "views/ZoomFrame.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tessaryn::UI {

inline constexpr int VIEW_KIND_SCOPE = 0;
inline constexpr int VIEW_KIND_SPECTRUM = 2;
inline constexpr int VIEW_KIND_DIGITAL = 4;

class CZoomWaveView;
class CZoomWnd;
class COSCTipCtrl;

class CMyView : public Kit::CWindowWnd, public CSubscriber, public CIThread, public IRulerSetOwner {
public:
    CMyView(ScopeStateStore& store, COscControl& hub);
    // A view with its id and display mode.
    CMyView(int viewId, int displayMode, ScopeStateStore& store, COscControl& hub);
    ~CMyView() override;

    std::wstring GetWindowClassName() const override { return L"TessarynView"; }

    // Identity.
    virtual void SetViewId(const int& id);
    virtual int GetViewId() const { return viewId_; }
    virtual int GetViewKind() const { return viewKind_; }
    virtual void SetExtraValue(const int& value) { extraValue_ = value; }
    virtual int GetExtraValue() const { return extraValue_; }
    int GetDisplayMode() const { return displayMode_; }
    void SetDisplayMode(int mode) { displayMode_ = mode; }
    int GetDisplayNumber() const { return displayNumber_; }
    void SetDisplayNumber(int number);
    void SetMainWindow(Kit::HWND hwnd) { mainWindow_ = hwnd; }

    // The view's operations (see each view kind).
    virtual void UpdateAxesAndMarker() = 0;
    virtual void Redraw() = 0;
    virtual void RecalcAxisScales() = 0;
    // The zoom frame's fractions into the axes.
    virtual void ApplyZoomToAxes();
    // A picture of the whole view.
    virtual ArgbImage RenderToBitmap() = 0;
    virtual void SaveViewSetup(ViewSetupRecord& out) = 0;
    virtual void LoadViewSetup(const ViewSetupRecord& in) = 0;
    virtual void ZoomFull() {}
    virtual void UndoZoom() {}

    // Publishes STORE_VIEW_RECORD and MSG_VIEW_RECORD_SAVED. Never call it holding the view lock.
    void PublishViewState();
    // Asks the main window to add a view of the kind, or (remove) to close this one: the request
    // goes to STORE_VIEW_RECORD, the view's own record keeps its kind. Not under the view lock.
    void PostViewRequest(bool remove, int kind);
    ViewStateRecord GetViewState();
    // Wheel: wParam's high word is the delta, lParam the pointer in screen coordinates.
    void OnWheelZoom(Kit::WPARAM wParam, Kit::LPARAM lParam);

    static void ClampPointToRect(Kit::POINT& point, const RectF& rect);

    // The zoom frame of the view (its overview's).
    CZoomFrame& Zoom();
    CZoomWaveView& Overview() { return *overview_; }

    // Channel maps.
    void EnsureChannelData(int id);
    void ResetChannelData();
    void ClearAxes();

    // File requests (save, load, exports) run on threads the view owns. The handler is
    // installed by the exports code; the view gives each run its own copy of the request and
    // a cancel flag that ends the run when the view goes.
    using FileRequestHandler = std::function<int(CMyView& view, const FileRequest& request,
                                                 const std::atomic<bool>& cancel)>;
    static void SetFileRequestHandler(FileRequestHandler handler);
    // Requests that run on the GUI thread (print, preview, clipboard).
    static void SetGuiFileRequestHandler(FileRequestHandler handler);
    std::size_t RunningFileRequests() const;

    // Export replays: every answer to an export replay that this view has prepared counts
    // one. An export records the count, asks for the replay and waits for the next answer.
    std::uint64_t ExportReplayAnswers() const { return exportAnswers_.load(); }
    // True when an answer beyond `seen` came; false on cancel or time-out.
    bool WaitForExportReplay(std::uint64_t seen, const std::atomic<bool>& cancel,
                             std::chrono::milliseconds timeout);

    // The readout reaches the ruler sets through this, under the view lock.
    void WithRulerSets(const std::function<void(const RulerSetLists&)>& f) override
    {
        std::lock_guard lock(viewLock_);
        f(RulerSetLists{&xRulers_, &yRulers_, &x2Rulers_});
    }

    // Lock of the view's shared state (recursive).
    std::recursive_mutex& ViewLock() { return viewLock_; }

    // The axes and rulers (under the view lock).
    std::vector<std::unique_ptr<CXAxis>>& XAxes() { return xAxes_; }
    std::vector<std::unique_ptr<CYAxis>>& YAxes() { return yAxes_; }
    // Ruler sets by cursor kind: 1 time (first X list), 2 phase (second X list), 0 value (Y list).
    std::vector<std::unique_ptr<CRulerSet>>& RulerSets(int kind)
    {
        return kind == RULER_TIME ? xRulers_ : kind == RULER_PHASE ? x2Rulers_ : yRulers_;
    }
    const BlockMap& DisplayMap() const { return display_; }
    const BlockMap& FullDisplayMap() const { return fullDisplay_; }
    const BlockMap& RawSliceMap() const { return rawSlice_; }
    RectF PlotRect() const { return plot_; }
    RectF DrawingArea() const { return drawingArea_; }
    const ViewStateRecord& ViewRecord() const { return viewRecord_; }
    ScopeStateStore& Store() { return store_; }
    COscControl& Hub() { return hub_; }

    // Surfaces the view renders on.
    void SetSurfaceFactory(SurfaceFactory factory);

    // The views of class V that exist, in the order they were made.
    template <class V>
    static std::vector<V*> LiveViews()
    {
        std::vector<V*> views;
        ForEachLiveView([&views](CMyView& view) {
            if (auto* v = dynamic_cast<V*>(&view)) {
                views.push_back(v);
            }
        });
        return views;
    }

protected:
    // A view joins the list of live views once it is built.
    void JoinLiveViews();
    // Nothing reaches the view any more: it leaves the list of live views and the hub, and its
    // worker and file-request threads end. First thing in a view's destructor, before any of
    // its parts go.
    void Retire();
    // Starts a file request's thread; a view kind may give its own handler for the request.
    void StartFileRequest(const FileRequest& request, FileRequestHandler handler = nullptr);
    // Runs a request on the GUI thread after the current delivery (own handler as above).
    void PostGuiFileRequest(const FileRequest& request, FileRequestHandler handler = nullptr);
    // Cancels and joins every file-request thread; the GUI thread keeps handling the kit's
    // queue meanwhile, so a thread waiting in a send to a window can finish.
    void JoinFileRequests();
    // An export replay has been prepared.
    void CountExportReplay();
    // Sends an acknowledgement (phase and hub).
    void Acknowledge(int type);
    // Runs f on the GUI thread (at once when already there, else posted).
    void RunOnGuiThread(std::function<void()> f);
    // Runs f on the GUI thread after the current message (always queued); dropped when the
    // view has gone.
    void PostToGui(std::function<void()> f);
    // The edges of the rectangle dragged from the press to the current point, inside the plot.
    struct DragEdges {
        float left, top, right, bottom;
    };
    DragEdges DraggedEdgesInPlot(const RectF& plot) const;
    // Wheel zoom at a point in client coordinates.
    void WheelZoomAt(int delta, float x, float y);
    // The value tooltip at a point of the plot, beside the pointer and inside the drawing
    // area; nothing outside the plot (view lock held).
    void ShowValueTipAt(COSCTipCtrl& tip, Kit::POINT point);
    // Moves the window of every selected Y axis by the pointer's vertical movement since the
    // last point, as a fraction of its label strip, keeping the window top within +-0.9
    // (view lock held).
    void DragSelectedYAxisWindows(int y);

    std::unique_ptr<IViewSurface> MakeSurface(int width, int height);
public:
    // The shortest time between two live frames drawn (PresentPacer::kInterval; tests that
    // look at every frame set 0).
    void SetPresentInterval(PresentPacer::Clock::duration interval);
protected:
    // The surface of a presented frame: it draws in the picture the window showed before, once
    // no one reads that any more, so that frame after frame allocates nothing (view lock held).
    std::unique_ptr<IViewSurface> MakeFrameSurface(int width, int height);
    // Presents the surface's picture and keeps the one it replaced for the next frame.
    void PresentFrame(IViewSurface& surface);

    // Live frames are drawn paced (PresentPacer): a frame that comes within the interval after
    // the last drawn one is left, and the newest is drawn once at the next slot (worker thread,
    // from OnProcess; the caller acknowledges the frame either way).
    void PaceLiveFrame();
    // A live frame, the whole process job: copies what the view draws of it (CopyLiveFrame),
    // acknowledges it with `ackType`, and only then draws it when the pacer gives it a slot
    // (an early frame's copy is drawn at the next slot unless a newer one replaces it). The
    // frame path waits for the copy only, never for a drawing, and a drawing never reads a
    // capture that came after the copy: the next capture may be written while it draws.
    void ProcessLiveFrame(int ackType);
    // Copies, for the live drawing, what the view draws of the newest frame (worker thread,
    // view lock held, before the frame is acknowledged).
    virtual void CopyLiveFrame() {}
    // The drawing owed to the pacer, now (a stop, so that the last frame shows).
    void DrawOwedFrame();
    // Draws and presents the newest frame (worker thread, view lock held). Views that pace
    // their live frames give it.
    virtual void DrawLiveFrame() {}
    // The view's child windows, made hidden inside its native window: the ruler readout, the
    // zoom window over the overview and the value tip.
    std::unique_ptr<CScaleWnd> MakeReadoutWindow();
    std::unique_ptr<CZoomWnd> MakeZoomWindow();
    std::unique_ptr<COSCTipCtrl> MakeTipWindow();

    // A saved set-up's part that every view kind keeps: the identity and each axis's
    // descriptor (view lock held).
    void SaveIdentityAndAxes(ViewSetupRecord& out) const;
    // Takes the identity of a saved set-up, the view keeping its own kind, and drops the axes
    // with their ruler sets, for the set-up's axes to be built (view lock held).
    void LoadIdentityDroppingAxes(const ViewSetupRecord& in);

    ScopeStateStore& store_;
    COscControl& hub_;
    mutable std::recursive_mutex viewLock_;

    bool shown_ = false;
    int extraValue_ = 0;
    int displayMode_ = 0;
    int viewKind_ = VIEW_KIND_SCOPE;
    int viewId_ = 0;
    int displayNumber_ = 0;
    Kit::HWND mainWindow_ = nullptr;

    std::vector<std::unique_ptr<CXAxis>> xAxes_;
    std::vector<std::unique_ptr<CYAxis>> yAxes_;
    std::vector<std::unique_ptr<CRulerSet>> xRulers_;   // cursor kind 1
    std::vector<std::unique_ptr<CRulerSet>> yRulers_;   // cursor kind 0, parallel to the Y axes
    std::vector<std::unique_ptr<CRulerSet>> x2Rulers_;  // cursor kind 2
    float divisionHeight_ = 0.0f;
    float divisionWidth_ = 0.0f;
    RectF plot_{0, 0, 1, 1};
    RectF drawingArea_{0, 0, 0, 0};

    BlockMap display_, rawSlice_, fullDisplay_, fullRaw_;
    KeptArrays displayArrays_, fullArrays_;

    ViewStateRecord viewRecord_{};
    Kit::POINT prevPoint_{}, pressPoint_{}, curPoint_{};
    std::vector<int> mathIds_;

    std::unique_ptr<CZoomWaveView> overview_;
    SurfaceFactory surfaceFactory_;

private:
    void OnDue() override;

    PresentPacer pacer_;
    ArgbImage spare_;  // the picture shown before the current one, to draw the next frame in

    // Runs f on every live view under the list's lock.
    static void ForEachLiveView(const std::function<void(CMyView&)>& f);

    struct FileRun {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void ReapFinishedRuns();

    mutable std::mutex runsMutex_;
    std::list<FileRun> runs_;
    std::atomic<bool> cancelRuns_{false};

    std::atomic<std::uint64_t> exportAnswers_{0};
    std::mutex answerMutex_;
    std::condition_variable answerChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Tessaryn::UI
