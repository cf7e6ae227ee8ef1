// The 30 time-domain measurements over one frame of 1M samples, as the measurement stage runs
// them for a channel: the three passes once, then every measurement. Reported in ns per
// sample ("s_per_sample", printed with an SI prefix such as n), beside a memcpy of the same frame ("x_memcpy").
#include "analysis/SimpleMeasure.h"

#include "../support/MemcpyAnchor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Tessaryn;

namespace {

std::vector<float> PulseFrame(int n)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int t = i % 1000;
        const float edge = t < 20 ? t / 20.0f : (t < 500 ? 1.0f : (t < 520 ? 1.0f - (t - 500) / 20.0f : 0.0f));
        v[i] = 2.0f * edge - 1.0f + 0.01f * static_cast<float>(std::sin(0.37 * i));
    }
    return v;
}

void BM_AllMeasurements(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto frame = PulseFrame(n);
    SimpleMeasure m;
    m.SetLimits(-10.0f, 10.0f);
    TessarynBench::AnchoredLoop anchor(state, frame.size() * sizeof(float));
    for (auto _ : state) {
        m.SampleStatistics(frame.data(), n, 10.0f);
        m.FindLevelCrossings(frame.data(), n);
        m.FindEdgeCrossings(frame.data(), n);
        float sum = 0.0f;
        for (int type = 0; type < MEASURE_TIME_DOMAIN_COUNT; ++type) {
            float out = 0.0f;
            if (m.MeasureValue(frame.data(), n, type, out)) {
                sum += out;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["s_per_sample"] = benchmark::Counter(static_cast<double>(n),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_AllMeasurements)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
