// End-to-end runs of the acquisition stage: hub, store, stage and the simulated instrument.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "core/ChannelRangeTable.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "device/AutoRange.h"
#include "device/CalibrationTables.h"
#include "device/DataProcessAdapter.h"
#include "device/SampleConversion.h"
#include "device/ScopeDevice.h"
#include "device/UsbWinDriver.h"
#include "simulator/InstrumentConfig.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/HubObserver.h"
#include "tests/support/SimulatedDriver.h"

using namespace Tessaryn;
using namespace std::chrono_literals;

namespace {


class Acquisition : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(usb.opened);
        store.SetSection<STORE_DEVICE_INIT_PENDING>(1); // calibration is read at the first start
        stage = std::make_unique<CDataProcessAdapter>(hub, store, &usb.holder, "PauseData-acquisition-test");
        stage->Device().statusWaitLimitMs = 500;
        stage->Device().powerStepPauseMs = 0;
        hub.Subscribe(stage.get(), true);
        hub.Subscribe(&observer, true);
    }

    void TearDown() override
    {
        if (stage && !hub.IsStopped()) {
            Stop();
        }
        stage.reset();
        hub.Unsubscribe(&observer, true);
    }

    void Channel(int c, int range, int probe = 3, int timeBase = 10)
    {
        ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
        auto& ch = channels[static_cast<size_t>(c)];
        ch.rangeCode = range;
        ch.probeIndex = probe;
        for (auto& each : channels) {
            each.timeBaseIndex = timeBase; // the panel keeps one time base for all
        }
        store.SetSection<STORE_CHANNELS>(channels);
    }

    void Signal(int c, Simulator::SignalKind kind, double amplitude, double offset = 0.0, double frequency = 1000.0,
                double probeFactor = 1.0)
    {
        Simulator::SignalSpec s;
        s.kind = kind;
        s.amplitude = amplitude;
        s.offset = offset;
        s.frequency = frequency;
        instrument->SetChannel(c, {s, probeFactor});
    }

    void Dc(int c, double volts, double probeFactor = 1.0)
    {
        Signal(c, Simulator::SignalKind::Dc, 0.0, volts, 1000.0, probeFactor);
    }

    void Send(int type)
    {
        const OscMessage m = MakeMessage(MSG_CAT_UI, type);
        hub.OnMessage(&m);
    }

    int Frames() const { return observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME); }

    void Start() { hub.Command(OSC_CMD_START); }

    // An edge trigger (direction 0) on channel A at `level` volts.
    void EdgeTrigger(int sweepMode, float level)
    {
        TriggerRecord t;
        t.sweepMode = sweepMode;
        t.kind = TRIG_EDGE;
        t.level = level;
        t.direction = 0;
        store.SetSection<STORE_TRIGGER>(t);
    }

    // A run whose capture waits: an edge trigger at 0.5 V on a channel at 0 V. False when the
    // run does not start.
    bool StartWaitingForATrigger()
    {
        Dc(0, 0.0);
        EdgeTrigger(SWEEP_REPEATED, 0.5f);
        Channel(0, 12, 3, 10);
        Start();
        return observer.WaitCount(MSG_CAT_UI, MSG_ALL_STARTED, 1);
    }

    void WaitFrames(int more)
    {
        ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME, Frames() + more));
    }

    void Stop()
    {
        ASSERT_TRUE(observer.StopRun()) << "the run never stopped";
        ASSERT_TRUE(hub.IsStopped());
    }

    void RunFrames(int n)
    {
        Start();
        WaitFrames(n);
        Stop();
    }

    std::vector<float> Newest(int c)
    {
        std::vector<float> out;
        store.CopyNewestChannelSamples(c, out);
        return out;
    }

    // One conversion step of a channel's last range, at the probe tip.
    float Lsb(int c, double probeFactor = 1.0)
    {
        return static_cast<float>(probeFactor * kSampleStepForTests / store.CalibrationB(c));
    }
    static constexpr double kSampleStepForTests = 0.000488;

    Testing::SimulatedDriver usb{50};
    std::shared_ptr<Simulator::SimulatedInstrument>& instrument = usb.instrument;
    ScopeStateStore store;
    COscControl hub;
    Testing::HubObserver observer{hub};
    std::unique_ptr<CDataProcessAdapter> stage;
};

struct Stats {
    float min, max, mean;
};

Stats Measure(const std::vector<float>& v)
{
    Stats s{v.empty() ? 0.0f : v[0], v.empty() ? 0.0f : v[0], 0.0f};
    double sum = 0.0;
    for (float x : v) {
        s.min = std::min(s.min, x);
        s.max = std::max(s.max, x);
        sum += x;
    }
    s.mean = v.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(v.size()));
    return s;
}

} // namespace

TEST_F(Acquisition, NormalModeSineMatchesOnEachRangeAndProbe)
{
    struct Case {
        int range, probe;
        double factor, amplitude, offset;
    } cases[] = {
        {8, 3, 1.0, 0.03, 0.005}, {10, 3, 1.0, 0.12, -0.03}, {12, 3, 1.0, 0.6, 0.2}, {15, 3, 1.0, 3.0, 1.0},
        {17, 3, 1.0, 12.0, -4.0}, {19, 3, 1.0, 30.0, 5.0},    {16, 4, 10.0, 6.0, 2.0}, {19, 5, 20.0, 20.0, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " probe " << c.probe);
        // 1 kHz at time base 10: the shown record is 2 ms, two whole periods.
        Signal(0, Simulator::SignalKind::Sine, c.amplitude, c.offset, 1000.0, c.factor);
        Channel(0, c.range, c.probe, 10);
        RunFrames(2);
        const auto values = Newest(0);
        ASSERT_EQ(values.size(), 160000u) << "the first half of the doubled record";
        const Stats s = Measure(values);
        const float tolerance = 2.0f * Lsb(0, c.factor);
        EXPECT_NEAR(s.max, c.offset + c.amplitude, tolerance);
        EXPECT_NEAR(s.min, c.offset - c.amplitude, tolerance);
        EXPECT_NEAR(s.mean, c.offset, tolerance);
    }
}

TEST_F(Acquisition, ShortReadHandsOverOnlyWhatArrived)
{
    Dc(0, 0.5);
    Channel(0, 12, 3, 10);
    instrument->SetShortReads(1000);
    RunFrames(1);
    const auto values = Newest(0);
    EXPECT_EQ(values.size(), 500u);
    EXPECT_EQ(store.DigitalFrameCount(), 0u) << "a short normal-mode read keeps no raw frame";
}

TEST_F(Acquisition, SlowModeRollsPiecesIntoOneFrame)
{
    Dc(0, 0.4);
    Channel(0, 12, 3, 19);
    WaveBlock complete; // the first rolling frame that filled up
    int piecesSeen = 0;
    std::mutex m;
    observer.onMessage = [&](const OscMessage& message) {
        if (!IsMessage(message, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
            return;
        }
        WaveBlock block;
        std::lock_guard lock(m);
        if (!complete.samples && store.GetNewestChannelBlock(0, block)) {
            ++piecesSeen;
            if (block.IsComplete()) complete = block;
        }
    };
    Start();
    for (int i = 0; i < 60; ++i) {
        WaitFrames(1);
        std::lock_guard lock(m);
        if (complete.samples) break;
    }
    Stop();
    observer.onMessage = nullptr;
    const CScopeDevice& d = stage->Device();
    EXPECT_GT(d.ringSize, 1);
    EXPECT_GE(d.ringIndex, 0);
    EXPECT_LT(d.ringIndex, d.ringSize);
    ASSERT_TRUE(complete.samples) << "no rolling frame was completed";
    EXPECT_GT(piecesSeen, 1);
    EXPECT_GT(complete.capacity, complete.lastPushCount) << "a frame of several pieces";
    const Stats s = Measure(std::vector<float>(complete.Data(), complete.Data() + complete.filled));
    EXPECT_NEAR(s.min, 0.4f, 2 * Lsb(0));
    EXPECT_NEAR(s.max, 0.4f, 2 * Lsb(0));
}

TEST_F(Acquisition, DigitalModeConvertsEachCompleteRawBlock)
{
    Dc(1, 1.2);
    Channel(1, 13, 3, 10);
    store.SetSection<STORE_DISPLAY_MODE>(MODE_DIGITAL);
    DigitalOptions digital;
    digital.sampleLimit = 100000;
    store.SetSection<STORE_DIGITAL_OPTIONS>(digital);
    RunFrames(2);
    EXPECT_GE(store.DigitalFrameCount(), 1u);
    const auto values = Newest(1);
    ASSERT_FALSE(values.empty());
    const Stats s = Measure(values);
    EXPECT_NEAR(s.min, 1.2f, 2 * Lsb(1));
    EXPECT_NEAR(s.max, 1.2f, 2 * Lsb(1));
}

TEST_F(Acquisition, SingleSweepStopsAfterOneFrameOnlyInNormalMode)
{
    Signal(0, Simulator::SignalKind::Sine, 0.5);
    EdgeTrigger(SWEEP_SINGLE, 0.0f);

    Channel(0, 12, 3, 10);
    Start();
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_UI, MSG_ALL_STOPPED, 1)) << "a single sweep stops the run itself";
    EXPECT_EQ(Frames(), 1);

    Channel(0, 12, 3, 20); // slow mode keeps rolling
    Start();
    WaitFrames(3);
    EXPECT_FALSE(hub.IsStopped());
    Stop();
}

TEST_F(Acquisition, AutomaticRangeRestartsTheRunOncePerRun)
{
    Signal(0, Simulator::SignalKind::Sine, 0.3, 0.0, 5000.0);
    Channel(0, 1, 3, 8);
    Start();
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED, 1));
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_UI, MSG_START, 2)) << "the hub restarts the run";
    WaitFrames(2);
    EXPECT_EQ(observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED), 1) << "ranged once per run";
    EXPECT_EQ(store.GetSection<STORE_AUTO_RANGE>()[0].rangeCode, 11);
    Stop();
    EXPECT_EQ(stage->Device().channelSettings[0].rangeCode, 11) << "the device runs on the chosen range";

    // After a stop the channel is ranged again at the next start.
    Signal(0, Simulator::SignalKind::Sine, 0.75, 0.0, 5000.0);
    Start();
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED, 2));
    WaitFrames(1);
    Stop();
    EXPECT_EQ(store.GetSection<STORE_AUTO_RANGE>()[0].rangeCode, 12);
}

TEST_F(Acquisition, AutomaticSetUpPicksRangeAndTimeBaseFromTheSignal)
{
    Signal(0, Simulator::SignalKind::Sine, 0.75, 0.0, 1000.0); // 1 ms: three periods need 3 ms
    Signal(2, Simulator::SignalKind::Sine, 3.0, 0.0, 2000.0);  // 0.5 ms
    Channel(0, 12, 3, 20);                                      // even from the slow mode
    Channel(2, 16, 3, 20);
    Send(MSG_AUTO_SETUP);
    Start();
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED, 1));
    WaitFrames(1);
    Stop();
    const AutoRangeResults r = store.GetSection<STORE_AUTO_RANGE>();
    EXPECT_EQ(r[0].rangeCode, 12);
    EXPECT_EQ(r[2].rangeCode, 15);
    EXPECT_EQ(r[1].rangeCode, 0) << "a channel that is off";
    // Single table: row 10 records 2 ms, row 11 5 ms; both channels get the same index.
    EXPECT_EQ(r[0].timeBaseIndex, 11);
    EXPECT_EQ(r[2].timeBaseIndex, 11);
    EXPECT_TRUE(r[0].timeBaseChosen && r[2].timeBaseChosen);
}

TEST_F(Acquisition, StopWhileACaptureWaitsForItsTrigger)
{
    ASSERT_TRUE(StartWaitingForATrigger());
    const int reads = instrument->StatusReads();
    for (int i = 0; i < 100000 && instrument->StatusReads() < reads + 5; ++i) {
        std::this_thread::yield(); // until the worker polls the waiting capture
    }
    Stop(); // MSG_ABORT ends the wait, the step completes, the stop follows
    EXPECT_EQ(Frames(), 1) << "the aborted step still publishes its frame";
    EXPECT_TRUE(Newest(0).empty()) << "nothing was read";
}

TEST_F(Acquisition, DestroyingTheStageEndsACaptureThatWaits)
{
    ASSERT_TRUE(StartWaitingForATrigger());
    stage.reset(); // returns: the waiting step is aborted and the worker joined
}

TEST_F(Acquisition, UnplugDuringACaptureEndsTheStepAndTheRunStops)
{
    ASSERT_TRUE(StartWaitingForATrigger());
    instrument->Unplug();
    WaitFrames(2); // failed steps go on completing until the device watch stops the run
    Stop();
    EXPECT_TRUE(Newest(0).empty());
}

TEST_F(Acquisition, EveryPhaseIsAcknowledgedWithoutADevice)
{
    Dc(0, 0.3);
    Channel(0, 1, 3, 10); // automatic: no probe capture can run, and no restart follows
    usb.driver->Close();
    Start();
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_UI, MSG_ALL_STARTED, 1)) << "the start is acknowledged";
    WaitFrames(2);
    Stop();
    EXPECT_TRUE(Newest(0).empty());
    EXPECT_EQ(observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED), 0);
    EXPECT_EQ(observer.Count(MSG_CAT_UI, MSG_START), 1);
}

TEST_F(Acquisition, ReplayConvertsTheStoredRawFrameAgain)
{
    Dc(0, 0.45);
    Channel(0, 12, 3, 10);
    RunFrames(1);
    const auto live = Newest(0);
    ASSERT_FALSE(live.empty());
    ASSERT_GE(store.DigitalFrameCount(), 1u);

    store.ClearChannelFrames();
    store.SetSection<STORE_HISTORY>(HistoryPosition{1, static_cast<int32_t>(store.DigitalFrameCount())});
    Send(MSG_REPLAY_FRAME);
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED, 1));
    EXPECT_EQ(Newest(0), live);

    Send(MSG_REPLAY_FOR_EXPORT);
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED_FOR_EXPORT, 1));
    EXPECT_EQ(observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED), 1);

    // History index 0 converts nothing but still answers.
    store.ClearChannelFrames();
    store.SetSection<STORE_HISTORY>(HistoryPosition{0, 1});
    Send(MSG_REPLAY_FRAME);
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED, 2));
    EXPECT_TRUE(Newest(0).empty());
}

TEST_F(Acquisition, ReplaysDuringARunAreSerialisedWithTheCaptures)
{
    Dc(0, 0.45);
    Channel(0, 12, 3, 10);
    store.SetSection<STORE_HISTORY>(HistoryPosition{1, 1});
    Start();
    WaitFrames(1);
    for (int i = 0; i < 6; ++i) {
        Send(MSG_REPLAY_FRAME);
    }
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED, 6)) << "every request is answered";
    WaitFrames(2);
    Stop();
    const Stats s = Measure(Newest(0));
    EXPECT_NEAR(s.min, 0.45f, 2 * Lsb(0));
    EXPECT_NEAR(s.max, 0.45f, 2 * Lsb(0));
}

TEST_F(Acquisition, LowPassFilterRunsOnScopeFramesWithItsCutOffHeldBelowHalfTheRate)
{
    Signal(0, Simulator::SignalKind::Sine, 0.5, 0.2, 200000.0);
    Channel(0, 12, 3, 10);
    Channel(2, 12, 3, 10); // A and C: not a pair, so 80 MS/s
    FilterSettings filters;
    filters.channels[0] = {10000.0f, 1, {}}; // 20 times below the signal: about 1/400 of it passes
    filters.channels[2] = {1e9f, 1, {}};     // above half the rate
    store.SetSection<STORE_FILTERS>(filters);
    RunFrames(1);
    const auto values = Newest(0);
    ASSERT_EQ(values.size(), 160000u);
    // The filter runs from the record's end towards its start; away from its start-up the
    // sine is gone and the offset is left.
    const Stats s = Measure(std::vector<float>(values.begin(), values.end() - 20000));
    EXPECT_NEAR(s.mean, 0.2f, 0.01f);
    EXPECT_LT(s.max - s.min, 0.02f);
    EXPECT_FLOAT_EQ(stage->Device().filterSettings.channels[2].cutoff, 40e6f);
}

namespace {

// Frames that announce a capture or bring data: what a start must not send or read after its
// programming failed.
bool CapturedAnything(const Simulator::SimulatedInstrument& instrument)
{
    const auto log = instrument.CommandLog();
    const bool armed = std::any_of(log.begin(), log.end(), [](const auto& f) { return f.reg == Device::REG_ARM; });
    return armed || instrument.TransfersBegun(Device::EP_DATA_IN) > 0;
}

} // namespace

TEST_F(Acquisition, LostDeviceGivesPacedEmptyFramesAndOneReportUntilTheNextStart)
{
    Dc(0, 0.3);
    Channel(0, 12, 3, 10); // 2 ms per screen: empty frames come at the 20 ms floor
    Start();
    WaitFrames(2);
    ASSERT_FALSE(Newest(0).empty());
    instrument->Unplug();
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_DEVICE_GONE, 1));
    EXPECT_TRUE(stage->DeviceGone());
    EXPECT_EQ(stage->EmptyFrameInterval(), CDataProcessAdapter::kEmptyFrameFloor);

    // Steps over a fixed number of wake-ups: each empty frame waits out the interval after
    // the one before, so the frames in any span are bounded by its length.
    const auto t0 = std::chrono::steady_clock::now();
    const int frames0 = Frames();
    const int waits0 = stage->PacedWaits();
    ASSERT_TRUE(observer.WaitUntil([&] { return stage->PacedWaits() >= waits0 + 5; }));
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    const int frames = Frames() - frames0;
    EXPECT_GE(frames, 4) << "the hub's phases still complete";
    EXPECT_LE(frames, elapsed / CDataProcessAdapter::kEmptyFrameFloor + 2) << "empty frames faster than the floor";

    // Plugged in and opened again under the running capture: its registers are reset, so it
    // is not read until a start has programmed it.
    instrument->Replug();
    ASSERT_TRUE(usb.driver->Open(0));
    instrument->ClearLogs();
    const int waits1 = stage->PacedWaits();
    ASSERT_TRUE(observer.WaitUntil([&] { return stage->PacedWaits() >= waits1 + 2; }));
    EXPECT_FALSE(CapturedAnything(*instrument));
    Stop();
    EXPECT_EQ(observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_DEVICE_GONE), 1) << "one report per loss";

    store.SetSection<STORE_DEVICE_INIT_PENDING>(1);
    Start();
    WaitFrames(2);
    EXPECT_FALSE(stage->DeviceGone());
    EXPECT_TRUE(CapturedAnything(*instrument));
    instrument->Unplug();
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_DEVICE_GONE, 2)) << "a new loss is reported again";
    Stop();
    EXPECT_EQ(observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_START_FAILED), 0);
}

TEST_F(Acquisition, AStopEndsTheWaitBeforeAnEmptyFrame)
{
    Channel(0, 12, 3, 18); // one record spans a second
    usb.driver->Close();
    Start();
    // The run's first frame (counted from none: waiting for one more than the count seen
    // here would wait for the second frame, a second later, when the first came before).
    // The next step waits a second before its frame.
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME, 1));
    Stop();
    EXPECT_EQ(stage->EmptyFrameInterval(), std::chrono::milliseconds(1000));
    EXPECT_EQ(stage->PacedWaits(), 0) << "the stop had to wait for the interval";
    EXPECT_LE(Frames(), 2);
}

TEST_F(Acquisition, AFailedProgrammingEndsTheStartWithAnErrorAndCapturesNothing)
{
    using Simulator::TransferFailure;
    struct Case {
        const char* name;
        uint8_t initPending;
        uint8_t endpoint;
        int skip;
        TransferFailure failure;
    } cases[] = {
        {"start-up sequence", 1, Device::EP_COMMAND_OUT, 0, TransferFailure::Error},
        {"ready request", 0, Device::EP_COMMAND_OUT, 0, TransferFailure::Error},
        {"a later batch", 0, Device::EP_COMMAND_OUT, 3, TransferFailure::Error},
        {"status read", 0, Device::EP_STATUS_IN, 0, TransferFailure::Error},
        {"silent ready request", 0, Device::EP_COMMAND_OUT, 0, TransferFailure::Timeout},
    };
    Dc(0, 0.3);
    Channel(0, 12, 3, 10);
    std::mutex reasonsMutex;
    std::vector<int> reasons;
    observer.onMessage = [&](const OscMessage& m) {
        if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_START_FAILED)) {
            std::lock_guard lock(reasonsMutex);
            reasons.push_back(m.data ? *static_cast<const int*>(m.data) : -1);
        }
    };
    int failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.SetSection<STORE_DEVICE_INIT_PENDING>(c.initPending);
        store.ClearChannelFrames();
        instrument->ClearLogs();
        // Every attempt of one transfer fails.
        instrument->FailTransfers(c.endpoint, kTransferRetries + 1, c.failure, c.skip);
        Start();
        ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_START_FAILED, ++failures));
        WaitFrames(2); // the run's phases go on without the device
        Stop();
        EXPECT_FALSE(CapturedAnything(*instrument));
        EXPECT_TRUE(Newest(0).empty());
        EXPECT_EQ(store.GetSection<STORE_DEVICE_INIT_PENDING>(), c.initPending) << "a failed start-up runs again";
    }
    // An instrument that answers but never reports itself ready delivers no capture: told apart
    // from a refused setting.
    store.SetSection<STORE_DEVICE_INIT_PENDING>(0);
    instrument->SetStuck(true);
    Start();
    ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_START_FAILED, ++failures));
    Stop();
    instrument->SetStuck(false);
    {
        std::lock_guard lock(reasonsMutex);
        std::vector<int> expected(std::size(cases), START_FAILED_SETTINGS);
        expected.push_back(START_FAILED_NOT_READY);
        EXPECT_EQ(reasons, expected);
    }
    observer.onMessage = nullptr;
    EXPECT_EQ(observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_DEVICE_GONE), 0) << "reported as failed starts only";

    // The device answers again: the next start programs it and captures.
    store.SetSection<STORE_DEVICE_INIT_PENDING>(1);
    RunFrames(1);
    EXPECT_FALSE(Newest(0).empty());
    EXPECT_EQ(observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_START_FAILED), failures);
}

namespace {

// What one captured frame of a channel showed, and the range chosen after it.
struct FrameLook {
    int run;       // starts of the hub so far: 2 from the restart that applies the ranges
    bool clipped;  // the frame's flag
    float peak;    // the frame's largest magnitude
    int rangeCode; // the device's range for the next frame
};

} // namespace

// The demo signals (1 V sine on A, +-2 V square on B) on the automatic range, 50 frames in the
// scope mode and in the short frames of the frequency mode: no frame is clipped, every one
// keeps headroom below its range's full scale, and the range, once chosen, stays.
TEST_F(Acquisition, AutomaticRangeKeepsTheDemoSignalsWholeAndSteady)
{
    Simulator::InstrumentConfig demo = Simulator::InstrumentConfig::Demo();
    demo.pacing = Simulator::Pacing::FreeRunning;
    instrument->SetConfig(demo);
    for (const int mode : {MODE_SCOPE, MODE_FREQUENCY}) {
        SCOPED_TRACE(mode == MODE_SCOPE ? "scope mode" : "frequency mode");
        store.SetSection<STORE_DISPLAY_MODE>(mode);
        Channel(0, RANGE_AUTO, 3, 10);
        Channel(1, RANGE_AUTO, 3, 10);
        std::mutex mutex;
        std::array<std::vector<FrameLook>, 2> frames;
        const int startsBefore = observer.Count(MSG_CAT_UI, MSG_START);
        observer.onMessage = [&](const OscMessage& m) {
            if (!IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
                return;
            }
            const int run = observer.Count(MSG_CAT_UI, MSG_START) - startsBefore;
            std::lock_guard lock(mutex);
            for (int c = 0; c < 2; ++c) {
                WaveBlock block;
                if (store.GetNewestChannelBlock(c, block) && block.HasSamples()) {
                    frames[c].push_back({run, block.clipped, PeakMagnitude(block.Data(), block.filled),
                                         stage->Device().channelSettings[c].rangeCode});
                }
            }
        };
        Start();
        ASSERT_TRUE(observer.WaitCount(MSG_CAT_UI, MSG_START, startsBefore + 2)) << "the ranging restart";
        ASSERT_TRUE(observer.WaitUntil([&] {
            std::lock_guard lock(mutex);
            return std::count_if(frames[1].begin(), frames[1].end(), [](const FrameLook& f) { return f.run == 2; }) >=
                   50;
        }));
        Stop();
        observer.onMessage = nullptr;
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(c == 0 ? "sine on A" : "square on B");
            std::vector<FrameLook> ranged;
            std::copy_if(frames[c].begin(), frames[c].end(), std::back_inserter(ranged),
                         [](const FrameLook& f) { return f.run == 2; });
            ASSERT_GE(ranged.size(), 50u);
            const int first = ranged.front().rangeCode;
            const double fullScale = RangeFullScale(first);
            EXPECT_GE(fullScale, c == 0 ? 1.2 : 2.4) << "headroom above the signal's peak";
            for (std::size_t f = 0; f < 50; ++f) {
                EXPECT_FALSE(ranged[f].clipped) << "frame " << f;
                EXPECT_LE(ranged[f].peak, kAutoRangeFill * RangeFullScale(ranged[f].rangeCode)) << "frame " << f;
                EXPECT_EQ(ranged[f].rangeCode, first) << "frame " << f;
            }
        }
    }
}

// A clipped frame is flagged in every mode, also where the calibrated values of the clipped
// samples lie inside the range: B's trim reads its clipped +-1 V range as +-0.997 V.
TEST_F(Acquisition, AClippedFrameIsFlaggedWhateverItsValuesRead)
{
    Signal(1, Simulator::SignalKind::Square, 2.0, 0.0, 500.0);
    Signal(0, Simulator::SignalKind::Sine, 0.5, 0.0, 1000.0);
    for (const int mode : {MODE_SCOPE, MODE_FREQUENCY}) {
        SCOPED_TRACE(mode == MODE_SCOPE ? "scope mode" : "frequency mode");
        store.SetSection<STORE_DISPLAY_MODE>(mode);
        Channel(0, 12, 3, 10);
        Channel(1, 12, 3, 10); // +-1 V
        RunFrames(3);
        WaveBlock a, b;
        ASSERT_TRUE(store.GetNewestChannelBlock(0, a) && store.GetNewestChannelBlock(1, b));
        EXPECT_FALSE(a.clipped) << "a sine within its range";
        EXPECT_TRUE(b.clipped);
        EXPECT_LT(PeakMagnitude(b.Data(), b.filled), 1.0f) << "the clipped values lie inside the axis";
    }
}

// Mended: the capture floor counted from the publishing of the previous frame, so it was added
// to every capture, and each capture waited four screen times. With the instrument in real time
// at a 10 ms screen, a capture takes about one screen time and the floor runs from one arm to
// the next: at least 22 captures a second (about 50 here; the margin allows a loaded machine).
TEST_F(Acquisition, CapturesAtATenMillisecondScreenComeAtLeast22ASecondInRealTime)
{
    Simulator::InstrumentConfig config = instrument->Config();
    config.pacing = Simulator::Pacing::WallClock;
    instrument->SetConfig(config);
    store.SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
    Signal(0, Simulator::SignalKind::Sine, 0.5);
    Channel(0, 12, 3, 12); // 1 ms/div: a 10 ms screen
    Start();
    WaitFrames(3);
    const int first = Frames();
    const auto begin = std::chrono::steady_clock::now();
    WaitFrames(30);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double perSecond = (Frames() - first) / seconds;
    Stop();
    EXPECT_GE(perSecond, 22.0) << "captures a second at a 10 ms screen";
}

// Frames that do not fit 32 times in the stored frames' byte limit are told once per run.
TEST_F(Acquisition, ARunWhoseFramesAreStoredFewerThan32TimesSaysSoOnce)
{
    Signal(0, Simulator::SignalKind::Sine, 0.5);
    Channel(0, 12, 3, 10);
    RunFrames(3);
    EXPECT_EQ(observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_HISTORY_LIMITED), 0) << "frames that fit";
    store.SetStoredFrameByteLimit(1); // every frame is larger: the newest alone is kept
    RunFrames(3);
    RunFrames(3);
    EXPECT_EQ(observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_HISTORY_LIMITED), 2) << "once in each of the two runs";
    EXPECT_EQ(store.DigitalFrameCount(), 1u);
}
