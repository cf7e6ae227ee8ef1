// CAN high and CAN low decoders against the encoder's record, over rates, wires and
// impairments; stuffing at the end of the CRC; frame-type detection after a run of equal
// bits; remote and error frames.
#include "BusEncoders.h"
#include "BusHarness.h"
#include "decode/BitText.h"
#include "decode/CanProtocolDecode.h"

#include <gtest/gtest.h>

#include <random>

namespace Tessaryn::TestKit {
namespace {

// One of the two bus wires as it is rendered and decoded. The flag picks both the polarity the
// encoder draws and the decoder that is run. On the high wire a dominant bit is level 1, so levels
// are the inverse of the logical bits; on the low wire level and logical bit agree.
struct Wire {
    bool high;
    float low, highLevel;  // rendered voltages of level 0 and 1
};
constexpr Wire kHigh{true, 2.5f, 3.5f};  // CAN-H: recessive 2.5 V, dominant 3.5 V
constexpr Wire kLow{false, 1.5f, 2.5f};  // CAN-L: dominant 1.5 V, recessive 2.5 V

// The render options come by value because the wire's voltages overwrite whatever low and high the
// caller set. Without hysteresis the single threshold is the middle of the swing: 3.0 V for CAN-H
// and 2.0 V for CAN-L.
DecodedPacketMap DecodeCan(const CanSignal& sig, const Wire& w, double bitRate, RenderOptions r, bool hysteresis = false)
{
    r.low = w.low;
    r.high = w.highLevel;
    CanDecodeSettings s;
    s.bitRate = static_cast<int32_t>(bitRate);
    s.threshold1 = 0.5f * (w.low + w.highLevel);
    if (hysteresis) {
        // The midpoint set above is replaced by 70 % and 30 % of the swing. For CAN-H that is 3.2
        // V and 2.8 V, for CAN-L 2.2 V and 1.8 V, which leaves a 0.4 V band against noise.
        s.useThreshold2 = 1;
        s.threshold1 = w.low + 0.7f * (w.highLevel - w.low);  // high above
        s.threshold2 = w.low + 0.3f * (w.highLevel - w.low);  // low below
    }
    const auto samples = Render(sig.line, r);
    if (w.high) {
        return RunBus(OnChannel(samples), static_cast<int32_t>(r.sampleRate), SERIAL_PROTOCOL_CAN_HIGH,
                      &DecodeProtocolSettings::canHigh, s);
    }
    return RunBus(OnChannel(samples), static_cast<int32_t>(r.sampleRate), SERIAL_PROTOCOL_CAN_LOW,
                  &DecodeProtocolSettings::canLow, s);
}

// Every complete data frame with a good CRC, in order; remote, error and bad-CRC frames
// give nothing.
void ExpectFrames(const DecodedPacketMap& got, const CanSignal& sig, double bitRate, bool highWire)
{
    // Holds pointers into sig.sent, which stays unchanged for the length of this check.
    std::vector<const CanSent*> want;
    for (const CanSent& s : sig.sent) {
        if (s.complete && !s.frame.remote && !s.frame.badCrc) {
            want.push_back(&s);
        }
    }
    // Both ID lists serve only the failure message of the count check, where they show which frame
    // was lost or added.
    std::string wantIds;
    std::string gotIds;
    for (const CanSent* s : want) {
        wantIds += " " + UpperHex(s->frame.id, 8);
    }
    for (const auto& [n, p] : got) {
        gotIds += " " + FindField(p, "ID")->hexText;
    }
    // The counts must agree before the loop below, which walks the packets and indexes the wanted
    // frames by the same position.
    ASSERT_EQ(got.size(), want.size()) << "want" << wantIds << "\ngot " << gotIds;
    const double T = 1.0 / bitRate;
    std::size_t k = 0;
    for (const auto& [n, p] : got) {
        // Packet numbers run from 0 without gaps, so a skipped remote, error or bad-CRC frame must
        // not use one up.
        ASSERT_EQ(n, static_cast<int32_t>(k));
        const CanSent& s = *want[k++];
        const CanFrame& f = s.frame;
        // A negative dlc means the frame gives none of its own, and the number of data bytes
        // stands in. A set dlc may differ from that number, as in the DLC 12 frame.
        const int dlc = f.dlc >= 0 ? f.dlc : static_cast<int>(f.data.size());
        // The list is compared in order as well as in content, so it is built in the order the
        // fields are sent. The two times close it.
        std::vector<std::string> names = {"SOF", "ID"};
        if (f.extended) {
            names.insert(names.end(), {"SRR", "IDE", "ID EXT", "RTR", "R1", "R0"});
        } else {
            names.insert(names.end(), {"RTR", "IDE", "R0"});
        }
        names.push_back("DLC");
        if (dlc > 0) {
            names.push_back("Data bytes");
        }
        names.insert(names.end(), {"CRC Sequence", "CRC Delimiter", "ACK Slot", "ACK Delimiter", "EOF", "Start Time",
                                   "End Time"});
        ASSERT_EQ(FieldNames(p), names) << n;
        const DecodedField* id = FindField(p, "ID");
        // An extended frame shows its whole 29-bit identifier under "ID" as eight digits, although
        // "ID EXT" is also a field. So 0x001C0000 reads "001C0000" and a standard 0x123 reads
        // "123".
        EXPECT_EQ(id->hexText, f.extended ? UpperHex(f.id, 8) : UpperHex(f.id, 3)) << n;
        EXPECT_EQ(id->bitText.size(), f.extended ? 29u : 11u);
        EXPECT_EQ(FindField(p, "DLC")->hexText, UpperHex(static_cast<uint32_t>(dlc), 1));
        if (dlc > 0) {
            // At most eight bytes are expected whatever the DLC says, and bytes the frame did not
            // supply count as zero. DLC 12 with no data therefore gives the DLC digit "C" and
            // eight 00 bytes.
            std::vector<uint8_t> bytes = f.data;
            bytes.resize(static_cast<std::size_t>(std::min(dlc, 8)), 0);
            EXPECT_EQ(FindField(p, "Data bytes")->hexText, BytesHex(bytes)) << n;
        }
        EXPECT_EQ(FindField(p, "CRC Sequence")->hexText, UpperHex(s.crc, 4));
        // hexText shows logical values on both wires; the bit texts are the levels as read.
        const DecodedField* sof = FindField(p, "SOF");
        EXPECT_EQ(sof->bitText, highWire ? "1" : "0");
        EXPECT_EQ(sof->invertedText, highWire ? "0" : "");
        // Times may be off by one bit time, which is 2 us at 500 kbit/s.
        EXPECT_TRUE(TimeTextNear(FindField(p, "Start Time")->hexText, s.sofTime, T)) << n;
        EXPECT_TRUE(TimeTextNear(FindField(p, "End Time")->hexText, s.lastEofTime, T)) << n;
    }
}

// The same seed gives the same frames, so a failure can be repeated. The result holds count + 4
// frames, as four fixed ones follow the random ones.
std::vector<CanFrame> RandomFrames(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    std::vector<CanFrame> frames;
    for (int i = 0; i < count; ++i) {
        CanFrame f;
        f.extended = rng() % 2 == 0;
        f.id = f.extended ? rng() & 0x1FFFFFFF : rng() & 0x7FF;
        // The seven most significant identifier bits must not all be recessive.
        const uint32_t top7 = f.extended ? f.id >> 22 : f.id >> 4;
        if (top7 == 0x7F) {
            // Clearing one bit inside the top seven is enough. Extended identifiers lose bit 24,
            // so top7 goes from 0x7F to 0x7B; standard ones lose bit 8, so 0x7F5 becomes 0x6F5.
            f.id &= f.extended ? 0x1EFFFFFFu : 0x6FFu;
        }
        // Lengths run from 0 to 8, so frames without a data field occur too.
        f.data.resize(rng() % 9);
        for (auto& b : f.data) {
            b = static_cast<uint8_t>(rng());
        }
        // One draw decides the kind, so a frame has at most one of the three special properties.
        // About seven in ten are plain; an error comes after 20 to 49 bits.
        const uint32_t kind = rng() % 10;
        f.remote = kind == 0;
        f.badCrc = kind == 1;
        if (kind == 2) {
            f.errorAfterBits = 20 + static_cast<int>(rng() % 30);
        }
        frames.push_back(f);
    }
    // Identifiers whose first 14 bits end in five recessive bits, and the Part's example.
    frames.push_back({0x001C0000, true, false, {0x11}});
    frames.push_back({0x123, false, false, {0xDE, 0xAD}});
    // The top seven bits are 1111110, just inside the rule above, and DLC 0 leaves out the data
    // field.
    frames.push_back({0x7EF, false, false, {}});
    frames.push_back({0x0FF, false, false, {}, 12});  // DLC 12 carries 8 bytes
    return frames;
}

TEST(CanDecode, RandomFramesOnBothWiresAcrossRatesAndImpairments)
{
    RenderOptions rough;
    rough.slope = 60e-9;
    rough.noiseRms = 0.06;
    rough.jitterRms = 15e-9;
    rough.seed = 3;
    // The cases give 8, 20, 10, 20 and 13.2 samples per bit, in order.
    struct Case {
        const char* name;
        double bitRate, sampleRate;
        RenderOptions render;
        bool hysteresis;
    } cases[] = {
        {"500k at 4 MS/s", 500e3, 4e6, {}, false},
        {"500k at 10 MS/s rough", 500e3, 10e6, rough, false},
        {"125k at 1.25 MS/s", 125e3, 1.25e6, {}, false},
        {"1M at 20 MS/s rough with hysteresis", 1e6, 20e6, rough, true},
        {"250k at 3.3 MS/s (non-integer samples per bit)", 250e3, 3.3e6, {}, false},
    };
    uint32_t seed = 11;
    for (const Case& c : cases) {
        for (const Wire& w : {kHigh, kLow}) {
            SCOPED_TRACE(std::string(c.name) + (w.high ? " CAN-H" : " CAN-L"));
            // Must read the seed before the call below increments it. The 40 idle values are more
            // than the 34 frames of each signal.
            std::mt19937 rng(seed);
            std::vector<double> idle;
            for (int i = 0; i < 40; ++i) {
                idle.push_back(std::uniform_real_distribution<double>(0.0, 9.0)(rng));
            }
            // The increment gives each pairing of case and wire its own frames.
            const CanSignal sig = EncodeCan(c.bitRate, w.high, RandomFrames(seed++, 30), idle);
            RenderOptions r = c.render;
            r.sampleRate = c.sampleRate;
            ExpectFrames(DecodeCan(sig, w, c.bitRate, r, c.hysteresis), sig, c.bitRate, w.high);
        }
    }
}

TEST(CanDecode, FieldsOfAStandardFrameOnEachWire)
{
    const CanFrame f{0x123, false, false, {0xDE, 0xAD}};
    for (const Wire& w : {kLow, kHigh}) {
        const CanSignal sig = EncodeCan(500e3, w.high, {f}, {});
        const auto got = DecodeCan(sig, w, 500e3, RenderAt(4e6));
        ASSERT_EQ(got.size(), 1u);
        const auto& p = got.begin()->second;
        EXPECT_EQ(FindField(p, "ID")->hexText, "123");
        EXPECT_EQ(FindField(p, "DLC")->hexText, "2");
        EXPECT_EQ(FindField(p, "Data bytes")->bitText.size(), 16u);
        const std::string logicalId = "00100100011";
        // The identifier is read from the high wire as 11011011100, and the inverted text brings
        // back the logical bits. The low wire needs no inversion and leaves that text empty.
        if (w.high) {
            EXPECT_EQ(FindField(p, "ID")->bitText, InvertBits(logicalId));
            EXPECT_EQ(FindField(p, "ID")->invertedText, logicalId);
        } else {
            EXPECT_EQ(FindField(p, "ID")->bitText, logicalId);
            EXPECT_EQ(FindField(p, "ID")->invertedText, "");
        }
    }
}

TEST(CanDecode, StuffingEndsWithTheCrcSequence)
{
    // Frames whose CRC ends in five equal bits (a stuff bit follows the CRC) and frames
    // whose CRC ends in four recessive bits (delimiter and ACK slot then follow unstuffed).
    std::vector<CanFrame> stuffAfterCrc;
    std::vector<CanFrame> fourRecessive;
    for (uint32_t id = 0; id < 0x7FF && (stuffAfterCrc.size() < 6 || fourRecessive.size() < 6); ++id) {
        const CanFrame f{id, false, false, {static_cast<uint8_t>(id * 7)}};
        const CanSignal one = EncodeCan(500e3, false, {f}, {});
        // Drops the ten bits after the CRC: its delimiter, the ACK slot, the ACK delimiter and
        // seven EOF bits. What is left is the part that gets stuffed.
        const std::string b = one.sent[0].logicalBits.substr(0, one.sent[0].logicalBits.size() - 10);
        const std::string wire = CanStuff(b);
        // A stuff bit is the opposite of the five bits before it, so a changed last bit shows that
        // one was added after the CRC. With 11111 at the end, the wire ends in 111110.
        if (wire.back() != b.back()) {
            // Kept as an inner test so that a surplus frame of this kind does not drop into the
            // other branch.
            if (stuffAfterCrc.size() < 6) {
                stuffAfterCrc.push_back(f);
            }
        } else if (wire.substr(wire.size() - 4) == "1111" && fourRecessive.size() < 6) {
            fourRecessive.push_back(f);
        }
    }
    // Without these two checks, a search that found too few frames would let the test pass on
    // little or nothing.
    ASSERT_EQ(stuffAfterCrc.size(), 6u);
    ASSERT_EQ(fourRecessive.size(), 6u);
    for (const auto* frames : {&stuffAfterCrc, &fourRecessive}) {
        for (const Wire& w : {kHigh, kLow}) {
            const CanSignal sig = EncodeCan(500e3, w.high, *frames, {});
            ExpectFrames(DecodeCan(sig, w, 500e3, RenderAt(4e6)), sig, 500e3, w.high);
        }
    }
}

TEST(CanDecode, Crc15MatchesTheGenerator)
{
    // x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1 over a one bit, then an all-ones byte.
    EXPECT_EQ(CCanProtocolDecode::Crc15("1"), 0x4599u);
    EXPECT_EQ(CCanProtocolDecode::Crc15(""), 0u);
    // Leading zeros leave a zero register at zero, so the eight in front must not change the
    // result.
    EXPECT_EQ(CCanProtocolDecode::Crc15("0000000011111111"), CanCrc15("11111111"));
}

TEST(CanDecode, Crc15EightBitsAtATimeMatchesTheGenerator)
{
    // Every length from none to a long frame, in logical levels and in the high wire's
    // inverted ones.
    std::mt19937 rng(15);
    // The lengths cover every remainder modulo eight, so bits left over after the last whole group
    // of eight are checked as well.
    for (std::size_t length = 0; length <= 130; ++length) {
        std::string logical;
        for (std::size_t k = 0; k < length; ++k) {
            logical.push_back((rng() & 1u) != 0 ? '1' : '0');
        }
        std::string inverted = logical;
        for (char& c : inverted) {
            c = c == '1' ? '0' : '1';
        }
        // The second argument is the character that counts as a logical one, so inverted text
        // gives the same CRC without being turned round first.
        EXPECT_EQ(CCanProtocolDecode::Crc15OfBits(logical, '1'), CanCrc15(logical)) << length;
        EXPECT_EQ(CCanProtocolDecode::Crc15OfBits(inverted, '0'), CanCrc15(logical)) << length;
    }
}

TEST(CanDecode, CutFramesAndFramesFromTheMiddleGiveNothing)
{
    const CanSignal sig = EncodeCan(500e3, false, {{0x2A5, false, false, {1, 2, 3}}, {0x155, false, false, {4}}}, {});
    const RenderOptions r = RenderAt(4e6);
    auto samples = Render(sig.line, r);
    CanDecodeSettings s = DecodeProtocolSettings{}.canLow;
    // Start inside the first frame: only the second decodes.
    const auto from = static_cast<std::ptrdiff_t>((sig.sent[0].sofTime + 10e-6) * r.sampleRate);
    // 10 us is five bits, or 40 samples, past the first start of frame. The tail is a copy, so the
    // full capture is still there for the second half of the test.
    std::vector<float> tail(samples.begin() + from, samples.end());
    auto got = RunBus(OnChannel(tail), 4000000, SERIAL_PROTOCOL_CAN_LOW, &DecodeProtocolSettings::canLow, s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(FindField(got.begin()->second, "ID")->hexText, "155");
    // End inside the second frame: only the first decodes.
    samples.resize(static_cast<std::size_t>((sig.sent[1].sofTime + 40e-6) * r.sampleRate));
    got = RunBus(OnChannel(samples), 4000000, SERIAL_PROTOCOL_CAN_LOW, &DecodeProtocolSettings::canLow, s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(FindField(got.begin()->second, "ID")->hexText, "2A5");
}

}  // namespace
}  // namespace Tessaryn::TestKit
