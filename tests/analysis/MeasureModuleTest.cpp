#include "analysis/MeasureModule.h"

#include "StageTestSupport.h"
#include "core/TextFormat.h"
#include "core/TimeBaseTables.h"
#include "files/UserProbeEntry.h"
#include "simulator/SignalGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>

using namespace Tessaryn;
using namespace Tessaryn::AnalysisTesting;

TEST(MeasureFormatting, TextsOfEachKindOfValue)
{
    struct Case {
        int type;
        float screenMs;
        int points;
        float value;
        const char* expected;
    };
    const Case cases[] = {
        {MEASURE_FREQUENCY, 10.0f, 10000, 1.0f / 1250, "800.000 Hz"},  // 0.8 kHz
        {MEASURE_FREQUENCY, 10.0f, 10000, 1.0f / 2, "500.000 kHz"},
        {MEASURE_FREQUENCY, 10.0f, 10000, 1.0f / 10000, "100.000 Hz"},
        {MEASURE_FREQUENCY, 10.0f, 10000, 1.0f / 1000, "1.000 kHz"},
        {MEASURE_FREQUENCY, 20.0f, 1000, 1.0f / 50, "1.000 kHz"},  // 0.99999998 in float
        {MEASURE_PERIOD, 10.0f, 1000, 99.99999f, "1.000 ms"},
        {MEASURE_DUTY, 10.0f, 10000, 0.5f, "50.00000 %"},
        {MEASURE_PERIOD, 10.0f, 10000, 1250.0f, "1.250 ms"},
        {MEASURE_RISE_TIME, 10.0f, 10000, 8.0f, "8.000 us"},
        {MEASURE_MAX_TIME, 10.0f, 10000, 2.5f, "2.500 ms"},  // ms in, shown in ms
        {MEASURE_MAX_TIME, 10.0f, 10000, 0.0025f, "2.500 us"},
        {MEASURE_MAX, 10.0f, 10000, 0.25f, "250.000 mV"},
        {MEASURE_AREA, 10.0f, 10000, 3.0f, "3.000 mV.s"},  // 3 V x ms
        // Slope: 0.3 V per sample, 1000 samples per ms: 300 V/ms (no extra factor of 2).
        {MEASURE_RISE_SLOPE, 10.0f, 10000, 0.3f, "300.000 V/ms"},
        // No screen time or no points: the time conversions have nothing to scale with.
        {MEASURE_FREQUENCY, 10.0f, 0, 0.01f, "--"},
        {MEASURE_PERIOD, 0.0f, 10000, 100.0f, "--"},
        {MEASURE_FALL_SLOPE, 10.0f, 0, 0.3f, "--"},
        {MEASURE_MAX, 10.0f, 1000, INFINITY, "--"},
        {MEASURE_MAX, 10.0f, 1000, NAN, "--"},
        {30, 10.0f, 1000, 1.0f, ""},
    };
    for (const Case& c : cases) {
        // "us" in the table stands for the code page's micro sign.
        std::string expected = c.expected;
        if (expected.ends_with(" us"))
            expected = expected.substr(0, expected.size() - 2) + AnsiMicroSecondsText();
        EXPECT_EQ(FormatMeasureValue(c.type, c.screenMs, c.points, c.value, "V"), expected)
            << "type " << c.type << " value " << c.value;
    }
}

TEST(MeasureFormatting, LimitsComeFromTheRangeTable)
{
    struct Case {
        int rangeCode;
        float limit;
    };
    // Every range row gives its limit, the millivolt rows and 4/40/400 V among them; the off
    // and automatic codes give none.
    const Case cases[] = {{2, 0.0005f}, {7, 0.02f},  {8, 0.05f}, {14, 4.0f}, {18, 40.0f}, {22, 400.0f},
                          {33, 1e6f},   {36, 0.5f}, {46, 1000.0f}, {0, 0.0f}, {1, 0.0f},  {34, 0.0f},
                          {35, 0.0f},   {-3, 0.0f}, {99, 0.0f}};
    for (const Case& c : cases) {
        const ChannelLimits l = ChannelMeasureLimits(c.rangeCode, 3, nullptr);
        EXPECT_FLOAT_EQ(l.upper, c.limit) << c.rangeCode;
        EXPECT_FLOAT_EQ(l.lower, -c.limit) << c.rangeCode;
        EXPECT_EQ(l.unit, "V");
    }
    EXPECT_EQ(ChannelMeasureLimits(40, 9, nullptr).unit, "A");

    // A user probe maps both limits; a negative gradient keeps them ordered.
    UserProbeEntry probe{4, -2.0f, 1.0f, L"Pa"};  // base kind 4: factor 10
    const ChannelLimits l = ChannelMeasureLimits(16, 12, &probe);  // +-10 V
    EXPECT_FLOAT_EQ(l.lower, -1.0f);  // -2 * 10 / 10 + 1
    EXPECT_FLOAT_EQ(l.upper, 3.0f);   // -2 * -10 / 10 + 1
    EXPECT_EQ(l.unit, "Pa");
    const ChannelLimits missing = ChannelMeasureLimits(16, 12, nullptr);
    EXPECT_FLOAT_EQ(missing.upper, 10.0f);
    EXPECT_EQ(missing.unit, "");
}

namespace {

// 1000 samples of +-0.5 with a period of 100 samples, two-sample edges, duty 50 %.
std::vector<float> Square(float high = 0.5f)
{
    std::vector<float> v(1000);
    for (int i = 0; i < 1000; ++i) {
        const int t = i % 100;
        if (t < 48) {
            v[i] = high;
        } else if (t == 48 || t == 49) {
            v[i] = high - (t - 47) * (2 * high) / 3;
        } else if (t < 98) {
            v[i] = -high;
        } else {
            v[i] = -high + (t - 97) * (2 * high) / 3;
        }
    }
    return v;
}

class MeasureStage : public ::testing::Test {
protected:
    MeasureStage() : acquisition(hub, store), view(hub, MSG_CAT_MEASURE), stage(&hub, &store)
    {
        ChannelSettings channels{};
        for (auto& c : channels) {
            c.timeBaseIndex = 13;  // 2 ms per division: 20 ms per screen
            c.rangeCode = 12;      // +-1 V
            c.probeIndex = 3;
        }
        channels[2].rangeCode = 0;  // C off
        channels[3].rangeCode = 1;  // D automatic
        store.SetSection<STORE_CHANNELS>(channels);
        AutoRangeResults autoRange{};
        autoRange[3].rangeCode = 9;  // +-0.1 V chosen for D
        store.SetSection<STORE_AUTO_RANGE>(autoRange);
        TimeBaseRecord row{};
        row.effectivePoints = 1000;
        store.SetSection<STORE_TIMEBASE_ROW>(row);
        store.SetSection<STORE_MEASURE_LIST>(std::vector<MeasureItem>{
            {1, 0, 1, MEASURE_FREQUENCY, 0},
            {1, 1, 2, MEASURE_MAX, 0},
            {1, 2, 1, MEASURE_DUTY, 0},
            {1, 3, 3, MEASURE_MAX, 0},
        });
        hub.Subscribe(&acquisition, true);
        hub.Subscribe(&stage, true);
        hub.Subscribe(&view, true);
    }
    ~MeasureStage() override
    {
        hub.Unsubscribe(&view, true);
        hub.Unsubscribe(&stage, true);
        hub.Unsubscribe(&acquisition, true);
    }

    // Runs `frames` frames and stops during the last one.
    void Run(int frames)
    {
        hub.Command(OSC_CMD_START);
        for (int f = 1; f <= frames; ++f) {
            ASSERT_TRUE(acquisition.WaitForRequest(f));
            if (f == frames) {
                hub.Command(OSC_CMD_STOP);
            }
            acquisition.DeliverFrame({Square(), Square(), Square(), Square()});
            ASSERT_TRUE(view.WaitFor(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS, f));
        }
        ASSERT_TRUE(view.WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED, 1));
    }

    COscControl hub;
    ScopeStateStore store;
    FakeAcquisition acquisition;
    ResultRecorder view;
    CMeasureModule stage;
};

} // namespace

TEST_F(MeasureStage, FirstFrameRows)
{
    Run(1);
    const auto rows = view.Rows();
    ASSERT_EQ(rows.size(), 1u);
    const auto& r = rows[0];
    // Grouped by channel (A has no items), within a channel in list order.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].itemNumber, 0);
    EXPECT_EQ(r[1].itemNumber, 2);
    EXPECT_EQ(r[2].itemNumber, 1);
    EXPECT_EQ(r[3].itemNumber, 3);

    // 100 samples of 20 ms / 1000: 2 ms, 500 Hz.
    EXPECT_EQ(r[0].countText, "1");
    EXPECT_EQ(r[0].valueText, "500.000 Hz");
    EXPECT_EQ(r[0].minText, "500.000 Hz");
    EXPECT_EQ(r[0].maxText, "500.000 Hz");
    EXPECT_EQ(r[0].meanText, "500.000 Hz");
    EXPECT_EQ(r[0].deviationText, "0.000 Hz");
    EXPECT_EQ(r[0].type, MEASURE_FREQUENCY);
    EXPECT_EQ(r[0].channel, 1);
    EXPECT_EQ(r[1].valueText, "50.00000 %");

    // C is off; D's automatic range (+-0.1 V) is exceeded by the 0.5 V signal.
    for (int i : {2, 3}) {
        EXPECT_EQ(r[i].countText, "");
        EXPECT_EQ(r[i].valueText, "--");
        EXPECT_EQ(r[i].deviationText, "--");
    }
    EXPECT_EQ(view.Count(MSG_CAT_UI, MSG_ALL_STARTED), 1);
    EXPECT_EQ(view.Count(MSG_CAT_MEASURE, MSG_MEASURE_STARTED), 0) << "acknowledgements are not forwarded";
    EXPECT_TRUE(stage.History().empty()) << "a stop empties the history";
}

TEST_F(MeasureStage, HistoryKeepsTwentyValues)
{
    hub.Command(OSC_CMD_START);
    for (int f = 1; f <= 25; ++f) {
        ASSERT_TRUE(acquisition.WaitForRequest(f));
        acquisition.DeliverFrame({{}, Square(), {}, Square()});
        ASSERT_TRUE(view.WaitFor(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS, f));
    }
    ASSERT_TRUE(view.WaitFor(MSG_CAT_UI, MSG_FRAME_DONE, 25));
    const auto rows = view.Rows();
    EXPECT_EQ(rows.back()[0].countText, "20");
    const auto history = stage.History();
    ASSERT_EQ(history.size(), 2u) << "invalid rows add no history";
    for (const auto& entry : history) {
        EXPECT_EQ(entry.values.size(), 19u);
        EXPECT_EQ(entry.item.part, 0);
    }
    ASSERT_TRUE(acquisition.WaitForRequest(26));
    hub.Command(OSC_CMD_STOP);
    acquisition.DeliverFrame({});  // an empty frame still completes the step
    ASSERT_TRUE(view.WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED, 1));
    EXPECT_TRUE(stage.History().empty());
}

TEST_F(MeasureStage, AReplayedFrameIsMeasuredAloneAtItsStoredRecordLength)
{
    Run(2);
    // What an opened file leaves in the store: its own list and record length (10 KS: 10000
    // points per 20 ms screen at this time base), while the live row still says 1000.
    store.SetSection<STORE_MEASURE_LIST>(std::vector<MeasureItem>{{1, 0, 1, MEASURE_FREQUENCY, 0}});
    store.SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
    const auto square = Square();
    for (int replay = 1; replay <= 2; ++replay) {
        store.PushChannelPiece(1, square.data(), int32_t(square.size()), int32_t(square.size()), true);
        const OscMessage replayed = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
        hub.OnMessage(&replayed);
        ASSERT_TRUE(view.WaitFor(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS, 2 + replay));
        const auto rows = view.Rows().back();
        ASSERT_EQ(rows.size(), 1u);
        // A period of 100 samples: 0.2 ms. Every replay stands alone: one value, no spread.
        EXPECT_EQ(rows[0].valueText, "5.000 kHz") << replay;
        EXPECT_EQ(rows[0].countText, "1") << replay;
        EXPECT_EQ(rows[0].maxText, "5.000 kHz") << replay;
        EXPECT_EQ(rows[0].deviationText, "0.000 Hz") << replay;
    }
    EXPECT_TRUE(stage.History().empty()) << "a replay leaves no history for the next run";
    // Nothing is owed for the replays: the next run goes through its cycle as usual.
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(acquisition.WaitForRequest(3));
    hub.Command(OSC_CMD_STOP);
    acquisition.DeliverFrame({{}, square});
    ASSERT_TRUE(view.WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED, 2));
}

// A history step stops the hub once more and then replays the stored frame. When the stage's
// worker is still busy with the replay before (here: held in the delivery of its results) as
// the stop and the new replay both arrive, the stop must not take the new replay with it.
TEST_F(MeasureStage, AReplayThatMeetsAStopOnItsWayIsStillMeasured)
{
    Run(1);
    store.SetSection<STORE_MEASURE_LIST>(std::vector<MeasureItem>{{1, 0, 1, MEASURE_MAX, 0}});
    std::promise<void> held, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holdOnce{true};
    view.onMessage = [&](const OscMessage& m) {
        if (IsMessage(m, MSG_CAT_MEASURE, MSG_MEASURE_RESULTS) && holdOnce.exchange(false)) {
            held.set_value();
            released.wait();
        }
    };
    const OscMessage replayed = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
    const auto replay = [&](float high) {
        const auto square = Square(high);
        store.PushChannelPiece(1, square.data(), int32_t(square.size()), int32_t(square.size()), true);
    };
    replay(0.5f);
    hub.OnMessage(&replayed);
    held.get_future().wait();
    // The hub's delivery is held by the worker: the stop and the next replay reach the stage
    // straight, as they would from another thread.
    const OscMessage stop = MakeMessage(MSG_CAT_UI, MSG_STOP);
    stage.OnMessage(&stop);
    replay(0.25f);
    stage.OnMessage(&replayed);
    release.set_value();
    ASSERT_TRUE(view.WaitFor(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS, 3)) << "the second replay was not measured";
    const auto rows = view.Rows();
    EXPECT_EQ(rows[1][0].valueText, "500.000 mV");
    EXPECT_EQ(rows[2][0].valueText, "250.000 mV");
}

TEST_F(MeasureStage, SimulatedSquareWaveGivesItsFrequencyAndDuty)
{
    // The simulator's square of 1 kHz, 30 % duty and a little noise, sampled as the time base
    // gives it: 1000 points per 20 ms screen, 50 samples per period.
    Simulator::SignalSpec signalSpec;
    signalSpec.kind = Simulator::SignalKind::Square;
    signalSpec.amplitude = 0.5;
    signalSpec.frequency = 1000.0;
    signalSpec.duty = 0.3;
    signalSpec.noise = 0.002;
    const Simulator::SignalGenerator generator(signalSpec);
    std::vector<float> frame(1000);
    for (int i = 0; i < 1000; ++i) {
        frame[i] = static_cast<float>(generator.ValueAt((i + 0.5) / 50000.0));
    }
    store.SetSection<STORE_MEASURE_LIST>(std::vector<MeasureItem>{
        {1, 0, 0, MEASURE_FREQUENCY, 0}, {1, 1, 0, MEASURE_DUTY, 0}, {1, 2, 0, MEASURE_PEAK_TO_PEAK, 0}});
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(acquisition.WaitForRequest(1));
    hub.Command(OSC_CMD_STOP);
    acquisition.DeliverFrame({frame});
    ASSERT_TRUE(view.WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED, 1));
    const auto rows = view.Rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 3u);
    const auto number = [](const std::string& text) { return std::stod(text); };
    EXPECT_NE(rows[0][0].valueText.find("kHz"), std::string::npos) << rows[0][0].valueText;
    EXPECT_NEAR(number(rows[0][0].valueText), 1.0, 0.03) << rows[0][0].valueText;
    EXPECT_NEAR(number(rows[0][1].valueText), 30.0, 2.5) << rows[0][1].valueText;
    EXPECT_NE(rows[0][2].valueText.find("V"), std::string::npos);
    EXPECT_NEAR(number(rows[0][2].valueText), 1.0, 0.05) << rows[0][2].valueText;  // shown in V
}
