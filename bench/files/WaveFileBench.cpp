// Saving and loading a wave data file with one history record of four channels of 1 M
// samples (simulator signals, fixed seeds), beside fwrite and fread of the same sample bytes
// in the same run, and beside zlib's compress and uncompress of those bytes alone, so the
// codec's share shows. Counters: x_fwrite / x_fread = one iteration over the anchor.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "core/ScopeStateStore.h"
#include "files/SaveBinFile.h"
#include "simulator/SignalGenerator.h"

namespace {

using namespace Tessaryn;

// Measures saving, loading and zlib alone as multiples of raw file I/O on the same samples. GetRig
// builds the shared Rig on first use; its constructor fills the store, keeps the raw bytes in
// channels and takes the fwrite and fread anchors. Each benchmark prepares its input, runs its
// work through Timed and hands the total to Report, which divides by the matching anchor. The two
// anchor benchmarks repeat the raw I/O the same way, so their ratios show how far the anchors
// drift.
constexpr int kSamples = 1 << 20;
constexpr double kSampleRate = 10e6;

// Hands out empty layouts and probes and drops whatever a load passes back, so saving and loading
// run without a window.
struct Host : IWaveFileHost {
    ViewLayoutRecord SaveLayoutRecord() override { return {}; }
    ProbeList UserProbes() override { return {}; }
    void TakeLoadedLayout(ViewLayoutRecord) override {}
    void ApplyLoadedSettings(const ProbeList&) override {}
};

struct Rig {
    ScopeStateStore store;
    // Loads go here, so the record in store stays as built for later saves.
    ScopeStateStore loaded;
    Host host;
    std::vector<std::vector<uint8_t>> channels;
    std::filesystem::path folder;
    double fwriteNs = 0;
    double freadNs = 0;

    Rig()
    {
        using Simulator::SignalKind;
        const Simulator::SignalSpec specs[4] = {
            {SignalKind::Sine, 2.0, 0.0, 10e3, 0, 0.5, 0.01, 1},
            {SignalKind::Square, 1.5, 0.5, 2e3, 0, 0.3, 0.02, 2},
            {SignalKind::Uart, 1.0, 0.0, 0, 0, 0.5, 0.005, 3, 115200},
            {SignalKind::Noise, 0.5, 0.0, 0, 0, 0.5, 0.1, 4},
        };
        RawFrameRecord frame;
        for (int c = 0; c < 4; ++c) {
            const Simulator::SignalGenerator gen(specs[c]);
            std::vector<uint8_t> bytes(2 * kSamples);
            for (int i = 0; i < kSamples; ++i) {
                // 409.6 codes per unit put 5.0 at 2048, and the clamp keeps the result within
                // -2048 to 2047. A value of 2.0 becomes 819.2, which the cast below cuts to 819.
                const double v = std::clamp(gen.ValueAt(i / kSampleRate) * 409.6, -2048.0, 2047.0);
                const auto s = static_cast<int16_t>(v);
                std::memcpy(bytes.data() + 2 * i, &s, 2);
            }
            channels.push_back(bytes);
            frame.channels[c].bytes = bytes;
            // Counts bytes, not samples: 2097152 for each channel.
            frame.channels[c].filled = static_cast<int32_t>(bytes.size());
        }
        store.AppendDigitalFrame(std::move(frame));
        store.SetSection<STORE_HISTORY>(HistoryPosition{1, 1});
        folder = std::filesystem::temp_directory_path() / ("tessaryn-bench-files-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // Fwrite has to come first: it creates raw.bin, which Fread opens, and both need the
        // folder.
        fwriteNs = Best([this] { Fwrite(); });
        freadNs = Best([this] { Fread(); });
    }
    ~Rig() { std::filesystem::remove_all(folder); }

    template <typename F>
    static double Best(F f)
    {
        // Keeping the shortest of five runs leaves out those slowed by other activity. The huge
        // start value loses to the first run.
        double best = 1e300;
        for (int rep = 0; rep < 5; ++rep) {
            const auto t0 = std::chrono::steady_clock::now();
            f();
            best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }

    // The anchor: the raw sample bytes written with fwrite, flushed to disk like the save.
    void Fwrite()
    {
        FILE* f = std::fopen((folder / "raw.bin").c_str(), "wb");
        for (const auto& ch : channels) std::fwrite(ch.data(), 1, ch.size(), f);
        std::fflush(f);
        ::fsync(fileno(f));
        std::fclose(f);
    }
    void Fread()
    {
        std::vector<uint8_t> buffer(2 * kSamples);
        FILE* f = std::fopen((folder / "raw.bin").c_str(), "rb");
        for (int c = 0; c < 4; ++c) std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
    }
};

// The static is built on the first call and destroyed at program exit, which removes the folder.
// Benchmarks call this before Timed, so the setup stays out of their totals.
Rig& GetRig()
{
    static Rig rig;
    return rig;
}

void Report(benchmark::State& state, double totalNs, const char* counter, double anchorNs)
{
    const double iterations = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    // 600 ms over 3 iterations is 200 ms each; against a 50 ms anchor the counter reads 4.
    state.counters[counter] = totalNs / iterations / anchorNs;
    // Four channels at two bytes a sample make 8 bytes per sample position, 8 MiB per iteration.
    state.SetBytesProcessed(state.iterations() * 8 * kSamples);
}

template <typename F>
double Timed(benchmark::State& state, F f)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) f();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SaveWaveFile(benchmark::State& state)
{
    Rig& rig = GetRig();
    CSaveBinFile file(rig.store, rig.host);
    const double ns = Timed(state, [&] { benchmark::DoNotOptimize(file.Save(rig.folder / "capture.tqd")); });
    Report(state, ns, "x_fwrite", rig.fwriteNs);
}

void BM_LoadWaveFile(benchmark::State& state)
{
    Rig& rig = GetRig();
    // Writes the file before timing starts, so this benchmark does not depend on the save
    // benchmark having run.
    CSaveBinFile(rig.store, rig.host).Save(rig.folder / "capture.tqd");
    CSaveBinFile file(rig.loaded, rig.host);
    const double ns = Timed(state, [&] { benchmark::DoNotOptimize(file.Load(rig.folder / "capture.tqd")); });
    Report(state, ns, "x_fread", rig.freadNs);
}

void BM_ZlibCompressAlone(benchmark::State& state)
{
    Rig& rig = GetRig();
    std::vector<uint8_t> out(compressBound(2 * kSamples));
    const double ns = Timed(state, [&] {
        for (const auto& ch : rig.channels) {
            // Goes in as the buffer's capacity and comes out as the compressed size, so it is set
            // again for each channel.
            uLongf n = out.size();
            compress(out.data(), &n, ch.data(), ch.size());
            benchmark::DoNotOptimize(n);
        }
    });
    Report(state, ns, "x_fwrite", rig.fwriteNs);
}

void BM_ZlibUncompressAlone(benchmark::State& state)
{
    Rig& rig = GetRig();
    std::vector<std::vector<uint8_t>> blocks;
    for (const auto& ch : rig.channels) {
        uLongf n = compressBound(ch.size());
        std::vector<uint8_t> block(n);
        compress(block.data(), &n, ch.data(), ch.size());
        // Cut to the real compressed size, because block.size() is the input length given to
        // uncompress below.
        block.resize(n);
        blocks.push_back(std::move(block));
    }
    std::vector<uint8_t> out(2 * kSamples);
    const double ns = Timed(state, [&] {
        for (const auto& block : blocks) {
            uLongf n = out.size();
            uncompress(out.data(), &n, block.data(), block.size());
            benchmark::DoNotOptimize(n);
        }
    });
    Report(state, ns, "x_fread", rig.freadNs);
}

void BM_FwriteAnchor(benchmark::State& state)
{
    Rig& rig = GetRig();
    Report(state, Timed(state, [&] { rig.Fwrite(); }), "x_fwrite", rig.fwriteNs);
}

void BM_FreadAnchor(benchmark::State& state)
{
    // Reads the raw.bin that the Rig's constructor left in the folder, so it works without
    // BM_FwriteAnchor.
    Rig& rig = GetRig();
    Report(state, Timed(state, [&] { rig.Fread(); }), "x_fread", rig.freadNs);
}

BENCHMARK(BM_FwriteAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompressAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompressAlone)->Unit(benchmark::kMillisecond);

} // namespace
