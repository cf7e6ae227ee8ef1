/*
 * Runs a thread that reads the time source, passes the result to the callback and sleeps until the
 * next round or a stop. mutex_ guards the shared state, while controlMutex_ is held for the whole
 * of Start and Stop and is taken first.
 */
#include "mainwindow/PanelClock.h"

#include <chrono>
#include <system_error>

namespace Tessaryn {

std::tm LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm out{};
    localtime_r(&now, &out);
    return out;
}

PanelClock::PanelClock() : source_(LocalTimeNow) {}

PanelClock::~PanelClock() { Stop(); }

void PanelClock::SetTimeSource(TimeSource source)
{
    std::lock_guard lock(mutex_);
    source_ = source ? std::move(source) : TimeSource(LocalTimeNow);
}

bool PanelClock::Start(Tick tick)
{
    std::lock_guard control(controlMutex_);
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        return true;
    stop_ = false;
    try {
        thread_ = std::thread([this, tick = std::move(tick)] { Run(tick); });
    } catch (const std::system_error&) {
        // thread_ is still empty here, so a later Start can try again.
        return false;
    }
    return true;
}

void PanelClock::Stop()
{
    std::lock_guard control(controlMutex_);
    std::thread ending;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // The thread is moved out and joined without mutex_, because Run needs that mutex to leave
        // its wait. controlMutex_ stays held, so a new Start cannot clear stop_ before the old
        // thread has seen it. Stop must come from another thread than the clock's, which cannot
        // join itself.
        ending = std::move(thread_);
    }
    wake_.notify_all();
    if (ending.joinable())
        ending.join();
}

bool PanelClock::Running() const
{
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

unsigned PanelClock::Ticks() const
{
    std::lock_guard lock(mutex_);
    return ticks_;
}

void PanelClock::Run(Tick tick)
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const std::tm now = source_();
        // The callback runs unlocked and may call Ticks or Running; the time source is called with
        // the mutex held and may not.
        lock.unlock();
        tick(now);
        lock.lock();
        ++ticks_;
        // The pause follows the callback, so a tick taking 50 ms makes the round about 250 ms. The
        // predicate ends the wait early on a stop.
        wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; });
    }
}

} // namespace Tessaryn
