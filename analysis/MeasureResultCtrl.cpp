/*
 * Shows the measurement results in a list inside an XML-described window that is created lazily,
 * by the first call that needs it on the GUI thread. The list pointer is set once that window
 * initialises; until then the row calls do nothing or answer with an empty text, -1 or 0. Button
 * clicks and left button releases are posted to the owner window, which has to act on them, since
 * the panel itself swaps just its minimise and restore buttons.
 */
#include "analysis/MeasureResultCtrl.h"

#include "core/DialogTexts.h"
#include "platform/kit/MessageDispatcher.h"

namespace Tessaryn {

DUI_BEGIN_MESSAGE_MAP(CMeasureResultCtrl, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnMeasureListMin", OnMinimise)
DUI_ON_CLICK_CTRNAME(L"btnMeasureListMax", OnClosePanel)
DUI_ON_CLICK_CTRNAME(L"btnMeasureListRestore", OnRestore)
DUI_END_MESSAGE_MAP()

CMeasureResultCtrl::CMeasureResultCtrl() : CDuiLib_XMLWnd(L"UIXml/MeasureResultUI.xml") {}

CMeasureResultCtrl::~CMeasureResultCtrl()
{
    if (list_) {
        // Keep the fixed title row, drop the measurement rows.
        while (list_->GetCount() > 1)
            list_->RemoveAt(list_->GetCount() - 1);
    }
    // Cleared before the window is destroyed, so a row call made while it closes finds no list
    // instead of a control that is going away.
    list_ = nullptr;
    if (GetHWND())
        DestroyWindow();
}

void CMeasureResultCtrl::CreatePanel()
{
    // The owner has to be set before this runs, because it decides between a child and a top-level
    // window. The 1 by 1 size is a placeholder until Move.
    if (!GetHWND())
        Create(owner_, L"DUIDialogMeasureResult", owner_ ? Kit::WS_CHILD : 0, Kit::WS_EX_WINDOWEDGE, 0, 0, 1, 1);
}

void CMeasureResultCtrl::EnsureWindow()
{
    // On another thread no window is created, so callers test the handle or the list again after
    // this call.
    if (!GetHWND() && Kit::MessageDispatcher::Instance().IsGuiThread())
        CreatePanel();
}

void CMeasureResultCtrl::InitWindow()
{
    list_ = FindControlAs<Kit::CListUI>(L"listMeasure");
    auto set = [this](const wchar_t* name, int key) { SetControlPromptText(*this, name, key); };
    set(L"Result", 1409);
    set(L"ListChannel", 1122);
    set(L"ListName", 1801);
    set(L"ListSpan", 1802);
    set(L"ListValue", 1803);
    set(L"ListMin", 1411);
    set(L"ListMax", 1410);
    set(L"ListAverage", 1804);
    set(L"ListDeviation", 1413);
    set(L"ListSamplingCount", 1805);
    SetControlPromptTip(*this, L"btnMeasureListMin", 1806);
    SetControlPromptTip(*this, L"btnMeasureListRestore", 1002);
}

Kit::LRESULT CMeasureResultCtrl::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    // Posted rather than sent, so the owner reacts after this handler; the base class still gets
    // the release and can finish a button click.
    if (msg == Kit::WM_LBUTTONUP && owner_)
        Kit::PostMessage(owner_, WM_PANEL_OWNER_MOUSEUP, wParam, lParam);
    return CDuiLib_XMLWnd::HandleMessage(msg, wParam, lParam);
}

void CMeasureResultCtrl::ShowMinimised(bool minimised)
{
    if (Kit::CControlUI* c = FindControl(L"btnMeasureListMin"))
        c->SetVisible(!minimised);
    if (Kit::CControlUI* c = FindControl(L"btnMeasureListRestore"))
        c->SetVisible(minimised);
    if (owner_)
        Kit::PostMessage(owner_, minimised ? WM_PANEL_MINIMISE_REQUEST : WM_PANEL_RESTORE_REQUEST, 0, 1);
}

void CMeasureResultCtrl::OnMinimise(Kit::TNotifyUI&) { ShowMinimised(true); }

void CMeasureResultCtrl::OnClosePanel(Kit::TNotifyUI&)
{
    if (owner_)
        Kit::PostMessage(owner_, WM_PANEL_CLOSE_REQUEST, 0, 1);
}

void CMeasureResultCtrl::OnRestore(Kit::TNotifyUI&) { ShowMinimised(false); }

void CMeasureResultCtrl::AppendRow()
{
    EnsureWindow();
    if (list_)
        list_->AddRow();
}

std::wstring CMeasureResultCtrl::GetCellText(int row, int column) const
{
    if (!list_ || row < 0 || row >= list_->GetCount())
        return L"";
    const Kit::CListTextElementUI* r = list_->GetRow(row);
    return r ? r->GetText(column) : L"";
}

void CMeasureResultCtrl::Show(bool show)
{
    EnsureWindow();
    if (GetHWND())
        ShowWindow(show, false);
}

void CMeasureResultCtrl::Move(Kit::RECT rc)
{
    EnsureWindow();
    if (GetHWND())
        MoveWindow(rc);
}

int CMeasureResultCtrl::GetCurSel() const { return list_ ? list_->GetCurSel() : -1; }

int CMeasureResultCtrl::GetCount() const { return list_ ? list_->GetCount() : 0; }

void CMeasureResultCtrl::SelectItem(int row)
{
    if (list_)
        list_->SelectItem(row);
}

bool CMeasureResultCtrl::RemoveAt(int row)
{
    // The title row stays.
    return list_ && row >= 1 && list_->RemoveAt(row);
}

void CMeasureResultCtrl::SetText(int row, int textIndex, const std::wstring& text)
{
    // Text index 6 is column 2; an index such as 7, which is no multiple of 3, is ignored.
    if (!list_ || textIndex < 0 || textIndex % 3 != 0)
        return;
    if (Kit::CListTextElementUI* r = list_->GetRow(row))
        r->SetText(textIndex / 3, text);
}

}  // namespace Tessaryn
