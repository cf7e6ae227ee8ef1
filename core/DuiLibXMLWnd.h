#pragma once
// The base of every dialog and small window: an XML window of the skin folder "ZD350Skin" whose
// Enter and Escape press the default and cancel buttons of a modal dialog (and do nothing
// anywhere else), with the standard OK / Cancel / Close / Help handlers. Also the
// popup menu of the main window's menu bar and the control that hosts a native child window.
#include "platform/kit/Window.h"

#include <string>

namespace Tessaryn {

class CResourceConfig;

constexpr Kit::UINT WM_HOSTED_WINDOW_MOVED = Kit::WM_USER + 103;

class CDuiLib_XMLWnd : public Kit::WindowImplBase {
public:
    // Layout elements with a "prompt" number take their text from the language table.
    explicit CDuiLib_XMLWnd(std::wstring skinFile = L"");

    std::wstring GetWindowClassName() const override { return L"XMLWnd"; }
    std::wstring GetSkinFolder() const override { return L"ZD350Skin"; }
    std::wstring GetSkinFile() const override { return skinFile_; }

    virtual void OnBtnOKClicked(Kit::TNotifyUI& msg) { Close(Kit::IDOK); }
    virtual void OnBtnCancelClicked(Kit::TNotifyUI& msg) { Close(Kit::IDCANCEL); }
    virtual void OnBtnCloseClicked(Kit::TNotifyUI& msg) { Close(Kit::IDCLOSE); }
    virtual void OnBtnHelpClicked(Kit::TNotifyUI& msg) {}

    // Enter and Escape stop here: in a modal dialog they press its default or cancel button,
    // elsewhere they do nothing.
    Kit::LRESULT MessageHandler(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam, bool& handled) override;
    // Size changes and title-bar double clicks are ignored (no re-layout, no maximise).
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;
    // "WndHost" elements of the layouts become CDuiLib_WndUI.
    std::unique_ptr<Kit::CControlUI> CreateControl(const std::wstring& className) override;

protected:
    void SetSkinFile(std::wstring file) { skinFile_ = std::move(file); }

private:
    std::wstring skinFile_;

    DUI_DECLARE_MESSAGE_MAP(CDuiLib_XMLWnd)
};

// Builds a kit event of the type with the control as sender and the current tick count and
// delivers it to the control; nothing when the control is missing.
void SendControlEvent(Kit::CControlUI* control, int type);

// A popup menu of the menu bar, built from a menu layout; its item texts come from the language
// table. Clicking an item hides the menu and hands the click on to the owner's paint manager.
class CDuiLib_MenuWnd : public Kit::WindowImplBase {
public:
    // The item texts come from the given configuration, by default the process-wide one.
    CDuiLib_MenuWnd(std::wstring layout, Kit::CPaintManagerUI* ownerManager, const CResourceConfig* texts = nullptr);

    std::wstring GetWindowClassName() const override { return L"XMLWnd"; }
    std::wstring GetSkinFolder() const override { return L"ZD350Skin"; }
    std::wstring GetSkinFile() const override { return layout_; }

    virtual void OnBtnOKClicked(Kit::TNotifyUI&) { Close(Kit::IDOK); }
    virtual void OnBtnCancelClicked(Kit::TNotifyUI&) { Close(Kit::IDCANCEL); }
    virtual void OnBtnCloseClicked(Kit::TNotifyUI&) { Close(Kit::IDCLOSE); }
    virtual void EnableItem(const std::wstring& name, bool enabled);

    // Creates the menu owned by the owner window at the point (owner's client coordinates).
    void Popup(Kit::POINT point, Kit::CControlUI* ownerControl, Kit::HWND ownerWindow);
    void InitWindow() override;
    void Notify(Kit::TNotifyUI& msg) override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;
    void OnKillFocus();

    void SetKeepOpen(bool keep) { keepOpen_ = keep; }
    void SetShadow(bool shadow) { shadow_ = shadow; }
    void SetConnected(bool connected) { connected_ = connected; }
    bool IsInitialised() const { return initialised_; }
    Kit::CControlUI* GetOwnerControl() const { return ownerControl_; }

private:
    std::wstring layout_;
    Kit::CPaintManagerUI* ownerManager_;
    const CResourceConfig* texts_;
    Kit::CControlUI* ownerControl_ = nullptr;
    bool keepOpen_ = false;
    bool shadow_ = false;
    bool connected_ = false;
    bool initialised_ = false;
};

// The prompt keys of each menu layout's items (exact layout path, double slash included).
struct MenuItemText {
    const wchar_t* name;
    int promptKey;
};
const std::vector<MenuItemText>* MenuItemsOfLayout(const std::wstring& layout);

// A layout control that hosts a native child window (a view) and keeps it on its rectangle.
class CDuiLib_WndUI : public Kit::CWndHostUI {
protected:
    void OnHostedMoved(Kit::RECT rc) override;
};

}  // namespace Tessaryn
