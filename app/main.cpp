// Tessaryn: the program's entry point.
#include "app/ProgramOptions.h"
#include "app/ProgramPanels.h"
#include "app/TrivexApp.h"
#include "core/ResourceConfig.h"
#include "mainwindow/DuiView.h"
#include "platform/qt/WindowPicture.h"
#include "update/DownloadManager.h"
#include "views/ViewExports.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <cstring>
#include <iostream>

namespace {

// With --screenshot, the picture is taken this long after start-up, when the main window and
// its first frames have been drawn; then the program ends.
constexpr std::chrono::milliseconds kScreenshotSettle{1000};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const Tessaryn::ProgramOptions options = Tessaryn::ParseProgramOptions(arguments);
    if (options.help) {
        std::cout << Tessaryn::ProgramUsage();
        return 0;
    }
    const std::string& screenshot = options.screenshot;
    // The configuration and the language texts are complete before the application starts.
    Tessaryn::GetResourceConfig();
    QApplication qtApp(argc, argv);
    // Qt takes the locale from the environment; numbers in files, edits and texts stay
    // locale-free (a comma-decimal LC_NUMERIC would change every printf-style number).
    std::setlocale(LC_NUMERIC, "C");
    if (const std::string problem =
            Tessaryn::SetUpInstruments(options, Tessaryn::CResourceConfig::RunningProgramFolder() / "cfg_internal.ini");
        !problem.empty())
        std::cerr << "Tessaryn: " << problem << "\n";
    Tessaryn::RegisterProgramViews(Tessaryn::ProgramViewFactory());
    Tessaryn::InstallProgramPanels();
    Tessaryn::UI::InstallViewExports();
    Tessaryn::CTRIVEXApp app;
    // Only what the update step verified may start at the next start-up.
    auto digests = Tessaryn::Update::DownloadManager::Instance().Digests();
    app.SetVerifiedDigestLookup([digests](const std::filesystem::path& program) { return digests->Lookup(program); });
    app.SetUpdateFolderPurged([digests] { digests->Clear(); });
    app.SetMainWindowFactory([arguments](Kit::HWND frame) {
        auto window = std::make_unique<Tessaryn::CDuiView>(frame);
        // A restart keeps the program's own arguments (--simulator among them).
        window->SetArguments(arguments);
        return window;
    });
    int status = 0;
    if (!screenshot.empty()) {
        status = 1;  // stays so when the main window never comes up
        QTimer::singleShot(kScreenshotSettle, &qtApp, [&] {
            const Kit::CWindowWnd* window = app.GetMainWindow();
            const std::string error =
                window ? Tessaryn::QtKit::SaveWindowPicture(*window, screenshot) : "the main window is not there";
            if (!error.empty())
                std::cerr << "Tessaryn: no screenshot: " << error << "\n";
            status = error.empty() ? 0 : 1;
            QApplication::exit(status);
        });
    }
    if (!app.InitInstance(arguments) && !screenshot.empty())
        std::cerr << "Tessaryn: no screenshot: the program ended before its main window opened\n";
    return status;
}
