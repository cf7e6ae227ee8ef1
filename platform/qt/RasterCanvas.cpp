/*
 * Paints shapes, text and pictures with QPainter into a pixel buffer the canvas holds, and
 * converts pictures to and from QImage and image files. Pixels inside the canvas are
 * premultiplied, while an ArgbImage passed in or out carries straight alpha, so conversion happens
 * at those borders. Constructors prepare pixels_, then Wrap lays image_ and painter_ over the same
 * memory, which lets CopyFrom write the buffer directly. The opaque_ flag records that all pixels
 * are known to have full alpha, so TakeArgbImage can skip converting back.
 */
#include "platform/qt/RasterCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPolygonF>

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <filesystem>

#include <QSaveFile>

namespace Tessaryn::QtKit {

namespace {

// fromRgba keeps the alpha byte; building a QColor straight from a QRgb would drop it and make
// every colour opaque.
QColor C(ArgbColor c) { return QColor::fromRgba(QRgb(c)); }
QRectF R(RectF r) { return QRectF(r.x, r.y, r.w, r.h); }

QPolygonF P(const std::vector<PointF>& points)
{
    QPolygonF poly;
    poly.reserve(qsizetype(points.size()));
    for (const PointF& p : points)
        poly << QPointF(p.x, p.y);
    return poly;
}

QFont F(const Font& font)
{
    QFont f(QString::fromStdWString(font.family));
    // Rounds to the nearest whole pixel and never goes below 1, because Qt rejects a pixel size of
    // zero: 12.5 becomes 13, and 0.3 becomes 0 and then 1.
    f.setPixelSize(std::max(1, int(font.pixelSize + 0.5f)));
    f.setBold(font.bold);
    return f;
}

Qt::Alignment Align(TextFormat format)
{
    Qt::Alignment a;
    a |= format.horizontal == TextAlign::Center ? Qt::AlignHCenter
         : format.horizontal == TextAlign::Far  ? Qt::AlignRight
                                                : Qt::AlignLeft;
    a |= format.vertical == TextAlign::Center ? Qt::AlignVCenter
         : format.vertical == TextAlign::Far  ? Qt::AlignBottom
                                              : Qt::AlignTop;
    return a;
}

// Both sides are widened before multiplying, so a large picture such as 50000 x 50000 does not
// overflow int.
std::size_t PixelCount(const ArgbImage& image) { return std::size_t(image.Width()) * std::size_t(image.Height()); }

bool AllOpaque(const ArgbColor* p, std::size_t n)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time, their alpha bytes ANDed (a pass at memory speed).
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    // Takes only full blocks of sixteen and leaves the rest to the plain loop: with n = 37 the
    // blocks cover pixels 0 to 31 and the loop checks 32 to 36.
    for (; k + 16 <= n; k += 16) {
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 4)));
        const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 8)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 12)));
        const __m128i all = _mm_and_si128(_mm_and_si128(a, b), alpha);
        // An alpha bit survives the ANDs only if it is set in all the pixels combined, so one
        // alpha below 0xFF makes its lane differ and clears bits of the mask.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(all, alpha)) != 0xFFFF)
            return false;
    }
#endif
    for (; k < n; ++k)
        if ((p[k] >> 24) != 0xFF)
            return false;
    return true;
}

// Scales the colour channels by alpha: 0x80FF0000 becomes 0x80800000. Applying it twice would
// darken the pixel, so each pixel must be converted exactly once.
ArgbColor Premultiplied(ArgbColor c) { return ArgbColor(qPremultiply(QRgb(c))); }
ArgbColor Unpremultiplied(ArgbColor c) { return ArgbColor(qUnpremultiply(QRgb(c))); }

// Converts the pixels that are not opaque (opaque ones read the same premultiplied or not).
template <typename Convert>
void ConvertNonOpaque(ArgbColor* p, std::size_t n, Convert convert)
{
    // The scan comes first so that a fully opaque buffer is only read and never written.
    if (AllOpaque(p, n))
        return;
    for (std::size_t k = 0; k < n; ++k)
        if ((p[k] >> 24) != 0xFF)
            p[k] = convert(p[k]);
}

}  // namespace

bool IsOpaque(const ArgbImage& image) { return AllOpaque(image.Data(), PixelCount(image)); }

// The fill goes into the buffer without passing through the painter, so it is premultiplied here.
// Sizes below 1 become 1, since QPainter cannot paint on an empty image.
RasterCanvas::RasterCanvas(int width, int height, ArgbColor fill)
    : pixels_(std::max(1, width), std::max(1, height), ArgbColor(qPremultiply(QRgb(fill)))),
      opaque_((fill >> 24) == 0xFF)
{
    Wrap();
}

RasterCanvas::RasterCanvas(const ArgbImage& start)
    : pixels_(std::max(1, start.Width()), std::max(1, start.Height()), 0)
{
    Wrap();
    if (!start.IsNull()) {
        CopyFrom(start);
    }
}

// Takes over the caller's buffer instead of allocating one. Without keepContents the old pixels
// are neither scanned nor converted, so they should be overwritten, for example with Clear, before
// anything reads them.
RasterCanvas::RasterCanvas(Adopt adopt, ArgbImage pixels) : pixels_(std::move(pixels))
{
    if (pixels_.IsNull()) {
        pixels_ = ArgbImage(1, 1, 0);
    }
    if (adopt.keepContents) {
        ConvertNonOpaque(pixels_.Data(), PixelCount(pixels_), Premultiplied);
        opaque_ = IsOpaque(pixels_);
    }
    Wrap();
}

// Must run again whenever pixels_ gets new memory, because image_ only points at the buffer and
// does not own it. Any earlier painter has to be ended first, as TakeArgbImage does, since image_
// is replaced under it.
void RasterCanvas::Wrap()
{
    image_ = QImage(reinterpret_cast<uchar*>(pixels_.Data()), pixels_.Width(), pixels_.Height(),
                    qsizetype(pixels_.Width()) * 4, QImage::Format_ARGB32_Premultiplied);
    painter_ = std::make_unique<QPainter>(&image_);
}

RasterCanvas::~RasterCanvas() = default;

void RasterCanvas::SetAntiAlias(bool on)
{
    painter_->setRenderHint(QPainter::Antialiasing, on);
    painter_->setRenderHint(QPainter::TextAntialiasing, on);
}

void RasterCanvas::Clear(ArgbColor color)
{
    painter_->save();
    // The clip is lifted so the fill reaches every pixel, which the new value of opaque_ relies
    // on; restore brings the clip back.
    painter_->setClipping(false);
    // Source mode replaces pixels instead of blending, so clearing with a transparent colour
    // really erases what was there.
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    opaque_ = (color >> 24) == 0xFF;
    painter_->fillRect(image_.rect(), C(color));
    painter_->restore();
}

void RasterCanvas::UsePen(const Pen& pen)
{
    QPen p(C(pen.color));
    p.setWidthF(pen.width);
    p.setStyle(pen.style == Pen::Style::Dash ? Qt::DashLine : pen.style == Pen::Style::Dot ? Qt::DotLine : Qt::SolidLine);
    painter_->setPen(p);
    // Removes the brush left by an earlier fill, which would otherwise fill the next outlined
    // rectangle, ellipse or polygon.
    painter_->setBrush(Qt::NoBrush);
}

void RasterCanvas::DrawLine(const Pen& pen, PointF a, PointF b)
{
    UsePen(pen);
    painter_->drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
}

void RasterCanvas::DrawLines(const Pen& pen, const std::vector<PointF>& points)
{
    if (points.size() < 2)
        return;
    UsePen(pen);
    painter_->drawPolyline(P(points));
}

void RasterCanvas::DrawRectangle(const Pen& pen, RectF rect)
{
    UsePen(pen);
    painter_->drawRect(R(rect));
}

void RasterCanvas::FillRectangle(ArgbColor color, RectF rect) { painter_->fillRect(R(rect), C(color)); }

void RasterCanvas::DrawEllipse(const Pen& pen, RectF rect)
{
    UsePen(pen);
    painter_->drawEllipse(R(rect));
}

void RasterCanvas::FillEllipse(ArgbColor color, RectF rect)
{
    // Without this the outline of the last pen would be drawn around the filled shape.
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(C(color));
    painter_->drawEllipse(R(rect));
}

void RasterCanvas::DrawPolygon(const Pen& pen, const std::vector<PointF>& points)
{
    UsePen(pen);
    painter_->drawPolygon(P(points));
}

void RasterCanvas::FillPolygon(ArgbColor color, const std::vector<PointF>& points)
{
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(C(color));
    painter_->drawPolygon(P(points));
}

void RasterCanvas::DrawText(const std::wstring& text, const Font& font, ArgbColor color, RectF layout,
                            TextFormat format)
{
    painter_->setFont(F(font));
    painter_->setPen(C(color));
    // A layout without width or height places the text at its anchor instead of clipping it away.
    int flags = int(Align(format));
    // Written as a negated comparison so that a NaN size also counts as missing.
    if (!(layout.w > 0.0f) || !(layout.h > 0.0f)) {
        flags |= Qt::TextDontClip;
    }
    painter_->drawText(R(layout), flags, QString::fromStdWString(text));
}

SizeF RasterCanvas::MeasureText(const std::wstring& text, const Font& font)
{
    const QFontMetricsF metrics(F(font));
    // The huge box leaves the text room to spread; as no wrap flag is set, only line breaks in the
    // text start new lines. The font comes from F, as in DrawText, so measured and drawn text use
    // the same rounded size.
    const QRectF r = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop,
                                          QString::fromStdWString(text));
    return SizeF{float(r.width()), float(r.height())};
}

// Replaces the previous clip rather than intersecting with it, and turns clipping on again after
// ResetClip.
void RasterCanvas::SetClip(RectF rect) { painter_->setClipRect(R(rect)); }

void RasterCanvas::ResetClip() { painter_->setClipping(false); }

void RasterCanvas::DrawImage(const ArgbImage& image, RectF target)
{
    if (image.IsNull())
        return;
    // Read in place: an opaque picture as RGB32 (a plain copy when not scaled).
    const QImage source(reinterpret_cast<const uchar*>(image.Data()), image.Width(), image.Height(),
                        qsizetype(image.Width()) * 4, IsOpaque(image) ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    // The source only borrows the picture's memory, which is enough because drawing finishes
    // within this call. The whole picture is scaled to fill the target.
    painter_->drawImage(R(target), source);
}

const QImage& RasterCanvas::Image()
{
    // Finish what is drawn so far, then go on painting on the same image.
    painter_->end();
    // begin resets the painter's state, so the clip and the antialiasing hints have to be set
    // again after this call. The returned image is premultiplied and shares the canvas's memory.
    painter_->begin(&image_);
    return image_;
}

ArgbImage RasterCanvas::ToArgbImage() { return FromQImage(Image()); }

// Moves the buffer out without copying it, converted to straight alpha in place. The canvas stays
// usable afterwards, but as a single transparent pixel.
ArgbImage RasterCanvas::TakeArgbImage()
{
    // The painter has to let go of the buffer before its pixels are converted and moved away.
    painter_->end();
    if (!opaque_) {
        ConvertNonOpaque(pixels_.Data(), PixelCount(pixels_), Unpremultiplied);
    }
    ArgbImage out = std::move(pixels_);
    opaque_ = false;
    pixels_ = ArgbImage(1, 1, 0);
    Wrap();
    return out;
}

// Copies the top left part that fits both pictures, replacing pixels without blending and ignoring
// the clip. Passing knownOpaque skips the scan and the conversion, so it must be true only for a
// picture whose alpha is 0xFF throughout.
void RasterCanvas::CopyFrom(const ArgbImage& picture, bool knownOpaque)
{
    const int w = std::min(picture.Width(), pixels_.Width());
    const int h = std::min(picture.Height(), pixels_.Height());
    if (w <= 0 || h <= 0)
        return;
    const bool opaque = knownOpaque || IsOpaque(picture);
    const bool whole = w == pixels_.Width() && h == pixels_.Height();
    // An opaque picture makes the canvas opaque only if it covers all of it or the rest already
    // was: a 10 x 10 opaque picture on a transparent 20 x 20 canvas leaves the flag false.
    opaque_ = opaque && (whole || opaque_);
    // With equal widths the rows lie back to back in both buffers, so one copy does; otherwise
    // each row starts at its own buffer's width.
    if (w == picture.Width() && w == pixels_.Width()) {
        std::memcpy(pixels_.Data(), picture.Data(), std::size_t(w) * std::size_t(h) * 4);
    } else {
        for (int y = 0; y < h; ++y)
            std::memcpy(pixels_.Data() + std::size_t(y) * std::size_t(pixels_.Width()),
                        picture.Data() + std::size_t(y) * std::size_t(picture.Width()), std::size_t(w) * 4);
    }
    // Converts only the w pixels just copied in each row; those to the right are premultiplied
    // already and must not be converted again.
    if (!opaque)
        for (int y = 0; y < h; ++y)
            ConvertNonOpaque(pixels_.Data() + std::size_t(y) * std::size_t(pixels_.Width()), std::size_t(w),
                             Premultiplied);
}

// Makes a deep copy that may outlive the picture, going row by row because a QImage decides its
// own row length.
QImage ToQImage(const ArgbImage& image)
{
    QImage out(image.Width(), image.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(out.scanLine(y), image.Data() + std::size_t(y) * std::size_t(image.Width()),
                    std::size_t(image.Width()) * 4);
    return out;
}

ArgbImage FromQImage(const QImage& image)
{
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        // Straight into the result: opaque pixels are the same in both forms.
        const int w = image.width(), h = image.height();
        ArgbImage out(w, h);
        for (int y = 0; y < h; ++y) {
            ArgbColor* row = out.Data() + std::size_t(y) * std::size_t(w);
            std::memcpy(row, image.constScanLine(y), std::size_t(w) * 4);
            for (int x = 0; x < w; ++x) {
                if ((row[x] >> 24) != 0xFF) {
                    row[x] = qUnpremultiply(row[x]);
                }
            }
        }
        return out;
    }
    // Brings all other formats to straight ARGB; those without alpha get 0xFF.
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    ArgbImage out(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(out.Data() + std::size_t(y) * std::size_t(src.width()), src.constScanLine(y),
                    std::size_t(src.width()) * 4);
    return out;
}

bool SaveImageByExtension(const std::string& path, const QImage& image)
{
    if (image.isNull())
        return false;
    const QString extension =
        QString::fromStdString(std::filesystem::path(path).filename().extension().string()).toLower();
    // Anything other than .bmp or .png, including a missing extension, is written as JPEG. The
    // extension was lowercased above, so .PNG matches too.
    const char* format = extension == ".bmp" ? "BMP" : extension == ".png" ? "PNG" : "JPG";
    // BMP and JPEG have no alpha: put the picture on white first.
    QImage toWrite = image;
    if (std::strcmp(format, "PNG") != 0) {
        toWrite = QImage(image.size(), QImage::Format_RGB32);
        toWrite.fill(Qt::white);
        // This painter ends with the block, before toWrite is saved.
        QPainter p(&toWrite);
        p.drawImage(0, 0, image);
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed save
    // leaves an existing file as it was.
    QSaveFile file(QString::fromUtf8(path.data(), qsizetype(path.size())));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!toWrite.save(&file, format)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace Tessaryn::QtKit
