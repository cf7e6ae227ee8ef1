#pragma once
// The update dialog on the kit: the layout "UIXml/DownLoad.xml", the behaviour of
// UpdateDialogModel. Clicks and the workers' posted messages go to the model; after each, the
// controls show the model's state. Message boxes are warnings captioned "Tessaryn".
#include "update/UpdateDialogModel.h"

#include "core/DuiLibXMLWnd.h"

#include <functional>
#include <memory>

namespace Tessaryn::Update {

class CDlgUpdate : public CDuiLib_XMLWnd {
public:
    CDlgUpdate(CResourceConfig& config, DownloadManager& manager, IFirmwareDevices& devices,
               std::function<bool(const std::filesystem::path&)> launch, std::function<void()> requestExit);
    ~CDlgUpdate() override;

    void InitWindow() override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;

    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;
    void OnBtnCancelClicked(Kit::TNotifyUI& msg) override;
    void OnBtnCloseClicked(Kit::TNotifyUI& msg) override;
    void OnBtnManulClicked(Kit::TNotifyUI& msg);
    void OnBtnBrowserClicked(Kit::TNotifyUI& msg);
    void OnEditFilePathChanged(Kit::TNotifyUI& msg);
    void OnCheckVersionChanged(Kit::TNotifyUI& msg);

    UpdateDialogModel* Model() { return model_.get(); }

private:
    // Shows the model's state on the controls.
    void Sync();

    CResourceConfig& config_;
    DownloadManager& manager_;
    IFirmwareDevices& devices_;
    std::function<bool(const std::filesystem::path&)> launch_;
    std::function<void()> requestExit_;
    std::unique_ptr<UpdateDialogModel> model_;
    bool syncing_ = false;

    DUI_DECLARE_MESSAGE_MAP(CDlgUpdate)
};

// The update command's dialog: runs it modally over the owner with the process-wide
// configuration, download manager and USB devices. releaseInstrument(writing) runs before the
// dialog first talks to the instrument (see InstrumentHandover): the caller lets go of its
// device then, not before. Returns 1 after a finished update, 2 for Cancel, 8 for Close.
// requestExit runs when an installer was started and the program should end through its
// normal exit.
int RunUpdateDialog(Kit::HWND owner, std::function<void()> requestExit,
                    std::function<void(bool writing)> releaseInstrument);

}  // namespace Tessaryn::Update
