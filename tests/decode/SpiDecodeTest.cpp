// SPI decoder against the encoder's oracle.
#include "DecodeHarness.h"
#include "decode/BitText.h"
#include "decode/SPIProtocolDecode.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace Tessaryn::TestKit {
namespace {

std::string LowerHex(uint64_t v)
{
    char b[24];
    std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
    return b;
}

SpiDecodeSettings SettingsFor(const SpiFormat& f, float threshold)
{
    SpiDecodeSettings s;
    s.data = {0, threshold, 0, {}, 0.0f};
    s.clock = {1, threshold, 0, {}, 0.0f};
    s.selectSourceChannel = 2;
    s.selectThreshold1 = threshold;
    s.bitOrder = f.msbFirst ? 1 : 0;
    s.sampleEdge = f.sampleOnRising ? 1 : 0;
    s.selectActiveState = f.selectActiveHigh ? 1 : 2;
    return s;
}

Lines RenderSpi(const SpiSignal& sig, const RenderOptions& r)
{
    return RenderLines({&sig.data, &sig.clock, &sig.select}, r);
}

TEST(SpiDecode, MatchesEncoderAcrossModesAndRates)
{
    const std::vector<SpiWord> words = {{0xA5, 8}, {0x00, 8}, {0x1234, 16}, {0x5, 3}, {0xFFFFFFFF, 32},
                                        {0x123456789AULL, 40}, {0x8000000000000001ULL, 64}};
    struct Case {
        const char* name;
        double rate, clock;
        SpiFormat f;
        double slope, noise;
    } cases[] = {
        {"mode 0, CS low, MSB first, 10 MS/s", 10e6, 1e6, {1e6, true, false, true}, 0, 0},
        {"falling edge, CS high, LSB first", 8e6, 500e3, {500e3, false, true, false}, 0, 0},
        {"slopes and noise at 50 MS/s", 50e6, 2e6, {2e6, true, false, true}, 40e-9, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderOptions r = RenderAt(c.rate, c.slope, c.noise);
        const SpiSignal sig = EncodeSpi(c.f, words);
        const auto got = RunSpi(RenderSpi(sig, r), static_cast<int32_t>(c.rate), SettingsFor(c.f, MidThreshold(r)));
        ASSERT_EQ(got.size(), words.size());
        int window = 1;
        for (const auto& [num, p] : got) {
            const SpiSent& s = sig.sent[static_cast<std::size_t>(window - 1)];
            EXPECT_EQ(num, window++);
            ASSERT_EQ(FieldNames(p), (std::vector<std::string>{"data", "Start Time", "End Time"}));
            const DecodedField& d = p[0];
            const uint32_t bits = static_cast<uint32_t>(s.word.bits);
            EXPECT_EQ(d.hexText, LowerHex(s.word.value)) << num;
            EXPECT_EQ(d.bitText, bits <= 32 ? ValueToBitText(static_cast<uint32_t>(s.word.value), bits) : "");
            EXPECT_EQ(d.invertedText, bits <= 32 ? ValueToBitText(~static_cast<uint32_t>(s.word.value), bits) : "");
            EXPECT_NEAR(ParseTimeText(p[1].hexText), s.firstSampleTime, 1.0 / c.clock);
            EXPECT_NEAR(ParseTimeText(p[2].hexText), s.lastSampleTime, 1.0 / c.clock);
        }
    }
}

// Builds a decoder on hand-made 0/1 lines (select, clock, data) at 1 GS/s (1 ns per sample).
DecodedPacketMap DecodeLevels(const std::string& sel, const std::string& clk, const std::string& dat,
                              bool msbFirst = true, bool activeHigh = false)
{
    const CharacterLines lines({&sel, &clk, &dat});
    auto src = lines.sources;
    SPIProtocolDecode d(1000000000, true, activeHigh, msbFirst, 0, 1, 2);
    d.SetThreeSources(&src[0], &src[1], &src[2]);
    d.SetThresholds(0.5, 0.5, 0.5);
    d.Decode();
    return ToPacketMap(d.TakePackets());
}

TEST(SpiDecode, WindowRules)
{
    // Bits 1,1,0,0,0,0,0,0: MSB first c0, LSB first 3 with the bits shown MSB first.
    const std::string clk = "01010101010101010";
    const std::string dat = "11110000000000000";
    const std::string sel = "00000000000000000";  // active low the whole capture
    auto msb = DecodeLevels(sel, clk, dat);
    ASSERT_EQ(msb.size(), 1u);
    EXPECT_EQ(msb.at(1)[0].hexText, "c0");
    EXPECT_EQ(msb.at(1)[0].bitText, "11000000");
    EXPECT_EQ(msb.at(1)[1].hexText, "2ns");  // edge at sample 1: (1 + 1) ns
    auto lsb = DecodeLevels(sel, clk, dat, false);
    EXPECT_EQ(lsb.at(1)[0].hexText, "3");
    EXPECT_EQ(lsb.at(1)[0].bitText, "00000011");
    // A clock edge exactly where chip select changes is outside the period; the period
    // that is still active at the end of the capture is closed at the last sample.
    const auto p = DecodeLevels("1100000111000000", "0011001100110011", "1111111111111111");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p.at(1)[0].bitText, "1");  // edge at 2 is the change itself; only 6 counts
    EXPECT_EQ(p.at(2)[0].bitText, "1");  // likewise 10; 14 counts, the period closed at 15
    EXPECT_EQ(p.at(2)[2].hexText, "15ns");
    // Different line lengths: -1, nothing.
    std::vector<float> a(10, 0.0f), b(11, 0.0f);
    Decode::ChannelSource sa{a.data(), 10, 1, 0}, sb{b.data(), 11, 1, 0};
    SPIProtocolDecode d(1000000, true, false, true, 0, 1, 2);
    d.SetThreeSources(&sa, &sa, &sb);
    EXPECT_EQ(d.Decode(), -1);
    // No samples at all: no division by zero, nothing decoded.
    Decode::ChannelSource empty{a.data(), 0, 1, 0};
    d.SetThreeSources(&empty, &empty, &empty);
    EXPECT_EQ(d.Decode(), 0);
    EXPECT_TRUE(d.TakePackets().empty());
}

}  // namespace
}  // namespace Tessaryn::TestKit
