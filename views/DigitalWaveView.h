#pragma once
// The logic view: channels A-D as four logic lanes under one time axis, with lane markers, time
// ruler cursors, the zoom window, the cursor readout and the value tooltip. Its data are the
// level strings the analogue-to-logic stage keeps in the store; the view reduces the part the
// zoom frame selects to display strings of at most 10000 columns and draws them as stepped
// traces.
//
// Threads: the worker runs the start, frame and stop jobs; a hub delivery copies, sets events,
// posts, or rebuilds and draws a replay; the GUI thread handles the window and the mouse. The
// view lock guards axes, rulers, layout, display strings and the composed picture; nothing is
// published to the hub while it is held. File requests run on the view's file-request threads
// (text exports, bitmap, PDF) or on the GUI thread after the delivery (clipboard, print).
#include "core/ChannelValueRecord.h"
#include "core/DigitalOptions.h"
#include "files/WaveTextWriter.h"
#include "views/DigitalWaveModel.h"
#include "views/MyView.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Tessaryn::UI {

class CZoomWnd;
class COSCTipCtrl;

class CDigitalWaveView : public CMyView {
public:
    static constexpr Kit::UINT WM_SAVE_CANCELLED = 0x5F8;

    CDigitalWaveView(ScopeStateStore& store, COscControl& hub);
    CDigitalWaveView(int viewId, int displayMode, ScopeStateStore& store, COscControl& hub);
    // On the process-wide store and hub.
    CDigitalWaveView();
    CDigitalWaveView(int viewId, int displayMode);
    ~CDigitalWaveView() override;

    // CMyView.
    void UpdateAxesAndMarker() override;
    void Redraw() override;
    void RecalcAxisScales() override {}
    void ApplyZoomToAxes() override;
    ArgbImage RenderToBitmap() override;
    void SaveViewSetup(ViewSetupRecord& out) override;
    void LoadViewSetup(const ViewSetupRecord& in) override;
    void ZoomFull() override;
    void UndoZoom() override;

    int OnMessage(const OscMessage* message) override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

    // Axes from the channel settings: the time axis with its ruler set, one Y axis per channel
    // that is on. A removed Y axis takes its ruler sets with it.
    void BuildAxes();
    void ClearLogicData();
    // Display strings of every Y axis's channel for the zoom frame.
    void BuildDisplayStrings();
    // Geometry and layers for a client size; a zero size keeps the old ones.
    void OnSize(int width, int height);
    // The marker strip, drawn into the composed picture (and presented when asked).
    void DrawLaneMarkers(bool present);

    // Mouse (client pixels); ignored while the view runs.
    void OnLButtonDown(Kit::WPARAM flags, Kit::POINT point);
    void OnLButtonUp(Kit::WPARAM flags, Kit::POINT point);
    void OnMouseMove(Kit::WPARAM flags, Kit::POINT point);
    // Clears the hover band of every lane the pointer is not in (plot coordinates).
    void TrackPointer(float x, float y);

    // Window messages.
    void OnShowWindow(bool show);
    void OnOpenZoom(bool whole);
    void OnHideScale();

    // Exports (the request's thread) and the clipboard copy (GUI thread). True when done.
    bool ExportText(const FileRequest& request, const std::atomic<bool>& cancel);
    bool ExportBitmap(const FileRequest& request, const std::atomic<bool>& cancel);
    bool CopyTextToClipboard();
    // The record as the text exports write it.
    LogicTable MakeLogicTable();

    // State for tests and the tour.
    LogicLayout Layout() const;
    std::string DisplayString(int channel) const;
    DigitalOptions Options() const;
    bool IsReadoutShown() const { return readoutShown_.load(); }
    bool IsZoomShown() const;
    bool IsShown() const { return shown_; }
    bool RulerDragging() const { return rulerDrag_; }
    const COSCTipCtrl* Tooltip() const { return tooltip_.get(); }

private:
    void Construct();
    void OnStart() override;
    void OnProcess() override;
    void DrawLiveFrame() override;
    void CopyLiveFrame() override;
    void OnStop() override;

    void MakeChildWindows();
    void ReloadOptions();
    void EnsureTimeAxis();
    void ApplyLayout();
    // A surface that starts from the composed picture (null before the first redraw).
    std::unique_ptr<IViewSurface> ContinueComposed();
    void DrawMarkersInto(ICanvas& canvas);
    void DrawTimeAxis(ICanvas& canvas);
    void DrawTraces(ICanvas& canvas);
    void DrawSelection(ICanvas& canvas);
    bool SelectRulerAt(Kit::POINT point);
    void DragRulers(Kit::POINT point);
    void DragSelectedRulers(Kit::POINT point);
    void ShowReadout();
    void PlaceZoomWindow();
    void ShowValueTip(Kit::POINT point);
    void RemoveYAxisAt(std::size_t index);
    void AddYAxis(std::unique_ptr<CYAxis> axis, bool withRulers);
    void Notify(const FileRequest& request, Kit::UINT message, Kit::WPARAM wParam, Kit::LPARAM lParam);

    std::array<ChannelValueRecord, 4> channels_{};
    DigitalOptions options_{};
    LogicLayout layout_{};
    std::array<std::string, 4> lanes_; // display strings of channels A-D
    // The level strings of the newest live frame, copied before it was acknowledged: the
    // live drawing reads them, never the store, which the next frame may have rewritten.
    std::array<std::string, 4> liveLevels_;
    bool liveLevelsHeld_ = false;
    void ReduceLevels(const std::array<std::string, 4>& levels);
    ArgbImage composed_;

    bool rulerDrag_ = false;
    std::atomic<bool> readoutShown_{false};
    std::atomic<bool> exportCancel_{false};

    std::unique_ptr<CScaleWnd> readout_;
    std::unique_ptr<CZoomWnd> zoomWnd_;
    std::unique_ptr<COSCTipCtrl> tooltip_;
};

} // namespace Tessaryn::UI
