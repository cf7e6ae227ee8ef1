// The transform and the power spectrum beside FFTW (single precision, one thread) in the same
// run, with two FFTW plans for each size: FFTW_ESTIMATE (planned at once from a model) and
// FFTW_MEASURE (planned by timing candidate plans on this machine, as a program does that runs
// many transforms of one size). Planning happens before the timing. Each iteration restores
// the input and runs each contender once, in turn; the benchmark time is ours, "ours_ns",
// "fftw_est_ns" and "fftw_meas_ns" the mean times, and "x_fftw_est" and "x_fftw_meas" our time
// over FFTW's (1.0 = as fast as FFTW).
#include "analysis/FftCore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef TESSARYN_HAVE_FFTW
#include <fftw3.h>
#endif

using namespace Tessaryn;

namespace {

using Clock = std::chrono::steady_clock;

// One way of doing the work: `restore` puts the input back (not timed), `run` does the work.
struct Contender {
    std::string name;
    std::function<void()> restore;
    std::function<void()> run;
    double ns = 0.0;
};

// Runs every contender once per iteration; the first one is ours and sets the benchmark time.
void Race(benchmark::State& state, std::vector<Contender>& contenders)
{
    for (auto _ : state) {
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            Contender& c = contenders[i];
            c.restore();
            const auto t0 = Clock::now();
            c.run();
            const auto t1 = Clock::now();
            benchmark::ClobberMemory();
            c.ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
            if (i == 0)
                state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ns"] = contenders[0].ns / iterations;
    for (std::size_t i = 1; i < contenders.size(); ++i) {
        state.counters[contenders[i].name + "_ns"] = contenders[i].ns / iterations;
        state.counters["x_" + contenders[i].name] = contenders[0].ns / contenders[i].ns;
    }
}

#ifdef TESSARYN_HAVE_FFTW
struct FftwFlags {
    const char* name;
    unsigned flags;
};
constexpr FftwFlags kPlans[] = {{"fftw_est", FFTW_ESTIMATE}, {"fftw_meas", FFTW_MEASURE}};

// FFTW's buffers and plan, freed with the object. Planning with FFTW_MEASURE overwrites the
// buffers, so the input is copied in only afterwards.
struct FftwRun {
    float* real = nullptr;
    fftwf_complex* complex = nullptr;
    fftwf_plan plan = nullptr;
    FftwRun() = default;
    FftwRun(const FftwRun&) = delete;
    FftwRun& operator=(const FftwRun&) = delete;
    ~FftwRun()
    {
        if (plan)
            fftwf_destroy_plan(plan);
        fftwf_free(complex);
        fftwf_free(real);
    }
};
#endif

std::vector<ComplexSample> ComplexInput(int n)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<ComplexSample> x(static_cast<std::size_t>(n));
    for (auto& v : x)
        v = {dist(rng), dist(rng)};
    return x;
}

std::vector<float> RealInput(int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (float& v : x)
        v = dist(rng);
    return x;
}

// The transform in place.
void BM_RadixTwoFft(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto input = ComplexInput(n);
    std::vector<ComplexSample> ours(input);
    RadixTwoFft(n, ours.data());  // twiddle tables are built once per length
    std::vector<Contender> contenders;
    contenders.push_back({"ours", [&] { std::memcpy(ours.data(), input.data(), input.size() * sizeof(ComplexSample)); },
                          [&] { RadixTwoFft(n, ours.data()); }});
#ifdef TESSARYN_HAVE_FFTW
    std::vector<std::unique_ptr<FftwRun>> runs;
    for (const FftwFlags& p : kPlans) {
        FftwRun* r = runs.emplace_back(std::make_unique<FftwRun>()).get();
        r->complex = fftwf_alloc_complex(static_cast<std::size_t>(n));
        r->plan = fftwf_plan_dft_1d(n, r->complex, r->complex, FFTW_FORWARD, p.flags);
        contenders.push_back({p.name,
                              [&input, r] { std::memcpy(r->complex, input.data(), input.size() * sizeof(ComplexSample)); },
                              [r] { fftwf_execute(r->plan); }});
    }
#endif
    Race(state, contenders);
}

// The power spectrum of real samples beside FFTW's real-input transform followed by the
// squared magnitudes of its bins.
void BM_PowerSpectrum(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto input = RealInput(n);
    std::vector<float> work(input);
    PowerSpectrum(work.data(), n);
    std::vector<Contender> contenders;
    contenders.push_back({"ours", [&] { std::memcpy(work.data(), input.data(), input.size() * sizeof(float)); },
                          [&] { PowerSpectrum(work.data(), n); }});
#ifdef TESSARYN_HAVE_FFTW
    std::vector<float> power(static_cast<std::size_t>(n / 2 + 1));
    std::vector<std::unique_ptr<FftwRun>> runs;
    for (const FftwFlags& p : kPlans) {
        FftwRun* r = runs.emplace_back(std::make_unique<FftwRun>()).get();
        r->real = fftwf_alloc_real(static_cast<std::size_t>(n));
        r->complex = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
        r->plan = fftwf_plan_dft_r2c_1d(n, r->real, r->complex, p.flags);
        contenders.push_back({p.name, [&input, r] { std::memcpy(r->real, input.data(), input.size() * sizeof(float)); },
                              [&power, n, r] {
                                  fftwf_execute(r->plan);
                                  for (int k = 0; k <= n / 2; ++k)
                                      power[k] = r->complex[k][0] * r->complex[k][0] + r->complex[k][1] * r->complex[k][1];
                                  benchmark::DoNotOptimize(power.data());
                              }});
    }
#endif
    Race(state, contenders);
}

} // namespace

BENCHMARK(BM_RadixTwoFft)->RangeMultiplier(2)->Range(1 << 10, 1 << 20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PowerSpectrum)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->UseManualTime()->Unit(benchmark::kMicrosecond);
