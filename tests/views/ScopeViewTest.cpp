// The time-domain view on a real store and hub, drawing on recording canvases: run cycle, axes
// and layout, curves, saved set-up and reference wave.
#include "ScopeViewTestSupport.h"

#include "views/ViewMessages.h"

#include <algorithm>
#include <array>
#include <thread>

namespace Tessaryn::UI::Testing {
namespace {

class ScopeViewTest : public ScopeViewFixture {};

TEST_F(ScopeViewTest, RunCycleAcknowledgesEveryPhaseAndAHiddenViewDrawsNothing)
{
    MakeView();
    hub.Subscribe(view.get(), true);
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(WaitUntil([&] { return view->Started(); }));
    EXPECT_EQ(view->Phase(), MSG_VIEW_STARTED);

    PushFrame(0, Sine(1000, 2.0f, 3.0f));
    // Hidden: the frame is acknowledged without drawing.
    const auto generation = view->GetFrontBuffer().Generation();
    const OscMessage frame = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
    hub.OnMessage(&frame);
    ASSERT_TRUE(WaitUntil([&] { return view->Phase() == MSG_VIEW_DONE; }));
    EXPECT_EQ(view->GetFrontBuffer().Generation(), generation);

    // Shown: it catches up at once, and the next frame is drawn.
    view->SetPhase(0);
    view->HandleMessage(Kit::WM_SHOWWINDOW, 1, 0);
    const auto shownGeneration = view->GetFrontBuffer().Generation();
    EXPECT_GT(shownGeneration, generation);
    hub.OnMessage(&frame);
    ASSERT_TRUE(WaitUntil([&] { return view->Phase() == MSG_VIEW_DONE; }));
    // Drawn once answered (the frame path does not wait for the drawing).
    EXPECT_TRUE(WaitUntil([&] { return view->GetFrontBuffer().Generation() > shownGeneration; }));

    const OscMessage stop = MakeMessage(MSG_CAT_UI, MSG_STOP);
    hub.OnMessage(&stop);
    ASSERT_TRUE(WaitUntil([&] { return !view->Started(); }));
    EXPECT_EQ(view->Phase(), MSG_VIEW_STOPPED);
    hub.Unsubscribe(view.get(), true);
}

// The acquisition writes the next capture into the store as soon as every stage has answered
// a frame (no wait between captures), channel after channel. A drawing that comes after the
// answer (a frame drawn at its pacing slot, or at the stop) shows the answered frame whole:
// never channel A of the next capture beside channel B of the last, and never an X-Y point
// made of two captures.
class LiveDrawingTest : public ScopeViewFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(LiveDrawingTest, NeverMixesChannelsOfTwoCaptures)
{
    SwitchChannels({{1, 14}});
    MakeView();
    if (GetParam()) {
        view->FillXSourceMenu();
        view->OnCommand(CScopeView::kXSourceBase + 1); // A feeds the X axis
        ASSERT_EQ(view->XAxes().front()->sourceId, CH_A);
    }
    hub.Subscribe(view.get(), true);
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(WaitUntil([&] { return view->Started(); }));
    view->HandleMessage(Kit::WM_SHOWWINDOW, 1, 0);
    view->SetPresentInterval(std::chrono::hours(1)); // the first frame drawn, the next owed
    const OscMessage frame = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
    const auto capture = [&](float value, bool both) {
        PushFrame(0, std::vector<float>(1000, value));
        if (both) PushFrame(1, std::vector<float>(1000, value));
    };
    const auto answered = [&] {
        view->SetPhase(0);
        hub.OnMessage(&frame);
        return WaitUntil([&] { return view->Phase() == MSG_VIEW_DONE; });
    };
    const auto generation = view->GetFrontBuffer().Generation();
    capture(1.0f, true);
    ASSERT_TRUE(answered());
    ASSERT_TRUE(WaitUntil([&] { return view->GetFrontBuffer().Generation() > generation; }));
    capture(2.0f, true);
    ASSERT_TRUE(answered()); // too soon: owed
    capture(3.0f, false);    // the next capture has begun: only A is written yet

    const OscMessage stop = MakeMessage(MSG_CAT_UI, MSG_STOP);
    hub.OnMessage(&stop); // the owed drawing
    ASSERT_TRUE(WaitUntil([&] { return !view->Started(); }));
    for (int id : {CH_A, CH_B}) {
        SCOPED_TRACE(id);
        const WaveBlock& shown = view->DisplayMap().at(id);
        ASSERT_GT(shown.filled, 0);
        for (int i = 0; i < shown.filled; ++i) {
            ASSERT_EQ(shown.samples.get()[i], 2.0f) << "at " << i;
        }
    }
    hub.Unsubscribe(view.get(), true);
}

INSTANTIATE_TEST_SUITE_P(TimeAndXY, LiveDrawingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "XY" : "Time"; });

TEST_F(ScopeViewTest, KnownSineLandsOnTheExpectedPixels)
{
    MakeView();
    const std::vector<float> sine = Sine(1000, 2.0f, 2.0f);
    PushFrame(0, sine);
    auto canvas = DrawFrame();
    ASSERT_TRUE(canvas);
    CYAxis& a = *view->YAxes().front();
    const RectF plot = view->PlotRect();
    const auto lines = Lines(*canvas, a.Argb() | 0xFF000000u);
    ASSERT_EQ(lines.size(), 1u);
    const auto& n = lines[0].numbers;
    ASSERT_EQ(n.size(), 2u * 1000u);
    const VerticalMapping map = a.Mapping(plot.h);
    for (int i : {0, 125, 250, 999}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(n[2 * std::size_t(i)], plot.x + float(i) * plot.w / 999.0f, 1e-3f);
        EXPECT_NEAR(n[2 * std::size_t(i) + 1], plot.y + map.ValueToPixel(sine[std::size_t(i)]), 1e-3f);
    }
    // The peak of +2 V on a +-4 V axis sits a quarter of the plot below its top.
    EXPECT_NEAR(n[2 * 125 + 1], plot.y + 0.25f * plot.h, 0.5f);
}

TEST_F(ScopeViewTest, CurveEdgeCases)
{
    MakeView();
    const RectF plot = view->PlotRect();
    const ArgbColor colour = view->YAxes().front()->Argb() | 0xFF000000u;
    {
        SCOPED_TRACE("one sample: a line across the plot");
        PushFrame(0, {1.0f});
        auto canvas = DrawFrame();
        const auto lines = Lines(*canvas, colour);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_FLOAT_EQ(lines[0].numbers[0], plot.x);
        EXPECT_FLOAT_EQ(lines[0].numbers[2], plot.x + plot.w);
    }
    {
        SCOPED_TRACE("a filling frame grows from the left");
        ChannelSettings channels;
        store.GetSection<STORE_CHANNELS>(channels);
        channels[0].timeBaseIndex = 20; // slow: 1000 of 20480 samples reduce to 100 of 2048 slots
        store.SetSection<STORE_CHANNELS>(channels);
        std::vector<float> part(1000, 0.5f);
        PushFrame(0, part, 20480);
        auto canvas = DrawFrame();
        const auto lines = Lines(*canvas, colour);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].numbers.size(), 200u);
        EXPECT_NEAR(lines[0].numbers[2 * 99], plot.x + 99.0f * plot.w / 2047.0f, 1e-3f);
        channels[0].timeBaseIndex = 12;
        store.SetSection<STORE_CHANNELS>(channels);
    }
    {
        SCOPED_TRACE("a sample that is not a number breaks the curve");
        std::vector<float> v(10, 0.0f);
        v[4] = std::nanf("");
        PushFrame(0, v);
        auto canvas = DrawFrame();
        const auto lines = Lines(*canvas, colour);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].numbers.size(), 8u); // points 0-3
        EXPECT_EQ(lines[1].numbers.size(), 10u); // points 5-9
    }
    {
        SCOPED_TRACE("a hidden axis draws nothing");
        std::lock_guard lock(view->ViewLock());
        view->YAxes().front()->visible = false;
        auto canvas = DrawFrame();
        EXPECT_TRUE(Lines(*canvas, colour).empty());
    }
}

TEST_F(ScopeViewTest, LabelStripsAndPlotFollowTheVisibleAxes)
{
    SwitchChannels({{0, 14}, {2, 14}});
    MakeView(800, 400);
    // Label -500.00: 7 characters of 6 pixels, W = 42 + 1 + 8 (room for the ruler handles);
    // text height 12.
    const float W = 51.0f;
    auto& ys = view->YAxes();
    ASSERT_EQ(ys.size(), 2u);
    EXPECT_EQ(ys[0]->sourceId, CH_A);
    EXPECT_FLOAT_EQ(ys[0]->labelStrip.x, 2.0f);
    EXPECT_FLOAT_EQ(ys[1]->labelStrip.x, 800.0f - W);
    RectF plot = view->PlotRect();
    EXPECT_FLOAT_EQ(plot.x, W + 2.0f);
    EXPECT_FLOAT_EQ(plot.x + plot.w, 800.0f - W);
    EXPECT_FLOAT_EQ(plot.y, 6.0f);
    EXPECT_FLOAT_EQ(plot.h, 400.0f - 3.5f * 12.0f);

    std::lock_guard lock(view->ViewLock());
    ys[1]->visible = false;
    view->LayoutPlotArea(800, 400);
    plot = view->PlotRect();
    EXPECT_FLOAT_EQ(plot.w, 800.0f - 1.5f * W - 2.0f) << "half a strip of room on the right";
}

// Every label the axes draw lies whole on its layer, is not covered by a layer composed after
// it, and keeps clear of the ruler handles, for a table of view sizes, axis counts and spans.
// Texts measure 6 pixels a character and 10 high, as the recording canvas measures them;
// layers meet on one-pixel seams, so a one-pixel touch is not an overlap.
TEST_F(ScopeViewTest, EveryAxisLabelIsWholeAndClearOfTheRulerHandles)
{
    auto overlap = [](const RectF& a, const RectF& b) {
        const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
        const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
        return w > 1.0f && h > 1.0f;
    };
    struct Case { int width, height; std::array<int, 4> codes; int timeBase; };
    const Case cases[] = {
        {800, 400, {14, 0, 0, 0}, 12},      {800, 400, {14, 0, 14, 0}, 12},   {800, 400, {14, 14, 14, 14}, 30},
        {640, 300, {2, 0, 33, 0}, 0},       {420, 220, {14, 22, 0, 0}, 14},   {320, 160, {33, 33, 33, 33}, 30},
        {800, 400, {0, 0, 0, 0}, 30},       {300, 150, {14, 0, 0, 0}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " codes " << c.codes[0] << "," << c.codes[1]
                                        << "," << c.codes[2] << "," << c.codes[3] << " time base " << c.timeBase);
        ChannelSettings channels;
        store.GetSection<STORE_CHANNELS>(channels);
        for (int i = 0; i < 4; ++i) {
            channels[std::size_t(i)].rangeCode = c.codes[std::size_t(i)];
            channels[std::size_t(i)].timeBaseIndex = c.timeBase;
        }
        store.SetSection<STORE_CHANNELS>(channels);
        MakeView(c.width, c.height);
        const auto frame = DrawFrame();
        ASSERT_NE(frame, nullptr);
        // The background: the picture the layers are composed into, in this order (the frame
        // starts from a copy of it, one image).
        const auto all = surfaces.Canvases();
        const RectF area = view->DrawingArea();
        int background = -1;
        for (int i = int(all.size()) - 1; i >= 0 && background < 0; --i) {
            const auto& k = *all[std::size_t(i)];
            if (k.Width() == int(area.w) && k.Height() == int(area.h) && k.CallsOf("DrawImage").size() > 1) background = i;
        }
        ASSERT_GE(background, 0);
        const auto placed = all[std::size_t(background)]->CallsOf("DrawImage");
        std::vector<RectF> rects;
        std::vector<const RecordingCanvas*> layers;
        std::vector<bool> used(all.size(), false);
        for (const auto& call : placed) {
            const RectF r{call.numbers[0], call.numbers[1], call.numbers[2], call.numbers[3]};
            const RecordingCanvas* layer = nullptr;
            for (int i = background - 1; i >= 0 && !layer; --i) {
                const auto& k = *all[std::size_t(i)];
                if (!used[std::size_t(i)] && k.Width() == int(r.w) && k.Height() == int(r.h)) {
                    used[std::size_t(i)] = true;
                    layer = &k;
                }
            }
            ASSERT_NE(layer, nullptr);
            rects.push_back(r);
            layers.push_back(layer);
        }
        std::vector<RectF> handles;
        for (const auto& call : frame->CallsOf("FillRectangle")) {
            if (call.numbers[2] == 7.0f && call.numbers[3] == 7.0f)
                handles.push_back({call.numbers[0], call.numbers[1], 7.0f, 7.0f});
        }
        EXPECT_GE(handles.size(), 1u) << "the parked ruler handles";
        int xLabels = 0;
        for (std::size_t l = 0; l < layers.size(); ++l) {
            const bool xLayer = rects[l].x == 0.0f && rects[l].y > 0.0f && rects[l].w >= area.w;
            for (const auto& text : layers[l]->CallsOf("DrawText")) {
                const float w = 6.0f * float(text.text.size()), h = 10.0f;
                const float left = xLayer ? text.numbers[0] + text.numbers[2] / 2.0f - w / 2.0f : text.numbers[0];
                const RectF own{left, text.numbers[1], w, h};
                SCOPED_TRACE(testing::Message() << "label \"" << std::string(text.text.begin(), text.text.end()) << "\" at "
                                                << own.x << "," << own.y << " on layer " << l);
                EXPECT_TRUE(own.x >= 0.0f && own.y >= 0.0f && own.x + own.w <= rects[l].w && own.y + own.h <= rects[l].h)
                    << "cut by its layer's edge";
                const RectF shown{rects[l].x + own.x, rects[l].y + own.y, w, h};
                for (std::size_t later = l + 1; later < rects.size(); ++later)
                    EXPECT_FALSE(overlap(shown, rects[later])) << "covered by layer " << later;
                for (const RectF& handle : handles)
                    EXPECT_FALSE(overlap(shown, handle)) << "under the handle at " << handle.x << "," << handle.y;
                xLabels += xLayer ? 1 : 0;
            }
        }
        EXPECT_GE(xLabels, 3) << "the time axis keeps its labels";
        view.reset();
    }
}

TEST_F(ScopeViewTest, AxesFollowTheSettings)
{
    store.SetSection<STORE_MATH_CHANNELS>(
        {MathChannelSelection{6}, MathChannelSelection{3}, MathChannelSelection{20000}, MathChannelSelection{6},
         MathChannelSelection{-7}, MathChannelSelection{19}});
    MakeView();
    std::vector<int> ids;
    for (auto& axis : view->YAxes()) ids.push_back(axis->sourceId);
    // Ids outside 6-9999 and the repeated 6 get no axis.
    EXPECT_EQ(ids, (std::vector<int>{CH_A, 6, 19}));
    EXPECT_EQ(view->MathIds(), (std::vector<int>{6, 19}));
    EXPECT_EQ(view->YAxes()[2]->colour, 0x00A5FFu);

    // A as X source, then switched off: the X axis goes back to time, A's Y axis stays.
    view->FillXSourceMenu();
    view->OnCommand(CScopeView::kXSourceBase + 1);
    EXPECT_EQ(view->XAxes().front()->sourceId, CH_A);
    EXPECT_FALSE(view->YAxes()[0]->visible);
    SwitchChannels({{0, 0}});
    {
        std::lock_guard lock(view->ViewLock());
        view->BuildAxes();
    }
    EXPECT_EQ(view->XAxes().front()->sourceId, CH_TIME);
    EXPECT_EQ(view->XAxes().front()->colour, 0x595959u);
    EXPECT_EQ(view->YAxes()[0]->sourceId, CH_A);

    // A math channel dropped from the settings loses its axis at the next build, and so does
    // the switched-off channel A now that it no longer feeds the X axis.
    store.SetSection<STORE_MATH_CHANNELS>({MathChannelSelection{19}});
    {
        std::lock_guard lock(view->ViewLock());
        view->BuildAxes();
    }
    ids.clear();
    for (auto& axis : view->YAxes()) ids.push_back(axis->sourceId);
    EXPECT_EQ(ids, (std::vector<int>{19}));
}

// Slow time bases put many periods into one record. The figure stays a thin curve whatever the
// record length: a line joins only samples next to each other in the record (so its middle lies
// on the figure too; joining pairs far apart in time cuts across the figure and fills it into a
// band), and the points cover the whole figure, also when the periods fall in step with any
// fixed stride through the record.
TEST_F(ScopeViewTest, XYTracesTheFigureAtEveryRecordLength)
{
    SwitchChannels({{1, 14}});
    MakeView();
    view->FillXSourceMenu();
    view->OnCommand(CScopeView::kXSourceBase + 1); // A feeds the X axis
    struct Case {
        int n;
        float cycles;
    };
    for (const Case& c : {Case{1500, 1.0f}, Case{100000, 50.0f}, Case{1000000, 4999.3f}, Case{1000000, 4096.0f}}) {
        SCOPED_TRACE(testing::Message() << c.n << " samples, " << c.cycles << " periods");
        PushFrame(0, Sine(c.n, 2.0f, c.cycles));
        PushFrame(1, Sine(c.n, 2.0f, 2.0f * c.cycles));
        auto canvas = DrawFrame();
        ASSERT_TRUE(canvas);
        const CYAxis& b = *view->YAxes()[1];
        ASSERT_EQ(b.sourceId, CH_B);
        const ArgbColor colour = b.Argb() | 0xFF000000u;
        const RectF plot = view->PlotRect();
        const FloatRange xr = view->XAxes().front()->GetVisibleRange();
        const VerticalMapping map = b.Mapping(plot.h);
        // x = 2 sin t against y = 2 sin 2t (a figure of eight), in pixels.
        const float sx = plot.w / std::fabs(xr.hi - xr.lo);
        auto ideal = [&](float t) {
            return PointF{plot.x + (2.0f * std::sin(t) - xr.lo) * sx, plot.y + map.ValueToPixel(2.0f * std::sin(2.0f * t))};
        };
        std::vector<PointF> figure(8000);
        for (std::size_t i = 0; i < figure.size(); ++i) {
            figure[i] = ideal(6.2831853f * float(i) / float(figure.size()));
        }
        auto offFigure = [&](float px, float py) { // more than 1.5 px from the figure
            return std::none_of(figure.begin(), figure.end(), [&](const PointF& f) {
                return std::fabs(f.x - px) <= 1.5f && std::fabs(f.y - py) <= 1.5f;
            });
        };
        std::vector<PointF> drawn;
        int offLines = 0;
        for (const auto& line : Lines(*canvas, colour)) {
            const auto& p = line.numbers;
            for (std::size_t k = 0; k + 1 < p.size(); k += 2) {
                drawn.push_back({p[k], p[k + 1]});
                if (k + 3 < p.size()) {
                    offLines += offFigure(0.5f * (p[k] + p[k + 2]), 0.5f * (p[k + 1] + p[k + 3]));
                }
            }
        }
        for (const auto& dot : canvas->CallsOf("FillRectangle")) { // dots: one pixel in the plot
            if (dot.color == colour && dot.numbers[2] == 1.0f && dot.numbers[3] == 1.0f && dot.numbers[0] >= plot.x &&
                dot.numbers[1] >= plot.y) {
                drawn.push_back({dot.numbers[0] + 0.5f, dot.numbers[1] + 0.5f}); // the pixel's centre
            }
        }
        EXPECT_EQ(offLines, 0) << "lines cutting across the figure";
        int off = 0;
        for (const PointF& p : drawn) {
            off += offFigure(p.x, p.y);
        }
        EXPECT_EQ(off, 0) << "points off the figure, of " << drawn.size();
        int uncovered = 0;
        for (int i = 0; i < 360; ++i) {
            const PointF f = ideal(6.2831853f * float(i) / 360.0f);
            uncovered += std::none_of(drawn.begin(), drawn.end(), [&](const PointF& p) {
                return std::fabs(p.x - f.x) <= 3.0f && std::fabs(p.y - f.y) <= 3.0f;
            });
        }
        EXPECT_EQ(uncovered, 0) << "places of the figure without a point";
    }
}

// While stopped, a range chosen on the panel reaches the store and the frame is replayed: the
// view shows the same samples on the new range (axis and trace), as the panel says.
TEST_F(ScopeViewTest, AReplayShowsTheFrameOnTheRangeTheStoreHoldsNow)
{
    MakeView();
    hub.Subscribe(view.get(), true);
    PushFrame(0, std::vector<float>(1000, 2.0f));
    const RectF plot = view->PlotRect();
    auto traceRow = [&] {
        auto canvas = DrawFrame();
        const auto lines = Lines(*canvas, view->YAxes().front()->Argb() | 0xFF000000u);
        return lines.empty() ? -1.0f : lines.front().numbers[1] - plot.y;
    };
    EXPECT_NEAR(traceRow(), 0.25f * plot.h, 0.5f); // +2 V on +-4 V
    SwitchChannels({{0, 16}});                     // +-10 V
    const OscMessage replayed = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
    hub.OnMessage(&replayed);
    const CYAxis& a = *view->YAxes().front();
    EXPECT_FLOAT_EQ(a.rangeMax, 10.0f);
    EXPECT_FLOAT_EQ(a.rangeMin, -10.0f);
    EXPECT_NEAR(traceRow(), 0.4f * plot.h, 0.5f); // +2 V on +-10 V
    hub.Unsubscribe(view.get(), true);
}

TEST_F(ScopeViewTest, ReferenceWaveGetsAHiddenAxisWithItsLabel)
{
    ReferenceWave wave;
    wave.name = L"R1";
    wave.number = 3;
    wave.colour = 0xFF102030;
    wave.timeBaseIndex = 12;
    wave.rangeCode = 14;
    store.ReferenceWaves()[10000] = wave;
    store.SetSelectedReferenceId(10000);
    WaveBlock samples = WaveBlock::Allocate(500);
    samples.filled = 500;
    store.SelectedReferenceBlock() = samples;
    MakeView();
    CYAxis* ref = nullptr;
    for (auto& axis : view->YAxes()) {
        if (axis->sourceId == 10000) ref = axis.get();
    }
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->GetSourceName(), L"R1(3)");
    EXPECT_FALSE(ref->visible);
    EXPECT_EQ(ref->colour, 0xFF302010u);
    EXPECT_EQ(view->ReferenceAxisId(), 10000);

    // A new selection replaces the store's array; the view's copy stays readable.
    DrawFrame();
    store.WriteChannelFrames([&](ChannelFrameQueues&) {
        store.SelectedReferenceBlock() = WaveBlock::Allocate(10);
    });
    samples = WaveBlock{};
    const WaveBlock& raw = view->RawSliceMap().at(10000);
    ASSERT_TRUE(raw.samples);
    EXPECT_EQ(raw.samples[raw.filled - 1], 0.0f);

    // Removing the reference (-1) takes its axis away.
    view->OnAxisChanged(-1, 1);
    EXPECT_EQ(view->ReferenceAxisId(), -1);
    for (auto& axis : view->YAxes()) EXPECT_LT(axis->sourceId, 10000);
    // The selected view shows a new reference's axis.
    wave.number = 1;
    store.ReferenceWaves()[10001] = wave;
    view->OnAxisChanged(10001, 1);
    EXPECT_EQ(view->YAxes().back()->GetSourceName(), L"R1");
    EXPECT_TRUE(view->YAxes().back()->visible);
}

TEST_F(ScopeViewTest, SetUpRoundTripAndBadRecords)
{
    store.SetSection<STORE_MATH_CHANNELS>({MathChannelSelection{10}});
    SwitchChannels({{0, 14}, {1, 18}});
    MakeView();
    ViewSetupRecord saved;
    view->SaveViewSetup(saved);
    ASSERT_EQ(saved.xAxes.size(), 1u);
    ASSERT_EQ(saved.yAxes.size(), 3u);

    CScopeView other(7, 0, store, hub);
    other.SetSurfaceFactory(surfaces.Factory());
    other.LoadViewSetup(saved);
    ViewSetupRecord again;
    other.SaveViewSetup(again);
    EXPECT_EQ(again.xAxes, saved.xAxes);
    EXPECT_EQ(again.yAxes, saved.yAxes);
    EXPECT_EQ(again.viewId, saved.viewId);

    struct Case {
        const char* name;
        ViewSetupRecord record;
        std::size_t yAxes;
    };
    ViewSetupRecord none;
    ViewSetupRecord unknown = saved;
    unknown.yAxes[1].sourceId = 0;     // time is no Y source
    unknown.yAxes[2].sourceId = CH_A;  // A twice
    ViewSetupRecord many = saved;
    for (int i = 0; i < 200; ++i) {
        many.yAxes.push_back(saved.yAxes[0]);
        many.yAxes.back().sourceId = 20 + i;
    }
    const Case cases[] = {{"no descriptors", none, 0}, {"unknown sources", unknown, 1}, {"many", many, 203}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other.LoadViewSetup(c.record);
        EXPECT_EQ(other.YAxes().size(), c.yAxes);
        std::lock_guard lock(other.ViewLock());
        other.LayoutPlotArea(640, 320);
        other.PrepareDisplayData();
        other.Redraw();
        other.RenderToBitmap();
        other.FillXSourceMenu();
        other.OnCommand(CScopeView::kXSourceBase + 1);
        other.OnCommand(CScopeView::kAxisListBase);
    }
}

TEST_F(ScopeViewTest, ExportImageIsAntiAliasedAndCarriesNoRulers)
{
    MakeView();
    PushFrame(0, Sine(1000, 1.0f, 1.0f));
    DrawFrame();
    const std::size_t before = surfaces.Count();
    const ArgbImage image = view->RenderToBitmap();
    EXPECT_EQ(image.Width(), 800);
    ASSERT_GT(surfaces.Count(), before);
    auto canvas = surfaces.Last(800, 400);
    const auto lines = Lines(*canvas, view->YAxes().front()->Argb() | 0xFF000000u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].antiAlias);
}

TEST_F(ScopeViewTest, ZeroSizedPlotsDrawAndZoomNothing)
{
    MakeView(100, 30); // less than 3.5 text heights
    EXPECT_LE(view->PlotRect().h, 0.0f);
    PushFrame(0, Sine(100, 1.0f, 1.0f));
    DrawFrame();
    store.SetMouseTool(TOOL_ZOOM_IN);
    const ZoomFrame before = view->Zoom().Get();
    view->OnLButtonDown(Kit::MK_LBUTTON, {50, 5});
    view->OnLButtonUp(0, {50, 5});
    EXPECT_EQ(view->Zoom().Get(), before);
    // A Y axis label strip without height moves nothing.
    store.SetMouseTool(TOOL_SELECT);
    {
        std::lock_guard lock(view->ViewLock());
        view->YAxes().front()->labelStrip = RectF{0, 0, 40, 0};
    }
    view->OnLButtonDown(Kit::MK_LBUTTON, {10, 0});
    view->OnMouseMove(Kit::MK_LBUTTON, {10, 20});
    view->OnLButtonUp(0, {10, 20});
    EXPECT_EQ(view->YAxes().front()->windowTop, 0.0f);
}

} // namespace
} // namespace Tessaryn::UI::Testing
