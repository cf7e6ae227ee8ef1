// The hub's state machine driven step by step: subscribers without threads, acknowledgements
// sent by the test, so that every broadcast sequence is exact.
#include <gtest/gtest.h>

#include <memory>

#include "tests/core/HubTestSupport.h"

using namespace Tessaryn;
using namespace Tessaryn::Testing;
using Types = std::vector<int>;

namespace {

class HubBarrier : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub.Subscribe(&a, true);
        hub.Subscribe(&b, true);
    }
    void AckAll(int type)
    {
        hub.Acknowledge(a, MSG_CAT_VIEW, type);
        hub.Acknowledge(b, MSG_CAT_MEASURE, type);
    }
    // Start and complete the start phase: the first frame is requested.
    void RunToFirstFrame()
    {
        hub.Command(OSC_CMD_START);
        AckAll(MSG_ACK_STARTED);
    }
    Types Seen() const { return a.log.HubTypes(); }

    COscControl hub;
    RecordingSubscriber a;
    RecordingSubscriber b;
};

} // namespace

TEST_F(HubBarrier, StartStepStopCycle)
{
    EXPECT_TRUE(hub.IsStopped());
    hub.Command(OSC_CMD_START);
    EXPECT_EQ(hub.State(), OSC_STATE_RUNNING);
    EXPECT_EQ(hub.Expected(), 2);
    EXPECT_EQ(hub.StopPending(), 0);
    EXPECT_EQ(Seen(), (Types{MSG_START}));

    hub.Acknowledge(a, MSG_CAT_VIEW, MSG_ACK_STARTED);
    EXPECT_EQ(hub.AcknowledgementCount(), 1);
    EXPECT_EQ(Seen(), (Types{MSG_START})) << "one answer of two completes nothing";
    hub.Acknowledge(b, MSG_CAT_MEASURE, MSG_ACK_STARTED);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE}));
    EXPECT_EQ(hub.AcknowledgementCount(), 0);
    EXPECT_EQ(a.Phase(), MSG_ACK_STARTED);

    AckAll(MSG_ACK_FRAME_DONE);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE, MSG_FRAME_DONE, MSG_ACQUIRE}));

    // Stop while a frame runs: abort now, stop once the frame is complete.
    hub.Command(OSC_CMD_STOP);
    EXPECT_EQ(hub.StopPending(), 1);
    EXPECT_EQ(hub.State(), OSC_STATE_RUNNING);
    AckAll(MSG_ACK_FRAME_DONE);
    EXPECT_TRUE(hub.IsStopped());
    AckAll(MSG_ACK_STOPPED);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE, MSG_FRAME_DONE, MSG_ACQUIRE, MSG_ABORT,
                             MSG_ABORT, MSG_STOP, MSG_ALL_STOPPED}));
    EXPECT_TRUE(hub.AllAcknowledged()) << "the next start finds the stop phase complete";
    EXPECT_EQ(a.log.Count(MSG_CAT_MEASURE, MSG_ACK_STARTED), 0) << "acknowledgements are never forwarded";
}

// Mended: every acknowledgement was counted for whatever phase was running. A view's frame
// job that ended after the stop went out then completed the stop phase as a frame: the hub
// sent MSG_STOP a second time, the stages' stop events merged, and the hub stayed stopped
// without ever reaching MSG_ALL_STOPPED.
TEST_F(HubBarrier, OnlyTheAnswerOwedForTheRunningPhaseCounts)
{
    hub.Command(OSC_CMD_START);
    hub.Acknowledge(a, MSG_CAT_VIEW, MSG_ACK_STARTED);
    hub.Acknowledge(a, MSG_CAT_VIEW, MSG_ACK_STARTED); // a second answer
    hub.Acknowledge(a, MSG_CAT_VIEW, MSG_ACK_FRAME_DONE); // not this phase's type
    EXPECT_EQ(Seen(), (Types{MSG_START}));
    EXPECT_EQ(hub.AcknowledgementCount(), 1);
    hub.Acknowledge(b, MSG_CAT_MEASURE, MSG_ACK_STARTED);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE}));

    hub.Command(OSC_CMD_STOP);
    AckAll(MSG_ACK_FRAME_DONE); // the stop goes out
    hub.Acknowledge(a, MSG_CAT_VIEW, MSG_ACK_STOPPED);
    hub.Acknowledge(b, MSG_CAT_MEASURE, MSG_ACK_FRAME_DONE); // a late frame answer
    EXPECT_EQ(hub.AcknowledgementCount(), 1);
    hub.Acknowledge(b, MSG_CAT_MEASURE, MSG_ACK_STOPPED);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE, MSG_ABORT, MSG_ABORT, MSG_STOP,
                             MSG_ALL_STOPPED}));

    a.log.Clear();
    hub.Command(OSC_CMD_START);
    AckAll(MSG_ACK_STARTED);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE}));
}

// A subscriber made active during a phase is awaited from the next phase on; one that leaves
// during a phase counts as having answered it, so that the barrier is not left waiting.
TEST_F(HubBarrier, JoiningAndLeavingDuringAPhase)
{
    RunToFirstFrame();
    RecordingSubscriber late;
    hub.Subscribe(&late, true);
    hub.Acknowledge(late, MSG_CAT_VIEW, MSG_ACK_FRAME_DONE); // owes nothing for this frame
    EXPECT_EQ(hub.AcknowledgementCount(), 0);
    AckAll(MSG_ACK_FRAME_DONE);
    EXPECT_EQ(hub.Expected(), 3) << "the next frame awaits it";
    AckAll(MSG_ACK_FRAME_DONE);
    EXPECT_EQ(late.log.Count(MSG_CAT_UI, MSG_FRAME_DONE), 1);
    hub.Acknowledge(late, MSG_CAT_VIEW, MSG_ACK_FRAME_DONE);
    EXPECT_EQ(late.log.Count(MSG_CAT_UI, MSG_FRAME_DONE), 2);

    hub.Command(OSC_CMD_STOP);
    AckAll(MSG_ACK_FRAME_DONE);
    hub.Unsubscribe(&late, true); // leaves before answering the frame
    EXPECT_TRUE(hub.IsStopped());
    AckAll(MSG_ACK_STOPPED);
    EXPECT_EQ(a.log.Count(MSG_CAT_UI, MSG_ALL_STOPPED), 1);
    EXPECT_TRUE(hub.AllAcknowledged());
}

// Mended: the counter was compared for equality only, so one stray acknowledgement while idle
// (counter above expected) kept every later start from running: the hub hung for good.
TEST_F(HubBarrier, StrayAcknowledgementWhileIdleDoesNotBlockTheNextStart)
{
    hub.Command(OSC_CMD_STOP);
    AckAll(MSG_ACK_STOPPED);
    hub.Acknowledge(a, MSG_CAT_VIEW, MSG_ACK_FRAME_DONE); // stray
    a.log.Clear();
    hub.Command(OSC_CMD_START);
    EXPECT_EQ(hub.State(), OSC_STATE_RUNNING);
    EXPECT_EQ(hub.AcknowledgementCount(), 0);
    AckAll(MSG_ACK_STARTED);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE}));
}

TEST_F(HubBarrier, StartWhileRunningDoesNothingNotEvenLevelling)
{
    RecordingSubscriber late;
    hub.Command(OSC_CMD_START);
    hub.Subscribe(&late, false);
    hub.Command(OSC_CMD_START);
    EXPECT_FALSE(hub.IsActive(&late));
    EXPECT_EQ(Seen(), (Types{MSG_START}));
}

// Mended: a start given while a stop was being completed was refused and lost (a Start that
// did nothing). It is kept and runs once the stop is complete.
TEST_F(HubBarrier, StartDuringAStopLevelsAndStartsOnceTheStopIsComplete)
{
    RunToFirstFrame();
    AckAll(MSG_ACK_FRAME_DONE);
    hub.Command(OSC_CMD_STOP);
    AckAll(MSG_ACK_FRAME_DONE); // the stop goes out
    hub.Acknowledge(a, MSG_CAT_VIEW, MSG_ACK_STOPPED);

    RecordingSubscriber late;
    hub.Subscribe(&late, false);
    a.log.Clear();
    hub.Command(OSC_CMD_START);
    EXPECT_TRUE(hub.IsActive(&late));
    EXPECT_TRUE(hub.IsStopped());
    EXPECT_TRUE(hub.StartKept());
    EXPECT_TRUE(Seen().empty());

    hub.Acknowledge(b, MSG_CAT_MEASURE, MSG_ACK_STOPPED);
    EXPECT_EQ(hub.State(), OSC_STATE_RUNNING);
    EXPECT_FALSE(hub.StartKept());
    EXPECT_EQ(hub.Expected(), 3);
    EXPECT_EQ(late.log.HubTypes(), (Types{MSG_ALL_STOPPED, MSG_START}));
    // A second start meets a running hub and does nothing.
    hub.Command(OSC_CMD_START);
    EXPECT_EQ(late.log.HubTypes(), (Types{MSG_ALL_STOPPED, MSG_START}));
}

TEST_F(HubBarrier, StartWhileAStopIsPendingRunsAfterItAndAUserStopDropsIt)
{
    // Running, the stop waits for the frame: the start follows the stop.
    RunToFirstFrame();
    hub.Command(OSC_CMD_STOP);
    hub.Command(OSC_CMD_START);
    AckAll(MSG_ACK_FRAME_DONE);
    AckAll(MSG_ACK_STOPPED);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE, MSG_ABORT, MSG_ABORT, MSG_STOP,
                             MSG_ALL_STOPPED, MSG_START}));

    // Stopped with stop answers outstanding: a user stop after the start wins.
    AckAll(MSG_ACK_STARTED);
    hub.Command(OSC_CMD_STOP);
    AckAll(MSG_ACK_FRAME_DONE); // the stop goes out
    hub.Command(OSC_CMD_START);
    EXPECT_TRUE(hub.StartKept());
    hub.ClearRestartPending();
    hub.Command(OSC_CMD_STOP);
    AckAll(MSG_ACK_STOPPED);
    EXPECT_TRUE(hub.IsStopped());
    EXPECT_FALSE(hub.StartKept());
    EXPECT_EQ(Seen().back(), MSG_ALL_STOPPED);
}

TEST(HubEmpty, StartWithNoSubscriberStaysRunningUntilStopped)
{
    COscControl hub;
    hub.Command(OSC_CMD_START);
    EXPECT_EQ(hub.State(), OSC_STATE_RUNNING);
    EXPECT_EQ(hub.Expected(), 0);
    hub.Command(OSC_CMD_STOP);
    EXPECT_TRUE(hub.IsStopped());
    hub.Command(OSC_CMD_START);
    EXPECT_EQ(hub.State(), OSC_STATE_RUNNING);
}

TEST_F(HubBarrier, StopDuringStartPhaseRunsOneFrameThenStops)
{
    hub.Command(OSC_CMD_START);
    hub.Command(OSC_CMD_STOP);
    EXPECT_EQ(hub.StopPending(), 1);
    AckAll(MSG_ACK_STARTED);
    AckAll(MSG_ACK_FRAME_DONE);
    AckAll(MSG_ACK_STOPPED);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ABORT, MSG_ALL_STARTED, MSG_ACQUIRE, MSG_ABORT, MSG_STOP,
                             MSG_ALL_STOPPED}));
}

TEST_F(HubBarrier, StopIssuedDuringAllStartedWins)
{
    a.hook = [this](const OscMessage& message) {
        if (IsMessage(message, MSG_CAT_UI, MSG_ALL_STARTED)) {
            hub.Command(OSC_CMD_STOP);
        }
    };
    RunToFirstFrame();
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ABORT, MSG_STOP}));
    EXPECT_TRUE(hub.IsStopped());
}

TEST_F(HubBarrier, RestartRequestThenStopRestartsAfterAllStopped)
{
    RunToFirstFrame();
    const OscMessage restart = MakeMessage(MSG_CAT_UI, MSG_RESTART_REQUEST);
    hub.OnMessage(&restart);
    EXPECT_TRUE(hub.RestartPending());
    hub.Command(OSC_CMD_STOP);
    AckAll(MSG_ACK_FRAME_DONE);
    AckAll(MSG_ACK_STOPPED);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE, MSG_ABORT, MSG_ABORT, MSG_STOP,
                             MSG_ALL_STOPPED, MSG_START}));
    EXPECT_EQ(hub.State(), OSC_STATE_RUNNING);
    EXPECT_FALSE(hub.RestartPending());

    // A user stop clears restart-pending first; this stop stays a stop.
    AckAll(MSG_ACK_STARTED);
    hub.OnMessage(&restart);
    hub.ClearRestartPending();
    hub.Command(OSC_CMD_STOP);
    AckAll(MSG_ACK_FRAME_DONE);
    AckAll(MSG_ACK_STOPPED);
    EXPECT_TRUE(hub.IsStopped());
    EXPECT_EQ(Seen().back(), MSG_ALL_STOPPED);
}

// Mended: a stage's restart request that comes after a user stop (the acquisition asking for
// a restart after an automatic range while the user presses Stop) ended in a restart.
TEST_F(HubBarrier, AUserStopRefusesRestartRequestsUntilItsStopIsComplete)
{
    const OscMessage restart = MakeMessage(MSG_CAT_UI, MSG_RESTART_REQUEST);
    hub.Command(OSC_CMD_START);
    hub.ClearRestartPending(); // the user's stop
    hub.Command(OSC_CMD_STOP);
    hub.OnMessage(&restart); // the stage's start job, a moment later
    hub.Command(OSC_CMD_STOP);
    EXPECT_FALSE(hub.RestartPending());
    AckAll(MSG_ACK_STARTED);
    AckAll(MSG_ACK_FRAME_DONE);
    AckAll(MSG_ACK_STOPPED);
    EXPECT_TRUE(hub.IsStopped());
    EXPECT_EQ(Seen().back(), MSG_ALL_STOPPED);

    // Once that stop is complete, a commit's restart counts again.
    hub.OnMessage(&restart);
    EXPECT_TRUE(hub.RestartPending());
    hub.Command(OSC_CMD_STOP);
    EXPECT_EQ(hub.State(), OSC_STATE_RUNNING);
    EXPECT_EQ(Seen().back(), MSG_START);
}

TEST_F(HubBarrier, RestartRequestIsConsumedButOtherType9IsDelivered)
{
    const OscMessage restart = MakeMessage(MSG_CAT_UI, MSG_RESTART_REQUEST);
    const OscMessage viewNine = MakeMessage(MSG_CAT_VIEW, 9);
    hub.OnMessage(&restart);
    hub.OnMessage(&viewNine);
    EXPECT_EQ(a.log.Messages(), (std::vector<MessageId>{{MSG_CAT_VIEW, 9}}));
}

TEST_F(HubBarrier, OtherMessagesPassUnchangedToEveryActiveSubscriber)
{
    const int payload = 42;
    const void* seenData = nullptr;
    b.hook = [&](const OscMessage& message) { seenData = message.data; };
    const OscMessage results = MakeMessage(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS, &payload);
    hub.OnMessage(&results);
    EXPECT_EQ(a.log.Messages(), (std::vector<MessageId>{{MSG_CAT_MEASURE, MSG_MEASURE_RESULTS}}));
    EXPECT_EQ(seenData, &payload);
}

TEST_F(HubBarrier, StopWhileIdleRunsTheStopBarrierAndLevels)
{
    RecordingSubscriber late;
    hub.Subscribe(&late, false);
    hub.Unsubscribe(&b, false);
    hub.Command(OSC_CMD_STOP);
    EXPECT_EQ(Seen(), (Types{MSG_STOP}));
    EXPECT_TRUE(hub.IsStopped());
    AckAll(MSG_ACK_STOPPED);
    EXPECT_EQ(Seen(), (Types{MSG_STOP, MSG_ALL_STOPPED}));
    EXPECT_TRUE(hub.IsActive(&late));
    EXPECT_FALSE(hub.IsActive(&b));
    EXPECT_EQ(late.log.HubTypes(), (Types{MSG_ALL_STOPPED}));
    EXPECT_EQ(b.log.HubTypes(), (Types{MSG_STOP})) << "levelled out before MSG_ALL_STOPPED";
}

// Mended: a stop while stopped with a restart pending starts, so it must also clear
// stop-pending (else the restarted run stops after one frame) and consume the restart (else
// every later stop restarts).
TEST_F(HubBarrier, StopWhileStoppedWithRestartPendingStartsCleanly)
{
    const OscMessage restart = MakeMessage(MSG_CAT_UI, MSG_RESTART_REQUEST);
    hub.OnMessage(&restart);
    ASSERT_EQ(hub.StopPending(), 1) << "initial value";
    hub.Command(OSC_CMD_STOP);
    EXPECT_EQ(hub.State(), OSC_STATE_RUNNING);
    EXPECT_EQ(hub.StopPending(), 0);
    EXPECT_FALSE(hub.RestartPending());

    AckAll(MSG_ACK_STARTED);
    AckAll(MSG_ACK_FRAME_DONE);
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE, MSG_FRAME_DONE, MSG_ACQUIRE}));

    hub.Command(OSC_CMD_STOP);
    AckAll(MSG_ACK_FRAME_DONE);
    AckAll(MSG_ACK_STOPPED);
    EXPECT_TRUE(hub.IsStopped());
    EXPECT_EQ(Seen().back(), MSG_ALL_STOPPED);
}

TEST_F(HubBarrier, ContinueRequestsAFrameOnlyWhenRunningAndComplete)
{
    hub.Command(OSC_CMD_CONTINUE);
    hub.Command(42); // unknown: nothing
    EXPECT_TRUE(Seen().empty());
    RunToFirstFrame();
    hub.Command(OSC_CMD_CONTINUE); // the frame is still outstanding
    EXPECT_EQ(Seen(), (Types{MSG_START, MSG_ALL_STARTED, MSG_ACQUIRE}));

    COscControl idle; // running with nothing to wait for
    RecordingSubscriber watcher;
    idle.Command(OSC_CMD_START);
    idle.Subscribe(&watcher, true);
    idle.Command(OSC_CMD_CONTINUE);
    EXPECT_EQ(watcher.log.HubTypes(), (Types{MSG_ACQUIRE}));
}

TEST(HubDelivery, NestedSubscribeAndUnsubscribeDuringDelivery)
{
    COscControl hub;
    RecordingSubscriber first;
    auto removed = std::make_unique<RecordingSubscriber>();
    RecordingSubscriber last;
    RecordingSubscriber added;
    hub.Subscribe(&first, true);
    hub.Subscribe(removed.get(), true);
    hub.Subscribe(&last, true);
    const OscMessage one = MakeMessage(MSG_CAT_VIEW, 40);
    const OscMessage two = MakeMessage(MSG_CAT_VIEW, 41);

    // The first receiver removes and destroys the next one, removes itself and adds another;
    // the running delivery must neither call the destroyed one nor lose the last one.
    first.hook = [&](const OscMessage& message) {
        if (message.type == 40) {
            hub.Unsubscribe(removed.get(), true);
            removed.reset();
            hub.Unsubscribe(&first, true);
            hub.Subscribe(&added, true);
        }
    };
    hub.Broadcast(&one);
    hub.Broadcast(&two);
    EXPECT_EQ(first.log.Messages(), (std::vector<MessageId>{{MSG_CAT_VIEW, 40}}));
    EXPECT_EQ(last.log.Messages(), (std::vector<MessageId>{{MSG_CAT_VIEW, 40}, {MSG_CAT_VIEW, 41}}));
    EXPECT_EQ(added.log.Messages(), (std::vector<MessageId>{{MSG_CAT_VIEW, 41}}));
}

TEST(HubDelivery, SubscribeIgnoresDuplicatesAndUnsubscribeKeepsActiveUntilLevelled)
{
    COscControl hub;
    RecordingSubscriber s;
    hub.Subscribe(&s, true);
    hub.Subscribe(&s, true);
    hub.Subscribe(nullptr, true);
    EXPECT_EQ(hub.ActiveCount(), 1u);
    EXPECT_EQ(hub.RegisteredCount(), 1u);
    hub.Unsubscribe(&s, false);
    EXPECT_TRUE(hub.IsActive(&s));
    EXPECT_FALSE(hub.IsRegistered(&s));
    hub.Command(OSC_CMD_START); // levels
    EXPECT_EQ(hub.ActiveCount(), 0u);
}

TEST(HubInstance, IsCreatedOnFirstUseAndDestroyedOnRequest)
{
    COscControl* hub = COscControl::Instance();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(COscControl::Instance(), hub);
    EXPECT_TRUE(hub->IsStopped());
    COscControl::DestroyInstance();
    COscControl* fresh = COscControl::Instance();
    EXPECT_TRUE(fresh->IsStopped());
    COscControl::DestroyInstance();
}
