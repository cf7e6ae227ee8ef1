/*
 * Keeps the table of windows and one queue that carries posted messages, sent messages and tasks
 * to the GUI thread. mutex_ guards both, while handlers, tasks and hooks run with it released, so
 * they may call back in here. Post and PostTask return once the item is queued; Send from another
 * thread waits on changed_ until its item is marked done. The same condition variable wakes
 * RunUntil when something arrives, so each waiter checks its own condition again after a wake-up.
 */
#include "platform/kit/MessageDispatcher.h"

namespace Kit {

// Shared by the queue and, for a sent message, the waiting sender, so it outlives whichever lets
// go first. Once it is queued, done and result are touched only under mutex_.
struct MessageDispatcher::Item {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> task;  // set for PostTask items
    bool isSend = false;
    bool done = false;
    LRESULT result = 0;
};

MessageDispatcher& MessageDispatcher::Instance()
{
    static MessageDispatcher dispatcher;
    return dispatcher;
}

void MessageDispatcher::BindGuiThread(std::thread::id id)
{
    std::lock_guard lock(mutex_);
    guiThread_ = id;
    guiBound_ = true;
}

bool MessageDispatcher::IsGuiThread() const
{
    std::lock_guard lock(mutex_);
    return guiBound_ && guiThread_ == std::this_thread::get_id();
}

// Handles count up from 0x1000 and are not handed out again, so an old handle does not come to
// mean a newer window. The table holds a plain pointer: the target must call Unregister before it
// goes.
HWND MessageDispatcher::Register(IMessageTarget* target)
{
    std::lock_guard lock(mutex_);
    if (!guiBound_) {
        guiThread_ = std::this_thread::get_id();
        guiBound_ = true;
    }
    const std::uintptr_t id = nextId_++;
    windows_[id] = target;
    return reinterpret_cast<HWND>(id);
}

void MessageDispatcher::Unregister(HWND hwnd)
{
    std::lock_guard lock(mutex_);
    windows_.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    // Tasks stay, as they belong to no window. A dropped message is marked done with result still
    // 0, which is what its sender returns.
    for (auto it = queue_.begin(); it != queue_.end();) {
        if ((*it)->hwnd == hwnd && !(*it)->task) {
            (*it)->done = true;
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    changed_.notify_all();
}

bool MessageDispatcher::IsWindow(HWND hwnd) const
{
    std::lock_guard lock(mutex_);
    return windows_.count(reinterpret_cast<std::uintptr_t>(hwnd)) != 0;
}

// The caller must hold mutex_; it is not recursive, so locking again in here would deadlock.
IMessageTarget* MessageDispatcher::Find(HWND hwnd) const
{
    auto it = windows_.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return it == windows_.end() ? nullptr : it->second;
}

void MessageDispatcher::SetWakeHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(hook);
}

void MessageDispatcher::SetSendHook(std::function<void(HWND)> hook)
{
    std::lock_guard lock(mutex_);
    sendHook_ = std::move(hook);
}

bool MessageDispatcher::Enqueue(std::shared_ptr<Item> item)
{
    std::function<void()> wake;
    {
        // Finding the window and queueing are one step: a message is either queued before the
        // window goes (and dropped, or its sender released, by Unregister) or refused.
        std::lock_guard lock(mutex_);
        if (!item->task && !Find(item->hwnd))
            return false;
        queue_.push_back(std::move(item));
        // The hook is copied under the lock and called after it, so it may use the dispatcher
        // itself and can be replaced meanwhile.
        wake = wake_;
    }
    changed_.notify_all();
    if (wake)
        wake();
    return true;
}

std::shared_ptr<MessageDispatcher::Item> MessageDispatcher::MakeMessage(HWND hwnd, UINT msg, WPARAM wParam,
                                                                         LPARAM lParam, bool isSend)
{
    auto item = std::make_shared<Item>();
    item->hwnd = hwnd;
    item->msg = msg;
    item->wParam = wParam;
    item->lParam = lParam;
    item->isSend = isSend;
    return item;
}

bool MessageDispatcher::Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Enqueue(MakeMessage(hwnd, msg, wParam, lParam, false));
}

void MessageDispatcher::PostTask(std::function<void()> task)
{
    auto item = std::make_shared<Item>();
    item->task = std::move(task);
    Enqueue(std::move(item));
}

LRESULT MessageDispatcher::Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // On the GUI thread the handler is called directly, ahead of messages still in the queue.
    // Queueing and waiting here would block the very thread that has to answer.
    if (IsGuiThread()) {
        // Only this thread removes windows, so the one found here stays until it has answered.
        IMessageTarget* target = nullptr;
        {
            std::lock_guard lock(mutex_);
            target = Find(hwnd);
        }
        return target ? target->HandleMessage(msg, wParam, lParam) : 0;
    }
    auto item = MakeMessage(hwnd, msg, wParam, lParam, true);
    if (!Enqueue(item))
        return 0;
    std::unique_lock lock(mutex_);
    if (sendHook_) {
        auto hook = sendHook_;
        lock.unlock();
        hook(hwnd);
        lock.lock();
    }
    // The item may already be done by now; the condition is checked before sleeping, so an earlier
    // notification is not missed.
    changed_.wait(lock, [&] { return item->done; });
    return item->result;
}

int MessageDispatcher::ProcessPending()
{
    int count = 0;
    std::size_t budget;
    {
        std::lock_guard lock(mutex_);
        budget = queue_.size();  // what was queued so far; later posts wait for the next round
    }
    // With three items queued and the first handler posting a fourth, three run and the fourth
    // stays. The queue can also shrink on the way, through Unregister or a nested call from a
    // handler, hence the check for empty.
    while (budget-- > 0) {
        std::shared_ptr<Item> item;
        IMessageTarget* target = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                break;
            item = queue_.front();
            queue_.pop_front();
            if (!item->task) {
                target = Find(item->hwnd);
                if (!target) {
                    // Releases the sender with 0; such an item is not counted as run.
                    item->done = true;
                    changed_.notify_all();
                    continue;
                }
            }
        }
        LRESULT result = 0;
        if (item->task)
            item->task();
        else
            result = target->HandleMessage(item->msg, item->wParam, item->lParam);
        ++count;
        if (item->isSend) {
            std::lock_guard lock(mutex_);
            item->result = result;
            item->done = true;
            changed_.notify_all();
        }
    }
    return count;
}

// pred runs on the calling thread with nothing locked, so it may use the dispatcher. It is tested
// after each round of messages: a condition that comes true without anything being queued is
// noticed only with the next item or at the deadline.
bool MessageDispatcher::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ProcessPending();
        if (pred())
            return true;
        std::unique_lock lock(mutex_);
        // False means the time ran out with an empty queue. One last round and test catch what
        // arrived just after that.
        if (!changed_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
            lock.unlock();
            ProcessPending();
            return pred();
        }
    }
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return MessageDispatcher::Instance().Post(hwnd, msg, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return MessageDispatcher::Instance().Send(hwnd, msg, wParam, lParam);
}

bool IsWindow(HWND hwnd) { return MessageDispatcher::Instance().IsWindow(hwnd); }

}  // namespace Kit
