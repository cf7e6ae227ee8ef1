// One spectrum frame, as the FFT stage and a spectrum view do it for one source: copy, window,
// transform, power, amplitude, dBV and range (the stage part), then slicing, reduction,
// drawing and presenting a 1200 x 700 view (the drawing part). Beside, in the same run:
// FFTW's real transform of the same length alone (FFTW_ESTIMATE, one thread) as the anchor,
// and a bare QPainter drawPolyline of the same reduced points.
// Counters: stage_ns, draw_ns, fftw_ns, x_fftw (whole frame / FFTW), stage_x_fftw,
// polyline_ns, draw_x_polyline.
#include "analysis/FftCore.h"
#include "core/OscControl.h"
#include "core/OscMessage.h"
#include "core/ScopeStateStore.h"
#include "platform/kit/MessageDispatcher.h"
#include "views/SpectrumView.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#ifdef TESSARYN_HAVE_FFTW
#include <fftw3.h>
#endif

using namespace Tessaryn;
using namespace Tessaryn::UI;

namespace {

using Clock = std::chrono::steady_clock;

// Text needs a GUI application (offscreen); one per process, whichever benchmark runs first.
void EnsureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_views";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

double Ns(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::nano>(b - a).count(); }

std::vector<float> Signal(int n)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 1e-3f);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = std::sin(0.05f * float(i)) + noise(rng);
    return v;
}

// The stage's work on one source, in place: window (its table kept from frame to frame),
// transform, power, amplitude, dBV; returns the range.
SpectrumRange StageWork(FftWindowCache& window, float* work, int n)
{
    window.Apply(n, work, FFT_WINDOW_HANNING);
    PowerSpectrum(work, n);
    for (int k = 0; k < n; ++k)
        work[k] = 2.0f * std::sqrt(work[k]) / float(n);
    ConvertSpectrumUnit(SPECTRUM_UNIT_DBV, n, work, 600.0f, 774.6f);
    SpectrumRange range;
    for (int k = 0; k < n; ++k) {
        range.maximum = std::max(range.maximum, work[k]);
        range.minimum = std::min(range.minimum, work[k]);
    }
    return range;
}

void BM_SpectrumFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    EnsureGuiApplication();
    Kit::MessageDispatcher::Instance().BindGuiThread();
    ScopeStateStore store;
    COscControl hub;
    ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    for (auto& c : channels)
        c.rangeCode = 0;
    channels[0].rangeCode = 14;
    store.SetSection<STORE_CHANNELS>(channels);
    store.SetSection<STORE_DISPLAY_MODE>(MODE_FREQUENCY);
    CSpectrumView view(1, MODE_FREQUENCY, store, hub);
    view.SetSurfaceFactory(RasterSurfaceFactory());
    view.Create(nullptr, L"bench", 0, 0, 0, 0, 1200, 700);
    view.SendMessage(Kit::WM_SHOWWINDOW, 1, 0);
    view.SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(1200, 700));

    const auto input = Signal(n);
    FftWindowCache window;
    window.Coefficients(FFT_WINDOW_HANNING, n);  // built once, as the stage's first frame builds it
#ifdef TESSARYN_HAVE_FFTW
    float* in = fftwf_alloc_real(std::size_t(n));
    fftwf_complex* out = fftwf_alloc_complex(std::size_t(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
#endif
    QImage image(1200, 700, QImage::Format_ARGB32_Premultiplied);
    const RectF plot = view.Layout().plot;
    double stageNs = 0, drawNs = 0, fftwNs = 0, polylineNs = 0;
    const OscMessage recomputed = MakeMessage(MSG_CAT_FFT, MSG_FFT_RECOMPUTED);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The stage copies the acquired samples into the frame and works in that array.
        SpectrumFrame frame;
        float* samples = new float[input.size()];
        std::memcpy(samples, input.data(), input.size() * sizeof(float));
        frame.channels[0] = ChannelSource{samples, n, 1, n};
        const SpectrumRange range = StageWork(window, samples, n);
        frame.ranges[0] = range;
        store.StoreMathFrames(std::move(frame));  // replaces the stored frame, as the stage does
        const auto t1 = Clock::now();
        view.OnMessage(&recomputed);  // slice, reduce, draw, compose, present
        const auto t2 = Clock::now();
        stageNs += Ns(t0, t1);
        drawNs += Ns(t1, t2);
#ifdef TESSARYN_HAVE_FFTW
        std::memcpy(in, input.data(), input.size() * sizeof(float));
        const auto t3 = Clock::now();
        fftwf_execute(plan);
        const auto t4 = Clock::now();
        benchmark::DoNotOptimize(out);
        fftwNs += Ns(t3, t4);
#endif
        // The same reduced points with a bare QPainter polyline.
        CYAxis axis(CH_A);
        axis.rangeMin = range.minimum;
        axis.rangeMax = range.maximum;
        const auto stored = store.NewestMathFrame();
        const auto points =
            SpectrumCurvePoints(axis, stored->channels[0].samples, n / 2, plot.w, plot.h, CurveForm::Live);
        QPolygonF polygon;
        polygon.reserve(qsizetype(points.size()));
        for (const auto& p : points)
            polygon.append(QPointF(plot.x + p.x, plot.y + p.y));
        const auto t5 = Clock::now();
        {
            QPainter painter(&image);
            painter.setPen(QColor(0xF2, 0x5C, 0x01));
            painter.drawPolyline(polygon);
        }
        const auto t6 = Clock::now();
        polylineNs += Ns(t5, t6);
        benchmark::DoNotOptimize(image.constBits());
    }
    const double iterations = double(state.iterations());
    state.counters["stage_ns"] = stageNs / iterations;
    state.counters["draw_ns"] = drawNs / iterations;
    state.counters["polyline_ns"] = polylineNs / iterations;
    state.counters["draw_x_polyline"] = polylineNs > 0 ? drawNs / polylineNs : 0.0;
#ifdef TESSARYN_HAVE_FFTW
    state.counters["fftw_ns"] = fftwNs / iterations;
    state.counters["x_fftw"] = fftwNs > 0 ? (stageNs + drawNs) / fftwNs : 0.0;
    state.counters["stage_x_fftw"] = fftwNs > 0 ? stageNs / fftwNs : 0.0;
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
#endif
    view.DestroyWindow();
    Kit::MessageDispatcher::Instance().ProcessPending();
}

}  // namespace

BENCHMARK(BM_SpectrumFrame)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
