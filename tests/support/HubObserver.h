#pragma once
// A view-like subscriber for hub tests: acknowledges every phase at once (start, stop, each
// MSG_ACQ_FRAME) and counts the messages it sees by category and type, with waits on them.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "core/OscControl.h"
#include "core/Subscriber.h"

namespace Tessaryn::Testing {

class HubObserver : public CSubscriber {
public:
    // The waits give up after `wait` (a safety net: the runs take milliseconds).
    explicit HubObserver(COscControl& hub, std::chrono::milliseconds wait = std::chrono::seconds(20))
        : m_hub(hub), m_wait(wait)
    {
    }

    int OnMessage(const OscMessage* m) override
    {
        if (onMessage) {
            onMessage(*m);
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_counts[{m->category, m->type}];
        }
        m_changed.notify_all();
        if (IsMessage(*m, MSG_CAT_UI, MSG_START)) {
            m_hub.Acknowledge(*this, MSG_CAT_VIEW, MSG_VIEW_STARTED);
        } else if (IsMessage(*m, MSG_CAT_UI, MSG_STOP)) {
            m_hub.Acknowledge(*this, MSG_CAT_VIEW, MSG_VIEW_STOPPED);
        } else if (IsMessage(*m, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
            m_hub.Acknowledge(*this, MSG_CAT_VIEW, MSG_VIEW_DONE);
        }
        return 0;
    }

    int Count(int category, int type) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_counts.find({category, type});
        return it == m_counts.end() ? 0 : it->second;
    }

    bool WaitCount(int category, int type, int atLeast)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, m_wait, [&] { return m_counts[{category, type}] >= atLeast; });
    }

    // Waits until pred holds, looking again at every message.
    bool WaitUntil(const std::function<bool()>& pred)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, m_wait, pred);
    }

    // Stops the run as the user does (a pending restart dropped) and waits for the next
    // MSG_ALL_STOPPED, then for the hub to record the stop, which it does once that delivery
    // is over. False when the broadcast does not come; the hub's state is left to the caller.
    bool StopRun()
    {
        const int stopped = Count(MSG_CAT_UI, MSG_ALL_STOPPED);
        m_hub.ClearRestartPending();
        m_hub.Command(OSC_CMD_STOP);
        if (!WaitCount(MSG_CAT_UI, MSG_ALL_STOPPED, stopped + 1)) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + m_wait;
        while (!m_hub.IsStopped() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return true;
    }

    // Runs on the delivering thread for each message, before it is counted and acknowledged.
    std::function<void(const OscMessage&)> onMessage;

private:
    COscControl& m_hub;
    const std::chrono::milliseconds m_wait;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::pair<int, int>, int> m_counts;
};

} // namespace Tessaryn::Testing
