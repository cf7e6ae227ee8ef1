// Decoding set up as a user does it: the decode settings dialog driven by kit actions (protocol
// item, decode box, bit rate, threshold, advanced options, OK), then a run of the simulated
// instrument through the acquisition and decoding stages, and the result panel listing what the
// instrument sent, per channel tab.
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "decode/AdvancedSetDialogs.h"
#include "decode/SerialDecodeCtrl.h"
#include "decode/SerialDecodeDlg.h"
#include "decode/SerialDecodeModule.h"
#include "device/DataProcessAdapter.h"
#include "device/ScopeDevice.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/HubObserver.h"
#include "tests/support/SimulatedDriver.h"
#include "tests/support/SimulatedSerialSetup.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace Tessaryn;
using namespace Kit;

namespace {

// Drives the decode settings dialog through a scripted modal runner, which leaves the chosen
// configs in the state store, then runs acquisition and decoding over the same store. An observer
// on the hub keeps the newest results snapshot, and the result panel turns that snapshot into list
// rows whose text is searched. The runner must be installed before the dialog opens, and all
// subscribers must be on the hub before the start command. At the end the run has to be fully
// stopped before they are taken off again.
constexpr int kTimeBase = 10;  // 2 ms per screen
const char* const kEvent = "PauseData-decode-end-to-end";

// Runs the script inside RunModal instead of waiting for a person, so the call that opens a dialog
// returns with the script already played. One callback serves every modal window, nested ones too,
// and must tell them apart by type. It has to be set before a dialog opens, since calling an empty
// std::function throws.
class ScriptedRunner : public IDialogRunner {
public:
    std::function<void(CWindowWnd&)> onModal;
    void RunModal(CWindowWnd& window) override { onModal(window); }
    int MessageBox(HWND, const std::wstring&, const std::wstring&, UINT) override { return IDOK; }
    std::optional<std::wstring> FileDialog(const FileDialogRequest&) override { return std::nullopt; }
};

// The "Data bytes" texts of the shown list, joined.
std::string ListedBytes(CListUI* list)
{
    std::string out;
    for (int r = 0; r < list->GetRowCount(); ++r) {
        const std::wstring cell = list->GetCellText(r, 2);
        // Narrows each wide character to one char, which keeps hex digits intact. Rows are joined
        // without a separator, so a byte sequence is found even when it is spread over several
        // rows.
        out += std::string(cell.begin(), cell.end());
    }
    return out;
}

void SetUpChannels(ScopeStateStore& store, const std::vector<int>& on)
{
    Testing::SetUpSerialChannels(store, on, kTimeBase);
}

using Testing::SerialSignal;

// Runs acquisition and decoding until a few results came; the last results.
DecodeResultsSnapshot RunUntilDecoded(Testing::SimulatedDriver& usb, ScopeStateStore& store)
{
    COscControl hub;
    Testing::HubObserver view(hub);
    // Guards latest and snapshots, which the observer's callback writes while the waiting test
    // reads them.
    std::mutex resultsMutex;
    DecodeResultsSnapshot latest;
    int snapshots = 0;
    view.onMessage = [&](const OscMessage& m) {
        if (IsMessage(m, MSG_CAT_DECODE, MSG_DECODE_RESULTS)) {
            std::lock_guard lock(resultsMutex);
            // Copies the snapshot out of the message, because it is returned and read after the
            // hub and both stages are gone.
            latest = *MessagePayload<DecodeResultsSnapshot>(m);
            ++snapshots;
        }
    };
    CDataProcessAdapter acquisition(hub, store, &usb.holder, kEvent);
    acquisition.Device().statusWaitLimitMs = 500;
    acquisition.Device().powerStepPauseMs = 0;
    CSerialDecodeModule decoding(hub, store, kEvent);
    for (CSubscriber* s : std::initializer_list<CSubscriber*>{&acquisition, &decoding, &view})
        hub.Subscribe(s, true);
    hub.Command(OSC_CMD_START);
    // EXPECT and not ASSERT: an ASSERT cannot be used in a function that returns a value, and
    // after a timeout the run must still be stopped and the subscribers removed.
    EXPECT_TRUE(view.WaitUntil([&] {
        std::lock_guard lock(resultsMutex);
        return snapshots >= 3;
    }));
    hub.ClearRestartPending();
    hub.Command(OSC_CMD_STOP);
    EXPECT_TRUE(view.WaitCount(MSG_CAT_UI, MSG_ALL_STOPPED, 1));
    // The stopped message alone is not taken as the end: the hub's own state must also say stopped
    // before anyone is unsubscribed.
    while (!hub.IsStopped())
        std::this_thread::yield();
    // The subscribers are locals destroyed before the hub, which was declared first, so the hub
    // must let go of their pointers here.
    for (CSubscriber* s : std::initializer_list<CSubscriber*>{&acquisition, &decoding, &view})
        hub.Unsubscribe(s, true);
    std::lock_guard lock(resultsMutex);
    return latest;
}

// Sets the text as a user would and then sends the named event, such as "return" or "killfocus",
// to the dialog. With a null event this helper sends nothing further. The edit name must exist in
// the dialog, as the found pointer is used unchecked.
void Type(CSerialDecodeDlg& dlg, const wchar_t* edit, const wchar_t* text, const wchar_t* event)
{
    auto* e = dlg.FindControlAs<CEditUI>(edit);
    e->UserSetText(text);
    if (event)
        dlg.GetPaintManager().SendNotify(e, event);
}

}  // namespace

TEST(DecodeEndToEnd, SpiSetUpInTheDialogListsTheInstrumentsBytes)
{
    SetWindowBackend(nullptr);
    SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
    MessageDispatcher::Instance().BindGuiThread();
    auto runner = std::make_shared<ScriptedRunner>();
    // The earlier runner is kept so that the end of the test can put it back for the tests that
    // follow.
    auto previousRunner = SetDialogRunner(runner);
    Testing::SimulatedDriver usb{50};
    ASSERT_TRUE(usb.opened);
    using Simulator::SignalKind;
    // Channel numbers count from 0, so 1, 2 and 3 are B, C and D. All three signals get the same
    // bytes because clock, data and select describe one transmission.
    usb.instrument->SetChannel(1, {SerialSignal(SignalKind::SpiClock, {0x48, 0x69}), 1.0});
    usb.instrument->SetChannel(2, {SerialSignal(SignalKind::SpiData, {0x48, 0x69}), 1.0});
    usb.instrument->SetChannel(3, {SerialSignal(SignalKind::SpiSelect, {0x48, 0x69}), 1.0});
    ScopeStateStore store;
    SetUpChannels(store, {1, 2, 3});

    // Row B: SPI with its data on C, its clock on B and its select on D (the offered sources
    // are B, C and D), thresholds at 1.65 V, MSB first.
    runner->onModal = [&](CWindowWnd& window) {
        // Clicking the advanced button further down opens a second modal window, which enters this
        // same callback while the outer call is still running. The early return keeps the settings
        // script from being played on the wrong dialog.
        if (auto* advanced = dynamic_cast<CAdvancedSetDialogBase*>(&window)) {
            advanced->FindControlAs<CComboUI>(L"comboAdSSpiBitOrder")->SelectItem(1);
            advanced->ClickControl(L"btnOK");
            return;
        }
        auto& dlg = dynamic_cast<CSerialDecodeDlg&>(window);
        dlg.FindControlAs<CComboUI>(L"comboSelectProtocolB")->SelectItem(6);
        dlg.FindControlAs<CCheckBoxUI>(L"CheckBoxDemoB")->Activate();
        // Entries count within the offered sources B, C, D, not within all channels. Entry 1 is
        // therefore C and is stored as channel 2, entry 0 is B, stored as 1, and entry 2 is D,
        // stored as 3.
        dlg.FindControlAs<CComboUI>(L"comboChnl1")->SelectItem(1);
        dlg.FindControlAs<CComboUI>(L"comboChnl2")->SelectItem(0);
        dlg.FindControlAs<CComboUI>(L"comboChnl3")->SelectItem(2);
        Type(dlg, L"EditThreshold11", L"1.65", nullptr);
        Type(dlg, L"EditThreshold21", L"1.65", L"return");
        Type(dlg, L"EditThreshold31", L"1.65", nullptr);
        // The advanced options are confirmed while the main dialog is still open, so its OK comes
        // last.
        dlg.ClickControl(L"btnAdvancedSettings");
        dlg.ClickControl(L"btnOK");
    };
    const ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    ASSERT_TRUE(RunDecodeSettingsDialog(nullptr, store, channels, store.GetSection<STORE_AUTO_RANGE>()));
    const DecodeConfigs configs = store.GetSection<STORE_DECODE_CONFIGS>();
    // Checks the stored channel numbers before any capture, so that a wrong source shows up here
    // and not as missing bytes later.
    EXPECT_EQ(configs[1].settings.spi.data.sourceChannel, 2);
    EXPECT_EQ(configs[1].settings.spi.clock.sourceChannel, 1);
    EXPECT_EQ(configs[1].settings.spi.selectSourceChannel, 3);

    const DecodeResultsSnapshot results = RunUntilDecoded(usb, store);
    auto* panel = new CSerialDecodeCtrl;
    panel->Create(nullptr, L"DUIDialogDecodeResult", WS_CHILD | WS_VISIBLE, WS_EX_WINDOWEDGE, 0, 0, 1, 1);
    // The tabs are built from the configs before results are shown in them.
    ASSERT_TRUE(panel->RefreshTabs(configs));
    ASSERT_TRUE(panel->ShowDecodeResults(results, configs));
    CListUI* list = panel->ListOfProtocol(SERIAL_PROTOCOL_SPI);
    std::string bytes;
    for (int r = 0; r < list->GetRowCount(); ++r) {
        const std::wstring cell = list->GetCellText(r, 1);
        // The comma marks the end of a row, so the search below needs two neighbouring rows that
        // each end in 4869. A search is used because other rows may stand before or after them.
        bytes += std::string(cell.begin(), cell.end()) + ",";
    }
    EXPECT_NE(bytes.find("4869,4869,"), std::string::npos) << bytes << " packets " << results->at(1).size();
    panel->DestroyWindow();
    SetDialogRunner(previousRunner);
}

TEST(DecodeEndToEnd, SettingsMadeInTheDialogDecodeTheInstrumentsUart)
{
    SetWindowBackend(nullptr);
    SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
    MessageDispatcher::Instance().BindGuiThread();
    auto runner = std::make_shared<ScriptedRunner>();
    auto previousRunner = SetDialogRunner(runner);

    Testing::SimulatedDriver usb{50};
    ASSERT_TRUE(usb.opened);
    // A and B send different bytes, so the rows listed later prove which channel's results a tab
    // shows.
    usb.instrument->SetChannel(0, {SerialSignal(Simulator::SignalKind::Uart, {0x48, 0x69}), 1.0});
    usb.instrument->SetChannel(1, {SerialSignal(Simulator::SignalKind::Uart, {0x4F, 0x4B}), 1.0});
    ScopeStateStore store;
    SetUpChannels(store, {0, 1});
    const ChannelSettings channels = store.GetSection<STORE_CHANNELS>();

    // The user: for rows A and B choose RS232/UART, tick Decode, type the bit rate and the
    // threshold, set the line idle high without inversion in the advanced dialog; then OK.
    runner->onModal = [&](CWindowWnd& window) {
        if (auto* advanced = dynamic_cast<CAdvancedSetDialogBase*>(&window)) {
            // The entry number is not the stored value: entry 1 is expected back as packetEdge 2.
            advanced->FindControlAs<CComboUI>(L"comboAdSUartPacketEdge")->SelectItem(1);  // falling
            advanced->FindControlAs<CCheckBoxUI>(L"checkBoxUartInvert")->Activate();
            advanced->ClickControl(L"btnOK");
            return;
        }
        auto& dlg = dynamic_cast<CSerialDecodeDlg&>(window);
        // The bit rate, threshold and source controls carry no row letter, so they serve whichever
        // row is current. Each row is therefore completed, advanced dialog included, before the
        // next one is begun.
        for (wchar_t r : {L'A', L'B'}) {
            dlg.FindControlAs<CComboUI>(std::wstring(L"comboSelectProtocol") + r)->SelectItem(5);
            dlg.FindControlAs<CCheckBoxUI>(std::wstring(L"CheckBoxDemo") + r)->Activate();
            // Despite its name this control is an edit, and the bit rate is followed by a focus
            // loss where the threshold is followed by the return key.
            Type(dlg, L"LabelBateInfo", L"1000000", L"killfocus");
            Type(dlg, L"EditThreshold21", L"1.65", L"return");
            // Each row decodes its own channel: A and B are the sources offered.
            dlg.FindControlAs<CComboUI>(L"comboChnl2")->SelectItem(r == L'A' ? 0 : 1);
            dlg.ClickControl(L"btnAdvancedSettings");
        }
        dlg.ClickControl(L"btnOK");
    };
    ASSERT_TRUE(RunDecodeSettingsDialog(nullptr, store, channels, store.GetSection<STORE_AUTO_RANGE>()));
    const DecodeConfigs configs = store.GetSection<STORE_DECODE_CONFIGS>();
    EXPECT_EQ(configs[1].settings.uart.bitRate, 1000000);
    EXPECT_EQ(configs[1].settings.uart.packetEdge, 2);
    EXPECT_EQ(configs[1].settings.uart.invert, 0);
    EXPECT_EQ(configs[1].settings.uart.sourceChannel, 1);
    EXPECT_FLOAT_EQ(configs[1].settings.uart.threshold1, 1.65f);

    // Wired like RunUntilDecoded, but the run is kept going here because the second tab needs
    // results that arrive after the click on it.
    COscControl hub;
    Testing::HubObserver view(hub);
    std::mutex resultsMutex;
    DecodeResultsSnapshot latest;
    int snapshots = 0;
    view.onMessage = [&](const OscMessage& m) {
        if (IsMessage(m, MSG_CAT_DECODE, MSG_DECODE_RESULTS)) {
            std::lock_guard lock(resultsMutex);
            latest = *MessagePayload<DecodeResultsSnapshot>(m);  // the view keeps the reference
            ++snapshots;
        }
    };
    CDataProcessAdapter acquisition(hub, store, &usb.holder, kEvent);
    acquisition.Device().statusWaitLimitMs = 500;
    acquisition.Device().powerStepPauseMs = 0;
    CSerialDecodeModule decoding(hub, store, kEvent);
    for (CSubscriber* s : std::initializer_list<CSubscriber*>{&acquisition, &decoding, &view})
        hub.Subscribe(s, true);
    hub.Command(OSC_CMD_START);
    ASSERT_TRUE(view.WaitUntil([&] {
        std::lock_guard lock(resultsMutex);
        return snapshots >= 3;
    }));

    auto* panel = new CSerialDecodeCtrl;
    panel->Create(nullptr, L"DUIDialogDecodeResult", WS_CHILD | WS_VISIBLE, WS_EX_WINDOWEDGE, 0, 0, 1, 1);
    ASSERT_TRUE(panel->RefreshTabs(configs));
    EXPECT_EQ(panel->GetCurrentChannel(), 1);
    CListUI* list = panel->ListOfProtocol(SERIAL_PROTOCOL_UART);
    {
        // The run is still on, so the lock keeps the callback from replacing latest while the
        // panel reads it.
        std::lock_guard lock(resultsMutex);
        ASSERT_TRUE(panel->ShowDecodeResults(latest, configs));
    }
    EXPECT_TRUE(list->IsVisible());
    // Two rounds of 4F 4B in a row are asked for, which shows that bytes follow each other without
    // a gap or a stray byte between them.
    EXPECT_NE(ListedBytes(list).find("4F4B4F4B"), std::string::npos) << ListedBytes(list) << " rows "
                                                                       << list->GetRowCount() << " A "
                                                                       << latest->at(0).size();

    // Tab A: its rows come with the next results.
    ASSERT_TRUE(panel->ClickControl(L"OPTION_CHANNEL_A"));
    // Read after the tab click, so the wait below ends only with a snapshot that came later than
    // the click. If seen is 7, the eighth is the first that will do.
    const int seen = [&] {
        std::lock_guard lock(resultsMutex);
        return snapshots;
    }();
    ASSERT_TRUE(view.WaitUntil([&] {
        std::lock_guard lock(resultsMutex);
        return snapshots > seen;
    }));
    {
        std::lock_guard lock(resultsMutex);
        ASSERT_TRUE(panel->ShowDecodeResults(latest, configs));
    }
    EXPECT_NE(ListedBytes(list).find("48694869"), std::string::npos) << ListedBytes(list);

    hub.ClearRestartPending();
    hub.Command(OSC_CMD_STOP);
    ASSERT_TRUE(view.WaitCount(MSG_CAT_UI, MSG_ALL_STOPPED, 1));
    // As in RunUntilDecoded, the hub must report itself stopped before the subscribers leave it.
    while (!hub.IsStopped())
        std::this_thread::yield();
    for (CSubscriber* s : std::initializer_list<CSubscriber*>{&acquisition, &decoding, &view})
        hub.Unsubscribe(s, true);
    panel->DestroyWindow();
    SetDialogRunner(previousRunner);
}
