// The time-domain view's measurement and decode panels (doubles) and its over-range flags.
#include "ScopeViewTestSupport.h"

#include <cstdlib>
#include <future>

namespace Tessaryn::UI::Testing {
namespace {

class MeasureRecorder : public CSubscriber {
public:
    int OnMessage(const OscMessage* message) override
    {
        if (message->category == MSG_CAT_VIEW && message->type >= MSG_MEASURE_ADDED &&
            message->type <= MSG_MEASURE_REMOVED) {
            published.push_back({message->type, *MessagePayload<MeasureItem>(*message)});
        }
        return 0;
    }
    std::vector<std::pair<int, MeasureItem>> published;
};

class ScopeViewPanelsTest : public ScopeViewFixture {
protected:
    void SetUp() override
    {
        ScopeViewFixture::SetUp();
        CScopeView::SetPanelFactory(ScopePanelFactory{
            [] { return std::make_unique<MeasurePanelDouble>(); },
            [] { return std::make_unique<DecodePanelDouble>(); },
            [this](const std::wstring&, const std::wstring&, const std::wstring&) {
                auto dialog = std::make_unique<MeasureDialogDouble>();
                dialog->onShow = [this] {
                    ++dialogs;
                    return onShow ? onShow() : 1;
                };
                return dialog;
            }});
        MakeView();
        hub.Subscribe(view.get(), true);
        hub.Subscribe(&recorder, true);
    }
    void TearDown() override
    {
        hub.Unsubscribe(&recorder, true);
        hub.Unsubscribe(view.get(), true);
        ScopeViewFixture::TearDown();
        CScopeView::SetPanelFactory({});
    }
    MeasurePanelDouble& Panel() { return *dynamic_cast<MeasurePanelDouble*>(view->MeasurePanel()); }
    DecodePanelDouble& Decode() { return *dynamic_cast<DecodePanelDouble*>(view->DecodePanel()); }
    void Request(int type)
    {
        // Measurement requests carry the view id first, decode changes second.
        const std::int32_t payload[2] = {1, 1};
        const OscMessage message = MakeMessage(MSG_CAT_UI, type, payload);
        hub.OnMessage(&message);
        Kit::MessageDispatcher::Instance().ProcessPending();
    }

    MeasureRecorder recorder;
    int dialogs = 0;
    std::function<int()> onShow;
};

TEST_F(ScopeViewPanelsTest, AddingAMeasurementRunsTheDialogAfterTheDeliveryAndFillsItsRow)
{
    // While the dialog is open, the hub delivers to others (the run goes on).
    bool hubFree = false;
    onShow = [&] {
        auto other = std::async(std::launch::async, [&] {
            const OscMessage frame = MakeMessage(MSG_CAT_UI, 99);
            hub.OnMessage(&frame);
        });
        hubFree = other.wait_for(kGenerous) == std::future_status::ready;
        return 1;
    };
    const std::int32_t payload[2] = {1, 0};
    const OscMessage add = MakeMessage(MSG_CAT_UI, MSG_MEASURE_ADD, payload);
    hub.OnMessage(&add);
    EXPECT_EQ(dialogs, 0) << "no dialog inside the hub's delivery";
    Kit::MessageDispatcher::Instance().ProcessPending();
    ASSERT_EQ(dialogs, 1);
    EXPECT_TRUE(hubFree);

    ASSERT_EQ(Panel().rows.size(), 2u);
    const auto& row = Panel().rows[1];
    EXPECT_EQ(row[0], L"A");
    EXPECT_EQ(row[3], L"Frequency");
    for (int i = 9; i <= 21; i += 3) EXPECT_EQ(row[std::size_t(i)], L"---");
    EXPECT_EQ(row[24], L"0");
    EXPECT_TRUE(Panel().shown);
    EXPECT_EQ(view->MeasurePanelHeight(), CScopeView::kPanelHeight);
    EXPECT_FLOAT_EQ(view->DrawingArea().h, 400.0f - CScopeView::kPanelHeight);
    ASSERT_EQ(recorder.published.size(), 1u);
    EXPECT_EQ(recorder.published[0].first, MSG_MEASURE_ADDED);
    EXPECT_EQ(recorder.published[0].second.itemNumber, 1);
    EXPECT_EQ(recorder.published[0].second.viewId, 1);

    // Another view's request is ignored; a cancelled dialog changes nothing.
    const std::int32_t other[2] = {2, 0};
    const OscMessage foreign = MakeMessage(MSG_CAT_UI, MSG_MEASURE_ADD, other);
    hub.OnMessage(&foreign);
    Kit::MessageDispatcher::Instance().ProcessPending();
    onShow = [] { return 2; };
    Request(MSG_MEASURE_ADD);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(view->MeasurementCount(), 1);
}

TEST_F(ScopeViewPanelsTest, ResultsLandInTheirRowsAndRemovalKeepsTheSelectionSensible)
{
    for (int i = 0; i < 3; ++i) Request(MSG_MEASURE_ADD);
    ASSERT_EQ(view->MeasurementCount(), 3);

    MeasureResult result;
    result.viewId = 1;
    result.itemNumber = 2;
    result.countText = "12";
    result.valueText = "1.000 kHz";
    MeasureResult stray = result;
    stray.itemNumber = 9; // no such row
    const std::vector<MeasureResult> results{result, stray};
    const OscMessage message = MakeMessage(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS, &results);
    hub.OnMessage(&message);
    ASSERT_TRUE(WaitUntil([&] { return Panel().Text(2, 9) == L"1.000 kHz"; })); // after the count
    EXPECT_EQ(Panel().Text(2, 24), L"12");

    // The fixed row and "nothing selected" are never removed and publish nothing.
    for (int selection : {0, -1, 4}) {
        SCOPED_TRACE(selection);
        Panel().selection = selection;
        recorder.published.clear();
        Request(MSG_MEASURE_REMOVE);
        EXPECT_EQ(view->MeasurementCount(), 3);
        EXPECT_EQ(Panel().rows.size(), 4u);
        EXPECT_TRUE(recorder.published.empty());
    }
    Panel().selection = 1;
    Request(MSG_MEASURE_REMOVE);
    EXPECT_EQ(Panel().selection, 1);
    EXPECT_EQ(recorder.published.back().second.itemNumber, 1);
    Panel().selection = 2;
    Request(MSG_MEASURE_REMOVE);
    EXPECT_EQ(Panel().selection, 1);
    Request(MSG_MEASURE_REMOVE);
    EXPECT_EQ(view->MeasurementCount(), 0);
    EXPECT_FALSE(Panel().shown);
    EXPECT_EQ(view->MeasurePanelHeight(), 0);
    EXPECT_FLOAT_EQ(view->DrawingArea().h, 400.0f);
}

// Results come with every frame, far more often than a reader can follow and than the table
// can be laid out: a burst within one interval is shown once at once and once more, the
// newest, at the next slot or at a stop. Nothing is skipped at the end.
TEST_F(ScopeViewPanelsTest, ResultsWithinOneIntervalAreShownOnceAndTheNewestInTheEnd)
{
    Request(MSG_MEASURE_ADD);
    const auto results = [](int n) {
        MeasureResult result;
        result.viewId = 1;
        result.itemNumber = 1;
        result.countText = std::to_string(n);
        result.deviationText = result.countText; // the last text a showing writes
        return std::vector<MeasureResult>{result};
    };
    const auto deliver = [&](int n) {
        const auto list = results(n);
        const OscMessage message = MakeMessage(MSG_CAT_MEASURE, MSG_MEASURE_RESULTS, &list);
        hub.OnMessage(&message);
    };
    const int writesPerShowing = 6; // the value and its five statistics
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(WaitUntil([&] { return view->Started(); }));

    view->SetResultInterval(std::chrono::hours(1)); // the first shown, the rest owed
    deliver(1);
    ASSERT_TRUE(WaitUntil([&] { return Panel().Text(1, 21) == L"1"; }));
    const int shown = Panel().Writes();
    for (int n = 2; n <= 40; ++n) deliver(n);
    const OscMessage stop = MakeMessage(MSG_CAT_UI, MSG_STOP);
    hub.OnMessage(&stop); // the owed showing, the newest results
    ASSERT_TRUE(WaitUntil([&] { return Panel().Text(1, 21) == L"40"; }));
    EXPECT_EQ(Panel().Writes() - shown, writesPerShowing) << "one showing for the burst";

    ASSERT_TRUE(WaitUntil([&] { return !view->Started(); }));

    // The newest of a burst shows at the slot after it, without a stop or a later result
    // (replays and history steps are measured while stopped).
    view->SetResultInterval(std::chrono::milliseconds(30));
    for (int n = 41; n <= 80; ++n) deliver(n);
    ASSERT_TRUE(WaitUntil([&] { return Panel().Text(1, 21) == L"80"; }));

    // The delivery copies and returns: it never waits for the view's drawing (its lock).
    {
        std::lock_guard drawing(view->ViewLock());
        auto delivery = std::async(std::launch::async, [&] { deliver(81); });
        EXPECT_EQ(delivery.wait_for(kGenerous), std::future_status::ready);
    }
    ASSERT_TRUE(WaitUntil([&] { return Panel().Text(1, 21) == L"81"; }));
}

TEST_F(ScopeViewPanelsTest, DecodeTabsFollowTheSettingsAndOnlyTheCurrentTabIsFilled)
{
    DecodeConfigs configs;
    store.GetSection<STORE_DECODE_CONFIGS>(configs);
    configs[0].enabled = 1;
    configs[0].protocolId = 5;
    configs[2].enabled = 1;
    configs[2].protocolId = 8;
    store.SetSection<STORE_DECODE_CONFIGS>(configs);
    Request(MSG_DECODE_SETTINGS_CHANGED);
    EXPECT_TRUE(Decode().shown);
    EXPECT_EQ(Decode().protocols[0], 5);
    EXPECT_EQ(Decode().protocols[2], 8);
    EXPECT_EQ(Decode().current, 2);
    EXPECT_TRUE(Decode().disabled[1]);
    EXPECT_TRUE(Decode().disabled[3]);
    EXPECT_EQ(view->DecodePanelHeight(), CScopeView::kPanelHeight);

    auto results = std::make_shared<DecodeResults>();
    (*results)[2].Add(0, {});
    (*results)[2].Add(1, {});
    const DecodeResultsSnapshot snapshot = results;
    const OscMessage message = MakeMessage(MSG_CAT_DECODE, MSG_DECODE_RESULTS, &snapshot);
    hub.OnMessage(&message);
    view->HandleMessage(CScopeView::WM_DECODE_RESULTS_READY, 0, 0);
    EXPECT_EQ(Decode().filledProtocol, 8);
    EXPECT_EQ(Decode().filledRows, 2);

    Decode().current = 1; // a disabled channel's tab fills nothing
    Decode().filledProtocol = -1;
    view->HandleMessage(CScopeView::WM_DECODE_RESULTS_READY, 0, 0);
    EXPECT_EQ(Decode().filledProtocol, -1);

    view->OnPanelMinimise(2);
    EXPECT_EQ(view->DecodePanelHeight(), CScopeView::kPanelMinimisedHeight);
    view->OnPanelRestore(2);
    EXPECT_EQ(view->DecodePanelHeight(), CScopeView::kPanelHeight);
}

// A view added while stopped saw no start and no settings change: the packets of the frame on
// the screen come with the replay, and with them the panel to show them in.
TEST_F(ScopeViewPanelsTest, ResultsReachingANewViewShowItsDecodePanel)
{
    DecodeConfigs configs;
    store.GetSection<STORE_DECODE_CONFIGS>(configs);
    configs[1].enabled = 1;
    configs[1].protocolId = 5;
    store.SetSection<STORE_DECODE_CONFIGS>(configs);
    ASSERT_FALSE(Decode().shown);
    auto results = std::make_shared<DecodeResults>();
    (*results)[1].Add(0, {});
    const DecodeResultsSnapshot snapshot = results;
    const OscMessage message = MakeMessage(MSG_CAT_DECODE, MSG_DECODE_RESULTS, &snapshot);
    hub.OnMessage(&message);
    view->HandleMessage(CScopeView::WM_DECODE_RESULTS_READY, 0, 0);
    EXPECT_TRUE(Decode().shown);
    EXPECT_EQ(Decode().current, 1);
    EXPECT_EQ(Decode().filledProtocol, 5);
    EXPECT_EQ(Decode().filledRows, 1);
}

TEST_F(ScopeViewPanelsTest, CurvesStillDrawWithBothPanelsShown)
{
    const std::int32_t payload[2] = {1, 0};
    const OscMessage add = MakeMessage(MSG_CAT_UI, MSG_MEASURE_ADD, payload);
    hub.OnMessage(&add);
    Kit::MessageDispatcher::Instance().ProcessPending();
    ASSERT_EQ(view->MeasurePanelHeight(), CScopeView::kPanelHeight);
    PushFrame(0, Sine(1000, 2.0f, 2.0f));
    auto canvas = DrawFrame();
    ASSERT_TRUE(canvas);
    EXPECT_FALSE(Lines(*canvas, view->YAxes().front()->Argb() | 0xFF000000u).empty());
}

TEST_F(ScopeViewPanelsTest, PanelsGiveWaySoThePlotKeepsAThirdOfALowView)
{
    // Decoding on C and a measurement: both panels ask for their full height.
    DecodeConfigs configs;
    store.GetSection<STORE_DECODE_CONFIGS>(configs);
    configs[2].enabled = 1;
    store.SetSection<STORE_DECODE_CONFIGS>(configs);
    Request(MSG_DECODE_SETTINGS_CHANGED);
    Request(MSG_MEASURE_ADD);
    ASSERT_EQ(view->DecodePanelHeight(), CScopeView::kPanelHeight);
    ASSERT_EQ(view->MeasurePanelHeight(), CScopeView::kPanelHeight);

    // One view of a tall window, then two, three and four views sharing it, and back.
    for (int height : {700, 400, 260, 180, 130, 70, 700}) {
        SCOPED_TRACE(height);
        {
            std::lock_guard lock(view->ViewLock());
            view->LayoutPlotArea(800, height);
        }
        const int decode = view->DecodePanelPlacedHeight();
        const int measure = view->MeasurePanelPlacedHeight();
        EXPECT_GE(view->PlotRect().h, float(height) / 3.0f) << "the plot keeps a third of the view";
        EXPECT_FLOAT_EQ(view->DrawingArea().h + float(decode + measure), float(height)) << "panels below the plot";
        EXPECT_LE(view->PlotRect().y + view->PlotRect().h, view->DrawingArea().h);
        EXPECT_LE(std::abs(decode - measure), 1) << "both panels give way alike";
        if (height >= 500) {
            EXPECT_EQ(decode, CScopeView::kPanelHeight) << "room enough: the panels as asked";
        } else if (height >= 180) {
            EXPECT_GE(decode, CScopeView::kPanelMinimisedHeight) << "the caption rows stay";
        }
        // The panels keep what they asked for: a taller view gives it back.
        EXPECT_EQ(view->DecodePanelHeight(), CScopeView::kPanelHeight);
    }

    // A minimised panel keeps its caption row; the other takes the room it leaves.
    view->OnPanelMinimise(2);
    {
        std::lock_guard lock(view->ViewLock());
        view->LayoutPlotArea(800, 260);
    }
    EXPECT_EQ(view->DecodePanelPlacedHeight(), CScopeView::kPanelMinimisedHeight);
    EXPECT_GT(view->MeasurePanelPlacedHeight(), CScopeView::kPanelMinimisedHeight);
    EXPECT_GE(view->PlotRect().h, 260.0f / 3.0f);
}

TEST_F(ScopeViewPanelsTest, OverRangeFlagsFollowTheDataAndTheChannels)
{
    PushFrame(0, Sine(1000, 6.0f, 2.0f)); // +-6 V on a +-4 V range
    DrawFrame();
    view->OnUpdateOverRange();
    EXPECT_TRUE(view->OverRangeFlags()[0]);
    PushFrame(0, Sine(1000, 2.0f, 2.0f));
    DrawFrame();
    view->OnUpdateOverRange();
    EXPECT_FALSE(view->OverRangeFlags()[0]);
    // A frame clipped at the converter is over its range though its values read inside.
    const std::vector<float> clipped = Sine(1000, 2.0f, 2.0f);
    store.PushChannelPiece(0, clipped.data(), int32_t(clipped.size()), int32_t(clipped.size()), true, true);
    DrawFrame();
    view->OnUpdateOverRange();
    EXPECT_TRUE(view->OverRangeFlags()[0]);
    PushFrame(0, Sine(1000, 6.0f, 2.0f));
    DrawFrame();
    SwitchChannels({{0, 0}});
    view->OnUpdateOverRange();
    EXPECT_FALSE(view->OverRangeFlags()[0]) << "a channel switched off hides its flag";
}

} // namespace
} // namespace Tessaryn::UI::Testing
