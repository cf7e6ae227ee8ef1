// Analogue-to-logic stage: the level strings of one channel, sample limits, and the stage on a
// hub with the simulated instrument (live frames, replays while the worker computes, stop and
// start again).
#include "views/DigitalLogical.h"

#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "device/DataProcessAdapter.h"
#include "device/ScopeDevice.h"
#include "tests/support/HubObserver.h"
#include "tests/support/SimulatedDriver.h"
#include "tests/support/SimulatedSerialSetup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

using namespace Tessaryn;
using namespace Tessaryn::UI;
using namespace std::chrono_literals;

TEST(DigitalLogical, LevelStrings)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float threshold; std::vector<float> samples; const char* want; } cases[] = {
        {1.0f, {0, 1.02f, 1.06f, 1.0f, 0.96f, 0.94f, 1.0f}, "0011100"},
        {-1.0f, {-2, -0.9f, -1.0f, -1.1f, -1.0f}, "01100"},
        {0.0f, {0, 1, 0, -1, 0}, "01100"},
        {1.0f, {1.01f, 0.5f}, "10"},
        {1.0f, {2, nan, 0.97f, nan, 0}, "11110"}, // not a number keeps the state
        {1.0f, {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDigitalLogical::ToLevelString(c.samples.data(), static_cast<int32_t>(c.samples.size()), c.threshold), c.want);
    }
    const float one = 1.0f;
    EXPECT_EQ(CDigitalLogical::ToLevelString(nullptr, 5, 1.0f), "");
    EXPECT_EQ(CDigitalLogical::ToLevelString(&one, -3, 1.0f), "");
}

namespace {

constexpr auto kWait = 30s; // a safety net; runs take milliseconds
constexpr int kTimeBase = 10;
const char* const kEvent = "PauseData-logic-test";

// Stands for the logic view: acknowledges like a view and counts the logic messages.
using LogicRecorder = Tessaryn::Testing::HubObserver;

class LogicStage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(usb.opened);
        Simulator::SignalSpec square;
        square.kind = Simulator::SignalKind::Square;
        square.amplitude = 2.0;
        square.frequency = 10000.0;
        usb.instrument->SetChannel(0, {square, 1.0});
        // A at +-5 V, B on with nothing connected.
        Tessaryn::Testing::SetUpChannels(store, {{0, 15}, {1, 13}}, kTimeBase, true);
        acquisition = std::make_unique<CDataProcessAdapter>(hub, store, &usb.holder, kEvent);
        acquisition->Device().statusWaitLimitMs = 500;
        acquisition->Device().powerStepPauseMs = 0;
        stage = std::make_unique<CDigitalLogical>(&hub, &store);
        for (CSubscriber* s : {static_cast<CSubscriber*>(acquisition.get()), static_cast<CSubscriber*>(stage.get()),
                               static_cast<CSubscriber*>(&view)})
            hub.Subscribe(s, true);
    }
    void TearDown() override
    {
        if (!hub.IsStopped()) Stop();
        for (CSubscriber* s : {static_cast<CSubscriber*>(acquisition.get()), static_cast<CSubscriber*>(stage.get()),
                               static_cast<CSubscriber*>(&view)})
            hub.Unsubscribe(s, true);
        stage.reset();
        acquisition.reset();
    }
    void Stop() { ASSERT_TRUE(view.StopRun()); }
    void ExpectLevels(std::size_t length)
    {
        const std::string a = store.GetLevelString(0);
        EXPECT_EQ(a.size(), length);
        EXPECT_NE(a.find('1'), std::string::npos);
        EXPECT_NE(a.find('0'), std::string::npos);
        EXPECT_EQ(a.find_first_not_of("01"), std::string::npos);
        EXPECT_EQ(store.GetLevelString(1).size(), length); // on, flat: all one level
        EXPECT_TRUE(store.GetLevelString(2).empty());      // off
    }

    Testing::SimulatedDriver usb{50};
    ScopeStateStore store;
    COscControl hub;
    LogicRecorder view{hub, kWait};
    std::unique_ptr<CDataProcessAdapter> acquisition;
    std::unique_ptr<CDigitalLogical> stage;
};

} // namespace

TEST_F(LogicStage, LiveFramesReplaysStopAndStart)
{
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(view.WaitCount(MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY, 2));
    // Replays on this thread while the worker computes the live frames.
    for (int i = 0; i < 5; ++i) {
        const OscMessage replay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
        hub.OnMessage(&replay);
    }
    const OscMessage exportReplay = MakeMessage(MSG_CAT_UI, MSG_REPLAY_FOR_EXPORT);
    hub.OnMessage(&exportReplay);
    EXPECT_EQ(view.Count(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED), 5);
    EXPECT_EQ(view.Count(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED_FOR_EXPORT), 1);
    const int ready = view.Count(MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY);
    ASSERT_TRUE(view.WaitCount(MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY, ready + 2));
    Stop();
    EXPECT_TRUE(stage->IsStopped());

    WaveBlock newest;
    ASSERT_TRUE(store.GetNewestChannelBlock(0, newest));
    const OscMessage replay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
    hub.OnMessage(&replay); // stopped: a replay is computed at once
    ExpectLevels(static_cast<std::size_t>(newest.filled));

    // A limit below the frame converts only that many samples; the next start reads it.
    DigitalOptions options = store.GetSection<STORE_DIGITAL_OPTIONS>();
    options.sampleLimit = 1000;
    options.channels[0].threshold = 0.5;
    store.SetSection<STORE_DIGITAL_OPTIONS>(options);
    const int before = view.Count(MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY);
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(view.WaitCount(MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY, before + 2));
    Stop();
    hub.OnMessage(&replay);
    ExpectLevels(1000);
}

TEST_F(LogicStage, NoSamplesForALimitOfZeroOrBelow)
{
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(view.WaitCount(MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY, 1));
    Stop();
    for (int limit : {0, -5}) {
        DigitalOptions options = store.GetSection<STORE_DIGITAL_OPTIONS>();
        options.sampleLimit = limit; // as a settings file may carry it
        store.SetSection<STORE_DIGITAL_OPTIONS>(options);
        const OscMessage replay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
        hub.OnMessage(&replay);
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(store.GetLevelString(c).empty()) << limit;
    }
}

TEST(DigitalLogicalSnapshot, IncompleteFramesWaitWhileRunning)
{
    // The stage driven by hand on a hub that is not running.
    ScopeStateStore store;
    COscControl hub;
    LogicRecorder view(hub, kWait);
    hub.Subscribe(&view, true);
    ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    channels[0].rangeCode = 15;
    store.SetSection<STORE_CHANNELS>(channels);
    std::vector<float> half(50, 2.0f);
    store.PushChannelPiece(0, half.data(), 50, 100, true); // half of a 100-sample frame
    {
        CDigitalLogical stage(&hub, &store);
        const OscMessage start = MakeMessage(MSG_CAT_UI, MSG_START);
        stage.OnMessage(&start);
        for (auto deadline = std::chrono::steady_clock::now() + kWait;
             stage.IsStopped() && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::yield();
        ASSERT_FALSE(stage.IsStopped());
        const OscMessage frame = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
        stage.OnMessage(&frame);
        ASSERT_TRUE(view.WaitCount(MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY, 1));
        EXPECT_TRUE(store.GetLevelString(0).empty()); // running: the frame is not complete yet
        const OscMessage replay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
        stage.OnMessage(&replay); // a replay converts what is there
        EXPECT_EQ(store.GetLevelString(0), std::string(50, '1'));
        stage.EndWorker();
    }
    hub.Unsubscribe(&view, true);
}
