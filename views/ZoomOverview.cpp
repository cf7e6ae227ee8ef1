/*
 * Draws a small picture of the whole record with the zoom frame on top, and turns mouse drags on
 * that frame into frame changes. Painting is layered: the grid is drawn per size, the composite
 * adds the curves, and DrawFrame adds the red rectangle to a copy before presenting. Mouse
 * handlers work on the rectangle and handles derived from the frame, and pass a changed frame to
 * SetFrame, whose callback recomputes them and posts to the host. lock_ guards the view's state
 * and may be held while reading the frame, but not while changing it, because the callback takes
 * lock_.
 */
#include "views/ZoomOverview.h"

#include "views/Axis.h"
#include "views/ViewSurface.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Tessaryn::UI {

namespace {

// Right and bottom edges are outside, and a rectangle with a negative side contains nothing, which
// HitTestLocked relies on for the side handles of a narrow frame.
bool Inside(const RectF& r, float x, float y)
{
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

constexpr ArgbColor kWhite = 0xFFFFFFFF;

} // namespace

CZoomWaveView::CZoomWaveView(int kind) : kind_(kind), makeSurface_(RasterSurfaceFactory())
{
    frame_.SetChangeCallback([this](bool whole) { NotifyHost(whole); });
}

CZoomWaveView::~CZoomWaveView()
{
    // Removed first, so that a later frame change cannot call into a view that is being destroyed.
    frame_.SetChangeCallback({});
    frame_.ClearCommands();
}

void CZoomWaveView::SetSurfaceMaker(SurfaceMaker maker)
{
    std::lock_guard lock(lock_);
    makeSurface_ = std::move(maker);
}

void CZoomWaveView::NotifyHost(bool whole)
{
    {
        std::lock_guard lock(lock_);
        // This refreshes the rectangle only; nothing is painted until DrawFrame or Layout runs.
        UpdateFrameRectLocked();
    }
    if (host_) {
        Kit::PostMessage(host_, WM_VIEW_OPEN_ZOOM, whole ? 1 : 0, 0);
    }
}

void CZoomWaveView::SetSnapshot(OverviewSnapshot snapshot)
{
    std::lock_guard lock(lock_);
    // Storing the data paints nothing: RedrawOverview puts it in the composite and DrawFrame
    // brings it to the window.
    snapshot_ = std::move(snapshot);
}

RectF CZoomWaveView::PlotRect() const
{
    std::lock_guard lock(lock_);
    return plot_;
}

RectF CZoomWaveView::FrameRect() const
{
    std::lock_guard lock(lock_);
    return frameRect_;
}

int CZoomWaveView::DragMode() const
{
    std::lock_guard lock(lock_);
    return mode_;
}

ArgbImage CZoomWaveView::Composite() const
{
    std::lock_guard lock(lock_);
    return composite_;
}

void CZoomWaveView::Layout(int cx, int cy)
{
    std::lock_guard lock(lock_);
    if (cx == cx_ && cy == cy_) {
        return;
    }
    cx_ = cx;
    cy_ = cy;
    plot_ = RectF{2, 2, float(cx) - 4, float(cy) - 4};
    grid_ = ArgbImage();
    composite_ = ArgbImage();
    if (plot_.w <= 0 || plot_.h <= 0) {
        UpdateFrameRectLocked();
        return;
    }
    // The grid, drawn once per size.
    if (makeSurface_) {
        auto surface = makeSurface_(int(plot_.w), int(plot_.h));
        if (surface) {
            surface->Canvas().Clear(kWhite);
            GridGeometry geometry{plot_.h / 10.0f, plot_.w / 10.0f, RectF{0, 0, plot_.w, plot_.h}};
            DrawGraticule(&surface->Canvas(), geometry, true);
            grid_ = surface->TakeImage();
        }
    }
    // The order matters: the miniature needs work_ from the first call, and the frame is drawn
    // over the composite made by the second.
    UpdateFrameRectLocked();
    RedrawOverviewLocked();
    DrawFrameLocked();
}

void CZoomWaveView::UpdateFrameRect()
{
    std::lock_guard lock(lock_);
    UpdateFrameRectLocked();
}

void CZoomWaveView::UpdateFrameRectLocked()
{
    // One pixel less than the plot, so the frame's far edge falls on its last pixel. With a plot
    // 200 wide at x 2, a frame from 0.25 to 0.75 gives X = 0.25 * 199 + 2 = 51.75 and W = 99.5.
    work_ = RectF{plot_.x, plot_.y, plot_.w - 1, plot_.h - 1};
    const ZoomFrame f = frame_.Get();
    float X = f.x0 * work_.w + work_.x;
    float W = (f.x1 - f.x0) * work_.w;
    float Y, H;
    if (kind_ == kDigital) {
        Y = 0;
        H = work_.h;
    } else {
        Y = f.y0 * work_.h + work_.y;
        H = (f.y1 - f.y0) * work_.h;
    }
    W = std::max(W, 0.5f);
    H = std::max(H, 0.5f);
    frameRect_ = RectF{X, Y, W, H};
    // Corner handles are 6 px squares centred on the corners, and the side handles fill the space
    // between. HitTestLocked reads them by position, so both tables must keep the same order. With
    // W below 6 the top and bottom handles get a negative width and are never hit.
    handles_ = {
        RectF{X - 3, Y - 3, 6, 6},         // top-left
        RectF{X + 3, Y - 3, W - 6, 6},     // top
        RectF{X + W - 3, Y - 3, 6, 6},     // top-right
        RectF{X - 3, Y + 3, 6, H - 6},     // left
        RectF{X + W - 3, Y + 3, 6, H - 6}, // right
        RectF{X - 3, Y + H - 3, 6, 6},     // bottom-left
        RectF{X + 3, Y + H - 3, W - 6, 6}, // bottom
        RectF{X + W - 3, Y + H - 3, 6, 6}, // bottom-right
    };
}

int CZoomWaveView::HitTest(float x, float y) const
{
    std::lock_guard lock(lock_);
    return HitTestLocked(x, y);
}

int CZoomWaveView::HitTestLocked(float x, float y) const
{
    static constexpr int codes[8] = {HIT_TOP_LEFT, HIT_TOP, HIT_TOP_RIGHT, HIT_LEFT,
                                     HIT_RIGHT, HIT_BOTTOM_LEFT, HIT_BOTTOM, HIT_BOTTOM_RIGHT};
    // Handles come before the body because they overlap its inner edge by 3 px.
    for (int i = 0; i < 8; ++i) {
        if (Inside(handles_[i], x, y)) {
            return codes[i];
        }
    }
    return Inside(frameRect_, x, y) ? HIT_BODY : HIT_NONE;
}

void CZoomWaveView::ClampToWork(float& x, float& y) const
{
    // std::clamp needs an upper bound not below the lower one, which the max with 0 ensures when
    // the work area has a negative size.
    x = std::clamp(x, work_.x, work_.x + std::max(work_.w, 0.0f));
    y = std::clamp(y, work_.y, work_.y + std::max(work_.h, 0.0f));
}

void CZoomWaveView::OnMouseMove(int px, int py)
{
    std::optional<ZoomFrame> next;
    bool record = false;
    {
        std::lock_guard lock(lock_);
        float x = float(px), y = float(py);
        ClampToWork(x, y);
        if (mode_ == MODE_IDLE) {
            // hit_ follows the pointer only while idle; during a drag it keeps the part that was
            // pressed.
            hit_ = HitTestLocked(x, y);
            // Indexed by the hit code, so the order here must follow the HIT_ values.
            static constexpr Kit::CursorShape cursors[] = {
                Kit::CursorShape::Arrow,    Kit::CursorShape::SizeAll,  Kit::CursorShape::SizeWE,
                Kit::CursorShape::SizeWE,   Kit::CursorShape::SizeNS,   Kit::CursorShape::SizeNWSE,
                Kit::CursorShape::SizeNESW, Kit::CursorShape::SizeNS,   Kit::CursorShape::SizeNESW,
                Kit::CursorShape::SizeNWSE};
            SetCursorShape(cursors[hit_]);
            return;
        }
        // An overview with no working area has nothing to drag.
        if (!(work_.w > 0.0f) || !(work_.h > 0.0f)) {
            return;
        }
        ZoomFrame f = frame_.Get();
        if (mode_ == MODE_MOVING) {
            const float dx = (x - lastX_) / work_.w;
            const float dy = (y - lastY_) / work_.h;
            auto shift = [](float& a, float& b, float d) {
                const float span = b - a;
                if (a + d >= 0.0001f && b + d <= 0.999f) {
                    a += d;
                    b += d;
                } else if (a + d >= 0.0001f) {
                    b = 1.0f;
                    a = 1.0f - span;
                } else {
                    a = 0.0f;
                    b = span;
                }
            };
            shift(f.x0, f.x1, dx);
            shift(f.y0, f.y1, dy);
            // Stored even when the frame stops at an edge, so it moves again as soon as the
            // pointer turns back.
            lastX_ = x;
            lastY_ = y;
            next = f;
        } else if (mode_ == MODE_RESIZING) {
            const float fx = (x - work_.x) / work_.w;
            const float fy = (y - work_.y) / work_.h;
            const bool left = hit_ == HIT_LEFT || hit_ == HIT_TOP_LEFT || hit_ == HIT_BOTTOM_LEFT;
            const bool right = hit_ == HIT_RIGHT || hit_ == HIT_TOP_RIGHT || hit_ == HIT_BOTTOM_RIGHT;
            const bool top = hit_ == HIT_TOP || hit_ == HIT_TOP_LEFT || hit_ == HIT_TOP_RIGHT;
            const bool bottom = hit_ == HIT_BOTTOM || hit_ == HIT_BOTTOM_LEFT || hit_ == HIT_BOTTOM_RIGHT;
            auto start = [](float v, float end) {
                // An edge cannot cross its opposite: with the end at 0.5, a left edge dragged to
                // 0.6 stops at 0.4999. Within 0.001 of the border it snaps to 0, and finish
                // mirrors this at 1.
                if (v < 0.001f) v = 0.0f;
                if (v >= end) v = end - 0.0001f;
                return v;
            };
            auto finish = [](float v, float begin) {
                if (v >= 0.999f) v = 1.0f;
                if (v <= begin) v = begin + 0.0001f;
                return v;
            };
            if (left) f.x0 = start(fx, f.x1);
            if (right) f.x1 = finish(fx, f.x0);
            if (top) f.y0 = start(fy, f.y1);
            if (bottom) f.y1 = finish(fy, f.y0);
            next = f;
            record = true; // one undo step per move
        }
    }
    // Outside the overview's lock: the frame's change callback re-places the rectangle and
    // tells the host.
    if (next) {
        frame_.SetFrame(!record, next->x0, next->x1, next->y0, next->y1);
    }
}

void CZoomWaveView::OnLButtonDown(int px, int py)
{
    std::lock_guard lock(lock_);
    float x = float(px), y = float(py);
    ClampToWork(x, y);
    const int hit = HitTestLocked(x, y);
    // A press during a drag is ignored, so hit_ and the mode stay with the drag in progress.
    if (hit == HIT_NONE || mode_ != MODE_IDLE) {
        return;
    }
    hit_ = hit;
    lastX_ = x;
    lastY_ = y;
    mode_ = hit == HIT_BODY ? MODE_MOVING : MODE_RESIZING;
}

void CZoomWaveView::OnLButtonUp(int, int)
{
    std::lock_guard lock(lock_);
    if (mode_ == MODE_MOVING || mode_ == MODE_RESIZING) {
        mode_ = MODE_IDLE;
        UpdateFrameRectLocked();
    }
}

void CZoomWaveView::OnClose()
{
    // With a host set, SetFrame's callback posts WM_VIEW_OPEN_ZOOM before the close message goes
    // out. The reset is recorded, so Undo can bring the last zoom back.
    frame_.SetFrame(false, 0.0f, 1.0f, 0.0f, 1.0f);
    if (host_) {
        Kit::PostMessage(host_, WM_VIEW_CLOSE_ZOOM, 0, 0);
    }
}

std::unique_ptr<IViewSurface> CZoomWaveView::WhiteSurface(const ArgbImage& base, float at) const
{
    // Reads the size and the maker, so the caller must hold lock_. Null means no size, no maker or
    // a maker that returned nothing, and callers then keep their old picture.
    if (cx_ <= 0 || cy_ <= 0 || !makeSurface_) {
        return nullptr;
    }
    auto surface = makeSurface_(cx_, cy_);
    if (surface) {
        surface->Canvas().Clear(kWhite);
        if (!base.IsNull()) {
            surface->Canvas().DrawImage(base, RectF{at, at, float(base.Width()), float(base.Height())});
        }
    }
    return surface;
}

void CZoomWaveView::RedrawOverview()
{
    std::lock_guard lock(lock_);
    RedrawOverviewLocked();
}

void CZoomWaveView::RedrawOverviewLocked()
{
    // The grid goes in at 2, the plot's origin. The composite is kept without the red frame, so a
    // drag can repaint without drawing the curves again.
    auto surface = WhiteSurface(grid_, 2.0f);
    if (!surface) {
        return;
    }
    DrawMiniature(surface->Canvas());
    composite_ = surface->TakeImage();
}

void CZoomWaveView::DrawMiniature(ICanvas& canvas) const
{
    if (kind_ != kScope && kind_ != kFrequency) {
        return;
    }
    const float x = work_.x, y = work_.y, w = work_.w, h = work_.h;
    if (!(w > 0.0f) || !(h > 0.0f)) {
        return;
    }
    for (const auto& curve : snapshot_.curves) {
        const WaveBlock& b = curve.block;
        if (b.capacity <= 0 || b.filled <= 0 || !b.samples) {
            continue;
        }
        const float span = std::fabs(curve.rangeMax - curve.rangeMin);
        // rangeMin falls at the bottom when windowTop is 0, and higher values rise. With a range
        // of -1 to 1, y 2 and h 159, a value of 0 lands at 2 + 159 - 79.5 = 81.5.
        auto Y = [&](float v) { return y + h * (1.0f + curve.windowTop) - h * (v - curve.rangeMin) / span; };
        Pen pen{curve.colour | 0xFF000000u, 1.0f};
        const float* s = b.samples.get();
        const int n = std::min(b.filled, b.capacity);
        std::vector<PointF> points;
        points.reserve(std::size_t(n));
        if (kind_ == kFrequency) {
            for (int i = 0; i < n; ++i) {
                const float px = i * w / b.capacity;
                points.push_back({px, Y(s[i])});
                if (px > w) break;
            }
        } else if (snapshot_.xy) {
            const WaveBlock& xb = snapshot_.xBlock;
            const float xspan = std::fabs(snapshot_.xMax - snapshot_.xMin);
            if (xb.capacity <= 0 || xb.filled <= 0 || !xb.samples) {
                continue;
            }
            // A point needs both samples, so pairing stops at the shortest block.
            const int m = std::min(n, std::min(xb.filled, xb.capacity));
            for (int i = 0; i < m; ++i) {
                points.push_back({x + (xb.samples[i] - snapshot_.xMin) * w / xspan, Y(s[i])});
            }
            // xyJoined is used only when it has one entry per point; otherwise the points go to
            // DrawFiniteRuns.
            if (snapshot_.xyJoined.size() == points.size()) {
                DrawJoinedPoints(canvas, pen, points, snapshot_.xyJoined);
                continue;
            }
        } else if (b.capacity == 1 && b.filled == 1) {
            points = {{0.0f, Y(s[0])}, {w, Y(s[0])}};
        } else {
            for (int i = 0; i < n; ++i) {
                // Spacing follows the capacity, so a half-filled block of 1000 covers about the
                // left half: sample 499 is at 499 / 999 of the width.
                const float px = b.capacity > 1 ? x + i * w / float(b.capacity - 1) : w;
                points.push_back({px, Y(s[i])});
            }
        }
        DrawFiniteRuns(canvas, pen, points);
    }
}

void CZoomWaveView::DrawFrame()
{
    std::lock_guard lock(lock_);
    DrawFrameLocked();
}

void CZoomWaveView::DrawFrameLocked()
{
    auto surface = WhiteSurface(composite_, 0.0f);
    if (!surface) {
        return;
    }
    ICanvas& canvas = surface->Canvas();
    UpdateFrameRectLocked();
    canvas.DrawRectangle(Pen{0xFFFF0000, 3.0f}, frameRect_);
    if (GetHWND()) {
        Present(surface->TakeImage());
    }
}

Kit::LRESULT CZoomWaveView::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    switch (msg) {
    case Kit::WM_SIZE:
        Layout(Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam));
        return 0;
    case Kit::WM_MOUSEMOVE:
        OnMouseMove(Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam));
        // OnMouseMove changes the frame without painting, so the new rectangle is drawn here, on
        // idle moves too.
        DrawFrame();
        return 0;
    case Kit::WM_LBUTTONDOWN:
        OnLButtonDown(Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam));
        return 0;
    case Kit::WM_LBUTTONUP:
        OnLButtonUp(Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam));
        DrawFrame();
        return 0;
    case Kit::WM_CLOSE:
        OnClose();
        return 0;
    default:
        return Kit::CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
}

} // namespace Tessaryn::UI
