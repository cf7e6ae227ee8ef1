// The spectrum view: construction, axes, slicing and drawing, hub messages and worker jobs,
// mouse tools, the context menu and the measurement list.
#include "views/SpectrumView.h"

#include "analysis/DlgMeasure.h"
#include "analysis/MeasureResultCtrl.h"
#include "core/OscMessage.h"
#include "core/ResourceConfig.h"
#include "platform/kit/MessageDispatcher.h"
#include "views/ResultPanelFit.h"
#include "views/ScopeView.h"
#include "views/ViewExports.h"
#include "views/ViewMessages.h"
#include "views/OscTipCtrl.h"
#include "views/OverRange.h"
#include "views/ZoomOverview.h"
#include "views/ZoomWindow.h"

#include <algorithm>
#include <cmath>

namespace Tessaryn::UI {

// Both names must stand for one message number; changing only one of them stops the build.
static_assert(WM_PANEL_OWNER_MOUSEUP == WM_VIEW_PANEL_MOUSEUP);

namespace {

constexpr ArgbColor kWhite = 0xFFFFFFFF;

// SyncAxes and RunMeasureDialog share this test, so a channel that gets no axis is not offered for
// measuring either.
bool ChannelOff(int rangeCode) { return rangeCode == 0 || rangeCode == 34; }

// A function-local static is built on first use, safely across threads, so the lock exists before
// anything can ask for the factory.
std::mutex& FactoryMutex()
{
    static std::mutex m;
    return m;
}

// One factory serves all spectrum views. Access goes through FactoryMutex, because SetPanelFactory
// may replace it.
SpectrumPanelFactory& Factory()
{
    static SpectrumPanelFactory f{
        [](Kit::HWND owner) -> std::unique_ptr<IMeasureResultPanel> {
            auto panel = std::make_unique<CMeasureResultCtrl>();
            panel->SetOwner(owner);
            panel->CreatePanel();
            return panel;
        },
        [](const std::wstring& c, const std::wstring& t, const std::wstring& p,
           MeasureType type) -> std::unique_ptr<IMeasureDialog> {
            // Three empty texts mean a new measurement; EditMeasurement passes the texts of the
            // selected row instead. MEASURE_NONE leaves the dialog's own choice of type.
            auto dialog = c.empty() && t.empty() && p.empty() ? std::make_unique<CDlgMeasure>()
                                                              : std::make_unique<CDlgMeasure>(c, t, p);
            if (type != MEASURE_NONE)
                dialog->PreselectType(type);
            return dialog;
        }};
    return f;
}

// Each byte becomes one wide character, so the result texts have to be plain ASCII.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Rounds up so that a partly covered pixel still gets room: 100.2 gives 101. Negative, infinite
// and NaN sizes give 0, which keeps the conversion to int away from values it cannot take.
int ToPixels(float v) { return std::isfinite(v) && v > 0.0f ? int(std::ceil(v)) : 0; }

}  // namespace

void CSpectrumView::SetPanelFactory(SpectrumPanelFactory factory)
{
    std::lock_guard lock(FactoryMutex());
    if (!factory.measurePanel || !factory.measureDialog) {
        // Back to the real ones.
        static const SpectrumPanelFactory real = Factory();
        if (!factory.measurePanel) factory.measurePanel = real.measurePanel;
        if (!factory.measureDialog) factory.measureDialog = real.measureDialog;
    }
    Factory() = std::move(factory);
}

std::unique_ptr<IMeasureResultPanel> CSpectrumView::MakeMeasurePanel(Kit::HWND owner)
{
    // The panel is built while the factory lock is held, so a factory function must not call
    // SetPanelFactory or it would wait for itself.
    std::lock_guard lock(FactoryMutex());
    return Factory().measurePanel(owner);
}

CSpectrumView::CSpectrumView(ScopeStateStore& store, COscControl& hub) : CMyView(store, hub) { Construct(); }

CSpectrumView::CSpectrumView(int viewId, int displayMode, ScopeStateStore& store, COscControl& hub)
    : CMyView(viewId, displayMode, store, hub)
{
    Construct();
}

CSpectrumView::CSpectrumView() : CSpectrumView(GetScopeStateStore(), *COscControl::Instance()) {}

CSpectrumView::CSpectrumView(int viewId, int displayMode)
    : CSpectrumView(viewId, displayMode, GetScopeStateStore(), *COscControl::Instance())
{
}

// Shared by the constructors that take a store. The record starts on the whole range, 0 to 1, and
// SyncAxes then creates the X axis and one Y axis for each source that is on.
void CSpectrumView::Construct()
{
    JoinLiveViews();
    viewKind_ = VIEW_KIND_SPECTRUM;
    viewRecord_ = ViewStateRecord{};
    viewRecord_.viewKind = VIEW_KIND_SPECTRUM;
    viewRecord_.viewId = viewId_;
    viewRecord_.x0 = 0.0f;
    viewRecord_.x1 = 1.0f;
    SyncAxes();
}

CSpectrumView::~CSpectrumView()
{
    Retire(); // then the showing of results, then the windows go
    // The pacer's worker ends in calls on this object, so it has to be finished before the windows
    // and the panel it leads to are released.
    resultPacer_.EndWorker();
    zoomWnd_.reset();
    readout_.reset();
    tooltip_.reset();
    for (auto& flag : overRangeWnd_)
        flag.reset();
    if (overview_->GetHWND())
        overview_->DestroyWindow();
    panel_.reset();
}

void CSpectrumView::SetTextMeasurer(SpectrumTextMeasurer measurer)
{
    std::lock_guard lock(viewLock_);
    measurer_ = std::move(measurer);
}

// Without a measurer the width is estimated at 0.6 of the pixel size per character: "-500.00" has
// 7 characters, which at 10 pixels gives 42. The layout therefore also works where no drawing
// surface exists.
float CSpectrumView::TextWidth(const std::wstring& text, const Font& font) const
{
    if (measurer_)
        return measurer_(text, font).w;
    return 0.6f * font.pixelSize * float(text.size());
}

float CSpectrumView::TextHeight(const Font& font) const
{
    if (measurer_)
        return measurer_(L"-500.00", font).h;
    // The estimate is rounded up: a 10 pixel font gives 12.5 and so 13.
    return std::ceil(font.pixelSize * 1.25f);
}

// ---- Axes -------------------------------------------------------------------------------

CYAxis* CSpectrumView::FindYAxis(int sourceId) const
{
    // Returns a borrowed pointer that is good until the axis is removed, or null when the source
    // has no axis.
    for (const auto& a : yAxes_)
        if (a->sourceId == sourceId)
            return a.get();
    return nullptr;
}

// yAxes_ and yRulers_ run in parallel: the ruler set at an index belongs to the axis at the same
// index, and Redraw relies on that. Y axes should therefore be added only through here.
void CSpectrumView::AddYAxis(std::unique_ptr<CYAxis> axis)
{
    axis->viewKind = VIEW_KIND_SPECTRUM;
    // Made before the axis is moved into the list. Moving the unique_ptr leaves the axis object at
    // its address, so the pointer the ruler set was given stays good.
    auto ruler = MakeRulerSet(axis.get(), RULER_VALUE);
    ruler->SetPlotRect(layout_.plot);
    yAxes_.push_back(std::move(axis));
    yRulers_.push_back(std::move(ruler));
}

// The ruler set goes first because it was made with a pointer to the axis. The index must be a
// valid position in yAxes_.
void CSpectrumView::RemoveYAxisAt(std::size_t index)
{
    if (index < yRulers_.size())
        yRulers_.erase(yRulers_.begin() + std::ptrdiff_t(index));
    yAxes_.erase(yAxes_.begin() + std::ptrdiff_t(index));
}

// Brings the axes in line with the store: one X axis, one Y axis for each channel that is on and
// one for each selected math channel. Axes that already exist are kept, and with them their
// visibility and rulers. New axes go to the end of the list.
void CSpectrumView::SyncAxes()
{
    std::lock_guard lock(viewLock_);
    store_.GetSection<STORE_CHANNELS>(channels_);
    if (xAxes_.empty()) {
        auto x = std::make_unique<CXAxis>();
        x->sourceId = CH_FREQUENCY;
        x->viewKind = VIEW_KIND_SPECTRUM;
        x->RefreshScale(store_);
        xRulers_.push_back(MakeRulerSet(x.get(), RULER_TIME));
        xAxes_.push_back(std::move(x));
    }
    for (int c = 0; c < 4; ++c) {
        const int id = CH_A + c;
        const bool on = !ChannelOff(channels_[std::size_t(c)].rangeCode);
        CYAxis* axis = FindYAxis(id);
        if (on && !axis) {
            auto created = std::make_unique<CYAxis>(id);
            created->colour = ChannelColour(id);
            created->viewKind = VIEW_KIND_SPECTRUM;
            created->RefreshScale(store_);
            AddYAxis(std::move(created));
        } else if (!on && axis) {
            for (std::size_t i = 0; i < yAxes_.size(); ++i)
                if (yAxes_[i].get() == axis) {
                    // The removal shifts the list, so the loop has to end here.
                    RemoveYAxisAt(i);
                    break;
                }
        }
    }
    std::vector<MathChannelSelection> selections;
    store_.GetSection<STORE_MATH_CHANNELS>(selections);
    std::vector<FormulaRecord> formulas;
    // The library is taken inside the read callback into a local vector, and the loop below works
    // on that.
    store_.ReadChannelFrames([&](const ChannelFrameQueues&) { formulas = store_.FormulaLibrary(); });
    mathIds_.clear();
    for (const auto& s : selections) {
        const int m = s.channelId;
        // Ids outside CH_FIRST_NEGATED to 9999 are skipped, and a channel selected twice gets one
        // axis. mathIds_ keeps the order of selection and is the list that the clean-up below
        // compares with.
        if (m < CH_FIRST_NEGATED || m > 9999 || std::find(mathIds_.begin(), mathIds_.end(), m) != mathIds_.end())
            continue;
        mathIds_.push_back(m);
        CYAxis* axis = FindYAxis(m);
        if (!axis) {
            auto created = std::make_unique<CYAxis>(m);
            created->viewKind = VIEW_KIND_SPECTRUM;
            if (m < CH_FIRST_FORMULA)
                created->colour = ChannelColour(m);
            created->RefreshScale(store_);
            axis = created.get();
            AddYAxis(std::move(created));
        }
        // Done for existing axes too, so a formula whose name, unit, colour or limits were edited
        // shows them after the next sync.
        if (m >= CH_FIRST_FORMULA) {
            for (const auto& record : formulas) {
                if (record.id != m)
                    continue;
                axis->colour = record.color;
                axis->SetSourceName(record.name);
                axis->unit = record.shortUnit;
                axis->rangeMin = float(record.scopeMin);
                axis->rangeMax = float(record.scopeMax);
            }
        }
    }
    // Runs from the back, so that erasing an axis does not shift those still to be visited. The
    // test before the decrement keeps the unsigned index from passing below 0. Input channels were
    // dealt with above and are left alone.
    for (std::size_t i = yAxes_.size(); i-- > 0;) {
        const int id = yAxes_[i]->sourceId;
        if (id >= CH_FIRST_NEGATED && std::find(mathIds_.begin(), mathIds_.end(), id) == mathIds_.end())
            RemoveYAxisAt(i);
    }
}

std::vector<int> CSpectrumView::AxisSources() const
{
    std::lock_guard lock(viewLock_);
    std::vector<int> ids;
    for (const auto& a : yAxes_)
        ids.push_back(a->sourceId);
    return ids;
}

// Reads the scales from the store again and marks only the axis layers as stale. The grid depends
// on the layout, which has not changed, so it need not be drawn again.
void CSpectrumView::UpdateAxesAndMarker()
{
    std::lock_guard lock(viewLock_);
    for (auto& a : xAxes_)
        a->RefreshScale(store_);
    // The Y axes take the unit the spectra are drawn in (changed in the options between runs).
    for (auto& a : yAxes_)
        a->RefreshScale(store_);
    axesValid_ = false;
}

void CSpectrumView::RecalcAxisScales()
{
    UpdateAxesAndMarker();
}

// ---- Layout -----------------------------------------------------------------------------

void CSpectrumView::LayoutPlot(int width, int height)
{
    // Measures the label texts, places the result panel, and shares the remaining room among plot
    // and strips. Nothing is drawn: the layers are marked stale, and the next Redraw builds them.
    // The font comes from the first Y axis, else the first X axis, else the fallback.
    std::lock_guard lock(viewLock_);
    clientWidth_ = width;
    clientHeight_ = height;
    Font font;
    font.family = !yAxes_.empty() ? yAxes_.front()->fontName : !xAxes_.empty() ? xAxes_.front()->fontName : L"宋体";
    font.pixelSize = float(!yAxes_.empty() ? yAxes_.front()->fontSize : !xAxes_.empty() ? xAxes_.front()->fontSize : 10);
    SpectrumTextMeasures text;
    // A fixed sample text sets the column width, so the plot does not change its width whenever
    // the labels change.
    text.labelWidth = YLabelColumnWidth(TextWidth(L"-500.00", font));
    text.textHeight = TextHeight(font);
    if (!xAxes_.empty()) {
        // Without Y labels the plot keeps half the widest end label of room on each side.
        text.lastXLabelWidth = XEndLabelWidth(xAxes_.front()->GetVisibleRange(),
                                              [&](const std::wstring& s) { return TextWidth(s, font); });
    }
    // Hidden axes get no strip, so the layout is asked for visible ones only.
    int shown = 0;
    for (const auto& a : yAxes_)
        shown += a->visible ? 1 : 0;
    // The panel takes what it asks for as long as the plot keeps a third of the view.
    panelPlaced_ = FitResultPanels(height, {panelHeight_}, int(std::ceil(3.5f * text.textHeight)),
                                   kPanelMinimisedHeight)[0];
    // The qualified name is needed, as the member function of the same name hides the free
    // function.
    layout_ = Tessaryn::UI::LayoutPlot(float(width), float(height), float(panelPlaced_), shown, text);
    layersValid_ = false;
    plot_ = layout_.plot;
    // What the panel takes at the bottom is not drawn on: height 600 with a panel of 150 leaves
    // 450.
    drawingArea_ = RectF{0, 0, float(width), float(std::max(0, height - panelPlaced_))};
    divisionHeight_ = layout_.cellHeight;
    divisionWidth_ = layout_.cellWidth;
    // Counts visible axes only, matching the number passed to the layout. Counting hidden ones as
    // well would run past the end of yStrips.
    int k = 0;
    for (auto& a : yAxes_)
        if (a->visible)
            a->labelStrip = layout_.yStrips[std::size_t(k++)];
    for (auto& a : xAxes_)
        a->labelStrip = layout_.xStrip;
    // Cursors are placed relative to the plot, so each ruler set has to be told of the new
    // rectangle.
    for (auto* list : {&xRulers_, &yRulers_})
        for (auto& set : *list)
            set->SetPlotRect(layout_.plot);
}

void CSpectrumView::Relayout()
{
    // Has to come before the panel is moved, because it works out panelPlaced_. With a client
    // height of 600 and 150 placed, the panel runs from 450 to 600.
    LayoutPlot(clientWidth_, clientHeight_);
    if (panel_ && panelShown_)
        panel_->Move(Kit::RECT{0, clientHeight_ - panelPlaced_, clientWidth_, clientHeight_});
}

// ---- Slicing and drawing ----------------------------------------------------------------

void CSpectrumView::SliceAll()
{
    // Takes the newest frame and works out which bins each axis shows. frame_ is then held until
    // Redraw or RenderToBitmap releases it, so bins and samples come from the same frame. Callers
    // keep the view lock from here through the drawing.
    std::lock_guard lock(viewLock_);
    frame_ = store_.NewestMathFrame();
    float x0 = viewRecord_.x0, x1 = viewRecord_.x1;
    // While the zoom is open its frame is the current range; the record may still hold an earlier
    // one.
    if (viewRecord_.zoomShown && overview_)
        std::tie(x0, x1) = Zoom().GetXRange();
    // Without this, a source missing from the new frame would keep the bins of an earlier one.
    shownBins_.clear();
    for (auto& axis : yAxes_)
        if (axis->sourceId > CH_FREQUENCY)
            SliceSource(*axis, x0, x1);
    // A clipped channel is flagged only while it has an axis in this view.
    for (int c = 0; c < 4; ++c)
        overRange_[std::size_t(c)] = frame_ && frame_->channels[c].clipped && FindYAxis(CH_A + c) != nullptr;
}

std::array<bool, 4> CSpectrumView::OverRangeFlags() const
{
    std::lock_guard lock(viewLock_);
    return overRange_;
}

void CSpectrumView::UpdateOverRange()
{
    std::lock_guard lock(viewLock_);
    for (std::size_t i = 0; i < overRangeWnd_.size(); ++i)
        PlaceOverRangeFlag(overRangeWnd_[i].get(), FindYAxis(CH_A + int(i)), overRange_[i]);
}

// Channels lie in an array, math sources in a map. The pointer refers into frame_ and is good only
// as long as that frame is held; null means no frame or a source unknown to it.
const ChannelSource* CSpectrumView::FrameSource(int s) const
{
    if (!frame_)
        return nullptr;
    if (s >= CH_A && s <= CH_D)
        return &frame_->channels[s - CH_A];
    const auto it = frame_->mathSources.find(s);
    return it != frame_->mathSources.end() ? &it->second : nullptr;
}

// Each early return leaves the source without an entry in shownBins_, and DrawCurves then skips
// its curve.
void CSpectrumView::SliceSource(CYAxis& axis, float x0, float x1)
{
    if (!frame_)
        return;
    const int s = axis.sourceId;
    const ChannelSource* source = FrameSource(s);
    if (!source || !source->samples)
        return;
    const BinSlice slice = SliceBins(source->count, x0, x1);
    if (!slice.valid)
        return;
    shownBins_[s] = {slice.first, slice.count};
    // The axis follows the spectrum's peak and noise floor, in 1-2-5 divisions, and seldom.
    const bool decibels = axis.unit.rfind(L"dB", 0) == 0;
    axis.wholeLabels = decibels;
    // try_emplace keeps a range keeper that exists, so the starting value chosen by unit counts
    // only for a new one. A change of unit therefore needs axisRanges_ cleared, which OnStart
    // does.
    auto keeper = axisRanges_.try_emplace(s, decibels ? 1.0f : 0.0f).first;
    // Measured from the first sample over slice.half, not over the shown bins, so the start of the
    // zoomed part does not enter into the level range.
    const SpectrumLevels levels = MeasureSpectrumLevels(source->samples, slice.half);
    const FloatRange shown = keeper->second.Update(levels.floor, levels.peak);
    // Only a real change of the range marks the axes as stale. In the usual case the prepared
    // background stays valid and a live frame costs no axis drawing.
    if (keeper->second.Valid() && (axis.rangeMin != shown.lo || axis.rangeMax != shown.hi)) {
        axis.rangeMin = shown.lo;
        axis.rangeMax = shown.hi;
        axesValid_ = false;  // new labels
    }
}

std::pair<int, int> CSpectrumView::ShownBins(int sourceId) const
{
    std::lock_guard lock(viewLock_);
    const auto it = shownBins_.find(sourceId);
    // The pair is first bin and count; {0, 0} means that no curve is shown for the source.
    return it == shownBins_.end() ? std::pair<int, int>{0, 0} : it->second;
}

// Draws the grid in its own coordinates from 0, 0; PlaceLayers moves it to the plot. With no plot
// area the grid layer stays null and is left out. DrawAxes follows because the background is put
// together there from all the layers.
void CSpectrumView::CreateLayers()
{
    std::lock_guard lock(viewLock_);
    gridLayer_ = ArgbImage();
    if (layout_.HasArea()) {
        if (auto surface = MakeSurface(ToPixels(layout_.plot.w), ToPixels(layout_.plot.h))) {
            surface->Canvas().Clear(kWhite);
            DrawGraticule(&surface->Canvas(),
                          GridGeometry{layout_.cellHeight, layout_.cellWidth, RectF{0, 0, layout_.plot.w, layout_.plot.h}},
                          true);
            gridLayer_ = surface->TakeImage();
        }
    }
    layersValid_ = true;
    DrawAxes();
}

// Draws the axis strips as separate layers and joins them with the grid into background_, which
// Redraw copies for each frame. The grid layer is used as it is, so CreateLayers has to make it
// first.
void CSpectrumView::DrawAxes()
{
    std::lock_guard lock(viewLock_);
    ++layerDrawings_;
    ArgbImage previous = std::move(background_);  // the new background is drawn in it
    xAxisLayer_ = leftLayer_ = rightLayer_ = background_ = ArgbImage();
    const int width = std::max(clientWidth_, 1);
    if (!xAxes_.empty()) {
        const float h = layout_.xStrip.h * float(xAxes_.size());
        // One pixel taller than the strip: PlaceLayers sets the layer one seam higher in the live
        // view, and its lower edge still reaches the end of the strip.
        if (auto surface = MakeSurface(width, ToPixels(h) + 1)) {
            surface->Canvas().Clear(kWhite);
            for (auto& axis : xAxes_)
                axis->Draw(&surface->Canvas());
            xAxisLayer_ = surface->TakeImage();
        }
    }
    const bool anyShown = std::any_of(yAxes_.begin(), yAxes_.end(), [](const auto& a) { return a->visible; });
    if (anyShown) {
        // Left strip from the window's left edge to the plot, right strip from the plot to the
        // window's right edge, both down to the X-axis strip.
        const float top = layout_.xStrip.y;
        const RectF right{layout_.plot.x + layout_.plot.w, 0, float(width) - (layout_.plot.x + layout_.plot.w), top};
        auto leftSurface = MakeSurface(ToPixels(layout_.plot.x + 1.5f), ToPixels(top + 1.5f));
        auto rightSurface = MakeSurface(ToPixels(right.w + 1.5f), ToPixels(top + 1.5f));
        if (leftSurface) leftSurface->Canvas().Clear(kWhite);
        if (rightSurface) rightSurface->Canvas().Clear(kWhite);
        int n = 0;
        for (auto& axis : yAxes_) {
            if (!axis->visible)
                continue;
            // Visible axes take turns: the first goes left, the second right, the third left
            // again. Hidden ones do not count, so the sides follow the same numbering as the
            // strips given out in LayoutPlot.
            if (n++ % 2 == 0) {
                if (leftSurface) axis->Draw(&leftSurface->Canvas());
            } else if (rightSurface) {
                DrawYAxisLabels(*axis, &rightSurface->Canvas(), right);
            }
        }
        if (leftSurface) leftLayer_ = leftSurface->TakeImage();
        if (rightSurface) rightLayer_ = rightSurface->TakeImage();
    }
    // Must have the size that Redraw uses for its frame, as the background is the starting image
    // there. If no surface can be made, background_ stays null and Redraw begins with plain white.
    if (auto surface = MakeSurface(width, std::max(clientHeight_ - panelPlaced_, 1))) {
        surface->Reuse(std::move(previous));
        surface->Canvas().Clear(kWhite);
        PlaceLayers(surface->Canvas(), 1.0f);
        background_ = surface->TakeImage();
    }
    axesValid_ = true;
}

// The seam is how far the right and bottom strips overlap the plot: 1 in the live view, 0 in an
// export. With plot.x = 60 and plot.w = 400 the right layer starts at 459 or 460. The grid comes
// last and so covers the overlap.
void CSpectrumView::PlaceLayers(ICanvas& canvas, float seam)
{
    auto place = [&](const ArgbImage& layer, float x, float y) {
        if (!layer.IsNull())
            canvas.DrawImage(layer, RectF{x, y, float(layer.Width()), float(layer.Height())});
    };
    place(leftLayer_, 0, 0);
    place(rightLayer_, layout_.plot.x + layout_.plot.w - seam, 0);
    place(xAxisLayer_, 0, layout_.xStrip.y - (xAxes_.empty() ? 0.0f : seam));
    place(gridLayer_, layout_.plot.x, layout_.plot.y);
}

// Draws from frame_ and shownBins_, so SliceAll must have run since the last drawing; with no
// frame held it draws nothing. The export form is smoothed and has one more pixel of clip at the
// right and bottom.
void CSpectrumView::DrawCurves(ICanvas& canvas, CurveForm form)
{
    if (!frame_ || !layout_.HasArea())
        return;
    const float extra = form == CurveForm::Export ? 1.0f : 0.0f;
    canvas.SetClip(RectF{layout_.plot.x, layout_.plot.y, layout_.plot.w + extra, layout_.plot.h + extra});
    canvas.SetAntiAlias(form == CurveForm::Export);
    // Curve points are relative to the plot; this canvas shifts them to its place in the window.
    OffsetCanvas plot(canvas, layout_.plot.x, layout_.plot.y, ToPixels(layout_.plot.w), ToPixels(layout_.plot.h));
    for (auto& axis : yAxes_) {
        const auto bins = shownBins_.find(axis->sourceId);
        if (!axis->visible || bins == shownBins_.end())
            continue;
        const ChannelSource* source = FrameSource(axis->sourceId);
        if (!source || !source->samples)
            continue;
        const auto points = SpectrumCurvePoints(*axis, source->samples + bins->second.first, bins->second.second,
                                                layout_.plot.w, layout_.plot.h, form);
        std::vector<PointF> line(points.size());
        std::transform(points.begin(), points.end(), line.begin(), [](FloatPoint p) { return PointF{p.x, p.y}; });
        // The alpha byte is forced to full, so an axis colour stored without one is still drawn
        // opaque.
        const Pen pen{axis->Argb() | 0xFF000000u, 1.0f};
        if (line.size() >= 2)
            plot.DrawLines(pen, line);
    }
    // Rulers and the selection are drawn on the same canvas afterwards and must not inherit the
    // clip or the smoothing.
    canvas.SetAntiAlias(false);
    canvas.ResetClip();
}

void CSpectrumView::DrawSelectionRect(ICanvas& canvas)
{
    // Only a window zoom that has already moved shows a rectangle; a press alone does not.
    if (store_.GetMouseTool() != TOOL_WINDOW_ZOOM + kMouseToolDragging || !layout_.HasArea())
        return;
    const auto [left, top, right, bottom] = DraggedEdgesInPlot(layout_.plot);
    // The edges are rounded down before the size is taken, so the thin line falls on whole pixels:
    // left 10.7 and right 50.2 give x = 10 and a width of 40.
    canvas.DrawRectangle(Pen{0xFF808080, 1.0f, Pen::Style::Dash},
                         RectF{std::floor(left), std::floor(top), std::floor(right) - std::floor(left),
                               std::floor(bottom) - std::floor(top)});
}

// Call SliceAll first under the same lock: the frame is released in here, and a second Redraw
// without slicing would show no curves. Stale layers are rebuilt before the frame is drawn.
void CSpectrumView::Redraw()
{
    std::lock_guard lock(viewLock_);
    // CreateLayers ends in DrawAxes, so the second test is needed only when the layers themselves
    // are still valid.
    if (!layersValid_)
        CreateLayers();
    else if (!axesValid_)
        DrawAxes();
    auto surface = MakeFrameSurface(std::max(clientWidth_, 1), std::max(clientHeight_ - panelPlaced_, 1));
    if (!surface)
        return;
    // The prepared layers copied, then what changes per frame.
    if (background_.IsNull())
        surface->Canvas().Clear(kWhite);
    else
        surface->Start(background_);
    ICanvas& canvas = surface->Canvas();
    DrawCurves(canvas, CurveForm::Live);
    frame_.reset();  // the stage may drop the frame now
    if (viewRecord_.zoomShown)
        overview_->DrawFrame();
    for (auto& set : xRulers_)
        set->Draw(&canvas);
    // Index i pairs each ruler set with its axis, and the rulers of a hidden axis are left out.
    for (std::size_t i = 0; i < yRulers_.size() && i < yAxes_.size(); ++i)
        if (yAxes_[i]->visible)
            yRulers_[i]->Draw(&canvas);
    DrawSelectionRect(canvas);
    PresentFrame(*surface);
    if (Started() && GetHWND())
        PostMessage(WM_VIEW_UPDATE_OVERRANGE, 0, 0);
}

// Draws the view for export on a surface of its own and presents nothing on the screen. Slicing
// has to come before the two validity tests, or new axis ranges would be exported with old labels.
// The frame is released on both ways out.
ArgbImage CSpectrumView::RenderToBitmap()
{
    std::lock_guard lock(viewLock_);
    SliceAll();  // may rescale the axes
    if (!layersValid_)
        CreateLayers();
    else if (!axesValid_)
        DrawAxes();
    auto surface = MakeSurface(std::max(clientWidth_, 1), std::max(clientHeight_ - panelPlaced_, 1));
    if (!surface) {
        frame_.reset();
        return ArgbImage();
    }
    surface->Canvas().Clear(kWhite);
    PlaceLayers(surface->Canvas(), 0.0f);
    DrawCurves(surface->Canvas(), CurveForm::Export);  // no cursors, no selection
    frame_.reset();
    return surface->TakeImage();
}

void CSpectrumView::SaveViewSetup(ViewSetupRecord& out)
{
    std::lock_guard lock(viewLock_);
    // Emptied first, so that nothing the caller's record held before stays mixed with this view's
    // setup.
    out = ViewSetupRecord{};
    SaveIdentityAndAxes(out);
}

// Replaces all axes by those of the setup. Each axis gets its ruler set again, with the Y axes
// going through AddYAxis to keep both lists in step. No layout or drawing is done here; the layers
// are only marked stale.
void CSpectrumView::LoadViewSetup(const ViewSetupRecord& in)
{
    std::lock_guard lock(viewLock_);
    LoadIdentityDroppingAxes(in);
    for (const auto& d : in.xAxes) {
        auto x = std::make_unique<CXAxis>();
        x->LoadDescriptor(d);
        xRulers_.push_back(MakeRulerSet(x.get(), RULER_TIME));
        xAxes_.push_back(std::move(x));
    }
    for (const auto& d : in.yAxes) {
        auto y = std::make_unique<CYAxis>();
        y->LoadDescriptor(d);
        AddYAxis(std::move(y));
    }
    layersValid_ = false;
}

void CSpectrumView::ZoomFull()
{
    // Without an open zoom there is no frame to set, and the request is ignored.
    if (viewRecord_.zoomShown)
        Zoom().SetFrame(false, 0.0f, 1.0f, 0.0f, 1.0f);
}

void CSpectrumView::UndoZoom()
{
    if (viewRecord_.zoomShown)
        Zoom().Undo();
}

// ---- Hub and worker ---------------------------------------------------------------------

int CSpectrumView::OnMessage(const OscMessage* message)
{
    // Sorts hub messages by where the work belongs. Start, stop and new spectra only signal the
    // worker; changed ranges and recomputed spectra are drawn right here under the lock;
    // measurement commands and some file requests are posted to the GUI. The result is 0 in every
    // case.
    if (!message)
        return 0;
    const OscMessage& m = *message;
    if (IsMessage(m, MSG_CAT_UI, MSG_START)) {
        Wake();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_STOP)) {
        SignalStop();
    } else if (IsMessage(m, MSG_CAT_FFT, MSG_SPECTRUM_READY)) {
        SignalProcess();
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED)) {
        std::lock_guard lock(viewLock_);
        RecalcAxisScales();
        // In any other phase the new scales are only noted, and a later drawing picks them up.
        if (Phase() == 3) {
            SliceAll();
            Redraw();
        }
    } else if (IsMessage(m, MSG_CAT_FFT, MSG_FFT_RECOMPUTED)) {
        std::lock_guard lock(viewLock_);
        // A hidden view skips the work altogether.
        if (shown_) {
            SliceAll();
            HandOverviewSnapshot();
            Redraw();
        }
    } else if (IsMessage(m, MSG_CAT_FFT, MSG_FFT_RECOMPUTED_FOR_EXPORT)) {
        CountExportReplay();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_FILE_REQUEST)) {
        const auto* request = MessagePayload<FileRequest>(m);
        if (request && request->viewId == GetViewId()) {
            const FileRequest copy = *request;
            if (copy.kind >= FILE_REQ_PREVIEW && copy.kind <= FILE_REQ_COPY_BITMAP)
                PostGuiFileRequest(copy);
            else if (copy.kind >= FILE_REQ_WAVE_FILE && copy.kind <= FILE_REQ_PDF)
                StartFileRequest(copy);
        }
    } else if (IsMessage(m, MSG_CAT_UI, MSG_MEASURE_ADD) || IsMessage(m, MSG_CAT_UI, MSG_MEASURE_EDIT) ||
               IsMessage(m, MSG_CAT_UI, MSG_MEASURE_REMOVE)) {
        // The payload is the id of the view that is meant. Every spectrum view on the hub may see
        // the command, so others must ignore it, as they must a missing payload.
        const auto* id = MessagePayload<std::int32_t>(m);
        int ownId;
        {
            std::lock_guard lock(viewLock_);
            ownId = viewRecord_.viewId;
        }
        if (id && *id == ownId) {
            // Noted and posted: the dialog runs from the view's message loop.
            const int type = m.type;
            // Only the type is captured, by value, since the message belongs to the sender and may
            // be gone when the lambda runs.
            PostToGui([this, type] {
                if (type == MSG_MEASURE_ADD) AddMeasurement();
                else if (type == MSG_MEASURE_EDIT) EditMeasurement();
                else RemoveMeasurement();
            });
        }
    } else if (IsMessage(m, MSG_CAT_FFT, MSG_SPECTRUM_RESULTS)) {
        if (const auto* results = MessagePayload<std::vector<MeasureResult>>(m)) {
            // Copied because the payload is the sender's. Storing it replaces a set not yet shown,
            // so only the newest results reach the panel.
            auto copy = std::make_shared<std::vector<MeasureResult>>(*results);
            {
                std::lock_guard lock(newResultsMutex_);
                newResults_ = std::move(copy);
            }
            // Noted after the results are in place and the mutex is released, so that whoever
            // reacts finds them and need not wait.
            resultPacer_.Note();
        }
    } else if (IsMessage(m, MSG_CAT_UI, MSG_VIEW_LAYOUT_CHANGED)) {
        ViewStateRecord record;
        store_.GetSection<STORE_VIEW_RECORD>(record);
        std::lock_guard lock(viewLock_);
        // The section holds a single record that any view may have written, so it is taken over
        // only if both id and kind are this view's.
        if (record.viewId == viewId_ && record.viewKind == VIEW_KIND_SPECTRUM)
            viewRecord_ = record;
    }
    return 0;
}

void CSpectrumView::OnStart()
{
    {
        std::lock_guard lock(viewLock_);
        // The order matters: the layout needs the axes that SyncAxes has settled, as their number
        // decides the strips, and SliceAll has to stand before Redraw, which draws from the frame
        // it took.
        SetPhase(0);
        axisRanges_.clear();  // the unit may have changed
        SyncAxes();
        LayoutPlot(clientWidth_, clientHeight_);
        UpdateAxesAndMarker();
        ApplyZoomToAxes();
        ResetChannelData();
        SliceAll();
        Redraw();
    }
    Acknowledge(MSG_VIEW_STARTED);
    SetStarted(true);
    SetPhase(MSG_ACQUIRE);
}

void CSpectrumView::OnProcess()
{
    {
        std::lock_guard lock(viewLock_);
        // A hidden view draws nothing but still acknowledges below, so the sender gets its answer
        // either way.
        if (shown_)
            PaceLiveFrame();
    }
    Acknowledge(MSG_VIEW_DONE);
}

// Redraw releases the frame, so slicing and the overview's snapshot have to come before it.
void CSpectrumView::DrawLiveFrame()
{
    std::lock_guard lock(viewLock_);
    SliceAll();
    HandOverviewSnapshot();
    Redraw();
}

void CSpectrumView::OnStop()
{
    // The acknowledgement comes after all drawing and posting, so whoever waits for it finds this
    // run's last frame and results already handed on.
    DrawOwedFrame();
    // The newest results are posted, unpaced, before the stop is acknowledged.
    resultPacer_.Flush();
    PostNewResults();
    Acknowledge(MSG_VIEW_STOPPED);
    SetStarted(false);
}

// ---- Measurements -----------------------------------------------------------------------

void CSpectrumView::PublishMeasure(int type, const MeasureItem& item)
{
    const MeasureItem copy = item;
    const OscMessage message = MakeMessage(MSG_CAT_FFT, type, &copy);
    hub_.OnMessage(&message);
}

// Reads the shared section, swaps in this view's items and writes it back. The measurement
// commands call it after releasing the view lock.
void CSpectrumView::WriteOwnItems()
{
    auto section = store_.GetSection<STORE_SPECTRUM_MEASURE_LIST>();
    store_.SetSection<STORE_SPECTRUM_MEASURE_LIST>(
        ReplaceViewItems(std::move(section), viewRecord_.viewId, measurements_.Items()));
}

// Returns the dialog only when it was closed with OK; null means cancelled or not created. Neither
// the factory lock nor the view lock is held while it is open, so the view may change meanwhile,
// and callers must check again what they read before.
std::unique_ptr<IMeasureDialog> CSpectrumView::RunMeasureDialog(const std::wstring& channel, const std::wstring& type,
                                                                const std::wstring& part, MeasureType editedType,
                                                                int titleKey)
{
    std::unique_ptr<IMeasureDialog> dialog;
    {
        std::lock_guard lock(FactoryMutex());
        dialog = Factory().measureDialog(channel, type, part, editedType);
    }
    if (!dialog)
        return nullptr;
    dialog->SetMode(MODE_FREQUENCY);
    // Collected under the lock into a local list, so that the lock is free before the dialog
    // opens.
    std::vector<int> on;
    {
        std::lock_guard lock(viewLock_);
        for (int c = 0; c < 4; ++c)
            if (!ChannelOff(channels_[std::size_t(c)].rangeCode))
                on.push_back(c);
    }
    dialog->SetChannelList(on);
    dialog->SetTitle(GetResourceConfig().GetPromptText(titleKey));
    if (dialog->ShowModal(GetHWND()) != Kit::IDOK)
        return nullptr;  // a dialog closed with anything but OK changes nothing
    return dialog;
}

void CSpectrumView::AddMeasurement()
{
    // Nothing is counted or added before the dialog has returned with OK, so cancelling needs no
    // undoing.
    const auto dialog = RunMeasureDialog(L"", L"", L"", MEASURE_NONE, 1330);
    if (!dialog)
        return;
    MeasureItem item;
    {
        std::lock_guard lock(viewLock_);
        if (panel_) {
            // Appending keeps the user's row selected. With nothing selected (-1) the first
            // measurement row, 1, is taken.
            const int selected = panel_->GetCurSel();
            AppendMeasureRow(*panel_, dialog->GetChannelText(), dialog->GetTypeText(), dialog->GetPartText());
            panel_->SelectItem(selected >= 0 ? selected : 1);
        }
        // The raised counter is also the new item's number, and the row has just been added at the
        // end, so row, number and counter agree. ShowSpectrumResults addresses rows by that
        // number.
        ++measureCount_;
        panelShown_ = true;
        panelHeight_ = kPanelHeight;
        if (panel_)
            panel_->Show(true);
        // Follows the new panel height, because the plot has to shrink before the curves are
        // sliced and drawn again.
        Relayout();
        if (Phase() == 3) {
            SliceAll();
            Redraw();
        }
        item = dialog->GetItem();
        item.viewId = viewRecord_.viewId;
        item.itemNumber = measureCount_;
        measurements_.Append(item);
    }
    WriteOwnItems();
    PublishMeasure(MSG_MEASURE_ADDED, item);
}

void CSpectrumView::RestoreMeasurements(std::vector<MeasureItem> items)
{
    std::lock_guard lock(viewLock_);
    // Kept aside until there is a panel: if none exists yet, the next call returns early and the
    // items wait for a later one.
    restoredMeasures_ = ViewMeasureItems(std::move(items), viewRecord_.viewId);
    FillRestoredMeasurements();
}

void CSpectrumView::FillRestoredMeasurements()
{
    std::lock_guard lock(viewLock_);
    if (restoredMeasures_.empty() || !panel_)
        return;
    AppendMeasureRows(*panel_, restoredMeasures_, SpectrumMeasureChoices());
    // Raised by the number of rows added, in step with the items appended below.
    measureCount_ += static_cast<int>(restoredMeasures_.size());
    for (const MeasureItem& item : restoredMeasures_)
        measurements_.Append(item);
    // Emptied so that a further call does not add the same rows again.
    restoredMeasures_.clear();
    panel_->SelectItem(1);
    panelShown_ = true;
    panelHeight_ = kPanelHeight;
    panel_->Show(true);
    Relayout();
}

void CSpectrumView::EditMeasurement()
{
    // The row is remembered across the dialog, because the selection may move while it is open.
    int row = -1;
    std::wstring channel, type, part;
    MeasureType editedType = MEASURE_NONE;
    {
        std::lock_guard lock(viewLock_);
        if (!panel_)
            return;
        row = panel_->GetCurSel();
        if (!IsMeasurementRow(row, measureCount_))
            return;  // no measurement row selected: nothing to edit
        channel = panel_->GetCellText(row, 0);
        type = panel_->GetCellText(row, 1);
        part = panel_->GetCellText(row, 2);
        // The type is taken from the item itself, as the panel holds only its text.
        for (const auto& m : measurements_.Items())
            if (m.viewId == viewRecord_.viewId && m.itemNumber == row)
                editedType = m.type;
    }
    const auto dialog = RunMeasureDialog(channel, type, part, editedType, 1331);
    if (!dialog)
        return;
    MeasureItem item;
    {
        std::lock_guard lock(viewLock_);
        // Checked once more: rows may have been removed while the dialog was open, and the
        // remembered one may no longer exist.
        if (!IsMeasurementRow(row, measureCount_))
            return;
        panel_->SetText(row, 0, dialog->GetChannelText());
        // SetText counts three per column, whereas GetCellText takes the column itself: the type
        // is column 1 when read and index 3 when written.
        panel_->SetText(row, 3, dialog->GetTypeText());
        panel_->SetText(row, 6, dialog->GetPartText());
        panel_->SelectItem(row);
        // Indexes 9, 12 and so on to 24 are the six result columns. Their values belong to the
        // measurement before the edit, so they are blanked until new results arrive.
        for (int k = 3; k <= 8; ++k)
            panel_->SetText(row, 3 * k, L"- -");
        item = dialog->GetItem();
        item.viewId = viewRecord_.viewId;
        item.itemNumber = row;
        measurements_.UpdateItem(item);
    }
    WriteOwnItems();
    PublishMeasure(MSG_MEASURE_EDITED, item);
}

void CSpectrumView::RemoveMeasurement()
{
    MeasureItem key;
    {
        std::lock_guard lock(viewLock_);
        if (!panel_ || measureCount_ <= 0)
            return;
        const int row = panel_->GetCurSel();
        if (!IsMeasurementRow(row, measureCount_))
            return;  // the title row or nothing: the counter and the list stay as they are
        // If the panel refuses, nothing else has been touched yet, so panel, list and counter
        // still agree.
        if (!panel_->RemoveAt(row))
            return;
        panel_->SelectItem(SelectionAfterRemoval(row));
        // View id and number are enough to find the item; the other fields carry no information.
        // The number is the one from before the renumbering.
        key = MeasureItem{viewRecord_.viewId, row, 0, MEASURE_NONE, 0};
        measurements_.RemoveItem(key.viewId, key.itemNumber);
        --measureCount_;
        // With the last measurement gone the panel gives its height back, so the layout is done
        // again and the curves are drawn larger.
        if (measureCount_ == 0) {
            panelShown_ = false;
            panelHeight_ = 0;
            panel_->Show(false);
            Relayout();
            if (Phase() == 3) {
                SliceAll();
                Redraw();
            }
        }
    }
    WriteOwnItems();
    PublishMeasure(MSG_MEASURE_REMOVED, key);
}

void CSpectrumView::PostNewResults()
{
    // Held over both taking and posting. The pacer and OnStop may get here at the same time, and
    // without it an older set could be posted after a newer one.
    std::lock_guard posting(postResultsMutex_);
    std::shared_ptr<std::vector<MeasureResult>> results;
    {
        std::lock_guard lock(newResultsMutex_);
        // The swap leaves the slot empty, so a second call without new results posts nothing.
        results.swap(newResults_);
    }
    if (results)
        PostToGui([this, results] { ShowSpectrumResults(*results); });
}

void CSpectrumView::ShowSpectrumResults(const std::vector<MeasureResult>& results)
{
    std::lock_guard lock(viewLock_);
    if (!panel_)
        return;
    // All rows are blanked first, so a measurement that has no result this time shows dashes
    // instead of its previous value.
    for (const auto& m : measurements_.Items())
        if (IsMeasurementRow(m.itemNumber, measureCount_))
            for (int k = 3; k <= 8; ++k)
                panel_->SetText(m.itemNumber, 3 * k, L"--");
    for (const auto& r : results) {
        // Rows that no longer exist (removed meanwhile) are left alone.
        if (r.viewId != viewRecord_.viewId || !IsMeasurementRow(r.itemNumber, measureCount_))
            continue;
        // Result columns start at index 9, after the three texts at 0, 3 and 6, and go up in
        // threes to the count at 24.
        panel_->SetText(r.itemNumber, 9, Widen(r.valueText));
        panel_->SetText(r.itemNumber, 12, Widen(r.minText));
        panel_->SetText(r.itemNumber, 15, Widen(r.maxText));
        panel_->SetText(r.itemNumber, 18, Widen(r.meanText));
        panel_->SetText(r.itemNumber, 21, Widen(r.deviationText));
        panel_->SetText(r.itemNumber, 24, Widen(r.countText));
    }
}

}  // namespace Tessaryn::UI
