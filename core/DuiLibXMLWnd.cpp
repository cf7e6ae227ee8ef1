/*
 * Implements the skin-based window base, the menu bar's popup menus and the host control for
 * native child windows. A menu is created and placed by Popup, and InitWindow gives its items
 * their texts and states. From there it ends in one of two ways: a click goes through Notify,
 * which hides the menu and forwards the click to the owner's paint manager, or a loss of focus
 * goes through OnKillFocus, which closes it. SendControlEvent keeps the control that opened the
 * menu informed of both opening and focus loss.
 */
#include "core/DuiLibXMLWnd.h"

#include "core/ResourceConfig.h"

#include "platform/kit/DialogBuilder.h"

#include <map>
#include <mutex>

namespace Tessaryn {

using namespace Kit;

CDuiLib_XMLWnd::CDuiLib_XMLWnd(std::wstring skinFile) : skinFile_(std::move(skinFile))
{
    // The lookup is installed once per process, by the first window constructed. It asks
    // GetResourceConfig anew for each key, so it holds no reference to a configuration.
    static std::once_flag once;
    std::call_once(once, [] { Kit::SetPromptLookup([](int key) { return GetResourceConfig().GetPromptText(key); }); });
}

DUI_BEGIN_MESSAGE_MAP(CDuiLib_XMLWnd, WindowImplBase)
DUI_ON_CLICK_CTRNAME(L"btnHelp", OnBtnHelpClicked)
DUI_END_MESSAGE_MAP()

LRESULT CDuiLib_XMLWnd::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // Set before the modal test, so the keys are consumed even where no button answers them.
        // The return value is 0 on both paths; this flag is what tells them apart.
        handled = true;
        // A dialog run modally answers the keys as every desktop does: Enter presses its
        // default button, Escape its cancel (or close) button, through their own handlers.
        // Other windows (the main window, panels) take neither.
        if (IsModal())
            if (CControlUI* button = wParam == VK_RETURN ? GetDefaultButton() : GetCancelButton())
                button->Activate();
        return 0;
    }
    return 0;
}

LRESULT CDuiLib_XMLWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SIZE || msg == WM_NCLBUTTONDBLCLK)
        return 0;
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}

std::unique_ptr<CControlUI> CDuiLib_XMLWnd::CreateControl(const std::wstring& className)
{
    if (className == L"WndHost")
        return std::make_unique<CDuiLib_WndUI>();
    return nullptr;
}

void SendControlEvent(CControlUI* control, int type)
{
    if (!control)
        return;
    // The event lives on the stack and is delivered directly, so a receiver must not keep a
    // pointer to it after DoEvent.
    TEventUI event;
    event.Type = type;
    event.pSender = control;
    event.dwTimestamp = GetTickCount();
    control->DoEvent(event);
}

const std::vector<MenuItemText>* MenuItemsOfLayout(const std::wstring& layout)
{
    // Built at the first call and not changed afterwards, so the returned pointer stays valid
    // while the program runs. The whole path is compared: "UIXml//File.xml" is found,
    // "UIXml/File.xml" gives null.
    static const std::map<std::wstring, std::vector<MenuItemText>> menus = {
        {L"UIXml//File.xml",
         {{L"menuConnect", 1310}, {L"menuOpen", 1311}, {L"menuSave2Binary", 1312}, {L"menuSaveCSV", 1324},
          {L"menuSaveTxt", 1328}, {L"menuSaveBitmap", 1327}, {L"menuPreView", 1325}, {L"menuPrint", 1326},
          {L"menuExit", 1313}, {L"menuSavePdf", 1315}, {L"ExportPrm", 1316}, {L"ImportPrm", 1317}}},
        {L"UIXml//Edit.xml", {{L"menuSave2Bitmap", 1320}, {L"menuSave2Txt", 1321}}},
        {L"UIXml//Measure.xml", {{L"menuAddMeasure", 1330}, {L"menuEditMeasure", 1331}, {L"menuDelMeasure", 1332}}},
        {L"UIXml//Tool.xml",
         {{L"menuProbe", 1341}, {L"menuDigital", 1340}, {L"menuDecording", 1343}, {L"menuReferWave", 1342},
          {L"menuFFTOptions", 1348}, {L"menuFilter", 1344}, {L"menuDigitOptions", 3200}, {L"menuPreferences", 1345}}},
        {L"UIXml//Car.xml",
         {{L"menuCharging", 1350}, {L"menuSensors", 1351}, {L"menuActuators", 1352}, {L"menuIgnition", 1353},
          {L"menuNetworks", 1354}, {L"menuTests", 1355}, {L"menuAccessories", 1356}, {L"menuMotorcycle", 1357},
          {L"menuAccessoriesGuide", 1358}}},
        {L"UIXml//Help.xml", {{L"menuAbout", 1364}, {L"menuUpdate", 1365}}},
        {L"UIXml//Mode.xml", {{L"menuNormal", 1370}, {L"menuTest", 1371}}},
    };
    auto it = menus.find(layout);
    return it == menus.end() ? nullptr : &it->second;
}

// Both pointers are borrowed, not owned: the owner's paint manager and the configuration, where
// given, must outlive the menu's use of them.
CDuiLib_MenuWnd::CDuiLib_MenuWnd(std::wstring layout, CPaintManagerUI* ownerManager, const CResourceConfig* texts)
    : layout_(std::move(layout)), ownerManager_(ownerManager), texts_(texts)
{
}

void CDuiLib_MenuWnd::Popup(POINT point, CControlUI* ownerControl, HWND ownerWindow)
{
    Create(ownerWindow, L"MenuWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_WINDOWEDGE);
    if (IWindowBackend* backend = GetWindowBackend(); backend && backendData) {
        // The menu opens right under the button that opened it (the point, in the owner's
        // client coordinates, where the button cannot be found) and keeps its own size, moved
        // as little as needed to stay on the screen.
        POINT screen = point;
        CWindowWnd* target = ownerManager_ ? ownerManager_->GetWindow() : nullptr;
        if (target && target->backendData)
            screen = backend->ClientToScreen(*target, point);
        // Starts as an empty rectangle at the point, so that without a button rectangle the menu's
        // corner falls on the point itself.
        RECT anchor{screen.x, screen.y, screen.x, screen.y};
        if (target && target->backendData && ownerControl)
            backend->ControlScreenRect(*target, ownerControl, anchor);
        const RECT now = backend->GetRect(*this);
        const POINT corner{anchor.left, anchor.bottom};
        backend->Move(*this, PlacePopupBelow(anchor, now.Width(), now.Height(), backend->WorkArea(corner)), true);
    }
    // Kept so that OnKillFocus can send the same control the event that matches this one.
    ownerControl_ = ownerControl;
    SendControlEvent(ownerControl, UIEVENT_SETFOCUS);
}

void CDuiLib_MenuWnd::InitWindow()
{
    // The shadow and connected flags are read here and not again, so SetShadow and SetConnected
    // have to be called before this runs.
    m_pm.SetWindowAttribute(L"shadow", shadow_ ? L"true" : L"false");
    if (const auto* items = MenuItemsOfLayout(layout_)) {
        const CResourceConfig& config = texts_ ? *texts_ : GetResourceConfig();
        for (const MenuItemText& item : *items) {
            CControlUI* control = FindControl(item.name);
            if (!control)
                continue;
            control->SetText(config.GetPromptText(item.promptKey));
            // The conversion to wstring makes this compare the text; two plain pointers would
            // compare addresses.
            if (std::wstring(item.name) == L"menuConnect")
                control->SetEnabled(!connected_);
        }
    }
    // Opens the way for EnableItem. Calls made before this point are dropped, not remembered.
    initialised_ = true;
}

void CDuiLib_MenuWnd::EnableItem(const std::wstring& name, bool enabled)
{
    if (!initialised_ || name.empty())
        return;
    if (CControlUI* control = FindControl(name))
        control->SetEnabled(enabled);
}

void CDuiLib_MenuWnd::Notify(TNotifyUI& msg)
{
    if (msg.sType == L"itemclick" || (msg.sType == L"click" && msg.pSender)) {
        // The menu is hidden and the owner repainted before the click is passed on. Both accepted
        // kinds are forwarded as "itemclick", so the owner handles a single type; the change is
        // made on a copy, which leaves the caller's message as it was.
        ShowWindow(false, false);
        if (IWindowBackend* backend = GetWindowBackend();
            backend && ownerManager_ && ownerManager_->GetWindow() && ownerManager_->GetWindow()->backendData)
            backend->Repaint(*ownerManager_->GetWindow());
        if (ownerManager_) {
            TNotifyUI forwarded = msg;
            forwarded.sType = L"itemclick";
            ownerManager_->SendNotify(forwarded, true);
        }
        return;
    }
    WindowImplBase::Notify(msg);
}

LRESULT CDuiLib_MenuWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_KILLFOCUS) {
        // With keepOpen_ set, the menu stays and the owner control is not told of the focus loss
        // either.
        if (keepOpen_)
            return 0;
        OnKillFocus();
        return 0;
    }
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}

void CDuiLib_MenuWnd::OnKillFocus()
{
    // Balances the focus event sent by Popup; a null owner control is ignored by SendControlEvent.
    // The IDOK below does not mean that an item was chosen, since choices travel through Notify.
    SendControlEvent(ownerControl_, UIEVENT_KILLFOCUS);
    Close(IDOK);
}

void CDuiLib_WndUI::OnHostedMoved(RECT rc)
{
    const HWND hosted = GetHostedWindow();
    if (!hosted)
        return;
    // The binding keeps the hosted window on the control's rectangle; tell the window it moved.
    SendMessage(hosted, WM_HOSTED_WINDOW_MOVED, 0, 0);
}

}  // namespace Tessaryn
