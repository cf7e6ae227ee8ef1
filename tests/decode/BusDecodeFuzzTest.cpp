// Random and adversarial signals and settings for the bus decoders: real traffic cut and
// corrupted at random places, noise, glitch trains and absurd rates. Nothing may crash,
// hang or give output out of proportion to the input.
#include "BusEncoders.h"
#include "BusHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace Tessaryn::TestKit {
namespace {

constexpr int32_t kBusProtocols[] = {SERIAL_PROTOCOL_CAN_HIGH, SERIAL_PROTOCOL_CAN_LOW, SERIAL_PROTOCOL_LIN,
                                     SERIAL_PROTOCOL_FLEXRAY,  SERIAL_PROTOCOL_ARINC429, SERIAL_PROTOCOL_USB,
                                     SERIAL_PROTOCOL_DMX512,   SERIAL_PROTOCOL_DCC};

std::size_t OutputBytes(const DecodedPacketMap& m)
{
    std::size_t n = 0;
    for (const auto& [k, fields] : m) {
        for (const auto& f : fields) {
            n += f.name.size() + f.bitText.size() + f.invertedText.size() + f.hexText.size();
        }
    }
    return n;
}

// Every bus protocol on channels 0 and 1, with the given rates and a threshold that splits
// the test levels (and -5/5 for the three-level line).
void RunAll(const Lines& lines, int32_t sampleRate, int32_t bitRate, uint8_t hysteresis, std::size_t samples)
{
    DecodeChannelConfig cfg;
    cfg.enabled = 1;
    DecodeProtocolSettings& s = cfg.settings;
    s.canHigh = {0, bitRate, 1.65f, hysteresis, {}, 1.0f, 1};
    s.canLow = {0, bitRate, 1.65f, hysteresis, {}, 1.0f, 1};
    s.lin.bitRate = s.flexRay.bitRate = s.usb.bitRate = s.dmx512.bitRate = bitRate;
    s.lin.threshold1 = s.flexRay.threshold1 = s.dmx512.threshold1 = s.dcc.line.threshold1 = 1.65f;
    s.lin.useThreshold2 = s.flexRay.useThreshold2 = s.dmx512.useThreshold2 = hysteresis;
    s.lin.threshold2 = s.flexRay.threshold2 = s.dmx512.threshold2 = 1.0f;
    s.usb.lineA = {0, 1.65f, hysteresis, {}, 1.0f};
    s.usb.lineB = {1, 1.65f, hysteresis, {}, 1.0f};
    s.arinc429.line = {0, -1.0f, 1, {}, 1.0f};
    for (int32_t protocol : kBusProtocols) {
        cfg.protocolId = protocol;
        const DecodedPacketMap out = RunBusConfig(lines, sampleRate, cfg);
        EXPECT_LE(out.size(), samples + 1) << protocol;
        EXPECT_LE(OutputBytes(out), 300 * samples + 4096) << protocol;
    }
}

// A few packets of every bus protocol's traffic on one track pair, so that each decoder
// meets a mix of its own and other protocols' frames.
std::pair<LevelTrack, LevelTrack> MixedTraffic(std::mt19937& rng)
{
    switch (rng() % 6) {
    case 0: {
        std::vector<CanFrame> f(3);
        for (auto& x : f) {
            x.id = rng() & 0x7FF;
            x.data.assign(rng() % 9, static_cast<uint8_t>(rng()));
        }
        return {EncodeCan(500e3, rng() % 2 == 0, f, {1, 2, 3}).line, LevelTrack(false)};
    }
    case 1:
        return {EncodeLin(19200, {{static_cast<uint8_t>(rng() & 0x3F), {1, 2}, true, 13}}).line, LevelTrack(false)};
    case 2: {
        FlexRayFrame f;
        f.payload.assign(4, 0x5A);
        return {EncodeFlexRay(10e6, {f, f}).line, LevelTrack(false)};
    }
    case 3:
        return {EncodeDmx({{0, {1, 2, 3, 4}, 100, 8}}).line, LevelTrack(false)};
    case 4:
        return {EncodeDcc({{14, 3, {1, 2}}}).line, LevelTrack(false)};
    default: {
        const UsbSignal u = EncodeUsb(12e6, false, {{0xC3, 0, 0, 0, {0xFF, 0xFF}}, {0xD2, 0, 0, 0, {}}}, {2.5, 4});
        return {u.dPlus, u.dMinus};
    }
    }
}

TEST(BusDecodeFuzz, CorruptedTrafficNoiseAndGlitches)
{
    std::mt19937 rng(91);
    const double sampleRates[] = {100e3, 1e6, 4e6, 96e6};
    for (int iter = 0; iter < 60; ++iter) {
        auto [a, b] = MixedTraffic(rng);
        RenderOptions r = RenderAt(sampleRates[rng() % std::size(sampleRates)]);
        r.noiseRms = (rng() % 3) * 0.4;
        r.seed = static_cast<uint32_t>(iter);
        const double end = std::max(a.End(), b.End());
        for (int g = 0; g < 20; ++g) {
            a.AddGlitch(end * (rng() % 1000) / 1000.0, 1.0 / r.sampleRate);
        }
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(end * r.sampleRate) + 1, 400000);
        Lines lines;
        lines.ch[0] = Render(a, r, n);
        lines.ch[1] = Render(b, r, n);
        // Cut at a random place, and now and then make the second line shorter.
        const auto cut = static_cast<std::size_t>(rng() % (lines.ch[0].size() + 1));
        lines.ch[0].resize(cut);
        lines.ch[1].resize(rng() % 4 == 0 ? cut / 2 : cut);
        const int32_t bitRates[] = {9600, 250000, 500000, 12000000, static_cast<int32_t>(r.sampleRate)};
        RunAll(lines, static_cast<int32_t>(r.sampleRate), bitRates[rng() % std::size(bitRates)],
               static_cast<uint8_t>(rng() % 2), cut);
    }
}

TEST(BusDecodeFuzz, AdversarialSignalsAndRates)
{
    std::mt19937 rng(5);
    const std::size_t n = 40000;
    std::vector<std::vector<float>> signals;
    signals.emplace_back(n, 0.0f);  // a break that never ends
    signals.emplace_back(n, 3.3f);  // idle
    std::vector<float> toggle(n);
    for (std::size_t i = 0; i < n; ++i) {
        toggle[i] = i % 2 ? 3.3f : 0.0f;  // a change on every sample
    }
    signals.push_back(toggle);
    std::vector<float> noise(n);
    for (auto& v : noise) {
        v = std::uniform_real_distribution<float>(-12.0f, 12.0f)(rng);
    }
    signals.push_back(noise);
    std::vector<float> special(n);
    for (auto& v : special) {
        const float s[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3.0f, 3.3f};
        v = s[rng() % 4];
    }
    signals.push_back(special);
    for (const auto& sig : signals) {
        for (int32_t rate : {-1, 0, 1, 1000, 1000000, 100000000, std::numeric_limits<int32_t>::max()}) {
            for (int32_t bitRate : {std::numeric_limits<int32_t>::min(), 0, 1, 250000, 12000000,
                                    std::numeric_limits<int32_t>::max()}) {
                Lines lines;
                lines.ch[0] = sig;
                lines.ch[1] = signals[1];
                RunAll(lines, rate, bitRate, static_cast<uint8_t>(bitRate & 1), n);
            }
        }
    }
    // Empty and one-sample captures.
    for (std::size_t len : {1u, 2u, 3u}) {
        Lines lines;
        lines.ch[0].assign(len, 3.3f);
        lines.ch[1].assign(len, 0.0f);
        RunAll(lines, 1000000, 250000, 0, len);
    }
}

}  // namespace
}  // namespace Tessaryn::TestKit
