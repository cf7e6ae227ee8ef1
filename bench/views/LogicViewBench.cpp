// The logic view's costs, each beside an anchor measured in the same run:
//  BM_LogicReduction: four 1M-sample level strings reduced to display strings, against memcpy
//    of the strings ("x_memcpy").
//  BM_LogicRedraw1080: one redraw of a 1920 x 1080 view with four reduced lanes, against a bare
//    QPainter drawPolyline of the same trace points on an image of the trace's size
//    ("x_polyline").
//  BM_LogicExportCsv / BM_LogicExportTxt: the export of a 1M-sample four-channel record,
//    against fwrite of the same bytes with the same sync ("x_anchor"); "extra_kib" is the peak
//    memory the export adds (the writer's bounded buffer, not the file).
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "files/WaveTextWriter.h"
#include "views/DigitalWaveView.h"

#include "../support/MemcpyAnchor.h"
#include "../support/PolylineAnchor.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace Tessaryn;
using namespace Tessaryn::UI;
using Clock = std::chrono::steady_clock;

constexpr int kSamples = 1000000;

void EnsureLogicGui()
{
    static std::unique_ptr<QGuiApplication> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench_views";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
}

// A square wave of the period with a short glitch every 7919 samples (edges inside columns).
std::array<std::string, 4> Record()
{
    std::array<std::string, 4> levels;
    for (int c = 0; c < 4; ++c) {
        std::string s(kSamples, '0');
        const int period = 1000 + 300 * c;
        for (int i = 0; i < kSamples; ++i) {
            s[std::size_t(i)] = ((i / period) % 2 != 0) != (i % 7919 == 0) ? '1' : '0';
        }
        levels[std::size_t(c)] = std::move(s);
    }
    return levels;
}

long MaxRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_LogicReduction(benchmark::State& state)
{
    const auto levels = Record();
    TessarynBench::AnchoredLoop anchor(state, 4u * kSamples);
    for (auto _ : state) {
        for (const auto& s : levels) {
            std::string display = ReduceLevelString(s, kSamples, 0.0f, 1.0f);
            benchmark::DoNotOptimize(display.data());
        }
    }
}
BENCHMARK(BM_LogicReduction)->Unit(benchmark::kMillisecond);

void BM_LogicRedraw1080(benchmark::State& state)
{
    EnsureLogicGui();
    ScopeStateStore store;
    COscControl hub;
    ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    for (auto& c : channels) c.rangeCode = 14;
    store.SetSection<STORE_CHANNELS>(channels);
    store.SetLevelStrings(Record());
    CDigitalWaveView view(1, MODE_DIGITAL, store, hub);
    view.BuildAxes();
    view.OnSize(1920, 1080);
    const OscMessage replay = MakeMessage(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED);
    view.OnMessage(&replay);

    // The anchor: the lanes' points drawn bare.
    const LogicLayout layout = view.Layout();
    std::vector<QPolygonF> lanes;
    for (int i = 0; i < 4; ++i) {
        QPolygonF lane;
        for (const PointF& p : LogicTracePoints(view.DisplayString(i), layout, i)) lane << QPointF(p.x, p.y);
        lanes.push_back(std::move(lane));
    }
    const double anchor = TessarynBench::PolylineNanoseconds(lanes, int(layout.plot.w - 2), int(layout.plot.h - 2));

    const auto start = Clock::now();
    for (auto _ : state) {
        view.Redraw();
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                      double(std::max<int64_t>(1, state.iterations()));
    state.counters["x_polyline"] = ns / anchor;
    state.counters["polyline_us"] = anchor / 1000.0;
}
BENCHMARK(BM_LogicRedraw1080)->Unit(benchmark::kMicrosecond);

void Export(benchmark::State& state, TextFileFormat format)
{
    const auto folder = std::filesystem::temp_directory_path();
    const auto path = folder / (format == TextFileFormat::Csv ? "bench-logic.csv" : "bench-logic.txt");
    const auto anchorPath = folder / "bench-logic-anchor.bin";
    LogicTable table;
    table.timeUnit = L"ms";
    table.yChannelIds = {2, 3, 4, 5};
    table.levels = Record();
    table.sampleLimit = kSamples;
    const long rssBefore = MaxRssKib();
    double exportSeconds = 0, anchorSeconds = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!WriteLogicTable(path, format, table, {})) state.SkipWithError("export failed");
        const auto t1 = Clock::now();
        bytes = std::filesystem::file_size(path);
        std::vector<char> chunk(64 * 1024, 'x');
        FILE* f = std::fopen(anchorPath.c_str(), "wb");
        for (std::uintmax_t left = bytes; left > 0;) {
            const std::size_t n = std::min<std::uintmax_t>(left, chunk.size());
            std::fwrite(chunk.data(), 1, n, f);
            left -= n;
        }
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
        const auto t2 = Clock::now();
        exportSeconds += std::chrono::duration<double>(t1 - t0).count();
        anchorSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["x_anchor"] = exportSeconds / anchorSeconds;
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["extra_kib"] = double(MaxRssKib() - rssBefore);
    std::filesystem::remove(path);
    std::filesystem::remove(anchorPath);
}

void BM_LogicExportCsv(benchmark::State& state) { Export(state, TextFileFormat::Csv); }
void BM_LogicExportTxt(benchmark::State& state) { Export(state, TextFileFormat::Txt); }
BENCHMARK(BM_LogicExportCsv)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LogicExportTxt)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
