// The store's spin readers-writer lock against std::shared_mutex, and PushChannelFrame of a
// 1M-sample frame against memcpy of the same bytes. Each benchmark times its anchor in the
// same run and reports the ratio as a counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "core/SampleBufferLock.h"
#include "core/ScopeStateStore.h"

namespace Tessaryn {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

constexpr int kLockRounds = 1000; // lock/unlock pairs per timed round

// Times kLockRounds lock/unlock pairs of both locks, the write side when write is set, and
// reports the spin lock's time per pair, the shared_mutex's, and their ratio. With Threads(n)
// every thread works on the same two locks, so the pairs contend.
void LockPairs(benchmark::State& state, bool write)
{
    static SampleBufferLock spin;
    static std::shared_mutex mutex;
    static int64_t shared = 0;
    double spinSeconds = 0, mutexSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kLockRounds; ++i) {
            if (write) {
                SampleWriteGuard guard(spin);
                benchmark::DoNotOptimize(++shared);
            } else {
                SampleReadGuard guard(spin);
                benchmark::DoNotOptimize(shared);
            }
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kLockRounds; ++i) {
            if (write) {
                std::unique_lock guard(mutex);
                benchmark::DoNotOptimize(++shared);
            } else {
                std::shared_lock guard(mutex);
                benchmark::DoNotOptimize(shared);
            }
        }
        const auto t2 = Clock::now();
        spinSeconds += Seconds(t0, t1);
        mutexSeconds += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double pairs = static_cast<double>(state.iterations()) * kLockRounds;
    using benchmark::Counter;
    state.counters["spin_ns"] = Counter(spinSeconds * 1e9 / pairs, Counter::kAvgThreads);
    state.counters["shared_mutex_ns"] = Counter(mutexSeconds * 1e9 / pairs, Counter::kAvgThreads);
    state.counters["spin/shared_mutex"] = Counter(spinSeconds / mutexSeconds, Counter::kAvgThreads);
}

void BM_ReadLock(benchmark::State& state) { LockPairs(state, false); }
void BM_WriteLock(benchmark::State& state) { LockPairs(state, true); }
// One writer among readers: thread 0 takes the write side, the others the read side.
void BM_MixedLock(benchmark::State& state) { LockPairs(state, state.thread_index() == 0); }
BENCHMARK(BM_ReadLock)->UseManualTime()->Threads(1)->Threads(4);
BENCHMARK(BM_WriteLock)->UseManualTime()->Threads(1)->Threads(4);
BENCHMARK(BM_MixedLock)->UseManualTime()->Threads(4);

// PushChannelFrame of one whole 1M-sample frame (a new block each time, the previous one
// dropped), beside memcpy of the same 4 MB into a buffer that is already allocated. With
// holdNewest a reader holds the newest block during each push, so the dropped array is freed
// by the reader rather than by the push.
void PushFrames(benchmark::State& state, bool holdNewest)
{
    constexpr int32_t kSamples = 1 << 20;
    ScopeStateStore store;
    std::vector<float> source(kSamples, 1.5f);
    std::vector<float> target(kSamples, 0.0f);
    const FrameListRecord list[] = {{source.data(), kSamples, 1, kSamples}};
    double pushSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        WaveBlock held;
        if (holdNewest) {
            store.GetNewestChannelBlock(0, held);
        }
        const auto t0 = Clock::now();
        std::memcpy(target.data(), source.data(), kSamples * sizeof(float));
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        store.PushChannelFrame(0, list);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        copySeconds += Seconds(t0, t1);
        pushSeconds += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t1, t2));
    }
    const double n = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSamples * sizeof(float));
    state.counters["push_us"] = pushSeconds * 1e6 / n;
    state.counters["memcpy_us"] = copySeconds * 1e6 / n;
    state.counters["push/memcpy"] = pushSeconds / copySeconds;
}

void BM_PushChannelFrame1M(benchmark::State& state) { PushFrames(state, false); }
void BM_PushChannelFrame1MReaderHolds(benchmark::State& state) { PushFrames(state, true); }
BENCHMARK(BM_PushChannelFrame1M)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushChannelFrame1MReaderHolds)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tessaryn
