// Our decoders against sigrok's on the same samples, thresholded with each decoder's own
// threshold rule. Differences that the decoders have by design are handled in the
// comparison and named where they occur.
#include "DecodeHarness.h"
#include "SigrokRunner.h"
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace Tessaryn::TestKit {
namespace {

class SigrokCrossCheck : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SigrokAvailable()) << "sigrok-cli is installed by scripts/setup"; }

    static std::vector<SigrokAnnotation> Run(const LogicCapture& cap, const std::string& pd, const std::string& ann)
    {
        bool ok = false;
        auto out = RunSigrok(cap, pd, ann, &ok);
        EXPECT_TRUE(ok) << pd;
        return out;
    }
    static uint32_t HexValue(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16)); }
};

TEST_F(SigrokCrossCheck, Uart)
{
    struct Case {
        double rate;
        UartFormat f;
        const char* parity;
    } cases[] = {
        {1e6, {115200}, "none"},
        {2e6, {57600, 7, 1, 2}, "even"},
        {500e3, {9600, 8, 2, 1}, "odd"},
        {1e6, {19200, 8, 3, 1}, "one"},   // parity bit always at the idle level
        {1e6, {19200, 8, 4, 1}, "zero"},  // always at the start-bit level
    };
    const std::vector<uint32_t> bytes = {0x00, 0x41, 0xFF, 0x55, 0x80, 0x7F, 0x13, 0x37, 0xC4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parity);
        const UartSignal sig = EncodeUart(c.f, bytes, 4, 1.3);
        const auto samples = Render(sig.line, RenderAt(c.rate));
        const UartDecodeSettings s = UartSettingsFor(c.f, 1.65f);
        const auto ours = RunUart(samples, static_cast<int32_t>(c.rate), s);
        // Our single-threshold rule: high when strictly above.
        LogicCapture cap{{Threshold(samples, s.threshold1, false)}, c.rate};
        std::ostringstream pd;
        pd << "uart:rx=0:baudrate=" << c.f.baud << ":data_bits=" << c.f.dataBits << ":parity=" << c.parity
           << ":stop_bits=" << c.f.stopBits << ".0";
        const auto theirs = Run(cap, pd.str(), "uart=rx-data");
        ASSERT_EQ(ours.size(), bytes.size());
        ASSERT_EQ(ours.size(), theirs.size());
        std::size_t k = 0;
        const double T = 1.0 / c.f.baud;
        for (const auto& [n, p] : ours) {
            const SigrokAnnotation& a = theirs[k++];
            EXPECT_EQ(HexValue(FindField(p, "Data bytes")->hexText), HexValue(a.text)) << n;
            // sigrok marks the data bits from the middle of the start bit's end; we mark the
            // start bit itself. Our times come from recovered bit boundaries, not from a
            // sampling point in mid-bit.
            const double ourStart = ParseTimeText(FindField(p, "Start Time")->hexText);
            EXPECT_NEAR(ourStart + T, a.startSample / c.rate, T) << n;
        }
    }
}

TEST_F(SigrokCrossCheck, UartFromInsideACharacter)
{
    // Back-to-back text at 9600 baud, captured from inside a character while the line is at
    // the start level: both wait for the idle level before they take a start bit.
    const std::string text = "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n";
    const std::vector<uint32_t> bytes(text.begin(), text.end());
    const double rate = 200e3;
    const UartFormat f{9600};
    const UartSignal sig = EncodeUart(f, bytes, 3, 0);
    const auto samples = Render(sig.line, RenderAt(rate));
    const UartDecodeSettings s = UartSettingsFor(f, 1.65f);
    for (const std::size_t k : {std::size_t{0}, std::size_t{17}, std::size_t{40}}) {
        SCOPED_TRACE(k);
        // Inside the start-level data bits after the character's last data bit at 1.
        const int lastOne = 31 - std::countl_zero(bytes[k]);
        const auto from = static_cast<std::ptrdiff_t>(std::ceil((sig.sent[k].startTime + (lastOne + 2.5) / f.baud) * rate));
        const std::vector<float> cut(samples.begin() + from, samples.end());
        const auto ours = RunUart(cut, static_cast<int32_t>(rate), s);
        const auto theirs = Run({{Threshold(cut, s.threshold1, false)}, rate}, "uart:rx=0:baudrate=9600", "uart=rx-data");
        std::vector<uint32_t> mine;
        for (const auto& [n, p] : ours) {
            mine.push_back(HexValue(FindField(p, "Data bytes")->hexText));
        }
        std::vector<uint32_t> their;
        for (const SigrokAnnotation& a : theirs) {
            their.push_back(HexValue(a.text));
        }
        EXPECT_EQ(mine, their);
        EXPECT_EQ(mine, std::vector<uint32_t>(bytes.begin() + static_cast<std::ptrdiff_t>(k) + 1, bytes.end()));
    }
}

TEST_F(SigrokCrossCheck, Spi)
{
    struct Case {
        double rate;
        SpiFormat f;
        const char* opts;
    } cases[] = {
        {10e6, {1e6, true, false, true}, "cpol=0:cpha=0:bitorder=msb-first:cs_polarity=active-low"},
        {10e6, {1e6, false, true, false}, "cpol=1:cpha=0:bitorder=lsb-first:cs_polarity=active-high"},
    };
    const std::vector<SpiWord> words = {{0xA5, 8}, {0x00, 8}, {0xFF, 8}, {0x3C, 8}, {0x81, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opts);
        const SpiSignal sig = EncodeSpi(c.f, words);
        const Lines lines = RenderLines({&sig.data, &sig.clock, &sig.select}, RenderAt(c.rate));
        SpiDecodeSettings s;
        s.data = {0, 1.65f, 0, {}, 0.0f};
        s.clock = {1, 1.65f, 0, {}, 0.0f};
        s.selectSourceChannel = 2;
        s.selectThreshold1 = 1.65f;
        s.bitOrder = c.f.msbFirst ? 1 : 0;
        s.sampleEdge = c.f.sampleOnRising ? 1 : 0;
        s.selectActiveState = c.f.selectActiveHigh ? 1 : 2;
        const auto ours = RunSpi(lines, static_cast<int32_t>(c.rate), s);
        // SPI levels: 1 at or above the threshold.
        LogicCapture cap{{Threshold(lines.ch[0], 1.65f, true), Threshold(lines.ch[1], 1.65f, true),
                          Threshold(lines.ch[2], 1.65f, true)},
                         c.rate};
        const auto theirs = Run(cap, std::string("spi:mosi=0:clk=1:cs=2:wordsize=8:") + c.opts, "spi=mosi-data");
        // We read one word per chip-select period (up to 64 bits), sigrok one per word
        // size: with one byte per period the two agree packet for packet. Our packets are
        // numbered by chip-select period, from 1.
        ASSERT_EQ(ours.size(), words.size());
        ASSERT_EQ(ours.size(), theirs.size());
        std::size_t k = 0;
        for (const auto& [n, p] : ours) {
            const SigrokAnnotation& a = theirs[k++];
            EXPECT_EQ(HexValue(p[0].hexText), HexValue(a.text)) << n;
            EXPECT_NEAR(ParseTimeText(p[1].hexText), a.startSample / c.rate, 1.0 / c.f.clockHz);
        }
    }
}

TEST_F(SigrokCrossCheck, I2c)
{
    const double rate = 4e6;
    const std::vector<I2cTransfer> traffic = {
        {{{0x50, false, false, {0x00, 0x12}, {}}}},
        {{{0x68, false, false, {0x75}, {}}, {0x68, true, false, {0x71, 0xA5}, {false, true}}}},
        {{{0x3C, false, true, {}, {}}}},
        {{{0x68, false, false, {0x00}, {}}, {0x68, true, false, {0x59, 0x12}, {false, true}}}},
    };
    // SDA changing a quarter period after SCL falls, and on the very sample where it falls.
    for (const double dataDelay : {0.25, 0.0}) {
        SCOPED_TRACE(dataDelay);
        const I2cSignal sig = EncodeI2c(100e3, traffic, 3, dataDelay);
        const Lines lines = RenderLines({&sig.sda, &sig.scl}, RenderAt(rate));
        I2cDecodeSettings s;
        s.data = {0, 1.65f, 0, {}, 0.0f};
        s.clock = {1, 1.65f, 0, {}, 0.0f};
        const auto ours = RunI2c(lines, static_cast<int32_t>(rate), s);
        LogicCapture cap{{Threshold(lines.ch[0], 1.65f, true), Threshold(lines.ch[1], 1.65f, true)}, rate};
        const auto theirs = Run(cap, "i2c:scl=1:sda=0",
                                "i2c=start:repeat-start:stop:address-read:address-write:data-read:data-write:ack:nack");
        // Rebuild our packets as sigrok's token stream: one packet per START ... STOP, with
        // repeated STARTs inside (sigrok marks them "Start repeat").
        std::vector<std::string> want;
        for (const auto& [n, p] : ours) {
            bool first = true;
            bool read = false;
            for (const DecodedField& f : p) {
                if (f.name == "S") {
                    want.push_back(first ? "Start" : "Start repeat");
                    first = false;
                } else if (f.name == "addr") {
                    want.push_back("addr:" + f.hexText);
                } else if (f.name == "r/w") {
                    read = f.bitText == "1";
                    want.back() = std::string(read ? "Address read: " : "Address write: ") +
                                  UpperHex(HexValue(want.back().substr(5)), 2);
                } else if (f.name == "ack") {
                    want.push_back(f.bitText == "1" ? "NACK" : "ACK");
                } else if (f.name == "[data][ack]") {
                    // "[12][0][a5][1]"
                    for (std::size_t i = 0; i + 1 < f.hexText.size();) {
                        const auto close = f.hexText.find(']', i);
                        const std::string byte = f.hexText.substr(i + 1, close - i - 1);
                        const std::string ack = f.hexText.substr(close + 2, 1);
                        want.push_back(std::string(read ? "Data read: " : "Data write: ") + UpperHex(HexValue(byte), 2));
                        want.push_back(ack == "1" ? "NACK" : "ACK");
                        i = close + 4;
                    }
                } else if (f.name == "P") {
                    want.push_back("Stop");
                }
            }
        }
        std::vector<std::string> got;
        for (const auto& a : theirs) {
            if (a.text != "Write" && a.text != "Read") {
                got.push_back(a.text);
            }
        }
        EXPECT_EQ(want, got);
        EXPECT_EQ(ours.size(), traffic.size());
    }
}

TEST_F(SigrokCrossCheck, I2s)
{
    const double rate = 16e6;
    std::vector<I2sWord> words;
    for (uint32_t i = 0; i < 10; ++i) {
        words.push_back({(0x1357u * (i + 1)) & 0xFFFF, i % 2 == 1});
    }
    const I2sSignal sig = EncodeI2s(1e6, 16, words);
    const Lines lines = RenderLines({&sig.data, &sig.clock, &sig.wordSelect}, RenderAt(rate));
    I2sDecodeSettings s;
    s.data = {0, 1.65f, 0, {}, 0.0f};
    s.clock = {1, 1.65f, 0, {}, 0.0f};
    s.wordSelect = {2, 1.65f, 0, {}, 0.0f};
    const auto ours = RunI2s(lines, static_cast<int32_t>(rate), s);
    LogicCapture cap{{Threshold(lines.ch[0], 1.65f, true), Threshold(lines.ch[1], 1.65f, true),
                      Threshold(lines.ch[2], 1.65f, true)},
                     rate};
    const auto theirs = Run(cap, "i2s:sd=0:sck=1:ws=2", "i2s=left:right");
    // We drop the first and the last finished word of a capture and number from 1; sigrok
    // keeps every complete word. Match each of ours to sigrok's word that starts nearest.
    ASSERT_EQ(ours.size(), words.size() - 1);  // the filler word closes the last real one
    ASSERT_GE(theirs.size(), ours.size());
    for (const auto& [n, p] : ours) {
        const double t = ParseTimeText(p[2].hexText);
        const SigrokAnnotation* best = nullptr;
        for (const auto& a : theirs) {
            if (best == nullptr || std::fabs(a.startSample / rate - t) < std::fabs(best->startSample / rate - t)) {
                best = &a;
            }
        }
        ASSERT_NE(best, nullptr);
        EXPECT_NEAR(best->startSample / rate, t, 1e-6) << n;
        const bool right = best->text.rfind("Right", 0) == 0;
        EXPECT_EQ(p[0].bitText, right ? "right" : "left") << n;
        EXPECT_EQ(HexValue(p[1].hexText), HexValue(best->text.substr(best->text.find(": ") + 2))) << n;
    }
}

TEST_F(SigrokCrossCheck, OneWire)
{
    // The encoder's own timing, then a bus as real devices drive it: zeros that a slave
    // holds for 27 us (read at 15 us), and an overdrive skip ROM command followed by
    // sequences at overdrive speed. The first slot after a reset comes 480 us after its end,
    // when sigrok's link layer is ready to read a ROM command.
    OneWireTiming slaves;
    slaves.zeroLow = 27e-6;
    slaves.oneLow = 3e-6;
    slaves.afterReset = 340e-6;
    const std::vector<OneWireSequence> plain = {{true, true, {0xCC, 0x44}}, {true, true, {0x33, 0x10}}, {true, true, {0xF0}}};
    const std::vector<OneWireSequence> overdrive = {{true, true, {0x33, 0xA7}},
                                                    {true, true, {0x3C}},
                                                    {true, true, {0xCC, 0x4E, 0x12}, true},
                                                    {true, true, {0xCC, 0xBE}, true},
                                                    {true, true, {0xF0, 0x5A}}};
    struct Case {
        const char* name;
        double rate;
        OneWireTiming timing;
        const std::vector<OneWireSequence>* seqs;
    } cases[] = {
        {"encoder timing", 1e6, {}, &plain},
        {"slave zeros and overdrive", 10e6, slaves, &overdrive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<OneWireSequence>& seqs = *c.seqs;
        const OneWireSignal sig = EncodeOneWire(seqs, c.timing);
        const auto samples = Render(sig.line, RenderAt(c.rate));
        OneWireDecodeSettings s;
        s.line.threshold1 = 1.65f;
        const auto ours = RunOneWire(samples, static_cast<int32_t>(c.rate), s);
        LogicCapture cap{{Threshold(samples, 1.65f, false)}, c.rate};
        const auto theirs = Run(cap, "onewire_link:owr=0,onewire_network", "onewire_link=bit:reset,onewire_network");
        // sigrok's link layer gives bits and resets; its network layer names the ROM command
        // (the first byte after a reset). We keep all bits of a packet as one "Data" field,
        // with each byte shown most significant bit first, and check no CRC.
        std::vector<std::string> bitsPerPacket;
        std::vector<std::string> romCommands;
        for (const auto& a : theirs) {
            if (a.decoder.rfind("onewire_link", 0) == 0 && a.text == "Reset") {
                bitsPerPacket.emplace_back();
            } else if (a.text.rfind("Bit: ", 0) == 0 && !bitsPerPacket.empty()) {
                bitsPerPacket.back() += a.text.substr(5);
            } else if (a.text.rfind("ROM command: 0x", 0) == 0) {
                romCommands.push_back(a.text.substr(15, 2));
            }
        }
        ASSERT_EQ(ours.size(), seqs.size());
        ASSERT_EQ(ours.size(), bitsPerPacket.size());
        std::size_t k = 0;
        for (const auto& [n, p] : ours) {
            const DecodedField* d = FindField(p, "Data");
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->bitText, ReverseBitsPerByte(bitsPerPacket[k])) << n;  // line order -> MSB first
            ASSERT_LT(k, romCommands.size());
            EXPECT_EQ(d->hexText.substr(0, 2), UpperHex(HexValue(romCommands[k]), 2)) << n;
            ++k;
        }
    }
}

}  // namespace
}  // namespace Tessaryn::TestKit
