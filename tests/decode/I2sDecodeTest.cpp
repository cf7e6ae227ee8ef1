// I2S decoder against the encoder's oracle.
#include "DecodeHarness.h"
#include "decode/BitText.h"
#include "decode/I2SProtocolDecode.h"

#include <gtest/gtest.h>

namespace Tessaryn::TestKit {
namespace {

I2sDecodeSettings SettingsFor(float threshold)
{
    I2sDecodeSettings s;
    s.data = {0, threshold, 0, {}, 0.0f};
    s.clock = {1, threshold, 0, {}, 0.0f};
    s.wordSelect = {2, threshold, 0, {}, 0.0f};
    return s;
}

Lines RenderI2s(const I2sSignal& sig, const RenderOptions& r)
{
    return RenderLines({&sig.data, &sig.clock, &sig.wordSelect}, r);
}

std::vector<I2sWord> Stereo(const std::vector<uint32_t>& values)
{
    std::vector<I2sWord> w;
    for (std::size_t i = 0; i < values.size(); ++i) {
        w.push_back({values[i], i % 2 == 1});
    }
    return w;
}

TEST(I2sDecode, MatchesEncoderWithoutFirstAndLastWord)
{
    struct Case {
        const char* name;
        double rate, clock;
        int bits;
        double slope, noise;
    } cases[] = {
        {"16-bit at 16 samples per clock", 16e6, 1e6, 16, 0, 0},
        {"24-bit with slopes and noise", 40e6, 2e6, 24, 20e-9, 0.08},
        {"32-bit words", 20e6, 1e6, 32, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t mask = c.bits == 32 ? 0xFFFFFFFFu : ((1u << c.bits) - 1u);
        std::vector<uint32_t> values = {0x123456u, 0xFFFFFFu, 0x0u, 0xA5A5A5u, 0x800001u, 0x7FFFFFFFu, 0x1u, 0xCAFEBABEu};
        for (auto& v : values) {
            v &= mask;
        }
        const RenderOptions r = RenderAt(c.rate, c.slope, c.noise);
        const I2sSignal sig = EncodeI2s(c.clock, c.bits, Stereo(values));
        const auto got = RunI2s(RenderI2s(sig, r), static_cast<int32_t>(c.rate), SettingsFor(MidThreshold(r)));
        // Every word but the first one sent comes out; the last finished word is the filler.
        ASSERT_EQ(got.size(), values.size() - 1);
        for (const auto& [num, p] : got) {
            const I2sSent& s = sig.sent[static_cast<std::size_t>(num)];
            ASSERT_EQ(FieldNames(p), (std::vector<std::string>{"channel", "data", "Start Time", "End Time"}));
            EXPECT_EQ(p[0].bitText, s.word.right ? "right" : "left") << num;
            const uint32_t width = static_cast<uint32_t>(c.bits);
            EXPECT_EQ(p[1].hexText, IntToMaskedHexText(static_cast<int32_t>(s.word.value), width)) << num;
            EXPECT_EQ(p[1].bitText, ValueToBitText(s.word.value, width));
            EXPECT_EQ(p[1].invertedText, ValueToBitText(~s.word.value, width));
            EXPECT_NEAR(ParseTimeText(p[2].hexText), s.msbTime, 1.0 / c.clock);
            EXPECT_NEAR(ParseTimeText(p[3].hexText), s.lsbTime, 1.0 / c.clock);
        }
    }
}

TEST(I2sDecode, ThreeWordsGiveTheMiddleOneAndShortCapturesNothing)
{
    RenderOptions r;
    r.sampleRate = 16e6;
    // Two real words plus the filler: three finished words, the middle one kept.
    I2sSignal sig = EncodeI2s(1e6, 8, Stereo({0x11, 0x22}));
    auto got = RunI2s(RenderI2s(sig, r), 16000000, SettingsFor(MidThreshold(r)));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.begin()->first, 1);
    EXPECT_EQ(got.begin()->second[1].hexText, "22");
    sig = EncodeI2s(1e6, 8, Stereo({0x11}));
    EXPECT_TRUE(RunI2s(RenderI2s(sig, r), 16000000, SettingsFor(MidThreshold(r))).empty());
}

// Lines of 0/1 characters at 1 GS/s: word select, clock, data.
DecodedPacketMap DecodeLevels(const std::string& ws, const std::string& clk, const std::string& dat)
{
    const CharacterLines lines({&ws, &clk, &dat});
    auto src = lines.sources;
    I2SProtocolDecode d(1000000000, 0, 1, 2);
    d.SetThreeSources(&src[0], &src[1], &src[2]);
    d.SetThresholds(0.5, 0.5, 0.5);
    d.Decode();
    return ToPacketMap(d.TakePackets());
}

TEST(I2sDecode, SetupTimeCheckAndLastPeriodRead)
{
    // Clock period 10 samples (rising at 5, 15, 25 ...). One word select period per
    // two bits; the capture ends right after the last period so that the final pending
    // word is emitted with the cursor past the list (must not read beyond it).
    std::string clk, ws, dat;
    for (int s = 0; s < 12; ++s) {
        clk += "0000011111";
        ws += std::string(10, (s / 2) % 2 ? '1' : '0');
    }
    dat = std::string(clk.size(), '0');
    EXPECT_NO_FATAL_FAILURE(DecodeLevels(ws, clk, dat));
    // Data changing 2 samples (0.2 P) before a rising edge fails the setup check and cuts
    // the word; 3 samples (0.3 P) passes. Compare the word counts of the two.
    std::string late = dat, early = dat;
    for (int s = 1; s < 12; s += 2) {
        const std::size_t edge = static_cast<std::size_t>(s) * 10 + 5;
        for (std::size_t i = edge - 2; i < edge + 5; ++i) late[i] = '1';
        for (std::size_t i = edge - 3; i < edge + 5; ++i) early[i] = '1';
    }
    const auto a = DecodeLevels(ws, clk, early);
    const auto b = DecodeLevels(ws, clk, late);
    EXPECT_NE(a, b);
    for (const auto& [n, p] : a) {
        EXPECT_NE(p[1].bitText.find('1'), std::string::npos) << "the 0.3 P setup bits are read";
    }
}

TEST(I2sDecode, WordsLongerThan32BitsAreCutAt32)
{
    // Five word-select periods of 40 clock periods (10 samples each), data always 1: each
    // period's word is emitted when it reaches 32 bits and the rest of the period ignored.
    std::string ws, clk;
    for (int period = 0; period < 5; ++period) {
        for (int c = 0; c < 40; ++c) {
            clk += "0000011111";
            ws += std::string(10, period % 2 ? '1' : '0');
        }
    }
    const std::string dat(clk.size(), '1');
    const auto got = DecodeLevels(ws, clk, dat);
    ASSERT_EQ(got.size(), 3u);
    for (const auto& [n, p] : got) {
        EXPECT_EQ(p[1].hexText, "ffffffff") << n;
        EXPECT_EQ(p[1].bitText, std::string(32, '1')) << n;
        EXPECT_EQ(p[1].invertedText, std::string(32, '0')) << n;
    }
}

}  // namespace
}  // namespace Tessaryn::TestKit
