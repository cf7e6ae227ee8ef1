#pragma once
// The drawing interface every view and panel draws through. Two implementations: a raster
// canvas on Qt (platform/qt/RasterCanvas.h) and a recording canvas (platform/RecordingCanvas.h)
// that logs each call so that geometry and texts can be checked without fonts or pixels.
#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tessaryn {

// 32-bit ARGB colour, blue in the lowest byte.
using ArgbColor = std::uint32_t;

constexpr ArgbColor MakeArgb(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return (ArgbColor(a & 0xFF) << 24) | (ArgbColor(r & 0xFF) << 16) | (ArgbColor(g & 0xFF) << 8) |
           ArgbColor(b & 0xFF);
}

struct PointF {
    float x = 0, y = 0;
    bool operator==(const PointF&) const = default;
};

struct RectF {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const RectF&) const = default;
};

struct SizeF {
    float w = 0, h = 0;
};

struct Pen {
    ArgbColor color = 0xFF000000;
    float width = 1.0f;
    enum class Style { Solid, Dash, Dot } style = Style::Solid;
};

struct Font {
    std::wstring family = L"DejaVu Sans";
    float pixelSize = 12.0f;
    bool bold = false;
};

enum class TextAlign { Near, Center, Far };

struct TextFormat {
    TextAlign horizontal = TextAlign::Near;
    TextAlign vertical = TextAlign::Near;
};

// A plain 32-bit ARGB picture (non-premultiplied), row by row, top row first.
class ArgbImage {
public:
    ArgbImage() = default;
    ArgbImage(int width, int height, ArgbColor fill = 0)
        : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0),
          pixels_(std::size_t(width_) * std::size_t(height_), fill)
    {
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsNull() const { return pixels_.empty(); }
    ArgbColor Pixel(int x, int y) const { return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    void SetPixel(int x, int y, ArgbColor c) { pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = c; }
    ArgbColor* Data() { return pixels_.data(); }
    const ArgbColor* Data() const { return pixels_.data(); }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<ArgbColor> pixels_;
};

// Holds the last finished picture of a window. A worker thread renders into its own image and
// presents it here; the window's paint handler on the GUI thread reads it through a shared
// reference (no copy). The picture a new one replaces is handed back to the presenter once no
// reader holds it, so a window that presents frame after frame draws in the same few buffers.
class FrontBuffer {
public:
    // Shows `image`. Returns the picture it replaced when no reader holds that one any more
    // (the caller may draw its next frame in it), else an empty image.
    ArgbImage Present(ArgbImage image)
    {
        auto next = std::make_shared<ArgbImage>(std::move(image));
        std::shared_ptr<ArgbImage> previous;
        {
            std::lock_guard lock(mutex_);
            previous = std::exchange(image_, std::move(next));
            ++generation_;
        }
        // Readers take their reference under the lock; once out of image_ no new one comes.
        // The fence orders the last reader's use of the pixels (released with its reference)
        // before the caller draws in them again.
        if (previous && previous.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return std::move(*previous);
        }
        return ArgbImage();
    }
    // The picture as it is now, shared: valid while the caller holds it; never changes.
    std::shared_ptr<const ArgbImage> Shared() const
    {
        std::lock_guard lock(mutex_);
        return image_;
    }
    ArgbImage Copy() const
    {
        std::lock_guard lock(mutex_);
        return image_ ? *image_ : ArgbImage();
    }
    std::uint64_t Generation() const
    {
        std::lock_guard lock(mutex_);
        return generation_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ArgbImage> image_;
    std::uint64_t generation_ = 0;
};

class ICanvas {
public:
    virtual ~ICanvas() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    virtual void SetAntiAlias(bool on) = 0;
    virtual void Clear(ArgbColor color) = 0;

    virtual void DrawLine(const Pen& pen, PointF a, PointF b) = 0;
    virtual void DrawLines(const Pen& pen, const std::vector<PointF>& points) = 0;
    virtual void DrawRectangle(const Pen& pen, RectF rect) = 0;
    virtual void FillRectangle(ArgbColor color, RectF rect) = 0;
    virtual void DrawEllipse(const Pen& pen, RectF rect) = 0;
    virtual void FillEllipse(ArgbColor color, RectF rect) = 0;
    virtual void DrawPolygon(const Pen& pen, const std::vector<PointF>& points) = 0;
    virtual void FillPolygon(ArgbColor color, const std::vector<PointF>& points) = 0;

    // Draws the text inside the layout rectangle with the given alignment.
    virtual void DrawText(const std::wstring& text, const Font& font, ArgbColor color, RectF layout,
                          TextFormat format = {}) = 0;
    virtual SizeF MeasureText(const std::wstring& text, const Font& font) = 0;

    virtual void SetClip(RectF rect) = 0;
    virtual void ResetClip() = 0;

    virtual void DrawImage(const ArgbImage& image, RectF target) = 0;
};

}  // namespace Tessaryn
