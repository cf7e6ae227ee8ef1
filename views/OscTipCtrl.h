#pragma once
// The value tooltip: one line per axis with the time (or frequency) and each shown channel's
// value at the pointer. Self-drawn: it renders on a canvas and presents through the window's
// front buffer.
#include "platform/Canvas.h"
#include "platform/kit/Window.h"

#include <span>
#include <string>
#include <vector>

namespace Tessaryn::UI {

class CXAxis;
class CYAxis;

// "%s : " name, fill to 14 characters, "%.2f %2s" above 100 in magnitude else "%.4f %2s".
std::wstring FormatTipLine(const std::wstring& name, float value, const std::wstring& unit);

class COSCTipCtrl : public Kit::CWindowWnd {
public:
    static constexpr ArgbColor kBackground = 0xFFF0FFFF;
    static constexpr ArgbColor kText = 0xFF000000;

    COSCTipCtrl();
    std::wstring GetWindowClassName() const override { return L"OSCTipWnd"; }

    // Fills the lines for the pointer (view pixels) over the plot; measure gives the widths.
    void BuildLines(std::span<CXAxis* const> xAxes, std::span<CYAxis* const> yAxes, RectF plot, int px, int py,
                    ICanvas& measure);
    // Draws the lines onto a canvas of the tooltip's size.
    void Render(ICanvas& canvas) const;
    // Renders with the raster canvas and presents the picture.
    void Repaint();
    // The size the view gives the window.
    Kit::POINT WantedSize() const;

    const std::vector<std::wstring>& Lines() const { return lines_; }
    float WidestLine() const { return widest_; }
    float LineHeight() const { return lineHeight_; }
    Font TipFont() const;

    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

private:
    std::vector<std::wstring> lines_;
    float widest_ = 0.0f;
    float lineHeight_ = 0.0f;
    int width_ = 100;
    int height_ = 50;
};

} // namespace Tessaryn::UI
