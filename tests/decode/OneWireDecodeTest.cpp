// 1-Wire decoder against the encoder's oracle, and its pulse classes at their limits.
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
        const auto got = RunOneWire(Render(sig.line, r), static_cast<int32_t>(c.rate), s);
        ASSERT_EQ(got.size(), seqs.size());
        int n = 0;
        for (const auto& [num, p] : got) {
            const OneWireSent& sent = sig.sent[static_cast<std::size_t>(n)];
            EXPECT_EQ(num, n++);
            std::vector<std::string> names = {"Reset"};
            if (sent.seq.presence) {
                names.push_back("Reponse");
            }
            names.insert(names.end(), {"Data", "Start Time", "End Time"});
            ASSERT_EQ(FieldNames(p), names);
            EXPECT_EQ(FindField(p, "Data")->hexText, HexOfBytes(sent.seq.bytes));
            // Millisecond texts carry two decimals: 5 us of rounding, plus a sample or two.
            const double tol = 5e-6 + 2.0 / c.rate + 2 * c.slope;
            EXPECT_NEAR(ParseTimeText(FindField(p, "Reset")->hexText), 500e-6, tol);
            EXPECT_NEAR(ParseTimeText(FindField(p, "Start Time")->hexText), sent.resetTime, tol);
            EXPECT_NEAR(ParseTimeText(FindField(p, "End Time")->hexText), sent.endTime, tol);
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
    // 479 us is a "0", 480 a reset; 240 after a reset is a response, 241 a "0";
    // 29 us a "1", 30 a "0". Bits are shown with each byte reversed.
    struct Case {
        std::vector<std::pair<int, int>> pulses;
        std::string data;
    } cases[] = {
        {{{479, 50}}, "0|"},
        {{{480, 50}, {100, 50}, {29, 50}}, "1|"},
        {{{480, 50}, {240, 50}, {29, 50}}, "1|"},
        {{{480, 50}, {241, 50}}, "0|"},
        {{{100, 50}}, "0|"},
        {{{29, 50}, {30, 50}}, "01|"},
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
