/*
 * Runs the caption buttons of the zoom window and embeds the borrowed overview in its layout.
 * Building the layout yields a host control, and initialising then creates the overview's window
 * if needed, attaches it to that host and sends it its size. Minimise and restore share the
 * collapsed flag and the remembered height, so a collapsed window can grow back. Closing only
 * hides this window and leaves the frame reset to the overview.
 */
#include "views/ZoomWindow.h"

#include "core/ResourceConfig.h"
#include "views/ViewMessages.h"
#include "views/ZoomOverview.h"

namespace Tessaryn::UI {

DUI_BEGIN_MESSAGE_MAP(CZoomWnd, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnMin", OnBtnMinClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCloseClicked)
DUI_ON_CLICK_CTRNAME(L"btnRestore", OnBtnRestoreClicked)
DUI_END_MESSAGE_MAP()

CZoomWnd::CZoomWnd(CZoomWaveView& overview) : CDuiLib_XMLWnd(L"UIXml/ZoomWindow.xml"), overview_(overview) {}

CZoomWnd::~CZoomWnd()
{
    // Only the window handle is destroyed here; the overview object belongs to the view and lives
    // on.
    if (overview_.GetHWND()) {
        overview_.DestroyWindow();
    }
}

std::unique_ptr<Kit::CControlUI> CZoomWnd::CreateControl(const std::wstring& className)
{
    std::wstring lower;
    for (wchar_t c : className) {
        lower.push_back(static_cast<wchar_t>(towlower(c)));
    }
    if (lower == L"zoomwnd") {
        auto host = std::make_unique<CDuiLib_WndUI>();
        // The caller owns the control; host_ is a plain pointer kept for attaching, hiding and
        // showing it later.
        host_ = host.get();
        return host;
    }
    return CDuiLib_XMLWnd::CreateControl(className);
}

void CZoomWnd::InitWindow()
{
    const CResourceConfig& texts = GetResourceConfig();
    if (auto* label = FindControl(L"LabelZoomWatch")) {
        label->SetText(texts.GetPromptText(1500));
    }
    if (auto* button = FindControl(L"btnMin")) {
        button->SetToolTip(texts.GetPromptText(1806));
    }
    if (auto* button = FindControl(L"btnRestore")) {
        button->SetToolTip(texts.GetPromptText(1002));
        button->SetVisible(false);
    }
    if (auto* button = FindControl(L"btnClose")) {
        button->SetToolTip(texts.GetPromptText(1003));
    }
    if (!overview_.GetHWND()) {
        overview_.Create(GetHWND(), L"ZoomWnd", Kit::WS_CHILD | Kit::WS_VISIBLE, 0, 0, 0, kOverviewWidth,
                         kOverviewHeight);
    }
    overview_.SetWindowText(texts.GetPromptText(1500));
    if (host_) {
        host_->Attach(overview_.GetHWND());
    }
    // Sent rather than posted, so the overview has handled its size before InitWindow returns.
    overview_.SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(kOverviewWidth, kOverviewHeight));
}

Kit::LRESULT CZoomWnd::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    if (msg == Kit::WM_MOVE) {
        overview_.DrawFrame();
    } else if (msg == Kit::WM_NCLBUTTONDBLCLK) {
        // Swallowed before the base class sees it, so a double click on the caption does not
        // maximise the window.
        return 0;
    }
    return CDuiLib_XMLWnd::HandleMessage(msg, wParam, lParam);
}

void CZoomWnd::OnBtnCloseClicked(Kit::TNotifyUI&)
{
    if (auto* button = FindControl(L"btnMin")) button->SetVisible(true);
    if (auto* button = FindControl(L"btnRestore")) button->SetVisible(false);
    // Expanding before hiding means the next show starts at full height with the overview visible.
    if (minimised_) {
        Kit::TNotifyUI none;
        OnBtnRestoreClicked(none);
    }
    ShowWindow(false, false);
    // The overview resets the frame and tells the view.
    overview_.PostMessage(Kit::WM_CLOSE, 0, 0);
}

void CZoomWnd::OnBtnMinClicked(Kit::TNotifyUI&)
{
    if (auto* button = FindControl(L"btnMin")) button->SetVisible(false);
    if (auto* button = FindControl(L"btnRestore")) button->SetVisible(true);
    if (minimised_) {
        return;
    }
    // Collapsed to the caption row, keeping its top-left corner.
    Kit::RECT rc = GetWindowRect();
    // A height no greater than the caption row is not stored, since restoring to it would leave
    // the window collapsed.
    restoredHeight_ = rc.Height() > kCaptionHeight ? rc.Height() : restoredHeight_;
    minimised_ = true;
    if (host_) host_->SetVisible(false);
    MoveWindow(Kit::RECT{rc.left, rc.top, rc.right, rc.top + kCaptionHeight});
}

void CZoomWnd::OnBtnRestoreClicked(Kit::TNotifyUI&)
{
    if (auto* button = FindControl(L"btnMin")) button->SetVisible(true);
    if (auto* button = FindControl(L"btnRestore")) button->SetVisible(false);
    if (minimised_) {
        minimised_ = false;
        Kit::RECT rc = GetWindowRect();
        if (host_) host_->SetVisible(true);
        // The corner is read afresh: collapsed at top 100 and dragged to top 300, the window
        // expands downwards from 300.
        MoveWindow(Kit::RECT{rc.left, rc.top, rc.right, rc.top + restoredHeight_});
    }
    if (GetParentHWND()) {
        Kit::PostMessage(GetParentHWND(), WM_VIEW_FIT_ZOOM, 0, 0);
    }
}

} // namespace Tessaryn::UI
