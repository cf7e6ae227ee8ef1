/*
 * Checks the simulated instrument's signal source and the reader of its configuration. The UART,
 * SPI and I2C tests act as receivers: they sample the lines at chosen times and rebuild the bits,
 * so a wrong edge or bit order shows up as wrong data. Each bus line has its own generator built
 * from the same spec, and the lines agree only because they are asked about the same instant. The
 * block tests hold FillCodes against ValueAt, then against itself cut into pieces. The tests share
 * no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "simulator/InstrumentConfig.h"
#include "simulator/SignalGenerator.h"

using namespace Tessaryn::Simulator;

namespace {

// Fields not set here keep their SignalSpec defaults, so a test that depends on one, such as the
// I2C address, must set it before building the generator.
SignalSpec Serial(SignalKind kind, double bitRate, std::vector<uint8_t> payload)
{
    SignalSpec s;
    s.kind = kind;
    s.bitRate = bitRate;
    s.payload = std::move(payload);
    return s;
}

} // namespace

TEST(SignalGenerator, AnalogueShapes)
{
    SignalSpec s;
    s.amplitude = 2.0;
    s.offset = 0.5;
    s.frequency = 100.0;
    EXPECT_NEAR(SignalGenerator(s).ValueAt(0.0025), 2.5, 1e-9); // sine peak at a quarter period
    // At 100 Hz the period is 10 ms, so a duty of 0.25 keeps the square high for the first 2.5 ms:
    // 2 ms reads 0.5 + 2.0 = 2.5 and 3 ms reads 0.5 - 2.0 = -1.5.
    s.kind = SignalKind::Square;
    s.duty = 0.25;
    EXPECT_DOUBLE_EQ(SignalGenerator(s).ValueAt(0.002), 2.5);
    EXPECT_DOUBLE_EQ(SignalGenerator(s).ValueAt(0.003), -1.5);
    // The triangle starts at its trough, unlike the sine, and peaks at half the period, 5 ms.
    s.kind = SignalKind::Triangle;
    EXPECT_DOUBLE_EQ(SignalGenerator(s).ValueAt(0.0), -1.5);
    EXPECT_DOUBLE_EQ(SignalGenerator(s).ValueAt(0.005), 2.5);
    // A constant level is the offset alone; the amplitude of 2.0 still set in the spec must not
    // count.
    s.kind = SignalKind::Dc;
    EXPECT_DOUBLE_EQ(SignalGenerator(s).ValueAt(1.0), 0.5);
}

TEST(SignalGenerator, NoiseIsReproducibleFromTheSeed)
{
    SignalSpec s;
    s.kind = SignalKind::Noise;
    s.amplitude = 1.0;
    s.seed = 42;
    SignalGenerator a(s), b(s);
    // a and b must keep seed 42 although the spec they were built from changes here; otherwise c
    // would match them and differ would stay 0.
    s.seed = 43;
    SignalGenerator c(s);
    double sum = 0, sumSq = 0;
    int differ = 0;
    for (int i = 0; i < 20000; ++i) {
        const double t = i * 1e-6;
        EXPECT_EQ(a.ValueAt(t), b.ValueAt(t));
        differ += a.ValueAt(t) != c.ValueAt(t);
        sum += a.ValueAt(t);
        sumSq += a.ValueAt(t) * a.ValueAt(t);
    }
    // Two seeds may give equal values now and then, so up to 99 coincidences in 20000 are
    // tolerated.
    EXPECT_GT(differ, 19900);
    // The mean of 20000 independent values of RMS 1 strays by about 1/sqrt(20000) = 0.007, so 0.05
    // leaves a wide margin. The next check fixes the meaning of amplitude for noise: it is the RMS
    // value, not the peak.
    EXPECT_NEAR(sum / 20000, 0.0, 0.05);
    EXPECT_NEAR(std::sqrt(sumSq / 20000), 1.0, 0.05);
}

TEST(SignalGenerator, UartSendsStartDataStopLsbFirst)
{
    SignalGenerator g(Serial(SignalKind::Uart, 1000.0, {0x48}));
    std::vector<int> bits;
    // The half-bit offset reads each bit at its centre, away from the edges where rounding of the
    // time could pick the neighbouring bit.
    for (int i = 0; i < 12; ++i) bits.push_back(g.LineLevelAt((i + 0.5) / 1000.0));
    // start, 0x48 = 0001 0010 LSB first, stop, idle
    EXPECT_EQ(bits, (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(g.ValueAt(0.5e-3), 0.0);
    EXPECT_DOUBLE_EQ(g.ValueAt(10.5e-3), 3.3);
}

TEST(SignalGenerator, SpiLinesAgreeOnEveryRisingClockEdge)
{
    const std::vector<uint8_t> payload = {0xA5, 0x3C};
    SignalGenerator clk(Serial(SignalKind::SpiClock, 1e6, payload));
    SignalGenerator data(Serial(SignalKind::SpiData, 1e6, payload));
    SignalGenerator select(Serial(SignalKind::SpiSelect, 1e6, payload));
    std::vector<uint8_t> bytes;
    unsigned current = 0;
    int count = 0;
    int previous = 0;
    // A twentieth of the 1 us bit time, fine enough to see both clock levels and to read the data
    // just after the edge.
    const double step = 0.05e-6;
    for (double t = 0; t < clk.MessagePeriod(); t += step) {
        const int c = clk.LineLevelAt(t);
        // Starting previous at 0 assumes a clock that idles low; one that began high would count
        // as an edge at time zero and shift every byte by a bit.
        if (c == 1 && previous == 0) {
            EXPECT_EQ(select.LineLevelAt(t), 0);
            // Bits arrive most significant first. current is never cleared: after 16 edges it
            // holds 0xA53C, and the cast to uint8_t keeps only the newest eight bits, 0x3C.
            current = (current << 1) | static_cast<unsigned>(data.LineLevelAt(t));
            if (++count % 8 == 0) bytes.push_back(static_cast<uint8_t>(current));
        }
        previous = c;
    }
    EXPECT_EQ(bytes, payload);
}

TEST(SignalGenerator, I2cFramesAStartAddressDataAndStop)
{
    SignalSpec s = Serial(SignalKind::I2cScl, 100e3, {0x5A});
    s.address = 0x3C;
    SignalGenerator scl(s);
    s.kind = SignalKind::I2cSda;
    SignalGenerator sda(s);
    int starts = 0, stops = 0;
    std::vector<int> sampled;
    // Both lines idle high, so the first step must not look like an edge.
    int pc = 1, pd = 1;
    for (double t = 0; t < scl.MessagePeriod(); t += 0.5e-6) {
        const int c = scl.LineLevelAt(t), d = sda.LineLevelAt(t);
        // Data may change only while the clock is low. A change with the clock high on both steps
        // is a condition: falling is a start, rising a stop.
        if (c == 1 && pc == 1 && d != pd) (d == 0 ? starts : stops)++;
        if (c == 1 && pc == 0) sampled.push_back(d);
        pc = c;
        pd = d;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    // An assertion rather than an expectation, because the fixed indexes below would run past a
    // shorter vector.
    ASSERT_EQ(sampled.size(), 19u); // two bytes with their ACKs, then the stop's clock
    unsigned address = 0, data = 0;
    for (int i = 0; i < 8; ++i) address = (address << 1) | static_cast<unsigned>(sampled[static_cast<size_t>(i)]);
    for (int i = 9; i < 17; ++i) data = (data << 1) | static_cast<unsigned>(sampled[static_cast<size_t>(i)]);
    // The seven address bits sit above the read/write bit, which is 0 for a write: 0x3C becomes
    // 0x78. Index 8 is the acknowledge, pulled low, so the data byte starts at index 9.
    EXPECT_EQ(address, 0x3Cu << 1);
    EXPECT_EQ(sampled[8], 0);
    EXPECT_EQ(data, 0x5Au);
}

TEST(SignalGenerator, CanFrameIsStuffedAndCarriesAValidCrc)
{
    const std::vector<uint8_t> data = {0x00, 0x00, 0xFF};
    const auto bits = CanFrameBits(0x000, data);
    // Unstuff the part up to the CRC delimiter and check its structure.
    const size_t tail = 13; // CRC delimiter, ACK, ACK delimiter, EOF, intermission
    std::vector<uint8_t> raw;
    int run = 0;
    // 2 equals no bit value, so the first bit always starts a run of one.
    uint8_t last = 2;
    bool skip = false;
    for (size_t i = 0; i + tail < bits.size(); ++i) {
        if (skip) {
            EXPECT_NE(bits[i], last) << "stuff bit at " << i;
            skip = false;
            // A stuff bit is left out of raw but still counts as the first bit of the next run.
            run = 1;
            last = bits[i];
            continue;
        }
        raw.push_back(bits[i]);
        run = bits[i] == last ? run + 1 : 1;
        last = bits[i];
        EXPECT_LE(run, 5);
        // After five equal bits the next one must be a stuff bit. The zero identifier and zero
        // data bytes make long runs that force this.
        skip = run == 5;
    }
    // Start of frame, identifier, three control flags, length code, three data bytes and CRC: 58
    // bits once unstuffed.
    ASSERT_EQ(raw.size(), 1u + 11 + 3 + 4 + 24 + 15);
    EXPECT_EQ(CanCrc15(raw), 0); // a message followed by its CRC leaves no remainder
    EXPECT_EQ(bits[bits.size() - tail + 1], 0); // acknowledged
    SignalSpec s = Serial(SignalKind::CanLow, 500e3, data);
    EXPECT_DOUBLE_EQ(SignalGenerator(s).ValueAt(0.5e-6), 1.5); // dominant start of frame
}

TEST(InstrumentConfig, ParsesIniAndReportsBadLines)
{
    InstrumentConfig c;
    std::string error;
    const char* text =
        "[Instrument]\nPacing=wallclock\nFirmwareVersion=0a0b0c0d\n"
        "[ChannelB]\nSignal=uart\nText=Hi\nBitRate=115200\nProbe=10\n"
        "[ChannelD]\nSignal=spi-data\nPayload=01 0xFF\nAmplitude=abc\n";
    EXPECT_FALSE(ParseInstrumentConfig(text, c, &error));
    // The bad value is on the twelfth line, counting section headers. It is placed last, and the
    // checks below show that the settings before it are kept and the amplitude stays at its
    // default of 1.0.
    EXPECT_EQ(error, "line 12: Amplitude=abc: not a number");
    EXPECT_EQ(c.pacing, Pacing::WallClock);
    // The version is written as one hexadecimal number but stored lowest byte first, hence the
    // reversed order.
    EXPECT_EQ(c.firmwareVersion, (std::array<uint8_t, 4>{0x0d, 0x0c, 0x0b, 0x0a}));
    EXPECT_EQ(c.channels[1].signal.kind, SignalKind::Uart);
    EXPECT_EQ(c.channels[1].signal.payload, (std::vector<uint8_t>{'H', 'i'}));
    EXPECT_DOUBLE_EQ(c.channels[1].signal.bitRate, 115200.0);
    EXPECT_DOUBLE_EQ(c.channels[1].probeFactor, 10.0);
    EXPECT_EQ(c.channels[3].signal.kind, SignalKind::SpiData);
    EXPECT_EQ(c.channels[3].signal.payload, (std::vector<uint8_t>{0x01, 0xFF}));
    EXPECT_DOUBLE_EQ(c.channels[3].signal.amplitude, 1.0);
    EXPECT_FALSE(LoadInstrumentConfig("/nonexistent/sim.ini", c, &error));
}

TEST(InstrumentConfig, TheShippedExampleParses)
{
    InstrumentConfig c;
    std::string error;
    EXPECT_TRUE(LoadInstrumentConfig(TESSARYN_SOURCE_DIR "/simulator/simulator-example.ini", c, &error)) << error;
    EXPECT_EQ(c.channels[3].signal.kind, SignalKind::CanHigh);
    EXPECT_EQ(c.channels[3].signal.address, 0x123);
    // The version the program's own cfg.ini expects, so the example connects.
    EXPECT_EQ(c.firmwareVersion, (std::array<uint8_t, 4>{4, 3, 2, 1}));
}

// The block generator must give the very codes of converting ValueAt sample by sample: the
// trigger search and the record read both use it, and tests elsewhere compare against ValueAt.
// Each build of it that this processor runs is checked, not only the one it picks.
TEST(SignalGenerator, BlockCodesEqualSampleBySampleCodes)
{
    const auto with = [](SignalKind kind, auto change) {
        SignalSpec s;
        s.kind = kind;
        change(s);
        return s;
    };
    const auto none = [](SignalSpec&) {};
    const std::vector<SignalSpec> specs = {
        with(SignalKind::Sine, [](SignalSpec& s) { s.noise = 0.005; }),
        with(SignalKind::Sine, [](SignalSpec& s) { s.amplitude = 9.0; s.phaseDegrees = 33.0; s.offset = -0.4; }),
        with(SignalKind::Sine, [](SignalSpec& s) { s.amplitudes = {1.0, 2.0, 0.5}; s.noise = 0.02; }),
        with(SignalKind::Square, [](SignalSpec& s) { s.duty = 0.3; s.frequency = 12345.0; s.noise = 0.01; }),
        with(SignalKind::Square, [](SignalSpec& s) { s.duties = {0.2, 0.7}; }),
        with(SignalKind::Triangle, [](SignalSpec& s) { s.frequency = 2000.0; s.noise = 0.01; s.seed = 7; }),
        with(SignalKind::Noise, [](SignalSpec& s) { s.amplitude = 0.3; s.offset = 0.1; }),
        with(SignalKind::Dc, [](SignalSpec& s) { s.offset = 0.7; s.noise = 0.05; }),
        with(SignalKind::Off, [](SignalSpec& s) { s.noise = 0.05; }),
        with(SignalKind::Uart, [](SignalSpec& s) { s.payload = {'H', 'e', 'l', 'l', 'o'}; }),
        with(SignalKind::Uart, [](SignalSpec& s) { s.bitRate = 3e6; s.noise = 0.02; }), // ticks shorter than samples
        with(SignalKind::SpiClock, none),
        with(SignalKind::CanHigh, [](SignalSpec& s) { s.bitRate = 500e3; s.noise = 0.01; }),
        with(SignalKind::I2cSda, [](SignalSpec& s) { s.bitRate = 100e3; }),
    };
    // Sample i lies at start + (first + i) * dt. In the third window first = 123456789 at 2 ns
    // adds 0.246913578 s to the start of 0.25 s.
    struct Window {
        double start, dt;
        long long first;
        int count;
        double countsPerVolt;
    };
    const Window windows[] = {
        {0.0, 5e-8, 0, 3000, 409.6},               // 20 MS/s from time zero, a partial last chunk
        {12.345678901, 1e-6 / 3.0, 777, 5000, 1000.0}, // odd start and step, large counts clip
        {0.25, 2e-9, 123456789, 700, 80.0},
        {3.5e4, 1e-7, 5, 600, 409.6},              // times past the exact-conversion range
    };
    EXPECT_TRUE(SignalGenerator::Runs(SignalGenerator::BestCodeKernel()));
    for (const CodeKernel kernel : {CodeKernel::Portable, CodeKernel::Avx2}) {
        const char* name = kernel == CodeKernel::Avx2 ? "AVX2" : "portable";
        // A processor without the instructions skips that build with a note, so a pass there says
        // nothing about it.
        if (!SignalGenerator::Runs(kernel)) {
            std::cout << "[ NOTE     ] this processor does not run the " << name << " build\n";
            continue;
        }
        for (size_t n = 0; n < specs.size(); ++n) {
            const SignalGenerator g(specs[n]);
            for (const Window& w : windows) {
                std::vector<int16_t> block(static_cast<size_t>(w.count));
                g.FillCodes(w.start, w.dt, w.first, w.count, w.countsPerVolt, -2048, 2047, block.data(), kernel);
                int mismatches = 0;
                for (int i = 0; i < w.count; ++i) {
                    // The time is computed from the index for each sample; adding dt repeatedly
                    // would gather rounding errors and could change codes near a rounding
                    // boundary.
                    const double v = g.ValueAt(w.start + static_cast<double>(w.first + i) * w.dt);
                    // Clamping comes before the cast, since a value such as 8.6 V * 409.6 =
                    // 3522.56 must give 2047.
                    const auto expected =
                        static_cast<int16_t>(std::clamp(std::round(v * w.countsPerVolt), -2048.0, 2047.0));
                    mismatches += block[static_cast<size_t>(i)] != expected;
                }
                EXPECT_EQ(mismatches, 0) << name << " build, signal " << n << " from " << w.start;
            }
        }
    }
}

// A record made in pieces, however it is cut (threads, blocks of a read, the trigger search's
// blocks), holds the same codes as made at once.
TEST(SignalGenerator, ARecordCutAnywhereHoldsTheSameCodes)
{
    SignalSpec noisySine;
    noisySine.noise = 0.005;
    noisySine.frequency = 12345.0;
    const SignalGenerator g(noisySine);
    constexpr long long kFirst = 1000003;
    constexpr int kCount = 5000;
    std::vector<int16_t> whole(kCount), pieces(kCount);
    g.FillCodes(0.5, 5e-8, kFirst, kCount, 409.6, -2048, 2047, whole.data());
    for (const int cut : {1, 255, 256, 257, 1000, 4096}) {
        for (int done = 0; done < kCount; done += cut) {
            const int n = std::min(cut, kCount - done);
            // Only the first index moves; start and dt stay the same, so each sample keeps the
            // same time in every cut. With a cut of 4096 the second piece holds the remaining 904
            // samples.
            g.FillCodes(0.5, 5e-8, kFirst + done, n, 409.6, -2048, 2047, pieces.data() + done);
        }
        EXPECT_EQ(pieces, whole) << "cut every " << cut << " samples";
    }
}
