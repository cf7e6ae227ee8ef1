#pragma once
// A surface a view renders one picture on: a canvas and, when done, the picture itself. The
// program renders on raster surfaces (Qt images); tests may record the drawing instead.
#include "platform/Canvas.h"

#include <cstdint>
#include <functional>
#include <vector>
#include <memory>

namespace Tessaryn::UI {

class IViewSurface {
public:
    virtual ~IViewSurface() = default;
    virtual ICanvas& Canvas() = 0;
    // The picture drawn so far.
    virtual ArgbImage TakeImage() = 0;
    // Starts the picture from a prepared one (copied, not blended).
    virtual void Start(const ArgbImage& picture)
    {
        Canvas().DrawImage(picture, RectF{0, 0, float(picture.Width()), float(picture.Height())});
    }
    // The same for a picture known to be opaque throughout (one drawn over a clear in an
    // opaque colour): it is not scanned for pixels that are not.
    virtual void StartOpaque(const ArgbImage& picture) { Start(picture); }
    // Offers a picture that is no longer shown, to draw in instead of new memory; taken only
    // when it has the surface's size and before the first drawing (its pixels do not show:
    // the surface still starts white, or from Start's picture).
    virtual void Reuse(ArgbImage) {}
};

using SurfaceFactory = std::function<std::unique_ptr<IViewSurface>(int width, int height)>;

// Raster surfaces on Qt images.
SurfaceFactory RasterSurfaceFactory();

// Forwards to another canvas with every coordinate moved by an offset, so that a part of a
// picture (the plot) can be drawn in its own coordinates.
class OffsetCanvas : public ICanvas {
public:
    OffsetCanvas(ICanvas& target, float dx, float dy, int width, int height)
        : target_(target), dx_(dx), dy_(dy), width_(width), height_(height)
    {
    }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetAntiAlias(bool on) override { target_.SetAntiAlias(on); }
    void Clear(ArgbColor color) override { target_.FillRectangle(color, RectF{dx_, dy_, float(width_), float(height_)}); }
    void DrawLine(const Pen& pen, PointF a, PointF b) override { target_.DrawLine(pen, Move(a), Move(b)); }
    void DrawLines(const Pen& pen, const std::vector<PointF>& points) override { target_.DrawLines(pen, Move(points)); }
    void DrawRectangle(const Pen& pen, RectF r) override { target_.DrawRectangle(pen, Move(r)); }
    void FillRectangle(ArgbColor color, RectF r) override { target_.FillRectangle(color, Move(r)); }
    void DrawEllipse(const Pen& pen, RectF r) override { target_.DrawEllipse(pen, Move(r)); }
    void FillEllipse(ArgbColor color, RectF r) override { target_.FillEllipse(color, Move(r)); }
    void DrawPolygon(const Pen& pen, const std::vector<PointF>& points) override { target_.DrawPolygon(pen, Move(points)); }
    void FillPolygon(ArgbColor color, const std::vector<PointF>& points) override { target_.FillPolygon(color, Move(points)); }
    void DrawText(const std::wstring& text, const Font& font, ArgbColor color, RectF layout, TextFormat format = {}) override
    {
        target_.DrawText(text, font, color, Move(layout), format);
    }
    SizeF MeasureText(const std::wstring& text, const Font& font) override { return target_.MeasureText(text, font); }
    void SetClip(RectF r) override { target_.SetClip(Move(r)); }
    void ResetClip() override { target_.ResetClip(); }
    void DrawImage(const ArgbImage& image, RectF r) override { target_.DrawImage(image, Move(r)); }

private:
    PointF Move(PointF p) const { return {p.x + dx_, p.y + dy_}; }
    RectF Move(RectF r) const { return {r.x + dx_, r.y + dy_, r.w, r.h}; }
    std::vector<PointF> Move(std::vector<PointF> points) const
    {
        for (auto& p : points) {
            p = Move(p);
        }
        return points;
    }
    ICanvas& target_;
    float dx_, dy_;
    int width_, height_;
};

// Draws the points as polylines, one per run of points whose coordinates are all finite.
void DrawFiniteRuns(ICanvas& canvas, const Pen& pen, const std::vector<PointF>& points);
// Points where joined[k] says point k follows point k - 1: runs of joined points as lines,
// every other point as a dot of one pixel (points that are not finite are left out).
void DrawJoinedPoints(ICanvas& canvas, const Pen& pen, const std::vector<PointF>& points,
                      const std::vector<std::uint8_t>& joined);

} // namespace Tessaryn::UI
