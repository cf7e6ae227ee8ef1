/*
 * Runs queued requests on a worker thread and reports each to the window. Post hands out rising
 * tickets, Run takes items from the front and sets m_done to the finished ticket, and Busy and
 * WaitIdle compare the two counters. m_mutex guards the queue, counters and quit flag, and is
 * released while a request executes.
 */
#include "core/RunControlThread.h"

#include "core/OscControl.h"
#include "platform/kit/MessageDispatcher.h"

namespace Tessaryn {

CRunControlThread::CRunControlThread(COscControl& hub, Kit::HWND window, Kit::UINT doneMessage)
    : m_hub(hub), m_window(window), m_doneMessage(doneMessage)
{
    m_thread = std::thread([this] { Run(); });
}

CRunControlThread::~CRunControlThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::uint64_t CRunControlThread::Post(Request request)
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        ticket = ++m_posted;
        m_queue.push_back(Item{request, ticket});
    }
    // The worker and WaitIdle callers share this condition, so waking just one could miss the
    // worker.
    m_changed.notify_all();
    return ticket;
}

bool CRunControlThread::Busy() const
{
    std::lock_guard lock(m_mutex);
    return m_done != m_posted;
}

bool CRunControlThread::WaitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // With 3 posted and 1 done this waits for ticket 3; later posts do not extend the wait.
    const std::uint64_t target = m_posted;
    return m_changed.wait_for(lock, timeout, [&] { return m_done >= target; });
}

void CRunControlThread::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_quit || !m_queue.empty(); });
        if (m_quit) {
            m_queue.clear();
            // Dropped tickets count as done, so that WaitIdle callers are released.
            m_done = m_posted;
            m_changed.notify_all();
            return;
        }
        const Item item = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        Execute(item.request);
        // Posted before m_done changes, so Busy may still be true when the window handles the
        // message.
        if (m_window) {
            Kit::PostMessage(m_window, m_doneMessage, static_cast<Kit::WPARAM>(item.request),
                             static_cast<Kit::LPARAM>(item.ticket));
        }
        lock.lock();
        m_done = item.ticket;
        m_changed.notify_all();
    }
}

void CRunControlThread::Execute(Request request)
{
    switch (request) {
    case RUN_START:
        m_hub.Command(OSC_CMD_START);
        break;
    case RUN_STOP:
        m_hub.ClearRestartPending();
        m_hub.Command(OSC_CMD_STOP);
        break;
    case RUN_RESTART:
        // The request must precede the stop, so that the stop finds it pending.
        if (!m_hub.IsStopped()) {
            const OscMessage restart = MakeMessage(MSG_CAT_UI, MSG_RESTART_REQUEST);
            m_hub.OnMessage(&restart);
        }
        m_hub.Command(OSC_CMD_STOP);
        break;
    }
}

} // namespace Tessaryn
