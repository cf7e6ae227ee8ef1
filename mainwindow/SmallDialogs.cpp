/*
 * Fills the about, notice, preferences and wait boxes with the configured prompt texts and carries
 * out what their buttons and messages ask for. InitWindow looks controls up by name and gives them
 * the text of a numbered key. The language dialog remembers the stored choice, compares later
 * selections with it and, on OK, runs the notice box modally before a new choice is stored. The
 * digital wait box is driven by progress messages and sends stop requests to the window given to
 * SetOwner.
 */
#include "mainwindow/SmallDialogs.h"

#include "core/ResourceConfig.h"

namespace Tessaryn {

namespace {

const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

// A control the layout does not have is skipped, so a name that differs from the XML shows up as a
// missing text, not as an error.
void SetText(Kit::WindowImplBase& w, const wchar_t* name, int key)
{
    if (Kit::CControlUI* c = w.FindControl(name))
        c->SetText(Text(key));
}

void SetTip(Kit::WindowImplBase& w, const wchar_t* name, int key)
{
    if (Kit::CControlUI* c = w.FindControl(name))
        c->SetToolTip(Text(key));
}

}  // namespace

// ---- about

DUI_BEGIN_MESSAGE_MAP(CDlgAbout, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnOK)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnCancel)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnCloseButton)
DUI_END_MESSAGE_MAP()

void CDlgAbout::InitWindow()
{
    const CResourceConfig& config = GetResourceConfig();
    SetText(*this, L"LabelInfo1", 2000);
    SetText(*this, L"LabelInfo2", 2001);
    SetText(*this, L"LabelInfo3", 2002);
    SetText(*this, L"LabelInfo4", 2004);
    if (Kit::CControlUI* c = FindControl(L"LabelInfo5"))
        c->SetText(Text(2005) + L" : " + config.GetFwVersion());
    if (Kit::CControlUI* c = FindControl(L"LabelInfo6"))
        c->SetText(Text(2006) + L" : " + config.GetSoftVersion());
    SetText(*this, L"Labelabout", 1364);
    SetText(*this, L"LabelInfo", 2003);
    SetText(*this, L"btnOK", 1450);
    SetTip(*this, L"btnOK", 1450);
    SetTip(*this, L"btnClose", 1003);
}

// ---- notice

DUI_BEGIN_MESSAGE_MAP(CDlgNotice, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnOK)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnCancel)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnCloseButton)
DUI_END_MESSAGE_MAP()

void CDlgNotice::InitWindow()
{
    SetText(*this, L"LabelNoticeTitle", 1850);
    SetText(*this, L"btnCancel", 1451);
    SetTip(*this, L"btnCancel", 1451);
    SetText(*this, L"btnOK", 1450);
    SetTip(*this, L"btnOK", 1450);
    // info_ is null until this has run, so SetNoticeInfo drops a text given to it earlier.
    info_ = FindControl(L"LabelShowNoticeInfo");
}

Kit::LRESULT CDlgNotice::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    // By default a double click on the title bar maximises a window; swallowing the message here
    // prevents that.
    if (msg == Kit::WM_NCLBUTTONDBLCLK)
        return 0;
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}

void CDlgNotice::SetNoticeInfo(std::wstring text)
{
    if (info_)
        info_->SetText(text);
}

// ---- preferences

DUI_BEGIN_MESSAGE_MAP(CDlgLanguage, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnOK)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnCancel)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnCloseButton)
DUI_ON_ITEMSELECT_CTRNAME(L"comboSelectLanguage", OnComboLanguageSelect)
DUI_END_MESSAGE_MAP()

void CDlgLanguage::InitWindow()
{
    SetText(*this, L"LabelPreferences", 1345);
    SetText(*this, L"LabelSelectLanguage", 1841);
    index_ = 0;
    // Read before the list is set: index_ is both the item to select and the value that later
    // selections are compared with.
    GetResourceConfig().GetLanguageIndex(index_);
    if (auto* combo = FindControlAs<Kit::CComboUI>(L"comboSelectLanguage"))
        combo->SelectItem(index_, false, false);
    // Cleared after SelectItem, so that showing the stored language does not count as a change by
    // the user.
    changed_ = false;
    SetTip(*this, L"btnClose", 1003);
    SetText(*this, L"btnOK", 1450);
    SetTip(*this, L"btnOK", 1450);
    SetText(*this, L"btnCancel", 1451);
    SetTip(*this, L"btnCancel", 1451);
}

void CDlgLanguage::OnComboLanguageSelect(Kit::TNotifyUI&)
{
    auto* combo = FindControlAs<Kit::CComboUI>(L"comboSelectLanguage");
    // Compared with the opening index, not with the previous pick: opened at 1, choosing 2 sets
    // the flag and going back to 1 clears it.
    changed_ = combo && combo->GetCurSel() != index_;
}

void CDlgLanguage::OnBtnOKClicked(Kit::TNotifyUI&)
{
    if (!changed_) {
        Close(Kit::IDCANCEL);
        return;
    }
    CDlgNotice notice;
    notice.Create(GetHWND(), L"DUIDiaalogNotice", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    notice.CenterWindow();
    // The text can be set only once the box is created, because its label is looked up in
    // InitWindow.
    notice.SetNoticeInfo(Text(1851));
    const int answer = notice.ShowModal();
    notice.DestroyWindow();
    if (answer != Kit::IDOK) {
        Close(Kit::IDCANCEL);
        return;
    }
    auto* combo = FindControlAs<Kit::CComboUI>(L"comboSelectLanguage");
    // Without the list the opening index is stored again.
    const int chosen = combo ? combo->GetCurSel() : index_;
    // A language that cannot be stored would only restart into the same language.
    if (!GetResourceConfig().SetLanguageIndex(chosen)) {
        Kit::MessageBox(GetHWND(), Text(1852), L"Tessaryn", Kit::MB_OK | Kit::MB_ICONWARNING);
        Close(Kit::IDCANCEL);
        return;
    }
    Close(Kit::IDOK);
}

// ---- wait boxes

void CDlgWait::InitWindow() { SetText(*this, L"WaitText", 2100); }

DUI_BEGIN_MESSAGE_MAP(CDlgDigitalWait, WindowImplBase)
DUI_ON_CLICK_CTRNAME(L"btnStop", OnBtnStopClicked)
DUI_END_MESSAGE_MAP()

void CDlgDigitalWait::InitWindow()
{
    SetText(*this, L"WaitText", 2100);
    bar_ = FindControlAs<Kit::CProgressUI>(L"ProgessData");
    if (bar_) {
        bar_->SetValue(0);
        bar_->SetVisible(true);
    }
}

Kit::LRESULT CDlgDigitalWait::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    // The percentage travels in wParam. A run of 40, 100, 100, 30, 100 posts two stops: one at the
    // first 100 and one at the last, because 30 clears the flag in between.
    if (msg == WM_WAIT_PROGRESS) {
        const int percent = int(wParam);
        if (bar_)
            bar_->SetValue(percent);
        if (percent >= 100) {
            if (bar_)
                bar_->SetVisible(false);
            // One stop per capture: the frames that follow a full one report 100 as well.
            if (!stopAsked_)
                Kit::PostMessage(owner_, WM_MAIN_STOP_ACQUISITION, 0, 0);
            stopAsked_ = true;
        } else {
            stopAsked_ = false;  // a new capture is filling
        }
        return 0;
    }
    // wParam is nonzero when the window is being shown, so hiding the box leaves stopAsked_ as it
    // is. The base class still gets the message.
    if (msg == Kit::WM_SHOWWINDOW) {
        if (bar_)
            bar_->SetVisible(true);
        if (wParam)
            stopAsked_ = false;
    }
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}

// SendMessage returns only after the owner has handled the stop, whereas the automatic stop is
// posted and does not hold up the progress message.
void CDlgDigitalWait::OnBtnStopClicked(Kit::TNotifyUI&) { Kit::SendMessage(owner_, WM_MAIN_STOP_ACQUISITION, 0, 0); }

int CDlgDigitalWait::Progress() const { return bar_ ? bar_->GetValue() : 0; }

}  // namespace Tessaryn
