#pragma once
// A canvas that draws nothing and records every call, so tests can check what a view draws
// (positions, colours, texts) without fonts or pixels.
#include "platform/Canvas.h"

#include <string>
#include <vector>

namespace Tessaryn {

struct CanvasCall {
    std::string op;                 // "DrawLine", "FillRectangle", "DrawText", ...
    std::vector<float> numbers;     // coordinates in call order
    ArgbColor color = 0;            // pen or fill colour
    std::wstring text;              // DrawText only
    bool antiAlias = false;         // anti-aliasing in force for this call
    float fontPixels = 0;           // DrawText only: the font's pixel size
};

class RecordingCanvas : public ICanvas {
public:
    RecordingCanvas(int width, int height) : width_(width), height_(height) {}

    int Width() const override { return width_; }
    int Height() const override { return height_; }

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
    // Fixed metrics: every character is 0.6 of the pixel size wide, a line is the pixel size high.
    SizeF MeasureText(const std::wstring& text, const Font& font) override;
    void SetClip(RectF rect) override;
    void ResetClip() override;
    void DrawImage(const ArgbImage& image, RectF target) override;

    const std::vector<CanvasCall>& Calls() const { return calls_; }
    std::vector<CanvasCall> CallsOf(const std::string& op) const;
    std::vector<std::wstring> Texts() const;
    void ClearCalls() { calls_.clear(); }

private:
    void Record(std::string op, std::vector<float> numbers, ArgbColor color, std::wstring text = {});
    static std::vector<float> Flatten(const std::vector<PointF>& points);

    int width_;
    int height_;
    bool antiAlias_ = false;
    std::vector<CanvasCall> calls_;
};

}  // namespace Tessaryn
