// 1-Wire decoder against the encoder's oracle at standard and overdrive speed, with slave
// answers and release dips as on real buses, and its pulse classes at their limits.
#include "DecodeHarness.h"
#include "decode/BitText.h"

#include <gtest/gtest.h>

namespace Tessaryn::TestKit {
namespace {

OneWireDecodeSettings SettingsFor(float threshold)
{
    OneWireDecodeSettings s;
    s.line.threshold1 = threshold;
    return s;
}

std::string HexOfBytes(const std::vector<uint8_t>& bytes)
{
    std::string s;
    for (uint8_t b : bytes) {
        s += UpperHex(b, 2);
    }
    return s;
}

// Every sequence the encoder sent is one packet: its reset, its response, its bytes and
// its times (within `tol` seconds).
void ExpectSequences(const DecodedPacketMap& got, const OneWireSignal& sig, double tol)
{
    ASSERT_EQ(got.size(), sig.sent.size());
    int n = 0;
    for (const auto& [num, p] : got) {
        const OneWireSent& sent = sig.sent[static_cast<std::size_t>(n)];
        EXPECT_EQ(num, n++);
        std::vector<std::string> names = {"Reset"};
        if (sent.seq.presence) {
            names.push_back("Reponse");
        }
        names.insert(names.end(), {"Data", "Start Time", "End Time"});
        ASSERT_EQ(FieldNames(p), names) << num;
        EXPECT_EQ(FindField(p, "Data")->hexText, HexOfBytes(sent.seq.bytes)) << num;
        EXPECT_NEAR(ParseTimeText(FindField(p, "Reset")->hexText), sent.resetLow, tol) << num;
        EXPECT_NEAR(ParseTimeText(FindField(p, "Start Time")->hexText), sent.resetTime, tol) << num;
        EXPECT_NEAR(ParseTimeText(FindField(p, "End Time")->hexText), sent.endTime, tol) << num;
    }
}

TEST(OneWireDecode, MatchesEncoderAcrossRatesAndImpairments)
{
    const std::vector<OneWireSequence> seqs = {
        {true, true, {0xCC, 0x44}}, {true, true, {0x33}}, {true, true, {0x55, 0x28, 0xFF, 0x00}}};
    struct Case {
        const char* name;
        double rate, slope, noise;
        bool hysteresis;
    } cases[] = {
        {"1 MS/s", 1e6, 0, 0, false},
        {"400 kS/s", 400e3, 0, 0, false},
        {"10 MS/s, slopes and noise with hysteresis", 10e6, 1e-6, 0.15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderOptions r = RenderAt(c.rate, c.slope, c.noise);
        const OneWireSignal sig = EncodeOneWire(seqs);
        OneWireDecodeSettings s = SettingsFor(MidThreshold(r));
        if (c.hysteresis) {
            s.line.useThreshold2 = 1;
            s.line.threshold1 = 2.2f;
            s.line.threshold2 = 1.1f;
        }
        // Millisecond texts carry two decimals: 5 us of rounding, plus a sample or two.
        ExpectSequences(RunOneWire(Render(sig.line, r), static_cast<int32_t>(c.rate), s), sig,
                        5e-6 + 2.0 / c.rate + 2 * c.slope);
    }
}

TEST(OneWireDecode, SlotsAreReadAtTheSamplingPointAtBothSpeedsWithReleaseDips)
{
    // Real slaves answer a zero by holding the line for 15-60 us (a master samples at 15 us),
    // in overdrive for 2-6 us (sampled at 2 us). The overdrive skip ROM command (0x3C) after
    // a reset and response switches to overdrive, a standard reset back.
    struct Case {
        double zero, one, odZero, odOne;  // microseconds
    } cases[] = {{16, 2, 2.2, 0.5}, {27, 6, 3.6, 1.0}, {55, 10, 7.3, 1.2}};
    const std::vector<OneWireSequence> seqs = {
        {true, true, {0x33, 0xA5, 0x0F}},
        {true, true, {0x3C}},
        {true, true, {0xCC, 0x4E, 0x5A}, true},
        {true, true, {0x69, 0x81, 0x7E}, true},
        {true, true, {0xF0, 0x96}},
    };
    for (const Case& c : cases) {
        for (const bool dips : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.zero << (dips ? " us zeros with release dips" : " us zeros"));
            OneWireTiming standard;
            standard.zeroLow = c.zero * 1e-6;
            standard.oneLow = c.one * 1e-6;
            OneWireTiming overdrive = OneWireOverdriveTiming();
            overdrive.zeroLow = c.odZero * 1e-6;
            overdrive.oneLow = c.odOne * 1e-6;
            if (dips) {
                // About a microsecond of dip soon after the release; shorter and sooner in
                // overdrive, where a one is sampled 2 us after the slot's start.
                standard.dipGap = 1e-6;
                standard.dipLow = 1e-6;
                overdrive.dipGap = 0.2e-6;
                overdrive.dipLow = 0.3e-6;
            }
            const OneWireSignal sig = EncodeOneWire(seqs, standard, overdrive);
            RenderOptions r = RenderAt(20e6, 20e-9, 0.05);
            ExpectSequences(RunOneWire(Render(sig.line, r), 20000000, SettingsFor(MidThreshold(r))), sig, 5e-6);
        }
    }
}

// A line of low pulses at 1 MS/s: each entry is {low microseconds, high microseconds}.
std::vector<float> Pulses(const std::vector<std::pair<int, int>>& p)
{
    std::vector<float> v(20, 1.0f);
    for (auto [low, high] : p) {
        v.insert(v.end(), static_cast<std::size_t>(low), 0.0f);
        v.insert(v.end(), static_cast<std::size_t>(high), 1.0f);
    }
    return v;
}

std::string DataOf(const DecodedPacketMap& m)
{
    std::string all;
    for (const auto& [n, p] : m) {
        const auto* d = FindField(p, "Data");
        all += d ? d->bitText : "";
        all += "|";
    }
    return all;
}

TEST(OneWireDecode, PulseClassesAtTheirLimits)
{
    OneWireDecodeSettings s = SettingsFor(0.5f);
    // A short pulse right after a reset is its response, not data.
    // 479 us is a "0", 480 a reset; 240 after a reset is a response, 241 a "0". A slot's bit
    // is the level 15 us after its start: a 15 us pulse is a "1", 16 a "0", and so is a
    // short master pulse with a slave's pulse after it. A slot lasts 60 us: a pulse that
    // starts sooner (a dip after the release) is no bit. Bits are shown with each byte
    // reversed.
    const std::vector<std::pair<int, int>> overdriveSkipRom = {{480, 50}, {100, 300}, {60, 10}, {60, 10}, {6, 64}, {6, 64},
                                                               {6, 64},   {6, 64},    {60, 10}, {60, 10}};  // 0x3C
    auto then = [](std::vector<std::pair<int, int>> a, const std::vector<std::pair<int, int>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        std::vector<std::pair<int, int>> pulses;
        std::string data;
    } cases[] = {
        {{{479, 50}}, "0|"},
        {{{480, 50}, {100, 50}, {15, 50}}, "1|"},
        {{{480, 50}, {240, 50}, {16, 50}}, "0|"},
        {{{480, 50}, {241, 50}}, "0|"},
        {{{100, 50}}, "0|"},
        {{{15, 50}, {16, 50}}, "01|"},
        {{{2, 1}, {25, 50}}, "0|"},
        {{{6, 2}, {1, 60}}, "1|"},
        {{{10, 49}, {10, 50}}, "1|"},
        {{{10, 50}, {10, 50}}, "11|"},
        // In overdrive the level is read 2 us after a slot's start, a slot lasts 6 us and a
        // reset 48 us; a standard reset ends overdrive.
        {then(overdriveSkipRom, {{1, 9}, {2, 8}, {3, 7}, {47, 10}}), "001111000011|"},
        {then(overdriveSkipRom, {{1, 4}, {1, 9}}), "001111001|"},
        {then(overdriveSkipRom, {{1, 5}, {1, 9}}), "0011110011|"},
        {then(overdriveSkipRom, {{48, 10}, {10, 40}, {3, 7}, {480, 50}, {100, 50}, {10, 50}}), "00111100|0|1|"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataOf(RunOneWire(Pulses(c.pulses), 1000000, s)), c.data);
    }
    // Two resets with no data between them: one packet holding both resets and responses.
    const auto two = RunOneWire(Pulses({{500, 50}, {100, 300}, {500, 50}, {100, 300}, {10, 50}}), 1000000, s);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(FieldNames(two.at(0)),
              (std::vector<std::string>{"Reset", "Reponse", "Reset", "Reponse", "Data", "Start Time", "End Time"}));
    // bitOrder changes nothing.
    s.bitOrder = 1;
    EXPECT_EQ(RunOneWire(Pulses({{480, 50}, {10, 50}, {60, 20}}), 1000000, s).at(0),
              RunOneWire(Pulses({{480, 50}, {10, 50}, {60, 20}}), 1000000, SettingsFor(0.5f)).at(0));
    // Data before the first reset: start time 0 gives an empty text.
    const auto early = RunOneWire(Pulses({{10, 50}}), 1000000, s);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(FindField(early.at(0), "Start Time")->hexText, "");
}

}  // namespace
}  // namespace Tessaryn::TestKit
