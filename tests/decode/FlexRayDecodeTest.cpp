// FlexRay decoder against the encoder's record: static frames over rates, impairments,
// polarity and bit order; transmission start sequences out of range; cut frames.
#include "BusEncoders.h"
#include "BusHarness.h"
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <random>

namespace Tessaryn::TestKit {
namespace {

FlexRayDecodeSettings FlexRaySettings(double bitRate, float threshold)
{
    FlexRayDecodeSettings s;
    s.bitRate = static_cast<int32_t>(bitRate);
    s.threshold1 = threshold;
    return s;
}

DecodedPacketMap DecodeFlexRay(const std::vector<float>& samples, double sampleRate, const FlexRayDecodeSettings& s)
{
    return RunBus(OnChannel(samples), static_cast<int32_t>(sampleRate), SERIAL_PROTOCOL_FLEXRAY,
                  &DecodeProtocolSettings::flexRay, s);
}

// Shown text of a field of `bits` bits holding value (transmitted most significant first).
std::string Shown(uint32_t value, int bits, int bitOrder)
{
    std::string t = ValueToBitText(value, static_cast<uint32_t>(bits));
    return bitOrder == 0 ? ReverseBitsPerByte(t) : t;
}

void ExpectFrames(const DecodedPacketMap& got, const FlexRaySignal& sig, double bitRate, int bitOrder = 1)
{
    std::vector<const FlexRaySent*> want;
    for (const FlexRaySent& s : sig.sent) {
        if (s.frame.tssBits >= 3 && s.frame.tssBits <= 15) {
            want.push_back(&s);
        }
    }
    ASSERT_EQ(got.size(), want.size());
    const double T = 1.0 / bitRate;
    std::size_t k = 0;
    for (const auto& [n, p] : got) {
        ASSERT_EQ(n, static_cast<int32_t>(k));
        const FlexRaySent& s = *want[k++];
        const FlexRayFrame& f = s.frame;
        const auto words = static_cast<uint32_t>(f.payload.size() / 2);
        std::vector<std::string> names = {"TSS", "FSS", "BSS", "Reserved Bit", "Payload Preamble Indicator",
                                          "Null Frame Indicator", "Sync Frame Indicator", "Startup Frame Indicator",
                                          "Frame ID", "PayLoad Length", "Header CRC", "Cycle Count"};
        if (words > 0) {
            names.push_back("Payload");
        }
        names.insert(names.end(), {"Payload CRC", "FES", "Start Time", "End Time"});
        ASSERT_EQ(FieldNames(p), names) << n;
        EXPECT_EQ(FindField(p, "TSS")->bitText, std::string(static_cast<std::size_t>(f.tssBits), '0'));
        EXPECT_EQ(FindField(p, "BSS")->bitText, bitOrder == 1 ? "10" : "01");
        EXPECT_EQ(FindField(p, "FES")->bitText, bitOrder == 1 ? "01" : "10");
        EXPECT_EQ(FindField(p, "Sync Frame Indicator")->bitText, f.sync ? "1" : "0");
        EXPECT_EQ(FindField(p, "Frame ID")->bitText, Shown(f.frameId, 11, bitOrder)) << n;
        EXPECT_EQ(FindField(p, "PayLoad Length")->bitText, Shown(words, 7, bitOrder)) << n;
        EXPECT_EQ(FindField(p, "Header CRC")->bitText, Shown(s.headerCrc, 11, bitOrder)) << n;
        EXPECT_EQ(FindField(p, "Cycle Count")->bitText, Shown(f.cycle, 6, bitOrder)) << n;
        EXPECT_EQ(FindField(p, "Payload CRC")->bitText, Shown(s.frameCrc, 24, bitOrder)) << n;
        if (words > 0) {
            // Every payload byte keeps its own 8 bits: reversing per byte shows each byte
            // least significant bit first.
            std::string bits;
            for (uint8_t b : f.payload) {
                bits += Shown(b, 8, bitOrder);
            }
            EXPECT_EQ(FindField(p, "Payload")->bitText, bits) << n;
            if (bitOrder == 1) {
                EXPECT_EQ(FindField(p, "Payload")->hexText, BytesHex(f.payload)) << n;
            }
        }
        EXPECT_TRUE(TimeTextNear(FindField(p, "Start Time")->hexText, s.tssTime, T)) << n;
        EXPECT_TRUE(TimeTextNear(FindField(p, "End Time")->hexText, s.lastFesTime, T)) << n;
    }
}

std::vector<FlexRayFrame> StaticFrames(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    std::vector<FlexRayFrame> frames;
    for (int i = 0; i < count; ++i) {
        FlexRayFrame f;
        f.frameId = static_cast<uint16_t>(1 + rng() % 2047);
        f.cycle = static_cast<uint8_t>(rng() % 64);
        f.sync = rng() % 4 == 0;
        f.startup = f.sync && rng() % 2 == 0;
        f.payload.resize(2 * (rng() % 9));
        for (auto& b : f.payload) {
            b = static_cast<uint8_t>(rng());
        }
        f.tssBits = 3 + static_cast<int>(rng() % 13);
        frames.push_back(f);
    }
    return frames;
}

TEST(FlexRayDecode, StaticFramesAcrossRatesImpairmentsAndPolarity)
{
    RenderOptions rough;
    rough.slope = 8e-9;
    rough.noiseRms = 0.1;
    rough.jitterRms = 2e-9;
    struct Case {
        const char* name;
        double bitRate, sampleRate;
        RenderOptions render;
        bool inverted, hysteresis;
    } cases[] = {
        {"10M at 80 MS/s", 10e6, 80e6, {}, false, false},
        {"10M at 100 MS/s rough", 10e6, 100e6, rough, false, false},
        {"5M at 40 MS/s inverted line", 5e6, 40e6, {}, true, false},
        {"2.5M at 25 MS/s rough with hysteresis", 2.5e6, 25e6, rough, false, true},
    };
    uint32_t seed = 21;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlexRaySignal sig = EncodeFlexRay(c.bitRate, StaticFrames(seed++, 20), 11.4);
        RenderOptions r = c.render;
        r.sampleRate = c.sampleRate;
        if (c.inverted) {
            std::swap(r.low, r.high);
        }
        FlexRayDecodeSettings s = FlexRaySettings(c.bitRate, 1.65f);
        s.invert = c.inverted ? 1 : 0;
        if (c.hysteresis) {
            s.useThreshold2 = 1;
            s.threshold1 = 2.3f;
            s.threshold2 = 1.0f;
        }
        ExpectFrames(DecodeFlexRay(Render(sig.line, r), c.sampleRate, s), sig, c.bitRate);
    }
}

TEST(FlexRayDecode, BitOrderZeroReversesTheTextsButNotThePayloadWidth)
{
    // Payload lengths whose reversed 7-bit text would give another width (3 -> 96 words).
    std::vector<FlexRayFrame> frames = StaticFrames(99, 6);
    frames[0].payload.assign(6, 0xA5);
    frames[1].payload.assign(2, 0x3C);
    const FlexRaySignal sig = EncodeFlexRay(10e6, frames);
    FlexRayDecodeSettings s = FlexRaySettings(10e6, 1.65f);
    s.bitOrder = 0;
    ExpectFrames(DecodeFlexRay(Render(sig.line, RenderAt(80e6)), 80e6, s), sig, 10e6, 0);
}

TEST(FlexRayDecode, TransmissionStartSequencesOutsideThreeToFifteenBitsAreRefused)
{
    std::vector<FlexRayFrame> frames = StaticFrames(5, 6);
    frames[0].tssBits = 2;
    frames[1].tssBits = 16;
    frames[2].tssBits = 3;
    frames[3].tssBits = 15;
    const FlexRaySignal sig = EncodeFlexRay(10e6, frames);
    ExpectFrames(DecodeFlexRay(Render(sig.line, RenderAt(80e6)), 80e6, FlexRaySettings(10e6, 1.65f)), sig, 10e6);
}

TEST(FlexRayDecode, WrongCrcsAreShownNotChecked)
{
    FlexRayFrame f = StaticFrames(12, 1)[0];
    f.payload = {0x12, 0x34};
    const FlexRaySignal sig = EncodeFlexRay(10e6, {f});
    const RenderOptions r = RenderAt(80e6);
    auto samples = Render(sig.line, r);
    // Flip the last bit of the payload CRC: the bit before the frame end sequence.
    const double last = sig.sent[0].lastFesTime - 2e-7;
    for (auto i = static_cast<std::size_t>(last * r.sampleRate); i < static_cast<std::size_t>((last + 1e-7) * r.sampleRate); ++i) {
        samples[i] = samples[i] > 1.65f ? 0.0f : 3.3f;
    }
    const auto got = DecodeFlexRay(samples, r.sampleRate, FlexRaySettings(10e6, 1.65f));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(FindField(got.begin()->second, "Payload CRC")->bitText, Shown(sig.sent[0].frameCrc ^ 1u, 24, 1));
    EXPECT_EQ(FindField(got.begin()->second, "Payload")->hexText, "1234");
}

TEST(FlexRayDecode, ByteStartSequenceErrorsAndCutFramesGiveNothing)
{
    const FlexRaySignal sig = EncodeFlexRay(10e6, StaticFrames(8, 2));
    const RenderOptions r = RenderAt(80e6);
    auto samples = Render(sig.line, r);
    const FlexRayDecodeSettings s = FlexRaySettings(10e6, 1.65f);
    // The byte start sequence of the second header byte: "10" becomes "11".
    const double bss = sig.sent[0].tssTime + (sig.sent[0].frame.tssBits + 1 + 10 + 1) * 1e-7;
    std::vector<float> broken = samples;
    for (auto i = static_cast<std::size_t>(bss * r.sampleRate); i < static_cast<std::size_t>((bss + 1e-7) * r.sampleRate); ++i) {
        broken[i] = r.high;
    }
    auto got = DecodeFlexRay(broken, r.sampleRate, s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(FindField(got.begin()->second, "Frame ID")->bitText, Shown(sig.sent[1].frame.frameId, 11, 1));
    // A capture that ends in the second frame's payload CRC keeps only the first frame.
    samples.resize(static_cast<std::size_t>((sig.sent[1].lastFesTime - 6e-7) * r.sampleRate));
    got = DecodeFlexRay(samples, r.sampleRate, s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(FindField(got.begin()->second, "Frame ID")->bitText, Shown(sig.sent[0].frame.frameId, 11, 1));
}

}  // namespace
}  // namespace Tessaryn::TestKit
