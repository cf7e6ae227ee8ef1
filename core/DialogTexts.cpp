/*
 * Fills dialog controls: one helper appends padded label entries to a combo, the other two find a
 * control by name and give it the language text of a key.
 */
#include "core/DialogTexts.h"

#include "core/ResourceConfig.h"

#include <memory>

namespace Tessaryn {

int AddComboTextItem(Kit::CComboUI* combo, const std::wstring& text)
{
    if (!combo)
        return -1;
    auto item = std::make_unique<Kit::CListLabelElementUI>();
    item->SetAttribute(L"textpadding", L"3,0,0,0");
    item->SetText(text);
    if (!combo->Add(std::move(item)))
        return -1;
    // The new entry is the last one, so the first entry added to an empty combo gives 0.
    return combo->GetCount() - 1;
}

void SetControlPromptText(const Kit::WindowImplBase& window, const wchar_t* name, int key)
{
    if (Kit::CControlUI* c = window.FindControl(name))
        c->SetText(GetResourceConfig().GetPromptText(key));
}

void SetControlPromptTip(const Kit::WindowImplBase& window, const wchar_t* name, int key)
{
    if (Kit::CControlUI* c = window.FindControl(name))
        c->SetToolTip(GetResourceConfig().GetPromptText(key));
}

}  // namespace Tessaryn
