// Configuration and language texts read from a temporary program folder.
#include "core/ResourceConfig.h"
#include "tests/qt/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

using Tessaryn::CResourceConfig;
using TestSupport::TempFolder;

namespace {

// Wraps the body in an XML declaration and one root element. The root's name is a parameter
// because a table counts only under "ROOT" in capitals, which the duplicates test checks by
// passing "root".
std::string Prompts(const std::string& root, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root + ">" + body + "</" + root + ">";
}

// Replaces the whole file, so a loop can call it again and a config built afterwards sees just the
// new key. The key is text so that a value such as "abc" can be written too.
void WriteLanguage(const TempFolder& f, const std::string& key)
{
    f.Write("ZD350Skin/Language/Language.ini", "[LanguageType]\r\nLanguageKey=" + key + "\r\n");
}

// The tests look these values up through the getters, and the write test names "SofeWare" and
// "FireWare" again, so the section and key names must stay spelled as they are here.
const char* kCfg =
    "[SofeWare]\nserialSwNo=SW-1\nsoftVersion=1.0.7\n[FireWare]\nserialHwNo=HW-2\nFwVersion=2.1\n"
    "NewData=2024-01-02\nBaseVersion=B1\nBaseDate=2023\nHwUpdateName=fw.bin\n"
    "[USBFireWare]\nUSBserialNo=U3\nUSBVersion=1.4\nUSBUpdateName=usb.iic\n";

// Indexes 0 to 4 choose CN, EN, ESP, GEN and IT in that order. An index outside that range, or one
// that is not a number, ends at CN.
TEST(ResourceConfig, LoadsTheChosenLanguageTable)
{
    struct Case {
        const char* languageKey;
        const char* expected1310;
    } cases[] = {{"0", "cn"}, {"1", "en"}, {"2", "esp"}, {"3", "gen"}, {"4", "it"}, {"7", "cn"}, {"-1", "cn"}, {"abc", "cn"}};
    TempFolder f;
    for (const char* lang : {"CN", "EN", "ESP", "GEN", "IT"}) {
        std::string lower(lang);
        for (char& c : lower)
            c = char(std::tolower(c));
        // Each table holds the same key with its own folder's name in lower case as the text, so
        // the text that comes back tells which table was loaded.
        f.Write(std::string("ZD350Skin/") + lang + "/Prompt.xml",
                Prompts("ROOT", "<Prompt key=\"1310\" value=\"" + lower + "\"/>"));
    }
    for (const Case& c : cases) {
        WriteLanguage(f, c.languageKey);
        CResourceConfig config(f.Path());
        // The expected text is widened one char at a time, which is right for plain ASCII only.
        EXPECT_EQ(config.GetPromptText(1310), std::wstring(c.expected1310, c.expected1310 + std::strlen(c.expected1310))) << c.languageKey;
    }
}

TEST(ResourceConfig, TableRulesDuplicatesNonNumbersAndRootName)
{
    TempFolder f;
    WriteLanguage(f, "1");
    // The value of key 7 is given as UTF-8 bytes and must come back as the two characters U+00B5
    // and U+6D4B. The 's' after the first pair also ends the hex escape, which would run on if a
    // hex digit followed.
    f.Write("ZD350Skin/EN/Prompt.xml",
            Prompts("ROOT",
                    "<Prompt key=\"5\" value=\"first\"/><Other key=\"6\" value=\"other\"/>"
                    "<Prompt key=\"5\" value=\"second\"/><Prompt key=\"x\" value=\"zero\"/>"
                    "<Prompt/><Prompt key=\"7\" value=\"\xC2\xB5s \xE6\xB5\x8B\"/>"));
    CResourceConfig config(f.Path());
    EXPECT_EQ(config.GetPromptText(5), L"second");  // the later duplicate wins
    EXPECT_EQ(config.GetPromptText(0), L"zero");    // a key that is not a number is 0
    EXPECT_EQ(config.GetPromptText(6), L"");        // not a "Prompt" element
    EXPECT_EQ(config.GetPromptText(7), L"\u00B5s \u6D4B");
    EXPECT_EQ(config.GetPromptText(12345), L"");
    EXPECT_EQ(config.GetLanguageIndex(), 1);

    // Well-formed XML, but the root's name differs in case, so the table stays empty. The next
    // file breaks off inside an attribute and ends the same way, without an exception.
    f.Write("ZD350Skin/EN/Prompt.xml", Prompts("root", "<Prompt key=\"5\" value=\"x\"/>"));
    EXPECT_EQ(CResourceConfig(f.Path()).GetPromptText(5), L"");
    f.Write("ZD350Skin/EN/Prompt.xml", "<ROOT><Prompt key=\"5\" value=");
    EXPECT_EQ(CResourceConfig(f.Path()).GetPromptText(5), L"");
}

// A missing language file is not the same as an odd index: there is no fall back to CN here, even
// though a CN table with key 1 lies in the folder. The version keys do not depend on it.
TEST(ResourceConfig, VersionKeysAreReadWithoutALanguageFile)
{
    TempFolder f;
    f.Write("cfg.ini", kCfg);
    f.Write("ZD350Skin/CN/Prompt.xml", Prompts("ROOT", "<Prompt key=\"1\" value=\"x\"/>"));
    CResourceConfig config(f.Path());
    EXPECT_EQ(config.GetPromptText(1), L"");
    EXPECT_EQ(config.GetSoftVersion(), L"1.0.7");
    EXPECT_EQ(config.GetSerialSwNo(), L"SW-1");
    EXPECT_EQ(config.GetSerialHwNo(), L"HW-2");
    EXPECT_EQ(config.GetFwVersion(), L"2.1");
    EXPECT_EQ(config.GetNewData(), L"2024-01-02");
    EXPECT_EQ(config.GetBaseVersion(), L"B1");
    EXPECT_EQ(config.GetUsbSerialNo(), L"U3");
    EXPECT_EQ(config.GetUsbUpdateName(), L"usb.iic");
    // Starts at a value no language has, to show that a failed read leaves the caller's variable
    // untouched. Setting an index fails as well when there is no language file.
    int index = 99;
    EXPECT_FALSE(config.GetLanguageIndex(index));
    EXPECT_EQ(index, 99);
    EXPECT_FALSE(config.SetLanguageIndex(2));
}

// With Type=0 the version of cfg.ini stands. With another Type the internal file decides alone:
// when it has no softVersion the result is empty, not the 1.0.7 of cfg.ini.
TEST(ResourceConfig, InternalTypeReplacesTheSoftwareVersionOnlyWhenNotZero)
{
    TempFolder f;
    f.Write("cfg.ini", kCfg);
    f.Write("cfg_internal.ini", "[SofeWare]\nType=0\nsoftVersion=9.9\n");
    EXPECT_EQ(CResourceConfig(f.Path()).GetSoftVersion(), L"1.0.7");
    f.Write("cfg_internal.ini", "[SofeWare]\nType=2\nsoftVersion=9.9\n");
    EXPECT_EQ(CResourceConfig(f.Path()).GetSoftVersion(), L"9.9");
    f.Write("cfg_internal.ini", "[SofeWare]\nType=1\n");
    EXPECT_EQ(CResourceConfig(f.Path()).GetSoftVersion(), L"");
}

TEST(ResourceConfig, WritesCfgAndLanguageKeysAndCutsLongValues)
{
    TempFolder f;
    f.Write("cfg.ini", kCfg);
    WriteLanguage(f, "0");
    CResourceConfig config(f.Path());
    EXPECT_TRUE(config.WriteCfgValue(L"SofeWare", L"softVersion", L"1.1.0"));
    EXPECT_TRUE(config.WriteCfgValue(L"NewSection", L"key", L"v"));
    // Reads the file back before the getters are checked. The serial number must survive the write
    // to its neighbour in the same section.
    config.ReadVersionInfo();
    EXPECT_EQ(config.GetSoftVersion(), L"1.1.0");
    EXPECT_EQ(config.GetSerialSwNo(), L"SW-1");
    // The section did not exist before the write, and it is found although both names are given in
    // another case.
    EXPECT_EQ(Tessaryn::ReadIniString(f.Path() / "cfg.ini", L"newsection", L"KEY"), L"v");
    EXPECT_TRUE(config.SetLanguageIndex(3));
    int index = -1;
    EXPECT_TRUE(config.GetLanguageIndex(index));
    EXPECT_EQ(index, 3);
    // Of 300 characters 255 come back. The test checks just the length after writing and reading,
    // not which of the two steps cuts.
    EXPECT_TRUE(config.WriteCfgValue(L"FireWare", L"FwVersion", std::wstring(300, L'7')));
    config.ReadVersionInfo();
    EXPECT_EQ(config.GetFwVersion().size(), 255u);
}

// Refused are separators of either kind, a drive colon, an empty name and two dots in a row, even
// inside a name as in "a..b". The program file itself is never created here, so the name alone
// decides.
TEST(ResourceConfig, UpdateProgramMustBeAPlainFileName)
{
    TempFolder f;
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {{"Setup.exe", true}, {"setup", true}, {"../evil", false}, {"/bin/sh", false},
                 {"sub/setup", false}, {"c:setup.exe", false}, {"..", false}, {"a..b", false},
                 {"..\\x.exe", false}, {"", false}};
    for (const Case& c : cases) {
        f.Write("update/cfg.ini", std::string("[SofeWare]\nsoftVersion=2.0\nsoftExeName=") + c.name + "\n");
        CResourceConfig config(f.Path());
        config.ReadUpdateInfo();
        const auto path = config.GetUpdateProgramPath();
        EXPECT_EQ(path.has_value(), c.accepted) << c.name;
        // An accepted name must also end up directly in the update folder.
        if (path) {
            EXPECT_EQ(path->parent_path(), f.Path() / "update");
        }
    }
}

// The result counts the files removed: a.zip and cfg.ini make 2. The subfolder is not entered, so
// inner.bin survives, and nothing beside the update folder is touched.
TEST(ResourceConfig, PurgeRemovesFilesButNotFolders)
{
    TempFolder f;
    f.Write("update/a.zip", "x");
    f.Write("update/cfg.ini", "x");
    f.Write("update/keep/inner.bin", "x");
    f.Write("outside.txt", "x");
    CResourceConfig config(f.Path());
    EXPECT_EQ(config.PurgeUpdateFolder(), 2);
    EXPECT_FALSE(std::filesystem::exists(f.Path() / "update/a.zip"));
    EXPECT_TRUE(std::filesystem::exists(f.Path() / "update/keep/inner.bin"));
    EXPECT_TRUE(std::filesystem::exists(f.Path() / "outside.txt"));
}

// Building the config must not throw. Writing reports failure, and purging an update folder that
// is not there counts 0.
TEST(ResourceConfig, AMissingProgramFolderLeavesEverythingEmpty)
{
    CResourceConfig config(std::filesystem::path("/nonexistent/tessaryn"));
    EXPECT_EQ(config.GetSoftVersion(), L"");
    EXPECT_EQ(config.GetPromptText(1), L"");
    EXPECT_FALSE(config.WriteCfgValue(L"a", L"b", L"c"));
    EXPECT_EQ(config.PurgeUpdateFolder(), 0);
}

}  // namespace
