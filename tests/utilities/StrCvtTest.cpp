/*
 * Checks the code page conversions of StrCvt and the string helpers of StringTool. The conversions
 * return plain pointers to storage kept per thread, so most tests copy a result into a string at
 * once, and one test proves that threads do not overwrite each other's results. The one-argument
 * forms depend on a process-wide default code page, which has to be reset after a test changes it.
 */
#include "utilities/StrCvt.h"
#include "utilities/StringTool.h"

#include <gtest/gtest.h>

#include <latch>
#include <list>
#include <thread>

using VARLO::StrCvt;
using VARLO::StringTool;

TEST(StrCvtTest, CodePageRoundTrips)
{
    struct Case {
        unsigned codePage;
        std::wstring text;
        std::string bytes;
    };
    // Some literals are split because a hex escape takes in all hex digits that follow: "\xe7"
    // directly before "aise" would swallow the "a".
    const Case cases[] = {
        {936, L"\u4e2d\u6587\u6d4b\u8bd5 ABC", "\xd6\xd0\xce\xc4\xb2\xe2\xca\xd4 ABC"},
        {1252, L"Fran\u00e7aise \u20ac5 \u00fc", "Fran\xe7" "aise \x80" "5 \xfc"},
        {65001, L"\u00b5s \u03a9", "\xc2\xb5s \xce\xa9"},
        {28591, L"Espa\u00f1ol", "Espa\xf1ol"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(StrCvt::CvtW2A(c.text, c.codePage)), c.bytes) << c.codePage;
        EXPECT_EQ(std::wstring(StrCvt::CvtA2W(c.bytes, c.codePage)), c.text) << c.codePage;
    }
    EXPECT_EQ(std::string(StrCvt::CvtA2A("\xd6\xd0\xce\xc4", 936, 65001)), "\xe4\xb8\xad\xe6\x96\x87");
}

TEST(StrCvtTest, EdgeCases)
{
    EXPECT_STREQ(StrCvt::CvtW2A(L"", 1252), "");
    EXPECT_STREQ(StrCvt::CvtA2W("", 936), L"");
    // Longer than the first buffer of 1024 units: returned whole.
    const std::wstring longText(3000, L'\u4e2d');
    const std::string longBytes = StrCvt::CvtW2A(longText, 936);
    // Each of the 3000 characters takes two bytes in code page 936.
    EXPECT_EQ(longBytes.size(), 6000u);
    EXPECT_EQ(std::wstring(StrCvt::CvtA2W(longBytes, 936)), longText);
    // Equal code pages: the bytes come back untouched, even when invalid in that code page.
    const std::string invalid = "\xff\xfe\x81 text";
    EXPECT_EQ(std::string(StrCvt::CvtA2A(invalid, 65001, 65001)), invalid);
    // Invalid input and unmappable characters are replaced, never dropped with the rest.
    EXPECT_EQ(std::wstring(StrCvt::CvtA2W("a\xff" "b", 65001)), L"a\ufffdb");
    EXPECT_EQ(std::string(StrCvt::CvtW2A(L"a\u4e2db", 1252)), "a?b");
    // Default code page of the one-argument forms.
    StrCvt::InitDefCodePage(936);
    EXPECT_EQ(std::string(StrCvt::CvtW2A(L"\u4e2d")), "\xd6\xd0");
    // 0 selects the ANSI code page again, which also restores the default for the tests that
    // follow.
    StrCvt::InitDefCodePage(0);
    EXPECT_EQ(std::string(StrCvt::CvtW2A(L"\u00e9")), "\xe9");  // the ANSI code page: CP1252
}

TEST(StrCvtTest, ResultsBelongToTheirThread)
{
    // Keeps the raw pointer on purpose. No other conversion runs on this thread before the last
    // check, so a change could come only from the workers.
    const char* mine = StrCvt::CvtW2A(L"main thread", 1252);
    std::latch converted(2);
    std::latch checked(2);
    std::string seen[2];
    std::thread workers[2];
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the loop changes it while the workers run;
        // everything else is shared by reference.
        workers[i] = std::thread([&, i] {
            const std::wstring text = i == 0 ? L"first worker" : L"second worker";
            const char* result = StrCvt::CvtW2A(text, 1252);
            converted.arrive_and_wait();  // both have converted before either reads
            // Copies the text while the worker is alive, since its storage belongs to that thread.
            seen[i] = result;
            checked.count_down();
        });
    }
    checked.wait();
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Reading seen is free of races because both workers have been joined.
    EXPECT_EQ(seen[0], "first worker");
    EXPECT_EQ(seen[1], "second worker");
    EXPECT_STREQ(mine, "main thread");
}

// Pieces are appended, so the entry already in the list stays in front. Empty pieces are kept, and
// an empty text gives one empty piece. After a match only one character is skipped: "a::b" split
// at "::" gives "a" and ":b".
TEST(StringToolTest, SplitString)
{
    const struct {
        std::wstring text;
        std::wstring delimiter;
        std::list<std::wstring> pieces;
    } cases[] = {
        {L"a,b,", L",", {L"a", L"b", L""}},
        {L"", L",", {L""}},
        {L"one", L",", {L"one"}},
        {L",x", L",", {L"", L"x"}},
        {L"a::b", L"::", {L"a", L":b"}},
    };
    for (const auto& c : cases) {
        std::list<std::wstring> out{L"kept"};
        StringTool::SplitString(c.text, c.delimiter, out);
        std::list<std::wstring> expected = c.pieces;
        expected.push_front(L"kept");
        EXPECT_EQ(out, expected) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(StringToolTest, ReplaceAndTrim)
{
    std::wstring text = L"a/b/c";
    // The zero is added separately because a literal would end at it. Replace stops there, so the
    // slash behind it stays; the 8 below makes the expected text include the zero and what
    // follows.
    text.push_back(L'\0');
    text += L"/d";
    StringTool::Replace(text, L'/', L'\\');
    EXPECT_EQ(text, std::wstring(L"a\\b\\c\0/d", 8));

    // The left side loses spaces only, while the right side also loses CR and LF. That is why "
    // \r\n \n" keeps its line ends under TrimLeft but becomes empty under TrimRight. Tabs stay on
    // both sides.
    const struct {
        std::wstring in, both, left, right;
    } cases[] = {
        {L"  key = v \r\n", L"key = v", L"key = v \r\n", L"  key = v"},
        {L" \r\n \n", L"", L"\r\n \n", L""},
        {L"\tx\t", L"\tx\t", L"\tx\t", L"\tx\t"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        std::wstring both = c.in, left = c.in, right = c.in;
        EXPECT_EQ(StringTool::Trim(both), 0);
        StringTool::TrimLeft(left);
        StringTool::TrimRight(right);
        EXPECT_EQ(both, c.both);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}
