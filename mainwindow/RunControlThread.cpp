/*
 * Runs posted jobs one after another on a single thread and lets others wait for them. Post and
 * Run count jobs in posted_ and finished_ under the mutex; Drain and Busy compare the two. Join
 * sets quit_, which refuses new jobs but lets the queued ones finish.
 */
#include "mainwindow/RunControlThread.h"

namespace Tessaryn {

RunControlThread::RunControlThread()
{
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    // Waits until the thread has stored its id, which does not change afterwards, so IsThisThread
    // can read it without the lock.
    done_.wait(lock, [this] { return id_ != std::thread::id(); });
}

RunControlThread::~RunControlThread() { Join(); }

void RunControlThread::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        if (quit_)
            return;
        jobs_.push_back(std::move(job));
        ++posted_;
    }
    wake_.notify_one();
}

bool RunControlThread::Drain(std::chrono::milliseconds timeout)
{
    // A job waiting here for itself would never finish.
    if (IsThisThread())
        return true;
    std::unique_lock lock(mutex_);
    // The target is fixed now, so jobs posted during the wait do not prolong it.
    const auto target = posted_;
    return done_.wait_for(lock, timeout, [&] { return finished_ >= target || ended_; });
}

bool RunControlThread::Busy() const
{
    std::lock_guard lock(mutex_);
    return finished_ != posted_;
}

void RunControlThread::Join()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    // Called from a job, this only requests the end; another thread must still join.
    if (thread_.joinable() && !IsThisThread())
        thread_.join();
}

void RunControlThread::Run()
{
    {
        std::lock_guard lock(mutex_);
        id_ = std::this_thread::get_id();
    }
    done_.notify_all();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            // Tests the queue and not quit_, so jobs left at a quit still run.
            if (jobs_.empty())
                break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so a job may post more. It must not let an exception out, which would end
        // the program.
        job();
        {
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        done_.notify_all();
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    done_.notify_all();
}

void WaitableFlag::Set(bool value)
{
    {
        // Though the value is atomic, the lock keeps a change from slipping between a waiter's
        // test and its sleep.
        std::lock_guard lock(mutex_);
        value_ = value;
    }
    changed_.notify_all();
}

bool WaitableFlag::WaitSet(std::chrono::milliseconds timeout, const std::atomic<bool>* abort) const
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return value_.load() || (abort && abort->load()); });
    // Gives the flag itself, so an abort or timeout yields false unless the flag is set too.
    return value_.load();
}

void WaitableFlag::Notify()
{
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

}  // namespace Tessaryn
