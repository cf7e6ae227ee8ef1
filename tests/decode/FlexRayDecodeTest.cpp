// FlexRay decoder against the encoder's record: static frames over rates, impairments,
// polarity and bit order; transmission start sequences as long as sent and as shortened on
// their way (one bit and more), and out of range; broken byte start and frame end sequences;
// cut frames and captures that start inside a frame.
#include "BusEncoders.h"
#include "BusHarness.h"
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <cmath>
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
        const long tss = std::lround(s.frame.tssBits);
        if (tss >= 1 && tss <= 15) {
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
        EXPECT_EQ(FindField(p, "TSS")->bitText, std::string(static_cast<std::size_t>(std::lround(f.tssBits)), '0'));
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

TEST(FlexRayDecode, TransmissionStartSequencesOfOneToFifteenBitsAreAccepted)
{
    std::vector<FlexRayFrame> frames = StaticFrames(5, 7);
    const double tss[] = {1, 2, 3, 15, 16, 1.7, 2.3};  // 16 bits: no frame
    for (std::size_t k = 0; k < frames.size(); ++k) {
        frames[k].tssBits = tss[k];
    }
    const FlexRaySignal sig = EncodeFlexRay(10e6, frames);
    ExpectFrames(DecodeFlexRay(Render(sig.line, RenderAt(80e6)), 80e6, FlexRaySettings(10e6, 1.65f)), sig, 10e6);
}

TEST(FlexRayDecode, ACycleWithTheStartSequenceShortenedOnItsWayDecodesEveryFrame)
{
    // At a receiver behind a star coupler the start sequence is 1.9 to 2.3 bits long.
    RenderOptions rough;
    rough.sampleRate = 100e6;
    rough.slope = 8e-9;
    rough.noiseRms = 0.1;
    rough.jitterRms = 2e-9;
    std::vector<FlexRayFrame> frames = StaticFrames(40, 30);
    std::mt19937 rng(41);
    for (FlexRayFrame& f : frames) {
        f.tssBits = std::uniform_real_distribution<double>(1.9, 2.3)(rng);
        f.nullFrame = true;  // frames that carry data
    }
    const FlexRaySignal sig = EncodeFlexRay(10e6, frames, 11);
    for (const RenderOptions& r : {RenderAt(80e6), rough}) {
        SCOPED_TRACE(r.sampleRate);
        ExpectFrames(DecodeFlexRay(Render(sig.line, r), r.sampleRate, FlexRaySettings(10e6, 1.65f)), sig, 10e6);
    }
}

TEST(FlexRayDecode, ACaptureThatStartsInsideAFrameShowsOnlyTheRealFramesAfterIt)
{
    // With one-bit start sequences every low bit after a high one may start a reading; the
    // frame end sequence keeps readings from inside these frames out (seed-chosen frames
    // that gave such readings when it was not checked).
    const std::vector<FlexRayFrame> all = StaticFrames(78, 300);
    for (const int k : {63, 138, 177, 261}) {
        SCOPED_TRACE(k);
        std::vector<FlexRayFrame> two = {all[static_cast<std::size_t>(k)], all[static_cast<std::size_t>(k) + 1]};
        for (FlexRayFrame& f : two) {
            f.tssBits = 2;
            f.nullFrame = true;
        }
        FlexRaySignal sig = EncodeFlexRay(10e6, two);
        const auto samples = Render(sig.line, RenderAt(80e6));
        const double cut = sig.sent[0].tssTime + (30 + (k % 7) * 1.3) * 1e-7;  // in the first frame's header
        const auto from = static_cast<std::ptrdiff_t>(cut * 80e6);
        const auto got = DecodeFlexRay(std::vector<float>(samples.begin() + from, samples.end()), 80e6,
                                       FlexRaySettings(10e6, 1.65f));
        sig.sent.erase(sig.sent.begin());
        sig.sent[0].tssTime -= static_cast<double>(from) / 80e6;
        sig.sent[0].lastFesTime -= static_cast<double>(from) / 80e6;
        ExpectFrames(got, sig, 10e6);
    }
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

TEST(FlexRayDecode, ByteStartAndFrameEndSequenceErrorsAndCutFramesGiveNothing)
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
    // A frame end sequence that reads "00" instead of "01".
    broken = samples;
    const double fes = sig.sent[0].lastFesTime;
    for (auto i = static_cast<std::size_t>(fes * r.sampleRate); i < static_cast<std::size_t>((fes + 1e-7) * r.sampleRate); ++i) {
        broken[i] = r.low;
    }
    got = DecodeFlexRay(broken, r.sampleRate, s);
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
