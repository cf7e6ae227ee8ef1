#pragma once
// Runs the hub's run commands for a window on a thread of its own.
//
// A start delivers MSG_START on the thread that commands it, and the acquisition stage
// programs the instrument in place there; on a device that does not answer that takes
// seconds. The window therefore never commands the hub itself: it posts Start, Stop and
// restarts here, shows its wait box, and gets a message back when each request is done.
// Requests run one at a time, in the order they were posted.
//
// The thread delivers hub messages, so it never waits for the window: it only posts to it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/kit/KitTypes.h"

namespace Tessaryn {

class COscControl;

class CRunControlThread {
public:
    enum Request : int {
        RUN_START = 0,   // start the hub (it starts only when stopped)
        RUN_STOP = 1,    // the user's stop: restart-pending is cleared, then the hub stops
        RUN_RESTART = 2, // while running: restart request, then stop, so the run starts again
                         // with the stored settings; while stopped: a stop cycle only
    };

    // When a request is done, (doneMessage, request, ticket) is posted to the window; a null
    // window gets nothing.
    CRunControlThread(COscControl& hub, Kit::HWND window, Kit::UINT doneMessage);
    // Requests not begun yet are dropped; the one under way is finished; the thread is joined.
    ~CRunControlThread();
    CRunControlThread(const CRunControlThread&) = delete;
    CRunControlThread& operator=(const CRunControlThread&) = delete;

    // Any thread: queues a request and returns its ticket (1, 2, ...) at once.
    std::uint64_t Post(Request request);
    // True while a request is queued or under way.
    bool Busy() const;
    // Waits until every request posted so far is done; false when the time-out ran out first.
    // Not to be called on this thread or inside a hub delivery.
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    struct Item {
        Request request;
        std::uint64_t ticket;
    };
    void Run();
    void Execute(Request request);

    COscControl& m_hub;
    const Kit::HWND m_window;
    const Kit::UINT m_doneMessage;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    std::uint64_t m_posted = 0; // tickets handed out
    std::uint64_t m_done = 0;   // the last ticket finished or dropped
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace Tessaryn
