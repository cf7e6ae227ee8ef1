// After start-up the program formats and reads numbers without the desktop's locale.
#include "app/MainFrame.h"
#include "app/MiniDumper.h"
#include "app/TrivexApp.h"
#include "tests/app/LeavingMainWindow.h"
#include "tests/qt/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Tessaryn {
namespace {

TEST(StartupLocale, NumbersAreLocaleFreeOnceTheProgramRuns)
{
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // What QApplication does on a German desktop.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale here";
    TestSupport::TempFolder runtime;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    // The main window records what it finds when the program creates it, then leaves.
    std::string numeric;
    char printed[16] = {};
    CTRIVEXApp app;
    app.SetMainWindowFactory([&](Kit::HWND frame) {
        numeric = std::setlocale(LC_NUMERIC, nullptr);
        std::snprintf(printed, sizeof printed, "%.2f", 1.5);
        return std::make_unique<Testing::LeavingMainWindow>(frame);
    });
    EXPECT_TRUE(app.InitInstance({"ExeReboot"}));
    GetMiniDumper().Uninstall();
    EXPECT_EQ(numeric, "C");
    EXPECT_STREQ(printed, "1.50");
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");

    std::setlocale(LC_NUMERIC, previous.c_str());
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace Tessaryn
