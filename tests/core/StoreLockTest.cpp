// The spin readers-writer lock of the store, on real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/SampleBufferLock.h"
#include "core/ScopeStateStore.h"

namespace Tessaryn {
namespace {

// Waits until cond holds; the timeout is only a safety net against a hang.
template <typename Cond>
bool WaitFor(Cond cond, std::chrono::seconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(StoreLockTest, ReadersShareTheLock)
{
    SampleBufferLock lock;
    AcquireReadLock(lock);
    std::atomic<bool> secondIn{false};
    std::thread reader([&] {
        SampleReadGuard guard(lock);
        secondIn = true;
    });
    EXPECT_TRUE(WaitFor([&] { return secondIn.load(); }));
    reader.join();
    ReleaseReadLock(lock);
    EXPECT_EQ(lock.readers.load(), 0);
}

TEST(StoreLockTest, WaitingWriterKeepsNewReadersOutAndWaitsForReadersInside)
{
    SampleBufferLock lock;
    std::atomic<int> step{0};
    std::atomic<int> writerDoneAt{-1}, lateReaderAt{-1};
    std::atomic<int> order{0};

    AcquireReadLock(lock); // the reader inside
    std::thread writer([&] {
        AcquireWriteLock(lock);
        writerDoneAt = order.fetch_add(1);
        ReleaseWriteLock(lock);
    });
    // The writer has claimed its flag and now waits for the reader inside.
    ASSERT_TRUE(WaitFor([&] { return lock.writer.load() == 1; }));

    std::thread lateReader([&] {
        step = 1;
        AcquireReadLock(lock);
        lateReaderAt = order.fetch_add(1);
        ReleaseReadLock(lock);
    });
    ASSERT_TRUE(WaitFor([&] { return step.load() == 1; }));
    // Neither can have got in while the first reader is inside.
    EXPECT_EQ(writerDoneAt.load(), -1);
    EXPECT_EQ(lateReaderAt.load(), -1);

    ReleaseReadLock(lock);
    writer.join();
    lateReader.join();
    EXPECT_EQ(writerDoneAt.load(), 0); // the waiting writer went first
    EXPECT_EQ(lateReaderAt.load(), 1);
    EXPECT_EQ(lock.readers.load(), 0);
    EXPECT_EQ(lock.writer.load(), 0);
}

TEST(StoreLockTest, ReadersNeverSeeAHalfWrittenValue)
{
    // A writer keeps two words equal; readers check them under the read side.
    SampleBufferLock lock;
    int64_t first = 0, second = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                SampleReadGuard guard(lock);
                if (first != second) {
                    ++torn;
                }
                ++reads;
            }
        });
    }
    std::thread writer([&] {
        for (int i = 1; i <= 20000; ++i) {
            SampleWriteGuard guard(lock);
            first = i;
            second = i;
        }
    });
    writer.join();
    ASSERT_TRUE(WaitFor([&] { return reads.load() > 1000; }));
    stop = true;
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(first, 20000);
}

TEST(StoreLockTest, ConcurrentPushesAndReadsOfTheStore)
{
    // The acquisition side pushes whole frames whose samples all equal the frame number;
    // readers take the newest block and check it after the lock is released.
    ScopeStateStore store;
    constexpr int kFrames = 300;
    constexpr int kSamples = 4096;
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<long> checked{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                WaveBlock block;
                if (!store.GetNewestChannelBlock(0, block) || !block.HasSamples()) {
                    continue;
                }
                const float value = block.Data()[0];
                for (int i = 0; i < block.filled; ++i) {
                    if (block.Data()[i] != value) {
                        ++bad;
                        break;
                    }
                }
                ++checked;
            }
        });
    }
    std::vector<float> frame(kSamples);
    for (int f = 0; f < kFrames; ++f) {
        std::fill(frame.begin(), frame.end(), static_cast<float>(f));
        store.PushChannelPiece(0, frame.data(), kSamples, kSamples, true);
        if (f == kFrames / 2) {
            // Let the readers look at least once before the pushes go on.
            ASSERT_TRUE(WaitFor([&] { return checked.load() > 0; }));
        }
    }
    done = true;
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(store.ChannelBlockCount(0), 1u);
}

} // namespace
} // namespace Tessaryn
