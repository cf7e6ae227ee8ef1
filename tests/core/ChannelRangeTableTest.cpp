/*
 * Checks a table of measuring ranges, in which a range code is also the row's position, and the
 * lists that give each built-in probe kind its choice of codes. The first test pins chosen rows,
 * the mirrored limits of every row and the fallback for a bad code. The second pins each list's
 * length, its opening entries and a few later positions.
 */
#include "core/ChannelRangeTable.h"

#include <gtest/gtest.h>

using namespace Tessaryn;

TEST(ChannelRangeTable, RowsHaveTheirLabelsUnitsAndSymmetricLimits)
{
    struct Case { int code; const wchar_t* label; const wchar_t* unit; float max; };
    const Case cases[] = {
        {0, L"关闭", L"V", 20}, {1, L"自动", L"V", 20}, {2, L"±500\u00B5V", L"V", 0.0005f}, {8, L"±50mV", L"V", 0.05f},
        {13, L"±2V", L"V", 2}, {14, L"±4V", L"V", 4}, {18, L"±40V", L"V", 40}, {22, L"±400V", L"V", 400},
        {23, L"±500V", L"V", 500}, {24, L"±1KV", L"V", 1000}, {33, L"±1MV", L"V", 1e6f}, {34, L"关闭", L"A", 20},
        {35, L"自动", L"A", 20}, {36, L"±500mA", L"A", 0.5f}, {46, L"±1KA", L"A", 1000},
    };
    const auto& table = ChannelRangeTable();
    for (const Case& c : cases) {
        EXPECT_EQ(table[c.code].index, c.code);
        EXPECT_EQ(table[c.code].label, c.label) << c.code;
        EXPECT_EQ(table[c.code].unit, c.unit) << c.code;
        EXPECT_EQ(table[c.code].max, c.max) << c.code;
    }
    for (const auto& row : table) {
        EXPECT_EQ(row.min, -row.max) << row.index;
    }
    // A code outside the table yields row 0 instead of an out-of-bounds read.
    EXPECT_EQ(ChannelRangeRow(99).index, 0);
    EXPECT_EQ(ChannelRangeRow(-1).index, 0);
}

TEST(ChannelRangeTable, ProbeListsStartWithOffAndAuto)
{
    const int lengths[kBuiltinProbeKinds] = {13, 13, 13, 13, 13, 13, 13, 13, 8, 7, 8, 7};
    for (int kind = 0; kind < kBuiltinProbeKinds; ++kind) {
        const auto& codes = ProbeRangeCodes(kind);
        // Ends the test on a wrong length, so that the indexing below cannot run past a short
        // list.
        ASSERT_EQ(static_cast<int>(codes.size()), lengths[kind]) << kind;
        EXPECT_EQ(codes[0], kind < 8 ? RANGE_OFF : RANGE_OFF_AMPS);
        EXPECT_EQ(codes[1], kind < 8 ? RANGE_AUTO : RANGE_AUTO_AMPS);
        for (int code : codes) {
            // Codes 14, 18 and 22 are the ±4V, ±40V and ±400V rows: present in the table, but
            // offered by no built-in probe.
            EXPECT_NE(code, 14);
            EXPECT_NE(code, 18);
            EXPECT_NE(code, 22);
        }
    }
    // Kind 8 offers ±20A at position 7; kind 3 ±20V at position 10.
    EXPECT_EQ(ProbeRangeCodes(8)[7], 41);
    EXPECT_EQ(ProbeRangeCodes(3)[10], 17);
    EXPECT_EQ(ProbeRangeList(0)[3].label, L"±1mV");
    EXPECT_TRUE(ProbeRangeCodes(12).empty());
    EXPECT_TRUE(ProbeRangeCodes(-1).empty());
}
