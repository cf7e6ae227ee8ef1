/*
 * Checks conversion between wide text and code-page bytes in both directions, the replacement of
 * what cannot be converted, the choice of the ANSI code page, and use from several threads.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace Tessaryn::Platform;

TEST(CodePage, RoundTripsTextOfEachCodePage)
{
    struct Case { int codePage; std::wstring text; std::string bytes; };
    // The byte strings are split after some escapes because a hex escape would take in a following
    // hex digit, such as the "e" after \xDF.
    const Case cases[] = {
        {kCodePageWestern, L"Größe 5 µs ±2V", "Gr\xF6\xDF" "e 5 \xB5s \xB1" "2V"},
        {kCodePageGbk, L"关闭 自动", "\xB9\xD8\xB1\xD5 \xD7\xD4\xB6\xAF"},
        {kCodePageUtf8, L"µs", "\xC2\xB5s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideToCodePage(c.text, c.codePage), c.bytes) << c.codePage;
        EXPECT_EQ(CodePageToWide(c.bytes, c.codePage), c.text) << c.codePage;
    }
}

TEST(CodePage, MissingCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(WideToCodePage(L"a关b", kCodePageWestern), "a?b");
    // A character outside the code page's range gives one question mark, not one per code unit.
    EXPECT_EQ(WideToCodePage(L"\U0001F600x", kCodePageGbk), "?x");
    // A lone lead byte of a double-byte character at the end cannot be decoded.
    EXPECT_EQ(CodePageToWide("ab\xB9", kCodePageGbk), L"ab?");
    EXPECT_EQ(CodePageToWide("", kCodePageGbk), L"");
}

TEST(CodePage, AnsiCodePageFollowsTheLanguage)
{
    EXPECT_EQ(AnsiCodePageForLanguage(0), kCodePageGbk);
    EXPECT_EQ(AnsiCodePageForLanguage(1), kCodePageWestern);
    // The setting outlasts this test, so it is remembered here and put back at the end.
    const int before = GetAnsiCodePage();
    EXPECT_FALSE(SetAnsiCodePage(437));
    EXPECT_EQ(GetAnsiCodePage(), before);
    EXPECT_TRUE(SetAnsiCodePage(kCodePageGbk));
    EXPECT_EQ(GetAnsiCodePage(), kCodePageGbk);
    SetAnsiCodePage(before);
}

TEST(CodePage, ConvertsOnSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread adds only to its own element, so the counters need no lock.
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &ok] {
            for (int i = 0; i < 200; ++i) {
                ok[t] += CodePageToWide(WideToCodePage(L"关闭 ±", kCodePageGbk), kCodePageGbk) == L"关闭 ±";
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (int v : ok) {
        EXPECT_EQ(v, 200);
    }
}
