#pragma once
// The anchor that benchmarks print their figures against: the time memcpy takes for the same
// bytes on the same machine in the same run.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <vector>

namespace TessarynBench {

// Best-of-several nanoseconds to memcpy `bytes` bytes (warm caches, like the measured code).
inline double MemcpyNanoseconds(size_t bytes)
{
    std::vector<char> src(bytes, 1), dst(bytes);
    double best = 1e300;
    for (int rep = 0; rep < 7; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    return std::max(best, 1.0);
}

// Times the benchmark loop itself, then adds "x_memcpy": how many memcpy's of the same bytes
// one iteration costs (1.0 means as fast as copying the data once).
class AnchoredLoop {
public:
    AnchoredLoop(benchmark::State& state, size_t bytes)
        : state_(state), bytes_(bytes), anchorNs_(MemcpyNanoseconds(bytes)), start_(std::chrono::steady_clock::now())
    {
    }
    ~AnchoredLoop()
    {
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start_).count();
        const double iterations = static_cast<double>(std::max<int64_t>(1, state_.iterations()));
        state_.counters["x_memcpy"] = ns / iterations / anchorNs_;
        state_.counters["memcpy_ns"] = anchorNs_;
        state_.SetBytesProcessed(static_cast<int64_t>(state_.iterations() * bytes_));
    }

private:
    benchmark::State& state_;
    size_t bytes_;
    double anchorNs_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace TessarynBench
