// The transform beside FFTW (single precision, FFTW_ESTIMATE, one thread) in the same run.
// Each iteration restores the input and transforms it in place with both; the benchmark time
// is ours, "fftw_ns" FFTW's, and "x_fftw" the ratio (1.0 = as fast as FFTW).
#include "analysis/FftCore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#ifdef TESSARYN_HAVE_FFTW
#include <fftw3.h>
#endif

using namespace Tessaryn;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<ComplexSample> Input(int n)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<ComplexSample> x(static_cast<std::size_t>(n));
    for (auto& v : x) {
        v = {dist(rng), dist(rng)};
    }
    return x;
}

void BM_RadixTwoFft(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto input = Input(n);
    std::vector<ComplexSample> ours(input);
    RadixTwoFft(n, ours.data());  // twiddle tables are built once per length
#ifdef TESSARYN_HAVE_FFTW
    fftwf_complex* buffer = fftwf_alloc_complex(static_cast<std::size_t>(n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE);
    double fftwNs = 0.0;
#endif
    double oursNs = 0.0;
    for (auto _ : state) {
        std::memcpy(ours.data(), input.data(), input.size() * sizeof(ComplexSample));
        const auto t0 = Clock::now();
        RadixTwoFft(n, ours.data());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(ours.data());
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
#ifdef TESSARYN_HAVE_FFTW
        std::memcpy(buffer, input.data(), input.size() * sizeof(ComplexSample));
        const auto t2 = Clock::now();
        fftwf_execute(plan);
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(buffer);
        fftwNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
#endif
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ns"] = oursNs / iterations;
#ifdef TESSARYN_HAVE_FFTW
    state.counters["fftw_ns"] = fftwNs / iterations;
    state.counters["x_fftw"] = oursNs / fftwNs;
    fftwf_destroy_plan(plan);
    fftwf_free(buffer);
#endif
}

// The power spectrum of real samples beside FFTW's real-input transform followed by the
// squared magnitudes of the same bins ("x_fftw" as above).
void BM_PowerSpectrum(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> input(static_cast<std::size_t>(n));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (float& v : input) {
        v = dist(rng);
    }
    std::vector<float> work(input);
    PowerSpectrum(work.data(), n);
#ifdef TESSARYN_HAVE_FFTW
    float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    std::vector<float> power(static_cast<std::size_t>(n));
    double fftwNs = 0.0;
#endif
    double oursNs = 0.0;
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), input.size() * sizeof(float));
        const auto t0 = Clock::now();
        PowerSpectrum(work.data(), n);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(work.data());
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
#ifdef TESSARYN_HAVE_FFTW
        std::memcpy(in, input.data(), input.size() * sizeof(float));
        const auto t2 = Clock::now();
        fftwf_execute(plan);
        for (int k = 0; k <= n / 2; ++k) {
            power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
        }
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(power.data());
        fftwNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
#endif
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ns"] = oursNs / iterations;
#ifdef TESSARYN_HAVE_FFTW
    state.counters["fftw_ns"] = fftwNs / iterations;
    state.counters["x_fftw"] = oursNs / fftwNs;
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
#endif
}

} // namespace

BENCHMARK(BM_RadixTwoFft)->RangeMultiplier(2)->Range(1 << 10, 1 << 20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PowerSpectrum)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->UseManualTime()->Unit(benchmark::kMicrosecond);
