// The live path as the program runs it: simulated capture -> acquisition -> store -> one
// time-domain view rendered on the raster canvas and presented. Frames per second and the
// process's share of one core, beside two anchors measured in the same run: memcpy of one
// frame's samples and a bare QPainter drawPolyline of the view's points on an image of the
// view's size.
#include "bench/support/MemcpyAnchor.h"
#include "core/ScopeStateStore.h"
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

void BM_LiveScopeView(benchmark::State& state)
{
    App();
    static auto instrument = Simulator::RegisterSimulatedInstrument();
    ViewFactory factory;
    RegisterProgramViews(factory);
    auto runner = std::make_shared<Testing::ScriptedDialogRunner>();
    runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
    Testing::ScopedDialogRunner use(runner);
    auto window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
    window->SetWaveAreaSize(1200, 760);
    window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    Kit::CWindowWnd* view = window->Views(MODE_SCOPE).views.empty() ? nullptr : window->Views(MODE_SCOPE).views[0]->Window();
    if (!view) {
        state.SkipWithError("no time-domain view registered");
        return;
    }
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
    waitFrame(view->GetFrontBuffer().Generation() + 2);  // warm up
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
    state.counters["fps"] = double(frames) / wall;
    state.counters["core_share"] = cpu / wall;
    // The anchors: memcpy of one frame's samples (record length 1 MS, channel A), a polyline
    // of the view's display points on an image of the view's size.
    const RecordLength length = GetScopeStateStore().GetSection<STORE_RECORD_LENGTH>();
    const std::size_t bytes = std::size_t(RecordLengthToSamples(length)) * sizeof(float);
    const double memcpyNs = TessarynBench::MemcpyNanoseconds(bytes);
    QImage image(920, 612, QImage::Format_ARGB32_Premultiplied);
    QPolygonF points;
    for (int i = 0; i < 2048; ++i)
        points << QPointF(i * 920.0 / 2048, 306 + 250 * std::sin(i * 0.2));
    double polylineNs = 1e300;
    for (int rep = 0; rep < 7; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QColor(0xF2, 0x5C, 0x01));
        painter.drawPolyline(points);
        painter.end();
        polylineNs = std::min(polylineNs, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    const double frameNs = frames ? wall * 1e9 / double(frames) : 0.0;
    state.counters["x_memcpy"] = frameNs / memcpyNs;
    state.counters["x_polyline"] = frameNs / polylineNs;
    window.reset();
}
// Record lengths in KS: the default 1 MS, and 10 KS to show what the frame size costs.
BENCHMARK(BM_LiveScopeView)->Arg(1000)->Arg(10)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
