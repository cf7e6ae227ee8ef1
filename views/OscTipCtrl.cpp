/*
 * Turns a pointer position over the plot into padded text lines and paints them as a small
 * picture. BuildLines makes the lines through FormatTipLine and measures them, WantedSize derives
 * the window size from that, and Repaint renders at this size and presents the result. BuildLines
 * has to run first, since the later steps read what it stored.
 */
#include "views/OscTipCtrl.h"

#include "files/ViewLayoutCheck.h"
#include "platform/qt/RasterCanvas.h"
#include "views/Axis.h"

#include <charconv>
#include <cmath>

namespace Tessaryn::UI {

namespace {

std::wstring Fixed(double value, int decimals)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc{} ? std::wstring(buf, r.ptr) : std::wstring(L"nan");
}

} // namespace

std::wstring FormatTipLine(const std::wstring& name, float value, const std::wstring& unit)
{
    std::wstring unitField = unit;
    if (unitField.size() < 2) unitField.insert(0, 2 - unitField.size(), L' ');
    value += 0.0f; // no "-0.0000"
    const std::wstring valueText = Fixed(value, std::fabs(value) > 100.0f ? 2 : 4) + L" " + unitField;
    const std::wstring prefix = name + L" : ";
    // Signed, because a long name or value makes it negative, and then no padding goes in. Name
    // "A", value 1.5 and unit "V" give a prefix of 4 and a value text of 9 characters, so one
    // space fills the line to 14.
    const long fill = 14 - static_cast<long>(prefix.size()) - static_cast<long>(valueText.size());
    return prefix + std::wstring(fill > 0 ? static_cast<std::size_t>(fill) : 0u, L' ') + valueText;
}

COSCTipCtrl::COSCTipCtrl() = default;

Font COSCTipCtrl::TipFont() const
{
    Font f;
    f.family = L"DejaVu Sans Mono"; // the lines are padded with spaces: a fixed pitch keeps them aligned
    f.pixelSize = 13.0f;
    return f;
}

void COSCTipCtrl::BuildLines(std::span<CXAxis* const> xs, std::span<CYAxis* const> ys, RectF plot, int px, int py,
                             ICanvas& measure)
{
    lines_.clear();
    if (!xs.empty() && xs.front() && plot.w > 0.0f) {
        CXAxis& x = *xs.front();
        const float lo = x.scaledLow, hi = x.scaledHigh;
        // The pointer's fraction of the plot width, laid over the axis span: for -5 to 5, plot.x
        // 50, width 200 and px 100 it is -5 + 10 * 0.25 = -2.5.
        const float value = lo + std::fabs(hi - lo) * (static_cast<float>(px) - plot.x) / plot.w;
        lines_.push_back(FormatTipLine(x.GetSourceName(), value, x.GetDisplayUnit()));
    }
    for (CYAxis* y : ys) {
        if (!y || !y->visible || y->viewKind == VIEW_KIND_LOGIC) continue;
        // The value the trace mapping puts at the pointer (window shift and frozen window included).
        const float v = y->PixelToValue(static_cast<float>(py) - plot.y, plot.h) *
                        static_cast<float>(std::pow(10.0, static_cast<double>(y->displayExponent)));
        // With an exponent of 3, an axis value of 0.25 arrives here as 250 and prints with two
        // decimals.
        lines_.push_back(FormatTipLine(y->GetSourceName(), v, y->GetDisplayUnit()));
    }
    if (lines_.empty()) return;
    const std::wstring* longest = &lines_.front();
    // At a fixed pitch the line with the most characters is the widest, so one measurement is
    // enough.
    for (const auto& l : lines_)
        if (l.size() >= longest->size()) longest = &l;
    const SizeF size = measure.MeasureText(*longest, TipFont());
    // The width only grows, so the tip keeps its width when later lines are shorter; the height
    // follows the latest measurement.
    if (size.w > widest_) widest_ = size.w;
    lineHeight_ = size.h;
}

Kit::POINT COSCTipCtrl::WantedSize() const
{
    // Adding 1 before the cast keeps a fractional size from being cut short: 90.4 gives 91.
    return Kit::POINT{static_cast<int>(widest_ + 1.0f),
                      static_cast<int>(lineHeight_ * static_cast<float>(lines_.size()) + 1.0f)};
}

void COSCTipCtrl::Render(ICanvas& canvas) const
{
    canvas.FillRectangle(kBackground, RectF{0, 0, static_cast<float>(canvas.Width()), static_cast<float>(canvas.Height())});
    float y = 0.0f;
    for (const auto& line : lines_) {
        canvas.DrawText(line, TipFont(), kText, RectF{0, y, static_cast<float>(canvas.Width()), lineHeight_ + 2});
        y += lineHeight_;
    }
}

void COSCTipCtrl::Repaint()
{
    const Kit::POINT size = WantedSize();
    const int w = size.x > 0 ? size.x : width_, h = size.y > 0 ? size.y : height_;
    QtKit::RasterCanvas canvas(w, h, kBackground);
    Render(canvas);
    Present(canvas.ToArgbImage());
}

Kit::LRESULT COSCTipCtrl::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    if (msg == Kit::WM_SIZE) {
        width_ = Kit::GET_X_LPARAM(lParam);
        height_ = Kit::GET_Y_LPARAM(lParam);
        return 0;
    }
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

} // namespace Tessaryn::UI
