// The hub under a quick random mix of starts, stops, restarts, views joining and leaving
// during a run, and stray frame answers, with stages on their own worker threads (fixed
// seeds). Every user stop must end in MSG_ALL_STOPPED and every start in MSG_ALL_STARTED.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "tests/core/HubTestSupport.h"

using namespace Tessaryn;
using namespace Tessaryn::Testing;

namespace {

// Answers every phase in place, as a stage that has nothing to do, and counts the barrier
// crossings with a condition wait on them.
class Watcher : public CSubscriber {
public:
    explicit Watcher(COscControl& hub) : m_hub(hub) {}

    int OnMessage(const OscMessage* message) override
    {
        if (message->category != MSG_CAT_UI) {
            return 0;
        }
        switch (message->type) {
        case MSG_START:
            m_hub.Acknowledge(*this, MSG_CAT_MAIN_WORKER, MSG_ACK_STARTED);
            break;
        case MSG_STOP:
            m_hub.Acknowledge(*this, MSG_CAT_MAIN_WORKER, MSG_ACK_STOPPED);
            break;
        case MSG_ACQUIRE:
            m_hub.Acknowledge(*this, MSG_CAT_MAIN_WORKER, MSG_ACK_FRAME_DONE);
            break;
        case MSG_ALL_STARTED:
        case MSG_ALL_STOPPED: {
            std::lock_guard lock(m_mutex);
            ++(message->type == MSG_ALL_STARTED ? m_started : m_stopped);
            m_changed.notify_all();
            break;
        }
        default:
            break;
        }
        return 0;
    }

    int Stopped() const
    {
        std::lock_guard lock(m_mutex);
        return m_stopped;
    }
    int Started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    bool WaitStopped(int count) const { return Wait(m_stopped, count); }
    bool WaitStarted(int count) const { return Wait(m_started, count); }

private:
    bool Wait(const int& counter, int count) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kGenerous, [&] { return counter >= count; });
    }

    COscControl& m_hub;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_started = 0;
    int m_stopped = 0;
};

class HubStress : public ::testing::TestWithParam<unsigned> {
protected:
    HubStress()
    {
        hub.Subscribe(&watcher, true);
        hub.Subscribe(&acquirer, true);
        hub.Subscribe(&measure, true);
    }
    ~HubStress() override
    {
        for (auto& view : views) {
            hub.Unsubscribe(view.get(), true);
        }
    }

    // The user's stop: the run ends and the hub reaches MSG_ALL_STOPPED.
    bool StopAndWaitIdle()
    {
        const int before = watcher.Stopped();
        hub.ClearRestartPending();
        hub.Command(OSC_CMD_STOP);
        return watcher.WaitStopped(before + 1);
    }

    COscControl hub;
    Watcher watcher{hub};
    ScriptedStage acquirer{hub, MSG_CAT_ACQUISITION, true};
    ScriptedStage measure{hub, MSG_CAT_MEASURE};
    std::vector<std::unique_ptr<ScriptedStage>> views;
};

} // namespace

TEST_P(HubStress, EveryStopReachesIdleAndEveryStartRuns)
{
    std::mt19937 random(GetParam());
    std::uniform_int_distribution<int> pick(0, 9);
    for (int step = 0; step < 300; ++step) {
        switch (pick(random)) {
        case 0:
        case 1:
            hub.Command(OSC_CMD_START);
            break;
        case 2: {
            // A settings change: restart request, then the stop that carries it out.
            const OscMessage restart = MakeMessage(MSG_CAT_UI, MSG_RESTART_REQUEST);
            hub.OnMessage(&restart);
            hub.Command(OSC_CMD_STOP);
            break;
        }
        case 3:
            ASSERT_TRUE(StopAndWaitIdle()) << "step " << step;
            break;
        case 4:
            hub.ClearRestartPending();
            hub.Command(OSC_CMD_STOP);
            break;
        case 5:
        case 6: {
            // A view opened while the run goes on, as the program's own windows may be.
            views.push_back(std::make_unique<ScriptedStage>(hub, MSG_CAT_VIEW));
            hub.Subscribe(views.back().get(), (random() & 1) != 0);
            break;
        }
        case 7:
            if (!views.empty()) {
                const std::size_t i = random() % views.size();
                hub.Unsubscribe(views[i].get(), true);
                views.erase(views.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
        default: {
            // A frame published outside the barrier (a replay): every stage processes it and
            // answers once more, whatever phase the hub is in by then.
            const OscMessage frame = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
            hub.OnMessage(&frame);
            break;
        }
        }
    }
    ASSERT_TRUE(StopAndWaitIdle());
    const int started = watcher.Started();
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(watcher.WaitStarted(started + 1));
    ASSERT_TRUE(StopAndWaitIdle());
    EXPECT_TRUE(hub.IsStopped());
    EXPECT_TRUE(hub.AllAcknowledged());
}

INSTANTIATE_TEST_SUITE_P(Seeds, HubStress, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));
