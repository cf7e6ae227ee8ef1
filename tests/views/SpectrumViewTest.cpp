// The spectrum view on its own hub and store with the real FFT stage: the drawn spectrum,
// axes that follow the channels and math selection, the measurement list through the stage,
// two views, a closed view, clicks during replays.
#include "views/SpectrumView.h"
#include "views/ViewExports.h"

#include "analysis/FftCore.h"
#include "analysis/FftDataPorcess.h"
#include "core/TimeBaseTables.h"
#include "platform/RecordingCanvas.h"
#include "platform/kit/MessageDispatcher.h"
#include "simulator/InstrumentConfig.h"
#include "simulator/SignalGenerator.h"
#include "views/OscTipCtrl.h"
#include "views/ViewMessages.h"
#include "views/ZoomOverview.h"
#include "views/ZoomWindow.h"
#include "tests/analysis/StageTestSupport.h"
#include "tests/views/ScopeViewTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <ranges>
#include <thread>

namespace Tessaryn::UI {
namespace {

using AnalysisTesting::FakeAcquisition;
using AnalysisTesting::ResultRecorder;
using Testing::MeasureDialogDouble;
using Testing::MeasurePanelDouble;
using Testing::RecordingSurfaces;

// Fills count samples with a sine that runs cyclesPer256 whole cycles in every 256 samples. A
// 128-point transform takes 256 samples, so the cycle count is also the bin of the peak:
// SineCycles(256, 1.0, 16) peaks in bin 16, with no cut cycle at the ends to spread it.
std::vector<float> SineCycles(int count, double amplitude, int cyclesPer256)
{
    std::vector<float> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        v[std::size_t(i)] = float(amplitude * std::sin(2.0 * std::numbers::pi * cyclesPer256 * i / 256.0));
    return v;
}

// The dialog answers with the peak frequency of channel A.
struct PeakDialog : MeasureDialogDouble {
    // The first two fields may stay 0, because the view puts its own id and the row's number
    // there: the first item added in view 1 is stored as {1, 1, 0, 42, 0}.
    MeasureItem GetItem() const override { return MeasureItem{0, 0, 0, SPECTRUM_PEAK_FREQUENCY, 0}; }
};

// Size of the whole view. The tests also use it to pick the view's canvases out of all recorded
// ones, so a picture drawn after a resize is not found under this size.
constexpr int kWidth = 1000, kHeight = 700;
constexpr ArgbColor kChannelA = 0xFFF25C01;  // 0x015CF2 as ARGB

// Puts a fake acquisition, the real FFT stage, a recorder and the views on one hub. Run sends
// frames through all of them, Request plays the user's measurement commands, and LastCurve and
// LastPeak read the result back from the recorded canvases.
class SpectrumViewTest : public ::testing::Test {
protected:
    // The initialisers pass hub and store on by reference, which works because both are declared
    // ahead of the members that use them.
    SpectrumViewTest() : acquisition(hub, store), recorder(hub, MSG_CAT_FFT), stage(&hub, &store)
    {
        // The test's own thread plays the GUI thread, so it is the one that calls ProcessPending
        // below. It is bound before a view creates its window.
        Kit::MessageDispatcher::Instance().BindGuiThread();
        // Range code 0 leaves a channel off. With 12 on the first two, a new view has axes for A
        // and B and none for C and D.
        SetChannels({12, 12, 0, 0});
        FftSettings settings;
        // 128 points need 256 samples a frame, the length the tests below pass to SineCycles. With
        // the rectangle window a whole number of cycles stays in one bin.
        settings.points = 128;
        settings.window = FFT_WINDOW_RECTANGLE;
        settings.yUnit = SPECTRUM_UNIT_DBV;
        store.SetSection<STORE_FFT_SETTINGS>(settings);
        store.SetSection<STORE_DISPLAY_MODE>(MODE_FREQUENCY);
        store.SetSection<STORE_SPECTRUM_MEASURE_LIST>({});
        // The factory is static, so it serves every view, and its second lambda holds this
        // fixture. The destructor has to clear it for that reason.
        CSpectrumView::SetPanelFactory(SpectrumPanelFactory{
            [](Kit::HWND) { return std::make_unique<MeasurePanelDouble>(); },
            [this](const std::wstring&, const std::wstring&, const std::wstring&, MeasureType edited) {
                // Keeps the type the view asks the dialog to preselect, for the edit test to
                // check.
                editedTypes.push_back(edited);
                auto d = std::make_unique<PeakDialog>();
                // Read when the dialog is shown, not when it is made, so a test can switch answer
                // to IDCANCEL at any time before a request.
                d->onShow = [this] { return answer; };
                return d;
            }});
        hub.Subscribe(&acquisition, true);
        hub.Subscribe(&stage, true);
        hub.Subscribe(&recorder, true);
    }
    // Takes things down in the reverse order of their set-up. The views go first, while the hub,
    // the stage and the store they work with still exist.
    ~SpectrumViewTest() override
    {
        // The hub was given plain pointers, so each view has to leave it before views.clear()
        // destroys the object.
        for (auto& v : views)
            hub.Unsubscribe(v.get(), true);
        views.clear();
        hub.Unsubscribe(&recorder, true);
        hub.Unsubscribe(&stage, true);
        hub.Unsubscribe(&acquisition, true);
        // Handles what was posted during the take-down now, so that it does not wait in the shared
        // dispatcher for the next test.
        Kit::MessageDispatcher::Instance().ProcessPending();
        // Drops the lambda that captured this fixture before the fixture itself is gone.
        CSpectrumView::SetPanelFactory({});
    }
    // Starts from default settings and sets the range codes alone, so each call replaces all four
    // channels. Axes that already exist follow at the next start, not at this call.
    void SetChannels(std::array<int, 4> ranges)
    {
        ChannelSettings channels{};
        for (int i = 0; i < 4; ++i)
            channels[std::size_t(i)].rangeCode = ranges[std::size_t(i)];
        store.SetSection<STORE_CHANNELS>(channels);
    }
    CSpectrumView& AddView(int id)
    {
        // Surfaces and text sizes are replaced before Create, so that even the first layout and
        // picture use the test's doubles. The view joins the hub last, when it is shown and has
        // its size.
        auto view = std::make_unique<CSpectrumView>(id, MODE_FREQUENCY, store, hub);
        view->SetSurfaceFactory(surfaces.Factory());
        // Every character counts as 7 wide and 12 high, so a five-letter label is 35 wide on any
        // machine and the layout does not depend on installed fonts.
        view->SetTextMeasurer([](const std::wstring& t, const Font&) { return SizeF{7.0f * float(t.size()), 12.0f}; });
        view->Create(nullptr, L"", 0, 0);
        view->SendMessage(Kit::WM_SHOWWINDOW, 1, 0);
        view->SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(kWidth, kHeight));
        hub.Subscribe(view.get(), true);
        views.push_back(std::move(view));
        // The vector holds pointers, so this reference stays valid when a second AddView makes the
        // vector grow.
        return *views.back();
    }
    // One run of the frames, each acknowledged by every stage and view before the next. The
    // channels of clippedMask (bit c for channel c) come clipped at the converter.
    void Run(const std::vector<std::vector<std::vector<float>>>& frames, unsigned clippedMask = 0)
    {
        // Taken before the start, so that the wait at the end is for this run's stop and not for
        // one left from an earlier run.
        const int before = recorder.Count(MSG_CAT_UI, MSG_ALL_STOPPED);
        hub.Command(OSC_CMD_START);
        for (std::size_t f = 1; f <= frames.size(); ++f) {
            // Requests are counted over the whole test. After a first run of one frame requests is
            // 1, so the next run's first frame waits for request 2. A failed ASSERT leaves this
            // helper alone, not the calling test.
            ASSERT_TRUE(acquisition.WaitForRequest(requests + int(f)));
            // The stop is commanded while the last frame is still owed. The run then ends with
            // that frame, and the total kept in requests stays equal to the number of frames
            // delivered.
            if (f == frames.size())
                hub.Command(OSC_CMD_STOP);
            acquisition.DeliverFrame(frames[f - 1], clippedMask);
        }
        requests += int(frames.size());
        ASSERT_TRUE(recorder.WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED, before + 1));
        // Lets work posted to the GUI thread finish, such as the panel's new values, so a test can
        // check it right after Run.
        Kit::MessageDispatcher::Instance().ProcessPending();
    }
    void Request(int type, int viewId)
    {
        // The message carries a pointer to the id, so the id needs a variable that lives until the
        // message has been handled.
        const std::int32_t id = viewId;
        const OscMessage m = MakeMessage(MSG_CAT_UI, type, &id);
        hub.OnMessage(&m);
        Kit::MessageDispatcher::Instance().ProcessPending();
    }
    // Works for a view whose panel came from the factory above. It dereferences the cast at once,
    // so the view must already have its panel.
    MeasurePanelDouble& Panel(CSpectrumView& v) { return *dynamic_cast<MeasurePanelDouble*>(v.MeasurePanel()); }
    // The newest curve of the colour drawn on a whole-view canvas.
    std::vector<float> LastCurve(ArgbColor colour)
    {
        // Goes from the newest canvas back and returns the first line call in the colour, as x and
        // y in turn. Canvases without that colour, such as a cached background, are passed over;
        // if none has it, the result is empty.
        for (const auto& canvas : surfaces.All(kWidth, kHeight) | std::views::reverse)
            for (const auto& call : canvas->CallsOf("DrawLines"))
                if (call.color == colour)
                    return call.numbers;
        return {};
    }

    // The highest point of the newest curve of the colour (all 128 bins drawn), else (0, 0).
    PointF LastPeak(ArgbColor colour)
    {
        const std::vector<float> curve = LastCurve(colour);
        // 128 points with an x and a y each make 256 numbers. A zoomed view draws fewer points, so
        // this helper is for the whole spectrum.
        EXPECT_EQ(curve.size(), 2u * 128u);
        // Canvas y grows downwards, so the highest point has the smallest y. Starting from the
        // largest float lets the first point win, and the strict comparison keeps the leftmost of
        // equal peaks.
        PointF top{0.0f, std::numeric_limits<float>::max()};
        for (std::size_t i = 0; i + 1 < curve.size(); i += 2)
            if (curve[i + 1] < top.y)
                top = PointF{curve[i], curve[i + 1]};
        return curve.empty() ? PointF{} : top;
    }

    // The declaration order matters: members are destroyed from the last to the first, so the hub
    // and the store outlive everything that was built on them.
    COscControl hub;
    ScopeStateStore store;
    FakeAcquisition acquisition;
    ResultRecorder recorder;
    CFftDataPorcess stage;
    RecordingSurfaces surfaces;
    std::vector<std::unique_ptr<CSpectrumView>> views;
    std::vector<MeasureType> editedTypes;
    int answer = Kit::IDOK;
    // Frames delivered in all runs so far; Run adds to it to know which request to wait for.
    int requests = 0;
};

TEST_F(SpectrumViewTest, ASinePeaksAtTheXOfItsBin)
{
    CSpectrumView& view = AddView(1);
    // Channel B gets another amplitude and another bin, so finding A's peak at bin 16 also shows
    // that the curves are told apart by colour.
    Run({{SineCycles(256, 1.0, 16), SineCycles(256, 0.5, 40)}});
    EXPECT_EQ(view.ShownBins(CH_A), (std::pair<int, int>{0, 128}));
    const PointF peak = LastPeak(kChannelA);
    const RectF plot = view.Layout().plot;
    // On screen the first bin lies on the plot's left edge and bin 127 on its right edge, so bin
    // 16 is at 16 / 127, about 12.6 percent of the width.
    EXPECT_NEAR(peak.x, plot.x + plot.w * 16.0f / 127.0f, 0.01f);
    // The peak may touch the top of the plot but not rise out of it; half a pixel is left for
    // rounding.
    EXPECT_GE(peak.y, plot.y - 0.5f);
}

TEST_F(SpectrumViewTest, AxesFollowChannelsAndMathSelectionAtTheNextStart)
{
    CSpectrumView& view = AddView(1);
    EXPECT_EQ(view.AxisSources(), (std::vector<int>{CH_A, CH_B}));
    std::vector<FormulaRecord> library(1);
    library[0].id = 20;
    library[0].color = 0x123456;
    library[0].name = L"F1";
    library[0].shortUnit = L"W";
    library[0].scopeMin = -3;
    library[0].scopeMax = 7;
    store.WriteChannelFrames([&](ChannelFrameQueues&) { store.FormulaLibrary() = library; });
    // Source 7 has no record in the library set above, yet it gets an axis as well as 20.
    store.SetSection<STORE_MATH_CHANNELS>({MathChannelSelection{7, 1, 1}, MathChannelSelection{20, 1, 1}});
    SetChannels({0, 12, 0, 0});
    // Channel A is off but keeps its place in the frame with an empty list, so that the sine lands
    // on B.
    Run({{{}, SineCycles(256, 1.0, 8)}});
    // The input channels come first, then the math selection in its stored order. The change shows
    // here because a start came after it.
    EXPECT_EQ(view.AxisSources(), (std::vector<int>{CH_B, 7, 20}));
    const auto menu = view.BuildContextMenu();
    // The offset 2 is the place of source 20 in the list above, where B is at 0 and 7 at 1. The
    // entry takes its text from the library's name.
    EXPECT_EQ(menu.Find(288 + 2)->text, L"F1");
    EXPECT_FALSE(LastCurve(0xFF50A901u).empty());  // B drawn
    // Clearing the selection is not enough by itself for this check: the next Run brings the start
    // at which the axes are built anew.
    store.SetSection<STORE_MATH_CHANNELS>({});
    Run({{{}, SineCycles(256, 1.0, 8)}});
    EXPECT_EQ(view.AxisSources(), (std::vector<int>{CH_B}));
}

TEST_F(SpectrumViewTest, MeasurementsReachTheStageAndRowsShowThePeak)
{
    CSpectrumView& view = AddView(1);
    Request(MSG_MEASURE_ADD, 1);
    ASSERT_EQ(view.MeasurementCount(), 1);
    EXPECT_EQ(view.PanelHeight(), CSpectrumView::kPanelHeight);
    EXPECT_TRUE(Panel(view).shown);
    // The item the dialog gave now carries view id 1 and row number 1, which is how a result finds
    // its way back to this row.
    EXPECT_EQ(store.GetSection<STORE_SPECTRUM_MEASURE_LIST>(), (std::vector<MeasureItem>{{1, 1, 0, 42, 0}}));
    Request(MSG_MEASURE_ADD, 2);  // another view's request
    EXPECT_EQ(view.MeasurementCount(), 1);
    // In a view split with others the panel gives way: the plot keeps a third of the view.
    for (int height : {150, kHeight}) {
        SCOPED_TRACE(height);
        view.SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(kWidth, height));
        // At height 150 the plot must keep at least 50, and at 700 about 233.
        EXPECT_GE(view.PlotRect().h, float(height) / 3.0f);
        // PanelHeight is the height the panel asks for and stays the same. PanelPlacedHeight is
        // what the layout grants, and with the drawing area it fills the view without a gap.
        EXPECT_EQ(view.PanelHeight(), CSpectrumView::kPanelHeight);
        EXPECT_FLOAT_EQ(view.DrawingArea().h + float(view.PanelPlacedHeight()), float(height));
    }
    EXPECT_EQ(view.PanelPlacedHeight(), CSpectrumView::kPanelHeight) << "a tall view gives it back";

    // At 4 MHz over 256 samples one bin is 4,000,000 / 256 = 15,625 Hz wide, so A's bin 16 stands
    // for 250,000 Hz.
    Run({{SineCycles(256, 1.0, 16), SineCycles(256, 0.5, 40)}});
    const auto rows = recorder.Rows();
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows.back().size(), 1u);
    EXPECT_EQ(rows.back()[0].viewId, 1);
    // 16 cycles in 256 samples at the span's 4 MHz full scale: 250 kHz.
    EXPECT_NE(rows.back()[0].valueText.find("250"), std::string::npos) << rows.back()[0].valueText;
    // Row 0 of the panel is the heading, so the first measurement is row 1. The result is widened
    // character by character, which is enough for plain ASCII text.
    EXPECT_EQ(Panel(view).GetCellText(1, 3), std::wstring(rows.back()[0].valueText.begin(), rows.back()[0].valueText.end()));

    // Edit: the item's own type preselects.
    Panel(view).selection = 1;
    Request(MSG_MEASURE_EDIT, 1);
    EXPECT_EQ(editedTypes.back(), SPECTRUM_PEAK_FREQUENCY);
    // The edited item has no result yet, so the old value must give way to the placeholder until
    // the next run.
    EXPECT_EQ(Panel(view).GetCellText(1, 3), L"- -");
    // Remove: panel hidden, section empty, results stop.
    Request(MSG_MEASURE_REMOVE, 1);
    EXPECT_EQ(view.MeasurementCount(), 0);
    EXPECT_FALSE(Panel(view).shown);
    EXPECT_TRUE(store.GetSection<STORE_SPECTRUM_MEASURE_LIST>().empty());
    // Counted after the removal. With an empty list the stage sends no result message, so a
    // further run must leave the count as it is.
    const int results = recorder.Count(MSG_CAT_FFT, MSG_SPECTRUM_RESULTS);
    Run({{SineCycles(256, 1.0, 16)}});
    EXPECT_EQ(recorder.Count(MSG_CAT_FFT, MSG_SPECTRUM_RESULTS), results);
}

TEST_F(SpectrumViewTest, EditAndRemoveActOnlyOnAMeasurementRow)
{
    CSpectrumView& view = AddView(1);
    Request(MSG_MEASURE_ADD, 1);
    Request(MSG_MEASURE_ADD, 1);
    Request(MSG_MEASURE_ADD, 1);
    ASSERT_EQ(view.MeasurementCount(), 3);
    // With three measurements the rows 1 to 3 are valid. The bad values stand for no selection,
    // the heading row and one row past the end.
    for (int bad : {-1, 0, 4}) {
        Panel(view).selection = bad;
        // A copy, so that a changed cell is noticed as well as a changed number of rows.
        const auto rowsBefore = Panel(view).rows;
        Request(MSG_MEASURE_EDIT, 1);
        Request(MSG_MEASURE_REMOVE, 1);
        EXPECT_EQ(view.MeasurementCount(), 3) << bad;
        EXPECT_EQ(Panel(view).rows, rowsBefore) << bad;
    }
    Panel(view).selection = 2;
    Request(MSG_MEASURE_REMOVE, 1);
    // Removing the middle row moves the selection up to row 1, and the former third item becomes
    // number 2, so the stored numbers keep running from 1 without a gap.
    EXPECT_EQ(Panel(view).selection, 1);
    EXPECT_EQ(store.GetSection<STORE_SPECTRUM_MEASURE_LIST>(),
              (std::vector<MeasureItem>{{1, 1, 0, 42, 0}, {1, 2, 0, 42, 0}}));
    // Cancel changes nothing.
    answer = Kit::IDCANCEL;
    Request(MSG_MEASURE_ADD, 1);
    EXPECT_EQ(view.MeasurementCount(), 2);
    // Results of a row that no longer exists are ignored.
    MeasureResult gone;
    gone.viewId = 1;
    // Two measurements are left, so number 3 has no row. The panel must stay at three rows, the
    // heading and two items, instead of growing or writing past its end.
    gone.itemNumber = 3;
    gone.valueText = "x";
    view.ShowSpectrumResults({gone});
    EXPECT_EQ(Panel(view).rows.size(), 3u);
}

TEST_F(SpectrumViewTest, TwoViewsGetResultsAndAClosedViewsItemsStop)
{
    CSpectrumView& one = AddView(1);
    CSpectrumView& two = AddView(2);
    Request(MSG_MEASURE_ADD, 1);
    Request(MSG_MEASURE_ADD, 2);
    EXPECT_EQ(store.GetSection<STORE_SPECTRUM_MEASURE_LIST>().size(), 2u);
    Run({{SineCycles(256, 1.0, 16)}});
    ASSERT_FALSE(recorder.Rows().empty());
    // The stage works through the one shared list, so a single result message holds the rows of
    // both views, told apart by viewId.
    EXPECT_EQ(recorder.Rows().back().size(), 2u);
    EXPECT_NE(Panel(one).GetCellText(1, 3), L"---");
    EXPECT_NE(Panel(two).GetCellText(1, 3), L"---");

    // Closing takes the view's items out of the shared list. The object itself stays in views
    // until the fixture ends, so the reference remains usable.
    one.OnCommand(CMD_CLOSE_VIEW);
    // Row numbers count within a view, which is why view 2's item has number 1 and keeps it when
    // view 1 closes.
    EXPECT_EQ(store.GetSection<STORE_SPECTRUM_MEASURE_LIST>(), (std::vector<MeasureItem>{{2, 1, 0, 42, 0}}));
    Run({{SineCycles(256, 1.0, 16)}});
    ASSERT_EQ(recorder.Rows().back().size(), 1u);
    EXPECT_EQ(recorder.Rows().back()[0].viewId, 2);
}

TEST_F(SpectrumViewTest, AHiddenViewsItemsLeaveTheSectionAndReturn)
{
    CSpectrumView& view = AddView(1);
    Request(MSG_MEASURE_ADD, 1);
    // The view keeps its own list while hidden and takes just the section's copy away, so the
    // stage does no work for it. Showing the view puts the same item back.
    view.SendMessage(Kit::WM_SHOWWINDOW, 0, 0);
    EXPECT_TRUE(store.GetSection<STORE_SPECTRUM_MEASURE_LIST>().empty());
    view.SendMessage(Kit::WM_SHOWWINDOW, 1, 0);
    EXPECT_EQ(store.GetSection<STORE_SPECTRUM_MEASURE_LIST>().size(), 1u);
}

TEST_F(SpectrumViewTest, AHiddenViewOnlyAcknowledgesAndReplaysRedraw)
{
    CSpectrumView& view = AddView(1);
    view.SendMessage(Kit::WM_SHOWWINDOW, 0, 0);
    // Run returns only after the stop has come through, so a hidden view that failed to
    // acknowledge would show up here as a failed wait.
    Run({{SineCycles(256, 1.0, 16)}});
    EXPECT_TRUE(LastCurve(kChannelA).empty());  // the frame was acknowledged, not drawn
    view.SendMessage(Kit::WM_SHOWWINDOW, 1, 0);
    const OscMessage replay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
    hub.OnMessage(&replay);
    // The picture is looked for right after OnMessage returns, with no wait: the redraw belongs to
    // handling the replay.
    EXPECT_FALSE(LastCurve(kChannelA).empty());
}

// Draws on canvases that are neither kept nor turned into pictures: the replays below redraw
// as fast as they can.
struct ThrowawaySurface : IViewSurface {
    ThrowawaySurface(int w, int h) : canvas(w, h) {}
    ICanvas& Canvas() override { return canvas; }
    ArgbImage TakeImage() override { return ArgbImage(); }
    // Owned by the surface and gone with it, so thousands of redraws do not pile up in memory as
    // they would in RecordingSurfaces.
    RecordingCanvas canvas;
};

// Checks for a deadlock. One thread makes the view redraw without pause while the GUI thread sends
// it mouse messages; if the two wait for each other's locks, the test hangs instead of ending.
TEST_F(SpectrumViewTest, ClicksDuringReplaysAndRangeChangesEnd)
{
    CSpectrumView& view = AddView(1);
    Run({{SineCycles(256, 1.0, 16)}});
    // Swapped after the run and before the second thread starts, so no redraw is under way while
    // the factory changes.
    view.SetSurfaceFactory([](int w, int h) { return std::make_unique<ThrowawaySurface>(w, h); });
    std::atomic<bool> stop{false};
    std::thread replays([&] {
        while (!stop) {
            const OscMessage replay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
            hub.OnMessage(&replay);
            const OscMessage ranges = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED);
            hub.OnMessage(&ranges);
        }
    });
    const RectF plot = view.Layout().plot;
    // Rounded to the nearest pixel, because the frequency cursor waits on this edge and the press
    // has to hit it.
    const int rightEdge = int(std::lround(plot.x + plot.w)), y = int(plot.y + plot.h / 2);
    for (int i = 0; i < 100; ++i) {
        // A press on the plot (value tip), a cursor drag with its readout, an axis-window drag.
        view.SendMessage(Kit::WM_LBUTTONDOWN, Kit::MK_LBUTTON, Kit::MAKELPARAM(300, 200));
        view.SendMessage(Kit::WM_LBUTTONUP, 0, Kit::MAKELPARAM(300, 200));
        // Odd rounds grab the cursor at the right edge, even rounds press at x 20 in the axis
        // labels, so both kinds of drag meet the replays.
        const int from = i % 2 ? rightEdge : 20;
        view.SendMessage(Kit::WM_LBUTTONDOWN, Kit::MK_LBUTTON, Kit::MAKELPARAM(from, y));
        view.SendMessage(Kit::WM_MOUSEMOVE, Kit::MK_LBUTTON, Kit::MAKELPARAM(from - 5, y + 1));
        view.SendMessage(Kit::WM_LBUTTONUP, 0, Kit::MAKELPARAM(from - 5, y + 1));
        Kit::MessageDispatcher::Instance().ProcessPending();
    }
    // Set before the join, since the replay loop ends on nothing else.
    stop = true;
    replays.join();
    // Every press was followed by a release, so the tool must have come back to the released
    // state.
    EXPECT_EQ(store.GetMouseTool(), TOOL_SELECT + kMouseToolReleased);
}

TEST_F(SpectrumViewTest, AZoomInClickNarrowsTheBinsAndTheWholeFrameRestoresThem)
{
    CSpectrumView& view = AddView(1);
    Run({{SineCycles(256, 1.0, 16)}});
    store.SetMouseTool(TOOL_ZOOM_IN);
    const RectF plot = view.Layout().plot;
    // The middle of the plot, which is about bin 64 of 128.
    const auto at = Kit::MAKELPARAM(int(plot.x + plot.w / 2), int(plot.y + plot.h / 2));
    view.SendMessage(Kit::WM_LBUTTONDOWN, Kit::MK_LBUTTON, at);
    view.SendMessage(Kit::WM_LBUTTONUP, 0, at);
    Kit::MessageDispatcher::Instance().ProcessPending();
    const auto [first, count] = view.ShownBins(CH_A);
    EXPECT_LT(count, 128);
    EXPECT_LE(first, 64);
    // Together with the check above, this says that the bins still shown enclose the clicked bin
    // 64, so the zoom keeps the place under the mouse.
    EXPECT_GE(first + count, 64);
    EXPECT_EQ(store.GetSection<STORE_VIEW_RECORD>().zoomShown, 1);
    // Closing the zoom drops the narrowed frame, so all 128 bins from bin 0 are shown again.
    view.SendMessage(WM_VIEW_CLOSE_ZOOM, 0, 0);
    EXPECT_EQ(view.ShownBins(CH_A), (std::pair<int, int>{0, 128}));
}

TEST_F(SpectrumViewTest, ExportPictureHasTheCurveAndNoCursors)
{
    CSpectrumView& view = AddView(1);
    Run({{SineCycles(256, 1.0, 16)}});
    const std::size_t before = surfaces.Count();
    view.RenderToBitmap();
    // The export must take exactly one surface of its own. That makes the newest canvas of the
    // view's size the exported picture.
    ASSERT_EQ(surfaces.Count(), before + 1);
    const auto canvas = surfaces.Last(kWidth, kHeight);
    const auto lines = canvas->CallsOf("DrawLines");
    ASSERT_FALSE(lines.empty());
    // Holds x and y in turn, so the x of the last point is at size - 2. On screen that point would
    // lie on the right edge at 127 / 127; here it is at 127 / 128, about 99.2 percent of the
    // width.
    const auto& c = lines.back().numbers;
    const RectF plot = view.Layout().plot;
    // Point i at width * i / count: the last one a step short of the right edge.
    EXPECT_NEAR(c[c.size() - 2], plot.x + plot.w * 127.0f / 128.0f, 0.01f);
    EXPECT_TRUE(lines.back().antiAlias);
}

TEST_F(SpectrumViewTest, FramesRecomposeTheCachedLayersWhichLayoutChangesRedraw)
{
    CSpectrumView& view = AddView(1);
    Run({{SineCycles(256, 1.0, 16)}});
    // Counts how often the cached layers were drawn. Replays must reuse them, so the count stands
    // still, while the single change of size further down raises it by exactly one.
    const int drawn = view.LayerDrawings();
    const OscMessage replay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
    for (int i = 0; i < 3; ++i)
        hub.OnMessage(&replay);
    EXPECT_EQ(view.LayerDrawings(), drawn);
    // A frame's picture: the prepared background first, then the curves; no label drawn again.
    const auto frame = surfaces.Last(kWidth, kHeight);
    ASSERT_FALSE(frame->Calls().empty());
    // The cached background goes on as one image. If it came after the curves it would cover them.
    EXPECT_EQ(frame->Calls().front().op, "DrawImage");
    EXPECT_TRUE(frame->CallsOf("DrawText").empty());
    EXPECT_FALSE(frame->CallsOf("DrawLines").empty());
    // A new height makes the cached background unusable. Pictures from here on have another size,
    // so the check uses the counter and not the recorded canvases.
    view.SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(kWidth, kHeight - 100));
    EXPECT_EQ(view.LayerDrawings(), drawn + 1);
}

// A unit chosen in the options between runs reaches the Y axes at the next start.
TEST_F(SpectrumViewTest, TheYAxisTakesTheUnitOfEachRun)
{
    CSpectrumView& view = AddView(1);
    // Starts with a unit other than the fixture's dBV and ends with dBV, so each of the three runs
    // has to change the unit.
    for (int unit : {SPECTRUM_UNIT_DBM, SPECTRUM_UNIT_DBU, SPECTRUM_UNIT_DBV}) {
        FftSettings settings = store.GetSection<STORE_FFT_SETTINGS>();
        settings.yUnit = unit;
        store.SetSection<STORE_FFT_SETTINGS>(settings);
        Run({{SineCycles(256, 1.0, 16)}});
        ASSERT_FALSE(view.YAxes().empty());
        // Indexed by the unit's value, so the order of the names has to follow the values of the
        // constants.
        const wchar_t* names[] = {L"dBV", L"dBu", L"dBm", L"dB"};
        EXPECT_EQ(view.YAxes().front()->unit, names[unit]);
    }
}

// The demo instrument's noisy sine on channel A, a new stretch of it every frame, at the spans
// 2 MHz, 5 MHz and 5 kHz (range indices 3, 2, 11) and two transform sizes: the dB axis keeps its
// labels over twenty frames, and divides in 1, 2 or 5 x 10^n dB with whole-number labels.
class SpectrumAxisSteadiness : public SpectrumViewTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// Feeds 21 noisy frames and notes the dB range each time a picture is begun. The noise and the
// changing phase move the spectrum a little from frame to frame, and the axis must not follow.
TEST_P(SpectrumAxisSteadiness, TheDbAxisStaysPutOnTheSimulatorsSine)
{
    const auto [rangeIndex, points] = GetParam();
    FftSettings settings;
    settings.rangeIndex = rangeIndex;
    settings.points = points;
    settings.window = FFT_WINDOW_HANNING;
    settings.yUnit = SPECTRUM_UNIT_DBV;
    store.SetSection<STORE_FFT_SETTINGS>(settings);
    SetChannels({12, 0, 0, 0});
    // Sampling runs at twice the span, so the 2 MHz span is sampled at 4 MHz and its top lies at
    // half the sample rate.
    const double rate = 2.0 * FftSpanHz(rangeIndex);
    const Simulator::SignalGenerator sine(Simulator::InstrumentConfig::Demo().channels[0].signal);
    std::vector<std::vector<std::vector<float>>> frames;
    // One frame to settle the axis and twenty to compare.
    for (int f = 0; f < 21; ++f) {
        std::vector<float> samples(std::size_t(2 * points));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(sine.ValueAt(0.0137 * f + double(i) / rate));
        frames.push_back({samples});
    }
    CSpectrumView& view = AddView(1);
    // A zero interval turns off the dropping of frames that come close together; otherwise some
    // would give no picture and too few entries.
    view.SetPresentInterval({});  // every frame drawn
    // The range the axis shows in each picture, and the times its labels were drawn.
    std::vector<std::pair<float, float>> shown;
    std::vector<int> drawings;
    // Wraps the recording factory. It notes the axis range at the moment a picture's surface is
    // asked for and then passes the request on, so the recording goes on as usual.
    view.SetSurfaceFactory([&, inner = surfaces.Factory()](int w, int h) {
        // Leaves out surfaces of other sizes and any asked for before the view has a Y axis, where
        // front() would be invalid.
        if (w == kWidth && h == kHeight && !view.YAxes().empty()) {
            shown.emplace_back(view.YAxes().front()->rangeMin, view.YAxes().front()->rangeMax);
            drawings.push_back(view.LayerDrawings());
        }
        return inner(w, h);
    });
    Run(frames);
    // The last twenty pictures: the same labels, not drawn again (a redrawn axis would add its
    // background's picture, with another drawing count).
    ASSERT_GE(shown.size(), 21u);
    // The size is unsigned, so the check above also keeps this subtraction from wrapping round to
    // a huge index.
    const std::size_t first = shown.size() - 20;
    for (std::size_t f = first + 1; f < shown.size(); ++f) {
        EXPECT_EQ(shown[f], shown[first]) << "picture " << f;
        EXPECT_EQ(drawings[f], drawings[first]) << "picture " << f;
    }
    const auto [lo, hi] = shown[first];
    // The axis has ten divisions: a range from -100 to 0 dB has a step of 10.
    const float step = (hi - lo) / 10.0f;
    // NiceStep must give the step back unchanged, which holds when it is already a 1, 2 or 5 times
    // a power of ten.
    EXPECT_EQ(SpectrumAxisRange::NiceStep(step), step);
    EXPECT_GE(step, 1.0f);
    // The top label must be a whole multiple of the step. A top of 20 with a step of 10 gives 2
    // and passes; a top of 15 gives 1.5 and fails.
    EXPECT_FLOAT_EQ(hi / step, std::round(hi / step));
    // The 1 V sine's peak (0 dBV, or its leakage at the wide spans) lies on the scale.
    EXPECT_GE(hi, -10.0f);
    EXPECT_LT(lo, -40.0f);
}

// Three spans with two sizes make six cases. At 1024 points a frame has 2048 samples, eight times
// as many as at 128.
INSTANTIATE_TEST_SUITE_P(Spans, SpectrumAxisSteadiness,
                         ::testing::Values(std::pair{3, 128}, std::pair{2, 128}, std::pair{11, 128}, std::pair{3, 1024},
                                           std::pair{2, 1024}, std::pair{11, 1024}));

// Frames that come within the presenting interval are acknowledged but not drawn; the newest
// is drawn once, here at the stop (an interval longer than the run).
TEST_F(SpectrumViewTest, FramesWithinTheIntervalAreDroppedAndTheNewestShowsAtTheStop)
{
    CSpectrumView& view = AddView(1);
    // Far longer than the test, so no frame after the first can be presented because its time has
    // come.
    view.SetPresentInterval(std::chrono::hours(1));
    // Presented pictures start from the prepared background; the background itself is cleared.
    auto pictures = [&] {
        return std::ranges::count_if(surfaces.All(kWidth, kHeight), [](const auto& canvas) {
            // The test for an empty canvas comes first, since front() on one without calls would
            // be invalid.
            return !canvas->Calls().empty() && canvas->Calls().front().op == "DrawImage";
        });
    };
    const auto before = pictures();
    std::vector<std::vector<std::vector<float>>> frames;
    // Each frame has its own peak bin, so the position of the peak tells which frame is on the
    // screen.
    for (int cycles : {10, 20, 30, 40})
        frames.push_back({SineCycles(256, 1.0, cycles)});
    Run(frames);  // returns once every frame passed the hub's barrier
    // The start's picture, the first frame's, and the newest at the stop.
    EXPECT_EQ(pictures() - before, 3);
    const RectF plot = view.Layout().plot;
    // Bin 40 belongs to the last frame, so the picture at the stop shows the newest data and not
    // the first dropped frame.
    EXPECT_NEAR(LastPeak(kChannelA).x, plot.x + plot.w * 40.0f / 127.0f, 0.01f);
}

TEST_F(SpectrumViewTest, CursorDragShowsTheReadoutAndHidingItResetsTheCursors)
{
    CSpectrumView& view = AddView(1);
    Run({{SineCycles(256, 1.0, 16)}});
    store.SetMouseTool(TOOL_SELECT);
    const RectF plot = view.Layout().plot;
    // The frequency cursor waits at the plot's right edge; dragged in, a second one appears.
    const int y = int(plot.y + plot.h / 2);
    // Uses the edge rounded to the nearest pixel; a plain cut to int could miss the cursor by one.
    view.SendMessage(Kit::WM_LBUTTONDOWN, Kit::MK_LBUTTON, Kit::MAKELPARAM(int(std::lround(plot.x + plot.w)), y));
    const int middle = int(plot.x + plot.w / 2);
    view.SendMessage(Kit::WM_MOUSEMOVE, Kit::MK_LBUTTON, Kit::MAKELPARAM(middle, y));
    view.SendMessage(Kit::WM_LBUTTONUP, 0, Kit::MAKELPARAM(middle, y));
    Kit::MessageDispatcher::Instance().ProcessPending();
    {
        // Rulers are shared with the threads that draw, so they are read under the view's lock.
        // The block gives the lock back before the view gets its next message.
        std::lock_guard lock(view.ViewLock());
        const CRulerSet& set = *view.RulerSets(RULER_TIME).front();
        ASSERT_TRUE(set.HasTwoCursors());
        // Positions are fractions of the plot, so the drop in the middle gives 0.5 whatever the
        // plot's width.
        EXPECT_NEAR(set.cursors[0]->position, 0.5f, 0.01f);
    }
    ASSERT_TRUE(view.IsReadoutShown());
    ASSERT_NE(view.Readout(), nullptr);
    EXPECT_TRUE(view.Readout()->IsWindowVisible());
    EXPECT_EQ(store.GetMouseTool(), TOOL_SELECT + kMouseToolReleased);

    view.SendMessage(WM_VIEW_HIDE_SCALE, 0, 0);
    EXPECT_FALSE(view.IsReadoutShown());
    // The readout is hidden, not destroyed, so the pointer can still be used. The second cursor
    // goes with it.
    EXPECT_FALSE(view.Readout()->IsWindowVisible());
    std::lock_guard lock(view.ViewLock());
    EXPECT_FALSE(view.RulerSets(RULER_TIME).front()->HasTwoCursors());
}

TEST_F(SpectrumViewTest, AxisWindowDragMovesTheCurveAndAPlotClickShowsTheValueTip)
{
    CSpectrumView& view = AddView(1);
    Run({{SineCycles(256, 1.0, 16)}});
    store.SetMouseTool(TOOL_SELECT);
    // A copy of the points, since the drag makes newer canvases that LastCurve will find instead.
    const std::vector<float> before = LastCurve(kChannelA);
    RectF strip;
    {
        std::lock_guard lock(view.ViewLock());
        // Copied out under the lock, so the mouse positions can be worked out after it is
        // released.
        strip = view.YAxes().front()->labelStrip;  // A's labels, left of the plot
    }
    const int x = int(strip.x + strip.w / 2), y = int(strip.y + strip.h / 2);
    view.SendMessage(Kit::WM_LBUTTONDOWN, Kit::MK_LBUTTON, Kit::MAKELPARAM(x, y));
    view.SendMessage(Kit::WM_MOUSEMOVE, Kit::MK_LBUTTON, Kit::MAKELPARAM(x, y + 30));
    view.SendMessage(Kit::WM_LBUTTONUP, 0, Kit::MAKELPARAM(x, y + 30));
    const std::vector<float> after = LastCurve(kChannelA);
    ASSERT_EQ(after.size(), before.size());
    // The drag is measured against the label strip and applied to the plot: 30 pixels on a strip
    // as tall as the plot move the curve by 30, on one half as tall by 60.
    const float shift = view.Layout().plot.h * 30.0f / strip.h;
    // Index 1 is the y of the first point, and a larger y is lower, so dragging down moves the
    // curve down.
    EXPECT_NEAR(after[1] - before[1], shift, 0.05f);
    EXPECT_FALSE(view.IsReadoutShown());
    {
        std::lock_guard lock(view.ViewLock());
        EXPECT_FALSE(view.YAxes().front()->selected);
    }

    // A press on the plot with no cursor there: the frequency and each shown channel's value.
    const RectF plot = view.Layout().plot;
    // Away from the right edge, where the frequency cursor waits, so the press does not start a
    // cursor drag.
    const auto at = Kit::MAKELPARAM(int(plot.x + plot.w * 0.3f), int(plot.y + plot.h * 0.4f));
    view.SendMessage(Kit::WM_LBUTTONDOWN, Kit::MK_LBUTTON, at);
    ASSERT_NE(view.Tooltip(), nullptr);
    EXPECT_TRUE(view.Tooltip()->IsWindowVisible());
    // One line for the frequency and one each for A and B, the two channels that are on.
    EXPECT_EQ(view.Tooltip()->Lines().size(), 3u);
    view.SendMessage(Kit::WM_LBUTTONUP, 0, at);
    // The tip lasts as long as the button is held.
    EXPECT_FALSE(view.Tooltip()->IsWindowVisible());
}

TEST_F(SpectrumViewTest, ZoomOutAndWindowZoomSetTheShownBins)
{
    CSpectrumView& view = AddView(1);
    Run({{SineCycles(256, 1.0, 16)}});
    const RectF plot = view.Layout().plot;
    // Clicks with the given tool at a fraction of the plot and returns how many of A's bins are
    // shown. The tool is set anew for each click, so no call depends on the state the last one
    // left.
    auto click = [&](int tool, float fx, float fy) {
        store.SetMouseTool(tool);
        const auto at = Kit::MAKELPARAM(int(plot.x + plot.w * fx), int(plot.y + plot.h * fy));
        view.SendMessage(Kit::WM_LBUTTONDOWN, Kit::MK_LBUTTON, at);
        view.SendMessage(Kit::WM_LBUTTONUP, 0, at);
        Kit::MessageDispatcher::Instance().ProcessPending();
        return view.ShownBins(CH_A).second;
    };
    const int zoomedIn = click(TOOL_ZOOM_IN, 0.5f, 0.5f);
    EXPECT_LT(zoomedIn, 128);
    ASSERT_NE(view.ZoomWindow(), nullptr);
    EXPECT_TRUE(view.ZoomWindow()->IsVisible());
    EXPECT_GT(click(TOOL_ZOOM_OUT, 0.5f, 0.5f), zoomedIn);

    // Window zoom over the whole spectrum from a quarter to half the plot's width.
    view.SendMessage(WM_VIEW_CLOSE_ZOOM, 0, 0);
    Kit::MessageDispatcher::Instance().ProcessPending();
    view.Zoom().SetFrame(false, 0.0f, 1.0f, 0.0f, 1.0f);
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_FALSE(view.ZoomWindow()->IsVisible());
    store.SetMouseTool(TOOL_WINDOW_ZOOM);
    const int y0 = int(plot.y + 10), y1 = int(plot.y + plot.h - 10);
    view.SendMessage(Kit::WM_LBUTTONDOWN, Kit::MK_LBUTTON, Kit::MAKELPARAM(int(plot.x + plot.w / 4), y0));
    view.SendMessage(Kit::WM_MOUSEMOVE, Kit::MK_LBUTTON, Kit::MAKELPARAM(int(plot.x + plot.w / 2), y1));
    // Taken between move and release, while the selection is still being dragged.
    const auto dragging = surfaces.Last(kWidth, kHeight);
    ASSERT_EQ(dragging->CallsOf("DrawRectangle").size(), 1u);  // the selection rectangle
    view.SendMessage(Kit::WM_LBUTTONUP, 0, Kit::MAKELPARAM(int(plot.x + plot.w / 2), y1));
    Kit::MessageDispatcher::Instance().ProcessPending();
    const auto [first, count] = view.ShownBins(CH_A);
    // A quarter of 128 bins is 32 and half is 64, so the selection starts at bin 32 and holds 64 -
    // 32 = 32 bins. One bin is allowed for rounding pixels.
    EXPECT_NEAR(first, 32, 1);
    EXPECT_NEAR(count, 32, 1);
    EXPECT_TRUE(surfaces.Last(kWidth, kHeight)->CallsOf("DrawRectangle").empty());
}

// The progress window's cancel (sent to the view's window) ends a spectrum view's series.
TEST_F(SpectrumViewTest, TheProgressWindowsCancelEndsASeries)
{
    CSpectrumView& view = AddView(0);
    store.SetSection<STORE_HISTORY>(HistoryPosition{1, 3});
    // Longer than the 20 seconds RunUntil waits below, so a series that ignored the cancel could
    // not pass by running into its own timeout.
    SetExportReplayTimeout(std::chrono::seconds(30));
    struct Progress : Kit::IMessageTarget {
        Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM w, Kit::LPARAM) override
        {
            seen.push_back(msg);
            if (msg == WM_SAVE_STARTED)
                Kit::SendMessage(reinterpret_cast<Kit::HWND>(w), WM_SAVE_STOPPED, 0, 0);  // the cancel
            return 0;
        }
        std::vector<Kit::UINT> seen;
    } progress;
    const Kit::HWND window = Kit::MessageDispatcher::Instance().Register(&progress);
    const auto folder = std::filesystem::temp_directory_path() / "tessaryn_spectrum_cancel";
    // The folder name is fixed, so files left by a broken earlier run are removed first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    FileRequest request;
    request.kind = FILE_REQ_CSV;
    request.path = (folder / "s.csv").string();
    request.progressWindow = window;
    // Stays false throughout, so the series can end early through the message and not through this
    // flag.
    std::atomic<bool> cancel{false};
    // The export runs on a thread of its own, because this thread has to handle the messages that
    // the series sends to the view and the progress window.
    std::thread series([&] { RunViewFileRequest(view, request, cancel); });
    EXPECT_TRUE(Kit::MessageDispatcher::Instance().RunUntil(
        [&] { return !progress.seen.empty() && progress.seen.back() == WM_SAVE_STOPPED; }, std::chrono::seconds(20)));
    // The thread uses view, request and cancel by reference, so it must be done before they go out
    // of scope. The progress window stays registered until then.
    series.join();
    Kit::MessageDispatcher::Instance().Unregister(window);
    // The timeout is shared by the whole process, so it is set again for later tests.
    SetExportReplayTimeout(std::chrono::seconds(10));
    std::filesystem::remove_all(folder);
}

// A channel's spectrum from a frame clipped at the converter carries the over-range flag, as
// the time-domain view does; the next whole frame takes it away.
TEST_F(SpectrumViewTest, AClippedFrameShowsItsChannelsFlag)
{
    CSpectrumView& view = AddView(1);
    // The mask 0b10 has bit 1 set, which is channel B; A's bit 0 stays clear and so must its flag.
    Run({{SineCycles(256, 1.0, 16), SineCycles(256, 0.5, 40)}}, 0b10);
    EXPECT_EQ(view.OverRangeFlags(), (std::array<bool, 4>{false, true, false, false}));
    // The mask is left at 0, so this frame is whole and B's flag must go out again without any
    // other action.
    Run({{SineCycles(256, 1.0, 16), SineCycles(256, 0.5, 40)}});
    EXPECT_EQ(view.OverRangeFlags(), (std::array<bool, 4>{}));
}

}  // namespace
}  // namespace Tessaryn::UI
