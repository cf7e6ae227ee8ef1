#pragma once
// The application: the start-up sequence (single instance, logging, crash dumps, the start-up
// update check, the main window and its message loop).
#include "app/StartupUpdate.h"
#include "platform/kit/Window.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tessaryn {

class CMainFrame;

namespace QtKit {
class SingleInstance;
}

class CTRIVEXApp {
public:
    CTRIVEXApp();
    ~CTRIVEXApp();

    // Makes the main window (created and shown by InitInstance). The default builds the
    // layout "UIXml/MainFrameCN.xml" and leaves through the hidden frame when closed.
    using MainWindowFactory = std::function<std::unique_ptr<Kit::CWindowWnd>(Kit::HWND frame)>;
    void SetMainWindowFactory(MainWindowFactory factory) { mainWindowFactory_ = std::move(factory); }
    // The digests the update step recorded (none until the update step records them).
    void SetVerifiedDigestLookup(VerifiedDigestLookup lookup) { digests_ = std::move(lookup); }
    // Runs when the start-up check emptied the update folder (the recorded digests are cleared).
    void SetUpdateFolderPurged(std::function<void()> purged) { purged_ = std::move(purged); }

    // Runs the start-up and the message loop (a QApplication must exist). False when the program
    // ends at once (another instance runs, an updater was started); true after the loop ended.
    bool InitInstance(const std::vector<std::string>& arguments);

    Kit::CWindowWnd* GetMainWindow() const { return mainWindow_.get(); }

private:
    MainWindowFactory mainWindowFactory_;
    VerifiedDigestLookup digests_;
    std::function<void()> purged_;
    std::unique_ptr<QtKit::SingleInstance> instance_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<Kit::CWindowWnd> mainWindow_;
};

// The file dialogs' kinds of file, each starting in the folder last used for it: wave files,
// settings files, exports (tables, pictures, PDF) and library exchange files (reference waves,
// probes, formulas).
void ShareFileDialogFolders();

// True when the arguments contain "ExeReboot" (a restart by the program itself).
bool HasRebootArgument(const std::vector<std::string>& arguments);

}  // namespace Tessaryn
