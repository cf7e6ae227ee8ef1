// ARINC 429 decoder against the encoder's record: every label, rates, impairments; the
// null-record rule; three-level bit levels for jumps across the null band.
#include "BusEncoders.h"
#include "BusHarness.h"
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <random>

namespace Tessaryn::TestKit {
namespace {

Arinc429DecodeSettings ArincSettings()
{
    Arinc429DecodeSettings s;
    s.line.threshold1 = -5.0f;  // low below
    s.line.threshold2 = 5.0f;   // high at or above
    return s;
}

DecodedPacketMap DecodeArinc(const std::vector<float>& samples, double sampleRate, const Arinc429DecodeSettings& s)
{
    return RunBus(OnChannel(samples), static_cast<int32_t>(sampleRate), SERIAL_PROTOCOL_ARINC429,
                  &DecodeProtocolSettings::arinc429, s);
}

void ExpectWords(const DecodedPacketMap& got, const ArincSignal& sig, double bitRate)
{
    ASSERT_EQ(got.size(), sig.sent.size());
    const double T = 1.0 / bitRate;
    std::size_t k = 0;
    for (const auto& [n, p] : got) {
        ASSERT_EQ(n, static_cast<int32_t>(k));
        const ArincSent& s = sig.sent[k++];
        ASSERT_EQ(FieldNames(p), (std::vector<std::string>{"Label", "SDI", "Data", "SSM", "Parity", "Start Time",
                                                           "End Time"}));
        // The label stays in transmission order (most significant bit first on the line);
        // the other fields are sent least significant bit first and shown with each 8-bit
        // group reversed.
        EXPECT_EQ(FindField(p, "Label")->bitText, s.lineBits.substr(0, 8)) << n;
        EXPECT_EQ(FindField(p, "Label")->hexText, UpperHex(s.word.label, 2)) << n;
        EXPECT_EQ(FindField(p, "SDI")->hexText, UpperHex(s.word.sdi, 1)) << n;
        EXPECT_EQ(FindField(p, "Data")->bitText, ReverseBitsPerByte(s.lineBits.substr(10, 19))) << n;
        EXPECT_EQ(FindField(p, "SSM")->hexText, UpperHex(s.word.ssm, 1)) << n;
        EXPECT_EQ(FindField(p, "Parity")->bitText, s.lineBits.substr(31, 1)) << n;
        EXPECT_TRUE(TimeTextNear(FindField(p, "Start Time")->hexText, s.startTime, T / 2)) << n;
        EXPECT_TRUE(TimeTextNear(FindField(p, "End Time")->hexText, s.lastHalfTime, T / 2)) << n;
    }
}

std::vector<ArincWord> WordsWithLabels(uint32_t seed, int firstLabel, int count)
{
    std::mt19937 rng(seed);
    std::vector<ArincWord> words;
    for (int i = 0; i < count; ++i) {
        ArincWord w;
        w.label = static_cast<uint8_t>(firstLabel + i);
        w.sdi = static_cast<uint8_t>(rng() % 4);
        w.data = rng() & 0x7FFFF;
        w.ssm = static_cast<uint8_t>(rng() % 4);
        w.oddParity = rng() % 8 != 0;  // some words with a wrong parity bit: shown all the same
        words.push_back(w);
    }
    return words;
}

TEST(Arinc429Decode, EveryLabelAcrossRatesAndImpairments)
{
    RenderOptions rough;
    rough.slope = 1.5e-6;  // the line's rise time
    rough.noiseRms = 0.5;
    rough.jitterRms = 0.1e-6;
    struct Case {
        const char* name;
        double sampleRate;
        RenderOptions render;
    } cases[] = {
        {"1 MS/s (5 samples per half bit)", 1e6, {}},
        {"2 MS/s rough", 2e6, rough},
        {"10 MS/s rough", 10e6, rough},
        {"3.3 MS/s", 3.3e6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int first = 0; first < 256; first += 128) {
            const ArincSignal sig = EncodeArinc(100e3, WordsWithLabels(static_cast<uint32_t>(first) + 1, first, 128), 4.3);
            RenderOptions r = c.render;
            r.sampleRate = c.sampleRate;
            ExpectWords(DecodeArinc(RenderArinc(sig, r), c.sampleRate, ArincSettings()), sig, 100e3);
        }
    }
}

TEST(Arinc429Decode, SettingsOutsideTheThresholdsChangeNothing)
{
    const ArincSignal sig = EncodeArinc(100e3, WordsWithLabels(3, 0x30, 5));
    const auto samples = RenderArinc(sig, RenderAt(1e6));
    const auto want = DecodeArinc(samples, 1e6, ArincSettings());
    ASSERT_EQ(want.size(), 5u);
    Arinc429DecodeSettings s = ArincSettings();
    s.line.useThreshold2 = 0;
    s.bitOrder = 1;
    s.packetEdge = 2;
    EXPECT_EQ(DecodeArinc(samples, 1e6, s), want);
}

TEST(Arinc429Decode, NullRecordsBetweenBitsAndAtTheEndOfAWord)
{
    const ArincSignal sig = EncodeArinc(100e3, WordsWithLabels(4, 0x60, 3));
    const RenderOptions r = RenderAt(1e6);
    auto samples = RenderArinc(sig, r);
    const double T = 1e-5;
    // A missing data half in the middle of the second word: two null records in a row end
    // that word; the words around it decode.
    const double hole = sig.sent[1].startTime + 12 * T;
    for (auto i = static_cast<std::size_t>(hole * r.sampleRate); i < static_cast<std::size_t>((hole + T / 2) * r.sampleRate); ++i) {
        samples[i] = 0.0f;
    }
    auto got = DecodeArinc(samples, r.sampleRate, ArincSettings());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.begin()->second[0].hexText, UpperHex(0x60, 2));
    EXPECT_EQ(got.rbegin()->second[0].hexText, UpperHex(0x62, 2));
    // A capture that ends before the parity bit of the last word.
    samples.resize(static_cast<std::size_t>((sig.sent[2].lastHalfTime - T) * r.sampleRate));
    got = DecodeArinc(samples, r.sampleRate, ArincSettings());
    ASSERT_EQ(got.size(), 1u);
}

TEST(Arinc429Decode, AJumpStraightAcrossTheNullBandKeepsTheLevelItLeft)
{
    // Five samples per 5 us record: null, high, then straight to low, then null.
    std::vector<float> v;
    for (float level : {0.0f, 10.0f, -10.0f, 0.0f, 0.0f}) {
        v.insert(v.end(), 5, level);
    }
    const Decode::ChannelSource src{v.data(), static_cast<int32_t>(v.size()), 1, 0};
    std::vector<EdgeRecord> edges;
    DetectEdgesDual(src, edges, -5.0f, 5.0f, 1000000, kThreeLevelMode);
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_EQ(edges[1].kind, EDGE_ACROSS);
    std::vector<BitRecord> bits;
    RecoverBits(edges, src, 200000, bits, kThreeLevelMode, 1000000);
    ASSERT_EQ(bits.size(), 3u);
    EXPECT_EQ(bits[0].level, 0);
    EXPECT_EQ(bits[1].level, 1);   // the high interval, left by a jump to low
    EXPECT_EQ(bits[2].level, -1);
}

}  // namespace
}  // namespace Tessaryn::TestKit
