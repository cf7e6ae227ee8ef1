/*
 * Provides the in-memory surface that views draw on, and two helpers that draw point lists with
 * gaps. The surface makes its canvas as late as possible, so a buffer from Reuse or a picture from
 * Start can still decide how it begins; after the first drawing that choice is fixed.
 * DrawJoinedPoints splits its points into runs and leaves non-finite points inside a longer run to
 * DrawFiniteRuns.
 */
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
            if (Fits(spare_)) {
                canvas_ = std::make_unique<QtKit::RasterCanvas>(QtKit::RasterCanvas::Adopt{false}, std::move(spare_));
                // An adopted buffer still holds its old picture, so it is cleared to the same
                // white as a new canvas.
                canvas_->Clear(0xFFFFFFFF);
            } else {
                canvas_ = std::make_unique<QtKit::RasterCanvas>(width_, height_, 0xFFFFFFFF);
            }
        }
        return *canvas_;
    }
    // The picture itself, handed over without a copy; the surface is spent afterwards.
    ArgbImage TakeImage() override
    {
        // Makes sure a canvas exists: a surface nobody drew on yields a white picture.
        Canvas();
        return canvas_->TakeArgbImage();
    }
    void Start(const ArgbImage& picture) override { StartFrom(picture, false); }
    void StartOpaque(const ArgbImage& picture) override { StartFrom(picture, true); }
    void Reuse(ArgbImage buffer) override
    {
        if (!canvas_ && Fits(buffer)) {
            spare_ = std::move(buffer);
        }
    }

private:
    void StartFrom(const ArgbImage& picture, bool opaque)
    {
        // With a canvas already there, or a picture of another size, the copy goes onto what
        // Canvas() returns.
        if (!canvas_ && Fits(picture)) {
            // No fill first: every pixel comes from the picture.
            ArgbImage pixels = Fits(spare_) ? std::move(spare_) : ArgbImage(width_, height_);
            canvas_ = std::make_unique<QtKit::RasterCanvas>(QtKit::RasterCanvas::Adopt{false}, std::move(pixels));
        }
        static_cast<QtKit::RasterCanvas&>(Canvas()).CopyFrom(picture, opaque);
    }
    bool Fits(const ArgbImage& picture) const { return picture.Width() == width_ && picture.Height() == height_; }
    int width_, height_;
    ArgbImage spare_;
    std::unique_ptr<QtKit::RasterCanvas> canvas_;
};

} // namespace

SurfaceFactory RasterSurfaceFactory()
{
    return [](int width, int height) -> std::unique_ptr<IViewSurface> {
        // Callers must expect null for an empty size.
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
        // A lone finite point between gaps draws nothing, as a line needs two.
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

void DrawJoinedPoints(ICanvas& canvas, const Pen& pen, const std::vector<PointF>& points,
                      const std::vector<std::uint8_t>& joined)
{
    std::vector<PointF> run;
    auto flush = [&] {
        if (run.size() == 1) {
            const PointF p = run.front();
            if (std::isfinite(p.x) && std::isfinite(p.y)) {
                canvas.FillRectangle(pen.color, RectF{std::floor(p.x), std::floor(p.y), 1.0f, 1.0f});
            }
        } else if (run.size() > 1) {
            DrawFiniteRuns(canvas, pen, run);
        }
        run.clear();
    };
    for (std::size_t k = 0; k < points.size(); ++k) {
        // Points past the end of joined start a new run. Flags 0, 1, 1, 0 give a line through
        // points 0 to 2 and a dot at point 3.
        if (k >= joined.size() || !joined[k]) {
            flush();
        }
        run.push_back(points[k]);
    }
    flush();
}

} // namespace Tessaryn::UI
