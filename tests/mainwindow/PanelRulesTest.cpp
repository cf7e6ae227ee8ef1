// The panel rules without a window: range lists and positions, labels and images, the
// record length and trigger position, readout figures, user probes and the panel clock.
#include "mainwindow/ChannelPanel.h"
#include "mainwindow/PanelClock.h"
#include "mainwindow/Readouts.h"
#include "mainwindow/TimeBasePanel.h"
#include "mainwindow/UserProbeList.h"

#include "core/TextFormat.h"

#include <gtest/gtest.h>

#include <cwchar>

#include <atomic>
#include <chrono>

namespace Tessaryn {
namespace {

using namespace std::chrono_literals;

// Probe 12: kind 3, gradient 2, offset 1, "V"; 13: kind 8 (amperes); 14: base kind 99 (a bad
// file); 15: kind 3 with a negative gradient.
ProbeRangeMap Probes()
{
    return ProbeRangeMap{{12, UserProbeEntry{3, 2.0f, 1.0f, L"V"}},
                         {13, UserProbeEntry{8, 1.0f, 0.0f, L"A"}},
                         {14, UserProbeEntry{99, 1.0f, 0.0f, L"X"}},
                         {15, UserProbeEntry{3, -2.0f, 0.0f, L"Pa"}}};
}

TEST(RangeList, PositionOfACodeStaysInsideTheList)
{
    struct Case {
        int code, probe, position;
    };
    const Case cases[] = {
        {8, 3, 2},    {17, 3, 10},  {0, 3, 0},   {34, 8, 0},  {1, 3, 1},  {35, 8, 1},
        {41, 8, 7},   {38, 13, 4},  {20, 3, 12},
        // Codes the list does not hold: the smallest range reaching the code's limit, same unit.
        {14, 3, 8},   // +-4V -> +-5V
        {18, 3, 11},  // +-40V -> +-50V
        {22, 3, 1},   // +-400V is past kind 3's top: automatic
        {2, 3, 2},    // +-500uV below the list's bottom: its smallest range
        {12, 8, 1},   // a volt code on an ampere probe: automatic
        {40, 3, 1},   // an ampere code on a volt probe: automatic
        {35, 3, 1},   {99, 3, 1},  {-5, 3, 1},
        // Probes without a list.
        {8, 14, 0},   {8, 40, 0},  {8, -1, 0},
    };
    const ProbeRangeMap map = Probes();
    for (const Case& c : cases) {
        const int p = RangeListPosition(c.code, c.probe, map);
        EXPECT_EQ(p, c.position) << "code " << c.code << " probe " << c.probe;
        if (!ProbeListCodes(c.probe, map).empty())
            EXPECT_TRUE(RangeCodeAt(p, c.probe, map)) << "code " << c.code << " probe " << c.probe;
    }
    EXPECT_EQ(RangeCodeAt(7, 8, map), 41);
    EXPECT_EQ(RangeCodeAt(8, 8, map), std::nullopt);
    EXPECT_EQ(RangeCodeAt(-1, 3, map), std::nullopt);
    EXPECT_EQ(RangeCodeAt(2, 14, map), std::nullopt);  // base kind 99: no list at all
    EXPECT_EQ(ProbeListKind(14, map), -1);
    EXPECT_EQ(ProbeListKind(13, map), 8);
}

TEST(RangeList, ChannelButtonTogglesInTheUnitOfTheProbesList)
{
    struct Case {
        int code, probe, toggled;
    };
    const Case cases[] = {
        {17, 3, 0}, {0, 3, 1}, {40, 8, 34}, {34, 8, 35}, {39, 11, 34},
        // User probes by their base kind, not by their index (12 and above).
        {8, 12, 0}, {0, 12, 1}, {38, 13, 34}, {34, 13, 35},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToggledRangeCode(c.code, c.probe, Probes()), c.toggled) << c.code << " " << c.probe;
}

TEST(RangeList, RangeStateImages)
{
    struct Case {
        int code, kind;
        const wchar_t* image;
    };
    const Case cases[] = {
        {3, 0, L"images/RangeState03.png"},  {0, 5, L"images/RangeState01.png"},
        {34, 9, L"images/RangeState01.png"}, {35, 9, L"images/RangeState13.png"},
        {1, 3, L"images/RangeState13.png"},  {20, 3, L"images/RangeState12.png"},
        {33, 7, L"images/RangeState12.png"}, {41, 8, L"images/RangeState12.png"},
        {42, 10, L"images/RangeState08.png"}, {44, 10, L"images/RangeState11.png"},
        {46, 11, L"images/RangeState11.png"}, {14, 3, L""}, {36, 9, L""}, {8, 8, L""}, {8, 99, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RangeStateImage(c.code, c.kind), c.image) << c.code << " " << c.kind;
}

TEST(RangeList, ScaleLabelsAndUserProbeRangeTexts)
{
    const ProbeRangeMap map = Probes();
    EXPECT_EQ(ScaleLabelText(8, 3, map), L"10.0 mV/\n div");
    EXPECT_EQ(ScaleLabelText(0, 3, map), L"1V / \n div");
    EXPECT_EQ(ScaleLabelText(40, 8, map), L"2.0 A/\n div");
    // Gradient 2 on +-50mV: 20 mV per division in the probe's unit; the offset does not enter.
    EXPECT_EQ(ScaleLabelText(8, 12, map), L"20.0 mV/\n div");
    EXPECT_EQ(ScaleLabelText(8, 40, map), std::nullopt);

    const ChannelRangeEntry& row = ChannelRangeRow(8);
    EXPECT_EQ(UserProbeRangeText(row, map.at(12)),
              FormatWithSiPrefix(0.9f, L"V", false) + L"..." + FormatWithSiPrefix(1.1f, L"V", false));
    EXPECT_EQ(UserProbeRangeText(row, map.at(12)), L"900.0 mV...1.1 V");
    EXPECT_EQ(ChannelRangeText(8, 3, map), L"\u00b150mV");
    EXPECT_EQ(ChannelRangeText(8, 12, map), L"900.0 mV...1.1 V");
    EXPECT_EQ(ChannelRangeText(8, 40, map), std::nullopt);
}

TEST(ChannelRules, PairsAndTriggerSource)
{
    ChannelSettings c{};
    for (auto& ch : c)
        ch.rangeCode = 0;
    EXPECT_FALSE(ChannelPairActive(c));
    EXPECT_EQ(TriggerSourceChannel(c, 2), 2);  // none on: the source stays
    c[1].rangeCode = 17;
    c[2].rangeCode = 35;
    EXPECT_FALSE(ChannelPairActive(c));
    EXPECT_EQ(TriggerSourceChannel(c, 0), 1);
    EXPECT_EQ(TriggerSourceChannel(c, 2), 2);
    c[3].rangeCode = 40;
    EXPECT_TRUE(ChannelPairActive(c));
    c[2].rangeCode = 34;
    c[0].rangeCode = 1;
    EXPECT_TRUE(ChannelPairActive(c));
}

TEST(TriggerLevels, LimitsForEveryOnCodeAndUserProbes)
{
    ProbeRangeMap map = Probes();
    map[16] = UserProbeEntry{99, 2.0f, 1.0f, L"X"};  // base kind from a bad file
    struct Case {
        int code, probe;
        float lo, hi;
    };
    const Case cases[] = {
        {8, 3, -0.05f, 0.05f}, {2, 0, -0.0005f, 0.0005f}, {7, 2, -0.02f, 0.02f}, {14, 3, -4.0f, 4.0f},
        {18, 3, -40.0f, 40.0f}, {22, 3, -400.0f, 400.0f}, {46, 11, -1000.0f, 1000.0f},
        {8, 12, 0.9f, 1.1f},          // gradient 2, offset 1 on kind 3
        {8, 15, -0.1f, 0.1f},         // negative gradient: the ends swap back into order
        {8, 40, -0.05f, 0.05f},       // a user probe missing from the map keeps the range's limits
        {8, 16, -0.05f, 0.05f},       // and so does one whose base kind names no built-in probe
    };
    for (const Case& c : cases) {
        const LevelLimits l = TriggerLevelLimits(c.code, c.probe, map);
        EXPECT_FLOAT_EQ(l.lo, c.lo) << c.code << " " << c.probe;
        EXPECT_FLOAT_EQ(l.hi, c.hi) << c.code << " " << c.probe;
    }
}

TEST(TriggerLevels, ClampByKind)
{
    struct Case {
        int kind;
        float level, w1, w2;  // after the clamp into [-1, 1]
    };
    const Case cases[] = {
        {TRIG_EDGE, 1, 5, -5},        {TRIG_ADVANCED_EDGE, 1, 5, -5}, {TRIG_PULSE_WIDTH, 1, 5, -5},
        {TRIG_INTERVAL, 1, 5, -5},    {TRIG_LEVEL_DROPOUT, 1, 5, -5}, {TRIG_WINDOW, 5, 1, -1},
        {TRIG_WINDOW_PULSE_WIDTH, 5, 1, -1}, {TRIG_WINDOW_DROPOUT, 5, 1, -1}, {TRIG_SHORT_PULSE, 5, 1, -1},
        {TRIG_LOGIC, 5, 5, -5},       {TRIG_NONE, 5, 5, -5},
    };
    for (const Case& c : cases) {
        TriggerRecord t;
        t.kind = c.kind;
        t.level = 5;
        t.windowLevel1 = 5;
        t.windowLevel2 = -5;
        ClampTriggerLevels(t, LevelLimits{-1, 1});
        EXPECT_EQ(t.level, c.level) << c.kind;
        EXPECT_EQ(t.windowLevel1, c.w1) << c.kind;
        EXPECT_EQ(t.windowLevel2, c.w2) << c.kind;
    }
    // A level inside limits from a negative gradient stays where it is.
    TriggerRecord t;
    t.kind = TRIG_EDGE;
    t.level = 0.05f;
    ClampTriggerLevels(t, TriggerLevelLimits(8, 15, Probes()));
    EXPECT_FLOAT_EQ(t.level, 0.05f);
}

TEST(RecordLength, ListParseAndRefusals)
{
    const auto& list = RecordLengthList();
    ASSERT_EQ(list.size(), 51u);
    EXPECT_EQ(list.front(), L"50 S");
    EXPECT_EQ(list[13], L"900 S");
    EXPECT_EQ(list[14], L"1 KS");
    EXPECT_EQ(list[kDefaultRecordLengthEntry], L"1 MS");
    EXPECT_EQ(list.back(), L"10 MS");

    struct Case {
        const wchar_t* text;
        int count;
        const wchar_t* unit;
        bool accepted;
    };
    const Case cases[] = {
        {L"2ms", 2, L"MS", true},    {L"3 KS", 3, L"KS", true},  {L"1 MS", 1, L"MS", true},
        {L"10 MS", 10, L"MS", true}, {L"1500 KS", 1500, L"KS", true}, {L" 75 s", 75, L"S", true},
        {L"abc", 0, L"S", false},    {L"-5 MS", -5, L"MS", false}, {L"999 GS", 999, L"GS", false},
        {L"11 MS", 11, L"MS", false}, {L"0 KS", 0, L"KS", false}, {L"99999999999 S", 2147483647, L"S", false},
    };
    for (const Case& c : cases) {
        const RecordLength r = ParseRecordLength(c.text);
        EXPECT_EQ(r.count, c.count) << c.text;
        EXPECT_EQ(r.unit, c.unit) << c.text;
        EXPECT_EQ(AcceptRecordLength(c.text).has_value(), c.accepted) << c.text;
    }
}

// What users type into the record-length box, read and written back as the list writes it.
TEST(RecordLength, TypedTextsAreReadAsUsersMeanThem)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* shown;  // nullptr: refused
    };
    const Case cases[] = {
        {L"600K", L"600 KS"},   {L"600 k", L"600 KS"},  {L"600KS", L"600 KS"}, {L"600 ks", L"600 KS"},
        {L"600 KS", L"600 KS"}, {L"2M", L"2 MS"},       {L"2 MS", L"2 MS"},    {L"2m", L"2 MS"},
        {L"50000", L"50 KS"},   {L"75", L"75 S"},       {L" 75 s ", L"75 S"},  {L"1000 KS", L"1 MS"},
        {L"1500k", L"1500 KS"}, {L"1.5M", L"1500 KS"},  {L"0.5 k", L"500 S"},  {L"10 MS", L"10 MS"},
        {L"1 S", L"1 S"},       {L"1234567", L"1234567 S"},
        {L"", nullptr},         {L"abc", nullptr},      {L"600 KB", nullptr},  {L"600 X", nullptr},
        {L"K600", nullptr},     {L"6 00 K", nullptr},   {L"600KK", nullptr},   {L"-5 K", nullptr},
        {L"0", nullptr},        {L"1.5", nullptr},      {L"1.2.3 K", nullptr}, {L"11M", nullptr},
        {L"10000001", nullptr}, {L"1 GS", nullptr},     {L"600 K S", nullptr}, {L"99999999999999999999999", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<RecordLength> r = AcceptRecordLength(c.text);
        ASSERT_EQ(r.has_value(), c.shown != nullptr) << "[" << std::string(c.text, c.text + wcslen(c.text)) << "]";
        if (r)
            EXPECT_EQ(RecordLengthText(*r), c.shown);
    }
    // A list entry typed in any spelling steps from that entry.
    EXPECT_EQ(RecordLengthList()[std::size_t(StepRecordLength(L"600K", -1))], L"500 KS");
    EXPECT_EQ(RecordLengthList()[std::size_t(StepRecordLength(L"2m", 1))], L"3 MS");
}

TEST(RecordLength, SteppingFromListEntriesAndTypedLengths)
{
    struct Case {
        const wchar_t* text;
        int direction;
        const wchar_t* result;  // nullptr: past the end
    };
    const Case cases[] = {
        {L"50 S", -1, nullptr},   {L"10 MS", 1, nullptr}, {L"1 MS", 1, L"2 MS"}, {L"1 ms", -1, L"900 KS"},
        {L"900 S", 1, L"1 KS"},   {L"1500 KS", -1, L"1 MS"}, {L"1500 KS", 1, L"2 MS"},
        {L"55 S", -1, L"50 S"},   {L"20 S", 1, L"50 S"},  {L"20 S", -1, nullptr}, {L"20 MS", -1, L"10 MS"},
    };
    for (const Case& c : cases) {
        const int i = StepRecordLength(c.text, c.direction);
        if (!c.result)
            EXPECT_EQ(i, -1) << c.text;
        else
            EXPECT_EQ(i >= 0 ? RecordLengthList()[std::size_t(i)] : L"", c.result) << c.text;
    }
}

TEST(TriggerPosition, StepsTextAndTypedPercent)
{
    float p = 0.09f;
    const float ups[] = {0.10f, 0.11f, 0.21f};
    for (float want : ups) {
        p = StepTriggerPosition(p, true);
        EXPECT_NEAR(p, want, 1e-5f);
    }
    EXPECT_NEAR(StepTriggerPosition(0.11f, false), 0.01f, 1e-5f);
    EXPECT_EQ(StepTriggerPosition(1.0f, true), 1.0f);
    EXPECT_EQ(StepTriggerPosition(0.95f, true), 1.0f);
    EXPECT_EQ(StepTriggerPosition(0.0f, false), 0.0f);
    EXPECT_EQ(StepTriggerPosition(0.005f, false), 0.0f);

    EXPECT_EQ(ParseTriggerPercent(L"150"), 1.0f);
    EXPECT_EQ(ParseTriggerPercent(L"-3"), 0.0f);
    EXPECT_EQ(ParseTriggerPercent(L"abc"), 0.0f);
    EXPECT_NEAR(ParseTriggerPercent(L"25.5%"), 0.255f, 1e-6f);
    EXPECT_EQ(TriggerPercentText(1.0f), L"100.00%");
    EXPECT_EQ(TriggerPercentText(0.5f), L"50.00%");
}

TEST(Readouts, FftFiguresAndNoFigureForZeroDivisors)
{
    FftSettings fft;
    fft.rangeIndex = 4;
    fft.points = 128;
    FftReadout r = FrequencyFftReadout(fft);
    EXPECT_EQ(r.bins, L"128");
    EXPECT_EQ(r.binWidth, L"7.81 kHz");
    EXPECT_EQ(r.windowKey, 2213);
    std::wstring gate;
    FormatPeriod(1000000.0 / 128, gate);
    EXPECT_EQ(r.gate, gate);

    TimeBaseRecord row{};
    row.effectiveRate = 1000000;
    row.effectivePoints = 100;
    fft.points = 1024;
    r = ScopeFftReadout(fft, row);
    EXPECT_EQ(r.bins, L"64");
    EXPECT_EQ(r.binWidth, L"7.81 kHz");
    row.effectiveRate = 50000000;
    EXPECT_EQ(ScopeFftReadout(fft, row).binWidth, L"312.50 kHz");

    // Divisors of zero read "--".
    row.effectivePoints = 0;
    r = ScopeFftReadout(fft, row);
    EXPECT_EQ(r.bins, L"0");
    EXPECT_EQ(r.binWidth, L"--");
    EXPECT_EQ(r.gate, L"--");
    row.effectivePoints = 100;
    row.effectiveRate = 0;
    EXPECT_EQ(ScopeFftReadout(fft, row).gate, L"--");
    fft.points = 0;
    EXPECT_EQ(FrequencyFftReadout(fft).binWidth, L"--");
    EXPECT_EQ(SampleReadoutTexts(0, 5).interval, L"--");
    EXPECT_EQ(SampleReadoutTexts(2000000, 256).count, L"256");

    const std::pair<int, int> windows[] = {{0, 2212}, {5, 2217}, {6, 2218}, {7, 2219}, {8, 0}, {-1, 0}};
    for (auto [kind, key] : windows)
        EXPECT_EQ(FftWindowTextKey(kind), key) << kind;
    EXPECT_EQ(FftRangeSampleRate(16), 100);
    EXPECT_EQ(FftRangeSampleRate(17), 20000000);
}

TEST(Readouts, ClockTexts)
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 3;
    t.tm_sec = 9;
    EXPECT_EQ(ClockDateText(t), L"2026/01/05");
    EXPECT_EQ(ClockTimeText(t), L"07:03:09");
}

TEST(UserProbes, MapAndChannelsFollowIdsNotNames)
{
    const ProbeList before = {{1, 3, L"P", L"Volt", L"V"}, {2, 8, L"P", L"Ampere", L""}, {3, 4, L"Q", L"Pascal", L"kPa"}};
    const ProbeRangeMap map = BuildProbeRangeMap(before);
    ASSERT_EQ(map.size(), 3u);
    // Values are shown in the unit symbol, not the unit's long name; without a symbol, in the
    // base kind's.
    EXPECT_EQ(map.at(12).unit, L"V");
    EXPECT_EQ(map.at(13), (UserProbeEntry{8, 1.0f, 0.0f, L"A"}));
    EXPECT_EQ(map.at(14).unit, L"kPa");
    // The first "P" is removed: a channel on the second "P" stays on it at its new place.
    const ProbeList after = {before[1], before[2]};
    EXPECT_EQ(RemapProbeIndex(13, before, after), 12);
    EXPECT_EQ(RemapProbeIndex(14, before, after), 13);
    EXPECT_EQ(RemapProbeIndex(12, before, after), kDefaultProbeKind);
    EXPECT_EQ(RemapProbeIndex(20, before, after), kDefaultProbeKind);
    EXPECT_EQ(RemapProbeIndex(9, before, after), 9);
}

TEST(PanelClockThread, OneThreadJoinedOnStopWithInjectedTime)
{
    PanelClock clock;
    std::tm fixed{};
    fixed.tm_year = 126;
    fixed.tm_mday = 1;
    clock.SetTimeSource([fixed] { return fixed; });
    std::atomic<int> seen{0};
    std::wstring date;
    std::mutex m;
    const auto tick = [&](const std::tm& t) {
        std::lock_guard lock(m);
        date = ClockDateText(t);
        ++seen;
    };
    // Quick start, stop, start, start: one thread at a time, each joined.
    ASSERT_TRUE(clock.Start(tick));
    clock.Stop();
    EXPECT_FALSE(clock.Running());
    ASSERT_TRUE(clock.Start(tick));
    ASSERT_TRUE(clock.Start(tick));
    EXPECT_TRUE(clock.Running());
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (seen.load() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    clock.Stop();
    EXPECT_FALSE(clock.Running());
    std::lock_guard lock(m);
    EXPECT_EQ(date, L"2026/01/01");
}

} // namespace
} // namespace Tessaryn
