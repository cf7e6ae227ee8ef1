#pragma once
// The main window's run-control thread: hub commands (start, stop, restart requests) are
// handed to it in order, so the user-interface thread never waits on a start that programs a
// silent device. Owned and joined by the window. Also the idle flag the window waits on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Tessaryn {

class RunControlThread {
public:
    RunControlThread();
    ~RunControlThread();
    RunControlThread(const RunControlThread&) = delete;
    RunControlThread& operator=(const RunControlThread&) = delete;

    // Queues a job; jobs run one at a time in order. Ignored once the thread has ended.
    void Post(std::function<void()> job);
    // Waits until every job posted so far has run (at most the timeout); true when it has.
    // From the thread itself it returns at once.
    bool Drain(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Runs the jobs still queued, then ends and joins the thread. Idempotent.
    void Join();
    bool IsThisThread() const { return std::this_thread::get_id() == id_; }
    bool Busy() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::function<void()>> jobs_;
    unsigned long long posted_ = 0, finished_ = 0;
    bool quit_ = false;
    bool ended_ = false;
    std::thread thread_;
    std::thread::id id_;
};

// A flag with a condition wait (the window's `idle`).
class WaitableFlag {
public:
    explicit WaitableFlag(bool value) : value_(value) {}
    void Set(bool value);
    bool Get() const { return value_.load(); }
    // Waits until the flag is set, the abort flag (when given) is set, or the time passes.
    bool WaitSet(std::chrono::milliseconds timeout, const std::atomic<bool>* abort = nullptr) const;
    // Wakes the waiters (after an abort flag changed).
    void Notify();

private:
    std::atomic<bool> value_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};

}  // namespace Tessaryn
