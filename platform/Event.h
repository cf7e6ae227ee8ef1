#pragma once
// Events in the style the program was designed around: manual-reset and auto-reset events,
// a wait for any of several events where the lowest signalled index wins, and process-local
// named events (opening the same name gives the same event object).
//
// Built on std::mutex and std::condition_variable only.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tessaryn::Platform {

// Result of a wait that ran out of time (the other results are event indices 0..n-1).
inline constexpr int kWaitTimeout = -1;

// A time-out for the waits below; std::nullopt waits without limit.
using WaitTimeout = std::optional<std::chrono::milliseconds>;

class WaitSet;

class Event {
public:
    enum class ResetMode { Manual, Auto };

    explicit Event(ResetMode mode = ResetMode::Manual, bool initiallySignalled = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Signals the event. A manual-reset event stays signalled until Reset and releases every
    // waiter; an auto-reset event releases exactly one waiter and resets itself.
    void Set();
    void Reset();
    bool IsSet() const;
    bool IsManualReset() const { return m_mode == ResetMode::Manual; }

    // Waits until the event is signalled (and consumes the signal of an auto-reset event).
    // Returns false when the time-out ran out first.
    bool Wait(WaitTimeout timeout = std::nullopt);

private:
    friend class WaitSet;
    // Consumes the signal if set; called with m_mutex held.
    bool TryAcquireLocked();

    const ResetMode m_mode;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled;
    std::vector<WaitSet*> m_sets; // wait sets that currently watch this event
};

// A fixed list of events that one thread waits on repeatedly, for any one of them.
// The events must outlive the set. One thread waits on a set at a time.
class WaitSet {
public:
    explicit WaitSet(std::vector<Event*> events);
    WaitSet(std::initializer_list<Event*> events) : WaitSet(std::vector<Event*>(events)) {}
    ~WaitSet();
    WaitSet(const WaitSet&) = delete;
    WaitSet& operator=(const WaitSet&) = delete;

    // Waits until at least one event is signalled and returns the lowest signalled index;
    // the signal of that event is consumed when it is an auto-reset event (and only that one).
    // Returns kWaitTimeout when the time-out ran out first.
    int Wait(WaitTimeout timeout = std::nullopt);

    std::size_t Size() const { return m_events.size(); }

private:
    friend class Event;
    void Notify();

    std::vector<Event*> m_events;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
};

// One-off wait for any of the events (lowest signalled index wins); see WaitSet::Wait.
int WaitForAny(std::initializer_list<Event*> events, WaitTimeout timeout = std::nullopt);
int WaitForAny(const std::vector<Event*>& events, WaitTimeout timeout = std::nullopt);

// Opens the process-local event of this name, creating it with the given mode and initial
// state when no one holds it. An existing event is returned as it is (mode and state are not
// changed), so every component that opens "PauseData" or "CYUSB" shares one object. The event
// lives while anyone holds it. An empty name always creates a new, unnamed event.
std::shared_ptr<Event> OpenNamedEvent(const std::string& name,
                                      Event::ResetMode mode = Event::ResetMode::Manual,
                                      bool initiallySignalled = false);

} // namespace Tessaryn::Platform
