#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceProtocol.h"
#include "platform/usb/UsbDevice.h"
#include "simulator/SimulatedInstrument.h"

using namespace Tessaryn;
using namespace Tessaryn::Device;
using namespace Tessaryn::Simulator;

namespace {

// Writes command frames and reads status blocks straight through the USB layer.
class Wire {
public:
    explicit Wire(std::shared_ptr<SimulatedInstrument> instrument)
    {
        registry.Add(std::make_shared<SimulatorBackend>(std::move(instrument)));
        device = std::make_unique<Usb::UsbDevice>(registry);
        EXPECT_TRUE(device->Open(0));
    }
    void Write(std::initializer_list<CommandFrame> frames)
    {
        std::vector<uint8_t> bytes;
        for (const CommandFrame& f : frames) {
            bytes.insert(bytes.end(), {0x55, 0xAA, static_cast<uint8_t>(f.reg), static_cast<uint8_t>(f.reg >> 8),
                                       static_cast<uint8_t>(f.value), static_cast<uint8_t>(f.value >> 8), 0xAA, 0x55});
        }
        Transfer(EP_COMMAND_OUT, bytes.data(), static_cast<int>(bytes.size()));
    }
    std::vector<uint8_t> Status()
    {
        std::vector<uint8_t> block(kStatusBlockBytes);
        Transfer(EP_STATUS_IN, block.data(), kStatusBlockBytes);
        return block;
    }
    int Transfer(uint8_t address, uint8_t* data, int length)
    {
        for (int i = 1; i < device->EndpointCount(); ++i) {
            Usb::UsbEndpoint* ep = device->EndpointAt(i);
            if (ep->Address() != address) continue;
            auto op = ep->BeginTransfer(data, length);
            if (!op) return -1;
            int moved = 0;
            return Usb::UsbEndpoint::FinishTransfer(*op, moved) ? moved : -1;
        }
        return -1;
    }

    // Polls the status block until the capture is ready, at most `polls` times.
    bool WaitReady(int polls)
    {
        for (int i = 0; i < polls; ++i) {
            if (Status()[STATUS_STATE] == DEVICE_STATE_READY) return true;
        }
        return false;
    }
    // The first `samples` samples of a channel's record (a multiple of 1024); empty when the
    // read fails.
    std::vector<int16_t> ReadChannel(int channel, int samples)
    {
        Write({{REG_READ_LENGTH, static_cast<uint16_t>(2 * samples / 1024)}, {REG_READ_CHANNEL, static_cast<uint16_t>(channel << 8)},
               {REG_READ_START, 1}});
        std::vector<uint8_t> bytes(2 * size_t(samples));
        if (Transfer(EP_DATA_IN, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) return {};
        std::vector<int16_t> out(static_cast<size_t>(samples));
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return out;
    }

    Usb::UsbBackendRegistry registry;
    std::unique_ptr<Usb::UsbDevice> device;
};

// Channel A: a sine with 10 mV of noise.
InstrumentConfig NoisySineOnA(double amplitude, double frequency)
{
    InstrumentConfig config;
    config.channels[0].signal.kind = SignalKind::Sine;
    config.channels[0].signal.amplitude = amplitude;
    config.channels[0].signal.frequency = frequency;
    config.channels[0].signal.noise = 0.01;
    return config;
}

} // namespace

TEST(SimulatedInstrument, CaptureCompletesAfterItsLatencyWhenFreeRunning)
{
    auto instrument = std::make_shared<SimulatedInstrument>();
    Wire wire(instrument);
    wire.Write({{REG_CHANNEL_MASK, 1}, {REG_CLOCK_DIVIDER_LOW, 1}, {REG_RECORD_BLOCKS, 4}, {REG_ARM, 1}});
    EXPECT_EQ(wire.Status()[STATUS_STATE], SimulatedInstrument::kStateBusy);
    EXPECT_EQ(wire.Status()[STATUS_STATE], DEVICE_STATE_READY);
    EXPECT_EQ(instrument->MalformedFrames(), 0);
}

TEST(SimulatedInstrument, WallClockPacingKeepsALongCaptureBusy)
{
    InstrumentConfig config;
    config.pacing = Pacing::WallClock;
    auto instrument = std::make_shared<SimulatedInstrument>(config);
    Wire wire(instrument);
    // 16384 blocks of 1024 samples at 1 MS/s: a capture of about 17 s.
    wire.Write({{REG_CHANNEL_MASK, 1}, {REG_CLOCK_DIVIDER_LOW, 80}, {REG_RECORD_BLOCKS, 16384}, {REG_ARM, 1}});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(wire.Status()[STATUS_STATE], SimulatedInstrument::kStateBusy);
    }
    wire.Write({{REG_READY_REQUEST, 1}});
    EXPECT_EQ(wire.Status()[STATUS_STATE], DEVICE_STATE_READY);
}

TEST(SimulatedInstrument, MalformedFramesAreCountedAndIgnored)
{
    auto instrument = std::make_shared<SimulatedInstrument>();
    Wire wire(instrument);
    uint8_t bytes[] = {0x55, 0xAA, 0x10, 0x80, 0x01, 0x00, 0xAA, 0x54, 0x55};
    wire.Transfer(EP_COMMAND_OUT, bytes, sizeof bytes);
    EXPECT_EQ(instrument->MalformedFrames(), 2); // a bad tail and a stray byte
    EXPECT_EQ(instrument->Register(REG_ARM), 0);
    EXPECT_EQ(wire.Transfer(0x06, bytes, 1), -1);
    // Unknown vendor requests are refused.
    int none = 0;
    EXPECT_FALSE(wire.device->ControlEndpoint()->VendorRequest({Usb::Direction::HostToDevice, 0xA0, 0, 0}, nullptr, none));
}

// A long record is generated on several threads: every sample is still the one the signal
// gives at its own time, also at the seams between the threads' parts.
TEST(SimulatedInstrument, LongRecordsHoldTheSignalAtEverySample)
{
    const InstrumentConfig config = NoisySineOnA(0.3, 12345.0);
    auto instrument = std::make_shared<SimulatedInstrument>(config);
    Wire wire(instrument);
    constexpr int kBlocks = 81; // 82944 samples: several threads, parts of unequal length
    wire.Write({{REG_CHANNEL_MASK, 1}, {REG_CLOCK_DIVIDER_LOW, 1}, {REG_RECORD_BLOCKS, 4}, {REG_ARM, 1}});
    while (wire.Status()[STATUS_STATE] != DEVICE_STATE_READY) {
    }
    wire.Write({{REG_READ_LENGTH, 2 * kBlocks}, {REG_READ_CHANNEL, 0}, {REG_READ_START, 1}});
    std::vector<uint8_t> bytes(kBlocks * 2048);
    ASSERT_EQ(wire.Transfer(EP_DATA_IN, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    const SignalGenerator signal(config.channels[0].signal);
    const double dt = 1.0 / 80e6;
    int wrong = 0;
    for (int i = 0; i < kBlocks * 1024; ++i) {
        const auto sample = static_cast<int16_t>(bytes[2 * size_t(i)] | (bytes[2 * size_t(i) + 1] << 8));
        wrong += sample != instrument->EncodeVolts(0, signal.ValueAt(static_cast<double>(i) * dt));
    }
    EXPECT_EQ(wrong, 0);
}

// An edge trigger on a noisy sine: noise around the level must never pass for an edge of the
// other slope. 200 captures at each of three levels, the slope alternating, are checked at the
// trigger sample: the level reached there, and the signal's mean before and after it on the
// chosen side of the level.
TEST(SimulatedInstrument, EdgeTriggerOnANoisySineKeepsToItsSlope)
{
    InstrumentConfig config = NoisySineOnA(1.0, 1000.0);
    config.channels[0].probeFactor = 10.0; // a 10:1 probe: the sine stays well inside the converter's span
    auto instrument = std::make_shared<SimulatedInstrument>(config);
    ASSERT_LT(instrument->EncodeVolts(0, 1.2), 2047);
    Wire wire(instrument);
    constexpr int kBefore = 2048, kSamples = 4096, kSpan = 200;
    for (const double volts : {0.0, 0.5, -0.5}) {
        const int level = instrument->EncodeVolts(0, volts);
        int wrong = 0;
        for (int frame = 0; frame < 200; ++frame) {
            const int direction = frame % 2; // 1 rising, 0 falling
            wire.Write({{REG_CHANNEL_MASK, 1}, {REG_CLOCK_DIVIDER_LOW, 10}, {REG_RECORD_BLOCKS, kSamples / 1024},
                        {REG_TRIGGER_POSITION_LOW, 2 * kBefore + 8}, {REG_TRIGGER_POSITION_HIGH, 0},
                        {REG_TRIGGER_MODE, TRIGGER_MODE_TRIGGERED}, {REG_TRIGGER_SOURCE, static_cast<uint16_t>(direction)},
                        {REG_TRIGGER_LEVEL_A, static_cast<uint16_t>(level & 0xFFF)}, {REG_SWEEP_MODE, 0}, {REG_ARM, 1}});
            ASSERT_TRUE(wire.WaitReady(100)) << "frame " << frame << " at " << volts << " V never triggered";
            const std::vector<int16_t> samples = wire.ReadChannel(0, kSamples);
            ASSERT_EQ(samples.size(), size_t(kSamples));
            auto sample = [&](int i) { return samples[size_t(i)]; };
            double before = 0.0, after = 0.0;
            for (int i = 1; i <= kSpan; ++i) {
                before += sample(kBefore - i);
                after += sample(kBefore + i);
            }
            before /= kSpan;
            after /= kSpan;
            const bool reached = direction == 1 ? sample(kBefore) >= level : sample(kBefore) <= level;
            const bool slope = direction == 1 ? (before < level && after > level) : (before > level && after < level);
            wrong += !(reached && slope);
        }
        EXPECT_EQ(wrong, 0) << "captures on the wrong slope at " << volts << " V";
    }
}

// The logic pattern trigger is not simulated: programming it is said once on standard error,
// and its captures run free (they complete without an event).
TEST(SimulatedInstrument, APatternTriggerIsSaidOnceAndRunsFree)
{
    auto instrument = std::make_shared<SimulatedInstrument>();
    Wire wire(instrument);
    const auto programPattern = [&] {
        wire.Write({{REG_RUN_MODE, 1}, {REG_TRIGGER_MODE, TRIGGER_MODE_TRIGGERED}, {REG_TRIGGER_PATTERN_MASK, 0x100},
                    {REG_TRIGGER_CONDITION, 1}});
    };
    ::testing::internal::CaptureStderr();
    programPattern();
    programPattern(); // the next start programs it again
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Simulated instrument: the logic pattern trigger is not simulated; captures run free\n");

    // A level of 0 V never meets the rising edge trigger at 1000 counts programmed before the
    // pattern trigger again.
    SignalSpec zero;
    zero.kind = SignalKind::Dc;
    zero.offset = 0.0;
    instrument->SetChannel(0, {zero, 1.0});
    wire.Write({{REG_CHANNEL_MASK, 1}, {REG_CLOCK_DIVIDER_LOW, 80}, {REG_RECORD_BLOCKS, 4},
                {REG_TRIGGER_SOURCE, 0x0001}, {REG_TRIGGER_LEVEL_A, 1000}});
    ::testing::internal::CaptureStderr();
    programPattern();
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(said.empty()) << "said again after a level trigger";
    wire.Write({{REG_ARM, 1}});
    int polls = 0;
    while (wire.Status()[STATUS_STATE] != DEVICE_STATE_READY && ++polls < 10) {
    }
    EXPECT_LT(polls, 10) << "the capture waits for a trigger";
}

namespace {

// A level trigger of the given kind and mode on channel A with the program's default
// hysteresis of 0 %, on the demo's 1 kHz sine of 1 V with its 5 mV of noise, at 200 us/div
// (5 MS/s, a record of 8192 samples), in the +-5 V range (attenuator on, gain 15) or the +-1 V
// range (no relay set).
class DemoSineTrigger {
public:
    static constexpr int kSamples = 8192;

    explicit DemoSineTrigger(bool fiveVolts)
        : instrument(std::make_shared<SimulatedInstrument>(FreeRunningDemo())), wire(instrument)
    {
        // The range first: the levels are counts of it.
        wire.Write({{REG_RELAY_1, static_cast<uint16_t>(fiveVolts ? 0x10 : 0)},
                    {REG_RELAY_2, static_cast<uint16_t>(fiveVolts ? 0xF : 0)}});
    }
    int Counts(double volts) const { return instrument->EncodeVolts(0, volts); }
    // Programs and arms one capture with `before` samples before the trigger; times in seconds.
    void Arm(int kind, int mode, double levelA, double levelB, double time1 = 0.0, int before = kSamples / 2)
    {
        const auto ticks = static_cast<uint32_t>(time1 * 80e6);
        wire.Write({{REG_CHANNEL_MASK, 1}, {REG_CLOCK_DIVIDER_LOW, 16},
                    {REG_RECORD_BLOCKS, kSamples / 1024}, {REG_TRIGGER_POSITION_LOW, static_cast<uint16_t>(2 * before + 8)},
                    {REG_TRIGGER_POSITION_HIGH, 0}, {REG_RUN_MODE, 1}, {REG_TRIGGER_MODE, TRIGGER_MODE_TRIGGERED},
                    {REG_TRIGGER_SOURCE, static_cast<uint16_t>(kind * 16 * 256 + mode)},
                    {REG_TRIGGER_LEVEL_A, static_cast<uint16_t>(Counts(levelA) & 0xFFF)},
                    {REG_TRIGGER_LEVEL_B, static_cast<uint16_t>(Counts(levelB) & 0xFFF)},
                    {REG_TRIGGER_TIME1_LOW, static_cast<uint16_t>(ticks)},
                    {REG_TRIGGER_TIME1_HIGH, static_cast<uint16_t>(ticks >> 16)}, {REG_TRIGGER_HYSTERESIS, 0},
                    {REG_SWEEP_MODE, 0}, {REG_ARM, 1}});
    }

    std::shared_ptr<SimulatedInstrument> instrument;
    Wire wire;

private:
    static InstrumentConfig FreeRunningDemo()
    {
        InstrumentConfig config = InstrumentConfig::Demo();
        config.pacing = Pacing::FreeRunning;
        return config;
    }
};

} // namespace

// A real comparator has some hysteresis of its own: at 0 % the noise around a window's
// boundary must not make crossings, so that every capture has the trace entering (or leaving)
// the window at the trigger position, never the other way. The captures begin their search at
// every phase of the sine in turn.
TEST(SimulatedInstrument, AWindowTriggerWithoutHysteresisKeepsToItsDirectionOnANoisySine)
{
    constexpr int kSpan = 50; // 10 us either side: the sine moves about 50 mV there, its noise 5 mV a sample
    for (const bool fiveVolts : {true, false}) {
        for (const int mode : {0, 1}) { // entering, leaving
            SCOPED_TRACE(std::string(fiveVolts ? "+-5 V" : "+-1 V") + (mode == 0 ? ", entering" : ", leaving"));
            DemoSineTrigger t(fiveVolts);
            const int upper = t.Counts(0.5), lower = t.Counts(-0.5);
            int wrong = 0;
            for (int frame = 0; frame < 60; ++frame) {
                const int at = 256 + 100 * frame; // 60 frames: over a period of 5000 samples
                t.Arm(2, mode, 0.5, -0.5, 0.0, at);
                ASSERT_TRUE(t.wire.WaitReady(100)) << "frame " << frame << " never triggered";
                const std::vector<int16_t> samples = t.wire.ReadChannel(0, DemoSineTrigger::kSamples);
                ASSERT_EQ(samples.size(), size_t(DemoSineTrigger::kSamples));
                double before = 0.0, after = 0.0;
                for (int i = 1; i <= kSpan; ++i) {
                    before += samples[size_t(at - i)];
                    after += samples[size_t(at + i)];
                }
                const auto inside = [&](double sum) { return sum / kSpan > lower && sum / kSpan < upper; };
                wrong += mode == 0 ? !(!inside(before) && inside(after)) : !(inside(before) && !inside(after));
            }
            EXPECT_EQ(wrong, 0) << "captures on a crossing of the other direction";
        }
    }
}

// The timed kinds at 0 % hysteresis on the same sine: the noise at a crossing makes no pulse,
// interval or runt of its own, so conditions the sine never meets never trigger.
TEST(SimulatedInstrument, TimedTriggersWithoutHysteresisSeeNoPulsesOfTheNoise)
{
    const struct {
        const char* what;
        int kind, mode;
        double levelA, levelB, time1;
    } cases[] = {
        {"positive pulse shorter than 0.1 ms at 0 V", 3, 0, 0.0, 0.0, 1e-4},
        {"negative pulse shorter than 0.1 ms at 0 V", 3, 4, 0.0, 0.0, 1e-4},
        {"interval between falling edges shorter than 0.5 ms", 4, 0, 0.0, 0.0, 5e-4},
        {"window pulse inside shorter than 0.1 ms", 5, 0, 0.5, -0.5, 1e-4},
        {"positive runt between -0.5 and 0.5 V", 8, 0, 0.5, -0.5, 0.0},
        {"negative runt between -0.5 and 0.5 V", 8, 1, 0.5, -0.5, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DemoSineTrigger t(true);
        t.Arm(c.kind, c.mode, c.levelA, c.levelB, c.time1);
        // A stretch of 40 periods of the sine is searched at each poll.
        EXPECT_FALSE(t.wire.WaitReady(8)) << "triggered on the noise";
    }
}

// The trigger search's codes serve the record's samples up to the event, read in blocks of
// every alignment against the ring they are kept in: each sample is still the one the signal
// gives at its own time, before the event, after it and across the seams, at several trigger
// positions (each on a new instrument, whose first capture starts at time 0). A signal changed
// after the event, or while the search is still under way (a level of -1 V first, which never
// rises through 0 V), is the one read: no codes of the old signal remain.
TEST(SimulatedInstrument, ATriggeredRecordHoldsTheSignalAtEverySampleAroundTheEvent)
{
    const InstrumentConfig config = NoisySineOnA(0.3, 12345.0);
    const InstrumentConfig changed = NoisySineOnA(0.5, 777.0);
    InstrumentConfig low;
    low.channels[0].signal.kind = SignalKind::Dc;
    low.channels[0].signal.offset = -1.0;
    enum class Change { None, AfterTheEvent, WhileSearching };
    constexpr int kSamples = 16 * 1024;
    const std::pair<int, Change> cases[] = {{0, Change::None},
                                            {1000, Change::None},
                                            {4096, Change::None},
                                            {9000, Change::None},
                                            {kSamples - 1, Change::None},
                                            {9000, Change::AfterTheEvent},
                                            {9000, Change::WhileSearching}};
    for (const auto& [before, change] : cases) {
        const SignalGenerator signal((change == Change::None ? config : changed).channels[0].signal);
        auto instrument = std::make_shared<SimulatedInstrument>(change == Change::WhileSearching ? low : config);
        Wire wire(instrument);
        wire.Write({{REG_CHANNEL_MASK, 1}, {REG_CLOCK_DIVIDER_LOW, 10}, {REG_RECORD_BLOCKS, kSamples / 1024},
                    {REG_TRIGGER_POSITION_LOW, static_cast<uint16_t>(2 * before + 8)}, {REG_TRIGGER_POSITION_HIGH, 0},
                    {REG_TRIGGER_MODE, TRIGGER_MODE_TRIGGERED}, {REG_TRIGGER_SOURCE, 1},
                    {REG_TRIGGER_LEVEL_A, 0}, {REG_SWEEP_MODE, 0}, {REG_ARM, 1}});
        if (change == Change::WhileSearching) {
            ASSERT_FALSE(wire.WaitReady(2)) << "a level of -1 V met the trigger";
            instrument->SetChannel(0, changed.channels[0]);
        }
        ASSERT_TRUE(wire.WaitReady(100)) << before;
        if (change == Change::AfterTheEvent) instrument->SetChannel(0, changed.channels[0]);
        const std::vector<int16_t> samples = wire.ReadChannel(0, kSamples);
        ASSERT_EQ(samples.size(), size_t(kSamples));
        const SimulatedInstrument::ReadTiming timing = instrument->LastReadTiming();
        const long long first = std::llround(timing.firstSample / timing.interval);
        int wrong = 0;
        for (int i = 0; i < kSamples; ++i) {
            const double t = static_cast<double>(first + i) * timing.interval;
            wrong += samples[size_t(i)] != instrument->EncodeVolts(0, signal.ValueAt(t));
        }
        EXPECT_EQ(wrong, 0) << "samples unlike the signal with " << before << " before the event"
                            << (change == Change::AfterTheEvent    ? ", changed after it"
                                : change == Change::WhileSearching ? ", changed while searching"
                                                                   : "");
    }
}
