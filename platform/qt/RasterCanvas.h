#pragma once
// The canvas on a QImage through QPainter, and the image file writers (BMP, JPEG, PNG).
#include "platform/Canvas.h"

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

namespace Tessaryn::QtKit {

// The canvas draws straight into an ArgbImage's pixels (premultiplied while it draws; opaque
// pixels are the same in both forms), so a finished picture is handed over without a copy.
class RasterCanvas : public ICanvas {
public:
    RasterCanvas(int width, int height, ArgbColor fill = 0xFFFFFFFF);
    // A canvas of the picture's size that starts as a copy of it.
    explicit RasterCanvas(const ArgbImage& start);
    // A canvas that draws in the given picture's pixels (taken over), its contents kept, or
    // left as they are for a caller that paints every pixel first (Clear, CopyFrom).
    struct Adopt {
        bool keepContents = true;
    };
    RasterCanvas(Adopt, ArgbImage pixels);
    ~RasterCanvas() override;

    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }

    void SetAntiAlias(bool on) override;
    void Clear(ArgbColor color) override;
    void DrawLine(const Pen& pen, PointF a, PointF b) override;
    void DrawLines(const Pen& pen, const std::vector<PointF>& points) override;
    void DrawRectangle(const Pen& pen, RectF rect) override;
    void FillRectangle(ArgbColor color, RectF rect) override;
    void DrawEllipse(const Pen& pen, RectF rect) override;
    void FillEllipse(ArgbColor color, RectF rect) override;
    void DrawPolygon(const Pen& pen, const std::vector<PointF>& points) override;
    void FillPolygon(ArgbColor color, const std::vector<PointF>& points) override;
    void DrawText(const std::wstring& text, const Font& font, ArgbColor color, RectF layout,
                  TextFormat format = {}) override;
    SizeF MeasureText(const std::wstring& text, const Font& font) override;
    void SetClip(RectF rect) override;
    void ResetClip() override;
    void DrawImage(const ArgbImage& image, RectF target) override;

    // Replaces the picture's pixels by the picture's (top-left aligned), as a copy, not a
    // blend: the start of a frame drawn over prepared layers. `knownOpaque` spares the scan
    // for pixels that are not opaque when the caller knows there are none.
    void CopyFrom(const ArgbImage& picture, bool knownOpaque = false);

    // The picture so far (the painter is flushed first).
    const QImage& Image();
    // A copy of the picture so far.
    ArgbImage ToArgbImage();
    // Ends the drawing and hands the picture over without a copy; the canvas is spent (a
    // 1 x 1 blank picture) afterwards.
    ArgbImage TakeArgbImage();

private:
    void Wrap();
    void UsePen(const Pen& pen);
    ArgbImage pixels_;  // what image_ draws in
    // Every pixel is opaque: known from the fill, a clear or a copied picture, and kept by every
    // drawing (all of them blend over); the picture handed over then needs no conversion.
    bool opaque_ = false;
    QImage image_;
    std::unique_ptr<QPainter> painter_;
};

// True when every pixel of the picture is opaque.
bool IsOpaque(const ArgbImage& image);

QImage ToQImage(const ArgbImage& image);
ArgbImage FromQImage(const QImage& image);

// Writes the image by the file name's extension: ".bmp" in any case as BMP, ".png" in any case
// as PNG, everything else as JPEG. The path is UTF-8. The file is written beside its target and
// renamed when complete: false (and nothing new under the name, an older file intact) when it
// could not be written.
bool SaveImageByExtension(const std::string& path, const QImage& image);

}  // namespace Tessaryn::QtKit
