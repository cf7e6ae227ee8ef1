// The decode settings dialog and its advanced option dialogs, driven through the kit without a
// GUI toolkit: rows, protocol items, the panel's fields, OK and Cancel against a store.
#include "DecodeHarness.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "decode/AdvancedSetDialogs.h"
#include "decode/DecodePanelTables.h"
#include "decode/SerialDecodeDlg.h"
#include "platform/kit/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

using namespace Tessaryn;
using namespace Kit;

namespace {

// Replaces the modal loop. RunModal calls the test's script on the dialog and returns when the
// script does, so a script has to close the dialog itself, for example by clicking a button.
// Message boxes are answered with OK and file dialogs with no choice, so no test waits for a user.
class ScriptedRunner : public IDialogRunner {
public:
    std::function<void(CWindowWnd&)> onModal;
    int modalRuns = 0;
    void RunModal(CWindowWnd& window) override
    {
        // Counted before the script runs and also when there is none, so a test can tell that no
        // dialog was opened. When a script opens another dialog, this method is entered again with
        // the same script.
        ++modalRuns;
        if (onModal)
            onModal(window);
    }
    int MessageBox(HWND, const std::wstring&, const std::wstring&, UINT) override { return IDOK; }
    std::optional<std::wstring> FileDialog(const FileDialogRequest&) override { return std::nullopt; }
};

class DecodeSettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousBackend_ = GetWindowBackend();
        SetWindowBackend(nullptr);
        SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
        MessageDispatcher::Instance().BindGuiThread();
        // Shared ownership: the fixture keeps its own pointer so that tests can set the script
        // after the runner has been installed.
        runner_ = std::make_shared<ScriptedRunner>();
        previousRunner_ = SetDialogRunner(runner_);
        // Gives all four channels the same range, so they start switched on and thresholds have a
        // known limit of 10 V. Tests that need a channel off change the codes with SetRanges.
        ChannelSettings channels = store_.GetSection<STORE_CHANNELS>();
        for (auto& c : channels)
            c.rangeCode = 16;  // ±10 V
        store_.SetSection<STORE_CHANNELS>(channels);
    }
    // The dialog is closed while the scripted runner and the null backend are still installed;
    // only then are the previous ones put back. The pointer is null in tests that never open the
    // settings dialog or that have dropped it.
    void TearDown() override
    {
        if (dlg_)
            dlg_->DestroyWindow();
        SetDialogRunner(previousRunner_);
        SetWindowBackend(previousBackend_);
        MessageDispatcher::Instance().ProcessPending();
    }
    // Reads the section, changes the range codes and writes it back, so the other channel settings
    // keep their values. In these tests 16 is a channel that is on, while 0 and 34 both count as
    // off.
    void SetRanges(std::array<int, 4> codes)
    {
        ChannelSettings channels = store_.GetSection<STORE_CHANNELS>();
        for (std::size_t i = 0; i < 4; ++i)
            channels[i].rangeCode = codes[i];
        store_.SetSection<STORE_CHANNELS>(channels);
    }
    // Changes just the protocol ids of the stored records. The channels are not enabled by this,
    // and the dialog opens on them all the same.
    void Store(std::array<int, 4> protocols)
    {
        DecodeConfigs configs = store_.GetSection<STORE_DECODE_CONFIGS>();
        for (std::size_t i = 0; i < 4; ++i)
            configs[i].protocolId = protocols[i];
        store_.SetSection<STORE_DECODE_CONFIGS>(configs);
    }
    // The main window's channels are the store's unless given.
    CSerialDecodeDlg& Open(std::optional<std::array<int, 4>> windowRanges = std::nullopt)
    {
        dlg_ = std::make_unique<CSerialDecodeDlg>(&store_);
        ChannelSettings channels = store_.GetSection<STORE_CHANNELS>();
        if (windowRanges)
            for (std::size_t i = 0; i < 4; ++i)
                channels[i].rangeCode = (*windowRanges)[i];
        dlg_->SetChannelRanges(channels, store_.GetSection<STORE_AUTO_RANGE>());
        dlg_->Create(nullptr, L"DUISerialDecode", UI_WNDSTYLE_FRAME, WS_EX_WINDOWEDGE);
        // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in
        // a function that returns a reference.
        EXPECT_TRUE(dlg_->IsLayoutLoaded());
        return *dlg_;
    }
    CControlUI* C(const std::wstring& name) { return dlg_->FindControl(name); }
    CComboUI* Combo(const std::wstring& name) { return dlg_->FindControlAs<CComboUI>(name); }
    CCheckBoxUI* Check(const std::wstring& name) { return dlg_->FindControlAs<CCheckBoxUI>(name); }
    // Sends the press to the dialog window and not to a control, so the dialog has to find the row
    // from the coordinates.
    void Press(int x, int y) { dlg_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    // Enters text as a user would and then, if `event` is given, sends that notification from the
    // edit. "return" and "killfocus" are the two ways of finishing an entry; without an event only
    // the change of text itself can store the value.
    void Type(const std::wstring& edit, const std::wstring& text, const wchar_t* event = nullptr)
    {
        auto* e = dlg_->FindControlAs<CEditUI>(edit);
        e->UserSetText(text);
        if (event)
            dlg_->GetPaintManager().SendNotify(e, event);
    }
    // The dialog's working copy, which can differ from the store until OK is clicked.
    const DecodeChannelConfig& Dialog(int ch) { return dlg_->Configs()[std::size_t(ch)]; }

    ScopeStateStore store_;
    std::unique_ptr<CSerialDecodeDlg> dlg_;
    std::shared_ptr<ScriptedRunner> runner_;
    std::shared_ptr<IDialogRunner> previousRunner_;
    IWindowBackend* previousBackend_ = nullptr;
};

}  // namespace

TEST_F(DecodeSettingsDialog, OpensOnTheFirstChannelWithAProtocol)
{
    Open();
    EXPECT_FALSE(C(L"ProtocolContainer")->IsVisible());
    EXPECT_FALSE(C(L"DisplayContainer")->IsVisible());
    dlg_->DestroyWindow();

    // Both B and C have a protocol, so the dialog opens on B, the lower index.
    Store({0, SERIAL_PROTOCOL_LIN, SERIAL_PROTOCOL_UART, 0});
    Open();
    EXPECT_EQ(dlg_->CurrentChannel(), 1);
    EXPECT_EQ(dlg_->CurrentProtocol(), SERIAL_PROTOCOL_LIN);
    EXPECT_TRUE(C(L"ProtocolContainer")->IsVisible());
    EXPECT_EQ(C(L"TextProtocolInfo")->GetText(), L"Lin - B");
    EXPECT_TRUE(C(L"LabelBateInfo")->IsVisible());
    EXPECT_EQ(C(L"LabelBateInfo")->GetText(), L"19200");
    // LIN thresholds are shown with three decimals, whereas the clamped DMX512 panel in a later
    // test shows six. The comparison is on text, so the format matters.
    EXPECT_EQ(C(L"EditThreshold21")->GetText(), L"-10.000");
    EXPECT_FALSE(C(L"comboChnl1")->IsVisible());
    EXPECT_EQ(Combo(L"comboSelectProtocolC")->GetCurSel(), 5);
    EXPECT_EQ(C(L"LabelChannelA")->GetAttribute(L"bkcolor"), L"#FFF2F0F0");  // nothing highlighted
}

TEST_F(DecodeSettingsDialog, PressInARowBandSelectsThatRowEvenWhenDisabled)
{
    SetRanges({16, 16, 16, 0});
    Store({SERIAL_PROTOCOL_UART, SERIAL_PROTOCOL_SPI, SERIAL_PROTOCOL_I2C, SERIAL_PROTOCOL_USB});
    Open();
    EXPECT_FALSE(C(L"comboSelectProtocolD")->IsEnabled());
    // The points lie on the edges of the bands: y 78 is the first line of row A and 158 the last
    // of row D, and x 377 is still inside while 378 is not. Row -1 means that the point is in no
    // band.
    const struct {
        int x, y, row;
    } presses[] = {{6, 78, 0}, {6, 77, -1}, {378, 80, -1}, {377, 99, 1}, {10, 138, 2}, {10, 158, 3}, {10, 159, -1}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.y);
        EXPECT_EQ(CSerialDecodeDlg::RowAtPoint(p.x, p.y), p.row);
        // Every round starts from row A, so a press outside the bands shows as row A still being
        // current and highlighted, not as a leftover from the press before.
        dlg_->SelectChannelRow(0, L"#FFB0C4DE");
        Press(p.x, p.y);
        const int expected = p.row < 0 ? 0 : p.row;
        EXPECT_EQ(dlg_->CurrentChannel(), expected);
        EXPECT_EQ(C(std::wstring(L"LabelChannel") + wchar_t(L'A' + expected))->GetAttribute(L"bkcolor"), L"#FFB0C4DE");
    }
    // The last press, at y 159, hits no band, so the dialog is still on row A and its UART.
    EXPECT_EQ(dlg_->CurrentProtocol(), SERIAL_PROTOCOL_UART);
}

// Protocols with no item (SD_SPI, an id from a damaged file) are kept through a row click, a
// decode toggle and OK.
TEST_F(DecodeSettingsDialog, StoredProtocolWithoutAnItemSurvives)
{
    // C is the first channel with a protocol, so the dialog opens there even though its combo has
    // no item to select.
    Store({0, 0, SERIAL_PROTOCOL_SD_SPI, 99});
    Open();
    EXPECT_EQ(Combo(L"comboSelectProtocolC")->GetCurSel(), -1);
    EXPECT_EQ(dlg_->CurrentProtocol(), SERIAL_PROTOCOL_SD_SPI);
    EXPECT_EQ(C(L"TextProtocolInfo")->GetText(), L"SD_SPI - C");
    // Id 99 has no panel, so the container is hidden; the press on row C after it has to bring the
    // SD_SPI panel back from the stored id, as the combo selection is -1.
    Press(20, 150);  // row D
    EXPECT_FALSE(C(L"ProtocolContainer")->IsVisible());
    Press(20, 125);  // row C
    EXPECT_TRUE(C(L"ProtocolContainer")->IsVisible());
    EXPECT_TRUE(C(L"CheckBoxThreshold31")->IsVisible());
    // Each click turns decoding on for its row. It must change the enabled flag alone and not
    // write a protocol derived from the empty combo selection.
    Check(L"CheckBoxDemoD")->Activate();
    Check(L"CheckBoxDemoC")->Activate();
    dlg_->ClickControl(L"btnOK");
    const DecodeConfigs stored = store_.GetSection<STORE_DECODE_CONFIGS>();
    EXPECT_EQ(stored[2].protocolId, SERIAL_PROTOCOL_SD_SPI);
    EXPECT_EQ(stored[3].protocolId, 99);
    EXPECT_EQ(stored[2].enabled, 1);
    EXPECT_EQ(stored[3].enabled, 1);
    EXPECT_EQ(dlg_->GetResult(), IDOK);
}

TEST_F(DecodeSettingsDialog, ChoosingEachItemStoresItsProtocolAndShowsItsPanel)
{
    Open();
    // Item positions and protocol ids are different numbers: item 9 stores 12 (USB) and item 10
    // stores 9 (1-Wire). Using the index as the id would pass for item 1 and fail here. `bitRate`
    // says whether the panel shows the bit rate field.
    const struct {
        int item, protocol;
        const wchar_t* caption;
        bool bitRate;
    } items[] = {{1, 1, L"Can High - C", true},  {9, 12, L"USB - C", true},     {10, 9, L"1-Wire - C", false},
                 {11, 11, L"ARINC429 - C", false}, {12, 13, L"DMX512 - C", true}, {13, 14, L"DCC - C", false}};
    for (const auto& i : items) {
        SCOPED_TRACE(i.protocol);
        Combo(L"comboSelectProtocolC")->SelectItem(i.item);
        EXPECT_EQ(Dialog(2).protocolId, i.protocol);
        // Choosing an item in a row's combo also makes that row current, here C, without a press
        // on the row.
        EXPECT_EQ(dlg_->CurrentChannel(), 2);
        EXPECT_TRUE(C(L"ProtocolContainer")->IsVisible());
        EXPECT_EQ(C(L"TextProtocolInfo")->GetText(), i.caption);
        EXPECT_EQ(C(L"LabelBateInfo")->IsVisible(), i.bitRate);
    }
    // Item 0 is "no protocol": the id becomes 0 and both panels go away.
    Combo(L"comboSelectProtocolC")->SelectItem(0);
    EXPECT_EQ(Dialog(2).protocolId, 0);
    EXPECT_FALSE(C(L"ProtocolContainer")->IsVisible());
    EXPECT_FALSE(C(L"DisplayContainer")->IsVisible());
}

TEST_F(DecodeSettingsDialog, CancelWritesNothingAndOkWritesAllFourRecords)
{
    Store({SERIAL_PROTOCOL_UART, 0, 0, 0});
    const DecodeConfigs before = store_.GetSection<STORE_DECODE_CONFIGS>();
    Open();
    // Item 3 is LIN, and the choice makes B the current row, so the threshold typed next goes into
    // B's LIN settings.
    Combo(L"comboSelectProtocolB")->SelectItem(3);
    Type(L"EditThreshold21", L"1.25", L"return");
    dlg_->ClickControl(L"btnCancel");
    EXPECT_EQ(dlg_->GetResult(), IDCANCEL);
    const DecodeConfigs unchanged = store_.GetSection<STORE_DECODE_CONFIGS>();
    // Comparing the bytes of all four records catches a change in any field, not just in the two
    // that were edited.
    EXPECT_EQ(std::memcmp(&before, &unchanged, sizeof before), 0);
    dlg_->DestroyWindow();

    // Repeats the same edits on a new dialog and ends with OK, so the button is what makes the
    // difference. The threshold is finished with "killfocus" this time, which has to store it just
    // as "return" does.
    Open();
    Combo(L"comboSelectProtocolB")->SelectItem(3);
    Type(L"EditThreshold21", L"1.25", L"killfocus");
    dlg_->ClickControl(L"btnOK");
    const DecodeConfigs after = store_.GetSection<STORE_DECODE_CONFIGS>();
    EXPECT_EQ(after[1].protocolId, SERIAL_PROTOCOL_LIN);
    EXPECT_FLOAT_EQ(after[1].settings.lin.threshold1, 1.25f);
    // A was not touched in the dialog, and writing all four records back must leave its protocol
    // as it was.
    EXPECT_EQ(after[0].protocolId, SERIAL_PROTOCOL_UART);
}

TEST_F(DecodeSettingsDialog, BitRateKeepsTheStoredValueForTextThatIsNoBitRate)
{
    Store({SERIAL_PROTOCOL_DMX512, 0, 0, 0});
    Open();
    // The cases run in order on one dialog, and each starts from the value the one before left.
    // Text that gives no usable rate puts the stored number back into the field. 99999999999 does
    // not fit 32 bits, and -1 and 0 are refused as rates. "125000x" is accepted for its leading
    // digits and its text stays as typed, so the "0" after it falls back to 125000 and no longer
    // to 250000.
    const struct {
        const wchar_t* text;
        int32_t stored;
        const wchar_t* shown;
    } cases[] = {{L"letters", 250000, L"250000"},
                 {L"99999999999", 250000, L"250000"},
                 {L"-1", 250000, L"250000"},
                 {L"125000x", 125000, L"125000x"},
                 {L"0", 125000, L"125000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Type(L"LabelBateInfo", c.text, L"killfocus");
        EXPECT_EQ(Dialog(0).settings.dmx512.bitRate, c.stored);
        EXPECT_EQ(C(L"LabelBateInfo")->GetText(), c.shown);
    }
}

TEST_F(DecodeSettingsDialog, PanelEditsReachTheCurrentProtocolsFieldsOnly)
{
    // B and D are off, one by code 0 and the other by code 34, which leaves A and C as possible
    // sources.
    SetRanges({16, 0, 16, 34});
    Store({SERIAL_PROTOCOL_SD_SPI, 0, 0, 0});
    Open();
    Type(L"EditThreshold21", L"1.5", L"return");
    EXPECT_FLOAT_EQ(Dialog(0).settings.sdSpi.clock.threshold1, 1.5f);
    // SPI and SD_SPI use the same edits on the panel but have separate records. The SPI clock
    // threshold must still have its default after the SD_SPI one was changed.
    EXPECT_FLOAT_EQ(Dialog(0).settings.spi.clock.threshold1, -5.0f);
    Type(L"EditThreshold11", L"0.75");  // stores on every change
    EXPECT_FLOAT_EQ(Dialog(0).settings.sdSpi.data.threshold1, 0.75f);

    // Only channels that are on are offered as sources; a source that is off selects the first.
    CComboUI* source = Combo(L"comboChnl2");
    ASSERT_EQ(source->GetCount(), 2);
    EXPECT_FALSE(C(L"comboSelectProtocolB")->IsEnabled());
    Combo(L"comboSelectProtocolA")->SelectItem(10);  // 1-Wire
    EXPECT_TRUE(C(L"comboChnl1")->IsVisible());
    // The combo lists only A and C, so item 1 is channel 2. Storing the item index would give 1,
    // which is B and switched off.
    Combo(L"comboChnl1")->SelectItem(1);
    EXPECT_EQ(Dialog(0).settings.oneWire.line.sourceChannel, 2);

    Combo(L"comboSelectProtocolA")->SelectItem(6);  // SPI
    // For SPI the check box does two things: it enables the threshold edit and is stored as the
    // flag for the select line.
    Check(L"CheckBoxThreshold31")->SetCheck(false);
    EXPECT_FALSE(C(L"EditThreshold31")->IsEnabled());
    EXPECT_EQ(Dialog(0).settings.spi.selectLineEnabled, 0);
    Combo(L"comboSelectProtocolA")->SelectItem(7);  // I2S: only the enabling
    EXPECT_FALSE(C(L"CheckBoxThreshold31")->IsVisible());
    // The box is hidden for I2S but can still be set from code. It then enables the edit and must
    // leave the SPI flag at the 0 stored above, since I2S does not use that field.
    Check(L"CheckBoxThreshold31")->SetCheck(true);
    EXPECT_TRUE(C(L"EditThreshold31")->IsEnabled());
    EXPECT_EQ(Dialog(0).settings.spi.selectLineEnabled, 0);

    DecodeConfigs stored = store_.GetSection<STORE_DECODE_CONFIGS>();
    stored[0].settings.spi.data.sourceChannel = 1;  // B is off
    store_.SetSection<STORE_DECODE_CONFIGS>(stored);
    dlg_->DestroyWindow();
    Open();
    EXPECT_EQ(Combo(L"comboChnl1")->GetCurSel(), 0);
}

// A line whose stored source is switched off shows the first channel that is on; the record
// must then hold that channel too, or the decoder reads a line the dialog does not show. Every
// line combo of every protocol, with A off (B shown) and with only C on (C shown), switched off
// in the main window only: the store's copy still has them on until the next start.
TEST_F(DecodeSettingsDialog, EveryLineComboStoresTheChannelItShows)
{
    // Pairs every line combo with the offset of the integer it has to write in the channel record.
    // The same combo serves many protocols at different offsets, CAN high at 8 and CAN low at 32
    // for instance, so a wrong offset would change another protocol's settings. The numbers follow
    // the layout of the record and must change with it.
    const struct {
        int protocol;
        std::vector<std::pair<const wchar_t*, int>> lines;  // combo, offset of its source field
    } protocols[] = {
        {SERIAL_PROTOCOL_CAN_HIGH, {{L"comboChnl2", 8}}},
        {SERIAL_PROTOCOL_CAN_LOW, {{L"comboChnl2", 32}}},
        {SERIAL_PROTOCOL_LIN, {{L"comboChnl2", 56}}},
        {SERIAL_PROTOCOL_FLEXRAY, {{L"comboChnl2", 92}}},
        {SERIAL_PROTOCOL_UART, {{L"comboChnl2", 120}}},
        {SERIAL_PROTOCOL_SPI, {{L"comboChnl1", 168}, {L"comboChnl2", 184}, {L"comboChnl3", 200}}},
        {SERIAL_PROTOCOL_I2S, {{L"comboChnl1", 236}, {L"comboChnl2", 252}, {L"comboChnl3", 268}}},
        {SERIAL_PROTOCOL_I2C, {{L"comboChnl1", 292}, {L"comboChnl2", 308}}},
        {SERIAL_PROTOCOL_ONE_WIRE, {{L"comboChnl1", 332}}},
        {SERIAL_PROTOCOL_SD_SPI, {{L"comboChnl1", 352}, {L"comboChnl2", 368}, {L"comboChnl3", 384}}},
        {SERIAL_PROTOCOL_ARINC429, {{L"comboChnl1", 420}}},
        {SERIAL_PROTOCOL_USB, {{L"comboChnl2", 448}, {L"comboChnl3", 464}}},
        {SERIAL_PROTOCOL_DMX512, {{L"comboChnl2", 488}}},
        {SERIAL_PROTOCOL_DCC, {{L"comboChnl1", 512}}},
    };
    // `decoded` is the channel whose record is edited, `shown` the channel each combo must fall
    // back to and `offered` the number of items. With A off, B, C and D remain and B comes first.
    // In the second setup the codes 0 and 34 are both off, so C is the sole item.
    const struct {
        std::array<int, 4> ranges;
        int decoded, shown, offered;
    } setups[] = {{{0, 16, 16, 16}, 1, 1, 3}, {{0, 34, 16, 0}, 2, 2, 1}};
    // Taken before the loops so that each protocol starts from clean records and not from what the
    // last OK wrote.
    const DecodeConfigs defaults = store_.GetSection<STORE_DECODE_CONFIGS>();
    for (const auto& setup : setups) {
        for (const auto& p : protocols) {
            SCOPED_TRACE(testing::Message() << "protocol " << p.protocol << ", shown " << setup.shown);
            DecodeConfigs configs = defaults;
            configs[std::size_t(setup.decoded)].protocolId = p.protocol;
            // Points each line at channel A, which is off in both setups, so the fallback has to
            // happen for every one of them.
            for (const auto& [combo, offset] : p.lines)
                SetConfigInt(configs[std::size_t(setup.decoded)], offset, 0);  // channel A
            store_.SetSection<STORE_DECODE_CONFIGS>(configs);
            // The ranges go to the dialog alone. In the store A still has code 16, so a dialog
            // that asked the store would keep A as the source and fail the checks below.
            Open(setup.ranges);
            for (const auto& [combo, offset] : p.lines) {
                SCOPED_TRACE(testing::Message() << "offset " << offset);
                CComboUI* c = Combo(combo);
                ASSERT_TRUE(c->IsVisible());
                ASSERT_EQ(c->GetCurSel(), 0);
                EXPECT_EQ(c->GetCount(), setup.offered);
                // Item texts are looked up by channel: B is prompt 1201 and C is 1202. This checks
                // that item 0 really names the expected channel, which its index alone does not
                // tell.
                EXPECT_EQ(c->GetItemText(0), GetResourceConfig().GetPromptText(1200 + setup.shown));
                // Nothing has been selected by hand, so the record must have been corrected while
                // the panel was being filled.
                EXPECT_EQ(ConfigInt(Dialog(setup.decoded), offset), setup.shown);
            }
            dlg_->ClickControl(L"btnOK");
            const DecodeConfigs stored = store_.GetSection<STORE_DECODE_CONFIGS>();
            for (const auto& [combo, offset] : p.lines)
                EXPECT_EQ(ConfigInt(stored[std::size_t(setup.decoded)], offset), setup.shown) << "offset " << offset;
            dlg_->DestroyWindow();
            // Drops the object as well as the window, so the next round starts without a dialog
            // and TearDown finds nothing to close after the last one.
            dlg_.reset();
        }
    }
}

// Showing the panel is enough to change the values: both thresholds lie above the 10 V limit of
// range code 16 and are brought down to it without any input.
TEST_F(DecodeSettingsDialog, ShowingAClampedPanelBringsThresholdsIntoRange)
{
    DecodeConfigs configs = store_.GetSection<STORE_DECODE_CONFIGS>();
    configs[1].protocolId = SERIAL_PROTOCOL_DMX512;
    configs[1].settings.dmx512.threshold1 = 12.0f;
    configs[1].settings.dmx512.threshold2 = 11.0f;
    store_.SetSection<STORE_DECODE_CONFIGS>(configs);
    Open();
    EXPECT_EQ(C(L"EditThreshold21")->GetText(), L"10.000000");
    EXPECT_EQ(C(L"EditThreshold22")->GetText(), L"10.000000");
    // The clamped number must reach the working record too, or the dialog would show 10 V and
    // still hold 11 V.
    EXPECT_FLOAT_EQ(Dialog(1).settings.dmx512.threshold2, 10.0f);
}

TEST_F(DecodeSettingsDialog, AdvancedButtonOpensTheProtocolsDialog)
{
    Store({SERIAL_PROTOCOL_SD_SPI, 0, 0, 0});
    Open();
    std::optional<AdvancedDialogKind> opened;
    // Notes which dialog was opened and then cancels it. The runner calls this from inside the
    // button click, so `opened` is set by the time ClickControl returns.
    runner_->onModal = [&](CWindowWnd& w) {
        if (auto* d = dynamic_cast<CAdvancedSetDialogBase*>(&w))
            opened = d->Kind();
        static_cast<CAdvancedSetDialogBase&>(w).ClickControl(L"btnCancel");
    };
    dlg_->ClickControl(L"btnAdvancedSettings");
    EXPECT_EQ(opened, AdvancedDialogKind::SdSpi);
    // The advanced dialog was cancelled, so the settings dialog must not report written options.
    EXPECT_FALSE(dlg_->AdvancedOptionsWritten());
    // With no protocol chosen there is no advanced dialog to open, so the count of modal runs has
    // to stay the same.
    Combo(L"comboSelectProtocolA")->SelectItem(0);
    const int runs = runner_->modalRuns;
    dlg_->ClickControl(L"btnAdvancedSettings");
    EXPECT_EQ(runner_->modalRuns, runs);
}

// Options saved by an advanced dialog take effect although the settings dialog is cancelled:
// the command commits on that result too.
TEST_F(DecodeSettingsDialog, AdvancedOkThenCancelStillCommits)
{
    Store({SERIAL_PROTOCOL_UART, 0, 0, 0});
    // This script runs twice, one call inside the other. The first call gets the settings dialog
    // and clicks its advanced button; that opens the UART dialog through the same runner, and the
    // inner call takes the first branch.
    runner_->onModal = [&](CWindowWnd& w) {
        if (auto* advanced = dynamic_cast<CAdvancedSetDialogBase*>(&w)) {
            // Item 3 is 7 data bits, as the list starts at 4 (item 0). The default is 8, so the
            // change can be seen.
            advanced->FindControlAs<CComboUI>(L"comboAdSUartDataBits")->SelectItem(3);
            advanced->ClickControl(L"btnOK");
        } else if (auto* settings = dynamic_cast<CSerialDecodeDlg*>(&w)) {
            settings->ClickControl(L"btnAdvancedSettings");
            // The open settings dialog must have the new option in its own copy at once. If it
            // kept the old one, a later OK would write 8 back over the stored 7.
            EXPECT_EQ(settings->Configs()[0].settings.uart.dataBits, 7);
            settings->ClickControl(L"btnCancel");
        }
    };
    // True tells the caller to commit. The settings dialog itself ends with Cancel, so the result
    // can only come from the options that the advanced dialog wrote.
    EXPECT_TRUE(RunDecodeSettingsDialog(nullptr, store_, store_.GetSection<STORE_CHANNELS>(),
                                        store_.GetSection<STORE_AUTO_RANGE>()));
    EXPECT_EQ(store_.GetSection<STORE_DECODE_CONFIGS>()[0].settings.uart.dataBits, 7);

    // Closing without a visit to the advanced dialog writes nothing, so the function returns
    // false.
    runner_->onModal = [](CWindowWnd& w) { static_cast<CSerialDecodeDlg&>(w).ClickControl(L"btnClose"); };
    EXPECT_FALSE(RunDecodeSettingsDialog(nullptr, store_, store_.GetSection<STORE_CHANNELS>(),
                                         store_.GetSection<STORE_AUTO_RANGE>()));
}

// A reader thread keeps copying the section while this thread clicks through OK. Before every OK
// all four records hold the same bit rate, so a copy with differing rates must mix two writes.
// This holds only if OK stores the four records in one step and the edits in between stay in the
// dialog's copy.
TEST_F(DecodeSettingsDialog, OkNeverTearsTheSectionForAReader)
{
    Store({SERIAL_PROTOCOL_UART, SERIAL_PROTOCOL_UART, SERIAL_PROTOCOL_UART, SERIAL_PROTOCOL_UART});
    Open();
    std::atomic<bool> stop{false};
    // Atomic because the reader increments it while the test owns it; the same goes for `stop`,
    // which ends the reader's loop.
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const DecodeConfigs c = store_.GetSection<STORE_DECODE_CONFIGS>();
            for (const auto& r : c)
                if (r.settings.uart.bitRate != c[0].settings.uart.bitRate)
                    ++torn;
        }
    });
    for (int i = 0; i < 40; ++i) {
        // A new rate in each round, 1000 to 1039, so that any two neighbouring writes can be told
        // apart.
        const std::wstring rate = std::to_wstring(1000 + i);
        for (const wchar_t* row : {L"comboSelectProtocolA", L"comboSelectProtocolB", L"comboSelectProtocolC",
                                   L"comboSelectProtocolD"}) {
            // Character 19 is the letter after "comboSelectProtocol", so A to D become rows 0 to
            // 3. The row has to be current before the rate is typed, because the edit writes to
            // the current channel.
            dlg_->SelectChannelRow(int(row[19] - L'A'), L"#FFB0C4DE");
            Type(L"LabelBateInfo", rate, L"return");
        }
        // Calls the handler directly and goes on using the same dialog in the next round. The
        // temporary notification lives until the end of this statement.
        dlg_->OnBtnOKClicked(*std::make_unique<TNotifyUI>());
    }
    stop = true;
    // The count is read only after the join, when the reader can no longer add to it, and the
    // thread must be joined before its object goes away.
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(store_.GetSection<STORE_DECODE_CONFIGS>()[3].settings.uart.bitRate, 1039);
}

// ---- advanced option dialogs

TEST_F(DecodeSettingsDialog, AdvancedDialogsWriteEachOptionAtItsOffset)
{
    struct Case {
        int protocol;
        AdvancedDialogKind kind;
        const wchar_t* control;
        int offset;
        int choice;  // item index or check state
        int stored;  // the value written
    };
    using K = AdvancedDialogKind;
    // Several protocols share one dialog but not one offset: the generic dialog writes its bit
    // order at 28 for protocol 1 and at 52 for protocol 2. For most lists the item index is the
    // stored value. Data bits are the index plus 4, so item 1 stores 5, and the edge lists store
    // 1, 2 and 0 for items 0, 1 and 2.
    const Case cases[] = {
        // Edge items: "Rising edge" stores 1, "Falling edge" 2, "Both edges" 0.
        {1, K::Generic, L"comboAdSBitOrder", 28, 0, 0},          {2, K::Generic, L"comboAdSBitOrder", 52, 0, 0},
        {9, K::Generic, L"comboAdSBitOrder", 348, 1, 1},         {12, K::Generic, L"comboAdSBitOrder", 480, 1, 1},
        {14, K::Generic, L"comboAdSBitOrder", 528, 1, 1},        {3, K::Lin, L"comboLinBitOrder", 80, 1, 1},
        {3, K::Lin, L"comboAdSLinPacketEdge", 88, 0, 1},         {3, K::Lin, L"checkBoxLinInvert", 84, 0, 0},
        {4, K::FlexRay, L"comboAdSBitOrder", 112, 0, 0},         {4, K::FlexRay, L"CheckBoxFlexrayInvert", 116, 1, 1},
        {5, K::Uart, L"comboUartBitOrder", 144, 1, 1},           {5, K::Uart, L"checkBoxUartInvert", 148, 0, 0},
        {5, K::Uart, L"comboAdSUartPacketEdge", 152, 2, 0},      {5, K::Uart, L"comboAdSUartDataBits", 156, 1, 5},
        {5, K::Uart, L"comboAdSUartParityBits", 160, 4, 4},      {5, K::Uart, L"comboAdSUartStopBits", 164, 3, 3},
        {6, K::Spi, L"comboAdSSpiBitOrder", 220, 1, 1},          {6, K::Spi, L"comboAdSSpiSimpleEdge", 224, 1, 2},
        {6, K::Spi, L"comboAdSSpiAcState", 228, 0, 0},           {6, K::Spi, L"comboAdSSpiDataBits", 232, 0, 4},
        {7, K::I2s, L"comboAdSTsBitOrder", 284, 1, 1},           {7, K::I2s, L"comboAdSSimpleEdge", 288, 2, 0},
        {8, K::I2s, L"comboAdSTsBitOrder", 324, 0, 0},           {8, K::I2s, L"comboAdSSimpleEdge", 328, 0, 1},
        {10, K::SdSpi, L"comboAdSSpicBitOrder", 404, 1, 1},      {10, K::SdSpi, L"comboAdSSpicSimpleEdge", 408, 2, 0},
        {10, K::SdSpi, L"comboAdSSpicAcState", 412, 0, 0},       {11, K::Digital, L"comboDigBitOrder", 436, 1, 1},
        {11, K::Digital, L"comboAdSDigPacketEdge", 440, 2, 0},   {13, K::Digital, L"comboDigBitOrder", 504, 1, 1},
        {13, K::Digital, L"comboAdSDigPacketEdge", 508, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Puts the store back to defaults, so an option written by an earlier case cannot make
        // this one pass.
        store_.SetSection<STORE_DECODE_CONFIGS>(DecodeConfigs{});
        DecodeChannelConfig caller;
        auto dialog = MakeAdvancedSetDialog(c.protocol, 2, &caller, &store_);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->Kind(), c.kind);
        // Cancel comes first on purpose: the records must still equal a fresh one after it, which
        // could not be checked once OK had written the option. The same dialog object is created
        // again for the second round.
        for (bool ok : {false, true}) {
            dialog->Create(nullptr, L"IDD_DECODING_AD_OPTIONS", UI_WNDSTYLE_FRAME, WS_EX_WINDOWEDGE);
            ASSERT_TRUE(dialog->IsLayoutLoaded());
            CControlUI* control = dialog->FindControl(c.control);
            ASSERT_NE(control, nullptr);
            if (auto* check = dynamic_cast<CCheckBoxUI*>(control)) {
                // Going through the opposite state first makes the second call a real change,
                // whatever the box showed before.
                check->SetCheck(c.choice == 0);
                check->SetCheck(c.choice != 0);
            } else {
                auto* combo = static_cast<CComboUI*>(control);
                ASSERT_GT(combo->GetCount(), c.choice);
                // Selects another item first for the same reason, so the choice is a change even
                // if it was already selected. For choice 0 the detour is item 1, otherwise item 0.
                combo->SelectItem(c.choice == 0 ? 1 : 0);
                combo->SelectItem(c.choice);
            }
            dialog->ClickControl(ok ? L"btnOK" : L"btnCancel");
            EXPECT_EQ(dialog->GetResult(), ok ? IDOK : IDCANCEL);
            const DecodeChannelConfig stored = store_.GetSection<STORE_DECODE_CONFIGS>()[2];
            const DecodeChannelConfig fresh;
            // The FlexRay inversion at offset 116 is read as a single byte and the other options
            // as integers. Reading it as an integer would take in the bytes next to it.
            const bool byte = c.offset == 116;
            const int storedValue = byte ? ConfigByte(stored, c.offset) : ConfigInt(stored, c.offset);
            const int callerValue = byte ? ConfigByte(caller, c.offset) : ConfigInt(caller, c.offset);
            const int freshValue = byte ? ConfigByte(fresh, c.offset) : ConfigInt(fresh, c.offset);
            // OK has to write the value to both places, the store's record for channel 2 and the
            // caller's own record. After Cancel both must still have the default.
            EXPECT_EQ(storedValue, ok ? c.stored : freshValue) << ok;
            EXPECT_EQ(callerValue, ok ? c.stored : freshValue) << ok;
            dialog->DestroyWindow();
        }
    }
    // Protocol 0 has no advanced options, so the factory returns an empty pointer.
    EXPECT_FALSE(MakeAdvancedSetDialog(0, 0, nullptr, &store_));
}

// Every packet-edge item means its label, and inversion changes only what is shown: "Hello"
// on lines that idle high and low, 8N1 and 8E1, at 9600 and 115200 baud, set up through the
// UART dialog's items and decoded with the settings it stored.
TEST_F(DecodeSettingsDialog, UartEdgeItemsMeanTheirLabelsOnLinesOfEitherPolarity)
{
    using namespace TestKit;
    const std::string hello = "Hello";
    std::string chars;
    std::string inverted;
    for (unsigned char c : hello) {
        chars += UpperHex(c, 2);
        // The complement is an int, so it has to be cut back to a byte: for 'H', 0x48 becomes
        // 0xB7, where the uncut value would carry set bits above the byte. The two expected texts
        // are 48656C6C6F and B79A939390.
        inverted += UpperHex(uint8_t(~c), 2);
    }
    // The order is that of the items in the edge combo, as the values are used directly as item
    // indices.
    enum Item { Rising, Falling, Both };
    for (const double baud : {9600.0, 115200.0}) {
        // Keeps a bit many samples wide at either speed: about 21 samples at 9600 baud and 200
        // kHz, about 17 at 115200 baud and 2 MHz.
        const double rate = baud < 10000 ? 200e3 : 2e6;
        // 0 is no parity and 1 is even. The same number sets the encoder's format and selects the
        // item in the parity combo.
        for (const int parity : {0, 1}) {
            for (const bool idleHigh : {true, false}) {
                UartFormat f{baud, 8, parity, 1, idleHigh};
                const auto samples = Render(EncodeUart(f, std::vector<uint32_t>(hello.begin(), hello.end())).line,
                                            RenderAt(rate));
                for (const Item item : {Rising, Falling, Both}) {
                    // Where the edge fits, an idle-high line shows 48656C6C6F without inversion
                    // and B79A939390 with it; an idle-low line gives the two the other way round.
                    // Whether anything decodes must not depend on the inversion.
                    for (const bool invert : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << baud << " baud, parity " << parity << ", idle "
                                                          << (idleHigh ? "high" : "low") << ", item " << int(item)
                                                          << ", invert " << invert);
                        DecodeChannelConfig caller;
                        caller.settings.uart.bitRate = int32_t(baud);
                        caller.settings.uart.threshold1 = 1.65f;
                        caller.settings.uart.invert = invert ? 0 : 1;  // the click below flips it
                        CAdvancedSetDialogUarts dialog(0, &caller, &store_);
                        dialog.Create(nullptr, L"IDD_DECODING_AD_OPTIONS", UI_WNDSTYLE_FRAME, 0);
                        dialog.FindControlAs<CComboUI>(L"comboAdSUartPacketEdge")->SelectItem(item);
                        dialog.FindControlAs<CComboUI>(L"comboAdSUartParityBits")->SelectItem(parity);
                        // Activate flips the box as a click does, which is why the record starts
                        // with the opposite value. The assertion after the dialog closes confirms
                        // that the flip was stored.
                        dialog.FindControlAs<CCheckBoxUI>(L"checkBoxUartInvert")->Activate();
                        dialog.ClickControl(L"btnOK");
                        dialog.DestroyWindow();
                        ASSERT_EQ(caller.settings.uart.invert, invert ? 1 : 0);
                        std::string shown;
                        for (const auto& [n, packet] : RunUart(samples, int32_t(rate), caller.settings.uart))
                            shown += FindField(packet, "Data bytes")->hexText;
                        // A start bit leaves the idle level, so it falls on a line that idles high
                        // and rises on one that idles low. "Falling edge" therefore fits the
                        // first, "Rising edge" the second and "Both edges" either.
                        const bool decodes = item == Both || (item == Falling) == idleHigh;
                        if (!decodes) {
                            // With the wrong edge the decoder may still start inside a character
                            // and give some bytes. The test therefore does not ask for an empty
                            // result, only that neither form of the text appears in it.
                            EXPECT_EQ(shown.find(chars), std::string::npos) << shown;
                            EXPECT_EQ(shown.find(inverted), std::string::npos) << shown;
                            continue;
                        }
                        // The bits are line levels: an idle-low line carries the character
                        // inverted, and the inversion shows it the right way up.
                        EXPECT_EQ(shown, invert == idleHigh ? inverted : chars);
                    }
                }
            }
        }
    }
}

TEST_F(DecodeSettingsDialog, AdvancedDialogShowsTheStoredOptions)
{
    DecodeChannelConfig caller;
    // Set in the caller's record and not in the store, so the checked box below shows that the
    // dialog fills its controls from the caller.
    caller.settings.uart.invert = 1;
    CAdvancedSetDialogUarts uart(0, &caller, &store_);
    uart.Create(nullptr, L"IDD_DECODING_AD_OPTIONS", UI_WNDSTYLE_FRAME, 0);
    // The reverse of the mapping used when storing: 8 data bits less 4 gives item 4.
    EXPECT_EQ(uart.FindControlAs<CComboUI>(L"comboAdSUartDataBits")->GetCurSel(), 4);  // 8 data bits
    EXPECT_EQ(uart.FindControlAs<CComboUI>(L"comboAdSUartStopBits")->GetCurSel(), 1);
    EXPECT_TRUE(uart.FindControlAs<CCheckBoxUI>(L"checkBoxUartInvert")->GetCheck());
    EXPECT_EQ(uart.FindControlAs<CComboUI>(L"comboUartBitOrder")->GetCount(), 2);
    EXPECT_EQ(uart.FindControlAs<CComboUI>(L"comboAdSUartPacketEdge")->GetCurSel(), 0);  // 1: a rising start
    uart.DestroyWindow();
    // A falling start shows as "Falling edge"; a value that is neither 1 nor 2 as "Both edges".
    for (const auto& [stored, item] : {std::pair{2, 1}, std::pair{0, 2}, std::pair{7, 2}}) {
        // Stored values and items are numbered differently, so each value is shown in a new
        // dialog: 2 must select item 1, while 0 and 7 must both select item 2.
        caller.settings.uart.packetEdge = stored;
        CAdvancedSetDialogUarts again(0, &caller, &store_);
        again.Create(nullptr, L"IDD_DECODING_AD_OPTIONS", UI_WNDSTYLE_FRAME, 0);
        EXPECT_EQ(again.FindControlAs<CComboUI>(L"comboAdSUartPacketEdge")->GetCurSel(), item) << stored;
        again.DestroyWindow();
    }

    // A shared dialog given a protocol it does not know writes nothing and stays open.
    CAdvancedSetDialogI2cs wrong(0, SERIAL_PROTOCOL_UART, &caller, &store_);
    wrong.Create(nullptr, L"IDD_DECODING_AD_OPTIONS", UI_WNDSTYLE_FRAME, 0);
    wrong.ClickControl(L"btnOK");
    // The click on OK was refused, so the window is still there and the test has to destroy it.
    EXPECT_FALSE(wrong.IsClosed());
    wrong.DestroyWindow();
}
