// The time-domain view's picture and its whole frame path.
//  BM_ScopeViewRender: one redraw of a 800 x 450 view with 4 channels of 1 MS reduced to the
//    display points, graticule, edge marker and two ruler pairs; "x_polyline" is its time over
//    a bare QPainter drawPolyline of the same points on an image of the plot's size, measured
//    in the same run (goal: at most 2).
//  BM_ScopeViewFramePath: store push -> reduction -> render -> present of 4 x 1 MS; frames per
//    second and each stage's share.
//  BM_ScopeViewXyFramePath: the same frame path in an X-Y display (B, C and D against A, every
//    sample pair looked at); "x_time_domain" is its time over the time-domain frame path of the
//    same scene, measured in the same run.
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "views/ScopeView.h"

#include "../support/PolylineAnchor.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace Tessaryn;
using namespace Tessaryn::UI;
using Clock = std::chrono::steady_clock;

constexpr int kRecord = 1000000;
constexpr int kWidth = 800;
constexpr int kHeight = 450;

void EnsureGui()
{
    static std::unique_ptr<QGuiApplication> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench_views";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
}

std::vector<float> Signal(int channel)
{
    std::vector<float> v(kRecord);
    for (int i = 0; i < kRecord; ++i) {
        v[std::size_t(i)] = (1.0f + 0.5f * float(channel)) * std::sin(float(i) * (0.00003f + 0.00001f * float(channel))) +
                            0.05f * float((i * 7 + channel) % 13) / 13.0f;
    }
    return v;
}

struct Scene {
    ScopeStateStore store;
    COscControl hub;
    std::unique_ptr<CScopeView> view;
    std::vector<std::vector<float>> waves;

    Scene()
    {
        EnsureGui();
        ChannelSettings channels;
        store.GetSection<STORE_CHANNELS>(channels);
        for (auto& c : channels) {
            c.rangeCode = 14;
            c.timeBaseIndex = 14;
        }
        store.SetSection<STORE_CHANNELS>(channels);
        for (int c = 0; c < 4; ++c) {
            waves.push_back(Signal(c));
            Push(c);
        }
        view = std::make_unique<CScopeView>(1, 0, store, hub);
        std::lock_guard lock(view->ViewLock());
        view->LayoutPlotArea(kWidth, kHeight);
        view->UpdateAxesAndMarker();
        // Two ruler pairs: the time rulers and the first channel's value rulers.
        view->RulerSets(RULER_TIME).front()->AddCursor(std::make_unique<RulerCursor>(RULER_TIME, 1));
        view->RulerSets(RULER_VALUE).front()->AddCursor(std::make_unique<RulerCursor>(RULER_VALUE, 1));
        view->LayoutPlotArea(kWidth, kHeight);
        view->PrepareDisplayData();
        view->CreateLayers();
        view->Redraw();
    }
    void Push(int c)
    {
        store.PushChannelPiece(c, waves[std::size_t(c)].data(), kRecord, kRecord, true);
    }
};

// The points the view draws: each channel's display points at their pixels.
std::vector<QPolygonF> ScenePoints(Scene& scene)
{
    std::vector<QPolygonF> out;
    std::lock_guard lock(scene.view->ViewLock());
    const RectF plot = scene.view->PlotRect();
    for (auto& axis : scene.view->YAxes()) {
        const WaveBlock& b = *axis->dataBlock;
        const VerticalMapping map = axis->Mapping(plot.h);
        QPolygonF pts;
        for (int i = 0; i < b.filled; ++i) {
            pts << QPointF(double(i) * plot.w / double(b.capacity - 1), map.ValueToPixel(b.samples[i]));
        }
        out.push_back(std::move(pts));
    }
    return out;
}

double PolylineNanoseconds(Scene& scene)
{
    const RectF plot = scene.view->PlotRect();
    return TessarynBench::PolylineNanoseconds(ScenePoints(scene), int(plot.w), int(plot.h));
}

void BM_ScopeViewRender(benchmark::State& state)
{
    Scene scene;
    const double anchor = PolylineNanoseconds(scene);
    const auto start = Clock::now();
    for (auto _ : state) {
        std::lock_guard lock(scene.view->ViewLock());
        scene.view->Redraw();
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                      double(std::max<int64_t>(1, state.iterations()));
    state.counters["x_polyline"] = ns / anchor;
    state.counters["polyline_us"] = anchor / 1000.0;
}
BENCHMARK(BM_ScopeViewRender)->Unit(benchmark::kMicrosecond);

void BM_ScopeViewFramePath(benchmark::State& state)
{
    Scene scene;
    double push = 0, reduce = 0, render = 0;
    const auto start = Clock::now();
    int frame = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int c = 0; c < 4; ++c) {
            scene.Push(c);
        }
        const auto t1 = Clock::now();
        std::lock_guard lock(scene.view->ViewLock());
        scene.view->PrepareDisplayData();
        const auto t2 = Clock::now();
        scene.view->Redraw(); // renders and presents
        const auto t3 = Clock::now();
        push += std::chrono::duration<double>(t1 - t0).count();
        reduce += std::chrono::duration<double>(t2 - t1).count();
        render += std::chrono::duration<double>(t3 - t2).count();
        ++frame;
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    const double sum = std::max(push + reduce + render, 1e-12);
    state.counters["fps"] = double(frame) / total;
    state.counters["share_store"] = push / sum;
    state.counters["share_reduce"] = reduce / sum;
    state.counters["share_render_present"] = render / sum;
}
BENCHMARK(BM_ScopeViewFramePath)->Unit(benchmark::kMillisecond);

double FramePathSeconds(Scene& scene, int frames)
{
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < 4; ++c) {
            scene.Push(c);
        }
        std::lock_guard lock(scene.view->ViewLock());
        scene.view->PrepareDisplayData();
        scene.view->Redraw();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / double(frames);
}

void BM_ScopeViewXyFramePath(benchmark::State& state)
{
    Scene scene;
    const double anchor = FramePathSeconds(scene, 5);
    scene.view->FillXSourceMenu();
    scene.view->OnCommand(CScopeView::kXSourceBase + 1); // A feeds the X axis
    FramePathSeconds(scene, 1);                           // the first X-Y frame sizes the arrays
    const auto start = Clock::now();
    for (auto _ : state) {
        FramePathSeconds(scene, 1);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() /
                           double(std::max<int64_t>(1, state.iterations()));
    state.counters["x_time_domain"] = seconds / anchor;
    state.counters["time_domain_ms"] = anchor * 1000.0;
}
BENCHMARK(BM_ScopeViewXyFramePath)->Unit(benchmark::kMillisecond);

} // namespace
