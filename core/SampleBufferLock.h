#pragma once
// Spin readers-writer lock guarding the store's frame queues. Readers spin while a writer
// holds or waits for the lock; a writer first claims the writer flag (which keeps new readers
// out, so it is not starved) and then waits for the readers inside to leave. Not re-entrant:
// a reader must not ask for the write side, and a writer must not ask again.
#include <atomic>
#include <cstdint>

namespace Tessaryn {

struct SampleBufferLock {
    std::atomic<int32_t> readers{0};
    std::atomic<int32_t> writer{0};
};

void AcquireReadLock(SampleBufferLock& lock) noexcept;
void ReleaseReadLock(SampleBufferLock& lock) noexcept;
void AcquireWriteLock(SampleBufferLock& lock) noexcept;
void ReleaseWriteLock(SampleBufferLock& lock) noexcept;

// Holds the read side for its lifetime.
class SampleReadGuard {
public:
    explicit SampleReadGuard(SampleBufferLock& lock) noexcept : lock_(lock) { AcquireReadLock(lock_); }
    ~SampleReadGuard() { ReleaseReadLock(lock_); }
    SampleReadGuard(const SampleReadGuard&) = delete;
    SampleReadGuard& operator=(const SampleReadGuard&) = delete;

private:
    SampleBufferLock& lock_;
};

// Holds the write side for its lifetime.
class SampleWriteGuard {
public:
    explicit SampleWriteGuard(SampleBufferLock& lock) noexcept : lock_(lock) { AcquireWriteLock(lock_); }
    ~SampleWriteGuard() { ReleaseWriteLock(lock_); }
    SampleWriteGuard(const SampleWriteGuard&) = delete;
    SampleWriteGuard& operator=(const SampleWriteGuard&) = delete;

private:
    SampleBufferLock& lock_;
};

} // namespace Tessaryn
