// Random and adversarial signals and settings for every decoder: nothing may crash, hang or
// produce output out of proportion to the input.
#include "decode/ProtocolRunners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace Tessaryn {
namespace {

// Kinds 0 to 4 select a waveform and every other value gives the non-finite mix, so callers draw
// the kind with rng() % 6. With n of 0 the result is an empty vector.
std::vector<float> RandomSignal(std::mt19937& rng, int kind, std::size_t n)
{
    std::vector<float> v(n);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    std::uniform_int_distribution<int> period(1, 64);
    // The period is drawn even for kinds that do not use it, before the samples take their own
    // numbers from the shared generator.
    const int p = period(rng);
    for (std::size_t i = 0; i < n; ++i) {
        switch (kind) {
        case 0: v[i] = u(rng); break;                                   // white noise
        case 1: v[i] = 1.0f; break;                                     // constant
        // p is the length of one level, not of a full cycle: with p = 3, samples 0 to 2 are low, 3
        // to 5 high and 6 to 8 low again.
        case 2: v[i] = (i / static_cast<std::size_t>(p)) % 2 ? 3.3f : 0.0f; break;  // square
        case 3: v[i] = (rng() % 97 == 0) ? 3.3f : 0.0f; break;          // one-sample glitches
        case 4: v[i] = i % 2 ? 3.3f : 0.0f; break;                      // toggling every sample
        default: {                                                      // non-finite values
            const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(), 0.0f, 3.3f};
            v[i] = specials[rng() % 5];
        }
        }
    }
    return v;
}

// Counts text bytes only, so a packet without fields adds nothing here. The number of packets
// therefore has its own bound in RunAllProtocols.
std::size_t OutputBytes(const DecodedPackets& m)
{
    std::size_t n = 0;
    for (const auto& [k, fields] : m) {
        for (const auto& f : fields) {
            n += f.name.size() + f.bitText.size() + f.invertedText.size() + f.hexText.size();
        }
    }
    return n;
}

// cfg is taken by value because the loop overwrites its protocolId; all other settings stay the
// same for each id. The ids run past both ends of 1 to 14, so unknown protocols are tried too. The
// runner's return value is ignored, since only the size of the output matters here.
void RunAllProtocols(DecodeChannelConfig cfg, const Decode::ChannelSource (&src)[4], int32_t rate,
                     std::size_t samples)
{
    for (int32_t protocol = -1; protocol <= 16; ++protocol) {
        cfg.protocolId = protocol;
        DecodedPackets out;
        RunProtocolDecoder(cfg, src, rate, out);
        // The extra one and the constant below leave room for very short captures: with 0 samples
        // the bounds are 1 packet and 4096 bytes, with 4000 samples 4001 packets and 804096 bytes.
        EXPECT_LE(out.size(), samples + 1) << protocol;
        EXPECT_LE(OutputBytes(out), 200 * samples + 4096) << protocol;
    }
}

TEST(DecodeFuzz, RandomSignalsAndRandomSettingsBytes)
{
    // A fixed seed lets a failing iteration be repeated.
    std::mt19937 rng(20261217);
    const int32_t rates[] = {-1, 0, 1, 7, 1000, 1000000, 80000000, std::numeric_limits<int32_t>::max()};
    for (int iter = 0; iter < 150; ++iter) {
        // All four lines share this length, which may be 0, because the clocked decoders refuse
        // lines of different length.
        const std::size_t n = rng() % 6000;
        std::vector<float> lines[4];
        Decode::ChannelSource src[4];
        for (int c = 0; c < 4; ++c) {
            lines[c] = RandomSignal(rng, static_cast<int>(rng() % 6), n);
            if (rng() % 8 != 0) {  // now and then a channel without data
                // The source only points into lines[c], so the vectors must live, unresized, until
                // RunAllProtocols returns.
                src[c] = Decode::ChannelSource{lines[c].data(), static_cast<int32_t>(n), 1, static_cast<int32_t>(n)};
            }
        }
        // Settings straight from random bytes, as a corrupt file would give them, with the
        // source channels pulled into range half of the time so that decoders run.
        DecodeChannelConfig cfg;
        // Writing through unsigned char is allowed for any object, but it also replaces whatever
        // the members held. The config must therefore stay plain data; a string or pointer-owning
        // member would be destroyed by this loop.
        auto* raw = reinterpret_cast<unsigned char*>(&cfg);
        for (std::size_t i = 0; i < sizeof cfg; ++i) {
            raw[i] = static_cast<unsigned char>(rng());
        }
        if (iter % 2 == 0) {
            DecodeProtocolSettings& s = cfg.settings;
            // Masking with 3 keeps the low two bits, so each channel lands on 0 to 3: 6 becomes 2
            // and -1 becomes 3.
            for (int32_t* ch : {&s.uart.sourceChannel, &s.spi.data.sourceChannel, &s.spi.clock.sourceChannel,
                                &s.spi.selectSourceChannel, &s.i2s.data.sourceChannel, &s.i2s.clock.sourceChannel,
                                &s.i2s.wordSelect.sourceChannel, &s.i2c.data.sourceChannel,
                                &s.i2c.clock.sourceChannel, &s.oneWire.line.sourceChannel}) {
                *ch &= 3;
            }
            // Thresholds become whole numbers from -1 to 5. The values 1, 2 and 3 lie between the
            // 0.0 and 3.3 levels of the square signals, so those signals give edges to decode.
            for (float* t : {&s.uart.threshold1, &s.spi.data.threshold1, &s.spi.clock.threshold1,
                             &s.spi.selectThreshold1, &s.i2s.data.threshold1, &s.i2s.clock.threshold1,
                             &s.i2s.wordSelect.threshold1, &s.i2c.data.threshold1, &s.i2c.clock.threshold1,
                             &s.oneWire.line.threshold1, &s.uart.threshold2, &s.oneWire.line.threshold2}) {
                *t = static_cast<float>(rng() % 7) - 1.0f;
            }
            // The range is -1000 to 1998999, so zero and negative rates stay possible but rare.
            s.uart.bitRate = static_cast<int32_t>(rng() % 2000000) - 1000;
        }
        RunAllProtocols(cfg, src, rates[rng() % std::size(rates)], n);
    }
}

// Each of the 5 lengths meets 6 bit rates, 5 sample rates and 18 protocol ids, 2700 runs in all.
TEST(DecodeFuzz, AdversarialRatesOnRealisticSettings)
{
    // Defaults with working thresholds; absurd sample and bit rates, tiny and empty captures.
    std::mt19937 rng(7);
    for (std::size_t n : {0u, 1u, 2u, 3u, 4000u}) {
        std::vector<float> lines[4];
        Decode::ChannelSource src[4];
        for (int c = 0; c < 4; ++c) {
            // Channel 0 carries rare one-sample glitches and the others square waves, made once
            // per length and reused for all rates.
            lines[c] = RandomSignal(rng, c == 0 ? 3 : 2, n);
            src[c] = Decode::ChannelSource{lines[c].data(), static_cast<int32_t>(n), 1, 0};
        }
        for (int32_t bitRate : {std::numeric_limits<int32_t>::min(), -9600, 0, 1, 9600, std::numeric_limits<int32_t>::max()}) {
            for (int32_t rate : {0, 1, 9600, 1000000, std::numeric_limits<int32_t>::max()}) {
                DecodeChannelConfig cfg;
                cfg.enabled = 1;
                cfg.settings.uart.threshold1 = 1.0f;
                cfg.settings.uart.bitRate = bitRate;
                // Ties the second threshold to the parity of the bit rate, so both settings occur
                // without another loop: 1 and the int32 maximum switch it on, the other four rates
                // leave it off.
                cfg.settings.uart.useThreshold2 = static_cast<uint8_t>(bitRate & 1);
                cfg.settings.oneWire.line.threshold1 = 1.0f;
                cfg.settings.spi.data.threshold1 = cfg.settings.spi.clock.threshold1 = cfg.settings.spi.selectThreshold1 = 1.0f;
                cfg.settings.i2c.data.threshold1 = cfg.settings.i2c.clock.threshold1 = 1.0f;
                cfg.settings.i2s.data.threshold1 = cfg.settings.i2s.clock.threshold1 = 1.0f;
                RunAllProtocols(cfg, src, rate, n);
            }
        }
    }
}

// Refusal is not an error return: the runner answers true and leaves the list empty.
TEST(DecodeFuzz, LinesOfDifferentLengthAreRefused)
{
    std::vector<float> a(100, 0.0f), b(99, 0.0f);
    Decode::ChannelSource src[4] = {{a.data(), 100, 1, 0}, {b.data(), 99, 1, 0}, {a.data(), 100, 1, 0}, {}};
    for (int32_t protocol : {SERIAL_PROTOCOL_SPI, SERIAL_PROTOCOL_I2S, SERIAL_PROTOCOL_I2C}) {
        DecodeChannelConfig cfg;
        cfg.protocolId = protocol;
        DecodedPackets out;
        // A packet from an earlier run is put in first, so the list is empty afterwards only if
        // the runner clears it.
        out.Add(5, {});
        EXPECT_TRUE(RunProtocolDecoder(cfg, src, 1000000, out));
        EXPECT_TRUE(out.empty()) << protocol;
    }
}

}  // namespace
}  // namespace Tessaryn
