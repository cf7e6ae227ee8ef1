/*
 * Parses typed text into a cursor number and wraps the edit field that holds it. Return in the
 * field only notifies the owner window, which can then fetch the value with GetNumber.
 */
#include "views/RulerEdit.h"

#include "views/ViewMessages.h"

#include <climits>
#include <cwctype>

namespace Tessaryn::UI {

int ParseRulerNumber(const std::wstring& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // The wider type can hold INT_MAX + 1, the cap in the loop, so that "-2147483648" still
    // negates to INT_MIN.
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1; // saturate
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

DUI_BEGIN_MESSAGE_MAP(CRulerEdit, CDuiLib_XMLWnd)
DUI_ON_TEXTCHANGED_CTRNAME(L"RulerEdit", OnTextChanged)
DUI_ON_RETURN_CTRNAME(L"RulerEdit", OnReturn)
DUI_END_MESSAGE_MAP()

CRulerEdit::CRulerEdit() : CDuiLib_XMLWnd(L"UIXml/RulerEdit.xml") {}

// Until this has run the field pointer is null: SetNumber does nothing and GetNumber returns 0.
void CRulerEdit::InitWindow() { edit_ = FindControl(L"RulerEdit"); }

void CRulerEdit::SetNumber(int number)
{
    if (edit_) edit_->SetText(std::to_wstring(number));
}

int CRulerEdit::GetNumber() const { return edit_ ? ParseRulerNumber(edit_->GetText()) : 0; }

void CRulerEdit::OnReturn(Kit::TNotifyUI&)
{
    if (owner_) Kit::PostMessage(owner_, WM_VIEW_RULER_EDITED, 0, 0);
}

} // namespace Tessaryn::UI
