#pragma once
// The zoom overview: a miniature of the whole record on a grid with the zoom frame as a red
// rectangle whose body, edges and corners the user drags. It draws only from a snapshot that
// its host view hands over under the host's lock (shared copies of the whole-record blocks
// and what the axes say), never from the host's own maps or axes.
#include "platform/Canvas.h"
#include "platform/kit/Window.h"
#include "views/ViewMessages.h"
#include "views/ZoomFrame.h"
#include "core/WaveBlock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tessaryn::UI {

class IViewSurface;

// What the overview draws, copied from the host under the host's lock.
struct OverviewSnapshot {
    struct Curve {
        WaveBlock block;         // shared copy of the whole-record display block
        ArgbColor colour = 0xFF000000;
        float rangeMin = 0.0f, rangeMax = 0.0f;
        float windowTop = 0.0f;
    };
    std::vector<Curve> curves;   // visible Y axes in list order
    bool xy = false;             // the X axis is fed by a channel
    WaveBlock xBlock;            // X values of an X-Y display
    std::vector<std::uint8_t> xyJoined; // per X-Y point: it follows the one before (else a dot)
    float xMin = 0.0f, xMax = 0.0f;
};

class CZoomWaveView : public Kit::CWindowWnd {
public:
    // Content kinds.
    static constexpr int kScope = 0;
    static constexpr int kFrequency = 2;
    static constexpr int kDigital = 3;

    // Hit codes of the frame and its handles.
    enum Hit { HIT_NONE = 0, HIT_BODY = 1, HIT_LEFT = 2, HIT_RIGHT = 3, HIT_TOP = 4, HIT_TOP_LEFT = 5,
               HIT_TOP_RIGHT = 6, HIT_BOTTOM = 7, HIT_BOTTOM_LEFT = 8, HIT_BOTTOM_RIGHT = 9 };
    enum Mode { MODE_MOVING = 1, MODE_IDLE = 2, MODE_RESIZING = 3 };

    using SurfaceMaker = std::function<std::unique_ptr<IViewSurface>(int width, int height)>;

    explicit CZoomWaveView(int kind = kScope);
    ~CZoomWaveView() override;

    std::wstring GetWindowClassName() const override { return L"ZoomWnd"; }
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

    // The window that hears WM_VIEW_OPEN_ZOOM and WM_VIEW_CLOSE_ZOOM.
    void SetHostWindow(Kit::HWND host) { host_ = host; }
    void SetSurfaceMaker(SurfaceMaker maker);
    CZoomFrame& Frame() { return frame_; }
    int Kind() const { return kind_; }
    void SetKind(int kind) { kind_ = kind; }

    // Host side: the new whole-record picture to draw (taken under the host's lock).
    void SetSnapshot(OverviewSnapshot snapshot);
    // Redraws grid and miniature from the snapshot.
    void RedrawOverview();
    // Composes grid, miniature and frame and presents the picture.
    void DrawFrame();

    // Geometry (view pixels of the overview).
    void Layout(int cx, int cy);
    void UpdateFrameRect();
    int HitTest(float x, float y) const;
    RectF PlotRect() const;
    RectF FrameRect() const;
    int DragMode() const;

    // Mouse, as the window messages deliver it (also driven by tests).
    void OnMouseMove(int x, int y);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    // Closing: the whole record (an undo step) and WM_VIEW_CLOSE_ZOOM to the host.
    void OnClose();

    // The last picture drawn into the composite (grid and miniature); for tests.
    ArgbImage Composite() const;

private:
    void UpdateFrameRectLocked();
    int HitTestLocked(float x, float y) const;
    void RedrawOverviewLocked();
    void DrawFrameLocked();
    void DrawMiniature(ICanvas& canvas) const;
    void ClampToWork(float& x, float& y) const;
    // A surface of the overview's size, white, with the image drawn at (at, at).
    std::unique_ptr<IViewSurface> WhiteSurface(const ArgbImage& base, float at) const;
    void NotifyHost(bool whole);

    mutable std::mutex lock_;
    int kind_;
    Kit::HWND host_ = nullptr;
    CZoomFrame frame_;
    SurfaceMaker makeSurface_;
    OverviewSnapshot snapshot_;

    int cx_ = 0, cy_ = 0;
    RectF plot_{};
    RectF work_{};
    RectF frameRect_{};
    std::array<RectF, 8> handles_{};
    int hit_ = HIT_NONE;
    int mode_ = MODE_IDLE;
    float lastX_ = 0.0f, lastY_ = 0.0f;

    ArgbImage grid_;
    ArgbImage composite_;
};

} // namespace Tessaryn::UI
