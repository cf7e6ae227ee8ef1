#pragma once
// Native popup (context) menus with command ids, as views show on a right click. The dialog
// runner shows the menu and tells which command was picked; the pick reaches the owner window
// as WM_COMMAND, or is returned to the caller.
#include "platform/kit/KitTypes.h"

#include <string>
#include <vector>

namespace Kit {

constexpr UINT WM_COMMAND = 0x0111;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT TPM_RETURNCMD = 0x0100;

struct MenuItem {
    UINT flags = MF_STRING;
    UINT id = 0;
    std::wstring text;
    std::vector<MenuItem> children;  // MF_POPUP
};

class CMenu {
public:
    void AppendMenu(UINT flags, UINT id = 0, const std::wstring& text = L"");
    void AppendSubMenu(CMenu submenu, const std::wstring& text, UINT flags = 0);
    const std::vector<MenuItem>& Items() const { return items_; }
    bool IsEmpty() const { return items_.empty(); }
    // The item with the id anywhere in the menu, or nullptr.
    const MenuItem* Find(UINT id) const;

private:
    std::vector<MenuItem> items_;
};

// Shows the menu at the screen point. With TPM_RETURNCMD returns the picked command id (0: none);
// otherwise sends WM_COMMAND (id, 0) to the owner and returns whether something was picked.
// Disabled and grayed items and submenu headers cannot be picked.
UINT TrackPopupMenu(const CMenu& menu, UINT flags, POINT screenPoint, HWND owner);

}  // namespace Kit
