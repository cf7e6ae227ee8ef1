#pragma once
// The share of one core a live decode would take: four channels of 1 M samples each, decoded
// 60 times a second. A live frame's cost is its decode and the release of the previous
// frame's result, so both are timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

namespace Tessaryn::TestKit {

// Decodes with `decode` once per iteration, timing the decode and, apart, the release of its
// result. Returns the decode seconds; `releaseSeconds` gets the release seconds.
template <typename Decode>
double TimeDecodesAndReleases(benchmark::State& state, Decode&& decode, std::size_t* packets, double* releaseSeconds)
{
    using Clock = std::chrono::steady_clock;
    double seconds = 0;
    double released = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto out = decode();
        const auto t1 = Clock::now();
        *packets = out.size();
        benchmark::DoNotOptimize(*packets);
        {
            const auto gone = std::move(out);
        }
        const auto t2 = Clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        released += std::chrono::duration<double>(t2 - t1).count();
    }
    *releaseSeconds = released;
    return seconds;
}

inline void ReportLiveShare(benchmark::State& state, double decodeSeconds, double releaseSeconds, double samples)
{
    constexpr double kLiveSamplesPerSecond = 4 * 1e6 * 60;
    const double perSecond = decodeSeconds + releaseSeconds > 0 ? samples / (decodeSeconds + releaseSeconds) : 0.0;
    state.counters["live_4x1M_60fps_core"] = perSecond > 0 ? kLiveSamplesPerSecond / perSecond : 0.0;
    state.counters["release_us"] =
        state.iterations() > 0 ? 1e6 * releaseSeconds / static_cast<double>(state.iterations()) : 0.0;
}

}  // namespace Tessaryn::TestKit
