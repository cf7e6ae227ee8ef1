/*
 * Checks ConfigHelper against real INI-style files, comparing whole files byte for byte. A test
 * puts known bytes on disk, opens them under an fopen-like mode string, reads or changes values
 * through the helper, and then reads the file back. Changes are held in memory and reach the disk
 * when the helper is destroyed, so writers live in inner braces and the file is compared after the
 * closing brace. The fixture gives each test its own temporary folder, which also lets the tests
 * look for leftover temporary files.
 */
#include "utilities/ConfigHelper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using VARLO::ConfigHelper;

namespace {

// Binary mode keeps line ends and encoding marks as they are on disk. A file that cannot be opened
// yields an empty string, so the comparison fails without an exception.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file is closed before a helper opens it. Existing contents are replaced.
void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class ConfigHelperTest : public ::testing::Test {
protected:
    // Chooses the path in m_file but creates no file there; tests rely on that to start from a
    // missing file, a folder or a link.
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/varlo_cfg_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_file = m_root / "cfg.ini";
    }
    void TearDown() override { fs::remove_all(m_root); }
    fs::path m_root;
    fs::path m_file;
};

// Gathers the awkward cases: a pair before any section, spaces around key and value, an empty key,
// an empty value, brackets inside a value, and a list section in angle brackets. [FireWare] stands
// last, so a key added to it lands at the end of the file.
const char kSample[] =
    "; comment before any section\r\n"
    "orphan=ignored\r\n"
    "[SofeWare]\r\n"
    "serialSwNo = 42  \r\n"
    "softVersion=V1.0.3\r\n"
    "=leading\r\n"
    "trailing=\r\n"
    "note=see [Other] here\r\n"
    "after=1\r\n"
    "\r\n"
    "<Files>\r\n"
    "first line = not a pair\r\n"
    "second\r\n"
    "[FireWare]\r\n"
    "version=2\r\n";

TEST_F(ConfigHelperTest, ReadsSectionsPairsAndLists)
{
    WriteFile(m_file, kSample);
    ConfigHelper config;
    ASSERT_TRUE(config.Init(m_file.wstring(), L"rb"));
    EXPECT_EQ(config.ReadConfigKeyVal(L"SofeWare", L"serialSwNo", L"-"), L"42");
    EXPECT_EQ(config.ReadConfigKeyVal(L"SofeWare", L"softVersion", L"-"), L"V1.0.3");
    // An empty value counts as absent, so the caller gets the default.
    EXPECT_EQ(config.ReadConfigKeyVal(L"SofeWare", L"trailing", L"-"), L"-");
    EXPECT_EQ(config.ReadConfigKeyVal(L"SofeWare", L"note", L"-"), L"-");  // that line opened [Other]
    EXPECT_EQ(config.ReadConfigKeyVal(L"Other", L"after", L"-"), L"1");
    EXPECT_EQ(config.ReadConfigKeyVal(L"FireWare", L"version", L"-"), L"2");
    EXPECT_EQ(config.ReadConfigKeyVal(L"", L"orphan", L"-"), L"-");
    // A list section keeps its lines whole, even one with an equals sign, and ends where
    // [FireWare] begins.
    EXPECT_EQ(config.ReadConfigListVal(L"Files"), (std::list<std::wstring>{L"first line = not a pair", L"second"}));
    EXPECT_TRUE(config.ReadConfigListVal(L"None").empty());
    // The three are SofeWare, Other and FireWare. The list section and the pair before any section
    // do not appear in this map.
    EXPECT_EQ(config.GetAllMap().size(), 3u);
    EXPECT_FALSE(config.WriteConfigKeyVal(L"SofeWare", L"x", L"y"));  // read-only
}

// Changes one value, adds a key to an existing section and adds a new section. Comments, odd lines
// and the spacing of untouched lines must survive.
TEST_F(ConfigHelperTest, RewriteKeepsEverythingElse)
{
    WriteFile(m_file, kSample);
    {
        ConfigHelper config(m_file.wstring(), L"r+");
        EXPECT_TRUE(config.WriteConfigKeyVal(L"SofeWare", L"softVersion", L"V2.0.0"));
        EXPECT_TRUE(config.WriteConfigKeyVal(L"FireWare", L"added", L"yes"));
        EXPECT_TRUE(config.WriteConfigKeyVal(L"New", L"k", L"v"));
        EXPECT_EQ(config.ReadConfigKeyVal(L"New", L"k", L""), L"v");
    }
    std::string expected = kSample;
    // 18 is the length of "softVersion=V1.0.3": 11 for the key, 1 for the equals sign and 6 for
    // the value.
    expected.replace(expected.find("softVersion=V1.0.3"), 18, "softVersion=V2.0.0");
    // The new key goes to the end of its own section and the new section behind everything else,
    // both with the CRLF line ends the file already uses.
    expected += "added=yes\r\n[New]\r\nk=v\r\n";
    EXPECT_EQ(ReadFile(m_file), expected);

    // Closing again with the same values does not grow the file or repeat keys.
    for (int round = 0; round < 2; ++round) {
        ConfigHelper config(m_file.wstring(), L"r+");
        EXPECT_TRUE(config.WriteConfigKeyVal(L"New", L"k", L"v"));
    }
    EXPECT_EQ(ReadFile(m_file), expected);
    EXPECT_EQ(fs::directory_iterator(m_root)->path(), m_file);  // no temporary file left behind
}

// On reading, the last duplicate wins, hence 2. On rewriting, the new value takes the place of the
// first k line and the second is dropped, while the LF line ends stay.
TEST_F(ConfigHelperTest, DuplicateKeyRewrittenOnce)
{
    WriteFile(m_file, "[A]\nk=1\nk=2\nother=x\n");
    {
        ConfigHelper config(m_file.wstring(), L"r+");
        EXPECT_EQ(config.ReadConfigKeyVal(L"A", L"k", L""), L"2");
        config.WriteConfigKeyVal(L"A", L"k", L"3");
    }
    EXPECT_EQ(ReadFile(m_file), "[A]\nk=3\nother=x\n");
}

TEST_F(ConfigHelperTest, EncodingsAndLongLines)
{
    // A line this long must be read and written back without being cut or split.
    const std::string longValue(600, 'x');
    // The first three bytes are the UTF-8 mark. It decides how the names are decoded and has to be
    // there again after the rewrite.
    WriteFile(m_file, "\xEF\xBB\xBF[S]\nname=\xE4\xB8\xAD\xE6\x96\x87\nlong=" + longValue + "\n");
    {
        ConfigHelper config(m_file.wstring(), L"r+");
        EXPECT_EQ(config.ReadConfigKeyVal(L"S", L"name", L""), L"\u4e2d\u6587");
        EXPECT_EQ(config.ReadConfigKeyVal(L"S", L"long", L""), std::wstring(600, L'x'));
        config.WriteConfigKeyVal(L"S", L"name", L"\u00e9");
    }
    EXPECT_EQ(ReadFile(m_file), "\xEF\xBB\xBF[S]\nname=\xC3\xA9\nlong=" + longValue + "\n");

    // UTF-16 little-endian with its mark, rewritten in the same encoding.
    const std::u16string text = u"\uFEFF[S]\r\nkey=\u00fc\u4e2d\r\n";
    // Copies the 16-bit units as they lie in memory, which is little-endian on a little-endian
    // machine. The byte count is twice the number of units.
    WriteFile(m_file, std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    {
        ConfigHelper config(m_file.wstring(), L"r+");
        EXPECT_EQ(config.ReadConfigKeyVal(L"S", L"key", L""), L"\u00fc\u4e2d");
        config.WriteConfigKeyVal(L"S", L"more", L"\u6587");
    }
    const std::u16string rewritten = u"\uFEFF[S]\r\nkey=\u00fc\u4e2d\r\nmore=\u6587\r\n";
    EXPECT_EQ(ReadFile(m_file), std::string(reinterpret_cast<const char*>(rewritten.data()), rewritten.size() * 2));

    // The ANSI code page (CP1252) without a mark.
    WriteFile(m_file, "[S]\r\nname=Fran\xe7" "aise\r\n");
    // The byte 0xE7 followed by "a" is not valid UTF-8, and there is no mark, so the text has to
    // be read through the ANSI code page.
    ConfigHelper ansi(m_file.wstring(), L"rb");
    EXPECT_EQ(ansi.ReadConfigKeyVal(L"S", L"name", L""), L"Fran\u00e7aise");
}

TEST_F(ConfigHelperTest, InitRemembersItsPathAndFailures)
{
    ConfigHelper config;
    EXPECT_FALSE(config.Init(m_file.wstring(), L"r+"));  // missing
    EXPECT_FALSE(config.WriteConfigKeyVal(L"S", L"k", L"v"));
    WriteFile(m_file, "[S]\nk=1\n");
    EXPECT_TRUE(config.Init(m_file.wstring(), L"r+"));  // tried again after the failure
    EXPECT_EQ(config.ReadConfigKeyVal(L"S", L"k", L""), L"1");
    // The disk now holds 2, so the 1 read below can only have come from the values already in
    // memory.
    WriteFile(m_file, "[S]\nk=2\n");
    EXPECT_TRUE(config.Init(m_file.wstring(), L"r+"));  // same path: not read again
    EXPECT_EQ(config.ReadConfigKeyVal(L"S", L"k", L""), L"1");

    // A new file made by a writing mode.
    const fs::path created = m_root / "new.ini";
    {
        // With a missing file, "a+" starts an empty configuration, whereas "r+" failed above.
        ConfigHelper fresh(created.wstring(), L"a+");
        EXPECT_TRUE(fresh.WriteConfigKeyVal(L"S", L"k", L"v"));
        ConfigHelper copy(fresh);  // a copy never writes the file
        EXPECT_EQ(copy.ReadConfigKeyVal(L"S", L"k", L""), L"v");
        EXPECT_FALSE(copy.WriteConfigKeyVal(L"S", L"k", L"w"));
    }
    // A file that had no line ends to copy gets CRLF.
    EXPECT_EQ(ReadFile(created), "[S]\r\nk=v\r\n");
}

}  // namespace

TEST_F(ConfigHelperTest, ReadOnlyFilesAreNeverWritten)
{
    const std::string original = "[A]\nkey=old\n";
    WriteFile(m_file, original);
    // This call replaces the whole mode, leaving read permission for everyone and write permission
    // for nobody.
    fs::permissions(m_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    {
        ConfigHelper reader;
        EXPECT_TRUE(reader.Init(m_file.wstring(), L"r"));
        EXPECT_EQ(reader.ReadConfigKeyVal(L"A", L"key", L""), L"old");
        EXPECT_FALSE(reader.WriteConfigKeyVal(L"A", L"key", L"new"));
    }
    // "w" belongs in this list because it would normally empty the file on opening; the comparison
    // after the loop shows the contents survived.
    for (const wchar_t* mode : {L"r+", L"a", L"w"}) {
        ConfigHelper writer;
        EXPECT_FALSE(writer.Init(m_file.wstring(), mode)) << mode;
        EXPECT_FALSE(writer.WriteConfigKeyVal(L"A", L"key", L"new")) << mode;
    }
    EXPECT_EQ(ReadFile(m_file), original);

    // Made read-only after it was opened for writing: the rewrite is refused.
    fs::permissions(m_file, fs::perms::owner_write, fs::perm_options::add);
    {
        ConfigHelper writer;
        // The file is still writable here, so the change is accepted into memory. The permission
        // goes away before the closing brace, and the rewrite on destruction then has to leave the
        // old bytes alone.
        ASSERT_TRUE(writer.Init(m_file.wstring(), L"r+"));
        EXPECT_TRUE(writer.WriteConfigKeyVal(L"A", L"key", L"new"));
        fs::permissions(m_file, fs::perms::owner_write, fs::perm_options::remove);
    }
    EXPECT_EQ(ReadFile(m_file), original);
}

TEST_F(ConfigHelperTest, AFolderIsNoFile)
{
    fs::create_directory(m_file);
    for (const wchar_t* mode : {L"r", L"r+", L"a", L"w"}) {
        ConfigHelper helper;
        // Starts as true so that a throwing Init, which would skip the assignment, also fails the
        // check below.
        bool opened = true;
        EXPECT_NO_THROW(opened = helper.Init(m_file.wstring(), mode)) << mode;
        EXPECT_FALSE(opened) << mode;
        EXPECT_FALSE(helper.WriteConfigKeyVal(L"A", L"key", L"value")) << mode;
    }
    EXPECT_TRUE(fs::is_directory(m_file));
    EXPECT_TRUE(fs::is_empty(m_file));
}

TEST_F(ConfigHelperTest, LinksAreFollowedAndStayLinks)
{
    const fs::path target = m_root / "real" / "target.ini";
    fs::create_directories(target.parent_path());
    WriteFile(target, "[A]\nkey=old\n");
    // A relative target is resolved against the folder that holds the link, not against the
    // current folder of the process.
    fs::create_symlink("real/target.ini", m_file);  // relative link
    for (const wchar_t* mode : {L"r+", L"a"}) {
        {
            ConfigHelper writer;
            ASSERT_TRUE(writer.Init(m_file.wstring(), mode));
            EXPECT_EQ(writer.ReadConfigKeyVal(L"A", L"key", L""), L"old");
            EXPECT_TRUE(writer.WriteConfigKeyVal(L"A", L"mode", mode));
        }
        EXPECT_TRUE(fs::is_symlink(m_file)) << mode;
        // mode[1] is the plus sign for "r+" and the terminating zero for "a", so the index is
        // valid for both.
        EXPECT_EQ(ReadFile(target), "[A]\nkey=old\nmode=" + std::string(mode[1] == L'+' ? "r+" : "a") + "\n") << mode;
        // Puts the starting contents back so the next mode does not see the key added by this one.
        WriteFile(target, "[A]\nkey=old\n");
    }
    {
        ConfigHelper writer;
        ASSERT_TRUE(writer.Init(m_file.wstring(), L"w"));
        // "w" discards the old contents, so the existing key is gone and the default comes back.
        EXPECT_EQ(writer.ReadConfigKeyVal(L"A", L"key", L"none"), L"none");
        EXPECT_TRUE(writer.WriteConfigKeyVal(L"B", L"fresh", L"1"));
    }
    EXPECT_TRUE(fs::is_symlink(m_file));
    EXPECT_EQ(ReadFile(target), "[B]\r\nfresh=1\r\n");

    // A dangling link: "a" creates the file it names.
    const fs::path dangling = m_root / "dangling.ini";
    fs::create_symlink(m_root / "made.ini", dangling);
    {
        ConfigHelper writer;
        ASSERT_TRUE(writer.Init(dangling.wstring(), L"a"));
        EXPECT_TRUE(writer.WriteConfigKeyVal(L"C", L"x", L"y"));
    }
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(ReadFile(m_root / "made.ini"), "[C]\r\nx=y\r\n");
    // No temporary files left beside any of them.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 4);
    // A rewrite could leave its temporary file next to the target as well as next to the link. The
    // four entries counted above are real, cfg.ini, dangling.ini and made.ini.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}
