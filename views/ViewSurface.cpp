#include "views/ViewSurface.h"

#include "platform/qt/RasterCanvas.h"

#include <cmath>

namespace Tessaryn::UI {

namespace {

class RasterSurface : public IViewSurface {
public:
    RasterSurface(int width, int height) : width_(width), height_(height) {}
    ICanvas& Canvas() override
    {
        if (!canvas_) {
            canvas_ = std::make_unique<QtKit::RasterCanvas>(width_, height_, 0xFFFFFFFF);
        }
        return *canvas_;
    }
    ArgbImage TakeImage() override { return static_cast<QtKit::RasterCanvas&>(Canvas()).ToArgbImage(); }
    void Start(const ArgbImage& picture) override
    {
        if (!canvas_ && picture.Width() == width_ && picture.Height() == height_) {
            canvas_ = std::make_unique<QtKit::RasterCanvas>(picture); // no fill first
        } else {
            static_cast<QtKit::RasterCanvas&>(Canvas()).CopyFrom(picture);
        }
    }

private:
    int width_, height_;
    std::unique_ptr<QtKit::RasterCanvas> canvas_;
};

} // namespace

SurfaceFactory RasterSurfaceFactory()
{
    return [](int width, int height) -> std::unique_ptr<IViewSurface> {
        if (width <= 0 || height <= 0) {
            return nullptr;
        }
        return std::make_unique<RasterSurface>(width, height);
    };
}

void DrawFiniteRuns(ICanvas& canvas, const Pen& pen, const std::vector<PointF>& points)
{
    std::vector<PointF> run;
    run.reserve(points.size());
    auto flush = [&] {
        if (run.size() >= 2) {
            canvas.DrawLines(pen, run);
        }
        run.clear();
    };
    for (const PointF& p : points) {
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            run.push_back(p);
        } else {
            flush();
        }
    }
    flush();
}

} // namespace Tessaryn::UI
