// Text and CSV export of a 1M-sample four-channel record, beside an anchor measured in the same
// run: fwrite of the same number of bytes to a file in the same folder ("x_anchor"). The peak
// memory the export adds over the record ("extra_kib") stays the writer's bounded buffer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "files/WaveTextWriter.h"

using namespace Tessaryn;

namespace {

// Exports a synthetic record in each format and reports the time as a ratio to plain fwrite.
// Export fills the writer once; each iteration then writes the whole file, asks for its size and
// writes that many bytes to the anchor file. The anchor has to run second, because its length
// comes from the finished export. The two benchmarks differ only in the format they pass.
constexpr int kSamples = 1'000'000;

std::vector<WaveBlock> Record()
{
    std::vector<WaveBlock> blocks;
    for (int c = 0; c < 4; ++c) {
        WaveBlock b = WaveBlock::Allocate(kSamples);
        // A sawtooth from -0.5 to 0.499 that climbs faster on higher channels: for c = 0, i = 334
        // gives 1002 % 1000 = 2, so -0.498. The largest product, about 6 million, fits an int.
        for (int i = 0; i < kSamples; ++i) b.Data()[i] = float((i * (c + 3)) % 1000) * 0.001f - 0.5f;
        b.filled = kSamples;
        blocks.push_back(b);
    }
    return blocks;
}

// ru_maxrss is the process's peak and never falls, so the difference of two calls shows only
// growth past the earlier peak. Linux reports it in KiB.
long MaxRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Export(benchmark::State& state, TextFileFormat format)
{
    const auto folder = std::filesystem::temp_directory_path();
    const auto path = folder / (format == TextFileFormat::Csv ? "bench-export.csv" : "bench-export.txt");
    const auto anchorPath = folder / "bench-export-anchor.bin";
    const std::vector<TextExportAxis> xs = {{0, L"T", L"ms", 0, 10, 0, 10, true}};
    std::vector<TextExportAxis> ys;
    for (int c = 0; c < 4; ++c) ys.push_back({2 + c, L"CH", L"V", -1, 1, -1, 1, true});
    WaveTextWriter writer;
    writer.SetColumns(Record());
    // Taken after SetColumns, so the record itself already counts in the baseline.
    const long rssBefore = MaxRssKib();
    double exportSeconds = 0, anchorSeconds = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bool ok = writer.OpenFile(path, format) && writer.WriteHeader(xs, ys) &&
                  writer.WriteRows(0, writer.RowCount(), xs) && writer.CloseFile();
        auto t1 = std::chrono::steady_clock::now();
        if (!ok) state.SkipWithError("export failed");
        bytes = std::filesystem::file_size(path);
        // Anchor: the same bytes with fwrite and the same sync.
        std::vector<char> chunk(64 * 1024, 'x');
        FILE* f = std::fopen(anchorPath.c_str(), "wb");
        // The last chunk is the remainder: 150000 bytes go out as 65536, 65536 and 18928.
        for (std::uintmax_t left = bytes; left > 0;) {
            std::size_t n = std::min<std::uintmax_t>(left, chunk.size());
            std::fwrite(chunk.data(), 1, n, f);
            left -= n;
        }
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
        auto t2 = std::chrono::steady_clock::now();
        exportSeconds += std::chrono::duration<double>(t1 - t0).count();
        anchorSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // Both sums cover the same iterations, so the count cancels out.
    state.counters["x_anchor"] = exportSeconds / anchorSeconds;
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["extra_kib"] = double(MaxRssKib() - rssBefore);
    std::filesystem::remove(path);
    std::filesystem::remove(anchorPath);
}

void BM_ExportCsv(benchmark::State& state) { Export(state, TextFileFormat::Csv); }
void BM_ExportTxt(benchmark::State& state) { Export(state, TextFileFormat::Txt); }

} // namespace

BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportTxt)->Unit(benchmark::kMillisecond)->Iterations(2);
