// The logic view's picture: lane markers, plot frame, time axis, traces, rulers and the
// window-zoom rectangle, composed into one image and presented.
#include "views/DigitalWaveView.h"

#include "core/ScopeStateStore.h"

#include <algorithm>
#include <cmath>

namespace Tessaryn::UI {

namespace {

constexpr ArgbColor kWhite = 0xFFFFFFFF;

bool ChannelShown(const ChannelValueRecord& channel) { return channel.rangeCode != 0 && channel.rangeCode != 34; }

int Pixels(float v) { return v > 0.0f ? static_cast<int>(v) : 0; }

} // namespace

LogicLayout CDigitalWaveView::Layout() const
{
    std::lock_guard lock(viewLock_);
    return layout_;
}

std::string CDigitalWaveView::DisplayString(int channel) const
{
    std::lock_guard lock(viewLock_);
    return channel >= 0 && channel < 4 ? lanes_[std::size_t(channel)] : std::string();
}

DigitalOptions CDigitalWaveView::Options() const
{
    std::lock_guard lock(viewLock_);
    return options_;
}

void CDigitalWaveView::DrawMarkersInto(ICanvas& canvas)
{
    // The store's settings at this moment: a box is filled while its channel is on.
    const ChannelSettings channels = store_.GetSection<STORE_CHANNELS>();
    canvas.FillRectangle(kWhite, layout_.markerStrip);
    for (int i = 0; i < 4; ++i) {
        const ArgbColor colour = kLogicLaneColours[std::size_t(i)];
        canvas.DrawRectangle(Pen{colour, 2.0f}, LaneMarkerBox(layout_, i));
        if (ChannelShown(channels[std::size_t(i)])) {
            canvas.FillRectangle(colour, RectF{0.0f, float(i * layout_.laneHeight), float(layout_.markerWidth),
                                               float(layout_.laneHeight)});
        }
    }
}

std::unique_ptr<IViewSurface> CDigitalWaveView::ContinueComposed()
{
    if (composed_.IsNull() || !layout_.HasPlot()) {
        return nullptr;
    }
    auto surface = MakeSurface(composed_.Width(), composed_.Height());
    if (surface) {
        surface->Start(composed_);
    }
    return surface;
}

void CDigitalWaveView::DrawLaneMarkers(bool present)
{
    std::lock_guard lock(viewLock_);
    auto surface = ContinueComposed();
    if (!surface) {
        return;
    }
    DrawMarkersInto(surface->Canvas());
    composed_ = surface->TakeImage();
    if (present) {
        Present(composed_);
    }
}

void CDigitalWaveView::DrawTimeAxis(ICanvas& canvas)
{
    if (xAxes_.empty()) {
        return;
    }
    CXAxis& axis = *xAxes_.front();
    axis.rangeMin = 0.0f;
    axis.rangeMax = LogicDurationMs(options_);
    axis.unit = L"ms";
    axis.labelStrip = layout_.timeStrip;
    // The axis layer sits 5 pixels into its strip; its last rows fall outside the client.
    OffsetCanvas strip(canvas, 0.0f, layout_.timeStrip.y + 5.0f, std::max(layout_.width, 1), 30);
    strip.Clear(kWhite);
    axis.Draw(&strip);
}

void CDigitalWaveView::DrawTraces(ICanvas& canvas)
{
    OffsetCanvas traces(canvas, layout_.plot.x + 1.0f, layout_.plot.y + 1.0f, Pixels(layout_.plot.w - 2.0f),
                        Pixels(layout_.plot.h - 2.0f));
    traces.Clear(kWhite);
    for (int i = 0; i < 4; ++i) {
        const std::string& lane = lanes_[std::size_t(i)];
        if (lane.empty() || channels_[std::size_t(i)].rangeCode == 0) {
            continue;
        }
        const std::vector<PointF> points = CompressedLogicTrace(lane, layout_, i);
        if (points.size() >= 2) {
            traces.DrawLines(Pen{kLogicLaneColours[std::size_t(i)], 1.0f}, points);
        }
    }
}

void CDigitalWaveView::DrawSelection(ICanvas& canvas)
{
    if (store_.GetMouseTool() != TOOL_WINDOW_ZOOM + kMouseToolDragging) {
        return;
    }
    const auto [left, top, right, bottom] = DraggedEdgesInPlot(layout_.plot);
    canvas.DrawRectangle(Pen{0xFF808080, 1.0f, Pen::Style::Dash}, RectF{left, top, right - left, bottom - top});
}

void CDigitalWaveView::Redraw()
{
    std::lock_guard lock(viewLock_);
    if (!layout_.HasPlot()) {
        // Too small for a plot: an empty view.
        if (layout_.width > 0 && layout_.height > 0) {
            composed_ = ArgbImage(layout_.width, layout_.height, kWhite);
            Present(composed_);
        }
        return;
    }
    auto surface = MakeSurface(layout_.width, layout_.height);
    if (!surface) {
        return;
    }
    ICanvas& canvas = surface->Canvas();
    canvas.Clear(kWhite);
    DrawMarkersInto(canvas);
    {
        OffsetCanvas frame(canvas, layout_.plot.x, layout_.plot.y, Pixels(layout_.plot.w), Pixels(layout_.plot.h));
        frame.Clear(kWhite);
        DrawGridFrame(&frame, GridGeometry{divisionHeight_, divisionWidth_, RectF{0, 0, layout_.plot.w, layout_.plot.h}},
                      true);
    }
    DrawTimeAxis(canvas);
    DrawTraces(canvas);
    for (auto& set : xRulers_) {
        set->Draw(&canvas);
    }
    DrawSelection(canvas);
    composed_ = surface->TakeImage();
    Present(composed_);
}

void CDigitalWaveView::TrackPointer(float x, float y)
{
    std::lock_guard lock(viewLock_);
    auto surface = ContinueComposed();
    if (!surface) {
        return;
    }
    ICanvas& canvas = surface->Canvas();
    const int lane = LaneAtPointer(layout_, x, y);
    for (int i = 0; i < 4; ++i) {
        if (i != lane) {
            // The band above the lane's high level.
            canvas.FillRectangle(kWhite, RectF{15.0f, float(i * layout_.laneHeight + 2),
                                               float(Pixels(layout_.plot.w - 2.0f)), 18.0f});
        }
    }
    for (auto& set : xRulers_) {
        set->Draw(&canvas);
    }
    composed_ = surface->TakeImage();
    Present(composed_);
}

ArgbImage CDigitalWaveView::RenderToBitmap()
{
    std::lock_guard lock(viewLock_);
    if (composed_.IsNull()) {
        Redraw();
    }
    return composed_;
}

} // namespace Tessaryn::UI
