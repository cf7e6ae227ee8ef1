#pragma once
// The main window's small dialogs: the about box, the preferences dialog (language choice)
// with its confirmation box, and the two modeless boxes shown while a capture is awaited.
#include "core/DuiLibXMLWnd.h"

#include <functional>

namespace Tessaryn {

constexpr Kit::UINT WM_MAIN_STOP_ACQUISITION = 0x4C9;
constexpr Kit::UINT WM_WAIT_PROGRESS = 0x4CA;

class CDlgAbout : public CDuiLib_XMLWnd {
public:
    CDlgAbout() : CDuiLib_XMLWnd(L"UIXml/AboutUI.xml") {}
    void InitWindow() override;
    void OnOK(Kit::TNotifyUI& msg) { OnBtnOKClicked(msg); }
    void OnCancel(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }
    void OnCloseButton(Kit::TNotifyUI& msg) { OnBtnCloseClicked(msg); }
    DUI_DECLARE_MESSAGE_MAP(CDlgAbout)
};

class CDlgNotice : public CDuiLib_XMLWnd {
public:
    CDlgNotice() : CDuiLib_XMLWnd(L"UIXml/NoticeUI.xml") {}
    void InitWindow() override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;
    void SetNoticeInfo(std::wstring text);
    void OnOK(Kit::TNotifyUI& msg) { OnBtnOKClicked(msg); }
    void OnCancel(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }
    void OnCloseButton(Kit::TNotifyUI& msg) { OnBtnCloseClicked(msg); }

private:
    Kit::CControlUI* info_ = nullptr;
    DUI_DECLARE_MESSAGE_MAP(CDlgNotice)
};

// The language choice. OK with a changed choice asks the notice box; its OK writes the
// language and closes with 1 (the caller then restarts the program). A language file that
// cannot be written is reported and the dialog closes with 2 (no restart).
class CDlgLanguage : public CDuiLib_XMLWnd {
public:
    CDlgLanguage() : CDuiLib_XMLWnd(L"UIXml/DialogPreferences.xml") {}
    void InitWindow() override;
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;
    virtual void OnComboLanguageSelect(Kit::TNotifyUI& msg);
    void OnOK(Kit::TNotifyUI& msg) { OnBtnOKClicked(msg); }
    void OnCancel(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }
    void OnCloseButton(Kit::TNotifyUI& msg) { OnBtnCloseClicked(msg); }
    bool Changed() const { return changed_; }
    int OpenedIndex() const { return index_; }

private:
    int index_ = 0;
    bool changed_ = false;
    DUI_DECLARE_MESSAGE_MAP(CDlgLanguage)
};

class CDlgWait : public CDuiLib_XMLWnd {
public:
    CDlgWait() : CDuiLib_XMLWnd(L"UIXml/WaitUI.xml") {}
    void InitWindow() override;
    // The kit's own handling (size changes included).
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override
    {
        return WindowImplBase::HandleMessage(msg, wParam, lParam);
    }
};

// The digital mode's wait box: a progress bar and a stop button; a progress of 100 or more
// hides the bar and asks the owner to stop, once per capture (until the box is shown again or
// a lower progress starts the next one).
class CDlgDigitalWait : public CDuiLib_XMLWnd {
public:
    CDlgDigitalWait() : CDuiLib_XMLWnd(L"UIXml/DigitalSample.xml") {}
    void InitWindow() override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;
    void SetOwner(Kit::HWND owner) { owner_ = owner; }
    void OnBtnStopClicked(Kit::TNotifyUI& msg);
    int Progress() const;

private:
    Kit::CProgressUI* bar_ = nullptr;
    Kit::HWND owner_ = nullptr;
    bool stopAsked_ = false;
    DUI_DECLARE_MESSAGE_MAP(CDlgDigitalWait)
};

}  // namespace Tessaryn
