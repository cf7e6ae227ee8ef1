// Making a record's converter codes from the simulated signals: sample by sample through
// ValueAt (how the simulator once did it) and a block at a time, against memcpy of the codes.
#include "simulator/InstrumentConfig.h"
#include "simulator/SignalGenerator.h"

#include "../support/MemcpyAnchor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace Tessaryn::Simulator;

constexpr double kRate = 20e6;          // 5 ms/div with a record of 1 MS
constexpr double kCountsPerVolt = 409.6; // +-5 V range on 12 bits

// The demo's channels: 0 = A (sine with noise), 1 = B (square), 2 = C (UART "Hello"),
// 3 = D (triangle with noise).
SignalGenerator DemoChannel(int channel)
{
    return SignalGenerator(InstrumentConfig::Demo().channels[static_cast<size_t>(channel)].signal);
}

void BM_CodesSampleBySample(benchmark::State& state)
{
    const SignalGenerator g = DemoChannel(static_cast<int>(state.range(0)));
    std::vector<int16_t> codes(1 << 20);
    TessarynBench::AnchoredLoop anchor(state, codes.size() * sizeof(int16_t));
    for (auto _ : state) {
        for (size_t i = 0; i < codes.size(); ++i) {
            const double v = g.ValueAt(1.0 + static_cast<double>(i) / kRate);
            codes[i] = static_cast<int16_t>(std::clamp(std::round(v * kCountsPerVolt), -2048.0, 2047.0));
        }
        benchmark::DoNotOptimize(codes.data());
    }
}
BENCHMARK(BM_CodesSampleBySample)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_CodesBlock(benchmark::State& state)
{
    const SignalGenerator g = DemoChannel(static_cast<int>(state.range(0)));
    std::vector<int16_t> codes(1 << 20);
    TessarynBench::AnchoredLoop anchor(state, codes.size() * sizeof(int16_t));
    for (auto _ : state) {
        g.FillCodes(1.0, 1.0 / kRate, 0, static_cast<int>(codes.size()), kCountsPerVolt, -2048, 2047, codes.data());
        benchmark::DoNotOptimize(codes.data());
    }
}
BENCHMARK(BM_CodesBlock)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
