// LIN decoder against the encoder's record: rates, breaks, checksum models, impairments,
// and the frames the parser must refuse.
#include "BusEncoders.h"
#include "BusHarness.h"

#include <gtest/gtest.h>

#include <random>

namespace Tessaryn::TestKit {
namespace {

// Fills in just the rate, cut to a whole number, and a single threshold; whatever else the struct
// holds keeps its default, so the tests below can vary one setting at a time.
LinDecodeSettings LinSettings(double bitRate, float threshold)
{
    LinDecodeSettings s;
    s.bitRate = static_cast<int32_t>(bitRate);
    s.threshold1 = threshold;
    return s;
}

DecodedPacketMap DecodeLin(const std::vector<float>& samples, double sampleRate, const LinDecodeSettings& s)
{
    return RunBus(OnChannel(samples), static_cast<int32_t>(sampleRate), SERIAL_PROTOCOL_LIN, &DecodeProtocolSettings::lin, s);
}

// Reduces the encoder's record to the frames the parser accepts, then compares packets with them
// in order. Times may differ from the record by one bit time, while the other texts must match
// exactly.
void ExpectFrames(const DecodedPacketMap& got, const LinSignal& sig, double bitRate)
{
    std::vector<const LinSent*> want;
    for (const LinSent& s : sig.sent) {
        // Must mirror the parser's own rule: a break of 11 bits counts and one of 10 does not, and
        // a wrong sync byte drops the frame.
        if (s.frame.breakBits >= 11 && !s.frame.badSync) {
            want.push_back(&s);
        }
    }
    ASSERT_EQ(got.size(), want.size());
    const double T = 1.0 / bitRate;
    std::size_t k = 0;
    for (const auto& [n, p] : got) {
        // Packet numbers run from 0 without gaps, so a refused frame must not use up a number.
        ASSERT_EQ(n, static_cast<int32_t>(k));
        const LinSent& s = *want[k++];
        ASSERT_EQ(FieldNames(p), (std::vector<std::string>{"Break", "Sync", "PID", "Date Bytes", "Checksum", "Start Time",
                                                           "End Time"}));
        EXPECT_EQ(FindField(p, "Break")->bitText, std::string(static_cast<std::size_t>(s.frame.breakBits), '0')) << n;
        EXPECT_EQ(FindField(p, "Sync")->hexText, "55");
        EXPECT_EQ(FindField(p, "PID")->hexText, UpperHex(s.pid, 2)) << n;
        EXPECT_EQ(FindField(p, "Date Bytes")->hexText, BytesHex(s.frame.data)) << n;
        EXPECT_EQ(FindField(p, "Checksum")->hexText, UpperHex(s.checksum, 2)) << n;
        EXPECT_EQ(FindField(p, "Checksum")->invertedText, "");
        EXPECT_TRUE(TimeTextNear(FindField(p, "Start Time")->hexText, s.breakTime, T)) << n;
        EXPECT_TRUE(TimeTextNear(FindField(p, "End Time")->hexText, s.lastDataBitTime, T)) << n;
    }
}

// Returns count + 1 frames. The fixed seed makes mt19937 give the same numbers on every run, so a
// failing frame can be reproduced; adding or reordering rng() calls changes all later frames.
std::vector<LinFrame> RandomFrames(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    std::vector<LinFrame> frames;
    for (int i = 0; i < count; ++i) {
        LinFrame f;
        f.id = static_cast<uint8_t>(rng() & 0x3F);
        f.data.resize(1 + rng() % 8);
        for (auto& b : f.data) {
            b = static_cast<uint8_t>(rng());
        }
        f.enhanced = rng() % 2 == 0;
        // rng() % 10 is 0 to 9, so breaks run from 11 to 20 bits and ExpectFrames expects every
        // one of these frames.
        f.breakBits = 11 + static_cast<int>(rng() % 10);  // the shortest break and longer ones
        frames.push_back(f);
    }
    frames.push_back({0x3C, {}, false, 13});  // a checksum byte alone: "Date Bytes" is empty
    return frames;
}

TEST(LinDecode, RandomFramesAcrossRatesAndImpairments)
{
    RenderOptions rough;
    rough.slope = 4e-6;
    rough.noiseRms = 0.8;
    rough.jitterRms = 1e-6;
    rough.low = 0.0f;
    rough.high = 12.0f;
    RenderOptions clean;
    clean.low = 0.0f;
    clean.high = 12.0f;
    // The bit length need not be a whole number of samples: 200000 / 19200 is about 10.42, so
    // stepping by 10 would drift some 4 samples over a ten-bit byte.
    struct Case {
        const char* name;
        double bitRate, sampleRate;
        RenderOptions render;
        bool hysteresis;
    } cases[] = {
        {"19200 at 200 kS/s", 19200, 200e3, clean, false},
        {"9600 at 100 kS/s", 9600, 100e3, clean, false},
        {"10417 at 1 MS/s rough", 10417, 1e6, rough, false},
        {"20000 at 250 kS/s rough with hysteresis", 20000, 250e3, rough, true},
    };
    uint32_t seed = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinSignal sig = EncodeLin(c.bitRate, RandomFrames(seed++, 25), 3.7);
        RenderOptions r = c.render;
        r.sampleRate = c.sampleRate;
        LinDecodeSettings s = LinSettings(c.bitRate, 6.0f);
        if (c.hysteresis) {
            // The 4 V between the two thresholds is five times the 0.8 V rms noise, so noise on a
            // slope should not toggle the level.
            s.useThreshold2 = 1;
            s.threshold1 = 8.0f;
            s.threshold2 = 4.0f;
        }
        ExpectFrames(DecodeLin(Render(sig.line, r), c.sampleRate, s), sig, c.bitRate);
    }
}

// Of the four frames just 0x11 and 0x13 may come out, as packets 0 and 1. The last one shows that
// the parser finds its place again after a refused frame.
TEST(LinDecode, ShortBreaksAndWrongSyncBytesAreRefused)
{
    const std::vector<LinFrame> frames = {
        {0x10, {1, 2}, true, 10},        // a 10-bit break is too short
        {0x11, {3}, true, 11},           // 11 bits are enough
        {0x12, {4}, true, 13, true},     // sync byte 0x54
        {0x13, {5, 6, 7}, false, 13},    // back to back after the refused frame
    };
    const LinSignal sig = EncodeLin(19200, frames, 2);
    const RenderOptions r = RenderAt(400e3);
    ExpectFrames(DecodeLin(Render(sig.line, r), 400e3, LinSettings(19200, 1.65f)), sig, 19200);
}

TEST(LinDecode, SettingsThatDoNotChangeTheOutputAndPacketEdgesOfEitherPolarity)
{
    const LinSignal sig = EncodeLin(19200, RandomFrames(77, 4));
    const auto samples = Render(sig.line, RenderAt(200e3));
    const LinDecodeSettings base = LinSettings(19200, 1.65f);
    const auto want = DecodeLin(samples, 200e3, base);
    // Without this check the comparisons below could pass with two empty maps.
    ASSERT_EQ(want.size(), sig.sent.size());
    LinDecodeSettings other = base;
    other.invert = 0;
    other.bitOrder = 1;
    other.reserved = 7;
    EXPECT_EQ(DecodeLin(samples, 200e3, other), want);
    // "Rising edge" reads the line inverted (one that idles low); "Both edges" (any value but
    // 1 and 2) either way.
    std::vector<float> inverted = samples;
    for (float& v : inverted) {
        // Mirrors the samples about 1.65 V, so the same threshold still lies midway between the
        // levels.
        v = 3.3f - v;
    }
    other = base;
    other.packetEdge = 1;
    EXPECT_TRUE(DecodeLin(samples, 200e3, other).empty());
    EXPECT_EQ(DecodeLin(inverted, 200e3, other), want);
    for (int edge : {0, 3}) {
        other.packetEdge = edge;
        EXPECT_EQ(DecodeLin(samples, 200e3, other), want) << edge;
        EXPECT_EQ(DecodeLin(inverted, 200e3, other), want) << edge;
    }
    other.packetEdge = 2;
    EXPECT_TRUE(DecodeLin(inverted, 200e3, other).empty());
}

TEST(LinDecode, ACaptureEndingInTheResponseTestsTheBytesReadSoFar)
{
    // Cut inside the checksum byte: the data bytes read so far are the whole response and
    // fail the checksum test (a data byte is rarely its own checksum).
    const LinSignal sig = EncodeLin(19200, {{0x21, {0x10, 0x20, 0x30}, true, 13}});
    auto samples = Render(sig.line, RenderAt(200e3));
    // Three bit times at 19200 are 156.25 us, about 31 samples before the last data bit. What
    // remains ends in 0x30, read as the checksum, but 0x10 and 0x20 would need 0xCF, or 0x6E with
    // the PID 0x61 included.
    samples.resize(static_cast<std::size_t>((sig.sent[0].lastDataBitTime - 3.0 / 19200) * 200e3));
    EXPECT_TRUE(DecodeLin(samples, 200e3, LinSettings(19200, 1.65f)).empty());
}

}  // namespace
}  // namespace Tessaryn::TestKit
