// Start-up: version comparison, the update decision, the single-instance rule, the hidden frame.
#include "app/MainFrame.h"
#include "core/Sha256.h"
#include "app/StartupUpdate.h"
#include "app/TrivexApp.h"
#include "app/MiniDumper.h"
#include "core/ResourceConfig.h"
#include "platform/qt/AppShell.h"
#include "tests/app/LeavingMainWindow.h"
#include "tests/qt/TempFolder.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Tessaryn;
using TestSupport::TempFolder;

namespace {

// The table is checked by sign. The parts between the dots compare as numbers, so 1.10 is above
// 1.9, a part that is absent counts as zero (1.2 equals 1.2.0), and a leading V in either case or
// outer blanks make no difference.
TEST(CompareVersions, ComparesNumericPartsAsNumbers)
{
    // The last pair has first parts near 1e20, above the 1.8e19 a 64-bit integer can hold. A
    // conversion that stopped at the limit would see them as equal and let .1 against .9 decide
    // the wrong way.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {
        {L"1.10", L"1.9", 1},   {L"1.9", L"1.10", -1},  {L"2.0", L"2.0", 0},     {L"V1.2", L"v1.2", 0},
        {L"1.2", L"1.2.0", 0},  {L"1.2.1", L"1.2", 1},  {L"01.02", L"1.2", 0},   {L"1.2b", L"1.2a", 1},
        {L"", L"1.0", -1},      {L"1.0", L"", 1},       {L" 1.3 ", L"1.3", 0},   {L"10", L"9", 1},
        {L"99999999999999999999.1", L"99999999999999999998.9", 1},
    };
    for (const Case& c : cases) {
        const int r = CompareVersions(c.a, c.b);
        // A result of any size is reduced to its sign: 7 gives 1 - 0 = 1 and -3 gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << std::wstring(c.a) << " vs " << c.b;
    }
}

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 1000 bytes are 15 full blocks of 64 and 40 bytes more, so this input covers both the
    // repeated blocks and a partly filled last one.
    EXPECT_EQ(Sha256Hex(std::string(1000, 'a')), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
    TempFolder f;
    EXPECT_EQ(Sha256FileHex(f.Write("x.bin", "abc")), Sha256Hex("abc"));
    // A file that does not exist gives no digest at all, which keeps it apart from an empty file.
    EXPECT_EQ(Sha256FileHex(f.Path() / "none"), std::nullopt);
}

class StartupUpdate : public ::testing::Test {
protected:
    // Takes arguments, so it is not the SetUp that googletest runs by itself: a test calls it
    // before Run, again for each case, and it rewrites both version files and the package.
    void Setup(const std::string& pending, const std::string& exeName)
    {
        folder_.Write("cfg.ini", "[SofeWare]\nsoftVersion=1.9\n");
        folder_.Write("update/cfg.ini", "[SofeWare]\nsoftVersion=" + pending + "\nsoftExeName=" + exeName + "\n");
        folder_.Write("update/package.zip", "zip");
    }
    // Builds a fresh config from the folder for each call, so it sees what Setup has just written.
    // The launcher passed in only records the path and reports success; no program is started
    // here.
    bool Run(const VerifiedDigestLookup& digests)
    {
        CResourceConfig config(folder_.Path());
        return RunStartupUpdateCheck(
            config, digests,
            [this](const std::filesystem::path& p) {
                launched_.push_back(p);
                return true;
            },
            [this] { ++purges_; });
    }
    TempFolder folder_;
    std::vector<std::filesystem::path> launched_;
    int purges_ = 0;
};

TEST_F(StartupUpdate, ANotNewerVersionEmptiesTheUpdateFolder)
{
    // 1.9 is the installed version. 1.09 equals it because 09 reads as 9, and an empty pending
    // version counts as older.
    for (const char* version : {"1.9", "1.09", "1.8", ""}) {
        Setup(version, "Setup.run");
        folder_.Write("update/Setup.run", "program");
        EXPECT_FALSE(Run({})) << version;
        EXPECT_TRUE(launched_.empty());
        EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "update/package.zip")) << version;
        EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "update/cfg.ini"));
    }
    EXPECT_EQ(purges_, 4);  // the recorded digests are cleared with the folder
}

TEST_F(StartupUpdate, ANewerVersionStartsOnlyAVerifiedPlainFile)
{
    const std::string program = "#!/bin/sh\nexit 0\n";
    const std::string good = Sha256Hex(program);
    struct Case {
        const char* name;
        bool create;
        std::optional<std::string> digest;
        UpdateAction action;
    } cases[] = {
        {"Setup.run", true, std::nullopt, UpdateAction::Refused},       // nothing recorded yet
        {"Setup.run", true, std::string(64, '0'), UpdateAction::Refused},  // the file changed
        {"Setup.run", true, good, UpdateAction::Launch},
        {"Setup.run", false, good, UpdateAction::GoOn},                 // missing: start normally
        {"../Setup.run", true, good, UpdateAction::Refused},
        {"/bin/sh", true, good, UpdateAction::Refused},
    };
    for (const Case& c : cases) {
        Setup("1.10", c.name);
        std::error_code ec;
        // The program of the previous case may still be there, and the case without a file needs
        // it gone. The error code form keeps a failed removal from throwing.
        std::filesystem::remove(folder_.Path() / "update/Setup.run", ec);
        if (c.create)
            folder_.Write("update/Setup.run", program);
        CResourceConfig config(folder_.Path());
        // DecideStartupUpdate works on what has been read into the config, so the read comes first
        // here. Run below repeats the decision from its own config and acts on it.
        config.ReadUpdateInfo();
        const auto digests = [&](const std::filesystem::path&) { return c.digest; };
        EXPECT_EQ(DecideStartupUpdate(config, digests).action, c.action) << c.name;
        launched_.clear();
        EXPECT_EQ(Run(digests), c.action == UpdateAction::Launch) << c.name;
        EXPECT_EQ(launched_.size(), c.action == UpdateAction::Launch ? 1u : 0u) << c.name;
        EXPECT_EQ(purges_, 0) << c.name;
        // A newer package is kept for the next attempt.
        EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "update/package.zip")) << c.name;
    }
}

TEST_F(StartupUpdate, LaunchesWithoutAShell)
{
    const auto marker = folder_.Path() / "ran";
    // The name holds a blank and a semicolon: a shell would split it and run "touch x" as a second
    // command. The script finds its target from its own path, so the working directory does not
    // matter.
    const auto script = folder_.Write("update/Setup run;touch x", "#!/bin/sh\ntouch \"$(dirname \"$0\")/../ran\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ASSERT_TRUE(LaunchUpdater(script));
    // The started program runs beside the test, so its marker may come later; the wait ends after
    // at most 500 times 10 ms, about 5 s.
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "update/x"));
    EXPECT_FALSE(LaunchUpdater(folder_.Path() / "update/none"));
}

TEST(MainFrame, FrameExitEndsTheLoopOnce)
{
    int exits = 0;
    CMainFrame frame([&] { ++exits; });
    frame.Create(nullptr, L"", 0, 0);
    frame.SendMessage(WM_FRAME_EXIT);
    frame.SendMessage(WM_FRAME_EXIT);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(frame.HasExited());
}

TEST(SingleInstanceRule, ASecondStartEndsUnlessRestartedByTheProgram)
{
    TempFolder runtime;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because setenv may invalidate the pointer getenv returned; afterwards the
    // old pointer only tells whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    // Held to the end of the test, so both programs below start while the instance name is taken.
    QtKit::SingleInstance first("ScopeMutex");
    ASSERT_TRUE(first.Acquire());

    EXPECT_FALSE(HasRebootArgument({"--simulator"}));
    EXPECT_TRUE(HasRebootArgument({"ExeReboot"}));
    {
        CTRIVEXApp second;
        bool created = false;
        second.SetMainWindowFactory([&](Kit::HWND) {
            created = true;
            return std::unique_ptr<Kit::CWindowWnd>();
        });
        EXPECT_FALSE(second.InitInstance({}));
        EXPECT_FALSE(created);
    }
    {
        // "ExeReboot" lifts the rule: this one runs its loop; its window leaves through the frame.
        CTRIVEXApp restarted;
        restarted.SetMainWindowFactory([](Kit::HWND frame) { return std::make_unique<Testing::LeavingMainWindow>(frame); });
        EXPECT_TRUE(restarted.InitInstance({"ExeReboot"}));
        EXPECT_EQ(restarted.GetMainWindow()->GetWindowText(), L"Tessaryn");
        GetMiniDumper().Uninstall();
    }
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
