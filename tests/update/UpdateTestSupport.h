#pragma once
// Helpers of the update tests: a message sink that records what the workers post and lets a
// test wait for a message; the stand-in update service and its offer documents.
#include "tour/LoopbackUpdateService.h"
#include "update/UpdateTypes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tessaryn::Update::Testing {

class RecordingSink : public IUpdateMessageSink {
public:
    void Post(UINT message, std::uintptr_t wParam) override
    {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(message, wParam);
        changed_.notify_all();
    }
    // Waits (bounded) until the message has arrived count times.
    bool WaitFor(UINT message, int count = 1, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return CountLocked(message) >= count; });
    }
    int Count(UINT message) const
    {
        std::lock_guard lock(mutex_);
        return CountLocked(message);
    }
    std::vector<std::pair<UINT, std::uintptr_t>> Messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    int CountLocked(UINT message) const
    {
        int n = 0;
        for (const auto& m : messages_)
            n += m.first == message;
        return n;
    }
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<UINT, std::uintptr_t>> messages_;
};

}  // namespace Tessaryn::Update::Testing
