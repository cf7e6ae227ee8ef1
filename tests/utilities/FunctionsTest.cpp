/*
 * Covers the free helper functions: version comparison, the language table, file and folder
 * operations, the program's path, the date and the recursive lock. Language and default code page
 * are process-wide state shared with StrCvt, so tests that change them put the default code page
 * back at the end. The file tests run in a temporary folder of their own.
 */
#include "utilities/CriticalSection.h"
#include "utilities/Functions.h"
#include "utilities/StrCvt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Parts compare as numbers, so 10 beats 9, and the letter V may have either case. Texts without it
// compare as equal. When the common parts match, the result is the difference in part count:
// v1.2.3 against v1 gives 2.
TEST(FunctionsTest, CompareVersion)
{
    const struct {
        std::wstring a, b;
        int expected;
    } cases[] = {
        {L"V1.2.10", L"v1.2.9", 1},  {L"v1.2", L"v1.2.0", -1}, {L"v1..2", L"v1.2", 0},   {L"1.2", L"3.4", 0},
        {L"v2.0", L"v10.0", -1},     {L"v1.2.", L"v1.2.0", 0}, {L"v1.2.3", L"v1", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VARLO::CompareVersion(c.a, c.b), c.expected)
            << std::string(c.a.begin(), c.a.end()) << " vs " << std::string(c.b.begin(), c.b.end());
    }
}

TEST(FunctionsTest, LanguageTable)
{
    const std::wstring ids[] = {L"en", L"es", L"fr", L"de", L"cn", L"hk", L"jp", L"ru", L"pl", L"pt", L"kr", L"se", L"nl", L"it"};
    for (const std::wstring& id : ids) {
        VARLO::SetLangId(id);
        std::wstring name;
        VARLO::GetLangNameW(name);
        ASSERT_FALSE(name.empty());
        // Moves away from the tested id, so a SetCurLang that did nothing would be noticed for
        // every id but "en".
        VARLO::SetLangId(L"en");
        VARLO::SetCurLang(name);
        EXPECT_EQ(std::wstring(VARLO::GetCurLang()), id);
    }
    VARLO::SetLangId(L"cn");
    EXPECT_EQ(VARLO::StrCvt::m_iCodePage.load(), 936u);
    std::wstring name = L"unchanged";
    // An unknown id is stored as it is, but has no name and leaves the code page of the previous
    // language in force.
    VARLO::SetLangId(L"xx");
    EXPECT_EQ(std::wstring(VARLO::GetCurLang()), L"xx");
    VARLO::GetLangNameW(name);
    EXPECT_EQ(name, L"unchanged");
    EXPECT_EQ(VARLO::StrCvt::m_iCodePage.load(), 936u);
    VARLO::SetCurLang(L"english");  // exact, case-sensitive
    EXPECT_EQ(std::wstring(VARLO::GetCurLang()), L"xx");
    VARLO::SetLangId(L"ru");
    EXPECT_EQ(VARLO::StrCvt::m_iCodePage.load(), 1251u);
    VARLO::SetLangId(L"cn");
    // Has to follow SetLangId, which sets the code page to 936 itself; 0 brings back the default
    // for later tests.
    VARLO::StrCvt::InitDefCodePage(0);
}

class FileFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/varlo_fn_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }
    std::wstring W(const fs::path& path) const { return path.wstring(); }
    fs::path m_root;
};

TEST_F(FileFunctionsTest, FilesAndFolders)
{
    const fs::path deep = m_root / "a" / "b" / "c";
    EXPECT_FALSE(VARLO::FileExist(W(deep)));
    EXPECT_TRUE(VARLO::CreateDir(W(deep)));
    EXPECT_TRUE(VARLO::FileExist(W(deep)));
    EXPECT_TRUE(VARLO::CreateDir(W(deep)));  // exists already
    std::ofstream(deep / "f.txt") << "x";
    // A folder below a file cannot be made: false, no exception.
    EXPECT_FALSE(VARLO::CreateDir(W(deep / "f.txt" / "sub")));
    EXPECT_TRUE(VARLO::DeleteFileW(W(deep / "f.txt")));
    EXPECT_TRUE(VARLO::DeleteFileW(W(deep / "f.txt")));  // gone: nothing to do
    std::ofstream(deep / "g.txt") << "y";
    EXPECT_FALSE(VARLO::DeleteFileW(W(m_root / "a")));  // a folder that is not empty
    EXPECT_TRUE(VARLO::DeleteDir(W(m_root / "a")));
    EXPECT_FALSE(VARLO::FileExist(W(m_root / "a")));
    // Deleting a folder that is already gone counts as success, as it does for files.
    EXPECT_TRUE(VARLO::DeleteDir(W(m_root / "a")));
}

TEST_F(FileFunctionsTest, ReadCarFileReadsTheFirstLine)
{
    const fs::path file = m_root / "version.txt";
    std::wstring out = L"old";
    EXPECT_FALSE(VARLO::ReadCarFile(W(file), out));
    // Creates an empty file. The braces matter: with parentheses the statement would declare a new
    // stream named file.
    std::ofstream{file};
    EXPECT_TRUE(VARLO::ReadCarFile(W(file), out));
    EXPECT_EQ(out, L"");
    // Needed for the bytes 0xE9 below to read as U+00E9.
    VARLO::StrCvt::InitDefCodePage(1252);
    std::ofstream(file, std::ios::binary) << "V1.2 \xe9t\xe9\r\nsecond line\n";
    EXPECT_TRUE(VARLO::ReadCarFile(W(file), out));
    // Neither the carriage return nor the second line is part of the result.
    EXPECT_EQ(out, L"V1.2 \u00e9t\u00e9");
    VARLO::StrCvt::InitDefCodePage(0);
}

TEST(FunctionsTest, PathAndDate)
{
    const std::wstring path = VARLO::GetCurPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), L'/');
    EXPECT_TRUE(fs::exists(fs::path(path) / "tests_utilities"));
    const std::wstring date = VARLO::GetCurDate();
    // Eight digits, year first, so comparing the dates as integers orders them by time.
    ASSERT_EQ(date.size(), 8u);
    EXPECT_EQ(date.find_first_not_of(L"0123456789"), std::wstring::npos);
    EXPECT_GE(std::stoi(date), 20240101);
}

TEST(FunctionsTest, CriticalSectionIsRecursive)
{
    VARLO::CriticalSection section;
    VARLO::CriticalSectionLock outer(section);
    // A lock that is not recursive would block this thread on itself. UnLock undoes just this
    // inner entry; the outer one lasts until the guard is destroyed.
    section.Lock();  // the owner may enter again
    section.UnLock();
}
