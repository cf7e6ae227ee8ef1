// Every level trigger kind the trigger dialog offers, through the acquisition stage on the
// simulated instrument: the program programs the trigger from the record, the instrument
// triggers on the one event of the signal that meets it, and the frame the stage hands over
// has that event at the trigger position (where the display draws the trigger marker).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>
#include <thread>

#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "device/DataProcessAdapter.h"
#include "device/DeviceProtocol.h"
#include "device/ScopeDevice.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/HubObserver.h"
#include "tests/support/SimulatedDriver.h"
#include "tests/support/SimulatedSerialSetup.h"

using namespace Tessaryn;
using Simulator::SignalKind;
using Simulator::SignalSpec;

namespace {

constexpr int kTimeBase = 12; // 10 ms per screen
constexpr int kRangeCode = 12; // ±1 V
constexpr float kPosition = 0.5f;
constexpr double kFrequency = 500.0; // every test signal: periods of 2 ms

// A square between -a and +a whose periods take the duties (and amplitudes) in turn.
SignalSpec Square(std::vector<double> duties, std::vector<double> amplitudes = {0.8})
{
    SignalSpec s;
    s.kind = SignalKind::Square;
    s.frequency = kFrequency;
    s.amplitude = amplitudes.front();
    s.amplitudes = std::move(amplitudes);
    s.duties = std::move(duties);
    return s;
}

SignalSpec Sine(std::vector<double> amplitudes)
{
    SignalSpec s;
    s.kind = SignalKind::Sine;
    s.frequency = kFrequency;
    s.amplitude = amplitudes.front();
    s.amplitudes = std::move(amplitudes);
    return s;
}

// Where a sine of amplitude a first reaches v (0 < v < a), in periods.
double Reach(double v, double a) { return std::asin(v / a) / (2.0 * std::numbers::pi); }

// Milliseconds from periods of the test signals.
double Ms(double periods) { return periods * 1000.0 / kFrequency; }

struct Case {
    const char* what;
    SignalSpec signal;
    int kind;
    int direction;
    int condition = -1;
    float level1 = 0.0f; // the level, or the first window level (volts)
    float level2 = 0.0f;
    float time1 = 0.0f;  // milliseconds
    float time2 = 0.0f;
    double period = 0.0; // of the signal's pattern, ms
    std::vector<double> events; // the times in the pattern that meet the condition, ms
};

TriggerRecord Record(const Case& c, int sweepMode)
{
    TriggerRecord t;
    t.source = 0;
    t.sweepMode = sweepMode;
    t.kind = c.kind;
    t.direction = c.direction;
    t.timeCondition = c.condition;
    if (c.kind == TRIG_WINDOW || c.kind == TRIG_WINDOW_PULSE_WIDTH || c.kind == TRIG_WINDOW_DROPOUT ||
        c.kind == TRIG_SHORT_PULSE) {
        t.windowLevel1 = c.level1;
        t.windowLevel2 = c.level2;
    } else {
        t.level = c.level1;
    }
    t.levelUnit = t.endLevelUnit = LEVEL_UNIT_VOLT;
    t.hysteresis = 0.02f;
    t.time1 = c.time1;
    t.time2 = c.time2;
    t.time1Unit = t.time2Unit = TIME_UNIT_MS;
    t.position = kPosition;
    return t;
}

class TriggerKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(usb.opened);
        // 10000 samples a screen: 1 MS/s, so that a level's last bit moves a sine's crossing
        // by less than a sample.
        store.SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
        Testing::SetUpChannels(store, {{0, kRangeCode}}, kTimeBase, false);
        stage = std::make_unique<CDataProcessAdapter>(hub, store, &usb.holder, "PauseData-trigger-kinds-test");
        stage->Device().statusWaitLimitMs = 500;
        stage->Device().powerStepPauseMs = 0;
        hub.Subscribe(stage.get(), true);
        hub.Subscribe(&observer, true);
    }

    void TearDown() override
    {
        if (!hub.IsStopped()) {
            EXPECT_TRUE(observer.StopRun());
        }
        hub.Unsubscribe(stage.get(), true);
        stage.reset();
        hub.Unsubscribe(&observer, true);
    }

    int Frames() const { return observer.Count(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME); }

    // Starts a run of the case, waits for `frames` more frames and stops.
    void Run(const Case& c, int sweepMode, int frames)
    {
        usb.instrument->SetChannel(0, {c.signal, 1.0});
        store.SetSection<STORE_TRIGGER>(Record(c, sweepMode));
        const int before = Frames();
        hub.Command(OSC_CMD_START);
        ASSERT_TRUE(observer.WaitCount(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME, before + frames)) << "never triggered";
        ASSERT_TRUE(observer.StopRun());
    }

    // The newest frame has an event of the case at the trigger position, within one sample.
    void ExpectEventAtTriggerPosition(const Case& c)
    {
        std::vector<float> frame;
        store.CopyNewestChannelSamples(0, frame);
        ASSERT_GT(frame.size(), 1000u);
        const auto read = usb.instrument->LastReadTiming();
        // The frame holds the signal at the times the instrument reports (a sample on a step
        // of a square may take either side).
        const Simulator::SignalGenerator signal(c.signal);
        const double lsb = 2.0 / 4096.0 * 1.1;
        for (size_t i = 0; i < frame.size(); i += 97) {
            const double t = read.firstSample + static_cast<double>(i) * read.interval;
            const double ends[] = {signal.ValueAt(t - read.interval / 64), signal.ValueAt(t + read.interval / 64)};
            ASSERT_LE(std::min(std::fabs(frame[i] - ends[0]), std::fabs(frame[i] - ends[1])), 3 * lsb) << "sample " << i;
        }
        const auto marker = static_cast<size_t>(std::lround(kPosition * static_cast<double>(frame.size())));
        const double at = 1000.0 * (read.firstSample + static_cast<double>(marker) * read.interval);
        double nearest = 1e9;
        for (const double event : c.events) {
            const double d = at - event;
            nearest = std::min(nearest, std::fabs(d - c.period * std::round(d / c.period)));
        }
        EXPECT_LE(nearest, 1000.0 * read.interval * 1.0001)
            << "the sample at the trigger position lies " << nearest << " ms from the event (one sample: "
            << 1000.0 * read.interval << " ms)";
    }

    Testing::SimulatedDriver usb{50};
    ScopeStateStore store;
    COscControl hub;
    Testing::HubObserver observer{hub};
    std::unique_ptr<CDataProcessAdapter> stage;
};

// Positive pulses of 0.6 ms with one of 1.2 ms, and the other way round.
const SignalSpec kOneLongPulse = Square({0.3, 0.3, 0.3, 0.6});
const SignalSpec kOneShortPulse = Square({0.6, 0.6, 0.6, 0.3});
// The sine's higher periods leave the window [-0.9 V, 0.5 V] once each: in period 1 (0.6 V)
// for 0.37 ms, in period 4 (0.8 V) for 0.57 ms.
const SignalSpec kTwoExcursions = Sine({0.3, 0.6, 0.3, 0.3, 0.8});
const double kLeave1 = Ms(1 + Reach(0.5, 0.6)), kEnter1 = Ms(1.5 - Reach(0.5, 0.6));
const double kLeave4 = Ms(4 + Reach(0.5, 0.8)), kEnter4 = Ms(4.5 - Reach(0.5, 0.8));

const std::vector<Case> kCases = {
    {"edge, rising at 0.4 V", Sine({0.8}), TRIG_EDGE, 0, -1, 0.4f, 0, 0, 0, 2.0, {Ms(Reach(0.4, 0.8))}},
    {"advanced edge, falling at 0.5 V: pulses of 0.52 V cross it but stay inside its hysteresis (40 mV)",
     Square({0.5}, {0.52, 0.52, 0.52, 0.8}), TRIG_ADVANCED_EDGE, 1, -1, 0.5f, 0, 0, 0, 8.0, {7.0}},
    {"advanced edge, either way at 0.5 V", Square({0.5}, {0.3, 0.3, 0.3, 0.8}), TRIG_ADVANCED_EDGE, 2, -1, 0.5f,
     0, 0, 0, 8.0, {6.0, 7.0}},
    {"window entering (levels given upper first)", Sine({0.3, 0.3, 0.7}), TRIG_WINDOW, 3, -1, 0.5f, -0.9f, 0, 0,
     6.0, {Ms(2.5 - Reach(0.5, 0.7))}},
    {"window leaving", Sine({0.3, 0.3, 0.7}), TRIG_WINDOW, 4, -1, -0.9f, 0.5f, 0, 0, 6.0, {Ms(2 + Reach(0.5, 0.7))}},
    {"window entering or leaving", Sine({0.3, 0.3, 0.7}), TRIG_WINDOW, 5, -1, -0.9f, 0.5f, 0, 0, 6.0,
     {Ms(2 + Reach(0.5, 0.7)), Ms(2.5 - Reach(0.5, 0.7))}},
    {"positive pulse shorter than 0.8 ms", kOneShortPulse, TRIG_PULSE_WIDTH, 6, 0, 0.0f, 0, 0.8f, 0, 8.0, {6.6}},
    {"positive pulse longer than 0.8 ms", kOneLongPulse, TRIG_PULSE_WIDTH, 6, 1, 0.0f, 0, 0.8f, 0, 8.0, {7.2}},
    {"positive pulse between 0.8 and 1.6 ms", kOneLongPulse, TRIG_PULSE_WIDTH, 6, 2, 0.0f, 0, 0.8f, 1.6f, 8.0,
     {7.2}},
    {"positive pulse outside 0.4 to 1.0 ms (times given longer first)", Square({0.35, 0.35, 0.35, 0.6}),
     TRIG_PULSE_WIDTH, 6, 3, 0.0f, 0, 1.0f, 0.4f, 8.0, {7.2}},
    {"negative pulse longer than 0.8 ms", Square({0.7, 0.7, 0.7, 0.4}), TRIG_PULSE_WIDTH, 7, 1, 0.0f, 0, 0.8f, 0,
     8.0, {8.0}},
    {"interval between falling edges longer than 2.3 ms", kOneLongPulse, TRIG_INTERVAL, 1, 1, 0.0f, 0, 2.3f, 0,
     8.0, {7.2}},
    {"interval between falling edges shorter than 1.7 ms", kOneLongPulse, TRIG_INTERVAL, 1, 0, 0.0f, 0, 1.7f, 0,
     8.0, {0.6}},
    {"window pulse, inside longer than 4.5 ms", kTwoExcursions, TRIG_WINDOW_PULSE_WIDTH, 8, 1, 0.5f, -0.9f, 4.5f,
     0, 10.0, {kLeave4}},
    {"window pulse, outside longer than 0.47 ms", kTwoExcursions, TRIG_WINDOW_PULSE_WIDTH, 9, 1, 0.5f, -0.9f,
     0.47f, 0, 10.0, {kEnter4}},
    {"window pulse, outside shorter than 0.47 ms", kTwoExcursions, TRIG_WINDOW_PULSE_WIDTH, 9, 0, 0.5f, -0.9f,
     0.47f, 0, 10.0, {kEnter1}},
    {"window pulse, outside between 0.3 and 0.47 ms", kTwoExcursions, TRIG_WINDOW_PULSE_WIDTH, 9, 2, 0.5f, -0.9f,
     0.3f, 0.47f, 10.0, {kEnter1}},
    {"level dropout of 1.5 ms", Square({0.5, 0.5, 0.5, 0.1}), TRIG_LEVEL_DROPOUT, -1, -1, 0.0f, 0, 1.5f, 0, 8.0,
     {6.2 + 1.5}},
    {"window dropout of 1 ms", Sine({0.8, 0.8, 0.3}), TRIG_WINDOW_DROPOUT, -1, -1, -0.5f, 0.5f, 1.0f, 0, 6.0,
     {Ms(2 - Reach(0.5, 0.8)) + 1.0}},
    {"short positive pulse between 0.2 and 0.6 V", Square({0.5}, {0.8, 0.8, 0.8, 0.4}), TRIG_SHORT_PULSE, 6, -1,
     0.6f, 0.2f, 0, 0, 8.0, {7.0}},
    {"short negative pulse between -0.6 and -0.2 V", Square({0.5}, {0.8, 0.8, 0.8, 0.4}), TRIG_SHORT_PULSE, 7, -1,
     -0.6f, -0.2f, 0, 0, 8.0, {8.0}},
};

// Conditions that no part of their signal meets.
const std::vector<Case> kNeverMet = {
    {"positive pulse shorter than 0.5 ms on pulses of 1 ms", Square({0.5}), TRIG_PULSE_WIDTH, 6, 0, 0.0f, 0, 0.5f, 0,
     0, {}},
    {"interval between rising edges outside 1.7 to 2.3 ms on a steady square", Square({0.5}), TRIG_INTERVAL, 0, 3,
     0.0f, 0, 1.7f, 2.3f, 0, {}},
    {"window leaving on a sine inside it", Sine({0.3}), TRIG_WINDOW, 4, -1, -0.5f, 0.5f, 0, 0, 0, {}},
    {"short pulse on a square that always crosses both levels", Square({0.5}), TRIG_SHORT_PULSE, 6, -1, 0.6f, 0.2f,
     0, 0, 0, {}},
};

} // namespace

TEST_F(TriggerKinds, EachKindCapturesWithItsEventAtTheTriggerPosition)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Run(c, SWEEP_REPEATED, 2);
        ExpectEventAtTriggerPosition(c);
    }
}

TEST_F(TriggerKinds, AutomaticAndSingleSweepsTriggerOnTheEventToo)
{
    const Case& longPulse = kCases[7];
    ASSERT_EQ(longPulse.events, std::vector<double>{7.2});
    {
        SCOPED_TRACE("automatic");
        Run(longPulse, SWEEP_AUTO, 3);
        ExpectEventAtTriggerPosition(longPulse);
    }
    {
        SCOPED_TRACE("single");
        const int frames = Frames();
        usb.instrument->SetChannel(0, {longPulse.signal, 1.0});
        store.SetSection<STORE_TRIGGER>(Record(longPulse, SWEEP_SINGLE));
        const int stopped = observer.Count(MSG_CAT_UI, MSG_ALL_STOPPED);
        hub.Command(OSC_CMD_START);
        ASSERT_TRUE(observer.WaitCount(MSG_CAT_UI, MSG_ALL_STOPPED, stopped + 1)) << "a single sweep stops by itself";
        EXPECT_EQ(Frames(), frames + 1);
        ExpectEventAtTriggerPosition(longPulse);
    }
}

// Normal sweep: nothing is captured however long the instrument is asked; automatic sweep:
// frames come all the same.
TEST_F(TriggerKinds, AConditionNothingMeetsCapturesOnlyInTheAutomaticSweep)
{
    for (const Case& c : kNeverMet) {
        SCOPED_TRACE(c.what);
        usb.instrument->SetChannel(0, {c.signal, 1.0});
        store.SetSection<STORE_TRIGGER>(Record(c, SWEEP_REPEATED));
        const int frames = Frames();
        const int started = observer.Count(MSG_CAT_UI, MSG_ALL_STARTED);
        hub.Command(OSC_CMD_START);
        ASSERT_TRUE(observer.WaitCount(MSG_CAT_UI, MSG_ALL_STARTED, started + 1));
        usb.instrument->ClearLogs();
        // Past the instrument's whole search for an event: a stretch of signal at each poll.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (usb.instrument->StatusReads() < 80 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_GE(usb.instrument->StatusReads(), 80);
        EXPECT_EQ(Frames(), frames);
        EXPECT_EQ(usb.instrument->TransfersBegun(Device::EP_DATA_IN), 0);
        ASSERT_TRUE(observer.StopRun());
        std::vector<float> frame;
        store.CopyNewestChannelSamples(0, frame);
        EXPECT_TRUE(frame.empty()) << "the stop hands over a step that read nothing";

        Run(c, SWEEP_AUTO, 3);
        store.CopyNewestChannelSamples(0, frame);
        EXPECT_GT(frame.size(), 1000u);
    }
}
