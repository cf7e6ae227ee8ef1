/*
 * Drawing calls are not drawn but appended to one list in call order, each with its operation
 * name, a flat list of numbers, a colour and the anti-alias state in force. The meaning of the
 * numbers depends on the operation. Pen width and style, text alignment and the font's family and
 * weight are not kept. The query methods filter the list by operation name, so they rely on the
 * exact strings used when recording.
 */
#include "platform/RecordingCanvas.h"

namespace Tessaryn {

void RecordingCanvas::Record(std::string op, std::vector<float> numbers, ArgbColor color, std::wstring text)
{
    calls_.push_back(CanvasCall{std::move(op), std::move(numbers), color, std::move(text), antiAlias_});
}

// Points (1, 2) and (3, 4) become 1, 2, 3, 4.
std::vector<float> RecordingCanvas::Flatten(const std::vector<PointF>& points)
{
    std::vector<float> out;
    out.reserve(points.size() * 2);
    for (const PointF& p : points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

void RecordingCanvas::SetAntiAlias(bool on)
{
    // Set before recording, so that the entry for this call already carries the new state.
    antiAlias_ = on;
    Record("SetAntiAlias", {on ? 1.0f : 0.0f}, 0);
}

void RecordingCanvas::Clear(ArgbColor color) { Record("Clear", {}, color); }

void RecordingCanvas::DrawLine(const Pen& pen, PointF a, PointF b)
{
    Record("DrawLine", {a.x, a.y, b.x, b.y}, pen.color);
}

void RecordingCanvas::DrawLines(const Pen& pen, const std::vector<PointF>& points)
{
    Record("DrawLines", Flatten(points), pen.color);
}

void RecordingCanvas::DrawRectangle(const Pen& pen, RectF r)
{
    Record("DrawRectangle", {r.x, r.y, r.w, r.h}, pen.color);
}

void RecordingCanvas::FillRectangle(ArgbColor color, RectF r)
{
    Record("FillRectangle", {r.x, r.y, r.w, r.h}, color);
}

void RecordingCanvas::DrawEllipse(const Pen& pen, RectF r)
{
    Record("DrawEllipse", {r.x, r.y, r.w, r.h}, pen.color);
}

void RecordingCanvas::FillEllipse(ArgbColor color, RectF r)
{
    Record("FillEllipse", {r.x, r.y, r.w, r.h}, color);
}

void RecordingCanvas::DrawPolygon(const Pen& pen, const std::vector<PointF>& points)
{
    Record("DrawPolygon", Flatten(points), pen.color);
}

void RecordingCanvas::FillPolygon(ArgbColor color, const std::vector<PointF>& points)
{
    Record("FillPolygon", Flatten(points), color);
}

void RecordingCanvas::DrawText(const std::wstring& text, const Font& font, ArgbColor color, RectF r, TextFormat)
{
    Record("DrawText", {r.x, r.y, r.w, r.h}, color, text);
    // Record takes no font size, so it is written into the entry just added; nothing may be
    // recorded in between.
    calls_.back().fontPixels = font.pixelSize;
}

// Leaves no entry in the list. The width is an estimate of 0.6 pixel sizes per wchar_t, so 5
// characters at size 10 measure about 30 by 10. Empty text has no width but keeps the full height.
SizeF RecordingCanvas::MeasureText(const std::wstring& text, const Font& font)
{
    return SizeF{float(text.size()) * font.pixelSize * 0.6f, font.pixelSize};
}

void RecordingCanvas::SetClip(RectF r) { Record("SetClip", {r.x, r.y, r.w, r.h}, 0); }

void RecordingCanvas::ResetClip() { Record("ResetClip", {}, 0); }

void RecordingCanvas::DrawImage(const ArgbImage& image, RectF r)
{
    // The picture's own size follows the target rectangle as the fifth and sixth numbers; its
    // pixels are not kept.
    Record("DrawImage", {r.x, r.y, r.w, r.h, float(image.Width()), float(image.Height())}, 0);
}

// Returns copies in call order; a name that was not recorded gives an empty list.
std::vector<CanvasCall> RecordingCanvas::CallsOf(const std::string& op) const
{
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : calls_)
        if (c.op == op)
            out.push_back(c);
    return out;
}

std::vector<std::wstring> RecordingCanvas::Texts() const
{
    std::vector<std::wstring> out;
    for (const CanvasCall& c : calls_)
        if (c.op == "DrawText")
            out.push_back(c.text);
    return out;
}

}  // namespace Tessaryn
