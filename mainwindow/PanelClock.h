#pragma once
// The clock of the collapsed channel panel: one thread, owned here, that hands the local time
// to a callback every 200 ms until it is stopped. Start while it runs does nothing; Stop wakes
// the thread and joins it. The time source is injectable for tests.
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

namespace Tessaryn {

class PanelClock {
public:
    using TimeSource = std::function<std::tm()>;
    using Tick = std::function<void(const std::tm&)>;

    PanelClock();
    ~PanelClock();
    PanelClock(const PanelClock&) = delete;
    PanelClock& operator=(const PanelClock&) = delete;

    void SetTimeSource(TimeSource source);
    // Starts the thread unless one runs; false when the thread could not be created.
    bool Start(Tick tick);
    void Stop();
    bool Running() const;
    // Ticks so far (tests wait on it).
    unsigned Ticks() const;

private:
    void Run(Tick tick);

    std::mutex controlMutex_;  // one Start or Stop at a time
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    TimeSource source_;
    bool stop_ = false;
    unsigned ticks_ = 0;
};

// The local time of the system clock.
std::tm LocalTimeNow();

} // namespace Tessaryn
