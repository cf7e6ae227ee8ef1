/*
 * Shows the attached devices in a list and records which one the user picks. InitWindow sets the
 * texts and fills the list, and Refresh empties and refills it through the same function. List row
 * 0 is a heading, so device n sits in row n + 1; the selection checks, the OK button and the
 * stored index all depend on that offset.
 */
#include "device/DlgDevice.h"

#include "core/ResourceConfig.h"

#include <cstdio>

namespace Tessaryn {

DUI_BEGIN_MESSAGE_MAP(CDlgDevice, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnRefresh", OnBtnRefreshClicked)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnOK)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnCancel)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnCloseButton)
DUI_ON_ITEMSELECT_CTRNAME(L"listDevice", OnListSelect)
DUI_END_MESSAGE_MAP()

CDlgDevice::CDlgDevice()
    : CDlgDevice([](std::vector<UsbDeviceEntry>& list) {
          // The driver is looked up on each call, not once at construction, so a refresh uses
          // whatever driver exists then. A null holder or driver leaves the list empty.
          CUsbWinDriver** holder = GetUsbDriver();
          return holder && *holder && (*holder)->ListDevices(list);
      })
{
}

CDlgDevice::CDlgDevice(DeviceLister lister) : CDuiLib_XMLWnd(L"UIXml/DialogConnect.xml"), lister_(std::move(lister)) {}

void CDlgDevice::InitWindow()
{
    const CResourceConfig& config = GetResourceConfig();
    struct Item {
        const wchar_t* name;
        int key;
        bool text, tip;
    };
    // Controls that the layout lacks are skipped.
    for (const Item& i : {Item{L"LabelConnectDevice", 1310, true, false}, Item{L"LabelSelectDevice", 1600, true, false},
                          Item{L"btnHelp", 1400, false, true}, Item{L"btnClose", 1003, false, true},
                          Item{L"btnOK", 1450, true, true}, Item{L"btnCancel", 1451, true, true},
                          Item{L"btnRefresh", 1601, true, true}, Item{L"richeditTip", 4046, true, false}})
        if (Kit::CControlUI* c = FindControl(i.name)) {
            if (i.text)
                c->SetText(config.GetPromptText(i.key));
            if (i.tip)
                c->SetToolTip(config.GetPromptText(i.key));
        }
    if (Kit::CControlUI* ok = FindControl(L"btnOK"))
        ok->SetEnabled(false);
    FillDeviceList();
}

bool CDlgDevice::FillDeviceList()
{
    // Without the list control the function returns before the lister is asked for devices.
    auto* list = FindControlAs<Kit::CListUI>(L"listDevice");
    Kit::CControlUI* ok = FindControl(L"btnOK");
    if (!list)
        return false;
    std::vector<UsbDeviceEntry> devices;
    // Calling an empty std::function would throw. The lister's result is ignored; only the entries
    // it delivers decide what follows.
    if (lister_)
        lister_(devices);
    // Rows are placed by explicit coordinates: the first spans 32 to 72, the second 72 to 112. The
    // step must match the row height of 40.
    int y = 32;
    for (const UsbDeviceEntry& entry : devices) {
        auto row = std::make_unique<Kit::CContainerUI>(L"ListContainerElement");
        wchar_t text[64];
        row->SetAttribute(L"name", L"device1");
        row->SetAttribute(L"float", L"true");
        std::swprintf(text, 64, L"%d", 40);
        row->SetAttribute(L"height", text);
        std::swprintf(text, 64, L"0,%d,500,%d", y, y + 40);
        row->SetAttribute(L"pos", text);
        row->SetAttribute(L"padding", L"2,2,2,2");
        row->SetAttribute(L"bkimage", L"file='Pop/device.png' dest='0,12,17,29' source='0,0,17,17'");
        auto label = std::make_unique<Kit::CLabelUI>();
        label->SetAttribute(L"mouse", L"false");
        label->SetAttribute(L"textpadding", L"30,0,0,0");
        label->SetText(entry.name == "EZ-USB" ? L"Varlo-Tessaryn" : L"EZ-USB");
        row->Add(std::move(label));
        list->Add(std::move(row));
        y += 40;
    }
    if (devices.empty()) {
        if (ok)
            ok->SetEnabled(false);
        return false;
    }
    // Row 1 is the first device, preselected so that OK can be used at once.
    list->SelectItem(1, false, false);
    UpdateOkButton();
    return true;
}

void CDlgDevice::UpdateOkButton()
{
    // With two devices GetCount() is 3, so rows 1 and 2 enable OK, while the heading or no
    // selection disables it.
    auto* list = FindControlAs<Kit::CListUI>(L"listDevice");
    if (Kit::CControlUI* ok = FindControl(L"btnOK"))
        ok->SetEnabled(list && list->GetCurSel() >= 1 && list->GetCurSel() < list->GetCount());
}

void CDlgDevice::OnListSelect(Kit::TNotifyUI&) { UpdateOkButton(); }

void CDlgDevice::OnBtnRefreshClicked(Kit::TNotifyUI&)
{
    // FillDeviceList only appends, so the old device rows must go first or they would appear
    // twice. Removing from the end leaves the heading in place.
    if (auto* list = FindControlAs<Kit::CListUI>(L"listDevice"))
        while (list->GetCount() > 1)
            list->RemoveAt(list->GetCount() - 1);
    FillDeviceList();
    UpdateOkButton();
}

void CDlgDevice::OnBtnOKClicked(Kit::TNotifyUI&)
{
    auto* list = FindControlAs<Kit::CListUI>(L"listDevice");
    const int row = list ? list->GetCurSel() : -1;
    // Only a device row gives a device; the heading row leaves the dialog open.
    if (row < 1 || row >= list->GetCount())
        return;
    // Row 1 gives index 0. The index refers to the order of the latest fill, so a later
    // enumeration may put another device at that position.
    selected_ = row - 1;
    if (Kit::CControlUI* ok = FindControl(L"btnOK"))
        ok->SetEnabled(false);
    Close(Kit::IDOK);
}

void CDlgDevice::OnBtnCancelClicked(Kit::TNotifyUI&)
{
    // Resets the index so that the caller sees no device after a cancel.
    selected_ = -1;
    Close(Kit::IDCANCEL);
}

void CDlgDevice::OnBtnCloseClicked(Kit::TNotifyUI&)
{
    selected_ = -1;
    Close(Kit::IDCLOSE);
}

}  // namespace Tessaryn
