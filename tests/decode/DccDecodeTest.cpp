// DCC decoder against the encoder's record: packets over rates, timing spread and
// impairments; preamble limits and texts; bit-length limits; times in every code page.
#include "BusEncoders.h"
#include "BusHarness.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace Tessaryn::TestKit {
namespace {

// The default threshold of 0 V suits a signal that swings evenly about zero, such as the -12 V to
// 12 V one below. Tests that keep other render voltages pass 1.65 V.
DecodedPacketMap DecodeDcc(const std::vector<float>& samples, double sampleRate, float threshold = 0.0f)
{
    DccDecodeSettings s;
    s.line.threshold1 = threshold;
    return RunBus(OnChannel(samples), static_cast<int32_t>(sampleRate), SERIAL_PROTOCOL_DCC, &DecodeProtocolSettings::dcc, s);
}

// Writes the most significant bit first and keeps leading zeros: 0x03 gives "00000011".
std::string Bits8(uint8_t v)
{
    std::string s;
    for (int k = 7; k >= 0; --k) {
        s.push_back(((v >> k) & 1) != 0 ? '1' : '0');
    }
    return s;
}

// Has no leading zeros, unlike the CAN texts: 0x05 gives "5". Sixteen characters hold the eight
// digits of the largest value and the terminator.
std::string LowerHex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

// Microseconds of a DCC time text (a number followed by the micro sign and 's').
double Microseconds(const std::string& text)
{
    // Parsing stops at the first character that is not part of the number, so the unit's bytes do
    // not matter, whatever the code page.
    return std::strtod(text.c_str(), nullptr);
}

// A packet is wanted when at least ten preamble ones were seen and it has data. The check byte
// plays no part in the choice, so a packet with a wrong one must still be decoded.
void ExpectPackets(const DecodedPacketMap& got, const DccSignal& sig, double sampleRate)
{
    std::vector<const DccSent*> want;
    for (const DccSent& s : sig.sent) {
        if (s.preambleSeen >= 10 && !s.packet.data.empty()) {
            want.push_back(&s);
        }
    }
    ASSERT_EQ(got.size(), want.size());
    std::size_t k = 0;
    // Numbers need only rise here, and gaps are allowed. Starting from -1 lets the first packet be
    // number 0.
    int32_t lastNumber = -1;
    for (const auto& [n, p] : got) {
        EXPECT_GT(n, lastNumber);
        lastNumber = n;
        const DccSent& s = *want[k++];
        ASSERT_EQ(FieldNames(p), (std::vector<std::string>{"Preamble", "Packet Start Bit", "Address",
                                                           "[Data Start Bit][Data]", "Packet End Bit", "Start Time",
                                                           "End Time"}));
        const DecodedField* pre = FindField(p, "Preamble");
        // Up to 32 ones are written out in full; a longer preamble is shortened to its count, so
        // 40 ones read "[1...1],n=40".
        if (s.preambleSeen <= 32) {
            EXPECT_EQ(pre->bitText, std::string(static_cast<std::size_t>(s.preambleSeen), '1')) << n;
        } else {
            EXPECT_EQ(pre->bitText, "[1...1],n=" + std::to_string(s.preambleSeen)) << n;
        }
        const DecodedField* addr = FindField(p, "Address");
        EXPECT_EQ(addr->bitText, Bits8(s.packet.address)) << n;
        EXPECT_EQ(addr->invertedText, Bits8(static_cast<uint8_t>(~s.packet.address))) << n;
        EXPECT_EQ(addr->hexText, LowerHex(s.packet.address)) << n;
        // Each data byte is shown with the start bit before it. Bytes 0x12 and 0x25 give
        // "[0][00010010][0][00100101]", in hex "[0][12][0][25]", and the inverted text opens with
        // "[1][11101101]".
        std::string bits, inverted, hex;
        for (uint8_t d : s.packet.data) {
            bits += "[0][" + Bits8(d) + "]";
            inverted += "[1][" + Bits8(static_cast<uint8_t>(~d)) + "]";
            hex += "[0][" + LowerHex(d) + "]";
        }
        const DecodedField* data = FindField(p, "[Data Start Bit][Data]");
        EXPECT_EQ(data->bitText, bits) << n;
        EXPECT_EQ(data->invertedText, inverted) << n;
        EXPECT_EQ(data->hexText, hex) << n;
        EXPECT_EQ(FindField(p, "Packet End Bit")->bitText, "1");
        // Two samples, the test signals' edge jitter and six significant digits.
        const double tolerance = 2e6 / sampleRate + 4.0 + 1e-5 * s.endMidTime * 1e6;
        EXPECT_NEAR(Microseconds(FindField(p, "Start Time")->hexText), s.startMidTime * 1e6, tolerance) << n;
        EXPECT_NEAR(Microseconds(FindField(p, "End Time")->hexText), s.endMidTime * 1e6, tolerance) << n;
    }
}

// Builds packets with 14 to 21 preamble ones and one to four data bytes, the last of which is the
// XOR of the address and the other bytes. Address 0x03 with 0x3F gives 0x3C.
std::vector<DccPacket> RandomPackets(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    std::vector<DccPacket> packets;
    for (int i = 0; i < count; ++i) {
        DccPacket p;
        p.preambleBits = 14 + static_cast<int>(rng() % 8);
        p.address = static_cast<uint8_t>(rng());
        p.data.resize(1 + rng() % 4);
        uint8_t check = p.address;
        // Stops one short of the end to leave room for the check byte. With a single data byte the
        // loop does not run and the check equals the address.
        for (std::size_t k = 0; k + 1 < p.data.size(); ++k) {
            p.data[k] = static_cast<uint8_t>(rng());
            check ^= p.data[k];
        }
        p.data.back() = rng() % 5 == 0 ? static_cast<uint8_t>(check ^ 0x40) : check;  // some wrong: shown anyway
        packets.push_back(p);
    }
    return packets;
}

TEST(DccDecode, PacketsAcrossRatesTimingsAndImpairments)
{
    RenderOptions rough;
    rough.slope = 3e-6;
    rough.noiseRms = 0.8;
    rough.jitterRms = 1e-6;
    // Half-bit lengths are in microseconds. At 100 kS/s a 58 us half spans only 5.8 samples, so
    // its measured length varies with where the samples fall. The short and long halves stay
    // inside the limits that the bit-length test probes.
    struct Case {
        const char* name;
        double sampleRate, oneHalf, zeroHalf;
        RenderOptions render;
    } cases[] = {
        {"100 kS/s nominal", 100e3, 58, 100, {}},
        {"1 MS/s rough", 1e6, 58, 100, rough},
        {"500 kS/s short halves", 500e3, 55, 93, {}},
        {"2 MS/s long halves, rough", 2e6, 60, 105, rough},
    };
    uint32_t seed = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DccSignal sig = EncodeDcc(RandomPackets(seed++, 12), c.oneHalf, c.zeroHalf);
        RenderOptions r = c.render;
        r.sampleRate = c.sampleRate;
        r.low = -12.0f;
        r.high = 12.0f;
        ExpectPackets(DecodeDcc(Render(sig.line, r), c.sampleRate), sig, c.sampleRate);
    }
}

TEST(DccDecode, PreambleLimitsAndTexts)
{
    // The first packet has no end bit before its preamble: 9 ones are too few, 10 enough.
    for (int bits : {9, 10, 40}) {
        // 0x25 is the correct check byte, 0x37 XOR 0x12, so only the preamble length decides the
        // outcome.
        const DccSignal sig = EncodeDcc({{bits, 0x37, {0x12, 0x25}}});
        const auto got = DecodeDcc(Render(sig.line, RenderAt(1e6, 0, 0)), 1e6, 1.65f);
        if (bits == 9) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << bits;
        const DecodedField* pre = FindField(got.begin()->second, "Preamble");
        if (bits == 10) {
            EXPECT_EQ(pre->bitText, "1111111111");
            EXPECT_EQ(pre->invertedText, "0000000000");
            // Ten ones as a number are 0x3ff. In the short form below, m counts hex digits: 40
            // ones make ten F digits.
            EXPECT_EQ(pre->hexText, "3ff");
        } else {
            EXPECT_EQ(pre->bitText, "[1...1],n=40");
            EXPECT_EQ(pre->invertedText, "[0...0],n=40");
            EXPECT_EQ(pre->hexText, "[F...F],m=10");
        }
    }
}

TEST(DccDecode, BitLengthsOutsideTheTolerancesAreNotBits)
{
    // One-bits of 103 or 129 us and zero-bits of 179 or 221 us (halves of half those).
    struct Case {
        // Each rejected case has only one length out of range, so a failure points to a single
        // limit. The accepted ones lie just inside: ones of 105 and 127 us, zeros of 181 and 219
        // us.
        double oneHalf, zeroHalf;
        bool decodes;
    } cases[] = {{51.5, 100, false}, {64.5, 100, false}, {58, 89.5, false}, {58, 110.5, false},
                 {52.5, 90.5, true}, {63.5, 109.5, true}};
    for (const Case& c : cases) {
        // At 2 MS/s a sample is 0.5 us, so all these halves are whole numbers of samples and
        // rounding does not blur the limits.
        const DccSignal sig = EncodeDcc({{16, 0x03, {0x3F, 0x3C}}}, c.oneHalf, c.zeroHalf);
        EXPECT_EQ(DecodeDcc(Render(sig.line, RenderAt(2e6)), 2e6, 1.65f).size(), c.decodes ? 1u : 0u)
            << c.oneHalf << " " << c.zeroHalf;
    }
}

TEST(DccDecode, TimesEndInTheMicroSignOfTheCodePage)
{
    const DccSignal sig = EncodeDcc({{14, 0x03, {0x3F, 0x3C}}});
    const auto samples = Render(sig.line, RenderAt(1e6));
    // The code page outlives a single decode, so the one in force is kept here and put back after
    // the loop.
    const int saved = Platform::GetAnsiCodePage();
    // The sign takes two bytes in GBK and one in the Western page. The hex escapes end at the "s"
    // because it is not a hex digit; a letter from a to f there would be read as part of the
    // escape.
    const std::pair<int, std::string> pages[] = {{Platform::kCodePageGbk, "\xA6\xCCs"},
                                                 {Platform::kCodePageWestern, "\xB5s"}};
    for (const auto& [cp, unit] : pages) {
        ASSERT_TRUE(Platform::SetAnsiCodePage(cp));
        // Decoding is repeated after each switch because the expected bytes depend on the page,
        // while the samples do not.
        const auto got = DecodeDcc(samples, 1e6, 1.65f);
        ASSERT_EQ(got.size(), 1u);
        for (const char* name : {"Start Time", "End Time"}) {
            const std::string& t = FindField(got.begin()->second, name)->hexText;
            // Requires something before the unit, and keeps the start position in the next line
            // from wrapping below zero.
            ASSERT_GT(t.size(), unit.size());
            EXPECT_EQ(t.substr(t.size() - unit.size()), unit) << cp;
            const std::wstring wide = Platform::CodePageToWide(t, cp);
            EXPECT_NE(wide.find(L"s"), std::wstring::npos);
            // Both characters are accepted because the GBK bytes convert to the Greek letter mu,
            // U+03BC, and the Western byte to the micro sign, U+00B5.
            EXPECT_TRUE(wide.find(L'\u00B5') != std::wstring::npos || wide.find(L'\u03BC') != std::wstring::npos) << cp;
        }
    }
    Platform::SetAnsiCodePage(saved);
}

TEST(DccDecode, APacketCutByTheEndOfTheCaptureIsNotStored)
{
    const DccSignal sig = EncodeDcc(RandomPackets(5, 3));
    const RenderOptions r = RenderAt(1e6);
    auto samples = Render(sig.line, r);
    // Going back 300 us from the middle of the last end bit passes that bit and lands in the final
    // data byte. The third packet then lacks its end, while the first two are whole.
    samples.resize(static_cast<std::size_t>((sig.sent[2].endMidTime - 300e-6) * r.sampleRate));
    const auto got = DecodeDcc(samples, 1e6, 1.65f);
    EXPECT_EQ(got.size(), 2u);
}

}  // namespace
}  // namespace Tessaryn::TestKit
