#include <gtest/gtest.h>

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
            int polls = 0;
            while (wire.Status()[STATUS_STATE] != DEVICE_STATE_READY && ++polls < 100) {
            }
            ASSERT_LT(polls, 100) << "frame " << frame << " at " << volts << " V never triggered";
            wire.Write({{REG_READ_LENGTH, 2 * kSamples / 1024}, {REG_READ_CHANNEL, 0}, {REG_READ_START, 1}});
            std::vector<uint8_t> bytes(2 * kSamples);
            ASSERT_EQ(wire.Transfer(EP_DATA_IN, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
            auto sample = [&](int i) { return static_cast<int16_t>(bytes[2 * size_t(i)] | (bytes[2 * size_t(i) + 1] << 8)); };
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
