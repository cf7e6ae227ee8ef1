// The program's time-domain views with the panels installed at start-up: the real measurement
// dialog and list, and the decode result window behind its adapter, down to decoded rows of the
// simulated instrument's I2C and CAN traffic.
#include "analysis/DlgMeasure.h"
#include "analysis/MeasureResultCtrl.h"
#include "app/ProgramPanels.h"
#include "core/OscControl.h"
#include "core/OscMessage.h"
#include "core/ScopeStateStore.h"
#include "decode/DecodePanelAdapter.h"
#include "decode/SerialDecodeCtrl.h"
#include "decode/SerialDecodeModule.h"
#include "device/DataProcessAdapter.h"
#include "device/ScopeDevice.h"
#include "platform/kit/MessageDispatcher.h"
#include "tests/support/HubObserver.h"
#include "tests/support/PumpMessages.h"
#include "tests/support/ScriptedDialogRunner.h"
#include "tests/support/SimulatedDriver.h"
#include "tests/support/SimulatedSerialSetup.h"
#include "views/ScopeView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace Tessaryn;
using namespace Kit;

namespace {

using Testing::PumpUntil;

constexpr int kTimeBase = 10;  // 2 ms per screen
const char* const kEvent = "PauseData-program-panels";

// The dialog runner and the panel factory are settings of the whole process, so SetUp installs
// them and TearDown takes them back. The store and the hub belong to the fixture, so no test sees
// the settings or subscribers of another.
class ProgramPanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWindowBackend(nullptr);
        SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
        MessageDispatcher::Instance().BindGuiThread();
        previousRunner = SetDialogRunner(runner);
        // This must come before MakeView, since the tests expect a new view to have its
        // measurement and decode panels already.
        InstallProgramPanels();
    }
    void TearDown() override
    {
        // The view goes first, and the messages still pending are then handled here instead of
        // being left to the next test. A test that has already dropped the view loses nothing by
        // this, as resetting an empty pointer does nothing.
        view.reset();
        MessageDispatcher::Instance().ProcessPending();
        UI::CScopeView::SetPanelFactory({});
        SetDialogRunner(previousRunner);
    }
    // A view with its window, shown, as the main window hosts it.
    void MakeView()
    {
        view = std::make_unique<UI::CScopeView>(1, 0, store, hub);
        view->Create(nullptr, L"scope", WS_CHILD, 0, 0, 0, 720, 400);
        // The size and show messages are handed over directly, not posted, so the view has its 720
        // by 400 area when MakeView returns.
        view->HandleMessage(WM_SIZE, 0, MAKELPARAM(720, 400));
        view->HandleMessage(WM_SHOWWINDOW, 1, 0);
    }

    std::shared_ptr<Testing::ScriptedDialogRunner> runner = std::make_shared<Testing::ScriptedDialogRunner>();
    std::shared_ptr<IDialogRunner> previousRunner;
    ScopeStateStore store;
    COscControl hub;
    // Declared after the store and the hub it is made with, so it is destroyed before them.
    std::unique_ptr<UI::CScopeView> view;
};

TEST_F(ProgramPanelsTest, AddingAMeasurementRunsTheRealDialogAndFillsTheViewsOwnList)
{
    MakeView();
    auto* panel = dynamic_cast<CMeasureResultCtrl*>(view->MeasurePanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(dynamic_cast<CDecodePanelAdapter*>(view->DecodePanel()), nullptr);
    EXPECT_EQ(panel->GetOwner(), view->GetHWND()) << "the list lives in the view's window";

    int dialogs = 0;
    // The handler runs while AddMeasurement waits for the dialog, which is why the counts can be
    // checked straight after that call without pumping messages.
    runner->On<CDlgMeasure>([&](CDlgMeasure& dialog) {
        ++dialogs;
        dialog.ClickControl(L"btnOK");
    });
    view->AddMeasurement();
    ASSERT_EQ(dialogs, 1);
    EXPECT_EQ(view->MeasurementCount(), 1);
    ASSERT_TRUE(panel->HasList());
    // One measurement takes two rows, and the channel is read from the second, row 1.
    EXPECT_EQ(panel->GetCount(), 2);
    EXPECT_FALSE(panel->GetCellText(1, 0).empty()) << "the channel the dialog chose";
    EXPECT_TRUE(panel->IsShown());
}

TEST_F(ProgramPanelsTest, DecodePanelFollowsTheSettingsAndOutlivesNothing)
{
    MakeView();
    auto* adapter = dynamic_cast<CDecodePanelAdapter*>(view->DecodePanel());
    ASSERT_NE(adapter, nullptr);
    DecodeConfigs configs = store.GetSection<STORE_DECODE_CONFIGS>();
    configs[1].enabled = 1;
    configs[1].protocolId = SERIAL_PROTOCOL_UART;
    // The store must be written before the message is sent. The message does not carry the
    // settings: the same one is sent again below and hides the panel, only because the store has
    // changed in between.
    store.SetSection<STORE_DECODE_CONFIGS>(configs);
    const std::int32_t payload[2] = {1, 1};
    const OscMessage changed = MakeMessage(MSG_CAT_UI, MSG_DECODE_SETTINGS_CHANGED, payload);
    // MakeView does not subscribe the view, so without this line nothing sent to the hub would
    // reach it.
    hub.Subscribe(view.get(), true);
    hub.OnMessage(&changed);
    MessageDispatcher::Instance().ProcessPending();
    ASSERT_NE(adapter->Window(), nullptr);
    EXPECT_NE(adapter->Window()->GetHWND(), nullptr);
    EXPECT_TRUE(adapter->IsShown());
    EXPECT_EQ(view->DecodePanelHeight(), UI::CScopeView::kPanelHeight);
    EXPECT_EQ(adapter->CurrentChannel(), 1);
    EXPECT_EQ(adapter->Window()->GetTabProtocol(1), SERIAL_PROTOCOL_UART);

    // Results reach the current tab's list without copying the packets.
    auto results = std::make_shared<DecodeResults>();
    (*results)[1].Add(1, {DecodedField{}});
    (*results)[1].Add(2, {DecodedField{}});
    // Moving empties the first pointer and leaves this one as the only owner, with a count of 1.
    // The expected 3 is then the test, the view and the list; a copy here would make it 4.
    const DecodeResultsSnapshot snapshot = std::move(results);
    const OscMessage decoded = MakeMessage(MSG_CAT_DECODE, MSG_DECODE_RESULTS, &snapshot);
    hub.OnMessage(&decoded);
    // The two packets, numbered 1 and 2, give the two rows.
    EXPECT_TRUE(PumpUntil([&] { return adapter->Window()->ListOfProtocol(SERIAL_PROTOCOL_UART)->GetRowCount() == 2; }));
    EXPECT_EQ(snapshot.use_count(), 3) << "the view and the list keep the one snapshot";

    // Decoding switched off hides the panel; the window goes with the view.
    configs[1].enabled = 0;
    store.SetSection<STORE_DECODE_CONFIGS>(configs);
    hub.OnMessage(&changed);
    MessageDispatcher::Instance().ProcessPending();
    EXPECT_FALSE(adapter->IsShown());
    EXPECT_EQ(view->DecodePanelHeight(), 0);
    // The hub was given a plain pointer, so the view is taken off it before it is destroyed.
    hub.Unsubscribe(view.get(), true);
    view.reset();
    EXPECT_EQ(snapshot.use_count(), 1) << "the window and its rows are gone";
}

TEST(DecodePanelAdapter, AWindowEndedElsewhereIsForgottenAndAMissingOwnerMakesNone)
{
    SetWindowBackend(nullptr);
    SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
    MessageDispatcher::Instance().BindGuiThread();
    CDecodePanelAdapter adapter;
    adapter.Show(true);  // no owner yet: nothing made
    // Before an owner is known the window object is there but has no handle. Once the window has
    // ended elsewhere, Window() itself is null, so a caller has to check the pointer first and the
    // handle second.
    EXPECT_EQ(adapter.Window()->GetHWND(), nullptr);
    EXPECT_FALSE(adapter.IsShown());
    EXPECT_EQ(adapter.CurrentChannel(), -1);

    struct Owner : CWindowWnd {
        std::wstring GetWindowClassName() const override { return L"owner"; }
    } owner;
    owner.Create(nullptr, L"owner", 0, 0);
    adapter.SetOwnerWindow(owner.GetHWND());
    // The tab gets its protocol before it is selected. The window exists after these calls
    // although Show is not called again.
    adapter.SetChannelTabProtocol(SERIAL_PROTOCOL_I2C, 2);
    adapter.SelectChannelTab(2);
    ASSERT_NE(adapter.Window()->GetHWND(), nullptr);
    EXPECT_EQ(adapter.CurrentChannel(), 2);
    // The single-map form fills the current tab's list from a copy.
    DecodedPackets packets;
    // The 7 is the packet's number, not a row: a single packet gives one row.
    packets.Add(7, {DecodedField{}});
    adapter.FillRows(SERIAL_PROTOCOL_I2C, packets, 0);
    EXPECT_EQ(adapter.Window()->ListOfProtocol(SERIAL_PROTOCOL_I2C)->GetRowCount(), 1);

    // The adapter has to drop its pointer at this moment, as the calls below would otherwise use a
    // deleted object. They make no new window: the panel stays hidden and the channel goes back to
    // -1, meaning none.
    adapter.Window()->DestroyWindow();  // the window deletes itself
    EXPECT_EQ(adapter.Window(), nullptr);
    adapter.Show(true);
    adapter.FillRows(SERIAL_PROTOCOL_I2C, packets, 0);
    EXPECT_FALSE(adapter.IsShown());
    EXPECT_EQ(adapter.CurrentChannel(), -1);
}

// ---- End to end: the simulator's I2C and CAN traffic through acquisition, decoding and the
// view's decode panel.

class ProgramDecodeEndToEnd : public ProgramPanelsTest {
protected:
    // The texts of every cell of a list, joined.
    static std::wstring Cells(CListUI* list)
    {
        std::wstring out;
        // A missing list gives an empty text, so a caller that polls just tries again.
        if (!list)
            return out;
        // A bar follows each cell, so searching for a text between two bars matches a whole cell
        // and not a part of a longer one. Rows are joined without any other mark between them.
        for (int r = 0; r < list->GetRowCount(); ++r)
            for (int c = 0; c < 16; ++c)
                out += list->GetCellText(r, c) + L"|";
        return out;
    }
};

TEST_F(ProgramDecodeEndToEnd, I2cAndCanFromTheSimulatorFillTheViewsDecodeRows)
{
    Testing::SimulatedDriver usb{50};
    ASSERT_TRUE(usb.opened);
    using Simulator::SignalKind;
    // Data and clock are two halves of one transfer and are built from the same bytes; with
    // different bytes the two lines would not fit together. These bytes are looked for in the rows
    // at the end, 5A C3 as [5a][0][c3][0] and the CAN bytes 3C 96 as 3C96.
    usb.instrument->SetChannel(0, {Testing::SerialSignal(SignalKind::I2cSda, {0x5A, 0xC3}), 1.0});
    usb.instrument->SetChannel(1, {Testing::SerialSignal(SignalKind::I2cScl, {0x5A, 0xC3}), 1.0});
    usb.instrument->SetChannel(2, {Testing::SerialSignal(SignalKind::CanHigh, {0x3C, 0x96}), 1.0});
    Testing::SetUpSerialChannels(store, {0, 1, 2}, kTimeBase);

    // The decode settings as the settings dialog's OK writes them: I2C on A (data A, clock B),
    // CAN high on C.
    DecodeConfigs configs = store.GetSection<STORE_DECODE_CONFIGS>();
    configs[0].enabled = 1;
    configs[0].protocolId = SERIAL_PROTOCOL_I2C;
    configs[0].settings.i2c.data.sourceChannel = 0;
    configs[0].settings.i2c.data.threshold1 = 1.65f;
    configs[0].settings.i2c.clock.sourceChannel = 1;
    configs[0].settings.i2c.clock.threshold1 = 1.65f;
    configs[2].enabled = 1;
    configs[2].protocolId = SERIAL_PROTOCOL_CAN_HIGH;
    configs[2].settings.canHigh.sourceChannel = 2;
    configs[2].settings.canHigh.bitRate = 1000000;
    configs[2].settings.canHigh.threshold1 = 3.0f;
    store.SetSection<STORE_DECODE_CONFIGS>(configs);

    MakeView();
    auto* adapter = dynamic_cast<CDecodePanelAdapter*>(view->DecodePanel());
    ASSERT_NE(adapter, nullptr);
    CDataProcessAdapter acquisition(hub, store, &usb.holder, kEvent);
    acquisition.Device().statusWaitLimitMs = 500;
    acquisition.Device().powerStepPauseMs = 0;
    CSerialDecodeModule decoding(hub, store, kEvent);
    Testing::HubObserver watch(hub);
    // The acquisition, the decoder and the view are joined only through the hub, which passes the
    // frames on to decoding and the results on to the panel.
    for (CSubscriber* s : std::initializer_list<CSubscriber*>{&acquisition, &decoding, view.get(), &watch})
        hub.Subscribe(s, true);
    const std::int32_t payload[2] = {1, 1};
    const OscMessage changed = MakeMessage(MSG_CAT_UI, MSG_DECODE_SETTINGS_CHANGED, payload);
    hub.OnMessage(&changed);
    MessageDispatcher::Instance().ProcessPending();
    ASSERT_TRUE(adapter->IsShown());
    EXPECT_EQ(adapter->CurrentChannel(), 2) << "the last decoding channel's tab is current";

    hub.Command(OSC_CMD_START);
    CSerialDecodeCtrl& window = *adapter->Window();
    std::wstring can;
    // The list is read anew at each try and its text kept outside the lambda, so a failure prints
    // the last rows seen.
    EXPECT_TRUE(PumpUntil([&] {
        can = Cells(window.ListOfProtocol(SERIAL_PROTOCOL_CAN_HIGH));
        return can.find(L"|050|0|--|0|0|--|2|3C96|") != std::wstring::npos;  // id, frame bits, DLC, data
    })) << std::string(can.begin(), can.end());

    // The user picks channel A's tab: its I2C rows come with the next results.
    window.GetPaintManager().SendNotify(window.FindControl(L"OPTION_CHANNEL_A"), L"click");
    // The click is handled at once, but the rows are not there yet, so the run has to go on until
    // the search below succeeds.
    EXPECT_EQ(adapter->CurrentChannel(), 0);
    std::wstring i2c;
    EXPECT_TRUE(PumpUntil([&] {
        i2c = Cells(window.ListOfProtocol(SERIAL_PROTOCOL_I2C));
        // The two texts are searched for separately and need not stand in the same row.
        return i2c.find(L"|50|") != std::wstring::npos && i2c.find(L"[5a][0][c3][0]") != std::wstring::npos;
    })) << std::string(i2c.begin(), i2c.end());

    // Counted before the stop is asked for, so an earlier message of this kind cannot end the
    // wait: if one was already seen, the second is waited for.
    const int stopped = watch.Count(MSG_CAT_UI, MSG_ALL_STOPPED);
    hub.ClearRestartPending();
    hub.Command(OSC_CMD_STOP);
    EXPECT_TRUE(watch.WaitCount(MSG_CAT_UI, MSG_ALL_STOPPED, stopped + 1));
    // The observer may have seen the message before the hub's own state has changed, so messages
    // are pumped until it reads stopped.
    PumpUntil([&] { return hub.IsStopped(); });
    // The modules and the observer are locals and end with this test while the hub lives on in the
    // fixture, so they are taken off it here.
    for (CSubscriber* s : std::initializer_list<CSubscriber*>{&acquisition, &decoding, view.get(), &watch})
        hub.Unsubscribe(s, true);
}

}  // namespace
