// Display reduction of long records to one screen of 2048 points, against memcpy of the record.
#include "core/DisplayReduction.h"

#include "../support/MemcpyAnchor.h"

#include <cmath>
#include <vector>

namespace {

std::vector<float> Signal(int n)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) {
        // The sine repeats about every 6283 samples, and the ripple climbs from 0 to 0.06 over 7
        // samples, so even a short stretch has distinct extremes. Nothing is random, so runs
        // reduce identical data.
        v[i] = std::sin(i * 0.001f) + 0.01f * static_cast<float>(i % 7);
    }
    return v;
}

void BM_PeakDetectToScreen(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto src = Signal(n);
    // Allocated once before the loop, so the timing covers the reduction alone.
    std::vector<float> dst(Tessaryn::kDisplayPoints);
    TessarynBench::AnchoredLoop anchor(state, src.size() * sizeof(float));
    for (auto _ : state) {
        Tessaryn::PeakDetectFloats(Tessaryn::kDisplayPoints, dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
    }
}
// At 2048 points, 1 << 20 samples (4 MB) give 512 samples per point, and 16 << 20 (64 MB) give
// 8192.
BENCHMARK(BM_PeakDetectToScreen)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

void BM_ReduceSliceFastTimeBase(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto src = Signal(n);
    TessarynBench::AnchoredLoop anchor(state, src.size() * sizeof(float));
    for (auto _ : state) {
        // Set afresh in each pass, so every call starts from the full record length.
        int count = n, shown = 0;
        // The result is dropped at the end of each pass, so its release is timed too, unlike the
        // reused dst of the other two benchmarks.
        auto out = Tessaryn::ReduceSliceForDisplay(count, 10, src.data(), n, shown);
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(BM_ReduceSliceFastTimeBase)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

void BM_DecimateToScreen(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto src = Signal(n);
    std::vector<float> dst(Tessaryn::kDisplayPoints);
    TessarynBench::AnchoredLoop anchor(state, src.size() * sizeof(float));
    for (auto _ : state) {
        // Here the record length precedes the point count, the reverse of PeakDetectFloats;
        // swapped counts would still compile.
        Tessaryn::DecimateFloats(dst.data(), src.data(), n, Tessaryn::kDisplayPoints);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_DecimateToScreen)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
