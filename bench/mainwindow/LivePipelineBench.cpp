// The live path as the program runs it: simulated capture -> acquisition -> store -> stages ->
// time-domain view rendered on the raster canvas and presented. The program's processor time
// per captured frame (the simulated instrument's own time left out), beside anchors measured
// in the same run: memcpy of the frame's samples and a bare QPainter drawPolyline of the
// view's points on an image of the view's size.
#include "bench/support/MemcpyAnchor.h"
#include "bench/support/PolylineAnchor.h"
#include "analysis/MeasureItem.h"
#include "core/DisplayReduction.h"
#include "core/OscControl.h"
#include "decode/DecodeChannelConfig.h"
#include "math/MathChannelSelection.h"
#include "core/ScopeStateStore.h"
#include "device/DataProcessAdapter.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "platform/kit/MessageDispatcher.h"
#include "simulator/SimulatedInstrument.h"
#include "views/ScopeView.h"
#include "tests/support/HubObserver.h"
#include "tests/support/ScriptedDialogRunner.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <atomic>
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
    // Runs the program's loop for the span, adding the processor and wall seconds, the pictures
    // the view presented and the frames the window saw.
    void RunFor(std::chrono::seconds span, double& cpu, double& wall, std::uint64_t& presented, int& frames)
    {
        const std::uint64_t seen = view->GetFrontBuffer().Generation();
        const int frames0 = window->FramesSeen();
        RunLoopFor(span, cpu, wall);
        presented += view->GetFrontBuffer().Generation() - seen;
        frames += window->FramesSeen() - frames0;
    }
    std::shared_ptr<Simulator::SimulatedInstrument> instrument = Simulator::RegisterSimulatedInstrument();
    ViewFactory factory;
    std::shared_ptr<Testing::ScriptedDialogRunner> runner = std::make_shared<Testing::ScriptedDialogRunner>();
    Testing::ScopedDialogRunner use{runner};
    std::unique_ptr<CDuiView> window;
    Kit::CWindowWnd* view = nullptr;
};

// The time-domain live path's own cost: the processor time the program spends per captured
// frame, with the simulated instrument's own time (signal generation above all, what a real
// instrument spends in hardware) left out. The capture's wall time is set by the instrument,
// not the program: capture_fps shows it, and is no measure of the pipeline. cpu_ms is the
// program's processor time per frame, pipeline_fps the frames one core's processor time would
// carry (1000 / cpu_ms), x_memcpy the processor time per frame over a memcpy of the frame's
// samples; polyline_us is a bare QPainter drawPolyline of the view's points, for scale.
void BM_LiveScopeView(benchmark::State& state)
{
    // The demo signals, and a capture completes at the next status poll: the capture's wall
    // time is the instrument's, not the program's.
    Simulator::InstrumentConfig config = Simulator::InstrumentConfig::Demo();
    config.pacing = Simulator::Pacing::FreeRunning;
    ProgramWindow program(config);
    if (!program.Ready(state))
        return;
    auto& instrument = program.instrument;
    auto& window = program.window;
    Kit::CWindowWnd* view = program.view;
    instrument->MeasureBusyTime(true);
    // No floor under the time between captures, nor a processor budget spacing them.
    if (CDataProcessAdapter* acquisition = window->Acquisition()) {
        acquisition->SetCapturePeriodFloor(std::chrono::milliseconds(0));
        acquisition->SetProcessorShare(0.0);
    }
    // The record length of the run (1 MS is the program's default).
    const RecordLength wanted{int32_t(state.range(0)), L"KS"};
    GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(wanted);
    window->ClickControl(L"btnStart");
    auto waitFrame = [&](int after) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (window->FramesSeen() <= after && std::chrono::steady_clock::now() < until)
            Kit::MessageDispatcher::Instance().RunUntil([&] { return window->FramesSeen() > after; }, 5ms);
        return window->FramesSeen() > after;
    };
    // Warm up until the raw history is full: from then on every frame replaces the oldest,
    // as in a long run.
    for (std::size_t i = 0; i < ScopeStateStore::kMaxDigitalFrames + 2; ++i)
        waitFrame(window->FramesSeen());
    const auto simCpu0 = instrument->BusyCpuTime();
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const std::uint64_t presented0 = view->GetFrontBuffer().Generation();
    int frames = 0;
    for (auto _ : state) {
        const int seen = window->FramesSeen();
        if (!waitFrame(seen)) {
            state.SkipWithError("no frame captured");
            break;
        }
        frames += window->FramesSeen() - seen;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double simCpu = std::chrono::duration<double>(instrument->BusyCpuTime() - simCpu0).count();
    const double programCpu = std::max(cpu - simCpu, 1e-9);
    const double cpuPerFrameNs = frames ? programCpu * 1e9 / double(frames) : 0.0;
    state.counters["cpu_ms"] = cpuPerFrameNs * 1e-6;
    state.counters["pipeline_fps"] = cpuPerFrameNs > 0.0 ? 1e9 / cpuPerFrameNs : 0.0;
    state.counters["capture_fps"] = double(frames) / std::max(wall, 1e-9);
    state.counters["present_fps"] =
        double(view->GetFrontBuffer().Generation() - presented0) / std::max(wall, 1e-9);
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
    QPolygonF polygon;
    std::vector<FloatPoint> columns = mapped;
    int kept = 0;
    CompressPixelColumns(columns.data(), int(columns.size()), kept);
    columns.resize(std::size_t(kept));
    for (const FloatPoint& p : columns)
        polygon << QPointF(p.x, p.y);
    const double columnsNs = TessarynBench::PolylineNanoseconds({polygon}, width, height, 7);
    state.counters["memcpy_us"] = memcpyNs * 1e-3;
    state.counters["polyline_us"] = columnsNs * 1e-3;
    state.counters["x_memcpy"] = cpuPerFrameNs / memcpyNs;
    instrument->MeasureBusyTime(false);
    window.reset();
}
// Record lengths in KS: the default 1 MS, and 10 KS to show what the frame size costs.
BENCHMARK(BM_LiveScopeView)->Arg(1000)->Arg(10)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// The four-channel live path as a user runs it, the demo instrument paced by the wall clock:
// four channels on (range(1) is the time base's position in the list: 14 is 5 ms/div, 7 is
// 20 us/div); from range(0) 1 on two measurements (frequency of A, peak-to-peak of B) and the
// math channel A+B; at 2 UART decoding of channel C too. cpu_ms is the program's processor time
// per captured frame (the simulated instrument's own time left out), x_memcpy that over a
// memcpy of the frame's samples (four channels), core_share the whole process's share of one
// core (the figure `desktop cpu` reads, with the instrument's time; the goal is at most 0.25),
// and measured and decoded the share of frames whose results were published. Measured once the
// stored frames are full, as in a long run.
void BM_LiveFourChannels(benchmark::State& state)
{
    const int extras = int(state.range(0));
    ProgramWindow program(Simulator::InstrumentConfig::Demo());
    if (!program.Ready(state))
        return;
    auto& window = program.window;
    auto& instrument = program.instrument;
    Kit::CWindowWnd* view = program.view;
    ScopeStateStore& store = GetScopeStateStore();
    COscControl& hub = *COscControl::Instance();
    if (extras >= 1) {
        auto* scope = dynamic_cast<UI::CScopeView*>(view);
        if (!scope) {
            state.SkipWithError("the first view is no time-domain view");
            return;
        }
        const std::vector<MeasureItem> items{{scope->GetViewId(), 1, 0, MEASURE_FREQUENCY, 0},
                                             {scope->GetViewId(), 2, 1, MEASURE_PEAK_TO_PEAK, 0}};
        scope->RestoreMeasurements(items);
        for (const MeasureItem& item : items) {
            const OscMessage added = MakeMessage(MSG_CAT_VIEW, MSG_MEASURE_ADDED, &item);
            hub.OnMessage(&added);
        }
        // A+B, taken by the window as a restored layout's selection.
        store.SetSection<STORE_MATH_CHANNELS>(std::vector<MathChannelSelection>{{10, 1, 1, {0, 0}}});
        const OscMessage restored = MakeMessage(MSG_CAT_VIEW, 9);
        hub.OnMessage(&restored);
    }
    // The channels and the time base as a user sets them (after the restored selection, which
    // takes the store's channels).
    for (const wchar_t* button : {L"btnB", L"btnC", L"btnD"})
        window->ClickControl(button);
    auto* timeBase = window->FindControlAs<Kit::CComboUI>(L"comboTime");
    if (!timeBase || !timeBase->UserSelectItem(int(state.range(1)))) {
        state.SkipWithError("no time base combo");
        return;
    }
    if (extras >= 2) {
        DecodeConfigs configs = store.GetSection<STORE_DECODE_CONFIGS>();
        configs[2].enabled = 1;
        configs[2].protocolId = SERIAL_PROTOCOL_UART;
        configs[2].settings.uart.sourceChannel = 2;
        store.SetSection<STORE_DECODE_CONFIGS>(configs);
    }
    // Counts the results the stages publish (answering every phase as a view does).
    Testing::HubObserver counter(hub);
    hub.Subscribe(&counter, false);
    instrument->MeasureBusyTime(true);
    if (!program.StartShowing(state))
        return;
    // Warm up until the stored frames are as many as they will be: from then on every frame
    // takes the place of the oldest, as in a long run.
    Kit::MessageDispatcher::Instance().RunUntil(
        [&] { return store.DigitalFrameCount() >= store.StoredFrameLimit(); }, 20s);
    double cpu = 0.0, wall = 0.0;
    int frames = 0;
    std::uint64_t presented = 0;
    const auto simCpu0 = instrument->BusyCpuTime();
    const int measured0 = counter.Count(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS);
    const int decoded0 = counter.Count(MSG_CAT_DECODE, MSG_DECODE_RESULTS);
    for (auto _ : state)
        program.RunFor(5s, cpu, wall, presented, frames);
    const double simCpu = std::chrono::duration<double>(instrument->BusyCpuTime() - simCpu0).count();
    std::size_t bytes = 0;
    for (int c = 0; c < 4; ++c) {
        std::vector<float> samples;
        store.CopyNewestChannelSamples(c, samples);
        bytes += samples.size() * sizeof(float);
    }
    const double memcpyNs = TessarynBench::MemcpyNanoseconds(std::max<std::size_t>(bytes, 4));
    const double perFrameNs = frames ? std::max(cpu - simCpu, 0.0) * 1e9 / double(frames) : 0.0;
    wall = std::max(wall, 1e-9);
    state.counters["cpu_ms"] = perFrameNs * 1e-6;
    state.counters["x_memcpy"] = perFrameNs / memcpyNs;
    state.counters["memcpy_us"] = memcpyNs * 1e-3;
    state.counters["core_share"] = cpu / wall;
    state.counters["program_share"] = std::max(cpu - simCpu, 0.0) / wall;
    state.counters["goal_share"] = 0.25;
    state.counters["capture_fps"] = double(frames) / wall;
    state.counters["present_fps"] = double(presented) / wall;
    if (frames > 0) {
        state.counters["measured"] =
            double(counter.Count(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS) - measured0) / double(frames);
        state.counters["decoded"] = double(counter.Count(MSG_CAT_DECODE, MSG_DECODE_RESULTS) - decoded0) / double(frames);
    }
    instrument->MeasureBusyTime(false);
    window->ClickControl(L"btnStop");
    window->WaitForIdle();
    hub.Unsubscribe(&counter, false);
    window.reset();
}
// {extras, time base}: four channels; + two measurements and A+B; + UART decoding; at 5 ms/div
// and 20 us/div.
BENCHMARK(BM_LiveFourChannels)
    ->ArgsProduct({{0, 1, 2}, {14, 7}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
    for (auto _ : state)
        program.RunFor(5s, cpu, wall, presented, captured);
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
