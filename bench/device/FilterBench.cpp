// The low-pass filter of one channel record, in ns per sample, against memcpy of the record.
#include "device/IIR.h"

#include "../support/MemcpyAnchor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void BM_LowPassRecord(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> source(n);
    for (int i = 0; i < n; ++i) {
        source[i] = std::sin(i * 0.001f);
    }
    // Filtered afresh each time: filtering the same record over and over would decay it into
    // denormal numbers and measure those instead.
    std::vector<float> record = source;
    TessarynBench::AnchoredLoop anchor(state, record.size() * sizeof(float));
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), record.begin());
        Tessaryn::CIIR::LowPassRecord(record.data(), n, 1e5, 1e8);
        benchmark::DoNotOptimize(record.data());
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LowPassRecord)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
