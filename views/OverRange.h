#pragma once
// The over-range flag of one channel: a small badge whose look is all in its layout.
#include "core/DuiLibXMLWnd.h"

namespace Tessaryn::UI {

class COverRange : public CDuiLib_XMLWnd {
public:
    COverRange() : CDuiLib_XMLWnd(L"UIXml/OverRange.xml") {}
    void InitWindow() override {}
};

} // namespace Tessaryn::UI
