/*
 * Turns a constant list of labels and limits into the shared range table, and picks rows from it
 * for each probe kind. Lookups go through ChannelRangeTable, which builds the table on first use,
 * so no caller has to initialize it first. The probe lists hold codes, not rows, and therefore
 * depend on the row order staying fixed.
 */
#include "core/ChannelRangeTable.h"

#include <mutex>

namespace Tessaryn {
namespace {

// Only the upper limit is stored; Build negates it for the lower one.
struct Row {
    const wchar_t* label;
    float max;
};

// Rows in range-code order; the off and automatic rows carry the meaningless limits ±20.
const Row kRows[kRangeCodeCount] = {
    {L"关闭", 20.0f},      {L"自动", 20.0f},
    {L"±500\u00B5V", 0.0005f},  {L"±1mV", 0.001f},    {L"±2mV", 0.002f},     {L"±5mV", 0.005f},
    {L"±10mV", 0.01f},     {L"±20mV", 0.02f},    {L"±50mV", 0.05f},     {L"±100mV", 0.1f},
    {L"±200mV", 0.2f},     {L"±500mV", 0.5f},    {L"±1V", 1.0f},        {L"±2V", 2.0f},
    {L"±4V", 4.0f},        {L"±5V", 5.0f},       {L"±10V", 10.0f},      {L"±20V", 20.0f},
    {L"±40V", 40.0f},      {L"±50V", 50.0f},     {L"±100V", 100.0f},    {L"±200V", 200.0f},
    {L"±400V", 400.0f},    {L"±500V", 500.0f},   {L"±1KV", 1000.0f},    {L"±2KV", 2000.0f},
    {L"±5KV", 5000.0f},    {L"±10KV", 10000.0f}, {L"±20KV", 20000.0f},  {L"±50KV", 50000.0f},
    {L"±100KV", 100000.0f}, {L"±200KV", 200000.0f}, {L"±500KV", 500000.0f}, {L"±1MV", 1000000.0f},
    {L"关闭", 20.0f},      {L"自动", 20.0f},
    {L"±500mA", 0.5f},     {L"±1A", 1.0f},       {L"±2A", 2.0f},        {L"±5A", 5.0f},
    {L"±10A", 10.0f},      {L"±20A", 20.0f},     {L"±50A", 50.0f},      {L"±100A", 100.0f},
    {L"±200A", 200.0f},    {L"±500A", 500.0f},   {L"±1KA", 1000.0f},
};

std::array<ChannelRangeEntry, kRangeCodeCount> g_table;
std::once_flag g_built;

void Build()
{
    for (int i = 0; i < kRangeCodeCount; ++i) {
        // The position alone decides the unit: row 33 is the last in volts, row 34 the first in
        // amperes.
        const wchar_t* unit = i < RANGE_OFF_AMPS ? L"V" : L"A";
        g_table[i] = MakeChannelRangeEntry(unit, i, kRows[i].label, -kRows[i].max, kRows[i].max);
    }
}

// Both ends of a pair are included: {0, 1}, {4, 13}, {15, 15} gives 0, 1, 4 to 13 and 15.
std::vector<int> Span(std::initializer_list<std::pair<int, int>> spans)
{
    std::vector<int> codes;
    for (auto [from, to] : spans) {
        for (int c = from; c <= to; ++c) {
            codes.push_back(c);
        }
    }
    return codes;
}

} // namespace

ChannelRangeEntry MakeChannelRangeEntry(const std::wstring& unit, int index, const std::wstring& label, float min,
                                        float max)
{
    return ChannelRangeEntry{index, unit, label, min, max};
}

void InitChannelRangeTable()
{
    // Concurrent first callers wait here until Build has finished, so none sees a half-filled
    // table.
    std::call_once(g_built, Build);
}

const std::array<ChannelRangeEntry, kRangeCodeCount>& ChannelRangeTable()
{
    InitChannelRangeTable();
    return g_table;
}

const ChannelRangeEntry& ChannelRangeRow(int code)
{
    const auto& table = ChannelRangeTable();
    if (IsValidRangeCode(code)) {
        return table[code];
    }
    // Codes such as -1 or 47 land here and get the volts off row, even where amperes were meant.
    return table[RANGE_OFF];
}

const std::vector<int>& ProbeRangeCodes(int kind)
{
    // A position in a list is not a range code: for kind 3, position 2 holds code 8 (±50mV). Codes
    // 14, 18 and 22 (±4V, ±40V, ±400V) appear in no list. Kinds 8 to 11 use the ampere rows, so
    // they start with 34 and 35.
    static const std::vector<int> kLists[kBuiltinProbeKinds] = {
        Span({{0, 1}, {2, 12}}),
        Span({{0, 1}, {4, 13}, {15, 15}}),
        Span({{0, 1}, {5, 13}, {15, 16}}),
        Span({{0, 1}, {8, 13}, {15, 17}, {19, 20}}),
        Span({{0, 1}, {11, 13}, {15, 17}, {19, 21}, {23, 24}}),
        Span({{0, 1}, {12, 13}, {15, 17}, {19, 21}, {23, 25}}),
        Span({{0, 1}, {19, 21}, {23, 30}}),
        Span({{0, 1}, {23, 33}}),
        Span({{34, 35}, {36, 41}}),
        Span({{34, 35}, {39, 43}}),
        Span({{34, 35}, {39, 44}}),
        Span({{34, 35}, {42, 46}}),
    };
    // Static, so the reference returned for an unknown kind stays valid.
    static const std::vector<int> kEmpty;
    return kind >= 0 && kind < kBuiltinProbeKinds ? kLists[kind] : kEmpty;
}

std::vector<ChannelRangeEntry> ProbeRangeList(int kind)
{
    std::vector<ChannelRangeEntry> list;
    for (int code : ProbeRangeCodes(kind)) {
        // Copies each row, so the caller may change its list without touching the shared table.
        list.push_back(ChannelRangeRow(code));
    }
    return list;
}

} // namespace Tessaryn
