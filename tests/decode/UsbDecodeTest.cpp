// USB decoder against the encoder's record: low- and full-speed token, start-of-frame,
// data and handshake packets with idle gaps of any length, over rates and impairments.
#include "BusEncoders.h"
#include "BusHarness.h"
#include "decode/UsbProtocolDecode.h"

#include <gtest/gtest.h>

#include <random>

namespace Tessaryn::TestKit {
namespace {

// Tells whether a sent packet belongs in the expected list that ExpectPackets builds. Just the low
// four PID bits count: 0x69 & 0x0F gives 9.
bool Output(const UsbPacket& p)
{
    const int type = p.pid & 0x0F;
    if (type == 4 || type == 8) {
        return false;  // PING and SPLIT carry token bits after the PID
    }
    // RandomTraffic sets badCrc5 on packets of any type, so the flag counts just for the types
    // that carry a CRC5. A data or handshake packet with the flag set is still expected.
    const bool crc5 = type == 1 || type == 9 || type == 13 || type == 5;
    return !(crc5 && p.badCrc5);
}

// Pairs the decoded packets in order with the sent ones that Output keeps, so packet numbers must
// run from 0 without gaps, whatever was left out between them.
void ExpectPackets(const DecodedPacketMap& got, const UsbSignal& sig, double bitRate)
{
    std::vector<const UsbSent*> want;
    for (const UsbSent& s : sig.sent) {
        if (Output(s.packet)) {
            want.push_back(&s);
        }
    }
    // The loop below indexes want by position, so unequal sizes must end the function here. ASSERT
    // returns from this function alone; the caller's next case still runs.
    ASSERT_EQ(got.size(), want.size());
    const double T = 1.0 / bitRate;
    std::size_t k = 0;
    for (const auto& [n, p] : got) {
        ASSERT_EQ(n, static_cast<int32_t>(k));
        const UsbSent& s = *want[k++];
        const int type = s.packet.pid & 0x0F;
        // The exact list of names, order included, is compared. A handshake adds nothing between
        // PID and the two times.
        std::vector<std::string> names = {"SYNC", "PID"};
        if (type == 1 || type == 9 || type == 13) {
            names.insert(names.end(), {"ADDR", "EndPoint", "CRC5"});
        } else if (type == 5) {
            names.insert(names.end(), {"Frame", "CRC5"});
        } else if (type == 3 || type == 11 || type == 7 || type == 15) {
            names.insert(names.end(), {"DATA", "CRC16"});
        }
        names.insert(names.end(), {"Start Time", "End Time"});
        ASSERT_EQ(FieldNames(p), names) << n;
        EXPECT_EQ(FindField(p, "SYNC")->bitText, "00000001");
        EXPECT_EQ(FindField(p, "SYNC")->hexText, "01");
        EXPECT_EQ(FindField(p, "PID")->hexText, UpperHex(s.packet.pid, 2)) << n;
        // FindField gives null for a field the packet lacks, so each of these blocks runs for its
        // own packet types alone. EndPoint is dereferenced unchecked because the names assertion
        // has already proved it present.
        if (const DecodedField* f = FindField(p, "ADDR")) {
            EXPECT_EQ(f->hexText, UpperHex(s.packet.address, 2)) << n;
            EXPECT_EQ(FindField(p, "EndPoint")->hexText, UpperHex(s.packet.endpoint, 1)) << n;
        }
        if (const DecodedField* f = FindField(p, "Frame")) {
            // 11 bits shown as a reversed group of 8 and a reversed group of 3.
            EXPECT_EQ(f->hexText, HexOfReversedGroups(s.fieldBits.substr(0, 11))) << n;
        }
        if (const DecodedField* f = FindField(p, "CRC5")) {
            EXPECT_EQ(f->hexText, HexOfReversedGroups(s.fieldBits.substr(11, 5))) << n;
        }
        if (const DecodedField* f = FindField(p, "DATA")) {
            EXPECT_EQ(f->hexText, BytesHex(s.packet.data)) << n;
            // The CRC16 is taken from the end of the sent bits, which holds for any data length,
            // including an empty payload.
            EXPECT_EQ(FindField(p, "CRC16")->hexText, HexOfReversedGroups(s.fieldBits.substr(s.fieldBits.size() - 16)));
        }
        // Both times may be off by one bit time, about 83 ns at 12 Mbit/s.
        EXPECT_TRUE(TimeTextNear(FindField(p, "Start Time")->hexText, s.syncTime, T)) << n;
        EXPECT_TRUE(TimeTextNear(FindField(p, "End Time")->hexText, s.lastBitTime, T)) << n;
    }
}

// The high four bits are the complement of the low four: type 9 gives 0x69, type 3 gives 0xC3.
uint8_t Pid(int type)
{
    return static_cast<uint8_t>(type | ((~type & 0x0F) << 4));
}

// Gives count random packets plus three fixed ones, so 40 makes 43. Adding or moving a draw from
// rng changes all the traffic after it for a given seed.
std::vector<UsbPacket> RandomTraffic(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    std::vector<UsbPacket> packets;
    const int types[] = {1, 9, 13, 5, 3, 11, 7, 15, 2, 10, 14, 6, 4, 8};
    for (int i = 0; i < count; ++i) {
        UsbPacket p;
        p.pid = Pid(types[rng() % std::size(types)]);
        p.address = static_cast<uint8_t>(rng() & 0x7F);
        p.endpoint = static_cast<uint8_t>(rng() & 0x0F);
        p.frame = static_cast<uint16_t>(rng() & 0x7FF);
        // About a third of the payloads are empty; the others have 0 to 64 bytes.
        p.data.resize(rng() % 3 == 0 ? 0 : rng() % 65);
        for (auto& b : p.data) {
            b = rng() % 4 == 0 ? 0xFF : static_cast<uint8_t>(rng());  // long runs of ones: stuffing
        }
        p.badCrc5 = rng() % 10 == 0;
        packets.push_back(p);
    }
    // Sent low bit first, PID 0xC3 ends in two ones, so with both 0xFF bytes 18 ones follow in a
    // row: three full runs of six. 0x7E and 0x3F add one run each.
    packets.push_back({Pid(3), 0, 0, 0, {0xFF, 0xFF, 0x7E, 0x3F}});  // six ones in a row, several times
    packets.push_back({Pid(9), 1, 0, 0, {}});                             // IN to address 1, endpoint 0
    packets.push_back({Pid(2), 0, 0, 0, {}});                                   // ACK
    return packets;
}

std::vector<double> RandomGaps(uint32_t seed, std::size_t count)
{
    std::mt19937 rng(seed);
    std::vector<double> gaps;
    for (std::size_t i = 0; i < count; ++i) {
        gaps.push_back(std::uniform_real_distribution<double>(0.0, 40.0)(rng));  // rarely a whole number of bits
    }
    return gaps;
}

TEST(UsbDecode, LowAndFullSpeedTrafficWithRandomIdleGaps)
{
    RenderOptions rough;
    rough.slope = 4e-9;
    rough.noiseRms = 0.1;
    rough.jitterRms = 1e-9;
    struct Case {
        const char* name;
        bool lowSpeed;
        double sampleRate;
        RenderOptions render;
        bool hysteresis;
    } cases[] = {
        {"full speed at 96 MS/s", false, 96e6, {}, false},
        {"full speed at 100 MS/s (8.33 samples per bit)", false, 100e6, {}, false},
        {"full speed at 125 MS/s rough", false, 125e6, rough, false},
        {"full speed at 200 MS/s rough with hysteresis", false, 200e6, rough, true},
        {"low speed at 12 MS/s", true, 12e6, {}, false},
        {"low speed at 20 MS/s rough", true, 20e6, rough, false},
    };
    uint32_t seed = 51;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double bitRate = c.lowSpeed ? 1.5e6 : 12e6;
        RenderOptions r = c.render;
        r.sampleRate = c.sampleRate;
        // A low-speed bit lasts eight times as long (12e6 / 1.5e6), so slope and jitter grow alike
        // and keep their share of a bit: 4 ns becomes 32 ns.
        if (c.lowSpeed) {
            r.slope *= 8;
            r.jitterRms *= 8;
        }
        const auto packets = RandomTraffic(seed, 40);
        // Traffic and gaps of a case share one seed; the increment here gives the next case its
        // own.
        const UsbSignal sig = EncodeUsb(bitRate, c.lowSpeed, packets, RandomGaps(seed++, packets.size()));
        // Line A takes the line that idles high: D+ at full speed, D- at low speed.
        const Lines lines = c.lowSpeed ? RenderLines({&sig.dMinus, &sig.dPlus}, r) : RenderLines({&sig.dPlus, &sig.dMinus}, r);
        UsbDecodeSettings s;
        s.bitRate = static_cast<int32_t>(bitRate);
        s.lineA = {0, 1.65f, 0, {}, 0.0f};
        s.lineB = {1, 1.65f, 0, {}, 0.0f};
        if (c.hysteresis) {
            // The two levels lie 1.1 V apart, wide against the 0.1 V RMS noise.
            s.lineA = {0, 2.2f, 1, {}, 1.1f};
            s.lineB = {1, 2.2f, 1, {}, 1.1f};
        }
        ExpectPackets(RunBus(lines, static_cast<int32_t>(c.sampleRate), SERIAL_PROTOCOL_USB, &DecodeProtocolSettings::usb, s),
                      sig, bitRate);
    }
}

TEST(UsbDecode, Crc5OfTokens)
{
    // The check of the decoder against the shift-register CRC of the encoder, all 2048 values.
    for (uint32_t v = 0; v < 2048; ++v) {
        std::string bits;
        // The 11 field bits go in low bit first, the five CRC bits below high bit first, giving 16
        // in all.
        for (int k = 0; k < 11; ++k) {
            bits.push_back(((v >> k) & 1) ? '1' : '0');
        }
        const uint8_t crc = UsbCrc5(v, 11);
        std::string good = bits;
        for (int k = 4; k >= 0; --k) {
            good.push_back(((crc >> k) & 1) ? '1' : '0');
        }
        ASSERT_TRUE(USBProtocolDecode::Crc5Matches(good)) << v;
        std::string bad = good;
        // Flips the last CRC bit. Just one CRC value fits given field bits, so the match must
        // fail.
        bad[15] = bad[15] == '1' ? '0' : '1';
        ASSERT_FALSE(USBProtocolDecode::Crc5Matches(bad)) << v;
    }
}

TEST(UsbDecode, OnlyTheFirstBitOrderAndTwoLinesWithDataDecode)
{
    const UsbSignal sig = EncodeUsb(12e6, false, {{Pid(2), 0, 0, 0, {}}, {Pid(9), 5, 3, 0, {}}}, {7.3, 2});
    const Lines lines = RenderLines({&sig.dPlus, &sig.dMinus}, RenderAt(96e6));
    UsbDecodeSettings s;
    s.lineA = {0, 1.65f, 0, {}, 0.0f};
    s.lineB = {1, 1.65f, 0, {}, 0.0f};
    const auto want = RunBus(lines, 96000000, SERIAL_PROTOCOL_USB, &DecodeProtocolSettings::usb, s);
    // Without this check, two empty results would compare equal below.
    ASSERT_EQ(want.size(), 2u);
    s.bitOrder = 1;
    // Bit order 1 must give the very same packets as the default order.
    EXPECT_EQ(RunBus(lines, 96000000, SERIAL_PROTOCOL_USB, &DecodeProtocolSettings::usb, s), want);
    // Line B on a channel without samples: the runner does not decode.
    s.lineB.sourceChannel = 2;
    EXPECT_TRUE(RunBus(lines, 96000000, SERIAL_PROTOCOL_USB, &DecodeProtocolSettings::usb, s).empty());
}

}  // namespace
}  // namespace Tessaryn::TestKit
