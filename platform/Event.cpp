#include "platform/Event.h"

#include <algorithm>

#include "platform/NamedObjects.h"

namespace Tessaryn::Platform {

namespace {

using Clock = std::chrono::steady_clock;

std::optional<Clock::time_point> DeadlineOf(WaitTimeout timeout)
{
    if (!timeout) {
        return std::nullopt;
    }
    return Clock::now() + std::max(*timeout, std::chrono::milliseconds(0));
}

} // namespace

// Lock order: an event's mutex may be held while a wait set's mutex is taken (Set), never
// the other way round.

Event::Event(ResetMode mode, bool initiallySignalled) : m_mode(mode), m_signalled(initiallySignalled) {}

Event::~Event() = default;

void Event::Set()
{
    std::lock_guard lock(m_mutex);
    m_signalled = true;
    if (m_mode == ResetMode::Manual) {
        m_changed.notify_all();
    } else {
        m_changed.notify_one();
    }
    for (WaitSet* set : m_sets) {
        set->Notify();
    }
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_signalled;
}

bool Event::TryAcquireLocked()
{
    if (!m_signalled) {
        return false;
    }
    if (m_mode == ResetMode::Auto) {
        m_signalled = false;
    }
    return true;
}

bool Event::Wait(WaitTimeout timeout)
{
    const auto deadline = DeadlineOf(timeout);
    std::unique_lock lock(m_mutex);
    while (!TryAcquireLocked()) {
        if (!deadline) {
            m_changed.wait(lock);
        } else if (m_changed.wait_until(lock, *deadline) == std::cv_status::timeout) {
            return TryAcquireLocked();
        }
    }
    return true;
}

WaitSet::WaitSet(std::vector<Event*> events) : m_events(std::move(events))
{
    for (Event* event : m_events) {
        std::lock_guard lock(event->m_mutex);
        event->m_sets.push_back(this);
    }
}

WaitSet::~WaitSet()
{
    for (Event* event : m_events) {
        std::lock_guard lock(event->m_mutex);
        auto& sets = event->m_sets;
        sets.erase(std::find(sets.begin(), sets.end(), this));
    }
}

void WaitSet::Notify()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    // Notified after unlocking, so that the woken thread does not block on m_mutex at once.
    // The set cannot go away meanwhile: the signalling event's mutex is held, and the set's
    // destructor needs it to unregister.
    m_wake.notify_one();
}

int WaitSet::Wait(WaitTimeout timeout)
{
    const auto deadline = DeadlineOf(timeout);
    bool timedOut = false;
    for (;;) {
        // Clear the wake flag before looking, so that a Set between the look and the sleep
        // is not lost.
        {
            std::lock_guard lock(m_mutex);
            m_woken = false;
        }
        for (std::size_t i = 0; i < m_events.size(); ++i) {
            std::lock_guard lock(m_events[i]->m_mutex);
            if (m_events[i]->TryAcquireLocked()) {
                return static_cast<int>(i);
            }
        }
        if (timedOut) {
            return kWaitTimeout;
        }
        std::unique_lock lock(m_mutex);
        if (!deadline) {
            m_wake.wait(lock, [this] { return m_woken; });
        } else {
            // Look once more after the time-out, so that a signal given just then still counts.
            timedOut = !m_wake.wait_until(lock, *deadline, [this] { return m_woken; });
        }
    }
}

int WaitForAny(const std::vector<Event*>& events, WaitTimeout timeout)
{
    WaitSet set(events);
    return set.Wait(timeout);
}

int WaitForAny(std::initializer_list<Event*> events, WaitTimeout timeout)
{
    return WaitForAny(std::vector<Event*>(events), timeout);
}

std::shared_ptr<Event> OpenNamedEvent(const std::string& name, Event::ResetMode mode, bool initiallySignalled)
{
    static NamedObjects<Event> events;
    return events.Open(name, [&] { return std::make_shared<Event>(mode, initiallySignalled); });
}

} // namespace Tessaryn::Platform
