// The 30 time-domain measurements over one frame of 1M samples: the three passes once, then
// every measurement; the passes a chosen set of measurements needs, as the measurement stage
// runs them for a channel; and each pass kernel alone on both instruction sets. Reported in ns
// per sample ("s_per_sample", printed with an SI prefix such as n), beside a memcpy of the same
// frame ("x_memcpy").
#include "analysis/MeasureKernels.h"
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

// A fifth of a sine's period with a little noise, as a slow signal looks at a fast time base:
// no edge repeats, so the crossing search runs through the whole frame.
std::vector<float> SlowSineFrame(int n)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[i] = static_cast<float>(std::sin(0.4 * std::numbers::pi * i / n + 0.3) + 0.005 * std::sin(0.37 * i));
    }
    return v;
}

void SamplesPerSecond(benchmark::State& state, int n)
{
    state.counters["s_per_sample"] = benchmark::Counter(static_cast<double>(n),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

std::vector<int> AllTypes()
{
    std::vector<int> types;
    for (int type = 0; type < MEASURE_TIME_DOMAIN_COUNT; ++type) {
        types.push_back(type);
    }
    return types;
}

// The sum of the valid values of the measurements `types` (kept from being optimised away).
float SumOfValues(SimpleMeasure& m, const std::vector<float>& frame, const std::vector<int>& types)
{
    float sum = 0.0f;
    for (int type : types) {
        float out = 0.0f;
        if (m.MeasureValue(frame.data(), static_cast<int>(frame.size()), type, out)) {
            sum += out;
        }
    }
    return sum;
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
        benchmark::DoNotOptimize(SumOfValues(m, frame, AllTypes()));
    }
    SamplesPerSecond(state, n);
}

// The measurement sets a user picks, by range(0): 0 frequency and peak-to-peak (the passes
// the live benchmark's channels need), 1 mean and RMS, 2 AC RMS and the areas, 3 rise time
// and duty, 4 every kind; on range(1) 0 pulses, 1 a slow sine (SlowSineFrame).
void BM_MeasurementSet(benchmark::State& state)
{
    static const std::vector<std::vector<int>> sets = {
        {MEASURE_FREQUENCY, MEASURE_PEAK_TO_PEAK},
        {MEASURE_MEAN, MEASURE_RMS},
        {MEASURE_AC_RMS, MEASURE_AREA},
        {MEASURE_RISE_TIME, MEASURE_DUTY},
        AllTypes(),
    };
    const std::vector<int>& types = sets[static_cast<std::size_t>(state.range(0))];
    unsigned needs = 0;
    for (int type : types) {
        needs |= MeasureNeeds(type);
    }
    const int n = 1 << 20;
    const auto frame = state.range(1) == 0 ? PulseFrame(n) : SlowSineFrame(n);
    SimpleMeasure m;
    m.SetLimits(-10.0f, 10.0f);
    TessarynBench::AnchoredLoop anchor(state, frame.size() * sizeof(float));
    for (auto _ : state) {
        m.Measure(frame.data(), n, 10.0f, needs);
        benchmark::DoNotOptimize(SumOfValues(m, frame, types));
    }
    SamplesPerSecond(state, n);
}

// One pass kernel, range(0): 0 the stretches' extremes, 1 sum and squares, 2 sums and pairs,
// 3 the extremes with sum and squares; range(1): 0 portable, 1 AVX2.
void BM_MeasureKernel(benchmark::State& state)
{
    const auto kernel = state.range(1) == 0 ? MeasureKernel::Portable : MeasureKernel::Avx2;
    if (!MeasureKernelRuns(kernel)) {
        state.SkipWithError("the processor lacks AVX2");
        return;
    }
    const int n = 1 << 20;
    const auto frame = PulseFrame(n);
    std::vector<float> maxima(static_cast<std::size_t>(ExtremesBlocks(n))), minima(maxima.size());
    TessarynBench::AnchoredLoop anchor(state, frame.size() * sizeof(float));
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            BlockExtremes(frame.data(), n, maxima.data(), minima.data(), kernel);
            benchmark::DoNotOptimize(maxima.data());
            break;
        case 1:
            benchmark::DoNotOptimize(SumAndSquares(frame.data(), n, 0.5, kernel));
            break;
        case 3:
            benchmark::DoNotOptimize(ExtremesAndSums(frame.data(), n, maxima.data(), minima.data(), kernel));
            break;
        default:
            benchmark::DoNotOptimize(SumsAndPairs(frame.data(), n, kernel));
            break;
        }
    }
    SamplesPerSecond(state, n);
}

} // namespace

BENCHMARK(BM_AllMeasurements)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasurementSet)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureKernel)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);
