// The decode result window on the kit without a GUI toolkit: tabs, the shown list, the tab pass
// of new decode settings, virtual rows over a results snapshot and the panel size requests.
#include "decode/DecodeRowTable.h"
#include "decode/SerialDecodeCtrl.h"
#include "platform/kit/Window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tessaryn;
using namespace Kit;

namespace {

// Stands in for the view: records the messages the panel posts to it.
class ViewStub : public CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"ViewStub"; }
    // Keeps the message number and lParam of messages from WM_USER upwards, which is where the
    // panel's size requests lie; ordinary window messages are not recorded. Both kinds still go on
    // to the base class, so the stub behaves as a normal window.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg >= WM_USER)
            seen.push_back({msg, lParam});
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
    std::vector<std::pair<UINT, LPARAM>> seen;
};

// Sets just the two fields the tab pass depends on here and leaves the rest of the record at its
// defaults. The flag is stored as an integer, 1 or 0.
DecodeChannelConfig Config(bool enabled, int protocol)
{
    DecodeChannelConfig c;
    c.enabled = enabled ? 1 : 0;
    c.protocolId = protocol;
    return c;
}

class DecodeResultWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend is process-wide state, so the previous one is kept and put back in TearDown;
        // otherwise later tests would run without one.
        previousBackend_ = GetWindowBackend();
        SetWindowBackend(nullptr);
        SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
        MessageDispatcher::Instance().BindGuiThread();
        view_.Create(nullptr, L"view", WS_VISIBLE, 0);
        ctrl_ = new CSerialDecodeCtrl;  // owns itself once created
        ctrl_->SetParentView(view_.GetHWND());
        ctrl_->Create(view_.GetHWND(), L"DUIDialogDecodeResult", WS_CHILD | WS_VISIBLE, WS_EX_WINDOWEDGE, 0, 0, 1, 1);
        // A fatal failure here makes gtest skip the test body, so no test looks up controls in a
        // layout that did not load. TearDown still runs.
        ASSERT_TRUE(ctrl_->IsLayoutLoaded());
    }
    // Closes the child panel before its parent view, then drains the dispatcher while the null
    // backend is still set, and restores the old backend last. The panel is not deleted here
    // because it owns itself.
    void TearDown() override
    {
        ctrl_->DestroyWindow();
        view_.DestroyWindow();
        MessageDispatcher::Instance().ProcessPending();
        SetWindowBackend(previousBackend_);
    }
    // Collects the names of the visible lists in slot order. Neighbouring slots can share one
    // list, as the two CAN wires do, so a name equal to the last one added is dropped. Without
    // that, showing the CAN list would yield its name twice. A slot without a list is skipped.
    std::vector<std::wstring> VisibleLists() const
    {
        std::vector<std::wstring> names;
        for (int slot = 0; slot < 14; ++slot)
            if (CListUI* list = ctrl_->ListOfSlot(slot); list && list->IsVisible() &&
                                                          (names.empty() || names.back() != list->GetName()))
                names.push_back(list->GetName());
        return names;
    }
    // Turns a channel index into the letter that ends the control's name, so 2 finds
    // OPTION_CHANNEL_C.
    COptionUI* Tab(int c) const
    {
        return ctrl_->FindControlAs<COptionUI>(std::wstring(L"OPTION_CHANNEL_") + wchar_t(L'A' + c));
    }
    std::wstring Caption(int c) const
    {
        return ctrl_->FindControl(std::wstring(L"Label_CHANNEL_") + wchar_t(L'A' + c))->GetText();
    }

    ViewStub view_;
    CSerialDecodeCtrl* ctrl_ = nullptr;
    IWindowBackend* previousBackend_ = nullptr;
};

}  // namespace

TEST_F(DecodeResultWindow, StartsWithNothingShownAndShowsOneListPerProtocol)
{
    EXPECT_EQ(ctrl_->GetCurrentChannel(), -1);
    EXPECT_TRUE(VisibleLists().empty());
    for (int c = 0; c < 4; ++c)
        EXPECT_FALSE(ctrl_->FindControl(std::wstring(L"Container") + wchar_t(L'A' + c))->IsVisible());
    ctrl_->ShowProtocolList(2);
    EXPECT_EQ(VisibleLists(), std::vector<std::wstring>{L"SerialDecodeCan"});
    ctrl_->ShowProtocolList(14);
    EXPECT_EQ(VisibleLists(), std::vector<std::wstring>{L"SerialDecodeDCC"});
    // The protocols with a list run from 1 to 14, so 0 and 15 are the values just outside that
    // range. Each of them must hide the list left by the call before instead of keeping it.
    for (int none : {0, 15, -1}) {
        ctrl_->ShowProtocolList(none);
        EXPECT_TRUE(VisibleLists().empty()) << none;
    }
    EXPECT_EQ(DecodeTabCaption(5), L"-UART");
    EXPECT_EQ(DecodeTabCaption(15), L"");
}

TEST_F(DecodeResultWindow, TabPassMakesTheLastDecodingChannelCurrent)
{
    // A and C both decode. The pass ends on the later of them, so C (index 2) becomes current and
    // its I2C list is the one shown.
    ctrl_->RefreshTabs({Config(true, SERIAL_PROTOCOL_UART), Config(false, 0), Config(true, SERIAL_PROTOCOL_I2C),
                        Config(false, 0)});
    EXPECT_EQ(ctrl_->GetCurrentChannel(), 2);
    EXPECT_EQ(VisibleLists(), std::vector<std::wstring>{L"SerialDecodeI2C"});
    EXPECT_TRUE(Tab(0)->IsEnabled());
    EXPECT_FALSE(Tab(1)->IsEnabled());
    EXPECT_FALSE(Tab(3)->IsEnabled());
    EXPECT_EQ(Caption(0), L"-UART");
    EXPECT_EQ(Caption(1), L"");
    EXPECT_EQ(Caption(2), L"-I2C");
    // The digit in the image name marks the state: 2 for the current tab, 1 for an enabled tab
    // that is not current.
    EXPECT_EQ(Tab(2)->GetBkImage(), L"images/Decode_C2.png");
    EXPECT_EQ(Tab(0)->GetBkImage(), L"images/Decode_A1.png");
    EXPECT_FALSE(ctrl_->RefreshTabs({}));  // nothing decodes: the view hides the panel
}

// A channel that is off but set to the current tab's protocol (or the other CAN wire) leaves
// the current tab's list and rows shown.
TEST_F(DecodeResultWindow, ChannelThatIsOffKeepsTheCurrentTabsListShown)
{
    // In each pair channel A decodes the first protocol and B is off but set to the second. CAN
    // high and CAN low differ as protocols yet use the same list, so hiding the list for B would
    // also hide the one A is showing.
    const std::pair<int, int> cases[] = {{SERIAL_PROTOCOL_UART, SERIAL_PROTOCOL_UART},
                                         {SERIAL_PROTOCOL_CAN_HIGH, SERIAL_PROTOCOL_CAN_LOW}};
    for (const auto& [on, off] : cases) {
        SCOPED_TRACE(on);
        DecodeResults results;
        results[0].Add(0, {MakeDecodedField("41", "01000001", "Data bytes", ""),
                           MakeDecodedField("55", "01010101", "ID", "")});
        const auto snapshot = std::make_shared<const DecodeResults>(results);
        std::array<DecodeChannelConfig, 4> configs{Config(true, on), Config(false, off), Config(false, 0),
                                                   Config(false, 0)};
        ctrl_->RefreshTabs(configs);
        ASSERT_TRUE(ctrl_->ShowDecodeResults(snapshot, configs));
        // The rows are already filled at this point, so this second pass shows whether B's turn
        // hides the list or empties it.
        ctrl_->RefreshTabs(configs);  // the next settings change
        CListUI* list = ctrl_->ListOfProtocol(on);
        EXPECT_TRUE(list->IsVisible());
        EXPECT_EQ(list->GetRowCount(), 1);
    }
}

TEST_F(DecodeResultWindow, DisablingTheCurrentTabMovesToAnotherOrStays)
{
    ctrl_->SetChannelTabProtocol(SERIAL_PROTOCOL_SPI, 1);
    ctrl_->SelectChannelTab(1);
    // B is the sole channel with a protocol, so there is no tab to move to: the index stays at 1
    // although the tab itself is now disabled.
    ctrl_->DisableChannelTab(1, SERIAL_PROTOCOL_SPI);
    EXPECT_EQ(ctrl_->GetCurrentChannel(), 1);  // no other channel has a protocol
    EXPECT_FALSE(Tab(1)->IsEnabled());
    ctrl_->SetChannelTabProtocol(SERIAL_PROTOCOL_LIN, 3);
    ctrl_->SelectChannelTab(1);
    // Now D has LIN, so the same call moves the current channel from 1 to 3 and brings up D's
    // list.
    ctrl_->DisableChannelTab(1, SERIAL_PROTOCOL_SPI);
    EXPECT_EQ(ctrl_->GetCurrentChannel(), 3);
    EXPECT_EQ(VisibleLists(), std::vector<std::wstring>{L"SerialDecodeLin"});
    ctrl_->ShowProtocolList(SERIAL_PROTOCOL_SPI);
    ctrl_->DisableChannelTab(7, SERIAL_PROTOCOL_SPI);  // no tab: the list part still runs
    EXPECT_TRUE(VisibleLists().empty());
}

TEST_F(DecodeResultWindow, ClickingATabSwitchesListsButNotRows)
{
    DecodeResults results;
    results[0].Add(4, {MakeDecodedField("41", "01000001", "data", "")});
    results[1].Add(8, {MakeDecodedField("42", "01000010", "data", "")});
    const auto snapshot = std::make_shared<const DecodeResults>(results);
    std::array<DecodeChannelConfig, 4> configs{Config(true, SERIAL_PROTOCOL_SPI), Config(true, SERIAL_PROTOCOL_SPI),
                                               Config(false, 0), Config(true, SERIAL_PROTOCOL_USB)};
    ctrl_->RefreshTabs(configs);
    // D is the last enabled channel, so the USB tab starts out current and the click below has to
    // change both channel and list.
    EXPECT_EQ(ctrl_->GetCurrentChannel(), 3);
    // The caption label works like the tab it belongs to.
    ctrl_->ClickControl(L"Label_CHANNEL_A");
    EXPECT_EQ(ctrl_->GetCurrentChannel(), 0);
    EXPECT_EQ(VisibleLists(), std::vector<std::wstring>{L"SerialDecodeSPI"});
    // A and B use the same SPI list, so the first cell tells whose rows it holds: 4 is the packet
    // number of A's packet, 8 that of B's.
    ctrl_->ShowDecodeResults(snapshot, configs);
    CListUI* spi = ctrl_->ListOfProtocol(SERIAL_PROTOCOL_SPI);
    EXPECT_EQ(spi->GetCellText(0, 0), L"4");
    ctrl_->ClickControl(L"OPTION_CHANNEL_B");
    EXPECT_EQ(spi->GetCellText(0, 0), L"4");  // rows change with the next results only
    ctrl_->ShowDecodeResults(snapshot, configs);
    EXPECT_EQ(spi->GetCellText(0, 0), L"8");
    // The activation must be ignored, so the current channel stays at B (1) and does not become C
    // (2).
    Tab(2)->Activate();  // a disabled tab
    EXPECT_EQ(ctrl_->GetCurrentChannel(), 1);

    // With this display format B's packet gives no row, and the row filled before must go as well.
    configs[1].displayFormat = 5;
    ctrl_->ShowDecodeResults(snapshot, configs);
    EXPECT_EQ(spi->GetRowCount(), 0);
}

TEST_F(DecodeResultWindow, SelectedRowSendsItsPacketNumber)
{
    DecodeResults results;
    // Packet 0 has no fields and gets no row, so three packets make two rows. Row 1 is therefore
    // packet 23, which shows that a row index must be mapped to its packet and cannot be used as
    // the number.
    results[2].Add(0, {});
    results[2].Add(17, {MakeDecodedField("41", "01000001", "Data", "")});
    results[2].Add(23, {MakeDecodedField("42", "01000010", "Data", "")});
    std::array<DecodeChannelConfig, 4> configs{Config(false, 0), Config(false, 0),
                                               Config(true, SERIAL_PROTOCOL_ONE_WIRE), Config(false, 0)};
    ctrl_->RefreshTabs(configs);
    ctrl_->ShowDecodeResults(std::make_shared<const DecodeResults>(results), configs);
    CListUI* list = ctrl_->ListOfProtocol(SERIAL_PROTOCOL_ONE_WIRE);
    EXPECT_EQ(list->GetCount(), 0);  // no row controls
    ASSERT_EQ(list->GetRowCount(), 2);
    list->UserClickRow(1);
    EXPECT_EQ(ctrl_->GetSelectedPacket(), 23);
    EXPECT_EQ(list->GetCurSel(), 1);
    // A refill keeps the selection where the row still exists, without a new notification.
    results[2].clear();
    results[2].Add(0, {});
    // One row is left after this refill. The earlier selection, index 1, no longer has a row, so
    // the list falls back to -1.
    results[2].Add(23, {MakeDecodedField("42", "01000010", "Data", "")});
    ctrl_->ShowDecodeResults(std::make_shared<const DecodeResults>(results), configs);
    EXPECT_EQ(list->GetCurSel(), -1);
    list->SelectItem(0);
    EXPECT_EQ(ctrl_->GetSelectedPacket(), 23);
}

// Minimise and Restore take turns: clicking either hides it and shows the other.
TEST_F(DecodeResultWindow, PanelButtonsAskTheViewForSizes)
{
    ctrl_->ClickControl(L"btnDecodeListMin");
    EXPECT_FALSE(ctrl_->FindControl(L"btnDecodeListMin")->IsVisible());
    EXPECT_TRUE(ctrl_->FindControl(L"btnDecodeListRestore")->IsVisible());
    ctrl_->ClickControl(L"btnDecodeListRestore");
    EXPECT_TRUE(ctrl_->FindControl(L"btnDecodeListMin")->IsVisible());
    EXPECT_FALSE(ctrl_->FindControl(L"btnDecodeListRestore")->IsVisible());
    ctrl_->ClickControl(L"btnDecodeListMax");
    // The requests are posted, not sent, so the view has none of them until the queue is drained.
    // They then arrive in the order of the clicks.
    MessageDispatcher::Instance().ProcessPending();
    const std::vector<std::pair<UINT, LPARAM>> expected{
        {WM_PANEL_MINIMISE, 2}, {WM_PANEL_RESTORE, 2}, {WM_PANEL_MAXIMISE, 2}};
    EXPECT_EQ(view_.seen, expected);
}
