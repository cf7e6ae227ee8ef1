#include "app/TrivexApp.h"

#include "app/Logging.h"
#include "app/MainFrame.h"
#include "app/MiniDumper.h"
#include "core/DuiLibXMLWnd.h"
#include "core/ResourceConfig.h"
#include "files/LibraryFiles.h"
#include "files/ReferenceLibrary.h"
#include "platform/CodePage.h"
#include "platform/kit/FileDialogFolders.h"
#include "platform/qt/AppShell.h"
#include "platform/qt/QtKitBackend.h"
#include "platform/qt/ToolkitTranslations.h"

#include <QApplication>

#include <clocale>
#include <glog/logging.h>

#include <algorithm>

namespace Tessaryn {

namespace {

constexpr const wchar_t* kProductName = L"Tessaryn";

// Until the main window of its own is built, the layout alone stands in for it; closing it
// leaves the program the way the main window does, through the hidden frame.
class LayoutMainWindow : public CDuiLib_XMLWnd {
public:
    explicit LayoutMainWindow(Kit::HWND frame) : CDuiLib_XMLWnd(L"UIXml/MainFrameCN.xml"), frame_(frame) {}
    std::wstring GetWindowClassName() const override { return L"DuiView"; }
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override
    {
        if (msg == Kit::WM_CLOSE)
            Kit::PostMessage(frame_, WM_FRAME_EXIT, 0, 0);
        // The main window is resizable and keeps Enter and Escape from closing it.
        if (msg == Kit::WM_SIZE || msg == Kit::WM_NCLBUTTONDBLCLK)
            return WindowImplBase::HandleMessage(msg, wParam, lParam);
        return CDuiLib_XMLWnd::HandleMessage(msg, wParam, lParam);
    }
    void OnClick(Kit::TNotifyUI& msg) override
    {
        const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
        if (name == L"closebtn" || name == L"btnClose")
            Kit::PostMessage(frame_, WM_FRAME_EXIT, 0, 0);
    }

private:
    Kit::HWND frame_;
};

}  // namespace

bool HasRebootArgument(const std::vector<std::string>& arguments)
{
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& a) { return a.find("ExeReboot") != std::string::npos; });
}

void ShareFileDialogFolders()
{
    Kit::FileDialogFolders& folders = Kit::FileDialogFolders::Instance();
    folders.ShareFolder({L"CSV", L"TXT", L"BMP", L"PNG", L"JPG", L"JPEG", L"PDF"});
    folders.ShareFolder({L"tqreferwave", L"tqprobe", L"tqmaths"});
}

CTRIVEXApp::CTRIVEXApp()
    : mainWindowFactory_([](Kit::HWND frame) { return std::make_unique<LayoutMainWindow>(frame); })
{
}

CTRIVEXApp::~CTRIVEXApp()
{
    mainWindow_.reset();
    frame_.reset();
}

bool CTRIVEXApp::InitInstance(const std::vector<std::string>& arguments)
{
    // 1. One instance per user, unless this is a restart by the program itself.
    instance_ = std::make_unique<QtKit::SingleInstance>("ScopeMutex");
    const bool owner = instance_->Acquire();
    if (!owner && !HasRebootArgument(arguments)) {
        instance_->RaiseFirstInstance();
        return false;
    }

    // 2-4. The window system, and the hidden frame that ends the loop. QApplication took the
    // C library's locale from the environment: numbers in files, edits and texts stay
    // locale-free, so LC_NUMERIC goes back to "C" (printf and wcstod would use a decimal comma
    // on a German desktop).
    std::setlocale(LC_NUMERIC, "C");
    QtKit::QtKitBackend::Install();
    QApplication::setApplicationDisplayName(QString::fromStdWString(kProductName));
    // exit(), not quit(): quit() first asks every window to close, and ours decide that themselves.
    frame_ = std::make_unique<CMainFrame>([] { QApplication::exit(0); });
    frame_->Create(nullptr, L"", 0, 0);

    // 5. Logging beside the program.
    std::filesystem::path folder;
    if (!GetProgramFolder(folder))
        folder = std::filesystem::current_path();
    const auto logFolder = InitLogging(folder);
    LOG(INFO) << "Tessaryn starting, log folder " << logFolder.string();

    // 6. Crash dumps go to the log folder.
    CMiniDumper& dumper = GetMiniDumper();
    dumper.SetDumpFolder(logFolder);
    dumper.SetDumpType(0);
    dumper.Install();

    // 7. The skin is found beside the program.
    Kit::SetResourcePath(folder);
    ShareFileDialogFolders();
    CResourceConfig& config = GetResourceConfig();
    Platform::SetAnsiCodePage(Platform::AnsiCodePageForLanguage(config.GetLanguageIndex()));
    // The toolkit's own dialogs (file and colour dialogs, message-box buttons) in the same language.
    if (const std::string locale = QtKit::ToolkitLocaleName(config.GetLanguageIndex());
        !QtKit::InstallToolkitTranslations(locale))
        LOG(WARNING) << "no toolkit translation qtbase_" << locale << ".qm in " << QtKit::ToolkitTranslationsFolder()
                     << " (package qt6-translations-l10n): file and colour dialogs stay English";

    // 8. A pending update.
    if (RunStartupUpdateCheck(config, digests_, LaunchUpdater, purged_))
        return false;

    // 9. The store, first used by the main window, starts with the reference-wave library.
    InstallReferenceLibraryLoader();

    // 10. The main window and the message loop.
    mainWindow_ = mainWindowFactory_(frame_->GetHWND());
    mainWindow_->Create(nullptr, kProductName, Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    mainWindow_->SetWindowText(kProductName);
    mainWindow_->ShowWindow(true, true);
    if (owner)
        instance_->Listen([this] {
            if (mainWindow_ && Kit::GetWindowBackend())
                Kit::GetWindowBackend()->BringToFront(*mainWindow_);
        });
    QApplication::exec();
    // Library saves still waiting are written before the program ends.
    StopLibraryWriter();
    LOG(INFO) << "Tessaryn leaving";
    return true;
}

}  // namespace Tessaryn
