// The plain logic of the decode settings panel: names, captions, number texts, bit-rate and
// threshold reading and the range clamp of thresholds.
#include "decode/DecodePanelTables.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace Tessaryn;

// Names must match exactly, and an unknown one gives 0. A caption takes the channel first and the
// protocol second: channel 3 with protocol 14 reads "DCC - D". A channel beyond D loses its
// letter, and an unknown protocol leaves the letter alone.
TEST(DecodePanelTables, ProtocolNamesCaptionsAndItems)
{
    EXPECT_EQ(ProtocolIdFromName(L"RS232/UART"), 5);
    EXPECT_EQ(ProtocolIdFromName(L"Digital Command Control"), 14);
    EXPECT_EQ(ProtocolIdFromName(L"SD_SPI"), 10);
    EXPECT_EQ(ProtocolIdFromName(L"can-high"), 0);  // case matters
    EXPECT_EQ(ProtocolIdFromName(L"None Slected"), 0);
    EXPECT_EQ(ProtocolCaption(3, 14), L"DCC - D");
    EXPECT_EQ(ProtocolCaption(0, 1), L"Can High - A");
    EXPECT_EQ(ProtocolCaption(4, 1), L"Can High - ");
    EXPECT_EQ(ProtocolCaption(1, 99), L"B");
    // The ten items first, then 1-Wire, ARINC 429, DMX512 and DCC; SD_SPI has none.
    const int items[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 9, 11, 13, 14};
    // Checks both directions of the item table. Item 0 is left out of the name check because 0 is
    // also the answer for an unknown name, so a match would prove nothing.
    for (int i = 0; i < kProtocolItemCount; ++i) {
        EXPECT_EQ(ProtocolOfItem(i), items[i]);
        EXPECT_EQ(ProtocolItemIndex(items[i]), i);
        if (i > 0) {
            EXPECT_EQ(ProtocolIdFromName(ProtocolItemText(items[i])), items[i]);
        }
    }
    // A protocol without an item gives -1, whether it is known, like 10, or not, like 99.
    EXPECT_EQ(ProtocolItemIndex(10), -1);
    EXPECT_EQ(ProtocolItemIndex(99), -1);
}

TEST(DecodePanelTables, NumberTextsIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the text behind the returned pointer, so the name is
    // copied before the locale changes.
    const std::string keep = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where available: a decimal comma
    // Magnitudes from 0.001 to 10000, both included, and zero show three fixed decimals. Smaller
    // or larger ones switch to an exponent, so 0.0005 reads 5.000e-04 and 20000 reads 2.000e+04.
    const std::pair<float, const wchar_t*> plain[] = {
        {2.7f, L"2.700"},  {0.0f, L"0.000"},        {10000.0f, L"10000.000"}, {0.0005f, L"5.000e-04"},
        {-0.0005f, L"-5.000e-04"}, {20000.0f, L"2.000e+04"}, {0.001f, L"0.001"}, {-10.0f, L"-10.000"}};
    for (const auto& [v, text] : plain)
        EXPECT_EQ(FormatThreshold(v), text) << v;
    // A clamped value has its own format, whose decimals shrink as the number grows: six for 10,
    // three for 1000, one for 100000.
    const std::pair<float, const wchar_t*> clamped[] = {
        {10.0f, L"10.000000"}, {-0.5f, L"-0.500000"}, {1000.0f, L"1000.000"}, {100000.0f, L"100000.0"}};
    for (const auto& [v, text] : clamped)
        EXPECT_EQ(FormatClampedThreshold(v), text) << v;
    // Reading skips leading blanks, accepts a sign and stops at the first character that does not
    // belong to the number. Text without a number gives 0.
    EXPECT_FLOAT_EQ(ParseThreshold(L"1.5"), 1.5f);
    EXPECT_FLOAT_EQ(ParseThreshold(L"  -2.5V"), -2.5f);
    EXPECT_FLOAT_EQ(ParseThreshold(L"+3"), 3.0f);
    EXPECT_FLOAT_EQ(ParseThreshold(L"volts"), 0.0f);
    // The locale belongs to the whole process, so it must be put back for later tests. The checks
    // above are EXPECT and not ASSERT, so a failure still reaches this line.
    std::setlocale(LC_NUMERIC, keep.c_str());
}

// Trailing characters are ignored, as in " 250000x", but the value must lie between 1 and
// 2147483647. One more than that gives nothing instead of wrapping round.
TEST(DecodePanelTables, BitRateIsAPositiveInt32OrNothing)
{
    const std::pair<const wchar_t*, std::optional<int32_t>> cases[] = {
        {L"250000", 250000},       {L" 250000x", 250000}, {L"2147483647", 2147483647},
        {L"2147483648", std::nullopt}, {L"99999999999999999999", std::nullopt}, {L"abc", std::nullopt},
        {L"", std::nullopt},       {L"0", std::nullopt},  {L"-9600", std::nullopt}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseBitRate(text), expected) << std::wstring(text).size();
}

// The limit is the negative edge of a range: code 16 gives -10, for a range of ±10. Codes 0 and 47
// give -5000.
TEST(DecodePanelTables, RangeLimits)
{
    const std::pair<int, float> limits[] = {{1, -10000},  {2, -5000},   {7, -5000},    {8, -0.05f}, {14, -4},
                                            {16, -10},    {22, -400},   {33, -1000000}, {34, -5000}, {35, -5000},
                                            {36, -0.5f},  {41, -20},    {46, -1000},   {0, -5000},  {47, -5000}};
    for (const auto& [code, limit] : limits)
        EXPECT_FLOAT_EQ(RangeFullScaleLimit(code), limit) << code;
}

// Thresholds beyond the channel's range are brought to its edge; a second threshold keeps its
// sign, so an upper threshold never turns negative by itself.
TEST(DecodePanelTables, ClampKeepsThresholdsInsideTheRange)
{
    // code is the range code of channel B, the channel whose panel is clamped; t1 and t2 are the
    // thresholds before the clamp.
    struct Case {
        int protocol, code;
        float t1, t2, wantT1, wantT2;
    };
    // The two thresholds are treated differently. At code 16 a first threshold of 12 drops to 10
    // but -20 stays as it is, while a second threshold is limited on both sides: 11 becomes 10 and
    // -11 becomes -10.
    const Case cases[] = {
        {SERIAL_PROTOCOL_DMX512, 16, 12.0f, 2.7f, 10.0f, 2.7f},
        {SERIAL_PROTOCOL_DMX512, 16, -20.0f, 11.0f, -20.0f, 10.0f},
        {SERIAL_PROTOCOL_DMX512, 16, 1.0f, -11.0f, 1.0f, -10.0f},
        {SERIAL_PROTOCOL_ARINC429, 16, 2.0f, 11.0f, 2.0f, 10.0f},
        {SERIAL_PROTOCOL_DMX512, 4, 6000.0f, 2.7f, 5000.0f, 2.7f},
        {SERIAL_PROTOCOL_DMX512, 0, 6000.0f, 2.7f, 5000.0f, 2.7f},
        {SERIAL_PROTOCOL_DMX512, 1, 12000.0f, 2.7f, 10000.0f, 2.7f},
        {SERIAL_PROTOCOL_UART, 16, 12.0f, 11.0f, 12.0f, 11.0f},  // not a clamped protocol
    };
    for (const Case& c : cases) {
        // Packs protocol and range code into one number for the failure message, so protocol 13
        // with code 16 shows as 1316.
        SCOPED_TRACE(c.protocol * 100 + c.code);
        DecodeChannelConfig config;
        // ARINC 429 has the tested thresholds in its first panel row, the other protocols here in
        // their second.
        const PanelLineFields f = PanelFieldsOf(c.protocol).rows[c.protocol == SERIAL_PROTOCOL_ARINC429 ? 0 : 1];
        SetConfigFloat(config, f.threshold1, c.t1);
        SetConfigFloat(config, f.threshold2, c.t2);
        // Only entry 1 of the range codes holds the case's code, so a clamp that read another
        // channel's range would use 5000 and fail the ±10 cases.
        ClampPanelThresholds(config, 1, c.protocol, {0, c.code, 0, 0});
        EXPECT_FLOAT_EQ(ConfigFloat(config, f.threshold1), c.wantT1);
        EXPECT_FLOAT_EQ(ConfigFloat(config, f.threshold2), c.wantT2);
    }
}

// Each row is clamped by the range of the channel it reads, not by the panel's own channel. Data
// follows channel A with code 13, so 3.0 becomes 2.0; the clock follows channel C with code 12, so
// 3.0 becomes 1.0.
TEST(DecodePanelTables, SdSpiClockAndSelectRowsFollowTheirSourcesRange)
{
    DecodeChannelConfig config;
    config.settings.sdSpi.data.threshold1 = 3.0f;
    config.settings.sdSpi.clock.sourceChannel = 2;
    config.settings.sdSpi.clock.threshold1 = 3.0f;
    // Channel 7 lies beyond the four range codes, so it must not be used as an index. The limit is
    // then 5000, as for code 0.
    config.settings.sdSpi.selectSourceChannel = 7;  // from a damaged file: no range
    config.settings.sdSpi.selectThreshold1 = 6000.0f;
    ClampPanelThresholds(config, 0, SERIAL_PROTOCOL_SD_SPI, {13, 16, 12, 16});
    EXPECT_FLOAT_EQ(config.settings.sdSpi.data.threshold1, 2.0f);   // A: ±2 V
    EXPECT_FLOAT_EQ(config.settings.sdSpi.clock.threshold1, 1.0f);  // C: ±1 V
    EXPECT_FLOAT_EQ(config.settings.sdSpi.selectThreshold1, 5000.0f);
    EXPECT_EQ(PanelFieldsOf(SERIAL_PROTOCOL_SD_SPI).rows[1].threshold1, 372);
}
