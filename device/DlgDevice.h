#pragma once
// The device selection dialog: lists the attached instruments (the list's first element is a
// heading, each further element one device) and ends with 1 and the chosen device's index.
#include "core/DuiLibXMLWnd.h"
#include "device/UsbWinDriver.h"

#include <functional>
#include <vector>

namespace Tessaryn {

class CDlgDevice : public CDuiLib_XMLWnd {
public:
    // The attached devices; by default the process-wide driver's list.
    using DeviceLister = std::function<bool(std::vector<UsbDeviceEntry>&)>;

    CDlgDevice();
    explicit CDlgDevice(DeviceLister lister);

    void InitWindow() override;
    bool FillDeviceList();
    void OnBtnRefreshClicked(Kit::TNotifyUI& msg);
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;
    void OnBtnCancelClicked(Kit::TNotifyUI& msg) override;
    void OnBtnCloseClicked(Kit::TNotifyUI& msg) override;
    void OnListSelect(Kit::TNotifyUI& msg);
    void OnOK(Kit::TNotifyUI& msg) { OnBtnOKClicked(msg); }
    void OnCancel(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }
    void OnCloseButton(Kit::TNotifyUI& msg) { OnBtnCloseClicked(msg); }

    // The chosen device (-1 after construction, cancel and close).
    int GetSelectedIndex() const { return selected_; }

private:
    void UpdateOkButton();

    DeviceLister lister_;
    int selected_ = -1;
    DUI_DECLARE_MESSAGE_MAP(CDlgDevice)
};

}  // namespace Tessaryn
