/*
 * Turns four events and an optional deadline into job calls on one worker thread. Signals set
 * events; the loop in Run clears them and picks the job, so jobs never overlap. The deadline is
 * read and cleared on the worker alone and needs no lock.
 */
#include "core/IThread.h"

#include <glog/logging.h>

namespace Tessaryn {

namespace {
// Must follow the order in m_waitSet, whose Wait result selects the case in Run.
enum WaitIndex { kQuit = 0, kStop = 1, kStart = 2, kProcess = 3 };
}

CIThread::CIThread()
    : m_waitSet{&m_quitEvent, &m_stopEvent, &m_startEvent, &m_processEvent}
{
    m_worker = std::thread([this] { Run(); });
    m_workerId = m_worker.get_id();
}

CIThread::~CIThread()
{
    EndWorker();
}

void CIThread::Wake()
{
    m_startEvent.Set();
}

void CIThread::EndWorker()
{
    if (!m_worker.joinable()) {
        return;
    }
    // Joining itself would never end; this is a programming fault, not a run-time condition.
    LOG_IF(FATAL, IsWorkerThread()) << "CIThread::EndWorker called from its own worker thread";
    m_quitEvent.Set();
    m_worker.join();
}

void CIThread::Run()
{
    for (;;) {
        Platform::WaitTimeout timeout;
        if (m_due) {
            // Rounded up so that the wait does not end early: 0.4 ms left waits 1 ms, not 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_due - std::chrono::steady_clock::now());
            timeout = std::max(left, std::chrono::milliseconds(0));
        }
        switch (m_waitSet.Wait(timeout)) {
        case Platform::kWaitTimeout:
            // Cleared first, so that OnDue can schedule its next run.
            m_due.reset();
            OnDue();
            break;
        case kQuit:
            return;
        case kStop:
            m_due.reset();
            m_processEvent.Reset();
            m_startEvent.Reset();
            m_stopEvent.Reset();
            OnStop();
            break;
        case kStart:
            m_startEvent.Reset();
            OnStart();
            break;
        case kProcess:
            m_processEvent.Reset();
            OnProcess();
            break;
        default:
            break;
        }
    }
}

} // namespace Tessaryn
