#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/IThread.h"
#include "tests/core/HubTestSupport.h"

using namespace Tessaryn;
using Tessaryn::Testing::kGenerous;

namespace {

// Records its jobs; the first job can be held until the test releases it, so that signals
// can be given while a job runs.
class GatedWorker : public CIThread {
public:
    ~GatedWorker() override { EndWorker(); }

    void HoldFirstJob() { m_hold = true; }
    // Waits until the held job runs, then lets it finish.
    bool WaitUntilHeld() { return m_entered.Wait(kGenerous); }
    void Release() { m_release.Set(); }
    // The held job waits for the quit event instead (a job that watches quit).
    void HoldUntilQuit() { m_holdUntilQuit = true; HoldFirstJob(); }

    std::vector<std::string> Jobs()
    {
        std::lock_guard lock(m_mutex);
        return m_jobs;
    }
    bool WaitForJobs(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kGenerous, [&] { return m_jobs.size() >= count; });
    }
    bool heldJobFinished = false;
    // The next process job asks for a timed run at once (its time has passed when it ends).
    std::atomic<bool> scheduleDue{false};

protected:
    void OnStart() override { Run("start"); }
    void OnStop() override { Run("stop"); }
    void OnProcess() override
    {
        if (scheduleDue.exchange(false))
            ScheduleDue(std::chrono::steady_clock::now());
        Run("process");
    }
    void OnDue() override { Run("due"); }

private:
    void Run(const char* job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.emplace_back(job);
            m_changed.notify_all();
        }
        if (m_hold) {
            m_hold = false;
            m_entered.Set();
            if (m_holdUntilQuit) {
                QuitEvent().Wait(kGenerous);
            } else {
                m_release.Wait(kGenerous);
            }
            heldJobFinished = true;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_jobs;
    bool m_hold = false;
    bool m_holdUntilQuit = false;
    Platform::Event m_entered;
    Platform::Event m_release;
};

using Jobs = std::vector<std::string>;

} // namespace

// The events are reset just before their job runs: signals given while a job runs merge
// into one more run per event, taken in the order quit, stop, start, process.
TEST(IThread, SignalsDuringAJobMergeIntoOneRunEachInPriorityOrder)
{
    GatedWorker worker;
    worker.HoldFirstJob();
    worker.SignalProcess();
    ASSERT_TRUE(worker.WaitUntilHeld());
    worker.SignalProcess();
    worker.SignalProcess();
    worker.Wake();
    worker.Wake();
    worker.Release();
    ASSERT_TRUE(worker.WaitForJobs(3));
    worker.EndWorker();
    EXPECT_EQ(worker.Jobs(), (Jobs{"process", "start", "process"}));
}

// A timed run comes when no event is pending, once; a stop pending at its time drops it.
TEST(IThread, ATimedRunComesOnceWhenIdleAndAStopDropsIt)
{
    GatedWorker idle;
    idle.scheduleDue = true;
    idle.SignalProcess();
    ASSERT_TRUE(idle.WaitForJobs(2));
    idle.SignalProcess();
    ASSERT_TRUE(idle.WaitForJobs(3));
    idle.EndWorker();
    EXPECT_EQ(idle.Jobs(), (Jobs{"process", "due", "process"}));

    GatedWorker stopped;
    stopped.scheduleDue = true;
    stopped.HoldFirstJob();
    stopped.SignalProcess();
    ASSERT_TRUE(stopped.WaitUntilHeld());
    stopped.SignalStop();
    stopped.Release();
    ASSERT_TRUE(stopped.WaitForJobs(2));
    stopped.SignalProcess();
    ASSERT_TRUE(stopped.WaitForJobs(3));
    stopped.EndWorker();
    EXPECT_EQ(stopped.Jobs(), (Jobs{"process", "stop", "process"}));
}

TEST(IThread, StopDropsPendingStartAndProcess)
{
    GatedWorker worker;
    worker.HoldFirstJob();
    worker.Wake();
    ASSERT_TRUE(worker.WaitUntilHeld());
    worker.SignalProcess();
    worker.Wake();
    worker.SignalStop();
    worker.Release();
    ASSERT_TRUE(worker.WaitForJobs(2));
    worker.EndWorker();
    EXPECT_EQ(worker.Jobs(), (Jobs{"start", "stop"}));
}

// Mended: the destructor sets quit and waits for the running job however long it takes (no
// give-up that would free the object under it); quit outranks every pending job.
TEST(IThread, DestructorWaitsForTheRunningJobAndQuitOutranksPendingJobs)
{
    auto worker = std::make_unique<GatedWorker>();
    worker->HoldUntilQuit();
    worker->SignalProcess();
    ASSERT_TRUE(worker->WaitUntilHeld());
    worker->Wake();
    worker->SignalStop();
    worker->SignalProcess();
    GatedWorker* raw = worker.get();
    worker->EndWorker(); // what the destructor does first
    EXPECT_TRUE(raw->heldJobFinished);
    EXPECT_EQ(raw->Jobs(), (Jobs{"process"}));
    worker.reset();
}

TEST(IThread, EndWorkerIsIdempotentAndAnIdleWorkerEndsAtOnce)
{
    GatedWorker worker;
    worker.EndWorker();
    worker.EndWorker();
    worker.Wake(); // no worker left to run it
    EXPECT_TRUE(worker.Jobs().empty());
}
