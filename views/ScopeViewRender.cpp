// The time-domain view's picture: axis and grid layers (drawn again only when the layout, a
// scale, the zoom or a label changes), then per frame the grid, one polyline per run of finite
// points of every curve, the trigger marker and the rulers, presented to the window.
#include "views/ScopeView.h"

#include "core/DisplayReduction.h"
#include "core/NumericConversions.h"
#include "views/ZoomOverview.h"

#include <algorithm>
#include <cmath>

namespace Tessaryn::UI {

namespace {
constexpr ArgbColor kWhite = 0xFFFFFFFF;

int ToPixels(float v)
{
    // All layer and frame sizes go through this one conversion, so images made from the same area
    // come out with the same pixel size.
    return TruncateSaturate<int>(v);
}
} // namespace

void CScopeView::CreateLayers()
{
    std::lock_guard lock(viewLock_);
    // Emptied first, so that if no surface can be made the layer is null and DrawLayersInto leaves
    // it out, rather than placing a grid of the old size.
    gridLayer_ = ArgbImage();
    const int pw = ToPixels(plot_.w), ph = ToPixels(plot_.h);
    if (auto surface = MakeSurface(pw, ph)) {
        surface->Canvas().Clear(kWhite);
        GridGeometry grid{divisionHeight_, divisionWidth_, RectF{0, 0, plot_.w, plot_.h}};
        DrawGraticule(&surface->Canvas(), grid, true);
        gridLayer_ = surface->TakeImage();
    }
    // DrawAxes also composes the background and marks the layers valid, so the grid layer has to
    // be ready before it is called.
    DrawAxes();
}

void CScopeView::DrawAxes()
{
    std::lock_guard lock(viewLock_);
    xAxisLayer_ = leftLayer_ = rightLayer_ = ArgbImage();
    const int cw = ToPixels(drawingArea_.w);
    if (!xAxes_.empty()) {
        const RectF& strip = xAxes_.front()->labelStrip;
        // One strip for each X axis and one spare pixel row: two axes of 20 pixels give a height
        // of 41.
        if (auto surface = MakeSurface(cw, ToPixels(strip.h * float(xAxes_.size())) + 1)) {
            surface->Canvas().Clear(kWhite);
            for (auto& axis : xAxes_) {
                axis->Draw(&surface->Canvas());
            }
            xAxisLayer_ = surface->TakeImage();
        }
    }
    if (!yAxes_.empty()) {
        const float xy = xAxes_.empty() ? drawingArea_.h : xAxes_.front()->labelStrip.y;
        // The strip between the plot's right edge and that of the drawing area: a plot at 60 with
        // width 700 in an area 800 wide from 0 leaves 40 pixels.
        const RectF right{plot_.x + plot_.w, 0, drawingArea_.x + drawingArea_.w - (plot_.x + plot_.w), xy};
        // After truncation, adding 1.5 rounds the size to the nearest pixel and adds one to spare:
        // 60.4 gives 61 and 60.6 gives 62.
        auto leftSurface = MakeSurface(ToPixels(plot_.x + 1.5f), ToPixels(xy + 1.5f));
        auto rightSurface = MakeSurface(ToPixels(right.w + 1.5f), ToPixels(xy + 1.5f));
        if (leftSurface) leftSurface->Canvas().Clear(kWhite);
        if (rightSurface) rightSurface->Canvas().Clear(kWhite);
        int n = 0;
        for (auto& axis : yAxes_) {
            if (!axis->visible) {
                continue;
            }
            // Visible axes alternate, the first on the left and the second on the right. Hidden
            // ones are not counted, so hiding an axis can move those after it to the other side.
            if (n % 2 == 0) {
                if (leftSurface) axis->Draw(&leftSurface->Canvas());
            } else if (rightSurface) {
                DrawYAxisLabels(*axis, &rightSurface->Canvas(), right);
            }
            ++n;
        }
        if (leftSurface) leftLayer_ = leftSurface->TakeImage();
        if (rightSurface) rightLayer_ = rightSurface->TakeImage();
    }
    // RenderFrame copies background_ and does not look at the layers, so a changed layer shows
    // only once it has been composed again.
    ComposeBackground();
    layersValid_ = true;
    axesValid_ = true;
}

void CScopeView::DrawChannelCurve(ICanvas& canvas, CYAxis& axis, float W, float H, bool exportImage)
{
    const WaveBlock* block = axis.dataBlock;
    if (!axis.visible || !block || block->capacity == 0 || !block->samples || block->filled == 0) {
        return;
    }
    if (!(W > 0.0f) || !(H > 0.0f)) {
        return; // no plot to draw in
    }
    const VerticalMapping map = axis.Mapping(H);
    if (!map.valid) {
        return;
    }
    const float px = plot_.x, py = plot_.y;
    // The alpha bits are forced on, so the curve is opaque whatever alpha the axis colour carries.
    const Pen pen{axis.Argb() | 0xFF000000u, 1.0f};
    const float* s = block->samples.get();
    const int filled = std::min(block->filled, std::max(block->capacity, 1));
    std::vector<PointF> points;
    const WaveBlock* xBlock = xAxes_.empty() ? nullptr : xAxes_.front()->dataBlock;
    if (!xBlock) {
        // A block of one sample is a constant and is drawn as a level line across the whole plot.
        if (block->capacity == 1 && block->filled == 1) {
            const float y = py + map.ValueToPixel(s[0]);
            DrawFiniteRuns(canvas, pen, {{px, y}, {px + W, y}});
            return;
        }
        // The step is spread over the capacity, not the filled count, so a partly filled frame
        // ends partway. With W = 1000 and a capacity of 501 the step is 2, and 251 samples reach
        // pixel 500.
        const float step = block->capacity > 1 ? W / float(block->capacity - 1) : 0.0f;
        points.resize(std::size_t(filled));
        for (int k = 0; k < filled; ++k) {
            points[std::size_t(k)] = PointF{px + float(k) * step, py + map.offset + map.scale * s[k]};
        }
        // At W = 800 the points are thinned from 1601 upwards. An export keeps them all, since its
        // picture is drawn with anti-aliasing.
        if (!exportImage && filled > 2 * int(W)) {
            // Many points per pixel column: first, max, min, last of each column draw the same.
            std::vector<FloatPoint> column(points.size());
            for (std::size_t i = 0; i < points.size(); ++i) column[i] = {points[i].x, points[i].y};
            int n = 0;
            CompressPixelColumns(column.data(), int(column.size()), n);
            points.resize(std::size_t(n));
            for (int i = 0; i < n; ++i) points[std::size_t(i)] = {column[std::size_t(i)].x, column[std::size_t(i)].y};
        }
    } else {
        if (xBlock->filled == 0 || !xBlock->samples) {
            return;
        }
        const FloatRange xr = xAxes_.front()->GetVisibleRange();
        // Pixels per unit of X: a range of -5 to 5 on W = 500 gives 50, so a value of 1 lies at
        // pixel 300 of the plot.
        const float sx = W / std::fabs(xr.hi - xr.lo);
        const int n = std::min(filled, std::min(xBlock->filled, std::max(xBlock->capacity, 1)));
        points.resize(std::size_t(std::max(n, 0)));
        for (int k = 0; k < n; ++k) {
            float x = (xBlock->samples[k] - xr.lo) * sx;
            if (!exportImage) {
                // An x that is not a number passes through std::min unchanged, because the
                // comparison is false, so it still breaks the line instead of landing on the edge.
                x = std::min(x, W); // points right of the plot pile on its edge
            }
            points[std::size_t(k)] = PointF{px + x, py + map.offset + map.scale * s[k]};
        }
        // The joined flags belong to the points picked by SelectXyPairs, so they fit only a curve
        // with exactly that many points. Reference waves and curves of another length are drawn as
        // plain runs.
        if (axis.sourceId < kFirstReferenceWaveId && n == int(xyPairs_.Joined().size())) {
            DrawJoinedPoints(canvas, pen, points, xyPairs_.Joined());
            return;
        }
    }
    DrawFiniteRuns(canvas, pen, points);
}

void CScopeView::DrawLayersInto(ICanvas& canvas, bool exportImage)
{
    const float xy = xAxes_.empty() ? drawingArea_.h : xAxes_.front()->labelStrip.y;
    // On screen the right and X layers are placed one pixel into the plot; an export places them
    // edge to edge.
    const float seam = exportImage ? 0.0f : 1.0f;
    auto place = [&](const ArgbImage& layer, float x, float y) {
        if (!layer.IsNull()) {
            canvas.DrawImage(layer, RectF{x, y, float(layer.Width()), float(layer.Height())});
        }
    };
    if (!yAxes_.empty()) {
        place(leftLayer_, 0, 0);
        place(rightLayer_, plot_.x + plot_.w - seam, 0);
    }
    place(xAxisLayer_, 0, xy - seam);
    // Placed last, so the grid covers the axis layers where they overlap it.
    place(gridLayer_, plot_.x, plot_.y);
}

void CScopeView::DrawPlotContent(ICanvas& canvas, bool exportImage)
{
    // An export widens the clip by one pixel, so a curve lying exactly on the right or bottom edge
    // is not cut off.
    const float extra = exportImage ? 1.0f : 0.0f;
    canvas.SetClip(RectF{plot_.x, plot_.y, plot_.w + extra, plot_.h + extra});
    canvas.SetAntiAlias(exportImage);
    for (auto& axis : yAxes_) {
        DrawChannelCurve(canvas, *axis, plot_.w, plot_.h, exportImage);
    }
    canvas.SetAntiAlias(false);
    // The trigger marker needs scope mode both in this view and in the store. It draws in
    // coordinates relative to the plot, which OffsetCanvas shifts into place.
    if (displayMode_ == MODE_SCOPE && store_.GetSection<STORE_DISPLAY_MODE>() == MODE_SCOPE) {
        OffsetCanvas plotCanvas(canvas, plot_.x, plot_.y, ToPixels(plot_.w), ToPixels(plot_.h));
        trigger_.Draw(&plotCanvas);
    }
    // The rulers that RenderFrame draws next may reach outside the plot, so the clip must not
    // outlive this call.
    canvas.ResetClip();
}

void CScopeView::ComposeBackground()
{
    auto surface = MakeSurface(ToPixels(drawingArea_.w), ToPixels(drawingArea_.h));
    if (surface) {
        surface->Reuse(std::move(background_)); // drawn over in full: no new memory
    }
    // background_ is reset even when no surface was made. RenderFrame then starts from plain white
    // instead of a picture of an old layout.
    background_ = ArgbImage();
    if (surface) {
        surface->Canvas().Clear(kWhite);
        DrawLayersInto(surface->Canvas(), false);
        background_ = surface->TakeImage();
    }
}

void CScopeView::Redraw()
{
    std::lock_guard lock(viewLock_);
    // One branch is enough, because CreateLayers ends in DrawAxes, which sets both flags.
    if (!layersValid_) {
        CreateLayers();
    } else if (!axesValid_) {
        DrawAxes();
    }
    RenderFrame();
    if (Started() && GetHWND()) {
        // Posted, because OnUpdateOverRange moves the flag windows and has to run on the GUI
        // thread, while Redraw may be called from another.
        PostMessage(WM_VIEW_UPDATE_OVERRANGE, 0, 0);
    }
}

void CScopeView::RenderFrame()
{
    // Takes no lock itself; the caller must hold viewLock_, as Redraw does.
    auto surface = MakeFrameSurface(ToPixels(drawingArea_.w), ToPixels(drawingArea_.h));
    if (!surface) {
        return;
    }
    // Axes and grid as prepared (copied, not drawn again), then what changes per frame.
    if (background_.IsNull()) {
        surface->Canvas().Clear(kWhite);
    } else {
        surface->StartOpaque(background_); // composed over white
    }
    ICanvas& canvas = surface->Canvas();
    DrawPlotContent(canvas, false);
    if (zoomShown_) {
        overview_->DrawFrame();
    }
    for (auto* list : {&xRulers_, &x2Rulers_}) {
        for (auto& set : *list) {
            set->Draw(&canvas);
        }
    }
    // yRulers_ and yAxes_ are matched by index, so the two lists must keep the same order; the
    // loop stops at the shorter one.
    for (std::size_t i = 0; i < yRulers_.size() && i < yAxes_.size(); ++i) {
        if (yAxes_[i]->visible) {
            yRulers_[i]->Draw(&canvas);
        }
    }
    // The window-zoom rectangle while that tool drags.
    if (store_.GetMouseTool() == TOOL_WINDOW_ZOOM + kMouseToolDragging) {
        // The drag may go in any direction, so the edges are sorted: pressing at x = 300 and
        // moving to 120 gives left 120 and right 300.
        float left = float(std::min(pressPoint_.x, curPoint_.x));
        float right = float(std::max(pressPoint_.x, curPoint_.x));
        float top = float(std::min(pressPoint_.y, curPoint_.y));
        float bottom = float(std::max(pressPoint_.y, curPoint_.y));
        // std::clamp requires its lower bound not to exceed the upper, so the plot's width and
        // height must not be negative here.
        left = std::clamp(left, plot_.x, plot_.x + plot_.w);
        right = std::clamp(right, plot_.x, plot_.x + plot_.w);
        top = std::clamp(top, plot_.y, plot_.y + plot_.h);
        bottom = std::clamp(bottom, plot_.y, plot_.y + plot_.h);
        Pen dashed{0xFF808080, 1.0f, Pen::Style::Dash};
        // Both edges are floored before subtracting, which keeps the rectangle on whole pixels:
        // 10.6 to 20.4 becomes x = 10 with width 10.
        canvas.DrawRectangle(dashed, RectF{std::floor(left), std::floor(top), std::floor(right) - std::floor(left),
                                           std::floor(bottom) - std::floor(top)});
    }
    PresentFrame(*surface);
}

ArgbImage CScopeView::RenderToBitmap()
{
    std::lock_guard lock(viewLock_);
    if (!layersValid_) {
        CreateLayers();
    } else if (!axesValid_) {
        DrawAxes();
    }
    auto surface = MakeSurface(ToPixels(drawingArea_.w), ToPixels(drawingArea_.h));
    if (!surface) {
        return ArgbImage();
    }
    // The layers are placed again instead of copying background_, which was composed with the
    // screen's one-pixel overlap. Rulers and the zoom rectangle are left out of the exported
    // picture.
    surface->Canvas().Clear(kWhite);
    DrawLayersInto(surface->Canvas(), true);
    DrawPlotContent(surface->Canvas(), true);
    return surface->TakeImage();
}

void CScopeView::ZoomFull()
{
    if (IsZoomShown()) {
        // The frame 0 to 1 in both directions is the whole picture. IsZoomShown has released
        // viewLock_ by the time it returns, so this function does not hold the lock while the
        // frame is set.
        Zoom().SetFrame(false, 0.0f, 1.0f, 0.0f, 1.0f);
    }
}

void CScopeView::UndoZoom()
{
    if (IsZoomShown()) {
        Zoom().Undo();
    }
}

bool CScopeView::IsZoomShown() const
{
    std::lock_guard lock(viewLock_);
    return zoomShown_;
}

} // namespace Tessaryn::UI
