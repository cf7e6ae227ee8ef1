// The time-domain view at the end of the real capture path: the acquisition stage reads the
// simulated instrument, the view draws what it publishes.
#include "ScopeViewTestSupport.h"

#include "device/DataProcessAdapter.h"
#include "device/ScopeDevice.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/HubObserver.h"
#include "tests/support/SimulatedDriver.h"
#include "tests/support/SimulatedSerialSetup.h"

#include <algorithm>
#include <thread>

namespace Tessaryn::UI::Testing {
namespace {

constexpr int kTimeBase = 10; // 2 ms per screen
const char* const kEvent = "PauseData-scope-view-test";

class ScopeViewSimulatorTest : public ScopeViewFixture {
protected:
    void SetUp() override
    {
        ScopeViewFixture::SetUp();
        ASSERT_TRUE(usb.opened);
        Simulator::SignalSpec sine;
        sine.kind = Simulator::SignalKind::Sine;
        sine.amplitude = 1.0;
        sine.frequency = 1000.0;
        usb.instrument->SetChannel(0, {sine, 1.0});
        Tessaryn::Testing::SetUpChannels(store, {{0, 13}}, kTimeBase, false); // A at +-2 V
        acquisition = std::make_unique<CDataProcessAdapter>(hub, store, &usb.holder, kEvent);
        acquisition->Device().statusWaitLimitMs = 500;
        acquisition->Device().powerStepPauseMs = 0;
        MakeView();
        view->HandleMessage(Kit::WM_SHOWWINDOW, 1, 0);
        for (CSubscriber* s : std::initializer_list<CSubscriber*>{acquisition.get(), view.get(), &watch}) {
            hub.Subscribe(s, true);
        }
    }
    void TearDown() override
    {
        if (!hub.IsStopped()) Stop();
        hub.Unsubscribe(&watch, true);
        hub.Unsubscribe(acquisition.get(), true);
        ScopeViewFixture::TearDown();
        acquisition.reset();
        CScopeView::SetPanelFactory({});
        CMyView::SetFileRequestHandler({});
    }
    void Stop() { ASSERT_TRUE(watch.StopRun()) << "the run never stopped"; }

    Tessaryn::Testing::SimulatedDriver usb{50};
    std::unique_ptr<CDataProcessAdapter> acquisition;
    Tessaryn::Testing::HubObserver watch{hub, kGenerous};
};

TEST_F(ScopeViewSimulatorTest, KnownSineLandsOnTheExpectedPixels)
{
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(watch.WaitCount(MSG_CAT_UI, MSG_FRAME_DONE, 3));
    Stop();
    auto canvas = DrawFrame();
    ASSERT_TRUE(canvas);
    const RectF plot = view->PlotRect();
    const auto lines = Lines(*canvas, view->YAxes().front()->Argb() | 0xFF000000u);
    ASSERT_FALSE(lines.empty());
    float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
    for (const auto& line : lines) {
        for (std::size_t i = 0; i + 1 < line.numbers.size(); i += 2) {
            left = std::min(left, line.numbers[i]);
            right = std::max(right, line.numbers[i]);
            top = std::min(top, line.numbers[i + 1]);
            bottom = std::max(bottom, line.numbers[i + 1]);
        }
    }
    // 1 V peaks on a +-2 V axis: a quarter of the plot from its top and bottom; the screen
    // spans the whole plot width.
    EXPECT_NEAR(top, plot.y + 0.25f * plot.h, 0.05f * plot.h);
    EXPECT_NEAR(bottom, plot.y + 0.75f * plot.h, 0.05f * plot.h);
    EXPECT_NEAR(left, plot.x, 1.0f);
    EXPECT_NEAR(right, plot.x + plot.w, 2.0f);
}

TEST_F(ScopeViewSimulatorTest, AStartWhoseTriggerIsNeverMetHoldsTheLastFrame)
{
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(watch.WaitCount(MSG_CAT_UI, MSG_FRAME_DONE, 2));
    Stop();
    const RectF area = view->DrawingArea();
    const ArgbColor traceA = view->YAxes().front()->Argb() | 0xFF000000u;
    // The picture a start draws: the traces it holds.
    const auto startWithTrigger = [&](float level) {
        TriggerRecord trigger = store.GetSection<STORE_TRIGGER>();
        trigger.source = 0;
        trigger.kind = TRIG_EDGE;
        trigger.sweepMode = SWEEP_REPEATED;
        trigger.direction = 1;
        trigger.level = level;
        store.SetSection<STORE_TRIGGER>(trigger);
        const int started = watch.Count(MSG_CAT_UI, MSG_ALL_STARTED);
        hub.Command(OSC_CMD_START);
        EXPECT_TRUE(watch.WaitCount(MSG_CAT_UI, MSG_ALL_STARTED, started + 1));
        auto canvas = surfaces.Last(int(area.w), int(area.h));
        return canvas ? Lines(*canvas, traceA).size() : 0u;
    };
    // Normal sweep on a level the 1 V sine never reaches: the instrument captures nothing, and
    // the last frame's trace stays under the new trigger marker.
    const int frames = watch.Count(MSG_CAT_UI, MSG_FRAME_DONE);
    EXPECT_GT(startWithTrigger(1.8f), 0u) << "the start drew the last frame away";
    EXPECT_EQ(watch.Count(MSG_CAT_UI, MSG_FRAME_DONE), frames);
    Stop();
    // Captures of another time base: the old trace would lie, so the start shows none.
    ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    for (auto& c : channels) c.timeBaseIndex = kTimeBase + 1;
    store.SetSection<STORE_CHANNELS>(channels);
    EXPECT_EQ(startWithTrigger(1.9f), 0u);
    Stop();
}

TEST_F(ScopeViewSimulatorTest, AnOpenMeasurementDialogNeitherStopsTheRunNorDeadlocks)
{
    int framesWhileOpen = 0;
    CScopeView::SetPanelFactory(ScopePanelFactory{
        [] { return std::make_unique<MeasurePanelDouble>(); }, {},
        [&](const std::wstring&, const std::wstring&, const std::wstring&) {
            auto dialog = std::make_unique<MeasureDialogDouble>();
            dialog->onShow = [&] {
                const int before = watch.Count(MSG_CAT_UI, MSG_FRAME_DONE);
                EXPECT_TRUE(watch.WaitCount(MSG_CAT_UI, MSG_FRAME_DONE, before + 3));
                framesWhileOpen = watch.Count(MSG_CAT_UI, MSG_FRAME_DONE) - before;
                return 1;
            };
            return dialog;
        }});
    // The view made before the factory has no panel: make one that has.
    hub.Unsubscribe(view.get(), true);
    MakeView();
    view->HandleMessage(Kit::WM_SHOWWINDOW, 1, 0);
    hub.Subscribe(view.get(), true);

    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(watch.WaitCount(MSG_CAT_UI, MSG_FRAME_DONE, 1));
    const std::int32_t payload[2] = {1, 0};
    const OscMessage add = MakeMessage(MSG_CAT_UI, MSG_MEASURE_ADD, payload);
    hub.OnMessage(&add);
    Kit::MessageDispatcher::Instance().ProcessPending(); // the dialog, on this (GUI) thread
    EXPECT_GE(framesWhileOpen, 3);
    EXPECT_EQ(view->MeasurementCount(), 1);
    Stop();
}

TEST_F(ScopeViewSimulatorTest, RemovingTheViewDuringAnExportEndsCleanly)
{
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(watch.WaitCount(MSG_CAT_UI, MSG_FRAME_DONE, 2));
    Stop();
    std::atomic<int> written{0};
    std::atomic<bool> ended{false};
    CMyView::SetFileRequestHandler([&](CMyView& v, const FileRequest&, const std::atomic<bool>& cancel) {
        // A series export: replay, wait for the view's answer, "write", again until cancelled.
        while (!cancel.load()) {
            const std::uint64_t seen = v.ExportReplayAnswers();
            const OscMessage replay = MakeMessage(MSG_CAT_UI, MSG_REPLAY_FOR_EXPORT);
            v.Hub().OnMessage(&replay);
            if (v.WaitForExportReplay(seen, cancel, kGenerous)) ++written;
        }
        ended = true;
        return 1;
    });
    FileRequest request;
    request.kind = FILE_REQ_BMP;
    request.path = "series.BMP";
    request.viewId = 1;
    const OscMessage message = MakeMessage(MSG_CAT_UI, MSG_FILE_REQUEST, &request);
    hub.OnMessage(&message);
    EXPECT_TRUE(WaitUntil([&] { return written.load() >= 2; })) << "the replays were answered";
    view.reset(); // the main window removes the view
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace Tessaryn::UI::Testing
