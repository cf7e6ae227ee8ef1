// Level strings of the analogue-to-logic stage: four channels at the default logic sample
// limit, in nanoseconds per sample, against memcpy of the same floats.
#include "views/DigitalLogical.h"

#include "../support/MemcpyAnchor.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

// Builds four noisy square waves before the timed loop, so that the loop covers only their
// conversion at threshold 1.65 and the lifetime of each result string.
constexpr int kDefaultLimit = 1000000;

// The level flips every `period` samples: with 500, samples 0-499 sit at 0.0 and 500-999 at 3.3.
std::vector<float> NoisySquare(int n, int period, unsigned seed)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    unsigned x = seed;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // The upper 24 bits over 2^24 give [0, 1), so the noise stays within ±0.1 and never
        // crosses 1.65.
        const float noise = static_cast<float>(x >> 8) / 16777216.0f * 0.2f - 0.1f;
        v[static_cast<std::size_t>(i)] = ((i / period) % 2 ? 3.3f : 0.0f) + noise;
    }
    return v;
}

void BM_ToLevelStringFourChannels(benchmark::State& state)
{
    const int n = kDefaultLimit;
    std::array<std::vector<float>, 4> channels;
    for (int c = 0; c < 4; ++c) channels[c] = NoisySquare(n, 500 + 100 * c, 7u + c);
    TessarynBench::AnchoredLoop anchor(state, 4u * n * sizeof(float));
    for (auto _ : state) {
        for (const auto& ch : channels) {
            std::string s = Tessaryn::UI::CDigitalLogical::ToLevelString(ch.data(), n, 1.65f);
            benchmark::DoNotOptimize(s.data());
        }
    }
    // Each iteration handles 4,000,000 samples; inverting the rate turns samples per second into
    // time per sample.
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(4 * n),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_ToLevelStringFourChannels)->Unit(benchmark::kMillisecond);

} // namespace
