// Shared decoder operations: edge detection, bit recovery, bit texts and frame machinery.
#include "core/TextFormat.h"
#include "decode/BaseProtocolDecoder.h"
#include "decode/BitText.h"
#include "decode/SignalEdges.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include <cmath>

namespace Tessaryn {
namespace {

Decode::ChannelSource Src(const std::vector<float>& v)
{
    return Decode::ChannelSource{v.data(), static_cast<int32_t>(v.size()), 1, static_cast<int32_t>(v.size())};
}

std::vector<float> Square(int samplesPerLevel, int levels, bool startHigh = false)
{
    std::vector<float> v;
    for (int l = 0; l < levels; ++l) {
        const bool high = ((l % 2) == 0) == startHigh;
        v.insert(v.end(), static_cast<std::size_t>(samplesPerLevel), high ? 1.0f : 0.0f);
    }
    return v;
}

TEST(SignalEdges, SingleThresholdEdgesAndClosingEdge)
{
    const std::vector<float> v = {0, 0, 1, 1, 1, 0, 0};
    std::vector<EdgeRecord> e;
    DetectEdges(Src(v), e, 0.5f, 1000);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, EDGE_RISING);
    EXPECT_EQ(e[0].fromZone, ZONE_LOW);
    EXPECT_EQ(e[0].sampleIndex, 2);
    EXPECT_FLOAT_EQ(e[0].time, 0.002f);
    EXPECT_EQ(e[1].kind, EDGE_FALLING);
    EXPECT_EQ(e[1].sampleIndex, 5);
    // Closing edge at the last sample, opposite of the last edge.
    EXPECT_EQ(e[2].kind, EDGE_RISING);
    EXPECT_EQ(e[2].sampleIndex, 6);
    // Equal to the threshold is low; a source on one side gives nothing.
    e.clear();
    DetectEdges(Src({0.5f, 0.5f, 0.4f}), e, 0.5f, 1000);
    EXPECT_TRUE(e.empty());
    DetectEdges(Decode::ChannelSource{}, e, 0.5f, 1000);
    EXPECT_TRUE(e.empty());
}

TEST(SignalEdges, HysteresisStartsAtSampleZeroAndIgnoresTheBand)
{
    std::vector<EdgeRecord> e;
    // High above 2, low below 1. Oscillating inside the band gives no edge.
    DetectEdgesDual(Src({1.5f, 1.2f, 1.8f, 1.1f, 1.9f}), e, 2.0f, 1.0f, 1000, 0);
    EXPECT_TRUE(e.empty());
    // Starting high: no edge at index 0; band samples keep the level.
    DetectEdgesDual(Src({3, 1.5f, 0.5f, 1.5f, 2.5f, 2.5f}), e, 2.0f, 1.0f, 1000, 0);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].sampleIndex, 2);
    EXPECT_EQ(e[0].kind, EDGE_FALLING);
    EXPECT_EQ(e[1].sampleIndex, 4);
    EXPECT_EQ(e[1].kind, EDGE_RISING);
    EXPECT_EQ(e[2].sampleIndex, 5);  // closing edge
    // The high test comes first: with first < second a sample above both is high.
    e.clear();
    DetectEdgesDual(Src({0, 5, 0}), e, 1.0f, 2.0f, 1000, 0);
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[0].kind, EDGE_RISING);
    EXPECT_EQ(e[0].sampleIndex, 1);
}

TEST(SignalEdges, ThreeLevelZones)
{
    std::vector<EdgeRecord> e;
    // Zones: below -1 low, [-1, 1) middle, >= 1 high.
    DetectEdgesDual(Src({0, 2, 0, -2, 2, -2}), e, -1.0f, 1.0f, 1000, kThreeLevelMode);
    ASSERT_EQ(e.size(), 5u);  // no closing edge in this mode
    const int32_t kinds[] = {EDGE_RISING, EDGE_FALLING, EDGE_FALLING, EDGE_ACROSS, EDGE_ACROSS};
    const int32_t from[] = {ZONE_MIDDLE, ZONE_HIGH, ZONE_MIDDLE, ZONE_LOW, ZONE_HIGH};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e[i].kind, kinds[i]) << i;
        EXPECT_EQ(e[i].fromZone, from[i]) << i;
        EXPECT_EQ(e[i].sampleIndex, i + 1);
    }
}

TEST(SignalEdges, RoundHalfAway)
{
    const std::pair<double, int32_t> cases[] = {{2.5, 3}, {-2.5, -3}, {0.49, 0}, {0.5, 1},
                                                {0.4, 0}, {1e30, INT32_MAX}, {-1e30, INT32_MIN}};
    for (const auto& [x, want] : cases) {
        EXPECT_EQ(RoundHalfAway(x), want) << x;
    }
    EXPECT_EQ(RoundHalfAway(std::nan("")), 0);
}

TEST(SignalEdges, SquareWaveGivesOneBitPerLevel)
{
    const auto v = Square(10, 8);  // 80 MS/s, 10 samples per level, 8 Mbit/s
    std::vector<EdgeRecord> e;
    std::vector<BitRecord> b;
    DetectEdges(Src(v), e, 0.5f, 80000000);
    RecoverBits(e, Src(v), 8000000, b, 0, 80000000);
    ASSERT_EQ(b.size(), 8u);
    for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(b[i].level, i % 2 == 0 ? 0 : 1) << i;
        EXPECT_NEAR(b[i].time, static_cast<double>(i) * 10 / 80e6, 1e-12) << i;
    }
}

TEST(SignalEdges, IntervalRoundingAndRateGuards)
{
    // Bit period 10 samples: an interval of 4 samples gives no bit, 5 gives one.
    std::vector<BitRecord> b;
    std::vector<float> v(20, 0.0f);
    std::vector<EdgeRecord> e = {{EDGE_RISING, ZONE_LOW, 0.0f, 4}};
    RecoverBits(e, Src(v), 100, b, 0, 1000);
    EXPECT_TRUE(b.empty());
    e[0].sampleIndex = 5;
    RecoverBits(e, Src(v), 100, b, 0, 1000);
    EXPECT_EQ(b.size(), 1u);
    // Rates that are not positive, or a bit rate above the sample rate: nothing.
    for (auto [br, sr] : {std::pair{0, 1000}, {100, 0}, {-5, 1000}, {2000, 1000}}) {
        b.clear();
        RecoverBits(e, Src(v), br, b, 0, sr);
        EXPECT_TRUE(b.empty()) << br << " " << sr;
    }
}

TEST(SignalEdges, BitCountBoundedBySamplesOnANearIdleCapture)
{
    // Two seconds at 1 kS/s with one edge, decoded at the sample rate: at most one bit
    // per sample, not duration x bit rate.
    std::vector<float> v(2000, 0.0f);
    v[1000] = 1.0f;
    std::vector<EdgeRecord> e;
    std::vector<BitRecord> b;
    DetectEdges(Src(v), e, 0.5f, 1000);
    RecoverBits(e, Src(v), 1000, b, 0, 1000);
    EXPECT_LE(b.size(), v.size());
    // Edge times far beyond the samples (a corrupted list) stay bounded too.
    std::vector<EdgeRecord> wild = {{EDGE_RISING, ZONE_LOW, 1e9f, 5}, {EDGE_FALLING, ZONE_HIGH, 2e9f, 6}};
    b.clear();
    RecoverBits(wild, Src(v), 1000, b, 0, 1000);
    EXPECT_LE(b.size(), 6u);
    // Sample indexes outside the record are held inside it.
    wild = {{EDGE_RISING, ZONE_LOW, 0.0f, INT32_MAX}, {EDGE_FALLING, ZONE_HIGH, 0.0f, -7}};
    b.clear();
    RecoverBits(wild, Src(v), 1000, b, 0, 1000);
    EXPECT_LE(b.size(), v.size());
}

// The one-pass recovery of the bus and UART decoders (bits and runs) against edges then bits: noisy random
// lines (one threshold and hysteresis), a constant line, a change at the last sample, NaNs, a
// single sample, and rates around the sample rate.
TEST(SignalEdges, OnePassBitsAreTheBitsOfTheEdges)
{
    std::mt19937 rng(20261217);
    std::vector<std::vector<float>> lines = {std::vector<float>(300, 2.0f), {0, 0, 0, 0, 0, 0, 0, 2}, {2.0f},
                                             {0, NAN, 2, 2, NAN, 0, 0, 2, 2, 2}};
    for (int k = 0; k < 24; ++k) {
        std::vector<float> v;
        std::uniform_int_distribution<int> runLength(1, 40);
        std::normal_distribution<float> noise(0.0f, k % 3 == 0 ? 0.6f : 0.1f);
        const std::size_t n = 64 * static_cast<std::size_t>(1 + k) + static_cast<std::size_t>(k * 7);
        bool high = k % 2 == 0;
        while (v.size() < n) {
            v.insert(v.end(), static_cast<std::size_t>(runLength(rng)), high ? 3.3f : 0.0f);
            high = !high;
        }
        v.resize(n);
        for (float& x : v) {
            x += noise(rng);
        }
        lines.push_back(std::move(v));
    }
    const std::pair<int32_t, int32_t> rates[] = {{115200, 1000000}, {1000000, 1000000}, {333333, 1000000}, {7, 100}};
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (const bool dual : {false, true}) {
            for (const auto& [bitRate, sampleRate] : rates) {
                const Decode::ChannelSource src = Src(lines[l]);
                std::vector<EdgeRecord> e;
                if (dual) {
                    DetectEdgesDual(src, e, 2.0f, 1.2f, sampleRate, 0);
                } else {
                    DetectEdges(src, e, 1.65f, sampleRate);
                }
                std::vector<BitRecord> want;
                RecoverBits(e, src, bitRate, want, 0, sampleRate);
                std::vector<BitRecord> got;
                RecoverTwoLevelBits(src, dual ? 2.0f : 1.65f, dual, 1.2f, bitRate, got, sampleRate);
                ASSERT_EQ(got.size(), want.size()) << l << " " << dual << " " << bitRate;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    ASSERT_EQ(got[i].time, want[i].time) << l << " " << i;
                    ASSERT_EQ(got[i].level, want[i].level) << l << " " << i;
                }
                // The same bits as runs.
                std::vector<LevelRun> runs;
                RecoverTwoLevelRuns(src, dual ? 2.0f : 1.65f, dual, 1.2f, bitRate, runs, sampleRate);
                std::size_t i = 0;
                for (const LevelRun& r : runs) {
                    ASSERT_EQ(r.firstBit, static_cast<int32_t>(i)) << l;
                    ASSERT_GT(r.bits, 0) << l;
                    for (int32_t b = r.firstBit; b < r.firstBit + r.bits; ++b, ++i) {
                        ASSERT_LT(i, want.size()) << l;
                        ASSERT_EQ(RunBitTime(r, b, sampleRate, 1.0 / bitRate), want[i].time) << l << " " << i;
                        ASSERT_EQ(r.level, want[i].level) << l << " " << i;
                    }
                }
                ASSERT_EQ(i, want.size()) << l;
            }
        }
    }
}

// The 64-sample masks against the plain comparisons: values at, above and below the
// threshold, infinities and NaN, with both comparisons.
TEST(SignalEdges, BlockMasksMatchThePlainComparisons)
{
    std::mt19937 rng(64);
    const float special[] = {1.5f, std::nextafter(1.5f, 2.0f), std::nextafter(1.5f, 1.0f), INFINITY, -INFINITY, NAN, 0.0f, -0.0f};
    for (int round = 0; round < 200; ++round) {
        float v[64];
        for (float& x : v) {
            x = (rng() % 4 == 0) ? special[rng() % std::size(special)] : static_cast<float>(rng() % 300) / 100.0f;
        }
        for (const bool atLeast : {false, true}) {
            uint64_t want = 0;
            for (int k = 0; k < 64; ++k) {
                want |= static_cast<uint64_t>(atLeast ? v[k] >= 1.5f : v[k] > 1.5f) << k;
            }
            ASSERT_EQ(HighMask(v, 64, 1.5f, atLeast), want) << round << " " << atLeast;
        }
    }
}

TEST(BitText, Conversions)
{
    EXPECT_EQ(BitsToHex("1", 1), "1");
    EXPECT_EQ(BitsToHex("10000", 5), "10");
    EXPECT_EQ(BitsToHex("", 0), "");
    EXPECT_EQ(BitsToHex("101", 3), "5");
    EXPECT_EQ(BitsToHex("111111111", 9), "1FF");
    EXPECT_EQ(BitsToHex("1x110000", 8), "0");  // the bad group yields no digit
    EXPECT_EQ(BitsToHex(nullptr, 4), "");
    EXPECT_EQ(ReverseBitsPerByte("0000000111"), "1000000011");
    EXPECT_EQ(ReverseBitsPerByte("110"), "011");
    EXPECT_EQ(InvertBits("10x1"), "01x0");
    EXPECT_EQ(BitsToInt(0, 3, "1010", 4, true), 10);
    EXPECT_EQ(BitsToInt(0, 3, "1010", 4, false), 5);
    EXPECT_EQ(BitsToInt(0, 4, "1010", 4, true), -1);
    EXPECT_EQ(BitsToInt(-1, 2, "1010", 4, true), -1);
    EXPECT_EQ(ValueToBitText(5, 4), "0101");
    EXPECT_EQ(ValueToBitText(5, 0), "");
    EXPECT_EQ(ValueToBitText(5, 33), "");
    EXPECT_EQ(IntToHexText(-1), "ffffffff");
    EXPECT_EQ(IntToHexText(0xAB), "ab");
    EXPECT_EQ(IntToMaskedHexText(0x1FF, 8), "ff");
    EXPECT_EQ(IntToMaskedHexText(0x1FF, 0), "");
    EXPECT_EQ(IntToMaskedHexText(-1, 40), "ffffffff");
    EXPECT_EQ(DoubleToString(50.0), "50");
    EXPECT_EQ(DoubleToString(1.5e9), "1.5e+09");
}

TEST(BitText, FormatTimeText)
{
    const std::pair<double, const char*> cases[] = {
        {2.0, "2.00 s"}, {0.5, "500.00 ms"}, {0.0000125, "12.50 us"}, {0.0009995, "999.50 us"},
        {0.0, ""}, {-1.0, ""}, {5e-10, ""}, {3e-9, "3.00 ns"}, {1e300, "1" }};
    for (const auto& [t, want] : cases) {
        if (t == 1e300) {
            EXPECT_FALSE(FormatTimeText(t).empty());  // no overflow in the integer test
            continue;
        }
        EXPECT_EQ(FormatTimeText(t), want) << t;
    }
}

TEST(BitText, MicroSignInEveryCodePage)
{
    const int saved = Platform::GetAnsiCodePage();
    for (int cp : {Platform::kCodePageWestern, Platform::kCodePageGbk, Platform::kCodePageUtf8}) {
        ASSERT_TRUE(Platform::SetAnsiCodePage(cp));
        const std::string unit = AnsiMicroSecondsText();
        const std::wstring back = Platform::CodePageToWide(unit, cp);
        ASSERT_EQ(back.size(), 2u) << cp;
        EXPECT_TRUE(back[0] == L'\u00B5' || back[0] == L'\u03BC') << cp;
        EXPECT_EQ(back[1], L's');
    }
    Platform::SetAnsiCodePage(Platform::kCodePageGbk);
    EXPECT_EQ(AnsiMicroSecondsText(), "\xA6\xCCs");
    Platform::SetAnsiCodePage(Platform::kCodePageWestern);
    EXPECT_EQ(AnsiMicroSecondsText(), "\xB5s");
    Platform::SetAnsiCodePage(saved);
}

FrameFieldValues Field(const char* name, int32_t width, const char* expected = "", int32_t offset = 0)
{
    FrameFieldValues v;
    v.name = name;
    v.bitWidth = width;
    v.expectedValue = expected;
    v.bitOffset = offset;
    return v;
}

// A minimal frame-format decoder over hand-made bits: one run per bit, a bit a millisecond.
class TestFrameDecoder : public CBaseProtocolDecoder {
public:
    using CBaseProtocolDecoder::ClearRunList;
    int32_t Decode() override { return 0; }
    void SetBits(const std::string& levels)
    {
        m_bitRuns.clear();
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const auto at = static_cast<int32_t>(i);
            m_bitRuns.push_back(LevelRun{at, 1, at, static_cast<int16_t>(levels[i] == '1')});
        }
        UseRuns(1000.0, 1e-3);
        LayOutBitChars();
    }
    void AddFormat(int32_t id, std::vector<FrameFieldValues> fields)
    {
        FrameFormat f;
        for (const auto& v : fields) {
            f.push_back(MakeFrameFieldDef(v));
        }
        m_formats[id] = std::move(f);
        m_frameTypes.push_back(id);
    }
    std::size_t RunLength() const { return m_run.length; }
    std::vector<DecodedField>& Building() { return m_packet; }
    // Runs of the given lengths and levels, a bit a microsecond at a sample rate of 1 MHz.
    void SetRuns(const std::vector<std::pair<int32_t, int16_t>>& runs)
    {
        m_bitRuns.clear();
        int32_t bit = 0;
        for (const auto& [bits, level] : runs) {
            m_bitRuns.push_back(LevelRun{bit, bits, bit + 7, level});
            bit += bits;
        }
        UseRuns(1e6, 1e-6);
        LayOutBitChars();
    }
    using CBaseProtocolDecoder::AppendDestuffedBitByBit;
    using CBaseProtocolDecoder::AppendDestuffedByRuns;
    using CBaseProtocolDecoder::BitTime;
    BitRun& Run() { return m_run; }
    using CBaseProtocolDecoder::IsLevelStart;
    using CBaseProtocolDecoder::NextLevelStart;
    const std::vector<char>& Chars() const { return m_bitChars; }
};

// The frame machines' bit lookups over runs against the same questions asked bit by bit:
// runs of 1 to 40 bits, neighbours of the same level among them, looked up in random order
// (the lookups remember where they were and search on from there).
TEST(FrameMachinery, RunLookupsAgreeWithTheBitsTheRunsHold)
{
    std::mt19937 rng(39);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::pair<int32_t, int16_t>> runs;
        std::string levels;
        std::vector<double> times;
        int32_t bit = 0;
        const int count = 1 + static_cast<int>(rng() % 300);
        for (int k = 0; k < count; ++k) {
            const auto bits = static_cast<int32_t>(1 + rng() % (k % 7 == 0 ? 40 : 4));
            const auto level = static_cast<int16_t>(rng() % 2);
            runs.emplace_back(bits, level);
            for (int32_t b = 0; b < bits; ++b) {
                levels.push_back(level != 0 ? '1' : '0');
                times.push_back((bit + 7) / 1e6 + b * 1e-6);
            }
            bit += bits;
        }
        TestFrameDecoder d;
        d.SetRuns(runs);
        ASSERT_EQ(std::string(d.Chars().begin(), d.Chars().end()), levels);
        const auto n = static_cast<int32_t>(levels.size());
        for (int q = 0; q < 400; ++q) {
            const auto at = static_cast<int32_t>(rng() % static_cast<uint32_t>(n + 2)) - 1;
            for (const int16_t level : {int16_t{0}, int16_t{1}}) {
                const char want = level != 0 ? '1' : '0';
                const auto startsHere = [&](int32_t i) {
                    return i >= 0 && i < n && levels[i] == want && (i == 0 || levels[i - 1] != want);
                };
                int32_t next = std::max(at, 0);
                while (next < n && !startsHere(next)) {
                    ++next;
                }
                ASSERT_EQ(d.NextLevelStart(at, level), next) << round << " " << at;
                ASSERT_EQ(d.IsLevelStart(at, level), startsHere(at)) << round << " " << at;
            }
            if (at >= 0 && at < n) {
                ASSERT_EQ(d.BitTime(at), times[static_cast<std::size_t>(at)]) << round << " " << at;
            }
        }
    }
}

TEST(FrameMachinery, ParseStaticHelpers)
{
    EXPECT_EQ(CBaseProtocolDecoder::FieldBitLength("1001", 2), 64);
    EXPECT_EQ(CBaseProtocolDecoder::FieldBitLength("0011", 2), 24);
    EXPECT_EQ(CBaseProtocolDecoder::FieldBitLength("0110", 1), 64);
    EXPECT_EQ(CBaseProtocolDecoder::FieldBitLength("1110", 1), 8);
    EXPECT_EQ(CBaseProtocolDecoder::FieldBitLength("01", 2), 0);
    EXPECT_EQ(CBaseProtocolDecoder::FieldBitLength("x", 7), -1);
    EXPECT_EQ(CBaseProtocolDecoder::FieldBitLength("0011", 4), 48);
    EXPECT_EQ(CBaseProtocolDecoder::FieldBitLength("000001", 3), 32);
    EXPECT_EQ(CBaseProtocolDecoder::FieldBitLength("0000", 3), 64);  // too short: no crash
    TestFrameDecoder d;
    EXPECT_TRUE(d.MatchesRepeatedBits("xyz", 0, true, true, "1", "0"));
    EXPECT_FALSE(d.MatchesRepeatedBits("00000001", 7, true, false, "0", "1"));
    EXPECT_TRUE(d.MatchesRepeatedBits("1111", 3, true, true, "1", "0"));
    EXPECT_FALSE(d.MatchesRepeatedBits("1", 3, true, true, "1", "0"));
}

TEST(FrameMachinery, PacketsAndFields)
{
    TestFrameDecoder d;
    d.AddTextField("A", "x");
    d.CommitPacket(4);
    d.Building().clear();
    d.AddTextField("B", "y");
    d.CommitPacket(4);  // an existing number keeps its packet
    ASSERT_EQ(d.TakePackets().at(4).at(0).name, "A");
    d.Building().clear();
    d.AddBitField("F", "00000001", true, 0);
    EXPECT_EQ(d.Building()[0].bitText, "10000000");
    EXPECT_EQ(d.Building()[0].invertedText, "01111111");
    EXPECT_EQ(d.Building()[0].hexText, "7F");
    // MergeExtendedId: "ID" at position 0 counts as not found.
    d.Building().clear();
    d.AddBitField("ID", "101", false, 1);
    d.AddBitField("ID EXT", "11", false, 1);
    d.MergeExtendedId(0);
    EXPECT_EQ(d.Building()[0].bitText, "101");
    d.Building().insert(d.Building().begin(), DecodedField{"SOF", "0", "", "0"});
    d.MergeExtendedId(0);
    EXPECT_EQ(d.Building()[1].bitText, "10111");
    EXPECT_EQ(d.Building()[1].hexText, "17");
    // Run list restarts on a level change only when asked.
    d.PushRunBit(1, false);
    d.PushRunBit(0, false);
    EXPECT_EQ(d.RunLength(), 2u);
    d.PushRunBit(1, true);
    EXPECT_EQ(d.RunLength(), 3u);  // the run's first level is 1: no restart
    d.PushRunBit(0, true);
    EXPECT_EQ(d.RunLength(), 1u);
}

// Destuffing a stretch of equal bits at a time against a bit at a time: lines with stuffing
// runs of every length (stuff bits right and wrong, long stretches, neighbouring runs of one
// level), fields read one after another carrying the run, reads that run into the end.
TEST(FrameMachinery, DestuffingByRunsReadsWhatBitByBitReads)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::pair<int32_t, int16_t>> runs;
        int16_t level = static_cast<int16_t>(rng() % 2);
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int k = 0; k < count; ++k) {
            const auto bits = static_cast<int32_t>(1 + (rng() % 8 == 0 ? rng() % 12 : rng() % 6));
            runs.emplace_back(bits, level);
            if (rng() % 6 != 0) {
                level = static_cast<int16_t>(level ^ 1);  // now and then a neighbour of the same level
            }
        }
        TestFrameDecoder d;
        d.SetRuns(runs);
        d.m_parse.runLimit = 2 + static_cast<int32_t>(rng() % 5);
        d.m_parse.skipLength = 1;
        d.m_parse.resetOnLevelChange = true;
        const auto n = static_cast<int32_t>(d.Chars().size());
        int32_t at = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
        d.Run() = BitRun{rng() % static_cast<std::size_t>(d.m_parse.runLimit + 1), static_cast<int16_t>(rng() % 2), 0};
        d.Run().last = d.Run().first;
        for (int field = 0; field < 6 && at < n; ++field) {
            const auto wanted = static_cast<int32_t>(1 + rng() % 20);
            const BitRun before = d.Run();
            std::string slow = "x";
            int32_t slowNext = -1;
            const std::size_t slowCount = d.AppendDestuffedBitByBit(at, wanted, &slowNext, slow);
            const BitRun slowRun = d.Run();
            d.Run() = before;
            std::string fast = "x";
            int32_t fastNext = -1;
            const std::size_t fastCount = d.AppendDestuffedByRuns(at, wanted, &fastNext, fast);
            const std::string where = std::to_string(round) + " field " + std::to_string(field);
            ASSERT_EQ(fast, slow) << where;
            ASSERT_EQ(fastCount, slowCount) << where;
            ASSERT_EQ(fastNext, slowNext) << where;
            ASSERT_EQ(d.Run().length, slowRun.length) << where;
            if (slowRun.length > 0) {
                ASSERT_EQ(d.Run().first, slowRun.first) << where;
                ASSERT_EQ(d.Run().last, slowRun.last) << where;
            }
            if (slowCount == 0) {
                break;
            }
            at = slowNext;
        }
    }
}

TEST(FrameMachinery, StuffBitsAreRemovedAndChecked)
{
    TestFrameDecoder d;
    d.m_parse.runLimit = 3;
    d.m_parse.skipLength = 1;
    d.m_parse.resetOnLevelChange = true;
    d.SetBits("1110001");  // 111 then stuff 0, then 00 ...
    int32_t next = 0;
    EXPECT_EQ(d.ReadFieldBits(0, 5, true, &next), "11100");
    EXPECT_EQ(next, 6);
    d.ClearRunList();
    d.SetBits("1111");  // the bit after three equal bits must differ
    EXPECT_EQ(d.ReadFieldBits(0, 4, true, nullptr), "");
}

TEST(FrameMachinery, FrameSearchAlwaysAdvancesAndGuardsPositions)
{
    TestFrameDecoder d;
    d.SetBits("0110100110");
    // Frame type 5: four fields, the fourth discriminates on "1"; a zero-width fifth field.
    d.AddFormat(5, {Field("a", 1), Field("b", 1), Field("c", 1), Field("d", 1, "1", 3), Field("e", 0)});
    // A format with too few fields can never be recognised (and must not be read past).
    d.AddFormat(6, {Field("x", 1)});
    d.ParseFrames();
    const auto packets = d.TakePackets();
    ASSERT_FALSE(packets.empty());
    for (const auto& [n, fields] : packets) {
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_EQ(fields[3].bitText, "1");
        EXPECT_EQ(fields[5].name, "End Time");
    }
    // A format whose fields all have width 0 matches without consuming bits: the search
    // still terminates.
    TestFrameDecoder z;
    z.SetBits("0101");
    z.AddFormat(1, {Field("a", 0), Field("b", 0), Field("c", 0), Field("d", 0)});
    z.ParseFrames();
    EXPECT_TRUE(z.TakePackets().empty());  // width 0 at the discriminator: no type found
    TestFrameDecoder w;
    w.SetBits("1");
    EXPECT_TRUE(w.MatchFrameAt(9, 0) == false);
    w.AddFormat(2, {});
    EXPECT_TRUE(w.MatchFrameAt(2, 0));
    EXPECT_EQ(w.m_frameEnd, 0);
}

}  // namespace
}  // namespace Tessaryn
