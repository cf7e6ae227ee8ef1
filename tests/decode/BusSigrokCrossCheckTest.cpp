// The bus decoders against sigrok's on the same samples, thresholded with each decoder's
// own rule. Where our decoders differ from sigrok's by design, the comparison says so.
// (Debian's sigrok has no ARINC 429 and no DCC decoder: those are checked against the
// encoders' records only.)
#include "BusEncoders.h"
#include "BusHarness.h"
#include "SigrokRunner.h"
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace Tessaryn::TestKit {
namespace {

// The tests share one pattern: encode frames, render them, give the samples to our decoder and the
// thresholded levels to sigrok, then compare the two field by field. The fatal check in SetUp
// keeps a test body from running without sigrok-cli, and such a test counts as failed, not
// skipped.
class BusSigrokCrossCheck : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SigrokAvailable()) << "sigrok-cli is installed by scripts/setup"; }

    // Uses EXPECT because GoogleTest's fatal assertions need a void function. After a failed run
    // the annotations are still returned, so callers check the packet counts themselves.
    static std::vector<SigrokAnnotation> Run(const LogicCapture& cap, const std::string& pd, const std::string& ann)
    {
        bool ok = false;
        auto out = RunSigrok(cap, pd, ann, &ok);
        EXPECT_TRUE(ok) << pd;
        for (const SigrokAnnotation& a : out) {
            // The helpers below find and parse annotations by their text, so garbled text is
            // reported here with its sample instead of showing up later as a missing field.
            for (unsigned char c : a.text) {
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "unreadable sigrok text at sample " << a.startSample;
            }
        }
        return out;
    }
};

bool StartsWith(const std::string& s, const char* prefix)
{
    // With a start position of 0, rfind tries a match at the very beginning only and does not
    // search the rest.
    return s.rfind(prefix, 0) == 0;
}

// The number after the last ": " (decimal, or hexadecimal after "0x").
uint32_t ValueAfter(const std::string& text)
{
    // The text must contain ": ". The last one counts, so a label may hold a colon of its own; ":
    // 0x1F" gives 31 and ": 12" gives 12.
    std::string v = text.substr(text.rfind(": ") + 2);
    return static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, StartsWith(v, "0x") ? 16 : 10));
}

uint32_t HexValue(const std::string& hex)
{
    // strtoul accepts a leading "0x" and stops at the first character that is not a hex digit, so
    // text such as "0x1A2 (OK)" gives 0x1A2. Text without digits gives 0.
    return static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
}

// One frame of sigrok's output: the annotations from one start marker to the next.
std::vector<std::vector<const SigrokAnnotation*>> SplitFrames(const std::vector<SigrokAnnotation>& all, const char* start)
{
    // The result points into `all`, so that vector must outlive it and stay unchanged. This is why
    // the tests keep Run's result in a variable of its own.
    std::vector<std::vector<const SigrokAnnotation*>> frames;
    for (const SigrokAnnotation& a : all) {
        if (StartsWith(a.text, start)) {
            frames.emplace_back();
        }
        // Annotations ahead of the first start marker are dropped. The marker itself is pushed
        // too, so element 0 of a frame gives its start sample.
        if (!frames.empty()) {
            frames.back().push_back(&a);
        }
    }
    return frames;
}

// Keeps the order of the annotations and returns an empty list if none matches. Callers that take
// element 0 rely on the annotation being there.
std::vector<uint32_t> Values(const std::vector<const SigrokAnnotation*>& frame, const char* prefix)
{
    std::vector<uint32_t> out;
    for (const SigrokAnnotation* a : frame) {
        if (StartsWith(a->text, prefix)) {
            out.push_back(ValueAfter(a->text));
        }
    }
    return out;
}

std::vector<uint32_t> HexBytes(const std::string& hex)
{
    std::vector<uint32_t> out;
    // Reads two digits at a time and expects no separators; a single digit left at the end is
    // ignored, so "1AF" gives 0x1A alone.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(HexValue(hex.substr(i, 2)));
    }
    return out;
}

// Sixteen frames, standard and extended in turn, are checked on both wires of the bus.
TEST_F(BusSigrokCrossCheck, Can)
{
    // The standard fixes this generator's output, so a constant seed gives the same frames on each
    // run and a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<CanFrame> frames;
    for (int i = 0; i < 16; ++i) {
        CanFrame f;
        f.extended = i % 2 == 1;
        // The second mask clears bit 24 of an extended identifier or bit 8 of a standard one. Both
        // lie among the seven most significant bits, which classic CAN does not allow to be all
        // recessive.
        f.id = (f.extended ? rng() & 0x1FFFFFFF : rng() & 0x7FF) & (f.extended ? 0x1EFFFFFFu : 0x6FFu);
        // Zero to eight bytes, so frames without data can occur.
        f.data.resize(rng() % 9);
        for (auto& b : f.data) {
            b = static_cast<uint8_t>(rng());
        }
        // Index 5 is odd, so the one remote frame is an extended one.
        f.remote = i == 5;  // sigrok shows remote frames, ours refuses a recessive RTR bit
        if (f.remote) {
            f.data.clear();  // sigrok 0.5.3 reads a remote frame's DLC as a count of data bytes
        }
        frames.push_back(f);
    }
    for (bool highWire : {true, false}) {
        SCOPED_TRACE(highWire ? "CAN-H" : "CAN-L");
        const double rate = 4e6;
        const CanSignal sig = EncodeCan(500e3, highWire, frames, std::vector<double>(frames.size(), 4.0));
        RenderOptions r = RenderAt(rate);
        CanDecodeSettings s = highWire ? DecodeProtocolSettings{}.canHigh : DecodeProtocolSettings{}.canLow;
        // The same threshold cuts the samples for sigrok below, so both decoders see the same
        // levels.
        s.threshold1 = 1.65f;
        const auto samples = Render(sig.line, r);
        const auto ours = highWire ? RunBus(OnChannel(samples), 4000000, SERIAL_PROTOCOL_CAN_HIGH, &DecodeProtocolSettings::canHigh, s)
                                   : RunBus(OnChannel(samples), 4000000, SERIAL_PROTOCOL_CAN_LOW, &DecodeProtocolSettings::canLow, s);
        // sigrok reads the receiver's logic level (recessive 1): the CAN-high wire's levels
        // inverted, the CAN-low wire's as they are.
        auto logic = Threshold(samples, s.threshold1, false);
        if (highWire) {
            for (auto& b : logic) {
                b ^= 1u;
            }
        }
        // At 4 MHz and 500 kbit/s a bit is eight samples long.
        const auto all = Run({{logic}, rate}, "can:can_rx=0:nominal_bitrate=500000", "can=fields");
        const auto theirs = SplitFrames(all, "Start of frame");
        // sigrok shows remote frames; ours refuses a recessive RTR bit.
        std::vector<const std::vector<const SigrokAnnotation*>*> dataFrames;
        for (const auto& f : theirs) {
            bool remote = false;
            for (const SigrokAnnotation* a : f) {
                remote = remote || a->text == "Remote transmission request: remote frame";
            }
            if (!remote) {
                // Holds pointers to the elements of `theirs`, which must not change while they are
                // in use.
                dataFrames.push_back(&f);
            }
        }
        // Fatal, because the loop below steps through dataFrames once per packet of ours and would
        // run past its end if there were fewer.
        ASSERT_EQ(ours.size(), dataFrames.size());
        std::size_t k = 0;
        for (const auto& [n, p] : ours) {
            // Packets are paired by position, so both lists have to be in wire order. One missed
            // frame would shift the pairs after it, which the count check rules out unless another
            // is gained.
            const auto& f = *dataFrames[k++];
            const bool ext = FindField(p, "ID EXT") != nullptr;
            // The colon and space in the shorter prefix keep it from matching longer labels that
            // begin with the same word. Exactly one match is required before its value is used.
            const auto id = Values(f, ext ? "Full Identifier" : "Identifier: ");
            ASSERT_EQ(id.size(), 1u) << n;
            EXPECT_EQ(HexValue(FindField(p, "ID")->hexText), id[0]) << n;
            EXPECT_EQ(HexValue(FindField(p, "DLC")->hexText), Values(f, "Data length code")[0]) << n;
            const DecodedField* data = FindField(p, "Data bytes");
            // A frame without data has no such field in our packet, and that must equal an empty
            // list from sigrok.
            EXPECT_EQ(data ? HexBytes(data->hexText) : std::vector<uint32_t>{}, Values(f, "Data byte")) << n;
            EXPECT_EQ(HexValue(FindField(p, "CRC Sequence")->hexText), Values(f, "CRC-15 sequence")[0]) << n;
            // 2 microseconds are one bit time at 500 kbit/s.
            EXPECT_TRUE(TimeTextNear(FindField(p, "Start Time")->hexText, f[0]->startSample / rate, 2e-6)) << n;
        }
    }
}

TEST_F(BusSigrokCrossCheck, Lin)
{
    std::mt19937 rng(9);
    std::vector<LinFrame> frames;
    for (int i = 0; i < 12; ++i) {
        LinFrame f;
        // Identifiers 0 to 59 only. LIN keeps 60 and 61 for diagnostic frames, which use the
        // classic checksum, while these frames are sent with the enhanced one.
        f.id = static_cast<uint8_t>(rng() % 60);
        // One to eight bytes; a LIN response is not empty.
        f.data.resize(1 + rng() % 8);
        for (auto& b : f.data) {
            b = static_cast<uint8_t>(rng());
        }
        frames.push_back(f);
    }
    const double bitRate = 19200;
    const double rate = 500e3;
    LinSignal sig = EncodeLin(bitRate, frames, 6);
    // sigrok shows a frame when the next break arrives: one more break after the last frame.
    const double end = sig.line.End();
    // Draws a break of 13 bit times and then 7 of idle. `end` must be read before the track grows,
    // because all three times count from the old end.
    sig.line.Set(end, false);
    sig.line.Set(end + 13 / bitRate, true);
    sig.line.HoldUntil(end + 20 / bitRate);
    const auto samples = Render(sig.line, RenderAt(rate));
    LinDecodeSettings s;
    s.bitRate = static_cast<int32_t>(bitRate);
    s.threshold1 = 1.65f;
    const auto ours = RunBus(OnChannel(samples), static_cast<int32_t>(rate), SERIAL_PROTOCOL_LIN, &DecodeProtocolSettings::lin, s);
    const auto all = Run({{Threshold(samples, s.threshold1, false)}, rate}, "uart:rx=0:baudrate=19200,lin",
                         "lin=data:control:inline_error");
    // Splitting at "Sync" leaves the extra break without a frame of its own, so the counts can be
    // equal.
    const auto theirs = SplitFrames(all, "Sync");
    ASSERT_EQ(ours.size(), theirs.size());
    std::size_t k = 0;
    for (const auto& [n, p] : ours) {
        const auto& f = theirs[k++];
        // "ID: 21 Parity: 2 (ok)": the identifier without its parity bits, in hex.
        std::string idText;
        std::vector<uint32_t> data;
        uint32_t checksum = 0;
        for (const SigrokAnnotation* a : f) {
            // Any complaint from sigrok fails the test, even where the values agree.
            EXPECT_EQ(a->text.find("invalid"), std::string::npos) << n << " " << a->text;
            if (StartsWith(a->text, "ID: ")) {
                // The two characters after "ID: " are the identifier's hex digits; the parity text
                // that follows must not get into the number.
                idText = a->text.substr(4, 2);
                EXPECT_NE(a->text.find("(ok)"), std::string::npos) << n;
            } else if (StartsWith(a->text, "Data: ")) {
                data.push_back(ValueAfter(a->text));
            } else if (StartsWith(a->text, "Checksum: ")) {
                checksum = ValueAfter(a->text);
            }
        }
        // Our PID includes the parity bits and sigrok's identifier does not: 0x61 masked with 0x3F
        // gives 0x21.
        EXPECT_EQ(HexValue(FindField(p, "PID")->hexText) & 0x3F, HexValue(idText)) << n;
        // FindField is given the field name in exactly this spelling.
        EXPECT_EQ(HexBytes(FindField(p, "Date Bytes")->hexText), data) << n;
        EXPECT_EQ(HexValue(FindField(p, "Checksum")->hexText), checksum) << n;
    }
}

TEST_F(BusSigrokCrossCheck, FlexRay)
{
    std::mt19937 rng(13);
    std::vector<FlexRayFrame> frames;
    for (int i = 0; i < 12; ++i) {
        FlexRayFrame f;
        // 1 to 2047, the full 11-bit range without 0, which is not a valid frame ID.
        f.frameId = static_cast<uint16_t>(1 + rng() % 2047);
        f.cycle = static_cast<uint8_t>(rng() % 64);
        f.nullFrame = true;  // the indicator set: a frame that carries data
        // Start sequences as sent (3 to 15 bits) and as shortened by star couplers.
        const double tss[] = {1, 1.9, 2, 2.3, 3, 15};
        // Twelve frames go through the six lengths twice. At eight samples per bit, 1.9 bits are
        // 15.2 samples, so some edges fall between two samples.
        f.tssBits = tss[i % 6];
        // An even count from 0 to 14 bytes, as the length field counts two-byte words. Zero covers
        // the frame without a payload.
        f.payload.resize(2 * (rng() % 8));
        for (auto& b : f.payload) {
            b = static_cast<uint8_t>(rng());
        }
        frames.push_back(f);
    }
    const double rate = 80e6;
    const FlexRaySignal sig = EncodeFlexRay(10e6, frames, 20);
    const auto samples = Render(sig.line, RenderAt(rate));
    FlexRayDecodeSettings s;
    s.threshold1 = 1.65f;
    const auto ours = RunBus(OnChannel(samples), static_cast<int32_t>(rate), SERIAL_PROTOCOL_FLEXRAY,
                             &DecodeProtocolSettings::flexRay, s);
    const auto all = Run({{Threshold(samples, s.threshold1, false)}, rate}, "flexray:channel=0:bitrate=10000000",
                         "flexray=fields");
    const auto theirs = SplitFrames(all, "Transmission start sequence");
    ASSERT_EQ(ours.size(), theirs.size());
    std::size_t k = 0;
    for (const auto& [n, p] : ours) {
        const auto& f = theirs[k++];
        // Reads the value from the field's bit text by way of hex. The field has to exist, since
        // the lookup result is used without a check.
        auto field = [&p](const char* name) { return HexValue(BitsToHex(FindField(p, name)->bitText)); };
        EXPECT_EQ(field("Frame ID"), Values(f, "Frame ID")[0]) << n;
        EXPECT_EQ(field("PayLoad Length"), Values(f, "Payload length")[0]) << n;
        EXPECT_EQ(field("Cycle Count"), Values(f, "Cycle")[0]) << n;
        const DecodedField* payload = FindField(p, "Payload");
        EXPECT_EQ(payload ? HexBytes(payload->hexText) : std::vector<uint32_t>{}, Values(f, "Data byte")) << n;
        // Ours shows both CRCs unchecked; sigrok checks them ("(OK)").
        for (const auto& [name, theirName] : {std::pair{"Header CRC", "Header CRC: "}, std::pair{"Payload CRC", "Frame CRC: "}}) {
            // Without this flag a frame with no CRC annotation would pass, since the loop would
            // have nothing to compare.
            bool found = false;
            for (const SigrokAnnotation* a : f) {
                if (StartsWith(a->text, theirName)) {
                    found = true;
                    // Cuts off the label and keeps the rest, because both the number and the
                    // "(OK)" after it are needed.
                    const std::string v = a->text.substr(std::string(theirName).size());
                    EXPECT_EQ(field(name), HexValue(v)) << n << " " << name;
                    EXPECT_NE(v.find("(OK)"), std::string::npos) << n << " " << name;
                }
            }
            EXPECT_TRUE(found) << name;
        }
        // 1e-7 seconds are one bit time at 10 Mbit/s.
        EXPECT_TRUE(TimeTextNear(FindField(p, "Start Time")->hexText, f[0]->startSample / rate, 1e-7)) << n;
    }
}

TEST_F(BusSigrokCrossCheck, Dmx512)
{
    std::mt19937 rng(17);
    for (int i = 0; i < 4; ++i) {
        DmxPacket p;
        // The last packet alone has a start code other than 0, which shows that the start code is
        // read and not assumed.
        p.startCode = i == 3 ? 0xCC : 0;
        // The first packet is a full one of 512 slots, the others have 1 to 60.
        p.slots.resize(i == 0 ? 512 : 1 + rng() % 60);
        for (auto& v : p.slots) {
            v = static_cast<uint8_t>(rng());
        }
        // 92 to 128 microseconds in steps of one bit time.
        p.breakUs = 92 + 4 * (rng() % 10);
        // Marks after the break and between slots as consoles send them. sigrok's DMX512
        // decoder (0.5.3) looks for each start bit only after it has sampled the second stop
        // bit, so with no mark between slots it reads every slot a bit late: at least a
        // quarter-bit mark after each slot. It finds a break again only after 512 slots: one
        // packet per capture.
        const double mab[] = {8, 12, 40, 1000};
        const double between[] = {1, 4, 20, 44};
        // Each round uses its own pair of marks, from the shortest of both to the longest of both.
        p.mabUs = mab[i];
        p.markBetweenSlotsUs = between[i];
        const double rate = 10e6;
        const DmxSignal sig = EncodeDmx({p}, 60);
        const auto samples = Render(sig.line, RenderAt(rate));
        Dmx512DecodeSettings s;
        s.threshold1 = 1.65f;
        const auto ours = RunBus(OnChannel(samples), static_cast<int32_t>(rate), SERIAL_PROTOCOL_DMX512,
                                 &DecodeProtocolSettings::dmx512, s);
        const auto all = Run({{Threshold(samples, s.threshold1, false)}, rate}, "dmx512:dmx=0", "dmx512=name:data:errors");
        // sigrok reads the idle line after the last slot as one more slot with an invalid
        // start bit: values from there on are not slots.
        std::vector<uint32_t> theirs;
        bool breakSeen = false;
        for (const SigrokAnnotation& a : all) {
            // Stays set once a break has been seen, so values reported ahead of it are not
            // collected.
            breakSeen = breakSeen || a.text == "Break";
            if (StartsWith(a.text, "Invalid")) {
                break;
            }
            if (breakSeen && a.text.find(" / 0x") != std::string::npos) {
                // The text starts with the decimal value, and strtoul stops at the space before
                // the slash.
                theirs.push_back(static_cast<uint32_t>(std::strtoul(a.text.c_str(), nullptr, 10)));
            }
        }
        // Fatal, because the first packet is used right after it.
        ASSERT_EQ(ours.size(), 1u) << i;
        const auto& packet = ours.begin()->second;
        // sigrok lists the start code among the slot values, so ours goes in front of the data to
        // line the two lists up.
        std::vector<uint32_t> mine = {HexValue(FindField(packet, "SC Data")->hexText)};
        for (uint32_t b : HexBytes(FindField(packet, "Data")->hexText)) {
            mine.push_back(b);
        }
        EXPECT_EQ(mine, theirs) << i;
    }
}

TEST_F(BusSigrokCrossCheck, Usb)
{
    std::mt19937 rng(19);
    const uint8_t pids[] = {0xE1, 0x69, 0x2D, 0xA5, 0xC3, 0x4B, 0xD2, 0x5A, 0x1E};  // OUT IN SETUP SOF DATA0 DATA1 ACK NAK STALL
    std::vector<UsbPacket> packets;
    std::vector<double> gaps;
    for (int i = 0; i < 30; ++i) {
        UsbPacket p;
        // Draws among tokens, SOF, data packets and handshakes. The fields below are filled for
        // each packet, but the encoder sends just those that its PID calls for.
        p.pid = pids[rng() % std::size(pids)];
        p.address = static_cast<uint8_t>(rng() & 0x7F);
        p.endpoint = static_cast<uint8_t>(rng() & 0x0F);
        p.frame = static_cast<uint16_t>(rng() & 0x7FF);
        p.data.resize(rng() % 20);
        for (auto& b : p.data) {
            b = static_cast<uint8_t>(rng());
        }
        packets.push_back(p);
        // Fractional gaps move the packet starts against the sample grid. How this distribution
        // uses the generator is up to the standard library, so the packets may differ between
        // libraries.
        gaps.push_back(std::uniform_real_distribution<double>(3.0, 30.0)(rng));
    }
    for (bool lowSpeed : {false, true}) {
        SCOPED_TRACE(lowSpeed ? "low speed" : "full speed");
        const double bitRate = lowSpeed ? 1.5e6 : 12e6;
        // Eight samples per bit at either speed.
        const double rate = lowSpeed ? 12e6 : 96e6;
        const UsbSignal sig = EncodeUsb(bitRate, lowSpeed, packets, gaps);
        const Lines lines = RenderLines({&sig.dPlus, &sig.dMinus}, RenderAt(rate));
        // Ours reads line A as the line that idles high: D- at low speed.
        Lines ourLines;
        ourLines.ch[0] = lines.ch[lowSpeed ? 1 : 0];
        ourLines.ch[1] = lines.ch[lowSpeed ? 0 : 1];
        UsbDecodeSettings s;
        s.bitRate = static_cast<int32_t>(bitRate);
        s.lineA = {0, 1.65f, 0, {}, 0.0f};
        s.lineB = {1, 1.65f, 0, {}, 0.0f};
        const auto ours = RunBus(ourLines, static_cast<int32_t>(rate), SERIAL_PROTOCOL_USB, &DecodeProtocolSettings::usb, s);
        const std::string speed = lowSpeed ? "low-speed" : "full-speed";
        // sigrok gets D+ and D- in their own places and learns the speed from its options; the
        // swap above is for our decoder alone.
        const auto all = Run({{Threshold(lines.ch[0], 1.65f, false), Threshold(lines.ch[1], 1.65f, false)}, rate},
                             "usb_signalling:dp=0:dm=1:signalling=" + speed + ",usb_packet:signalling=" + speed,
                             "usb_packet=fields");
        const auto theirs = SplitFrames(all, "SYNC");
        ASSERT_EQ(ours.size(), theirs.size());
        std::size_t k = 0;
        for (const auto& [n, p] : ours) {
            const auto& f = theirs[k++];
            // A field's value from our shown bits: back to line order, then least significant
            // bit first; CRCs are sent most significant bit first.
            auto lineValue = [&p](const char* name, bool msbFirst) {
                const std::string bits = ReverseBitsPerByte(FindField(p, name)->bitText);
                return static_cast<uint32_t>(BitsToInt(0, static_cast<int32_t>(bits.size()) - 1, bits.data(),
                                                       static_cast<int32_t>(bits.size()), msbFirst));
            };
            // Compares our hex text with our bit text. It shows that lineValue undoes the display
            // order correctly before the checks below depend on it.
            EXPECT_EQ(HexValue(FindField(p, "PID")->hexText) & 0x0F, lineValue("PID", false) & 0x0F);
            std::string pidName;
            std::vector<uint32_t> data;
            for (const SigrokAnnotation* a : f) {
                if (StartsWith(a->text, "PID: ")) {
                    pidName = a->text.substr(5);
                } else if (StartsWith(a->text, "Databyte: ")) {
                    data.push_back(HexValue(a->text.substr(10)));
                }
            }
            const int type = static_cast<int>(HexValue(FindField(p, "PID")->hexText) & 0x0F);
            // Indexed by the low four bits of the PID, the same number by which EncodeUsb picks a
            // packet's fields: 0x69 gives 9, "IN". The strings must equal sigrok's names.
            static const char* const kNames[16] = {"Reserved", "OUT", "ACK", "DATA0", "PING", "SOF", "NYET", "DATA2",
                                                   "SPLIT", "IN", "NAK", "DATA1", "PRE", "SETUP", "STALL", "MDATA"};
            EXPECT_EQ(pidName, kNames[type]) << n;
            // The fields present in our packet decide what is compared, so a handshake is checked
            // by its PID name and start time alone.
            if (FindField(p, "ADDR") != nullptr) {
                EXPECT_EQ(lineValue("ADDR", false), Values(f, "Address")[0]) << n;
                EXPECT_EQ(lineValue("EndPoint", false), Values(f, "Endpoint")[0]) << n;
            }
            if (FindField(p, "Frame") != nullptr) {
                EXPECT_EQ(lineValue("Frame", false), Values(f, "Frame")[0]) << n;
            }
            if (FindField(p, "CRC5") != nullptr) {
                EXPECT_EQ(lineValue("CRC5", false), Values(f, "CRC5")[0]) << n;  // sigrok reads CRCs least significant bit first too
            }
            if (FindField(p, "DATA") != nullptr) {
                EXPECT_EQ(HexBytes(FindField(p, "DATA")->hexText), data) << n;
                EXPECT_EQ(lineValue("CRC16", false), Values(f, "CRC16")[0]) << n;
            }
            // Allows one bit time at the current speed, plus the rounding of the time text.
            EXPECT_TRUE(TimeTextNear(FindField(p, "Start Time")->hexText, f[0]->startSample / rate, 1.0 / bitRate)) << n;
        }
    }
}

}  // namespace
}  // namespace Tessaryn::TestKit
