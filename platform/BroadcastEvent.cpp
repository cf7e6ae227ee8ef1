/*
 * Publishing numbers a request, appends it to a bounded history and wakes the waiters; waiting
 * finds the first number after the caller's `seen` in that history. Both public waits go through
 * WaitAfter and differ only in which entry it picks. A wait removes nothing from the history: the
 * position lives with each caller, so one waiter cannot take a request from another.
 */
#include "platform/BroadcastEvent.h"

#include "platform/NamedObjects.h"

namespace Tessaryn::Platform {

BroadcastEvent::Generation BroadcastEvent::Publish(int tag)
{
    Generation generation;
    {
        std::lock_guard lock(m_mutex);
        generation = ++m_generation;
        m_history.push_back(Request{generation, tag, false});
        // One push adds one entry, so one pop is enough to hold the limit: after request 257 the
        // history holds 2 to 257.
        if (m_history.size() > kHistory) {
            m_history.pop_front();
        }
    }
    m_changed.notify_all();
    return generation;
}

BroadcastEvent::Generation BroadcastEvent::Current() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

BroadcastEvent::WaitStatus BroadcastEvent::WaitNext(Generation& seen, Request& out, std::stop_token stop,
                                                    std::optional<std::chrono::milliseconds> timeout)
{
    return WaitAfter(seen, out, false, std::move(stop), timeout);
}

BroadcastEvent::WaitStatus BroadcastEvent::WaitNewest(Generation& seen, Request& out, std::stop_token stop,
                                                      std::optional<std::chrono::milliseconds> timeout)
{
    return WaitAfter(seen, out, true, std::move(stop), timeout);
}

BroadcastEvent::WaitStatus BroadcastEvent::WaitAfter(Generation& seen, Request& out, bool newest,
                                                     std::stop_token stop,
                                                     std::optional<std::chrono::milliseconds> timeout)
{
    std::unique_lock lock(m_mutex);
    const auto pending = [&] { return m_generation > seen; };
    if (!timeout) {
        m_changed.wait(lock, stop, pending);
    } else {
        m_changed.wait_for(lock, stop, *timeout, pending);
    }
    // The request is tested before the stop, so one that is already pending is still delivered
    // after a stop was requested.
    if (!pending()) {
        return stop.stop_requested() ? WaitStatus::Stopped : WaitStatus::TimedOut;
    }
    if (newest) {
        out = m_history.back();
        out.overrun = false;
    } else {
        // The history holds consecutive generations ending at m_generation.
        const Generation oldest = m_history.front().generation;
        // With `seen` 3 and oldest 10, request 4 is gone, so 10 is returned with overrun set. With
        // `seen` 11, index 11 + 1 - 10 = 2 gives request 12.
        if (seen + 1 < oldest) {
            out = m_history.front();
            out.overrun = true;
        } else {
            out = m_history[static_cast<std::size_t>(seen + 1 - oldest)];
            out.overrun = false;
        }
    }
    seen = out.generation;
    return WaitStatus::Signalled;
}

std::shared_ptr<BroadcastEvent> OpenNamedBroadcastEvent(const std::string& name)
{
    static NamedObjects<BroadcastEvent> events;
    return events.Open(name, [] { return std::make_shared<BroadcastEvent>(); });
}

} // namespace Tessaryn::Platform
