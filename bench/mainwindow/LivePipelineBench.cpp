// The live path as the program runs it: simulated capture -> acquisition -> store -> one
// time-domain view rendered on the raster canvas and presented. Frames per second and the
// process's share of one core with the simulated instrument's own time left out (fps_with_sim
// and sim_ms show it), beside two anchors measured in the same run: memcpy of one frame's
// samples and a bare QPainter drawPolyline of the view's points on an image of the view's size.
#include "bench/support/MemcpyAnchor.h"
#include "bench/support/PolylineAnchor.h"
#include "core/DisplayReduction.h"
#include "core/ScopeStateStore.h"
#include "device/DataProcessAdapter.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "platform/kit/MessageDispatcher.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/ScriptedDialogRunner.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>

namespace {

using namespace Tessaryn;
using namespace std::chrono_literals;

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_mainwindow";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return app;
}

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Runs the program's message loop for the span; adds the process's processor seconds and the
// wall seconds it took.
void RunLoopFor(std::chrono::seconds span, double& cpu, double& wall)
{
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const auto until = wall0 + span;
    while (std::chrono::steady_clock::now() < until)
        Kit::MessageDispatcher::Instance().RunUntil(
            [] { return false; },
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
    cpu += ProcessCpuSeconds() - cpu0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
}

// The program's main window with the program's views, its connect dialog answered with OK
// (the simulated instrument), and its first time-domain view.
struct ProgramWindow {
    explicit ProgramWindow(const Simulator::InstrumentConfig& config)
    {
        App();
        instrument->SetConfig(config);
        RegisterProgramViews(factory);
        runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
        window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        if (!window->Views(MODE_SCOPE).views.empty())
            view = window->Views(MODE_SCOPE).views[0]->Window();
    }
    // False, with the benchmark told why, when the window has no time-domain view.
    bool Ready(benchmark::State& state) const
    {
        if (!view)
            state.SkipWithError("no time-domain view registered");
        return view != nullptr;
    }
    // Starts the run and waits until the view shows frames (the device is programmed and
    // calibrated first); false, with the benchmark told, when none come.
    bool StartShowing(benchmark::State& state)
    {
        window->ClickControl(L"btnStart");
        Kit::MessageDispatcher::Instance().RunUntil([&] { return view->GetFrontBuffer().Generation() >= 3; }, 20s);
        if (view->GetFrontBuffer().Generation() >= 3)
            return true;
        state.SkipWithError("no frame presented");
        return false;
    }
    std::shared_ptr<Simulator::SimulatedInstrument> instrument = Simulator::RegisterSimulatedInstrument();
    ViewFactory factory;
    std::shared_ptr<Testing::ScriptedDialogRunner> runner = std::make_shared<Testing::ScriptedDialogRunner>();
    Testing::ScopedDialogRunner use{runner};
    std::unique_ptr<CDuiView> window;
    Kit::CWindowWnd* view = nullptr;
};

void BM_LiveScopeView(benchmark::State& state)
{
    // The demo signals, but a capture completes at the next status poll: at the default time
    // base a wall-clock capture alone would take 50 ms, a rate the instrument sets, not the
    // program.
    Simulator::InstrumentConfig config = Simulator::InstrumentConfig::Demo();
    config.pacing = Simulator::Pacing::FreeRunning;
    ProgramWindow program(config);
    if (!program.Ready(state))
        return;
    auto& instrument = program.instrument;
    auto& window = program.window;
    Kit::CWindowWnd* view = program.view;
    instrument->MeasureBusyTime(true);
    // The pipeline's own speed: no floor under the time between captures.
    if (CDataProcessAdapter* acquisition = window->Acquisition())
        acquisition->SetCapturePeriodFloor(std::chrono::milliseconds(0));
    // The record length of the run (1 MS is the program's default).
    const RecordLength wanted{int32_t(state.range(0)), L"KS"};
    GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(wanted);
    window->ClickControl(L"btnStart");
    auto waitFrame = [&](std::uint64_t after) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (view->GetFrontBuffer().Generation() <= after && std::chrono::steady_clock::now() < until)
            Kit::MessageDispatcher::Instance().RunUntil([&] { return view->GetFrontBuffer().Generation() > after; }, 5ms);
        return view->GetFrontBuffer().Generation() > after;
    };
    // Warm up until the raw history is full: from then on every frame replaces the oldest,
    // as in a long run.
    for (std::size_t i = 0; i < ScopeStateStore::kMaxDigitalFrames + 2; ++i)
        waitFrame(view->GetFrontBuffer().Generation());
    const auto sim0 = instrument->BusyTime();
    const auto simCpu0 = instrument->BusyCpuTime();
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const std::uint64_t seen = view->GetFrontBuffer().Generation();
        if (!waitFrame(seen)) {
            state.SkipWithError("no frame presented");
            break;
        }
        frames += view->GetFrontBuffer().Generation() - seen;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    // The simulated instrument answers the transfers on the acquisition thread: its own time
    // (signal generation above all) is what a real device spends in hardware, so it is kept
    // apart from the program's figures.
    const double sim = std::chrono::duration<double>(instrument->BusyTime() - sim0).count();
    const double simCpu = std::chrono::duration<double>(instrument->BusyCpuTime() - simCpu0).count();
    const double programWall = std::max(wall - sim, 1e-9);
    state.counters["fps"] = double(frames) / programWall;
    state.counters["core_share"] = std::max(cpu - simCpu, 0.0) / programWall;
    state.counters["fps_with_sim"] = double(frames) / wall;
    state.counters["core_share_with_sim"] = cpu / wall;
    state.counters["sim_ms"] = frames ? sim * 1e3 / double(frames) : 0.0;
    // The anchors: memcpy of one frame's samples (channel A) and a bare polyline of the
    // points the view draws for channel A (the frame mapped onto the plot, reduced to
    // first, highest, lowest and last point per pixel column) on an image of the view's size.
    std::vector<float> samples;
    GetScopeStateStore().CopyNewestChannelSamples(0, samples);
    const std::size_t bytes = std::max<std::size_t>(samples.size(), 1) * sizeof(float);
    const double memcpyNs = TessarynBench::MemcpyNanoseconds(bytes);
    const ArgbImage picture = view->GetFrontBuffer().Copy();
    const int width = std::max(picture.Width(), 1), height = std::max(picture.Height(), 1);
    std::vector<FloatPoint> mapped(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        mapped[i] = {float(i) * float(width) / float(std::max<std::size_t>(samples.size() - 1, 1)),
                     float(height) * (0.5f - 0.1f * samples[i])};
    auto polylineNs = [&](const std::vector<FloatPoint>& pts, int reps) {
        QPolygonF polygon;
        polygon.reserve(qsizetype(pts.size()));
        for (const FloatPoint& p : pts)
            polygon << QPointF(p.x, p.y);
        return TessarynBench::PolylineNanoseconds({polygon}, width, height, reps);
    };
    std::vector<FloatPoint> columns = mapped;
    int kept = 0;
    CompressPixelColumns(columns.data(), int(columns.size()), kept);
    columns.resize(std::size_t(kept));
    const double columnsNs = polylineNs(columns, 7);
    const double allNs = polylineNs(mapped, 1);
    const double frameNs = frames ? programWall * 1e9 / double(frames) : 0.0;
    state.counters["memcpy_us"] = memcpyNs * 1e-3;
    state.counters["polyline_us"] = columnsNs * 1e-3;
    state.counters["polyline_all_ms"] = allNs * 1e-6;
    state.counters["x_memcpy"] = frameNs / memcpyNs;
    state.counters["x_polyline"] = frameNs / columnsNs;
    instrument->MeasureBusyTime(false);
    window.reset();
}
// Record lengths in KS: the default 1 MS, and 10 KS to show what the frame size costs.
BENCHMARK(BM_LiveScopeView)->Arg(1000)->Arg(10)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program as a user starts it: default settings, the demo instrument paced by the wall
// clock as a real one is, the whole process (window, stages and the simulated instrument)
// measured over 10 s. core_share is the process's processor time over the wall time (1.0 is
// one core; the goal is at most 0.30), fps the frames the view presented meanwhile.
void BM_DefaultRunCoreShare(benchmark::State& state)
{
    ProgramWindow program(Simulator::InstrumentConfig::Demo());
    if (!program.Ready(state))
        return;
    auto& window = program.window;
    Kit::CWindowWnd* view = program.view;
    if (!program.StartShowing(state))
        return;
    double cpu = 0.0, wall = 0.0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const std::uint64_t seen = view->GetFrontBuffer().Generation();
        RunLoopFor(10s, cpu, wall);
        frames += view->GetFrontBuffer().Generation() - seen;
    }
    state.counters["core_share"] = cpu / std::max(wall, 1e-9);
    state.counters["goal_share"] = 0.30;
    state.counters["fps"] = double(frames) / std::max(wall, 1e-9);
    window->ClickControl(L"btnStop");
    window->WaitForIdle();
    window.reset();
}
BENCHMARK(BM_DefaultRunCoreShare)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Frame pacing at a fast time base (10 us/div: a record of 100 us, so captures could come far
// faster than any screen shows them), the demo instrument paced by the wall clock, over 5 s:
// present_fps (the pictures the view presented: at most 50 a second), capture_fps (the frames
// every stage saw), core_share of the whole process (the goal is at most 0.30), and the anchor
// in the same run: x_memcpy, the processor time per presented picture over a memcpy of the
// picture's bytes.
void BM_FastTimeBasePacing(benchmark::State& state)
{
    ProgramWindow program(Simulator::InstrumentConfig::Demo());
    if (!program.Ready(state))
        return;
    auto& window = program.window;
    Kit::CWindowWnd* view = program.view;
    auto* timeBase = window->FindControlAs<Kit::CComboUI>(L"comboTime");
    constexpr int k10usPerDivision = 6;  // 100 ns/div is the first item
    if (!timeBase || !timeBase->UserSelectItem(k10usPerDivision)) {
        state.SkipWithError("no time base combo");
        return;
    }
    if (!program.StartShowing(state))
        return;
    double cpu = 0.0, wall = 0.0;
    std::uint64_t presented = 0;
    int captured = 0;
    for (auto _ : state) {
        const std::uint64_t seen = view->GetFrontBuffer().Generation();
        const int frames0 = window->FramesSeen();
        RunLoopFor(5s, cpu, wall);
        presented += view->GetFrontBuffer().Generation() - seen;
        captured += window->FramesSeen() - frames0;
    }
    const std::shared_ptr<const ArgbImage> picture = view->GetFrontBuffer().Shared();
    const std::size_t bytes = picture ? std::size_t(picture->Width()) * std::size_t(picture->Height()) * 4 : 4;
    const double memcpyNs = TessarynBench::MemcpyNanoseconds(std::max<std::size_t>(bytes, 4));
    wall = std::max(wall, 1e-9);
    state.counters["present_fps"] = double(presented) / wall;
    state.counters["capture_fps"] = double(captured) / wall;
    state.counters["core_share"] = cpu / wall;
    state.counters["goal_share"] = 0.30;
    state.counters["memcpy_us"] = memcpyNs * 1e-3;
    state.counters["x_memcpy"] = presented ? cpu * 1e9 / double(presented) / memcpyNs : 0.0;
    window->ClickControl(L"btnStop");
    window->WaitForIdle();
    window.reset();
}
BENCHMARK(BM_FastTimeBasePacing)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
