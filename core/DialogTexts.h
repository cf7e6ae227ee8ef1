#pragma once
// Small helpers the dialogs fill their controls with: combo text entries and language texts
// of named controls.
#include "platform/kit/Controls.h"
#include "platform/kit/Window.h"

#include <string>

namespace Tessaryn {

// Appends a list label element with the attribute "textpadding" = "3,0,0,0" and the text to
// the combo; returns its position, -1 without a combo.
int AddComboTextItem(Kit::CComboUI* combo, const std::wstring& text);

// The language text of the key as the named control's text or tooltip; nothing when the
// window has no such control.
void SetControlPromptText(const Kit::WindowImplBase& window, const wchar_t* name, int key);
void SetControlPromptTip(const Kit::WindowImplBase& window, const wchar_t* name, int key);

}  // namespace Tessaryn
