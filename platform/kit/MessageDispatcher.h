#pragma once
// Window handles and window messages across threads. One GUI thread owns every window; any
// thread may post a message (queued, returns at once) or send one (runs on the GUI thread; a
// sender on another thread blocks until the GUI thread has handled it). A GUI toolkit binds the
// queue to its event loop through the wake hook; without one, the GUI thread drains the queue
// itself (ProcessPending, RunUntil).
#include "platform/kit/KitTypes.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace Kit {

class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

class MessageDispatcher {
public:
    static MessageDispatcher& Instance();

    // The thread that runs the windows. Defaults to the first thread that registers a window.
    void BindGuiThread(std::thread::id id = std::this_thread::get_id());
    bool IsGuiThread() const;

    HWND Register(IMessageTarget* target);
    // GUI thread. Forgets the window; queued messages for it are dropped and waiting senders get 0.
    void Unregister(HWND hwnd);
    bool IsWindow(HWND hwnd) const;

    bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Runs a function on the GUI thread, queued behind the messages posted before it.
    void PostTask(std::function<void()> task);

    // GUI thread: handles everything queued so far; returns how many items ran.
    int ProcessPending();
    // GUI thread, no toolkit loop: handles messages until pred() holds or the timeout passes.
    bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

    // Called from any thread after something was queued, so that the toolkit wakes its loop.
    void SetWakeHook(std::function<void()> hook);
    // Tests: runs on a thread that sends to a window of the GUI thread, after the window was
    // found and before the sender waits for the answer, with nothing locked.
    void SetSendHook(std::function<void(HWND)> hook);

private:
    MessageDispatcher() = default;
    struct Item;
    // Queues the item and wakes the GUI thread; a message only while its window exists.
    bool Enqueue(std::shared_ptr<Item> item);
    static std::shared_ptr<Item> MakeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool isSend);
    IMessageTarget* Find(HWND hwnd) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<std::uintptr_t, IMessageTarget*> windows_;
    std::uintptr_t nextId_ = 0x1000;
    std::deque<std::shared_ptr<Item>> queue_;
    std::thread::id guiThread_;
    bool guiBound_ = false;
    std::function<void()> wake_;
    std::function<void(HWND)> sendHook_;
};

// The classic free functions.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool IsWindow(HWND hwnd);

}  // namespace Kit
