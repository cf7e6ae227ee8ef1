// Code-page conversion of a long mixed Chinese/ASCII text to CP936 and back, against memcpy of
// the same wide text (counter "x_memcpy": how many memcpys one conversion costs).
#include "utilities/StrCvt.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Converts a repeated 25-character phrase in each direction and compares the time with copying the
// wide text. Phrases are appended whole until 65536 characters are reached, which gives 2622
// phrases or 65550 characters. Both benchmarks pass their conversion as a callable to
// RunAgainstMemcpy, which times it and the copy in turn.
std::wstring SampleText()
{
    std::wstring text;
    while (text.size() < 64 * 1024) {
        text += L"\u4e2d\u6587\u6d4b\u8bd5 channel A 1.25 V \u7535\u538b ";
    }
    return text;
}

template <typename Convert>
void RunAgainstMemcpy(benchmark::State& state, const std::wstring& text, Convert convert)
{
    std::vector<wchar_t> target(text.size());
    double anchorSeconds = 0;
    double workSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        convert();
        // Timed by its own clock, so the counter's ratio does not depend on the library's paused
        // and resumed timer.
        workSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        const auto begin = std::chrono::steady_clock::now();
        std::memcpy(target.data(), text.data(), text.size() * sizeof(wchar_t));
        benchmark::ClobberMemory();
        anchorSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.ResumeTiming();
    }
    // Items are wide characters in both directions, which keeps the two rates comparable.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["memcpy_ns"] = benchmark::Counter(anchorSeconds * 1e9 / static_cast<double>(state.iterations()));
    state.counters["x_memcpy"] = anchorSeconds > 0 ? workSeconds / anchorSeconds : 0.0;
}

void BM_WideToCp936(benchmark::State& state)
{
    const std::wstring text = SampleText();
    RunAgainstMemcpy(state, text, [&] { benchmark::DoNotOptimize(VARLO::StrCvt::CvtW2A(text, 936)); });
}
BENCHMARK(BM_WideToCp936)->Unit(benchmark::kMicrosecond);

void BM_Cp936ToWide(benchmark::State& state)
{
    const std::wstring text = SampleText();
    // Prepared outside the timed loop. CP936 takes two bytes for a Chinese character and one for
    // ASCII, so a phrase becomes 6 * 2 + 19 = 31 bytes.
    const std::string bytes = VARLO::StrCvt::CvtW2A(text, 936);
    RunAgainstMemcpy(state, text, [&] { benchmark::DoNotOptimize(VARLO::StrCvt::CvtA2W(bytes, 936)); });
}
BENCHMARK(BM_Cp936ToWide)->Unit(benchmark::kMicrosecond);

}  // namespace
