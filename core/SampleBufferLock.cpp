#include "core/SampleBufferLock.h"

#include <thread>

namespace Tessaryn {

namespace {

// One busy-wait step. After a long spin the waiter gives its time slice away, so that a
// descheduled holder on a busy machine can run and finish.
inline void SpinPause(unsigned& spins) noexcept
{
    if (++spins % 1024 == 0) {
        std::this_thread::yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

// The reader's increment and the writer's claim of the flag are sequentially consistent, so
// that of a reader that counted itself and a writer that raised the flag at the same time at
// least one sees the other: the reader backs off, or the writer waits for it.
void AcquireReadLock(SampleBufferLock& lock) noexcept
{
    unsigned spins = 0;
    for (;;) {
        while (lock.writer.load(std::memory_order_acquire) != 0) {
            SpinPause(spins);
        }
        lock.readers.fetch_add(1, std::memory_order_seq_cst);
        if (lock.writer.load(std::memory_order_seq_cst) == 0) {
            return;
        }
        lock.readers.fetch_sub(1, std::memory_order_seq_cst);
    }
}

void ReleaseReadLock(SampleBufferLock& lock) noexcept
{
    lock.readers.fetch_sub(1, std::memory_order_release);
}

void AcquireWriteLock(SampleBufferLock& lock) noexcept
{
    while (lock.writer.exchange(1, std::memory_order_seq_cst) != 0) {
        std::this_thread::yield();
    }
    unsigned spins = 0;
    while (lock.readers.load(std::memory_order_seq_cst) != 0) {
        SpinPause(spins);
    }
}

void ReleaseWriteLock(SampleBufferLock& lock) noexcept
{
    lock.writer.exchange(0, std::memory_order_release);
}

} // namespace Tessaryn
