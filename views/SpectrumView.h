#pragma once
// The spectrum view: the first half of the amplitude spectrum of every channel that is on
// and every selected math channel, as the FFT stage stored it, against one frequency axis and
// one Y axis per source, with cursors, the zoom window and a list of spectrum measurements
// that the FFT stage fills in.
//
// The view draws straight from the newest stored SpectrumFrame: it holds that frame (a shared
// reference) from slicing to the end of drawing, so the stage's writer never waits behind a
// redraw and no sample is copied. Hub deliveries only copy, post and return: the measurement
// dialogs run from the view's message loop, and nothing is published under the view lock.
#include "analysis/MeasurePanel.h"
#include "analysis/SpectrumFrame.h"
#include "views/MyView.h"
#include "views/PanelPacer.h"
#include "views/SpectrumMeasureOperator.h"
#include "views/SpectrumViewModel.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace Tessaryn::UI {

class COSCTipCtrl;
class COverRange;
class CZoomWnd;

// How the view makes its measurement dialog and result panel (the real ones by default).
struct SpectrumPanelFactory {
    std::function<std::unique_ptr<IMeasureResultPanel>(Kit::HWND owner)> measurePanel;
    // Channel, type and part texts of the edited row (empty for a new measurement) and the
    // edited item's type (-1 for a new one).
    std::function<std::unique_ptr<IMeasureDialog>(const std::wstring& channel, const std::wstring& type,
                                                  const std::wstring& part, MeasureType editedType)>
        measureDialog;
};

using SpectrumTextMeasurer = std::function<SizeF(const std::wstring& text, const Font& font)>;

class CSpectrumView : public CMyView {
public:
    static constexpr int kPanelHeight = 130;
    static constexpr int kPanelMinimisedHeight = 23;
    static constexpr Kit::UINT WM_MEASURE_REQUEST = 0x597;  // posted by a delivery: wParam 0 add, 1 edit, 2 remove
    static constexpr Kit::UINT WM_PANEL_MINIMISE = 0x591;
    static constexpr Kit::UINT WM_PANEL_RESTORE = 0x593;

    CSpectrumView(ScopeStateStore& store, COscControl& hub);
    CSpectrumView(int viewId, int displayMode, ScopeStateStore& store, COscControl& hub);
    CSpectrumView();
    CSpectrumView(int viewId, int displayMode);
    ~CSpectrumView() override;

    static void SetPanelFactory(SpectrumPanelFactory factory);
    void SetTextMeasurer(SpectrumTextMeasurer measurer);

    // CMyView.
    void UpdateAxesAndMarker() override;
    void Redraw() override;
    void RecalcAxisScales() override;
    ArgbImage RenderToBitmap() override;
    void SaveViewSetup(ViewSetupRecord& out) override;
    void LoadViewSetup(const ViewSetupRecord& in) override;
    void ZoomFull() override;
    void UndoZoom() override;

    int OnMessage(const OscMessage* message) override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

    // Axes from the channel settings and the math selection (constructors and start).
    void SyncAxes();
    // Layout of the client area; the layers are drawn again at the next redraw.
    void LayoutPlot(int width, int height);
    const SpectrumLayout& Layout() const { return layout_; }
    // The cached layers: grid (on layout changes) and the axis labels (on scale, zoom and
    // window changes), composed into one background that every redraw starts from.
    void CreateLayers();
    void DrawAxes();
    // Times the layers were drawn (for tests: a frame only recomposes).
    int LayerDrawings() const { return layerDrawings_; }

    // Mouse tools and the context menu (client pixels).
    void OnLButtonDown(Kit::POINT point);
    void OnMouseMove(Kit::WPARAM flags, Kit::POINT point);
    void OnLButtonUp(Kit::POINT point);
    Kit::CMenu BuildContextMenu();
    void ShowContextMenu(Kit::POINT point);
    void OnCommand(int id);

    // Measurements (GUI thread).
    void AddMeasurement();
    void EditMeasurement();
    void RemoveMeasurement();
    void ShowSpectrumResults(const std::vector<MeasureResult>& results);
    // Display-mode change: a hidden view's items leave the shared section, a shown view's
    // return (announced to the FFT stage).
    void OnShowWindow(bool show);
    // The zoom frame moved (or, whole, covers the record again): the shown bins follow.
    void OnZoomChanged(bool whole);
    // The zoom window was closed: axes un-zoomed, the whole spectrum again.
    void OnCloseZoom();
    bool IsZoomShown() const;
    // The zoom window, a square of min(plot height, 200) in the plot's bottom-right corner.
    void PlaceZoomWindow();
    CZoomWnd* ZoomWindow() { return zoomWnd_.get(); }

    // Cursor readout: one row per ruler set with two cursors, centred over the plot.
    void OnShowScale();
    void OnFitScale();
    void OnMoveScale();
    void OnHideScale();
    bool IsReadoutShown() const { return readoutShown_; }
    CScaleWnd* Readout() { return readout_.get(); }
    const COSCTipCtrl* Tooltip() const { return tooltip_.get(); }
    int MeasurementCount() const { return measureCount_; }
    // The spectrum measurements a restored layout gives this view (its items of the store's
    // list, in item order): their rows are filled as soon as the panel exists.
    void RestoreMeasurements(std::vector<MeasureItem> items);
    int PanelHeight() const { return panelHeight_; }
    int PanelPlacedHeight() const { return panelPlaced_; }
    const CSpecaMeasureOperator& Measurements() const { return measurements_; }
    IMeasureResultPanel* MeasurePanel() { return panel_.get(); }
    bool IsShown() const { return shown_; }

    // Channels A-D whose shown frame was clipped at the converter (their flags are shown).
    std::array<bool, 4> OverRangeFlags() const;
    // The source ids given Y axes, in list order.
    std::vector<int> AxisSources() const;
    // The bins shown of a source by the last slicing (first, count); {0, 0} when none.
    std::pair<int, int> ShownBins(int sourceId) const;

private:
    void Construct();
    void OnStart() override;
    void OnProcess() override;
    void OnStop() override;
    void DrawLiveFrame() override;

    // Takes the newest stored frame and points each axis's slices into it.
    void SliceAll();
    void SliceSource(CYAxis& axis, float x0, float x1);
    // A source of the held frame (channels 2-5, math ids 6 and above); null when missing.
    const ChannelSource* FrameSource(int sourceId) const;
    void DrawCurves(ICanvas& canvas, CurveForm form);
    // The layers placed on a canvas of the drawing area (seam 1 live, 0 for a picture).
    void PlaceLayers(ICanvas& canvas, float seam);
    void DrawSelectionRect(ICanvas& canvas);
    // The whole-half spectra of the shown axes to the overview (zoom window shown).
    void HandOverviewSnapshot();
    // Readout, zoom window and tooltip, once the view's own window exists.
    void EnsureChildWindows();
    int CountReadoutRows() const;
    void UpdateReadout();
    bool SelectRulerAt(Kit::POINT point);
    bool SelectYAxisAt(Kit::POINT point);
    void Relayout();
    // Runs the add-measurement dialog in the frequency mode; the dialog after OK, else null.
    std::unique_ptr<IMeasureDialog> RunMeasureDialog(const std::wstring& channel, const std::wstring& type,
                                                     const std::wstring& part, MeasureType editedType, int titleKey);
    void PublishMeasure(int type, const MeasureItem& item);
    static std::unique_ptr<IMeasureResultPanel> MakeMeasurePanel(Kit::HWND owner);
    void WriteOwnItems();
    CYAxis* FindYAxis(int sourceId) const;
    void AddYAxis(std::unique_ptr<CYAxis> axis);
    void RemoveYAxisAt(std::size_t index);
    float TextWidth(const std::wstring& text, const Font& font) const;
    float TextHeight(const Font& font) const;

    CSpecaMeasureOperator measurements_;
    ChannelSettings channels_{};
    std::vector<AxisMenuEntry> axisMenu_;

    std::shared_ptr<const SpectrumFrame> frame_;  // held while its slices are drawn
    std::map<int, std::pair<int, int>> shownBins_;
    std::map<int, SpectrumAxisRange> axisRanges_;  // per source id

    SpectrumTextMeasurer measurer_;
    SpectrumLayout layout_;
    int clientWidth_ = 0, clientHeight_ = 0;

    std::unique_ptr<IMeasureResultPanel> panel_;
    // The newest results not shown yet: the hub's delivery leaves them, the pacer posts them
    // to the GUI thread at most CPanelPacer::kInterval apart.
    std::mutex newResultsMutex_;
    // Held while results are taken and posted, so the pacer and a stop post them in order.
    std::mutex postResultsMutex_;
    std::shared_ptr<std::vector<MeasureResult>> newResults_;
    CPanelPacer resultPacer_{[this] { PostNewResults(); }};
    void PostNewResults();
    std::vector<MeasureItem> restoredMeasures_; // rows still to fill (see RestoreMeasurements)
    void FillRestoredMeasurements();
    int measureCount_ = 0;
    int panelHeight_ = 0;
    int panelPlaced_ = 0; // the height the panel is placed with: less in a low view
    bool panelShown_ = false;
    bool itemsInSection_ = true;
    bool buttonDown_ = false;
    bool rulerDrag_ = false;
    bool yAxisDrag_ = false;

    ArgbImage gridLayer_, xAxisLayer_, leftLayer_, rightLayer_, background_;
    bool layersValid_ = false;  // grid and axes
    bool axesValid_ = false;    // axis labels only
    int layerDrawings_ = 0;

    std::unique_ptr<CZoomWnd> zoomWnd_;
    std::unique_ptr<CScaleWnd> readout_;
    bool readoutShown_ = false;
    std::unique_ptr<COSCTipCtrl> tooltip_;
    bool childrenMade_ = false;
    // The channels' over-range flags: a shown channel whose frame was clipped.
    void UpdateOverRange();
    std::array<bool, 4> overRange_{};
    std::array<std::unique_ptr<COverRange>, 4> overRangeWnd_;
};

}  // namespace Tessaryn::UI
