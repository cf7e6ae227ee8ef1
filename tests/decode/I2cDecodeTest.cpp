// I2C decoder against the encoder's oracle.
#include "DecodeHarness.h"
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <limits>

namespace Tessaryn::TestKit {
namespace {

I2cDecodeSettings SettingsFor(float threshold)
{
    I2cDecodeSettings s;
    s.data = {0, threshold, 0, {}, 0.0f};
    s.clock = {1, threshold, 0, {}, 0.0f};
    return s;
}

Lines RenderI2c(const I2cSignal& sig, const RenderOptions& r)
{
    return RenderLines({&sig.sda, &sig.scl}, r);
}

std::string AckText(bool nack)
{
    return nack ? "1" : "0";
}

// The fields the decoder should produce for one transfer.
std::vector<DecodedField> Expected(const I2cTransfer& t)
{
    std::vector<DecodedField> out;
    for (const I2cSegment& g : t.segments) {
        out.push_back({"S", "dec", "dec", "dec"});
        out.push_back({"addr", ValueToBitText(g.address, 7), ValueToBitText(~g.address, 7), IntToHexText(g.address)});
        const std::string rw = g.read ? "1" : "0";
        out.push_back({"r/w", rw, InvertBits(rw), rw});
        out.push_back({"ack", AckText(g.addressNack), InvertBits(AckText(g.addressNack)), AckText(g.addressNack)});
        if (!g.bytes.empty()) {
            DecodedField d{"[data][ack]", "", "", ""};
            for (std::size_t k = 0; k < g.bytes.size(); ++k) {
                const std::string a = AckText(k < g.nacks.size() && g.nacks[k]);
                d.bitText += "[" + ValueToBitText(g.bytes[k], 8) + "][" + a + "]";
                d.invertedText += "[" + InvertBits(ValueToBitText(g.bytes[k], 8)) + "][" + InvertBits(a) + "]";
                d.hexText += "[" + IntToHexText(g.bytes[k]) + "][" + a + "]";
            }
            out.push_back(d);
        }
    }
    out.push_back({"P", "asc", "asc", "asc"});
    return out;
}

void ExpectTransfers(const DecodedPacketMap& got, const I2cSignal& sig, double clockHz)
{
    ASSERT_EQ(got.size(), sig.sent.size());
    int n = 1;
    for (const auto& [num, p] : got) {
        const I2cSent& s = sig.sent[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(num, n++);
        const auto want = Expected(s.transfer);
        ASSERT_EQ(p.size(), want.size() + 2);
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(p[i], want[i]) << "packet " << num << " field " << i;
        }
        EXPECT_NEAR(ParseTimeText(p[want.size()].hexText), s.startTime, 0.25 / clockHz);
        EXPECT_NEAR(ParseTimeText(p[want.size() + 1].hexText), s.stopTime, 0.25 / clockHz);
    }
}

const std::vector<I2cTransfer> kTraffic = {
    {{{0x50, false, false, {0x00}, {}}}},
    {{{0x3C, false, false, {0x12, 0xA5}, {false, true}}}},
    {{{0x68, false, false, {0x75}, {}}, {0x68, true, false, {0x71, 0xFF, 0x00}, {false, false, true}}}},
    {{{0x7F, true, true, {}, {}}}},
};

TEST(I2cDecode, MatchesEncoderAcrossRatesAndImpairments)
{
    struct Case {
        const char* name;
        double rate, clock, slope, noise;
    } cases[] = {
        {"100 kHz at 2 MS/s", 2e6, 100e3, 0, 0},
        {"400 kHz at 10 MS/s with slopes", 10e6, 400e3, 100e-9, 0},
        {"1 MHz at 50 MS/s, slopes and noise", 50e6, 1e6, 30e-9, 0.08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderOptions r = RenderAt(c.rate, c.slope, c.noise);
        const I2cSignal sig = EncodeI2c(c.clock, kTraffic);
        ExpectTransfers(RunI2c(RenderI2c(sig, r), static_cast<int32_t>(c.rate), SettingsFor(MidThreshold(r))),
                        sig, c.clock);
    }
}

TEST(I2cDecode, StartAfterAStopWithTheDataChangeOnTheClockFallSample)
{
    // A real-time clock read over and over at 200 kHz: register pointer, repeated START,
    // seven time registers. SCL stays high from each STOP to the next START, and the
    // first address bit (1 for 0x68) changes SDA on the very sample where SCL falls. That
    // change belongs to the clock's low time: the START before it must be found.
    std::vector<I2cTransfer> reads;
    for (uint8_t k = 0; k < 7; ++k) {
        reads.push_back({{{0x68, false, false, {0x00}, {}},
                          {0x68, true, false, {0x10, static_cast<uint8_t>(0x20 + k), 0x09, 0x04, 0x17, 0x12, 0x26},
                           {false, false, false, false, false, false, true}}}});
    }
    const I2cSignal sig = EncodeI2c(200e3, reads, 2, 0.0);
    for (const double rate : {2e6, 4e6, 5e6}) {
        SCOPED_TRACE(rate);
        const RenderOptions r = RenderAt(rate);
        ExpectTransfers(RunI2c(RenderI2c(sig, r), static_cast<int32_t>(rate), SettingsFor(MidThreshold(r))), sig, 200e3);
    }
}

TEST(I2cDecode, TransferCutByTheCaptureEndIsNotOutput)
{
    RenderOptions r;
    r.sampleRate = 2e6;
    I2cSignal sig = EncodeI2c(100e3, {kTraffic[0], {{{0x22, false, false, {1, 2, 3}, {}}}, false}});
    const auto got = RunI2c(RenderI2c(sig, r), 2000000, SettingsFor(MidThreshold(r)));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.begin()->second[1].hexText, "50");
}

TEST(I2cDecode, SdaChangeWhileSclHighDropsTheTransferAndSkipsItsNumber)
{
    RenderOptions r;
    r.sampleRate = 2e6;
    I2cSignal sig = EncodeI2c(100e3, {kTraffic[1], kTraffic[0]});
    // A glitch on SDA in the middle of the first data byte's third clock high time.
    const double T = 1.0 / 100e3;
    const double thirdBitHigh = sig.sent[0].startTime + 0.25 * T + 9 * T + 2 * T + 0.5 * T + 0.25 * T;
    sig.sda.AddGlitch(thirdBitHigh, 2e-6);
    const auto got = RunI2c(RenderI2c(sig, r), 2000000, SettingsFor(MidThreshold(r)));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.begin()->first, 2);
    EXPECT_EQ(got.begin()->second[1].hexText, "50");
}

// Hand-drawn SCL/SDA lines at 1 GS/s: one character of a pattern is 10 samples. The
// sample values of each level are chosen by the test.
struct DrawnLines {
    float sclHigh = 1.0f, sclLow = 0.0f, sdaHigh = 1.0f, sdaLow = 0.0f;
    std::vector<float> scl, sda;

    void Put(const char* c, const char* d)
    {
        for (; *c; ++c, ++d) {
            for (int k = 0; k < 10; ++k) {  // 10 ns per character
                scl.push_back(*c == '1' ? sclHigh : sclLow);
                sda.push_back(*d == '1' ? sdaHigh : sdaLow);
            }
        }
    }
    // Eight data bits and the acknowledge bit.
    void Byte(uint8_t b, bool nack)
    {
        for (int i = 7; i >= -1; --i) {
            const bool bit = i >= 0 ? (b >> i) & 1 : nack;
            Put("0011110", bit ? "1111111" : "0000000");
        }
    }
    Lines ToLines() const
    {
        Lines l;
        l.ch[0] = sda;
        l.ch[1] = scl;
        return l;
    }
};

TEST(I2cDecode, SclHighBetweenStopAndStart)
{
    // STOP then START inside one SCL high time: both transfers, each with its own start.
    DrawnLines w;
    auto put = [&](const char* c, const char* d) { w.Put(c, d); };
    auto byte = [&](uint8_t b, bool nack) { w.Byte(b, nack); };
    put("111111", "111000");  // START
    put("0", "0");
    byte(0xA0, false);
    put("0111111111111", "0000011110000");  // STOP then START while SCL stays high
    put("0", "0");
    byte(0xA2, false);
    put("0111111", "0000111");  // STOP
    put("11", "11");
    const auto got = RunI2c(w.ToLines(), 1000000000, SettingsFor(0.5f));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.at(1)[1].hexText, "50");
    EXPECT_EQ(got.at(2)[1].hexText, "51");
    EXPECT_EQ(got.at(1)[5].hexText, "31ns");  // SDA falls at sample 30
    EXPECT_NE(got.at(2)[5].hexText, got.at(1)[5].hexText);
}

TEST(I2cDecode, SameTransferWhereverItsEdgesFallInTheCapture)
{
    // The lines are read in blocks of samples: a transfer moved by 0-63 samples, in captures
    // of every length modulo 64, must decode alike. Low SCL samples are NaN and high SDA
    // samples sit exactly at the threshold: NaN counts as low, the threshold as high.
    const float kNan = std::numeric_limits<float>::quiet_NaN();
    for (int lead = 0; lead < 64; ++lead) {
        SCOPED_TRACE(lead);
        DrawnLines w{1.0f, kNan, 0.5f, 0.0f, std::vector<float>(static_cast<std::size_t>(lead), 1.0f),
                     std::vector<float>(static_cast<std::size_t>(lead), 0.5f)};
        w.Put("111111", "111000");  // START
        w.Put("0", "0");
        w.Byte(0xA0, false);
        w.Byte(0x3C, false);
        w.Put("0111111", "0000111");  // STOP
        w.Put("1", "1");
        const auto got = RunI2c(w.ToLines(), 1000000000, SettingsFor(0.5f));
        ASSERT_EQ(got.size(), 1u);
        const auto& p = got.at(1);
        ASSERT_EQ(p.size(), 8u);
        EXPECT_EQ(p[1].hexText, "50");
        EXPECT_EQ(p[4].bitText, "[00111100][0]");
        EXPECT_EQ(p[6].hexText, std::to_string(lead + 31) + "ns");  // SDA falls at sample lead + 30
        const int stopAt = lead + 70 + 2 * 9 * 70 + 40;         // SDA rises in the STOP's SCL high time
        EXPECT_EQ(p[7].hexText, std::to_string(stopAt + 1) + "ns");
    }
}

}  // namespace
}  // namespace Tessaryn::TestKit
