/*
 * Publishes tagged requests to a broadcast event and checks what its waiters receive. Each waiter
 * owns a generation that the wait calls advance, so one waiter's progress does not use up a
 * request for another. The single-threaded tests publish first and wait with a zero limit, which
 * makes a timeout mean that nothing is pending. The last two tests use threads to cover stopping a
 * blocked wait and several waiters running at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/BroadcastEvent.h"

using namespace Tessaryn::Platform;
using namespace std::chrono_literals;
using Status = BroadcastEvent::WaitStatus;

namespace {
// Bounds each wait in the concurrent test, so a lost request ends in a failed comparison and not a
// hang.
constexpr auto kGenerous = std::chrono::milliseconds(10000);
} // namespace

// The fault of a shared manual-reset event: a waiter that resets after its work wipes a
// request that arrived meanwhile, and a late waiter misses one that another waiter reset.
// Here each waiter keeps its own generation and sees every request once.
TEST(BroadcastEvent, EveryWaiterSeesEachRequestOnceInOrder)
{
    BroadcastEvent event;
    // Both generations are taken before the first publish; one taken later would skip the requests
    // already made.
    BroadcastEvent::Generation acquisition = event.Current();
    BroadcastEvent::Generation decoding = event.Current();
    event.Publish(20);
    event.Publish(18);

    BroadcastEvent::Request request;
    ASSERT_EQ(event.WaitNext(acquisition, request, {}, 0ms), Status::Signalled);
    EXPECT_EQ(request.generation, 1u);
    EXPECT_EQ(request.tag, 20);
    event.Publish(49); // arrives while the first waiter works
    ASSERT_EQ(event.WaitNext(acquisition, request, {}, 0ms), Status::Signalled);
    EXPECT_EQ(request.tag, 18);
    ASSERT_EQ(event.WaitNext(acquisition, request, {}, 0ms), Status::Signalled);
    EXPECT_EQ(request.tag, 49);
    EXPECT_EQ(event.WaitNext(acquisition, request, {}, 0ms), Status::TimedOut);

    // The other waiter still sees all three, although the first one handled them.
    std::vector<int> tags;
    while (event.WaitNext(decoding, request, {}, 0ms) == Status::Signalled) {
        tags.push_back(request.tag);
    }
    EXPECT_EQ(tags, (std::vector<int>{20, 18, 49}));
}

TEST(BroadcastEvent, WaitNewestMergesPendingRequests)
{
    BroadcastEvent event;
    BroadcastEvent::Generation seen = event.Current();
    event.Publish(1);
    event.Publish(2);
    event.Publish(3);
    BroadcastEvent::Request request;
    // Jumps from generation 0 straight to 3, passing over tags 1 and 2, so the second wait finds
    // nothing.
    ASSERT_EQ(event.WaitNewest(seen, request, {}, 0ms), Status::Signalled);
    EXPECT_EQ(request.tag, 3);
    EXPECT_EQ(seen, 3u);
    EXPECT_EQ(event.WaitNewest(seen, request, {}, 0ms), Status::TimedOut);
}

TEST(BroadcastEvent, WaiterFarBehindResumesWithTheOldestKeptRequest)
{
    BroadcastEvent event;
    BroadcastEvent::Generation seen = 0;
    // Ten more requests than the history holds. Tags equal generations here, so 1 to 10 are
    // dropped and 11 is the oldest kept.
    const int total = static_cast<int>(BroadcastEvent::kHistory) + 10;
    for (int i = 1; i <= total; ++i) {
        event.Publish(i);
    }
    BroadcastEvent::Request request;
    ASSERT_EQ(event.WaitNext(seen, request, {}, 0ms), Status::Signalled);
    EXPECT_TRUE(request.overrun);
    EXPECT_EQ(request.tag, 11);
    ASSERT_EQ(event.WaitNext(seen, request, {}, 0ms), Status::Signalled);
    // The gap is reported once, with the first request after it.
    EXPECT_FALSE(request.overrun);
    EXPECT_EQ(request.tag, 12);
}

TEST(BroadcastEvent, StopRequestEndsAWaitWithoutLimit)
{
    BroadcastEvent event;
    Status status = Status::Signalled;
    std::jthread waiter([&](std::stop_token stop) {
        BroadcastEvent::Generation seen = event.Current();
        BroadcastEvent::Request request;
        // No time limit is given and nothing is published, so only the stop request can end this
        // wait. It may come before the wait begins and must still count.
        status = event.WaitNext(seen, request, stop);
    });
    waiter.request_stop();
    // Joined before the check because the waiter thread writes the status.
    waiter.join();
    EXPECT_EQ(status, Status::Stopped);
}

TEST(BroadcastEvent, ConcurrentWaitersEachCollectEveryRequest)
{
    auto event = OpenNamedBroadcastEvent("PauseData");
    // The same name must give the same object while the first handle is held.
    ASSERT_EQ(event.get(), OpenNamedBroadcastEvent("PauseData").get());
    constexpr int kRequests = 200; // below kHistory, so nothing may be lost
    // Read once before the threads start, so a thread that is scheduled late still begins ahead of
    // tag 0. A named event may already have a history, hence not a literal 0.
    const BroadcastEvent::Generation start = event->Current();
    std::vector<std::vector<int>> collected(3);
    std::vector<std::thread> waiters;
    for (auto& tags : collected) {
        waiters.emplace_back([&event, &tags, start] {
            BroadcastEvent::Generation seen = start;
            BroadcastEvent::Request request;
            while (tags.size() < kRequests &&
                   event->WaitNext(seen, request, {}, kGenerous) == Status::Signalled) {
                EXPECT_FALSE(request.overrun);
                tags.push_back(request.tag);
            }
        });
    }
    for (int i = 0; i < kRequests; ++i) {
        event->Publish(i);
    }
    for (auto& t : waiters) {
        t.join();
    }
    // Comparing whole sequences catches lost, repeated and reordered tags alike.
    std::vector<int> expected(kRequests);
    for (int i = 0; i < kRequests; ++i) {
        expected[i] = i;
    }
    for (const auto& tags : collected) {
        EXPECT_EQ(tags, expected);
    }
}
