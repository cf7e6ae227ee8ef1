#pragma once
// Base of every stage and view: one worker thread woken by four manual-reset events.
//
// The worker waits for any of quit, stop, start, process (in that priority):
//   quit    - leaves the loop; the thread ends;
//   stop    - resets process, start and stop (a pending start or process job is dropped),
//             then runs OnStop;
//   start   - resets start, then runs OnStart;
//   process - resets process, then runs OnProcess.
// Because each event is reset just before its job runs, any number of signals before the job
// starts merge into one run, and one signal during the job causes exactly one more run.
//
// A job may also ask for one timed run (ScheduleDue): when no event is pending at that time,
// the worker runs OnDue; a stop or a later ScheduleDue drops or replaces it.
//
// Lifetime: the constructor starts the worker, which waits at once. The jobs are virtual and
// run on the worker, so a subclass must end the worker (EndWorker) at the top of its own
// destructor, before it releases anything its jobs use; ~CIThread calls EndWorker as well and
// waits for a running job without limit. Never end a worker while holding the hub's delivery
// (the worker may be waiting to deliver an acknowledgement).
#include <chrono>
#include <optional>
#include <thread>

#include "platform/Event.h"

namespace Tessaryn {

class CIThread {
public:
    CIThread();
    virtual ~CIThread();
    CIThread(const CIThread&) = delete;
    CIThread& operator=(const CIThread&) = delete;

    // Sets the start event. A subclass may override it (the acquisition stage wakes only
    // while its device is open).
    virtual void Wake();

    // The owner's signals.
    void SignalStop() { m_stopEvent.Set(); }
    void SignalProcess() { m_processEvent.Set(); }

    // Sets quit and joins the worker; waits for a running job to end. Idempotent. Must not be
    // called from the worker itself.
    void EndWorker();

    bool IsWorkerThread() const { return std::this_thread::get_id() == m_workerId; }

protected:
    // Worker jobs.
    virtual void OnProcess() = 0;
    virtual void OnStart() = 0;
    virtual void OnStop() = 0;
    // The timed job (see ScheduleDue); nothing by default.
    virtual void OnDue() {}

    // Worker thread only (from a job): OnDue runs once at `when`, or as soon as the worker is
    // idle after it; replaces an earlier time; a stop drops it.
    void ScheduleDue(std::chrono::steady_clock::time_point when) { m_due = when; }

    Platform::Event& StartEvent() { return m_startEvent; }
    Platform::Event& StopEvent() { return m_stopEvent; }
    Platform::Event& ProcessEvent() { return m_processEvent; }
    Platform::Event& QuitEvent() { return m_quitEvent; }

private:
    void Run();

    Platform::Event m_startEvent;
    Platform::Event m_stopEvent;
    Platform::Event m_processEvent;
    Platform::Event m_quitEvent;
    // Wait order: quit, stop, start, process.
    Platform::WaitSet m_waitSet;
    std::optional<std::chrono::steady_clock::time_point> m_due; // worker thread only
    std::thread m_worker;
    std::thread::id m_workerId;
};

} // namespace Tessaryn
