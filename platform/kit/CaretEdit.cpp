#include "platform/kit/CaretEdit.h"

#include <algorithm>

namespace Kit {

void CCaretEditUI::GetSel(long& start, long& end) const
{
    std::lock_guard lock(lock_);
    start = start_;
    end = end_;
}

void CCaretEditUI::SetSel(long start, long end)
{
    const long length = static_cast<long>(GetText().size());
    std::lock_guard lock(lock_);
    end_ = end < 0 ? length : std::clamp(end, 0L, length);
    start_ = std::clamp(start, 0L, end_);
}

void CCaretEditUI::SetFocus()
{
    std::lock_guard lock(lock_);
    focused_ = true;
}

bool CCaretEditUI::IsFocused() const
{
    std::lock_guard lock(lock_);
    return focused_;
}

void CCaretEditUI::SetText(const std::wstring& text)
{
    CEditUI::SetText(text);
    const long length = static_cast<long>(text.size());
    std::lock_guard lock(lock_);
    end_ = std::min(end_, length);
    start_ = std::min(start_, end_);
}

std::unique_ptr<CControlUI> CreateCaretEditControl(const std::wstring& className)
{
    if (className == L"RichEdit")
        return std::make_unique<CCaretEditUI>();
    return nullptr;
}

}  // namespace Kit
