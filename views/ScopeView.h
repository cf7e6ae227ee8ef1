#pragma once
// The time-domain view: the newest frame of every analogue channel that is on, the view's math
// channels and the selected reference wave, each with its Y axis, over one X axis, the grid,
// the rulers and the trigger marker; the measurement and decode panels below the plot.
//
// Threads: the worker runs the start, frame and stop jobs; the hub's delivering thread copies,
// sets events, posts, or prepares a replayed frame; the GUI thread handles the window, the
// mouse and the menu. Dialogs and file work never run inside a delivery: they are posted to
// the GUI thread or run on the view's own file-request threads.
#include "analysis/MeasurePanel.h"
#include "core/ChannelValueRecord.h"
#include "core/TriggerRecord.h"
#include "decode/DecodeChannelConfig.h"
#include "decode/DecodePanel.h"
#include "decode/DecodedPacket.h"
#include "files/ReferenceWave.h"
#include "math/FormulaRecord.h"
#include "views/MyView.h"
#include "views/PanelPacer.h"
#include "views/TriggerMarker.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Tessaryn::UI {

class CZoomWnd;
class COverRange;
class CRulerEdit;
class COSCTipCtrl;

// One item of a context submenu.
struct ViewMenuEntry {
    int value = 0;
    unsigned int flags = 0; // 0 or MF_CHECKED
    std::wstring text;
};

// Measures a text in the label font (the layout's only need of a display).
using TextMeasurer = std::function<SizeF(const std::wstring& text, const Font& font)>;

// Makes the panels of a view; tests give doubles.
struct ScopePanelFactory {
    std::function<std::unique_ptr<IMeasureResultPanel>()> measurePanel;
    std::function<std::unique_ptr<IDecodePanel>()> decodePanel;
    std::function<std::unique_ptr<IMeasureDialog>(const std::wstring& channel, const std::wstring& type,
                                                  const std::wstring& part)>
        measureDialog;
};

// The colour (0x00BBGGRR) of a channel id 2-19; 0 for other ids.
std::uint32_t ChannelColour(int id);

class CScopeView : public CMyView {
public:
    // Context menu command ids.
    static constexpr int kXSourceBase = 256;
    static constexpr int kAxisListBase = 288;
    static constexpr int kNewScopeView = 321;
    static constexpr int kNewSpectrumView = 322;
    static constexpr int kCloseView = 325;
    static constexpr int kSubMarkerBase = 326;
    // Panel heights.
    static constexpr int kPanelHeight = 130;
    static constexpr int kPanelMinimisedHeight = 23;
    // Private messages handled on the GUI thread.
    static constexpr Kit::UINT WM_DECODE_RESULTS_READY = 0x596;
    static constexpr Kit::UINT WM_PANEL_MINIMISE = 0x591;
    static constexpr Kit::UINT WM_PANEL_RESTORE = 0x593;
    static constexpr Kit::UINT WM_SAVE_CANCELLED = 0x5F8;

    CScopeView(ScopeStateStore& store, COscControl& hub);
    CScopeView(int viewId, int displayMode, ScopeStateStore& store, COscControl& hub);
    // On the process-wide store and hub.
    CScopeView();
    CScopeView(int viewId, int displayMode);
    ~CScopeView() override;

    static void SetPanelFactory(ScopePanelFactory factory);

    // CMyView.
    void UpdateAxesAndMarker() override;
    void Redraw() override;
    void RecalcAxisScales() override;
    ArgbImage RenderToBitmap() override;
    void SaveViewSetup(ViewSetupRecord& out) override;
    void LoadViewSetup(const ViewSetupRecord& in) override;
    void ZoomFull() override;
    void UndoZoom() override;

    // CSubscriber.
    int OnMessage(const OscMessage* message) override;
    // Window messages.
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

    // Axes and layout.
    void BuildAxes();
    void LayoutPlotArea(int clientWidth, int clientHeight);
    void SetTextMeasurer(TextMeasurer measurer);
    // Layers (axis, band and grid) for the current layout; drawn again only on a change.
    void CreateLayers();
    void DrawAxes();

    // Data path.
    void PrepareDisplayData();
    void RebuildFormulaDependencies();

    // Mouse tools (client pixels) and the context menu.
    void OnLButtonDown(Kit::WPARAM flags, Kit::POINT point);
    void OnMouseMove(Kit::WPARAM flags, Kit::POINT point);
    void OnLButtonUp(Kit::WPARAM flags, Kit::POINT point);
    void OnLButtonDblClk(Kit::WPARAM flags, Kit::POINT point);
    void ShowContextMenu(Kit::WPARAM flags, Kit::POINT point);
    void OnCommand(int id);
    Kit::CMenu BuildContextMenu();
    void FillXSourceMenu();
    void FillAxisListMenu();
    const std::map<int, ViewMenuEntry>& XSourceMenu() const { return xSourceMenu_; }
    const std::map<int, ViewMenuEntry>& AxisListMenu() const { return axisListMenu_; }
    const std::map<int, ViewMenuEntry>& SubMarkerMenu() const { return subMarkerMenu_; }

    // Zoom window messages.
    void OnOpenZoom(bool whole);
    void OnCloseZoom();
    bool IsZoomShown() const;
    // The zoom window in the plot's bottom-right corner (smaller in a low plot).
    void PlaceZoomWindow();
    CZoomWnd* ZoomWindow() { return zoomWnd_.get(); }

    // Reference wave: id 10000 and above, or -1 to remove; selectedView the view selected in
    // the main window.
    void OnAxisChanged(int id, int selectedView);

    // Panels.
    void AddMeasurement();
    void EditMeasurement();
    void RemoveMeasurement();
    void ShowMeasureResults(const std::vector<MeasureResult>& results);
    // The result panels show the newest results at most CPanelPacer::kInterval apart (tests
    // that look at every result set 0).
    void SetResultInterval(PresentPacer::Clock::duration interval) { resultPacer_.SetInterval(interval); }
    // The measurements a restored layout gives this view (its items of the store's list, in
    // item order): their rows are filled as soon as the panel's list exists.
    void RestoreMeasurements(std::vector<MeasureItem> items);
    void RefreshDecodePanel();
    // Shows the decode panel while a channel decodes and hides it otherwise (tabs as
    // RefreshDecodePanel sets them); a panel already in step is left as the user set it.
    void FollowDecodeSettings();
    void OnDecodeResultsReady();
    void OnPanelMinimise(int which);
    void OnPanelRestore(int which);
    void OnUpdateOverRange();
    int MeasurementCount() const { return measureCount_; }
    int MeasurePanelHeight() const { return measurePanelHeight_; }
    int DecodePanelHeight() const { return decodePanelHeight_; }
    // The heights the panels are placed with: less than they ask for in a low view.
    int MeasurePanelPlacedHeight() const { return measurePanelPlaced_; }
    int DecodePanelPlacedHeight() const { return decodePanelPlaced_; }
    IMeasureResultPanel* MeasurePanel() { return measurePanel_.get(); }
    IDecodePanel* DecodePanel() { return decodePanel_.get(); }
    // Which channels' data leave their axis range (flag shown).
    std::array<bool, 4> OverRangeFlags() const;

    // Readout window messages.
    void OnShowScale();
    void OnMoveScale();
    void OnFitScale();
    void OnHideScale();
    bool IsReadoutShown() const { return readoutShown_; }
    // The value tooltip at a point of the plot (view lock held); hidden on release.
    void ShowValueTip(Kit::POINT point);
    const COSCTipCtrl* Tooltip() const { return tooltip_.get(); }
    // Fills the readout's rows when it shows (view lock held).
    void UpdateReadout();

    // Visibility (WM_SHOWWINDOW).
    void OnShowWindow(bool show);

    int ReferenceAxisId() const { return referenceAxisId_; }
    const FormulaDependencies& FormulaDeps() const { return formulaDeps_; }
    const std::vector<int>& MathIds() const { return mathIds_; }
    CTrig& TriggerMarker() { return trigger_; }

private:
    void Construct();
    // The readout, ruler edit box and over-range flags, made once the view's window exists.
    void EnsureChildWindows();
    void FillSubMarkerMenu();
    // The worker's jobs.
    void OnStart() override;
    void OnProcess() override;
    void OnStop() override;
    // The result pacer's showing: the newest measurement results into their rows (the kit
    // lays the table out on the GUI thread), and the decode panel told of new packets.
    void ShowNewResults();
    void DrawLiveFrame() override;
    void CopyLiveFrame() override;
    void RecalcYAxes();
    // Every axis scaled again from the store's ranges (and the zoom); the layers follow.
    void FollowStoredRanges();

    // Data path pieces.
    // The newest block of every channel, all of one capture. While a run is live the view
    // draws the blocks its process job took before it acknowledged the frame (they share the
    // store's arrays, which stay as they are while held), never the store's queues, into which
    // the next capture may be written meanwhile; stopped, it reads the store.
    struct ChannelFrame {
        std::array<WaveBlock, 4> blocks{};
        std::array<bool, 4> present{};
    };
    ChannelFrame liveFrame_;
    bool liveFrameHeld_ = false;
    void PrepareReference(const ReferenceResampleInput& in);
    void SelectXyPairs(const ChannelSettings& live, const std::array<WaveBlock, 4>& newest,
                       const std::array<bool, 4>& present);
    bool XYDisplay() const;

    // Rendering.
    void DrawChannelCurve(ICanvas& canvas, CYAxis& axis, float width, float height, bool exportImage);
    void RenderFrame();
    void DrawLayersInto(ICanvas& canvas, bool exportImage);
    void DrawPlotContent(ICanvas& canvas, bool exportImage);
    // The axis and grid layers composed into one picture of the drawing area.
    void ComposeBackground();
    void HandOverviewSnapshot();

    // Relayout of the panels and refresh.
    void RelayoutAndRefresh();
    void ClientSize(int& width, int& height);

    // The trigger marker's placement.
    void PlaceTrigger();

    // Y axis drag.
    void DragYAxisWindow(int x, int y);
    bool SelectRulerSetAt(Kit::POINT point);
    bool SelectYAxisAt(Kit::POINT point);
    void DragRulerSets(Kit::POINT point);
    void FinishRulerDrag(Kit::POINT point);
    void CommitRulerEdit();
    int CountReadoutRows() const;
    void OnXSourceCommand(int id);
    void OnAxisListCommand(int id);
    void OnSubMarkerCountCommand(int id);

    void LoadDecodeSettings();
    static std::unique_ptr<IMeasureDialog> MakeMeasureDialog(const std::wstring& channel, const std::wstring& type,
                                                             const std::wstring& part);
    CYAxis* FindYAxis(int sourceId) const;
    void AddYAxis(std::unique_ptr<CYAxis> axis);
    void RemoveYAxisAt(std::size_t index);
    std::wstring ReferenceLabel(const ReferenceWave& wave) const;
    void AddReferenceAxis(int id, const ReferenceWave& wave, bool visible);

    ChannelSettings channels_{};
    AutoRangeResults autoRange_{};
    CTrig trigger_;
    FormulaDependencies formulaDeps_;
    std::array<DecodeChannelConfig, 4> decodeConfigs_{};
    DecodeResultsSnapshot decoded_; // the decoding stage's newest results, shared, never copied
    std::mutex decodeMutex_;
    // The newest results not shown yet; the hub's delivery leaves them here, the result pacer
    // shows them (ShowNewResults).
    std::mutex newResultsMutex_;
    // Held while results are taken and shown, so the pacer and a stop show them in order.
    std::mutex showResultsMutex_;
    std::optional<std::vector<MeasureResult>> newMeasures_;
    bool newDecoded_ = false;
    CPanelPacer resultPacer_{[this] { ShowNewResults(); }};
    int referenceAxisId_ = -1;
    int referenceTimeBase_ = 0;
    std::map<int, ViewMenuEntry> xSourceMenu_, axisListMenu_, subMarkerMenu_;
    std::array<std::pair<float, float>, 4> minMax_{}; // {minimum, maximum}
    XyPairSelection xyPairs_; // the X-Y display's points (record indexes) of the newest frame
    std::array<bool, 4> clipped_{};                  // the shown frame of the channel was clipped
    std::array<bool, 4> overRange_{};

    // Panels.
    std::unique_ptr<IMeasureResultPanel> measurePanel_;
    std::unique_ptr<IDecodePanel> decodePanel_;
    int measureCount_ = 0;
    int measurePanelHeight_ = 0;
    int decodePanelHeight_ = 0;
    int measurePanelPlaced_ = 0;
    int decodePanelPlaced_ = 0;
    bool measurePanelShown_ = false;
    int lastPanelRequest_ = 0;
    MeasureItem pendingItem_{0, 0, 0, -1, 0};
    std::vector<MeasureItem> restoredMeasures_; // rows still to fill (see RestoreMeasurements)
    void FillRestoredMeasurements();

    // Layout.
    TextMeasurer measurer_;
    int clientWidth_ = 0, clientHeight_ = 0;
    bool zoomShown_ = false;

    // What the last run captured with (channels, record length, mode, math channels): a start
    // that captures the same keeps the last frame's traces until its own first frame.
    std::vector<std::int64_t> lastCaptureKey_;

    // Layers: drawn again only when the layout, a scale, the zoom or a label changes.
    ArgbImage gridLayer_, xAxisLayer_, leftLayer_, rightLayer_, background_;
    bool layersValid_ = false;
    bool axesValid_ = false;    // the axis labels only (the grid kept)

    // Mouse.
    bool rulerDrag_ = false, yAxisDrag_ = false, thirdDrag_ = false;
    bool editingRuler_ = false;

    std::unique_ptr<CZoomWnd> zoomWnd_;
    std::array<std::unique_ptr<COverRange>, 4> overRangeWnd_;
    std::unique_ptr<CScaleWnd> readout_;
    bool readoutShown_ = false;
    std::unique_ptr<CRulerEdit> rulerEdit_;
    std::unique_ptr<COSCTipCtrl> tooltip_;
    bool childrenMade_ = false;
};

} // namespace Tessaryn::UI
