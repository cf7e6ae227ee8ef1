/*
 * Checks the platform layer's events, waits over several events, events shared by name, and the
 * re-entrant critical section, partly with real threads. A wait of 0ms only polls the present
 * state, while waits that depend on another thread get the long limit. Counts written by threads
 * are atomic. Each thread is joined before the objects it refers to go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/AutoCriticalSection.h"
#include "platform/Event.h"

using namespace Tessaryn;
using namespace Tessaryn::Platform;
using namespace std::chrono_literals;

namespace {
// Safety net for waits that must succeed; never reached when the code is right.
constexpr auto kGenerous = 10s;
} // namespace

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSet)
{
    Event event(Event::ResetMode::Manual);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (event.Wait(kGenerous)) {
                ++released;
            }
        });
    }
    // The signal may come before some threads have reached Wait. They pass all the same, since a
    // manual-reset event stays set until Reset, so the count is 3 however the threads are
    // scheduled.
    event.Set();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(released.load(), 3);
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0ms));
}

TEST(Event, AutoResetReleasesOneWaiterPerSignal)
{
    // The second argument makes the event start signalled, so the first poll passes without a Set.
    Event event(Event::ResetMode::Auto, true);
    EXPECT_TRUE(event.Wait(0ms));
    EXPECT_FALSE(event.IsSet()) << "the wait consumes the signal";
    EXPECT_FALSE(event.Wait(0ms));

    std::atomic<int> released{0};
    std::thread a([&] { released += event.Wait(kGenerous) ? 1 : 0; });
    std::thread b([&] { released += event.Wait(kGenerous) ? 1 : 0; });
    event.Set();
    // Exactly one waiter passes per signal; the second signal frees the other one.
    while (released.load() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(released.load(), 1);
    // Set again only after one waiter was seen to pass: an auto-reset event holds a single signal,
    // so two calls in a row could merge into one and leave a thread waiting.
    event.Set();
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 2);
}

TEST(WaitForAny, LowestSignalledIndexWins)
{
    struct Case {
        std::vector<int> signalled;
        int expected;
    };
    const Case cases[] = {
        {{3}, 3}, {{1, 3}, 1}, {{0, 1, 2, 3}, 0}, {{2, 3}, 2}, {{}, kWaitTimeout},
    };
    for (const Case& c : cases) {
        Event events[4];
        for (int i : c.signalled) {
            events[i].Set();
        }
        EXPECT_EQ(WaitForAny({&events[0], &events[1], &events[2], &events[3]}, 0ms), c.expected);
    }
}

TEST(WaitForAny, ConsumesOnlyTheAutoResetEventItReturns)
{
    Event first(Event::ResetMode::Auto);
    Event second(Event::ResetMode::Auto);
    Event manual(Event::ResetMode::Manual);
    first.Set();
    second.Set();
    manual.Set();
    WaitSet set{&first, &second, &manual};
    // The first wait returns 0 and consumes only that signal, so the second event is still set for
    // the next wait, which returns 1.
    EXPECT_EQ(set.Wait(0ms), 0);
    EXPECT_EQ(set.Wait(0ms), 1);
    EXPECT_EQ(set.Wait(0ms), 2);
    EXPECT_EQ(set.Wait(0ms), 2) << "a manual-reset event stays signalled";
    manual.Reset();
    EXPECT_EQ(set.Wait(20ms), kWaitTimeout);
}

TEST(WaitForAny, WakesWhenAnotherThreadSignals)
{
    Event events[3];
    WaitSet set{&events[0], &events[1], &events[2]};
    for (int round = 0; round < 200; ++round) {
        const int index = round % 3;
        std::thread signaller([&] { events[index].Set(); });
        EXPECT_EQ(set.Wait(kGenerous), index);
        signaller.join();
        // A signal left over would win a later round: with event 0 still set, round 1 would get 0
        // instead of 1.
        events[index].Reset();
    }
}

TEST(NamedEvent, SameNameGivesTheSameEventWhileHeld)
{
    auto a = OpenNamedEvent("PauseData");
    auto b = OpenNamedEvent("PauseData", Event::ResetMode::Auto, true);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_TRUE(b->IsManualReset()) << "opening an existing event keeps its mode";
    EXPECT_FALSE(b->IsSet()) << "opening an existing event keeps its state";
    a->Set();
    EXPECT_TRUE(b->IsSet());

    auto other = OpenNamedEvent("CYUSB");
    EXPECT_NE(other.get(), a.get());
    EXPECT_NE(OpenNamedEvent("").get(), OpenNamedEvent("").get()) << "an empty name is never shared";

    // Both holders must let go, as they share one event. It was left set, so an unset one under
    // the same name must be new.
    a.reset();
    b.reset();
    auto fresh = OpenNamedEvent("PauseData");
    EXPECT_FALSE(fresh->IsSet()) << "the last holder's release ends the event";
}

TEST(AutoCriticalSection, IsReentrantAndExcludesOtherThreads)
{
    AutoCriticalSection section;
    AutoCriticalSectionLock outer(section);
    {
        AutoCriticalSectionLock inner(section);
        // Starts as true so that the check passes only if the thread really was refused.
        bool otherGotIn = true;
        std::thread other([&] { otherGotIn = section.TryEnter(); });
        other.join();
        EXPECT_FALSE(otherGotIn);
    }
}
