/*
 * Pins the exact text the formatting helpers give: conversion between wide and code-page strings,
 * periods, scaled numbers and values with an SI prefix. The expected strings are compared in full,
 * so decimals, the space before the unit and the micro sign are all part of the contract. The
 * conversion tests switch the current code page, which is shared state, and put the old one back
 * before they end.
 */
#include "core/TextFormat.h"

#include "platform/CodePage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Tessaryn;

TEST(TextFormat, AnsiConversionOfEmptyAndNull)
{
    // The cast gives nullptr a character pointer type, and a null pointer reads the same as empty
    // text in both directions.
    EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(AnsiToWide(""), L"");
    EXPECT_EQ(WideToAnsi(L""), "");
    EXPECT_EQ(WideToAnsi(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(TextFormat, AnsiConversionFollowsTheCurrentCodePage)
{
    const int before = Platform::GetAnsiCodePage();
    Platform::SetAnsiCodePage(Platform::kCodePageWestern);
    EXPECT_EQ(WideToAnsi(L"5 µs"), "5 \xB5s");
    EXPECT_EQ(AnsiToWide("5 \xB5s"), L"5 µs");
    Platform::SetAnsiCodePage(Platform::kCodePageGbk);
    EXPECT_EQ(AnsiToWide(WideToAnsi(L"自动")), L"自动");
    // The EXPECT checks above do not leave the test when they fail, so this restore still runs and
    // later tests see the code page they started with.
    Platform::SetAnsiCodePage(before);
}

// A value with the micro prefix reads with the same sign as "µs" in every code page: the micro
// sign, or the Greek mu where the code page has only that, never '?' nor a mix with "u".
TEST(TextFormat, MicroPrefixIsOneSignInEveryCodePage)
{
    const int before = Platform::GetAnsiCodePage();
    for (int cp : {Platform::kCodePageWestern, Platform::kCodePageGbk, Platform::kCodePageUtf8}) {
        Platform::SetAnsiCodePage(cp);
        // Dropping the last byte removes the "s" and leaves the sign alone, which may be more than
        // one byte, as in UTF-8.
        const std::string micro = AnsiMicroSecondsText().substr(0, AnsiMicroSecondsText().size() - 1);
        EXPECT_EQ(WideToAnsi(FormatWithSiPrefix(20.001e-6f, L"V", true)), "20.001 " + micro + "V") << cp;
        EXPECT_EQ(WideToAnsi(L"\u00B5V \u00B5s"), micro + "V " + micro + "s") << cp;
        EXPECT_EQ(AnsiToWide(micro).size(), 1u) << cp;
    }
    Platform::SetAnsiCodePage(before);
}

TEST(TextFormat, PeriodScaledAndCount)
{
    std::wstring s;
    // The argument is a frequency and the text is its reciprocal: 20000 gives 1/20000 s, shown as
    // 50.00 µs. Zero gives "inf s".
    FormatPeriod(1000, s);
    EXPECT_EQ(s, L"1.00 ms");
    FormatPeriod(2000000, s);
    EXPECT_EQ(s, L"500.00 ns");
    FormatPeriod(0.5, s);
    EXPECT_EQ(s, L"2.00 s");
    FormatPeriod(20000, s);
    EXPECT_EQ(s, L"50.00 \u00B5s");
    FormatPeriod(0, s);
    EXPECT_EQ(s, L"inf s");

    EXPECT_EQ(FormatScaled(1500), L"1.50 K");
    EXPECT_EQ(FormatScaled(0.0005), L"500.00 \u00B5");
    EXPECT_EQ(FormatScaled(0), L"0.00 n");
    EXPECT_EQ(FormatScaled(-2.5e6), L"-2.50 M");
    // With no prefix the separating space stays at the end, ready for a unit.
    EXPECT_EQ(FormatScaled(7), L"7.00 ");

    // Whole multiples drop their decimals (2000000 is "2 M"), others keep two (2500000 is "2.50
    // M").
    EXPECT_EQ(FormatCount(2000000), L"2 M");
    EXPECT_EQ(FormatCount(2500000), L"2.50 M");
    EXPECT_EQ(FormatCount(1500), L"1.50 K");
    EXPECT_EQ(FormatCount(4000), L"4 K");
    EXPECT_EQ(FormatCount(999), L"999 ");
    EXPECT_EQ(FormatCount(-5), L"-5 ");
}

TEST(TextFormat, PickSiPrefixByMagnitude)
{
    struct Case { float value; float exponent; const wchar_t* unit; };
    const Case cases[] = {
        {0.005f, 3, L"mV"}, {1000, -3, L"kV"}, {0, 0, L"V"}, {999.9f, 0, L"V"}, {1, 0, L"V"},
        {-2e-7f, 9, L"nV"}, {3e-6f, 6, L"\u00B5V"}, {5e9f, -9, L"GV"}, {1e-30f, 0, L"V"}, {2e25f, -24, L"YV"},
        {2e-24f, 24, L"yV"},
    };
    for (const Case& c : cases) {
        // 99 is no expected exponent, so a call that left it unwritten would fail. The exponent is
        // the power of ten to multiply by: 0.005 with 3 gives 5 mV. 1e-30 is below the smallest
        // prefix and keeps the plain unit.
        float e = 99;
        std::wstring unit;
        PickSiPrefix(c.value, L"V", e, unit);
        EXPECT_EQ(e, c.exponent) << c.value;
        EXPECT_EQ(unit, c.unit) << c.value;
    }
    float e = 42;
    std::wstring unit = L"keep";
    // NaN has no magnitude to choose by, so both outputs must keep what the caller put there.
    PickSiPrefix(std::numeric_limits<float>::quiet_NaN(), L"V", e, unit);
    EXPECT_EQ(e, 42);
    EXPECT_EQ(unit, L"keep");
}

TEST(TextFormat, FormatWithSiPrefix)
{
    // The flag picks three decimals when true and one when false.
    EXPECT_EQ(FormatWithSiPrefix(0.0123f, L"V", true), L"12.300 mV");
    EXPECT_EQ(FormatWithSiPrefix(0.0123f, L"V", false), L"12.3 mV");
    EXPECT_EQ(FormatWithSiPrefix(-2500, L"Hz", false), L"-2.5 kHz");
    EXPECT_EQ(FormatWithSiPrefix(5, L"A", true), L"5.000 A");
    EXPECT_EQ(FormatWithSiPrefix(0, L"V", false), L"0.0 V");
    EXPECT_EQ(FormatWithSiPrefix(std::numeric_limits<float>::quiet_NaN(), L"V", true), L"");
}
