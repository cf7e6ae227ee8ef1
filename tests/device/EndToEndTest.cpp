#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "SimulatorFixture.h"
#include "core/TimeBaseTables.h"
#include "device/DeviceRangeCode.h"
#include "device/SampleConversion.h"

using namespace Tessaryn;
using namespace Tessaryn::Device;
using namespace Tessaryn::Testing;

namespace {

class EndToEnd : public SimulatorFixture {
protected:
    // Starts the device, programs it, runs one capture and reads a channel's raw samples.
    std::vector<int16_t> Capture(int channel)
    {
        EXPECT_TRUE(InitDevice(*device));
        Prepare();
        EXPECT_TRUE(ConfigureAcquisition(*device, false));
        EXPECT_TRUE(ArmCapture(*device));
        EXPECT_EQ(WaitCaptureDone(*device), CAPTURE_DONE);
        EXPECT_TRUE(RequestChannelData(*device, channel, device->blocksPerRead));
        std::vector<uint8_t> bytes(static_cast<size_t>(device->blocksPerRead) * kSampleBlockBytes);
        int length = static_cast<int>(bytes.size());
        EXPECT_TRUE(ReadDataBlock(&holder, bytes.data(), &length, kTransferRetries));
        std::vector<int16_t> samples(static_cast<size_t>(length) / 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
        return samples;
    }

    // The program's conversion of one raw sample.
    float ToVolts(int channel, int16_t s, float factor)
    {
        const float divisor = CalibrationDivisor(ChannelDeviceRange(*device, channel), channel);
        const float k = factor * 0.000488f;
        return static_cast<float>(s * k / divisor);
    }

    void Signal(int channel, Simulator::SignalSpec signalSpec, double probeFactor = 1.0)
    {
        instrument->SetChannel(channel, {signalSpec, probeFactor});
    }
};

} // namespace

TEST_F(EndToEnd, TheProgramReadsTheVoltsTheInstrumentWasGiven)
{
    struct Case {
        int range, probe;
        double factor, volts;
    } cases[] = {{12, 3, 1.0, 0.75}, {8, 3, 1.0, -0.04}, {16, 4, 10.0, 7.5}, {19, 3, 1.0, 30.0}};
    for (const Case& c : cases) {
        Simulator::SignalSpec dc;
        dc.kind = Simulator::SignalKind::Dc;
        dc.offset = c.volts;
        Signal(1, dc, c.factor);
        SetChannel(1, c.range, c.probe, 8);
        const auto samples = Capture(1);
        ASSERT_FALSE(samples.empty());
        const float v = ToVolts(1, samples[100], static_cast<float>(c.factor));
        const float lsb = ToVolts(1, 1, static_cast<float>(c.factor));
        EXPECT_NEAR(v, c.volts, lsb) << "range " << c.range;
        instrument->ClearLogs();
    }
}

TEST_F(EndToEnd, EdgeTriggerPutsTheCrossingAtTheTriggerPosition)
{
    // A fast sine, and a slow one whose rising crossing lies several search stretches away.
    const struct { double frequency, phase; size_t slopeSpan; } signals[] = {{10000.0, 0.0, 50}, {50.0, 180.0, 3000}};
    for (const auto& sig : signals) {
        Simulator::SignalSpec sine;
        sine.frequency = sig.frequency;
        sine.phaseDegrees = sig.phase;
        sine.noise = 0.002;
        sine.seed = 9;
        Signal(0, sine);
        SetChannel(0, 12, 3, 6);
        SetEdgeTrigger(0.25f, SWEEP_REPEATED);
        const auto samples = Capture(0);
        // Time base 6: 8000 points doubled; the trigger sits at half the shown record, the
        // sample the position register names (its float arithmetic gives 3999, not 4000).
        const size_t n = (instrument->Register(REG_TRIGGER_POSITION_LOW) - 8u) / 2u;
        EXPECT_EQ(n, 3999u);
        ASSERT_GT(samples.size(), n + 1);
        const int level = instrument->Register(REG_TRIGGER_LEVEL_A);
        EXPECT_LT(samples[n - 1], level) << sig.frequency;
        EXPECT_GE(samples[n], level) << sig.frequency;
        EXPECT_GT(samples[n + sig.slopeSpan], samples[n - sig.slopeSpan]) << sig.frequency; // rising
        instrument->ClearLogs();
    }
}

TEST_F(EndToEnd, ShortReadsDeliverWhatArrived)
{
    SetChannel(0, 12, 3, 5);
    instrument->SetShortReads(1000);
    const auto samples = Capture(0);
    EXPECT_EQ(samples.size(), 500u);
}

TEST_F(EndToEnd, ATriggerThatNeverComesWaitsUntilAborted)
{
    Simulator::SignalSpec dc;
    dc.kind = Simulator::SignalKind::Dc;
    Signal(0, dc);
    SetChannel(0, 12, 3, 6);
    SetEdgeTrigger(0.5f, SWEEP_REPEATED);
    Prepare();
    ASSERT_TRUE(ConfigureAcquisition(*device, false));
    ASSERT_TRUE(ArmCapture(*device));
    std::thread stop([&] {
        while (instrument->StatusReads() < 20) std::this_thread::yield();
        device->abort = true;
    });
    EXPECT_EQ(WaitCaptureDone(*device), CAPTURE_ABORTED);
    stop.join();
    // With automatic sweep the capture completes without a trigger.
    device->triggerSettings.sweepMode = SWEEP_AUTO;
    ASSERT_TRUE(ConfigureAcquisition(*device, false));
    ASSERT_TRUE(ArmCapture(*device));
    EXPECT_EQ(WaitCaptureDone(*device), CAPTURE_DONE);
}

TEST_F(EndToEnd, RollingModeServesOneBlockPerStep)
{
    Simulator::SignalSpec dc;
    dc.kind = Simulator::SignalKind::Dc;
    dc.offset = -0.3;
    Signal(2, dc);
    SetChannel(2, 11, 3, 20);
    device->channelSettings[0].timeBaseIndex = 20;
    ASSERT_TRUE(InitDevice(*device));
    Prepare();
    ASSERT_TRUE(ConfigureAcquisition(*device, false));
    ASSERT_TRUE(ArmCapture(*device));
    EXPECT_EQ(Only(Frames(), {REG_ARM}).size(), 1u);
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(WaitCaptureDone(*device), CAPTURE_DONE);
        int block = -1;
        ASSERT_TRUE(WaitRollBlock(*device, block));
        EXPECT_EQ(block, step);
        ASSERT_TRUE(RequestChannelBlock(*device, 2, device->blocksPerRead, block));
        std::vector<uint8_t> bytes(static_cast<size_t>(device->blocksPerRead) * kSampleBlockBytes);
        int length = static_cast<int>(bytes.size());
        ASSERT_TRUE(ReadDataBlock(&holder, bytes.data(), &length, kTransferRetries));
        const auto s = static_cast<int16_t>(bytes[10] | (bytes[11] << 8));
        EXPECT_NEAR(ToVolts(2, s, 1.0f), -0.3f, ToVolts(2, 1, 1.0f));
        ArmCapture(*device); // sends nothing once rolling
    }
    EXPECT_EQ(Only(Frames(), {REG_ARM}).size(), 1u);
}

// A capture takes the time its screen spans: the device waits for the record it asked for, and
// the instrument fills that record at the rate it was given (on its own timeline: free-running,
// each capture starts where the previous one ended). Mended: the record counted two blocks per
// 1024 samples and covered the whole read, twice the shown record, so a frame took four
// screen times.
TEST_F(EndToEnd, ACaptureTakesTheTimeItsScreenSpans)
{
    Simulator::SignalSpec sine;
    Signal(0, sine);
    for (const int timeBase : {15, 17, 18}) { // 10, 50 and 100 ms/div
        SCOPED_TRACE("time-base index " + std::to_string(timeBase));
        SetChannel(0, 12, 3, timeBase);
        Prepare();
        ASSERT_TRUE(ConfigureAcquisition(*device, false));
        const double screen = TimePerScreenMs(timeBase) / 1000.0;
        const double wait = std::chrono::duration<double>(RecordDuration(*device)).count();
        EXPECT_NEAR(wait, screen, 0.25 * screen) << "the device's wait for one record";
        double starts[2] = {};
        for (double& start : starts) {
            ASSERT_TRUE(ArmCapture(*device));
            uint8_t status[kStatusBlockBytes];
            ASSERT_TRUE(PollStatus(*device, status, STATUS_STATE, DEVICE_STATE_READY));
            ASSERT_TRUE(RequestChannelData(*device, 0, 1));
            std::vector<uint8_t> bytes(kSampleBlockBytes);
            int length = kSampleBlockBytes;
            ASSERT_TRUE(ReadDataBlock(&holder, bytes.data(), &length, kTransferRetries));
            start = instrument->LastReadTiming().firstSample;
        }
        EXPECT_NEAR(starts[1] - starts[0], screen, 0.25 * screen) << "the instrument's capture of one record";
        if (timeBase == 18) {
            EXPECT_LE(starts[1] - starts[0], 1.25) << "a frame at 100 ms/div";
        }
    }
}

// The over-range flag and the automatic range judge the samples a frame shows: a scope frame
// with the low-pass on reads twice its record and shows the first half. Each channel is a square of two screens'
// period, so the first half of the read is one level and the second half the other. A's
// second level clips (not shown: no flag), B's first does (shown: flagged). A stored frame
// replayed is judged the same way.
TEST_F(EndToEnd, AClipOnlyInTheUnshownHalfRaisesNoFlag)
{
    const int timeBase = 10;
    const double screen = TimePerScreenMs(timeBase) / 1000.0;
    for (const int c : {0, 1}) {
        Simulator::SignalSpec square;
        square.kind = Simulator::SignalKind::Square;
        square.frequency = 1.0 / (2.0 * screen);
        square.amplitude = 1.0;
        square.offset = c == 0 ? -0.5 : 0.5; // A: +0.5 V, then -1.5 V; B: +1.5 V, then -0.5 V
        Signal(c, square);
        SetChannel(c, 12, 3, timeBase); // +-1 V
        // With the low-pass on, the whole read is taken (without it only the shown half).
        device->filterSettings.channels[static_cast<size_t>(c)].enabled = true;
        device->filterSettings.channels[static_cast<size_t>(c)].cutoff = 1e6f;
    }
    ASSERT_TRUE(InitDevice(*device));
    Prepare();
    ASSERT_TRUE(ConfigureAcquisition(*device, false));
    ASSERT_TRUE(ArmCapture(*device));
    ASSERT_EQ(WaitCaptureDone(*device), CAPTURE_DONE);
    ASSERT_TRUE(ReadAllChannels(*device));
    ASSERT_DOUBLE_EQ(instrument->LastReadTiming().firstSample, 0.0) << "the read starts a period";
    EXPECT_FALSE(device->clipped[0]);
    EXPECT_NEAR(device->peaks[0], 0.5f, 0.01f) << "the peak of the shown half";
    EXPECT_TRUE(device->clipped[1]);
    WaveBlock a, b;
    ASSERT_TRUE(store.GetNewestChannelBlock(0, a) && store.GetNewestChannelBlock(1, b));
    EXPECT_FALSE(a.clipped);
    EXPECT_TRUE(b.clipped);

    store.SetSection<STORE_HISTORY>(HistoryPosition{1, 1});
    ASSERT_TRUE(ReplayStoredFrame(*device, INT64_MAX));
    ASSERT_TRUE(store.GetNewestChannelBlock(0, a) && store.GetNewestChannelBlock(1, b));
    EXPECT_FALSE(a.clipped) << "replayed";
    EXPECT_TRUE(b.clipped) << "replayed";
}

// A record shorter than a block at a low rate would wait for a whole block (the spectrum's
// smallest span: 256 samples at 200 S/s, 1.28 s, waited 5-10 s; 50 samples at 100 ms/div
// waited 20 s). The device then samples a whole number of times faster, at a rate its clock
// divides, and every k-th sample is kept: the capture spans the samples' own time, and the
// kept samples are the signal at the rate asked for.
TEST_F(EndToEnd, AShortRecordAtALowRateIsSampledFasterAndKeptEvenly)
{
    struct Case {
        const char* what;
        int mode;
        int timeBase;
        RecordLength length;
        double kept;   // samples a frame holds
        double rate;   // of the kept samples
    } cases[] = {
        {"spectrum, 100 Hz span", MODE_FREQUENCY, 10, {1, L"MS"}, 256, 200},
        {"50 S at 100 ms/div", MODE_SCOPE, 18, {50, L"S"}, 50, 50},
        {"400 S at 10 ms/div", MODE_SCOPE, 15, {400, L"S"}, 400, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->displayMode = c.mode;
        device->fftSettings.rangeIndex = 16;
        device->fftSettings.points = 128;
        device->recordLength = c.length;
        Simulator::SignalSpec sine;
        sine.frequency = c.rate / 8.0; // eight kept samples a period
        sine.amplitude = 0.8;
        Signal(0, sine);
        SetChannel(0, 12, 3, c.timeBase);
        ASSERT_TRUE(InitDevice(*device));
        Prepare();
        ASSERT_TRUE(ConfigureAcquisition(*device, false));
        const double span = c.kept / c.rate;
        EXPECT_GE(device->oversampling, 2);
        EXPECT_NEAR(std::chrono::duration<double>(RecordDuration(*device)).count(), span, 0.25 * span);
        double starts[2] = {};
        for (double& start : starts) {
            ASSERT_TRUE(ArmCapture(*device));
            uint8_t status[kStatusBlockBytes]; // the device's own wait would sleep the record's time
            ASSERT_TRUE(PollStatus(*device, status, STATUS_STATE, DEVICE_STATE_READY));
            ASSERT_TRUE(ReadAllChannels(*device));
            start = instrument->LastReadTiming().firstSample;
        }
        EXPECT_NEAR(starts[1] - starts[0], span, 0.25 * span) << "the instrument's capture";
        EXPECT_NEAR(1.0 / instrument->LastReadTiming().interval, c.rate * device->oversampling, 1e-6 * c.rate);
        WaveBlock block;
        ASSERT_TRUE(store.GetNewestChannelBlock(0, block));
        ASSERT_EQ(block.filled, static_cast<int>(c.kept));
        for (int i = 0; i < block.filled; ++i) {
            const double t = starts[1] + i / c.rate;
            ASSERT_NEAR(block.Data()[i], 0.8 * std::sin(2.0 * M_PI * sine.frequency * t), 0.01) << "sample " << i;
        }
        instrument->ClearLogs();
    }
}

TEST(CapturePlanning, TheRecordSpansAtMostAQuarterMoreThanItsSamples)
{
    struct Case {
        int32_t samples, rate;
        bool paired;
    } cases[] = {{256, 200, false}, {400, 200, false}, {50, 50, false}, {100, 1000, true},   {1500, 1000000, false},
                 {160000, 1000000, false}, {1000000, 1000000, false}, {800, 80000000, false}, {5, 20000000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples at " + std::to_string(c.rate));
        const CapturePlan plan = PlanCapture(c.samples, c.rate, c.paired);
        const int64_t clock = c.paired ? 20000000 : 80000000;
        const int64_t deviceRate = int64_t{c.rate} * plan.oversampling;
        EXPECT_EQ(clock % deviceRate, 0) << "an exact divider";
        EXPECT_GE(int64_t{plan.blocks} * 1024, int64_t{c.samples} * plan.oversampling) << "room for every kept sample";
        if (deviceRate * 2 <= clock) {
            EXPECT_LE(plan.blocks * 1024.0 / deviceRate, 1.25 * c.samples / c.rate);
        }
    }
}
