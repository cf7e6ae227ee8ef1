// DMX512 decoder against the encoder's record: universes over rates and impairments, break
// lengths, marks after the break and between slots as consoles send them, start-code and
// slot stop bits, captures that cut a packet.
#include "BusEncoders.h"
#include "BusHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Tessaryn::TestKit {
namespace {

constexpr double kBit = 4e-6;

Dmx512DecodeSettings DmxSettings(float threshold)
{
    Dmx512DecodeSettings s;
    s.threshold1 = threshold;
    return s;
}

DecodedPacketMap DecodeDmx(const std::vector<float>& samples, double sampleRate, const Dmx512DecodeSettings& s)
{
    return RunBus(OnChannel(samples), static_cast<int32_t>(sampleRate), SERIAL_PROTOCOL_DMX512,
                  &DecodeProtocolSettings::dmx512, s);
}

bool Accepted(const DmxPacket& p)
{
    // A break of 88 us and more; a mark after it from 4 us up to a second.
    const long mab = std::lround(p.mabUs / 4);
    return std::lround(p.breakUs / 4) >= 22 && mab >= 1 && mab <= 250000 && !p.badStartCodeStop;
}

void ExpectPackets(const DecodedPacketMap& got, const DmxSignal& sig)
{
    std::vector<const DmxSent*> want;
    for (const DmxSent& s : sig.sent) {
        if (Accepted(s.packet)) {
            want.push_back(&s);
        }
    }
    ASSERT_EQ(got.size(), want.size());
    std::size_t k = 0;
    for (const auto& [n, p] : got) {
        ASSERT_EQ(n, static_cast<int32_t>(k));
        const DmxSent& s = *want[k++];
        ASSERT_EQ(FieldNames(p), (std::vector<std::string>{"Break", "MAB", "SC Start", "SC Data", "SC Signal", "SC Stop",
                                                           "Data", "Start Time", "End Time"}));
        EXPECT_EQ(FindField(p, "Break")->bitText.size(), static_cast<std::size_t>(std::lround(s.packet.breakUs / 4)));
        EXPECT_EQ(FindField(p, "MAB")->bitText, std::string(static_cast<std::size_t>(std::lround(s.packet.mabUs / 4)), '1'));
        EXPECT_EQ(FindField(p, "SC Data")->hexText, UpperHex(s.packet.startCode, 2)) << n;
        EXPECT_EQ(FindField(p, "SC Stop")->bitText, "1");
        EXPECT_EQ(FindField(p, "Data")->bitText.size(), 8 * s.packet.slots.size()) << n;
        EXPECT_EQ(FindField(p, "Data")->hexText, BytesHex(s.packet.slots)) << n;
        EXPECT_TRUE(TimeTextNear(FindField(p, "Start Time")->hexText, s.breakTime, kBit)) << n;
        EXPECT_TRUE(TimeTextNear(FindField(p, "End Time")->hexText, s.lastBitTime, kBit)) << n;
    }
}

std::vector<DmxPacket> Universes(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    std::vector<DmxPacket> packets;
    for (int i = 0; i < count; ++i) {
        DmxPacket p;
        p.startCode = i % 3 == 0 ? static_cast<uint8_t>(rng()) : 0;
        p.slots.resize(i == 0 ? 512 : rng() % 100);
        for (auto& v : p.slots) {
            v = static_cast<uint8_t>(rng());
        }
        p.breakUs = 88 + 4 * (rng() % 23);
        const double marks[] = {8, 12, 16, 40, 100};
        p.mabUs = marks[rng() % 5];
        // Idle time after each slot, in bit times: none, a fraction, a few; some consoles
        // send tens of microseconds.
        const double between[] = {0, 0, 0.25, 0.5, 1, 3, 11};
        p.markBetweenSlotsUs = 4 * between[rng() % 7];
        packets.push_back(p);
    }
    return packets;
}

TEST(Dmx512Decode, UniversesAcrossRatesAndImpairments)
{
    RenderOptions rough;
    rough.slope = 0.3e-6;
    rough.noiseRms = 0.15;
    rough.jitterRms = 0.1e-6;
    struct Case {
        const char* name;
        double sampleRate;
        RenderOptions render;
        bool hysteresis;
    } cases[] = {
        {"1 MS/s", 1e6, {}, false},
        {"2 MS/s rough", 2e6, rough, false},
        {"10 MS/s rough with hysteresis", 10e6, rough, true},
        {"1.7 MS/s", 1.7e6, {}, false},
    };
    uint32_t seed = 31;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DmxSignal sig = EncodeDmx(Universes(seed++, 8));
        RenderOptions r = c.render;
        r.sampleRate = c.sampleRate;
        Dmx512DecodeSettings s = DmxSettings(1.65f);
        if (c.hysteresis) {
            s.useThreshold2 = 1;
            s.threshold1 = 2.2f;
            s.threshold2 = 1.1f;
        }
        ExpectPackets(DecodeDmx(Render(sig.line, r), c.sampleRate, s), sig);
    }
}

TEST(Dmx512Decode, BreakMarkAndStartCodeLimits)
{
    std::vector<DmxPacket> packets = {
        {0, {1, 2}, 84, 8},         // 21-bit break: refused
        {0, {3, 4}, 88, 8},         // 22 bits: accepted
        {0, {5}, 100, 4},           // a 1-bit mark after the break: accepted
        {0, {6}, 100, 8},
        {0, {7, 8}, 100, 12},
        {0, {9}, 100, 40},
        {0, {10, 11}, 100, 100000},  // 100 ms
        {0, {7, 8}, 100, 8, true},  // start code's second stop bit low: refused
        {0x17, {}, 100, 12},        // no slots: an empty "Data"
    };
    const DmxSignal sig = EncodeDmx(packets);
    ExpectPackets(DecodeDmx(Render(sig.line, RenderAt(1e6)), 1e6, DmxSettings(1.65f)), sig);
}

TEST(Dmx512Decode, AConsoleWithAFourMicrosecondMarkAfterBreak)
{
    // Break 308 us, mark after break 4 us (one bit, as the 1990 edition allows), 256 slots.
    std::vector<DmxPacket> packets;
    for (uint32_t seed : {3u, 4u}) {
        DmxPacket p{0, {}, 308, 4};
        std::mt19937 rng(seed);
        p.slots.resize(256);
        for (auto& v : p.slots) {
            v = static_cast<uint8_t>(rng());
        }
        packets.push_back(p);
    }
    const DmxSignal sig = EncodeDmx(packets);
    const auto got = DecodeDmx(Render(sig.line, RenderAt(2e6)), 2e6, DmxSettings(1.65f));
    ASSERT_EQ(got.size(), 2u);
    ExpectPackets(got, sig);
}

TEST(Dmx512Decode, MarksBetweenSlotsKeepThePacketGoingUntilTheNextBreak)
{
    // Marks of 0 to 1 s between slots (also between the start code and the first slot);
    // every packet ends at the next break. One of over a second ends the slots.
    std::vector<DmxPacket> packets;
    for (const double markUs : {2.0, 4.0, 20.0, 44.0, 1000.0}) {
        DmxPacket p{0, {0x00, 0xFF, 0x81, 0x7E, 0x10}, 100, 12};
        p.markBetweenSlotsUs = markUs;
        packets.push_back(p);
    }
    packets.push_back({0, {0x5A}, 100, 12, false, 400000.0});
    DmxSignal sig = EncodeDmx(packets);
    ExpectPackets(DecodeDmx(Render(sig.line, RenderAt(1e6)), 1e6, DmxSettings(1.65f)), sig);

    DmxPacket longMark{0, {0x11}, 100, 12};
    longMark.markBetweenSlotsUs = 1.1e6;
    sig = EncodeDmx({longMark});
    const auto got = DecodeDmx(Render(sig.line, RenderAt(1e6)), 1e6, DmxSettings(1.65f));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(FindField(got.begin()->second, "Data")->hexText, "");
}

TEST(Dmx512Decode, SettingsThatChangeNothingAndPacketEdgesOfEitherPolarity)
{
    const DmxSignal sig = EncodeDmx(Universes(7, 3));
    const auto samples = Render(sig.line, RenderAt(1e6));
    const auto want = DecodeDmx(samples, 1e6, DmxSettings(1.65f));
    ASSERT_EQ(want.size(), 3u);
    Dmx512DecodeSettings s = DmxSettings(1.65f);
    s.bitOrder = 1;
    EXPECT_EQ(DecodeDmx(samples, 1e6, s), want);
    // "Rising edge" reads the line inverted (one that idles low): nothing here, and the
    // packets on an inverted line; "Both edges" (any value but 1 and 2) either way.
    s.packetEdge = 1;
    EXPECT_TRUE(DecodeDmx(samples, 1e6, s).empty());
    std::vector<float> inverted = samples;
    for (float& v : inverted) {
        v = 3.3f - v;
    }
    EXPECT_EQ(DecodeDmx(inverted, 1e6, s), want);
    for (int edge : {0, 3}) {
        s.packetEdge = edge;
        EXPECT_EQ(DecodeDmx(samples, 1e6, s), want) << edge;
        EXPECT_EQ(DecodeDmx(inverted, 1e6, s), want) << edge;
    }
    s.packetEdge = 2;
    EXPECT_TRUE(DecodeDmx(inverted, 1e6, s).empty());
}

TEST(Dmx512Decode, ALowSlotStopBitEndsTheSlotsAndCutCapturesAreHandled)
{
    DmxPacket p{0, {0x11, 0x22, 0x33, 0x44}, 100, 8};
    const DmxSignal sig = EncodeDmx({p});
    const RenderOptions r = RenderAt(1e6);
    auto samples = Render(sig.line, r);
    const double slot0 = sig.sent[0].breakTime + (100 + 8) * 1e-6 + 11 * kBit;  // first data slot
    // The last stop bit of the third slot low: two slots remain in the packet.
    std::vector<float> broken = samples;
    const double stop = slot0 + 2 * 11 * kBit + 10 * kBit;
    for (auto i = static_cast<std::size_t>(stop * r.sampleRate); i < static_cast<std::size_t>((stop + kBit) * r.sampleRate); ++i) {
        broken[i] = 0.0f;
    }
    auto got = DecodeDmx(broken, r.sampleRate, DmxSettings(1.65f));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(FindField(got.begin()->second, "Data")->hexText, "1122");
    // A capture that ends exactly on the last bit of the last slot keeps that slot.
    std::vector<float> exact(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>((slot0 + 4 * 11 * kBit) * r.sampleRate));
    got = DecodeDmx(exact, r.sampleRate, DmxSettings(1.65f));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(FindField(got.begin()->second, "Data")->hexText, "11223344");
    // One that ends inside the start code, or inside the break, gives no packet.
    for (double end : {slot0 - 5 * kBit, sig.sent[0].breakTime + 50e-6}) {
        std::vector<float> cut(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(end * r.sampleRate));
        EXPECT_TRUE(DecodeDmx(cut, r.sampleRate, DmxSettings(1.65f)).empty()) << end;
    }
}

}  // namespace
}  // namespace Tessaryn::TestKit
