#pragma once
// The vertical ranges of a channel: the 47-row range table indexed by range code (rows 0-33
// volts, 34-46 amperes) and the range lists that each built-in probe kind offers.
#include <array>
#include <string>
#include <vector>

namespace Tessaryn {

constexpr int RANGE_OFF = 0;
constexpr int RANGE_AUTO = 1;
constexpr int RANGE_OFF_AMPS = 34;
constexpr int RANGE_AUTO_AMPS = 35;
constexpr int kRangeCodeCount = 47;
constexpr int kBuiltinProbeKinds = 12;

struct ChannelRangeEntry {
    int index = 0;         // the row number, equal to the range code
    std::wstring unit;     // "V" or "A"
    std::wstring label;    // text of the range combo
    float min = 0.0f;      // symmetric limits in the unit
    float max = 0.0f;
};

ChannelRangeEntry MakeChannelRangeEntry(const std::wstring& unit, int index, const std::wstring& label, float min,
                                        float max);

// Builds the table; called once at start-up, and again harmlessly.
void InitChannelRangeTable();
// The whole table (built on first use).
const std::array<ChannelRangeEntry, kRangeCodeCount>& ChannelRangeTable();
// True for a code that indexes the table.
constexpr bool IsValidRangeCode(int code) { return code >= 0 && code < kRangeCodeCount; }
// The row of a code; a code outside the table gives the off row (code 0).
const ChannelRangeEntry& ChannelRangeRow(int code);
// Off (0, 34) and automatic (1, 35) codes.
constexpr bool IsRangeOff(int code) { return code == RANGE_OFF || code == RANGE_OFF_AMPS; }
constexpr bool IsRangeAuto(int code) { return code == RANGE_AUTO || code == RANGE_AUTO_AMPS; }

// The range codes that the range combo offers for a built-in probe kind 0-11, in order:
// position 0 the off row, position 1 the automatic row. Empty for any other kind.
const std::vector<int>& ProbeRangeCodes(int kind);
// The entries of ProbeRangeCodes(kind).
std::vector<ChannelRangeEntry> ProbeRangeList(int kind);

} // namespace Tessaryn
