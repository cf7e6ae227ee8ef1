#pragma once
// A generation-counted request event shared by several waiting threads.
//
// A plain manual-reset event that several threads wait on and each resets after its work
// loses requests: a thread that resets it can wipe a request that arrived meanwhile, and a
// thread that wakes late can find it already reset. Here every request gets the next
// generation number; each waiter keeps the last generation it has handled, so it sees every
// request exactly once, in order, however its wake-ups interleave with the others'.
// A request carries a small tag (for example the message type that asked for it) so that a
// waiter can tell kinds of request apart.
//
// For the shared replay event "PauseData": the acquisition stage publishes with the type of
// the request (18 or 20) and its replay thread handles those tags; once it has re-converted
// the frame it can publish again with MSG_ACQ_REPLAYED's type, so that the decoding stage's
// replay thread, which handles that tag, never decodes a frame that is not yet re-converted.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace Tessaryn::Platform {

class BroadcastEvent {
public:
    using Generation = std::uint64_t;

    struct Request {
        Generation generation = 0;
        int tag = 0;
        // True when older requests were dropped because this waiter fell more than
        // kHistory requests behind; it resumes with the oldest one still kept.
        bool overrun = false;
    };

    enum class WaitStatus { Signalled, Stopped, TimedOut };

    // Requests kept for waiters that are behind.
    static constexpr std::size_t kHistory = 256;

    BroadcastEvent() = default;
    BroadcastEvent(const BroadcastEvent&) = delete;
    BroadcastEvent& operator=(const BroadcastEvent&) = delete;

    // Adds a request and wakes every waiter. Returns the request's generation (1, 2, ...).
    Generation Publish(int tag = 0);

    // The generation of the newest request (0 before the first). A waiter that starts now
    // takes this as its `seen` value so that it handles only later requests.
    Generation Current() const;

    // Waits for the first request after `seen`. On success stores it in `out`, advances
    // `seen` to its generation and returns Signalled. Returns Stopped when `stop` is
    // requested first (its thread should end), TimedOut when the time-out runs out.
    WaitStatus WaitNext(Generation& seen, Request& out, std::stop_token stop = {},
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Like WaitNext, but skips to the newest request: several pending requests merge into one
    // (the returned tag is the newest one's).
    WaitStatus WaitNewest(Generation& seen, Request& out, std::stop_token stop = {},
                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);

private:
    WaitStatus WaitAfter(Generation& seen, Request& out, bool newest, std::stop_token stop,
                         std::optional<std::chrono::milliseconds> timeout);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    Generation m_generation = 0;
    std::deque<Request> m_history; // the newest kHistory requests, oldest first
};

// The process-local broadcast event of this name, created when no one holds it (the
// acquisition and decoding stages both open "PauseData" and share one object).
std::shared_ptr<BroadcastEvent> OpenNamedBroadcastEvent(const std::string& name);

} // namespace Tessaryn::Platform
