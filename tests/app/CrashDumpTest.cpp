// Crash dumps: the file name, and real crashes in a child process.
#include "app/Logging.h"
#include "app/MiniDumper.h"
#include "tests/qt/TempFolder.h"

#include <gtest/gtest.h>
#include <glog/logging.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <sstream>

using namespace Tessaryn;

namespace {

// Gives 2024-01-02 03:04:05, which appears in the dump names as 20240102030405; std::tm counts
// years from 1900 and months from 0.
std::tm FixedTime()
{
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    return t;
}

// Returns an empty string when the file cannot be opened, so a search in it then finds nothing.
std::string Read(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CrashDump, FileNameIsTheProgramAndTheStartTime)
{
    const std::tm t = FixedTime();
    EXPECT_EQ(CMiniDumper::BuildDumpFileName("scope.exe", t), "scope-20240102030405.dmp");
    EXPECT_EQ(CMiniDumper::BuildDumpFileName("/opt/x/Tessaryn", t), "Tessaryn-20240102030405.dmp");
}

// A real fault, hidden from the sanitizers, which would report it themselves.
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteToNowhere(volatile int* nowhere)
{
    *nowhere = 1;
}

// Runs only in the death test's child. The exit codes 3 (not installed) and 0 (survived the crash)
// both differ from 128 plus the signal number, so either one fails the parent's expectation.
void CrashWith(const std::filesystem::path& folder, int kind)
{
    CMiniDumper dumper;
    dumper.SetDumpFolder(folder);
    const std::tm t = FixedTime();
    if (!dumper.Install(&t))
        std::_Exit(3);
    if (kind == 0) {
        WriteToNowhere(nullptr);
    } else {
        std::abort();
    }
    std::_Exit(0);
}

TEST(CrashDump, ACrashLeavesADumpAndANonZeroStatusAndNeverOverwritesOne)
{
    // This style executes the test binary afresh for the child instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start: it finds the parent's folder in the
    // environment instead of making its own.
    std::optional<TestSupport::TempFolder> own;
    std::filesystem::path folder;
    if (const char* inherited = std::getenv("TESSARYN_CRASH_TEST_DIR")) {
        folder = inherited;
    } else {
        own.emplace();
        folder = own->Path();
        setenv("TESSARYN_CRASH_TEST_DIR", folder.c_str(), 1);
    }
    // Clears the variable on every way out, a failed ASSERT included, so that a repeated run makes
    // its own folder.
    struct Unset {
        ~Unset() { unsetenv("TESSARYN_CRASH_TEST_DIR"); }
    } unset;
    const std::string program = std::filesystem::path(::testing::internal::GetArgvs()[0]).filename().string();
    const std::string stem = program + "-20240102030405";
    // The child must exit by itself with 128 + 11 = 139; ExitedWithCode does not match a process
    // killed by the signal.
    EXPECT_EXIT(CrashWith(folder, 0), ::testing::ExitedWithCode(128 + SIGSEGV), "crash dump written");
    const auto first = folder / (stem + ".dmp");
    ASSERT_TRUE(std::filesystem::exists(first));
    // Kept to show at the end that the second crash left this file unchanged.
    const std::string firstText = Read(first);
    EXPECT_NE(firstText.find("signal: 11 (SIGSEGV)"), std::string::npos);
    EXPECT_NE(firstText.find("address: 0x0"), std::string::npos);
    EXPECT_NE(firstText.find("backtrace:"), std::string::npos);
    EXPECT_NE(firstText.find("libc.so"), std::string::npos);  // frames name their modules and symbols
    EXPECT_NE(firstText.find("threads:\n  thread "), std::string::npos);

    // A second crash with the same start-up second: a new file, the first one kept.
    EXPECT_EXIT(CrashWith(folder, 1), ::testing::ExitedWithCode(128 + SIGABRT), "crash dump written");
    const auto second = folder / (stem + "-1.dmp");
    ASSERT_TRUE(std::filesystem::exists(second));
    EXPECT_NE(Read(second).find("SIGABRT"), std::string::npos);
    EXPECT_EQ(Read(first), firstText);
}

TEST(CrashDump, OneDumperPerProcess)
{
    TestSupport::TempFolder f;
    CMiniDumper a, b;
    a.SetDumpFolder(f.Path());
    ASSERT_TRUE(a.Install());
    // The first dumper holds the process's only place until its Uninstall, after which the second
    // can take it.
    EXPECT_FALSE(b.Install());
    a.Uninstall();
    EXPECT_TRUE(b.Install());
    b.Uninstall();
}

TEST(Logging, CreatesTheLogFolderAndWritesAtOnce)
{
    TestSupport::TempFolder f;
    // The returned path is the Log folder created inside the one given.
    const auto folder = InitLogging(f.Path());
    EXPECT_EQ(folder, f.Path() / "Log");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    LOG(INFO) << "logging test line";
    bool found = false;
    // The log's file name is not assumed, so every file is searched. This happens before
    // ShutdownLogging, because a flush there could hide a line that was still buffered.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        found = found || Read(e.path()).find("logging test line") != std::string::npos;
    EXPECT_TRUE(found);
    ShutdownLogging();
}

}  // namespace
