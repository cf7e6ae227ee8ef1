// The settings commands' plain rules: default names, the export's ".cfg" rule, the import's
// extension rule, and reading a file for the import (refused files change nothing).
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "mainwindow/SettingsFileCommands.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Tessaryn {
namespace {

const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

std::tm Time(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(SettingsCommands, DefaultNamesAndTheFilter)
{
    EXPECT_EQ(DefaultSettingsFileName(Time(2024, 1, 5, 9, 3, 7)), L"2024- 1- 5- 9- 3- 7.cfg");
    EXPECT_EQ(DefaultSettingsFileName(Time(2024, 12, 31, 23, 59, 58)), L"2024-12-31-23-59-58.cfg");
    EXPECT_EQ(DefaultWaveFileName(Time(2024, 1, 5, 9, 3, 7)), L"2024-01-05-09-03-07");
    EXPECT_EQ(DefaultWaveFileName(Time(2026, 12, 17, 16, 14, 4)), L"2026-12-17-16-14-04");
    EXPECT_EQ(SettingsFileFilter(L"Settings"), L"Settings (*.cfg)||");
}

TEST(SettingsCommands, ExportPathAndImportExtension)
{
    struct Export {
        const char* chosen;
        const char* written;
    };
    for (const Export& e : {Export{"/d/name", "/d/name.cfg"}, Export{"/d/a.cfg.bak", "/d/a.cfg.bak"},
                            Export{"/d/a.cfg", "/d/a.cfg"}, Export{"/d/a.cfg.d/set", "/d/a.cfg.d/set.cfg"},
                            Export{"/d/set.CFG", "/d/set.CFG.cfg"}, Export{"/d/Ωmega/größe", "/d/Ωmega/größe.cfg"}})
        EXPECT_EQ(SettingsExportPath(e.chosen).string(), e.written) << e.chosen;

    struct Import {
        const char* path;
        bool taken;
    };
    for (const Import& i : {Import{"/d/a.cfg", true}, Import{"/d/a.CFG", false}, Import{"/d/a.cfg.bak", false},
                            Import{"/d/a.cfg.d/x", false}, Import{"/d/cfg", false}})
        EXPECT_EQ(HasSettingsExtension(i.path), i.taken) << i.path;
    EXPECT_EQ(PathFromDialog(L"/d/Ωmega €.cfg").string(), "/d/Ωmega €.cfg");
}

TEST(SettingsCommands, ReadForImportTakesOnlyASoundCfgFile)
{
    const auto folder = std::filesystem::temp_directory_path() / "tessaryn_settings_commands";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "a.cfg.d");
    ScopeStateStore store;
    ProbeList probes(1);
    probes[0].id = 100;
    probes[0].kind = 3;
    probes[0].gradient = 2.0;
    probes[0].name = L"Mine";
    ASSERT_TRUE(ExportSettingsFile(folder / "a.cfg.d" / "set", probes, store));
    const auto written = folder / "a.cfg.d" / "set.cfg";
    ASSERT_TRUE(std::filesystem::exists(written));

    SettingsImport good = ReadSettingsForImport(written);
    EXPECT_TRUE(good.taken);
    EXPECT_EQ(good.message, Text(kTextImportDone));
    ASSERT_EQ(good.configuration.probes.size(), 1u);
    EXPECT_EQ(good.configuration.probes[0].name, L"Mine");

    std::filesystem::copy_file(written, folder / "upper.CFG");
    SettingsImport upper = ReadSettingsForImport(folder / "upper.CFG");
    EXPECT_FALSE(upper.taken);
    EXPECT_EQ(upper.message, Text(kTextImportFailed));

    // A damaged file: the failure text, then why.
    std::vector<char> bytes(std::filesystem::file_size(written));
    std::ifstream(written, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(bytes.size() - 3);
    std::ofstream(folder / "cut.cfg", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    SettingsImport cut = ReadSettingsForImport(folder / "cut.cfg");
    EXPECT_FALSE(cut.taken);
    EXPECT_EQ(cut.message.rfind(Text(kTextImportFailed), 0), 0u);
    EXPECT_GT(cut.message.size(), Text(kTextImportFailed).size() + 1) << "the reader's reason follows";
    EXPECT_TRUE(cut.configuration.probes.empty());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Tessaryn
