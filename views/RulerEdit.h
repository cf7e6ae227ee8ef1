#pragma once
// The one-field box in which the user types a phase cursor's degree number; Enter posts
// WM_VIEW_RULER_EDITED to the owner view, which reads the number.
#include "core/DuiLibXMLWnd.h"

#include <string>

namespace Tessaryn::UI {

// Leading white space and one sign, then digits up to the first other character; no digits
// give 0; values beyond the int range saturate.
int ParseRulerNumber(const std::wstring& text);

class CRulerEdit : public CDuiLib_XMLWnd {
public:
    CRulerEdit();
    void InitWindow() override;
    void SetNumber(int number);
    int GetNumber() const;
    void SetOwnerWindow(Kit::HWND owner) { owner_ = owner; }
    Kit::CControlUI* Edit() const { return edit_; }

    void OnTextChanged(Kit::TNotifyUI& msg) {}
    void OnReturn(Kit::TNotifyUI& msg);

private:
    Kit::CControlUI* edit_ = nullptr;
    Kit::HWND owner_ = nullptr;

    DUI_DECLARE_MESSAGE_MAP(CRulerEdit)
};

} // namespace Tessaryn::UI
