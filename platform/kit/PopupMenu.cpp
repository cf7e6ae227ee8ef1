/*
 * Builds a menu as a tree of plain values and turns the dialog runner's pick into a command id,
 * checking it against that tree first.
 */
#include "platform/kit/PopupMenu.h"

#include "platform/kit/Window.h"

namespace Kit {

// MF_POPUP is masked out, as Find would take such an item for a header and never match its id.
void CMenu::AppendMenu(UINT flags, UINT id, const std::wstring& text)
{
    items_.push_back(MenuItem{flags & ~MF_POPUP, id, text, {}});
}

void CMenu::AppendSubMenu(CMenu submenu, const std::wstring& text, UINT flags)
{
    items_.push_back(MenuItem{flags | MF_POPUP, 0, text, std::move(submenu.items_)});
}

namespace {

// Searches depth first, so of two items with the same id the earlier one is found.
const MenuItem* FindIn(const std::vector<MenuItem>& items, UINT id)
{
    for (const MenuItem& item : items) {
        if (item.flags & MF_POPUP) {
            if (const MenuItem* found = FindIn(item.children, id))
                return found;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

const MenuItem* CMenu::Find(UINT id) const { return FindIn(items_, id); }

UINT TrackPopupMenu(const CMenu& menu, UINT flags, POINT screenPoint, HWND owner)
{
    auto runner = GetDialogRunner();
    UINT id = runner ? runner->TrackPopupMenu(menu, screenPoint, owner) : 0;
    // Only a real, enabled command counts.
    const MenuItem* item = id ? menu.Find(id) : nullptr;
    if (!item || (item->flags & (MF_GRAYED | MF_DISABLED)))
        id = 0;
    // The caller handles the command itself; the owner gets no message.
    if (flags & TPM_RETURNCMD)
        return id;
    if (id)
        SendMessage(owner, WM_COMMAND, WPARAM(id), 0);
    return id ? 1 : 0;
}

}  // namespace Kit
