// UART decoder against the encoder's oracle, over rates, formats and signal impairments.
#include "DecodeHarness.h"
#include "decode/BitText.h"
#include "decode/UartProtocolDecode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace Tessaryn::TestKit {
namespace {

struct UartCase {
    const char* name;
    double sampleRate;
    UartFormat format;
    RenderOptions render;
    bool hysteresis;
};

std::vector<uint32_t> TestBytes(int dataBits)
{
    std::vector<uint32_t> v = {0x41, 0x00, 0xFF, 0x55, 0xAA, 0x01, 0x80, 0x7E, 0x3C, 0xC3};
    for (auto& x : v) {
        x &= (1u << dataBits) - 1u;
    }
    return v;
}

void ExpectMatchesOracle(const DecodedPacketMap& got, const UartSignal& sig, const UartFormat& f)
{
    ASSERT_EQ(got.size(), sig.sent.size());
    const double T = 1.0 / f.baud;
    // Bit texts are line levels: on an idle-low line the settings turn inversion on and the
    // inverted texts carry the logical bits.
    const auto logical = [&f](const DecodedField& fld) { return f.idleHigh ? fld.bitText : fld.invertedText; };
    int n = 0;
    for (const auto& [num, packet] : got) {
        ASSERT_EQ(num, n);
        const UartSent& s = sig.sent[static_cast<std::size_t>(n++)];
        std::vector<std::string> names = {"Start Bits", "Data bytes"};
        if (f.parity != 0) {
            names.push_back("Parity Bits");
        }
        names.insert(names.end(), {"Stop Bits", "Start Time", "End Time"});
        ASSERT_EQ(FieldNames(packet), names);
        EXPECT_EQ(FindField(packet, "Data bytes")->hexText, UpperHex(s.value, (f.dataBits + 3) / 4)) << num;
        if (f.parity != 0) {
            EXPECT_EQ(logical(*FindField(packet, "Parity Bits")), std::to_string(s.parityBit));
        }
        EXPECT_EQ(logical(*FindField(packet, "Stop Bits")), std::string(static_cast<std::size_t>(f.stopBits), '1'));
        EXPECT_NEAR(ParseTimeText(FindField(packet, "Start Time")->hexText), s.startTime, T) << num;
        EXPECT_NEAR(ParseTimeText(FindField(packet, "End Time")->hexText), s.lastStopTime, T) << num;
    }
}

TEST(UartDecode, MatchesEncoderAcrossRatesFormatsAndImpairments)
{
    RenderOptions clean;
    RenderOptions rough;
    rough.slope = 0.5e-6;
    rough.noiseRms = 0.12;
    rough.jitterRms = 0.2e-6;
    rough.seed = 7;
    const UartCase cases[] = {
        {"115200 at 1 MS/s", 1e6, {115200}, clean, false},
        {"115200 at 10 MS/s, 7E2", 10e6, {115200, 7, 1, 2}, clean, false},
        {"9600 at 200 kS/s, 8O1", 200e3, {9600, 8, 2, 1}, clean, false},
        {"19200 at 1 MS/s, 5 bits, mark parity", 1e6, {19200, 5, 3, 1}, clean, false},
        {"57600, space parity, idle-low line", 2e6, {57600, 6, 4, 1, false}, clean, false},
        {"250k at 4 MS/s with slopes, noise, jitter and hysteresis", 4e6, {250000}, rough, true},
        {"115200 at 2 MS/s noisy single threshold", 2e6, {115200, 8, 1, 1}, rough, false},
    };
    for (const UartCase& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions r = c.render;
        r.sampleRate = c.sampleRate;
        const UartSignal sig = EncodeUart(c.format, TestBytes(c.format.dataBits), 3, 2.5);
        const auto samples = Render(sig.line, r);
        UartDecodeSettings s = UartSettingsFor(c.format, MidThreshold(r));
        if (c.hysteresis) {
            s.useThreshold2 = 1;
            s.threshold1 = 2.2f;  // high above this
            s.threshold2 = 1.1f;  // low below this
        }
        ExpectMatchesOracle(RunUart(samples, static_cast<int32_t>(c.sampleRate), s), sig, c.format);
    }
}

TEST(UartDecode, GlitchesInIdleGapsDoNotDisturbFrames)
{
    RenderOptions r;
    r.sampleRate = 1e6;
    UartFormat f{115200};
    UartSignal sig = EncodeUart(f, TestBytes(8), 3, 6);
    const double T = 1.0 / f.baud;
    for (std::size_t i = 0; i + 1 < sig.sent.size(); ++i) {
        // One-sample spikes in the middle of each 6-bit gap.
        sig.line.AddGlitch(sig.sent[i].lastStopTime + 4 * T, 1e-6);
    }
    const auto samples = Render(sig.line, r);
    ExpectMatchesOracle(RunUart(samples, 1000000, UartSettingsFor(f, MidThreshold(r))), sig, f);
}

TEST(UartDecode, BitOrderInversionAndLevelRules)
{
    // Line levels 1,0,0,0,0,0,1,0 (LSB first: 0x41) on an idle-high line.
    RenderOptions r;
    r.sampleRate = 1e6;
    UartFormat f{115200};
    const UartSignal sig = EncodeUart(f, {0x41});
    const auto samples = Render(sig.line, r);
    UartDecodeSettings s = UartSettingsFor(f, MidThreshold(r));
    auto data = [&](const UartDecodeSettings& st) {
        const auto p = RunUart(samples, 1000000, st);
        return p.empty() ? DecodedField{} : *FindField(p.begin()->second, "Data bytes");
    };
    EXPECT_EQ(data(s).bitText, "01000001");
    EXPECT_EQ(data(s).hexText, "41");
    s.bitOrder = 1;
    EXPECT_EQ(data(s).bitText, "10000010");
    EXPECT_EQ(data(s).hexText, "82");
    s.bitOrder = 0;
    s.invert = 1;
    EXPECT_EQ(data(s).invertedText, "10111110");
    EXPECT_EQ(data(s).hexText, "BE");
    s.invert = 0;
    // dataBits outside 4-8 count as 8; a packet edge other than 1 and 2 reads either
    // polarity; the wrong edge nothing.
    for (int bits : {0, 9, -3}) {
        s.dataBits = bits;
        EXPECT_EQ(data(s).hexText, "41") << bits;
    }
    s.dataBits = 8;
    for (int edge : {0, 3, -1}) {
        s.packetEdge = edge;
        EXPECT_EQ(data(s).hexText, "41") << edge;
    }
    // The same character read as an idle-low line: no valid stop bit anywhere near.
    s.packetEdge = 1;
    for (const auto& [n, p] : RunUart(samples, 1000000, s)) {
        EXPECT_NE(FindField(p, "Data bytes")->hexText, "41");
    }
}

TEST(UartDecode, ParityAndStopBitRules)
{
    RenderOptions r;
    r.sampleRate = 1e6;
    // Sent with odd parity, read as even: every frame's parity bit is wrong.
    UartFormat sent{115200, 8, 2, 1};
    const UartSignal sig = EncodeUart(sent, TestBytes(8), 3, 2);
    const auto samples = Render(sig.line, r);
    UartDecodeSettings s = UartSettingsFor(sent, MidThreshold(r));
    s.parity = 1;
    // Frames may still be found at other bit alignments, but none at a real start bit.
    for (const auto& [n, p] : RunUart(samples, 1000000, s)) {
        const double t = ParseTimeText(FindField(p, "Start Time")->hexText);
        for (const auto& x : sig.sent) {
            EXPECT_GT(std::fabs(t - x.startTime), 0.5 / sent.baud) << "parity error accepted";
        }
    }
    // An unknown parity value reads a parity bit that is not checked.
    s.parity = 9;
    EXPECT_EQ(RunUart(samples, 1000000, s).size(), sig.sent.size());
    // stopBits 2 checks one stop bit; 3 checks two, and a 1-stop signal with 1-bit gaps
    // (two idle bits after the data) still passes.
    s.parity = 2;
    s.stopBits = 2;
    EXPECT_EQ(RunUart(samples, 1000000, s).size(), sig.sent.size());
    s.stopBits = 3;
    const auto two = RunUart(samples, 1000000, s);
    ASSERT_FALSE(two.empty());
    EXPECT_EQ(FindField(two.begin()->second, "Stop Bits")->bitText, "11");
}

// The encoder's record of what follows a cut at `from` samples: the characters that start
// after it, with times from the cut.
UartSignal AfterCut(UartSignal sig, std::size_t firstKept, int64_t from, double sampleRate)
{
    sig.sent.erase(sig.sent.begin(), sig.sent.begin() + static_cast<std::ptrdiff_t>(firstKept));
    for (UartSent& x : sig.sent) {
        x.startTime -= static_cast<double>(from) / sampleRate;
        x.lastStopTime -= static_cast<double>(from) / sampleRate;
    }
    return sig;
}

TEST(UartDecode, ACaptureThatStartsInsideACharacterAtTheStartLevelWaitsForTheIdleLevel)
{
    // Back-to-back NMEA text at 9600 baud. Each capture starts inside a character, in the
    // run of start-level data bits before its stop bit: no start bit may be taken before
    // the line has been seen at the idle level, so the next character is the first one.
    const std::string text = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                             "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
    const std::vector<uint32_t> bytes(text.begin(), text.end());
    const double rate = 200e3;
    for (const bool idleHigh : {true, false}) {
        SCOPED_TRACE(idleHigh ? "idle-high line" : "idle-low line");
        UartFormat f{9600};
        f.idleHigh = idleHigh;
        const UartSignal sig = EncodeUart(f, bytes, 3, 0);
        const auto samples = Render(sig.line, RenderAt(rate));
        const UartDecodeSettings s = UartSettingsFor(f, 1.65f);
        for (std::size_t k = 0; k + 1 < bytes.size(); k += 3) {
            SCOPED_TRACE(k);
            // After the last data bit at 1, the rest of the data bits are at the start level.
            const int lastOne = 31 - std::countl_zero(bytes[k]);
            const double inRun = (lastOne + 2 + 9) / 2.0;  // bits from the start bit's edge
            const auto from = static_cast<int64_t>(std::ceil((sig.sent[k].startTime + inRun / f.baud) * rate));
            const std::vector<float> cut(samples.begin() + from, samples.end());
            ExpectMatchesOracle(RunUart(cut, static_cast<int32_t>(rate), s), AfterCut(sig, k + 1, from, rate), f);
        }
    }
}

TEST(UartDecode, ACaptureThatStartsShortlyBeforeAStartBitKeepsItsFirstCharacter)
{
    // 20 us of idle at 9600 baud (a fifth of a bit, too short to be a bit of its own), then
    // "Hi": the change from idle into the start bit is enough to start the first character.
    const double rate = 1e6;
    for (const bool idleHigh : {true, false}) {
        for (const int edge : {idleHigh ? 2 : 1, 0}) {
            SCOPED_TRACE(::testing::Message() << (idleHigh ? "idle high" : "idle low") << ", edge " << edge);
            UartFormat f{9600};
            f.idleHigh = idleHigh;
            const UartSignal sig = EncodeUart(f, {'H', 'i'}, 20e-6 * f.baud, 2);
            UartDecodeSettings s = UartSettingsFor(f, 1.65f);
            s.packetEdge = edge;
            ExpectMatchesOracle(RunUart(Render(sig.line, RenderAt(rate)), static_cast<int32_t>(rate), s), sig, f);
        }
    }
}

// The start-bit search from any bit finds what asking bit after bit finds, on a line with a
// short idle before its first character and characters back to back.
TEST(UartDecode, NextUsableBitIsTheFirstUsableBitFromAnyBit)
{
    const double rate = 1e6;
    UartFormat f{9600};
    const UartSignal sig = EncodeUart(f, {'H', 'i', 0x00, 0xFF, '!'}, 20e-6 * f.baud, 0);
    const std::vector<float> samples = Render(sig.line, RenderAt(rate));
    Decode::ChannelSource src{samples.data(), static_cast<int32_t>(samples.size())};
    UartProtocolDecode d(static_cast<int32_t>(rate), UartSettingsFor(f, 1.65f));
    d.SetSource(&src);
    d.Decode();
    const int32_t n = d.NextUsableBit(INT32_MAX);  // the bit count
    int32_t usable = 0;
    for (int32_t from = -1; from <= n + 1; ++from) {
        int32_t want = std::max(from, 0);
        while (want < n && !d.IsBitUsable(want)) {
            ++want;
        }
        ASSERT_EQ(d.NextUsableBit(from), std::min(want, n)) << from;
        usable += from >= 0 && from < n && d.IsBitUsable(from) ? 1 : 0;
    }
    EXPECT_GE(usable, 5);
}

TEST(UartDecode, FrameEndingAtTheLastBitIsNotOutput)
{
    RenderOptions r;
    r.sampleRate = 1e6;
    UartFormat f{100000};
    const UartSignal sig = EncodeUart(f, {0x41, 0x42}, 3, 0);
    // Cut the capture inside the last stop bit: the last frame has no bit after it.
    const int64_t cut = static_cast<int64_t>(sig.sent.back().lastStopTime * r.sampleRate) + 5;
    const auto samples = Render(sig.line, r, cut);
    const auto p = RunUart(samples, 1000000, UartSettingsFor(f, MidThreshold(r)));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(FindField(p.begin()->second, "Data bytes")->hexText, "41");
}

}  // namespace
}  // namespace Tessaryn::TestKit
