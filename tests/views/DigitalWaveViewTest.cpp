// The logic view without a display: axes and layouts, display strings, hub jobs, drawing on
// recording canvases and the mouse tools.
#include "ScopeViewTestSupport.h"

#include "views/DigitalWaveView.h"
#include "views/OscTipCtrl.h"
#include "views/ViewMessages.h"

#include <thread>

namespace Tessaryn::UI::Testing {
namespace {

// Drives the logic view from a state store, a hub and surfaces that record their drawing calls, so
// no display is needed. A test sets channels and level strings in the store, builds the view, then
// hands it messages, mouse events or sizes and reads back axes, display strings, phases and
// recorded calls. The store is shared by both sides: the mouse handlers write the current tool
// there and the tests set and read it. The view must be gone, and unsubscribed where a test
// subscribed it, before the store and hub go.
class DigitalWaveViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kit::MessageDispatcher::Instance().BindGuiThread();
        SetChannels({14, 0, 14, 0}); // A and C on
        DigitalOptions options;
        // Eight samples keep the strings short enough to check by eye; the tests write their level
        // strings for this length.
        options.sampleLimit = 8;
        store.SetSection<STORE_DIGITAL_OPTIONS>(options);
        store.SetMouseTool(TOOL_SELECT);
    }
    void TearDown() override
    {
        // The view goes first, so whatever is still queued is processed with no view left to act
        // on it.
        view.reset();
        Kit::MessageDispatcher::Instance().ProcessPending();
    }
    void SetChannels(std::array<int, 4> codes)
    {
        // Reads the whole section and changes only the range codes, so the other channel settings
        // survive. The codes stand in the order A, B, C, D; 0 switches a channel off.
        ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
        for (int c = 0; c < 4; ++c) channels[std::size_t(c)].rangeCode = codes[std::size_t(c)];
        store.SetSection<STORE_CHANNELS>(channels);
    }
    void MakeView(int width = 800, int height = 600)
    {
        // The view gets id 1 and is neither created as a window nor subscribed to the hub; tests
        // that need either do it themselves. The factory is set before OnSize, so drawing from the
        // first size onward lands on recording surfaces.
        view = std::make_unique<CDigitalWaveView>(1, MODE_DIGITAL, store, hub);
        view->SetSurfaceFactory(surfaces.Factory());
        view->BuildAxes();
        view->OnSize(width, height);
    }
    void Deliver(int category, int type)
    {
        // Calls the view directly on the test's thread and bypasses the hub, so only this view
        // hears the message.
        const OscMessage message = MakeMessage(category, type);
        view->OnMessage(&message);
    }
    std::vector<int> YSources()
    {
        // Keeps the axes' own order instead of sorting, because the tests check that order too.
        std::vector<int> ids;
        for (auto& a : view->YAxes()) ids.push_back(a->sourceId);
        return ids;
    }
    // Every Y ruler set belongs to an axis the view still has.
    bool RulerSetsFollowAxes()
    {
        // Compares addresses only, so an owner that no longer exists is not dereferenced. With no
        // ruler sets at all the answer is true, which is why the callers check the count as well.
        for (auto& set : view->RulerSets(RULER_VALUE)) {
            bool found = false;
            for (auto& a : view->YAxes()) found = found || set->ownerAxis == a.get();
            if (!found) return false;
        }
        return true;
    }

    ScopeStateStore store;
    COscControl hub;
    RecordingSurfaces surfaces;
    // Declared last and so destroyed first: the view works on the store and hub above it and must
    // not outlive them.
    std::unique_ptr<CDigitalWaveView> view;
};

TEST_F(DigitalWaveViewTest, AxesFollowTheChannelsAndTakeTheirRulerSetsAlong)
{
    MakeView();
    ASSERT_EQ(view->XAxes().size(), 1u);
    EXPECT_EQ(view->XAxes()[0]->sourceId, CH_TIME);
    EXPECT_EQ(view->RulerSets(RULER_TIME).size(), 1u);
    EXPECT_EQ(YSources(), (std::vector<int>{CH_A, CH_C}));

    // A layout's Y axes come with ruler sets; a channel switched off takes both away.
    ViewSetupRecord saved;
    view->SaveViewSetup(saved);
    view->LoadViewSetup(saved);
    ASSERT_EQ(view->RulerSets(RULER_VALUE).size(), 2u);
    SetChannels({0, 14, 14, 0});
    view->BuildAxes();
    // C keeps its axis and moves up to the front, and B is appended after it, so the order is C, B
    // and not B, C.
    EXPECT_EQ(YSources(), (std::vector<int>{CH_C, CH_B}));
    // A's set left with its axis and B's new axis brought none, so only C's set remains of the
    // two.
    EXPECT_EQ(view->RulerSets(RULER_VALUE).size(), 1u);
    EXPECT_TRUE(RulerSetsFollowAxes());
}

TEST_F(DigitalWaveViewTest, LoadedLayoutsKeepOnlyLanesAndAlwaysATimeAxis)
{
    MakeView();
    ViewSetupRecord in;
    in.viewId = 7;
    in.displayNumber = 2;
    // Only CH_A and CH_D are lanes; the other three ids must be dropped. D is off in the store,
    // yet its axis stays: a loaded layout is not filtered by the channel settings.
    for (int id : {1, CH_A, 9, CH_D, 10000}) {
        AxisDescriptor d{};
        CYAxis axis(id);
        axis.SaveDescriptor(d);
        in.yAxes.push_back(d);
    }
    view->LoadViewSetup(in); // no X descriptor
    // Loading also takes over the layout's view id, replacing the 1 given at construction.
    EXPECT_EQ(view->GetViewId(), 7);
    ASSERT_EQ(view->XAxes().size(), 1u);
    EXPECT_EQ(view->RulerSets(RULER_TIME).size(), 1u);
    EXPECT_EQ(YSources(), (std::vector<int>{CH_A, CH_D}));
    EXPECT_EQ(view->RulerSets(RULER_VALUE).size(), 2u);
    EXPECT_TRUE(RulerSetsFollowAxes());

    // Saving switches the sweep off and leaves the rest of the trigger as it was.
    ViewSetupRecord out;
    out.trigger.sweepMode = 2;
    out.trigger.level = 1.5f;
    view->SaveViewSetup(out);
    EXPECT_EQ(out.trigger.sweepMode, 0);
    EXPECT_EQ(out.trigger.level, 1.5f);
    EXPECT_EQ(out.xAxes.size(), 1u);
    EXPECT_EQ(out.yAxes.size(), 2u);
    EXPECT_EQ(out.viewKind, VIEW_KIND_DIGITAL);
}

TEST_F(DigitalWaveViewTest, DisplayStringsForTheShownChannelsAndTheZoomFrame)
{
    MakeView();
    store.SetLevelStrings({"10110000", "11111111", "0011", ""});
    Deliver(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED); // takes the options too
    // Each sample becomes two characters: 1,0,1,1,0,0,0,0 gives 11 00 11 11 and then eight zeros,
    // 16 in all for the limit of 8 samples.
    EXPECT_EQ(view->DisplayString(0), "1100111100000000");
    EXPECT_EQ(view->DisplayString(1), "") << "B is off: no axis, no string";
    EXPECT_EQ(view->DisplayString(2), "00001111" + std::string(8, kLogicNoData)); // short: blank past its end
    // The right half of the time range holds samples 4 to 7, all low in A's string. Two characters
    // each make eight zeros; the string gets shorter and is not stretched back to 16.
    view->Zoom().SetFrame(false, 0.5f, 1.0f, 0.0f, 1.0f);
    view->BuildDisplayStrings();
    EXPECT_EQ(view->DisplayString(0), "00000000");
}

TEST_F(DigitalWaveViewTest, RunJobsAcknowledgeAndAHiddenViewOnlyAcknowledges)
{
    MakeView();
    hub.Subscribe(view.get(), true);
    hub.Command(OSC_CMD_START);
    // The command takes effect on the view asynchronously, so the test polls instead of checking
    // straight away.
    ASSERT_TRUE(WaitUntil([&] { return view->Started(); }));
    // The hub may already have moved the run on past the start's answer: only not stopped.
    EXPECT_NE(view->Phase(), MSG_VIEW_STOPPED);

    store.SetLevelStrings({"11110000", "", "", ""});
    // Clears the phase, so that a MSG_VIEW_DONE seen below can only come from the delivery that
    // follows.
    view->SetPhase(0);
    Deliver(MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY);
    ASSERT_TRUE(WaitUntil([&] { return view->Phase() == MSG_VIEW_DONE; }));
    // The view has not been shown yet. It still reaches MSG_VIEW_DONE, so a hidden view does not
    // hold up the run.
    EXPECT_EQ(view->DisplayString(0), "") << "hidden: nothing rebuilt";

    // A replay is rebuilt and drawn at once, shown or not.
    const auto generation = view->GetFrontBuffer().Generation();
    Deliver(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED);
    // Checked without waiting, since a replay is handled inside the delivery itself. The levels
    // are still the 11110000 set above.
    EXPECT_EQ(view->DisplayString(0), "1111111100000000");
    EXPECT_GT(view->GetFrontBuffer().Generation(), generation);

    view->OnShowWindow(true);
    store.SetLevelStrings({"00001111", "", "", ""});
    view->SetPhase(0);
    Deliver(MSG_CAT_LOGIC, MSG_LOGIC_LEVELS_READY);
    ASSERT_TRUE(WaitUntil([&] { return view->Phase() == MSG_VIEW_DONE; }));
    // Drawn after the answer, from the levels copied before it: the next frame's levels,
    // written as soon as the frame is answered, do not reach this picture.
    store.SetLevelStrings({"11111111", "", "", ""});
    // 00001111 doubled is eight zeros and eight ones. Had the later levels leaked in, the string
    // would be sixteen ones and the wait would fail.
    EXPECT_TRUE(WaitUntil([&] { return view->DisplayString(0) == "0000000011111111"; }));

    // While started the mouse does nothing.
    store.SetMouseTool(TOOL_HAND);
    view->OnLButtonDown(Kit::MK_LBUTTON, {100, 100});
    EXPECT_EQ(store.GetMouseTool(), TOOL_HAND);

    Deliver(MSG_CAT_UI, MSG_STOP);
    ASSERT_TRUE(WaitUntil([&] { return !view->Started(); }));
    EXPECT_EQ(view->Phase(), MSG_VIEW_STOPPED);
    // Must come before TearDown, which destroys the view the hub would otherwise still have
    // registered.
    hub.Unsubscribe(view.get(), true);
}

TEST_F(DigitalWaveViewTest, PictureHoldsMarkersFrameAxisAndOneTracePerDrawnLane)
{
    // B is on without a level string, while D is off but has one: two different reasons for a lane
    // to have no trace.
    SetChannels({14, 14, 14, 0});
    MakeView();
    store.SetLevelStrings({"10101010", "", "11110000", "11111111"});
    Deliver(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED);
    auto canvas = surfaces.Last(800, 600);
    ASSERT_TRUE(canvas);
    // Lane colours tell the traces apart, so counting polylines by colour counts the traces of one
    // lane.
    auto traces = [&](ArgbColor colour) {
        int n = 0;
        for (const auto& call : canvas->CallsOf("DrawLines")) n += call.color == colour ? 1 : 0;
        return n;
    };
    EXPECT_EQ(traces(kLogicLaneColours[0]), 1);
    EXPECT_EQ(traces(kLogicLaneColours[1]), 0) << "no level string";
    EXPECT_EQ(traces(kLogicLaneColours[2]), 1);
    EXPECT_EQ(traces(kLogicLaneColours[3]), 0) << "D is off";
    // Lane A's trace: offset into the trace layer at (15, 1); high at 20, low at 137.
    for (const auto& call : canvas->CallsOf("DrawLines")) {
        if (call.color != kLogicLaneColours[0]) continue;
        // The numbers are x, y pairs. The string starts high, so the first two points lie at 20 +
        // 1 = 21 and the third, after the fall, at 137 + 1 = 138.
        EXPECT_EQ(call.numbers[0], 15.0f);
        EXPECT_EQ(call.numbers[1], 21.0f);
        EXPECT_EQ(call.numbers[3], 21.0f);
        EXPECT_EQ(call.numbers[5], 138.0f);
    }
    // Boxes outlined for every lane, filled for the channels that are on.
    int outlined = 0, filled = 0;
    for (const auto& call : canvas->CallsOf("DrawRectangle"))
        for (ArgbColor c : kLogicLaneColours) outlined += call.color == c ? 1 : 0;
    for (const auto& call : canvas->CallsOf("FillRectangle"))
        for (ArgbColor c : kLogicLaneColours) filled += call.color == c ? 1 : 0;
    EXPECT_EQ(outlined, 4);
    EXPECT_EQ(filled, 3);
    // The time axis: 0 to 8 samples at 5 MS/s = 0.0016 ms, labelled in ms.
    EXPECT_FLOAT_EQ(view->XAxes()[0]->rangeMax, 0.0016f);
    const auto texts = canvas->Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"ms"), texts.end());
}

TEST_F(DigitalWaveViewTest, ToolStatesFollowPressAndRelease)
{
    MakeView();
    const Kit::POINT inside{400, 300};
    // A press adds 5 to states 1, 2, 4 and 5 and the release adds 10 more: 1 becomes 6, then 16.
    // Pressing again from 16 returns to 6, so a tool can be used repeatedly. States 3, 18 and 11
    // ignore both events.
    struct Case {
        int state;
        int afterDown;
        int afterUp;
    } cases[] = {
        {1, 6, 16}, {16, 6, 16}, {2, 7, 17}, {17, 7, 17}, {4, 9, 19}, {19, 9, 19},
        {5, 10, 20}, {20, 10, 20}, {3, 3, 3}, {18, 18, 18}, {11, 11, 11},
    };
    for (const Case& c : cases) {
        store.SetMouseTool(c.state);
        view->OnLButtonDown(Kit::MK_LBUTTON, inside);
        EXPECT_EQ(store.GetMouseTool(), c.afterDown) << c.state;
        view->OnLButtonUp(0, inside);
        EXPECT_EQ(store.GetMouseTool(), c.afterUp) << c.state;
        // Undoes any zoom or pan of this case, so that each case starts from the full frame.
        view->ZoomFull();
    }
}

TEST_F(DigitalWaveViewTest, APressWithTheCursorToolShowsTheValueTipOnlyInThePlot)
{
    // Built without MakeView because this test needs the tooltip: the view goes through Create and
    // gets its size as a window message.
    view = std::make_unique<CDigitalWaveView>(1, MODE_DIGITAL, store, hub);
    view->SetSurfaceFactory(surfaces.Factory());
    view->Create(nullptr, L"", 0, 0);
    view->SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(800, 600));
    ASSERT_NE(view->Tooltip(), nullptr);
    // Read after the size message, since the press points below are computed from the laid-out
    // plot.
    const RectF plot = view->PlotRect();
    store.SetMouseTool(1);
    const Kit::POINT at{int(plot.x + plot.w * 0.3f), int(plot.y + plot.h * 0.4f)};
    view->OnLButtonDown(Kit::MK_LBUTTON, at);
    EXPECT_TRUE(view->Tooltip()->IsWindowVisible());
    EXPECT_FALSE(view->Tooltip()->Lines().empty());
    view->OnLButtonUp(0, at);
    EXPECT_FALSE(view->Tooltip()->IsWindowVisible());

    // Outside the plot (on the time strip) no tip.
    view->OnLButtonDown(Kit::MK_LBUTTON, {400, int(plot.y + plot.h) + 10});
    EXPECT_FALSE(view->Tooltip()->IsWindowVisible());
}

TEST_F(DigitalWaveViewTest, ZoomToolsChangeTheFrameAndIgnoreATooSmallView)
{
    MakeView();
    const RectF plot = view->PlotRect();
    store.SetMouseTool(TOOL_ZOOM_IN);
    view->OnLButtonDown(Kit::MK_LBUTTON, {int(plot.x + plot.w / 2), 100});
    auto [x0, x1] = view->Zoom().GetXRange();
    // The full frame runs from 0 to 1, so a width below 1 means the press alone zoomed in.
    EXPECT_LT(x1 - x0, 1.0f);
    // A zoom-out press outside the plot still zooms out.
    store.SetMouseTool(TOOL_ZOOM_OUT);
    view->OnLButtonDown(Kit::MK_LBUTTON, {2, 590});
    // Despite the names y0 and y1 this is the X range again, compared with the width after the
    // zoom-in.
    auto [y0, y1] = view->Zoom().GetXRange();
    EXPECT_GT(y1 - y0, x1 - x0);

    // Window zoom: press, drag (rubber band drawn), release.
    view->ZoomFull();
    store.SetMouseTool(TOOL_WINDOW_ZOOM);
    view->OnLButtonDown(Kit::MK_LBUTTON, {200, 100});
    view->OnMouseMove(Kit::MK_LBUTTON, {400, 300});
    // The drag has a state of its own, 15, between press and release; the release then settles on
    // 20.
    EXPECT_EQ(store.GetMouseTool(), 15);
    auto canvas = surfaces.Last(800, 600);
    bool band = false;
    for (const auto& call : canvas->CallsOf("DrawRectangle")) band = band || call.color == 0xFF808080;
    EXPECT_TRUE(band);
    view->OnLButtonUp(0, {400, 300});
    EXPECT_EQ(store.GetMouseTool(), 20);
    auto [w0, w1] = view->Zoom().GetXRange();
    // At full zoom a pixel's share of the plot width equals its share of the time range, so the
    // new frame must run between the shares of x = 200 and x = 400.
    EXPECT_NEAR(w0, (200.0f - plot.x) / plot.w, 0.01f);
    EXPECT_NEAR(w1, (400.0f - plot.x) / plot.w, 0.01f);

    // 28 x 30 and smaller: no plot, so no division by its width.
    view->ZoomFull();
    view->OnSize(28, 30);
    // Runs a whole press, drag and release with each tool; the frame must still be exactly 0 to 1
    // afterwards.
    for (int tool : {TOOL_ZOOM_IN, TOOL_ZOOM_OUT, TOOL_WINDOW_ZOOM, TOOL_HAND}) {
        store.SetMouseTool(tool);
        view->OnLButtonDown(Kit::MK_LBUTTON, {5, 5});
        view->OnMouseMove(Kit::MK_LBUTTON, {20, 20});
        view->OnLButtonUp(0, {20, 20});
    }
    auto [z0, z1] = view->Zoom().GetXRange();
    EXPECT_EQ(z0, 0.0f);
    EXPECT_EQ(z1, 1.0f);
}

TEST_F(DigitalWaveViewTest, DraggingTheTimeCursorOpensASecondOneAndTheReadout)
{
    MakeView();
    const RectF plot = view->PlotRect();
    const Kit::POINT parked{int(plot.x + plot.w), 200}; // a new set's cursor waits at the right
    view->OnLButtonDown(Kit::MK_LBUTTON, parked);
    ASSERT_TRUE(view->RulerDragging());
    view->OnMouseMove(Kit::MK_LBUTTON, {400, 200});
    // Dragging the parked cursor adds a second one to the set; hiding the readout below brings the
    // set back to one.
    EXPECT_EQ(view->RulerSets(RULER_TIME).front()->cursors.size(), 2u);
    EXPECT_TRUE(view->IsReadoutShown());
    // The moved cursor is drawn where it went.
    bool drawn = false;
    for (const auto& call : surfaces.Last(800, 600)->CallsOf("DrawLine")) drawn = drawn || call.numbers[0] == 400.0f;
    EXPECT_TRUE(drawn);
    view->OnLButtonUp(0, {400, 200});
    EXPECT_FALSE(view->RulerDragging());
    EXPECT_EQ(store.GetMouseTool(), 16);

    view->HandleMessage(WM_VIEW_HIDE_SCALE, 0, 0);
    EXPECT_FALSE(view->IsReadoutShown());
    EXPECT_EQ(view->RulerSets(RULER_TIME).front()->cursors.size(), 1u);
}

TEST_F(DigitalWaveViewTest, HoverClearsTheBandsOfTheOtherLanes)
{
    MakeView();
    // Draws one picture up front, so the surface count taken next separates the hover's drawing
    // from the first.
    view->Redraw();
    const std::size_t before = surfaces.Count();
    view->OnMouseMove(0, {14 + 100, 142 + 30}); // lane B
    ASSERT_GT(surfaces.Count(), before);
    auto canvas = surfaces.Last(800, 600);
    std::vector<float> bands;
    // Picks the white fills 18 high and keeps their top edges.
    for (const auto& call : canvas->CallsOf("FillRectangle"))
        if (call.color == 0xFFFFFFFF && call.numbers[3] == 18.0f) bands.push_back(call.numbers[1]);
    // The lanes' bands start 142 apart: 2, 144, 286, 428. Only 144 is missing, the band of lane B
    // under the mouse.
    EXPECT_EQ(bands, (std::vector<float>{2, 286, 428}));
}

TEST_F(DigitalWaveViewTest, OnlyRequestsForThisViewRunAndNeverInsideTheDelivery)
{
    std::vector<int> kinds;
    // The handler is static and shared by all views, and it captures a local vector, so it has to
    // be taken out again before the test ends.
    CMyView::SetGuiFileRequestHandler([&](CMyView&, const FileRequest& r, const std::atomic<bool>&) {
        kinds.push_back(r.kind);
        return 0;
    });
    MakeView();
    FileRequest request;
    request.viewId = 2;
    request.kind = FILE_REQ_PRINT;
    OscMessage message = MakeMessage(MSG_CAT_UI, MSG_FILE_REQUEST, &request);
    view->OnMessage(&message);
    request.viewId = 1;
    view->OnMessage(&message);
    // Nothing has run inside OnMessage; the request waits until the dispatcher is pumped on this
    // thread.
    EXPECT_TRUE(kinds.empty());
    Kit::MessageDispatcher::Instance().ProcessPending();
    // Exactly one entry: the request for view 2 was dropped and the one for view 1 ran once.
    EXPECT_EQ(kinds, std::vector<int>{FILE_REQ_PRINT});
    CMyView::SetGuiFileRequestHandler({});
}

} // namespace
} // namespace Tessaryn::UI::Testing

namespace Tessaryn::UI::Testing {
namespace {

// Replays drawing on another thread while the GUI thread moves the mouse, drags, zooms and
// resizes: every path takes the view lock, and none waits on the hub holding it.
TEST_F(DigitalWaveViewTest, ReplaysRaceTheMouseZoomAndResizeSafely)
{
    SetChannels({14, 14, 14, 14});
    MakeView();
    store.SetLevelStrings({std::string(8, '1'), "10101010", "11001100", "00001111"});
    constexpr int kReplays = 60;
    std::atomic<int> replays{0};
    // Calls the view straight from the second thread, and counts a replay only once its delivery
    // has returned.
    std::thread replayer([&] {
        const OscMessage replay = MakeMessage(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED);
        for (int i = 0; i < kReplays; ++i) {
            view->OnMessage(&replay);
            ++replays;
        }
    });
    const RectF plot = view->PlotRect();
    // At least 40 rounds, and more until the last replay is counted, so the mouse work spans the
    // whole run of replays.
    for (int i = 0; i < 40 || replays.load() < kReplays; ++i) {
        const int x = int(plot.x + plot.w * float(i % 10) / 10.0f);
        store.SetMouseTool(i % 3 == 0 ? TOOL_SELECT : i % 3 == 1 ? TOOL_HAND : TOOL_WINDOW_ZOOM);
        view->OnLButtonDown(Kit::MK_LBUTTON, {x, 200});
        view->OnMouseMove(Kit::MK_LBUTTON, {x + 30, 220});
        // A move without a button in mid-gesture takes the hover path before the release arrives.
        view->OnMouseMove(0, {x + 40, 300});
        view->OnLButtonUp(0, {x + 30, 220});
        view->HandleMessage(WM_VIEW_OPEN_ZOOM, i % 2, 0);
        // Every tenth round changes the size, starting with 709 by 500, so surfaces are replaced
        // while replays draw.
        if (i % 10 == 9) view->OnSize(700 + i, 500);
    }
    // The thread uses the view and the counter, so it must end before the string is read and the
    // fixture is torn down.
    replayer.join();
    EXPECT_FALSE(view->DisplayString(0).empty());
}

} // namespace
} // namespace Tessaryn::UI::Testing
