#pragma once
// The share of one core a live decode would take: four channels of 1 M samples each, decoded
// 60 times a second, at the measured samples per second.
#include <benchmark/benchmark.h>

namespace Tessaryn::TestKit {

inline void ReportLiveShare(benchmark::State& state, double samplesPerSecond)
{
    constexpr double kLiveSamplesPerSecond = 4 * 1e6 * 60;
    state.counters["live_4x1M_60fps_core"] = samplesPerSecond > 0 ? kLiveSamplesPerSecond / samplesPerSecond : 0.0;
}

}  // namespace Tessaryn::TestKit
