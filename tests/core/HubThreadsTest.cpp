// The hub's cycle with stages on their own worker threads, acknowledging from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "tests/core/HubTestSupport.h"

using namespace Tessaryn;
using namespace Tessaryn::Testing;

namespace {

class HubThreads : public ::testing::Test {
protected:
    // One acquiring stage and `others` processing stages, all subscribed at once.
    void MakeStages(int others)
    {
        stages.push_back(std::make_unique<ScriptedStage>(hub, MSG_CAT_ACQUISITION, true));
        const int categories[] = {MSG_CAT_MEASURE, MSG_CAT_DECODE, MSG_CAT_VIEW, MSG_CAT_FFT, MSG_CAT_LOGIC};
        for (int i = 0; i < others; ++i) {
            stages.push_back(std::make_unique<ScriptedStage>(hub, categories[i % 5]));
        }
        for (auto& stage : stages) {
            hub.Subscribe(stage.get(), true);
        }
    }
    ScriptedStage& Acquirer() { return *stages.front(); }
    // A processing stage's record, which sees every hub broadcast and every frame.
    const MessageLog& Log() { return stages.back()->log; }

    // Invariants of one run that was stopped by the user.
    void ExpectCleanRun(const std::vector<int>& types)
    {
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(types[0], MSG_START);
        EXPECT_EQ(types.back(), MSG_ALL_STOPPED);
        const auto abort = std::find(types.begin(), types.end(), MSG_ABORT);
        ASSERT_NE(abort, types.end());
        EXPECT_EQ(std::count(abort, types.end(), MSG_ACQUIRE), 0) << "no frame is asked for after the abort";
        EXPECT_EQ(std::count(abort, types.end(), MSG_FRAME_DONE), 0);
        EXPECT_EQ(std::count(types.begin(), types.end(), MSG_STOP), 1);
    }

    COscControl hub; // outlives the stages, which end their workers first
    std::vector<std::unique_ptr<ScriptedStage>> stages;
};

} // namespace

TEST_F(HubThreads, CycleRunsFramesAndStopsWithEveryStageAcknowledging)
{
    MakeStages(5);
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(Log().WaitFor(MSG_CAT_UI, MSG_FRAME_DONE, 20));
    hub.ClearRestartPending();
    hub.Command(OSC_CMD_STOP);
    ASSERT_TRUE(Log().WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED));

    ExpectCleanRun(Log().HubTypes());
    const int published = Log().Count(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
    for (auto& stage : stages) {
        EXPECT_EQ(stage->starts, 1);
        EXPECT_EQ(stage->stops, 1);
        EXPECT_EQ(stage->frames, published) << "every stage processes every frame exactly once";
        EXPECT_EQ(stage->Phase(), MSG_ACK_STOPPED);
    }
    EXPECT_TRUE(hub.IsStopped());
    EXPECT_TRUE(hub.AllAcknowledged());
}

TEST_F(HubThreads, StopWhileAStepWaitsIsEndedByTheAbort)
{
    MakeStages(3);
    Acquirer().WaitForAbortInStep(true);
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(Acquirer().stepWaiting.Wait(kGenerous));
    hub.Command(OSC_CMD_STOP);
    ASSERT_TRUE(Log().WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED));
    EXPECT_EQ(Log().HubTypes(), (std::vector<int>{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE, MSG_ABORT, MSG_ABORT,
                                                  MSG_STOP, MSG_ALL_STOPPED}));
    EXPECT_EQ(Log().Count(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME), 1) << "the aborted step still completes";
}

TEST_F(HubThreads, RestartRequestRestartsOnceAndAUserStopEndsTheRun)
{
    MakeStages(4);
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(Log().WaitFor(MSG_CAT_UI, MSG_FRAME_DONE, 2));
    const OscMessage restart = MakeMessage(MSG_CAT_UI, MSG_RESTART_REQUEST);
    hub.OnMessage(&restart);
    hub.Command(OSC_CMD_STOP);
    ASSERT_TRUE(Log().WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED));
    ASSERT_TRUE(Log().WaitFor(MSG_CAT_UI, MSG_START, 2));
    ASSERT_TRUE(Log().WaitFor(MSG_CAT_UI, MSG_FRAME_DONE, 4)) << "the restarted run keeps running";

    hub.ClearRestartPending();
    hub.Command(OSC_CMD_STOP);
    ASSERT_TRUE(Log().WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED, 2));
    EXPECT_TRUE(hub.IsStopped());
    EXPECT_EQ(Log().Count(MSG_CAT_UI, MSG_START), 2);
    for (auto& stage : stages) {
        EXPECT_EQ(stage->starts, 2);
        EXPECT_EQ(stage->stops, 2);
    }
}

// Stops at every moment of the cycle (right after the start, during the first frames):
// every run ends in MSG_ALL_STOPPED and the next start finds the barrier complete.
TEST_F(HubThreads, RepeatedStartStopAlwaysEndsStopped)
{
    MakeStages(5);
    for (int run = 1; run <= 30; ++run) {
        hub.Command(OSC_CMD_START);
        if (run % 3 != 0) {
            ASSERT_TRUE(Log().WaitFor(MSG_CAT_UI, MSG_ACQUIRE, run));
        }
        hub.ClearRestartPending();
        hub.Command(OSC_CMD_STOP);
        ASSERT_TRUE(Log().WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED, run)) << "run " << run;
        ASSERT_TRUE(hub.IsStopped());
        ASSERT_TRUE(hub.AllAcknowledged());
    }
    for (auto& stage : stages) {
        EXPECT_EQ(stage->starts, 30);
        EXPECT_EQ(stage->stops, 30);
    }
}

// A stage publishes results from its worker while other workers acknowledge: results reach
// every active subscriber, acknowledgements reach none.
TEST_F(HubThreads, ResultsFromWorkersAreDeliveredAcknowledgementsAreNot)
{
    MakeStages(3);
    RecordingSubscriber observer;
    observer.hook = [&](const OscMessage& message) {
        // The observer answers in place, from inside the delivery.
        if (message.category == MSG_CAT_UI && message.type == MSG_START) {
            hub.Acknowledge(observer, MSG_CAT_MAIN_WORKER, MSG_ACK_STARTED);
        } else if (IsMessage(message, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
            const OscMessage results = MakeMessage(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS);
            hub.OnMessage(&results);
            hub.Acknowledge(observer, MSG_CAT_MAIN_WORKER, MSG_ACK_FRAME_DONE);
        } else if (message.category == MSG_CAT_UI && message.type == MSG_STOP) {
            hub.Acknowledge(observer, MSG_CAT_MAIN_WORKER, MSG_ACK_STOPPED);
        }
    };
    hub.Subscribe(&observer, true);
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(observer.log.WaitFor(MSG_CAT_UI, MSG_FRAME_DONE, 5));
    hub.ClearRestartPending();
    hub.Command(OSC_CMD_STOP);
    ASSERT_TRUE(observer.log.WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED));
    hub.Unsubscribe(&observer, true);

    EXPECT_EQ(Log().Count(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS), Log().Count(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME));
    for (int ack : {MSG_ACK_STARTED, MSG_ACK_STOPPED, MSG_ACK_FRAME_DONE}) {
        EXPECT_EQ(Log().Count(MSG_CAT_MAIN_WORKER, ack), 0);
        EXPECT_EQ(Log().Count(MSG_CAT_MEASURE, ack), 0);
    }
}

namespace {

// Acknowledges its start only once told to.
class GatedStarter : public CSubscriber, public CIThread {
public:
    explicit GatedStarter(COscControl& hub) : m_hub(hub) {}
    ~GatedStarter() override { EndWorker(); }
    int OnMessage(const OscMessage* message) override
    {
        if (IsMessage(*message, MSG_CAT_UI, MSG_START)) {
            Wake();
        }
        return 0;
    }
    Platform::Event mayAcknowledge;

protected:
    void OnStart() override
    {
        mayAcknowledge.Wait(kGenerous);
        m_hub.Acknowledge(*this, MSG_CAT_FFT, MSG_ACK_STARTED);
    }
    void OnStop() override {}
    void OnProcess() override {}

private:
    COscControl& m_hub;
};

} // namespace

// An acknowledgement that does not complete its phase never waits for a delivery that is
// under way on another thread (a delivery may run long, e.g. a modal dialog in place).
TEST(HubAcknowledgement, DoesNotWaitForARunningDelivery)
{
    COscControl hub;
    GatedStarter starter(hub);
    RecordingSubscriber holder; // holds a delivery until the starter's answer is counted
    bool countedDuringDelivery = false;
    holder.hook = [&](const OscMessage& message) {
        if (message.type != 40) {
            return;
        }
        starter.mayAcknowledge.Set();
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        while (hub.AcknowledgementCount() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        countedDuringDelivery = hub.AcknowledgementCount() == 1;
    };
    hub.Subscribe(&starter, true);
    hub.Subscribe(&holder, true);
    hub.Command(OSC_CMD_START);
    std::thread deliverer([&] {
        const OscMessage hold = MakeMessage(MSG_CAT_VIEW, 40);
        hub.OnMessage(&hold);
    });
    deliverer.join();
    EXPECT_TRUE(countedDuringDelivery);
    hub.Unsubscribe(&starter, true);
}
