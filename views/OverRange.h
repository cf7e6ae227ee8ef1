#pragma once
// The over-range flag of one channel: a small badge whose look is all in its layout. A view
// keeps four, one per channel A-D, and shows a channel's flag beside its Y axis while the
// channel's frame leaves the range (clipped at the converter, or beyond the axis).
#include "core/DuiLibXMLWnd.h"
#include "views/Axis.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace Tessaryn::UI {

class COverRange : public CDuiLib_XMLWnd {
public:
    COverRange() : CDuiLib_XMLWnd(L"UIXml/OverRange.xml") {}
    void InitWindow() override {}
};

using OverRangeFlags = std::array<std::unique_ptr<COverRange>, 4>;

// The four flags as hidden children of the view's window.
inline void CreateOverRangeFlags(Kit::HWND view, OverRangeFlags& flags)
{
    for (std::size_t i = 0; i < flags.size(); ++i) {
        flags[i] = std::make_unique<COverRange>();
        flags[i]->Create(view, L"OverRange" + std::wstring(1, wchar_t(L'A' + i)), Kit::WS_CHILD,
                         Kit::WS_EX_WINDOWEDGE);
        flags[i]->ShowWindow(false, false);
    }
}

// Shows the flag 5 pixels right of and 20 below the top-left corner of its axis's label
// strip (without activating or resizing it), or hides it (GUI thread).
inline void PlaceOverRangeFlag(COverRange* flag, const CYAxis* axis, bool show)
{
    if (!flag || !flag->GetHWND()) {
        return;
    }
    if (show && axis) {
        const Kit::POINT size = flag->GetPaintManager().GetInitSize();
        const int x = int(axis->labelStrip.x + 5), y = int(axis->labelStrip.y + 20);
        flag->MoveWindow(Kit::RECT{x, y, x + std::max(size.x, 1), y + std::max(size.y, 1)});
        if (!flag->IsWindowVisible()) flag->ShowWindow(true, false);
    } else if (flag->IsWindowVisible()) {
        flag->ShowWindow(false, false);
    }
}

} // namespace Tessaryn::UI
