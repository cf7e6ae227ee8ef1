// The main window's panels on the kit without a display: channel, probe and coupling combos,
// time base, record length and trigger controls, readouts and clock of the collapsed area,
// and the user probes with the probe library dialog.
#include "core/OscControl.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "core/UserDataFolder.h"
#include "files/LibraryFiles.h"
#include "files/ProbeDialog.h"
#include "files/ProbeLibrary.h"
#include "files/ScopeConfiguration.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/TimeBasePanel.h"
#include "platform/kit/MessageDispatcher.h"
#include "tests/mainwindow/ViewDoubles.h"
#include "tests/support/PumpMessages.h"
#include "tests/support/ScriptedDialogRunner.h"
#include "views/Axis.h"

#include "core/TimeBaseTables.h"

#include <gtest/gtest.h>

#include <cwchar>

#include <chrono>
#include <filesystem>

namespace Tessaryn {
namespace {

using namespace std::chrono_literals;

using Tessaryn::Testing::PumpUntil;

// Expected texts are looked up by key in the resource configuration, so the tests hold whatever
// language or wording the prompts have.
const std::wstring& Prompt(int key) { return GetResourceConfig().GetPromptText(key); }

// Builds a probe from the few values a test cares about. The unit defaults to "V" whatever the
// kind, so an ampere probe made here still carries a volt symbol unless the caller passes another
// one.
ProbeRecord Probe(int32_t id, int32_t kind, std::wstring name, double gradient = 1.0, double offset = 0.0,
                  std::wstring unit = L"V")
{
    ProbeRecord p;
    p.id = id;
    p.kind = kind;
    p.name = std::move(name);
    p.unit = std::move(unit);
    p.gradient = gradient;
    p.offset = offset;
    return p;
}

// Each test gets a new window on view doubles, its own user data folder and reset channel and
// trigger sections. The store and the library writer outlive a test, which is why SetUp and
// TearDown have to put them in order.
class Panels : public ::testing::Test {
protected:
    // The order matters: the folder override must be in place before Open, because the window
    // loads the user's probe library while it starts, and the store sections must be reset before
    // the window can read what an earlier test left in them.
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folders.
        // An id can come round again, so a leftover folder of the same name is removed first.
        folder = std::filesystem::temp_directory_path() / ("tessaryn-panels-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        SetUserDataFolderOverride(folder);
        GetScopeStateStore().SetSection<STORE_CHANNELS>(ChannelSettings{});
        GetScopeStateStore().SetSection<STORE_TRIGGER>(TriggerRecord{});
        Testing::RegisterDoubles(factory);
        Open();
    }
    // Kept apart from SetUp so that a test can close the window and open it again on the same
    // folder, as ProbesLoadAtStartUp does.
    void Open()
    {
        window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        // A fixed area size, given before the window is created, keeps what depends on it the same
        // on every machine.
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    }
    // The window goes first, so that nothing queues further writes. Flush then finishes the
    // pending ones while the override still points to the test folder; a later write could land in
    // the real user folder or bring the deleted one back.
    void TearDown() override
    {
        window.reset();
        GetLibraryWriter().Flush();
        SetUserDataFolderOverride(std::nullopt);
        std::filesystem::remove_all(folder);
    }
    // The helpers below use the result without a check, so the name must be that of a combo in the
    // window's layout.
    Kit::CComboUI* Combo(const std::wstring& name) { return window->FindControlAs<Kit::CComboUI>(name); }
    Kit::CControlUI* Control(const std::wstring& name) { return window->FindControl(name); }
    std::wstring Image(const std::wstring& name) { return Control(name)->GetAttribute(L"normalimage"); }
    // Items that do not apply are hidden, not removed: GetCount still includes them and the
    // positions of the others do not shift. Comparing this number with GetCount therefore tells
    // whether anything is hidden.
    int VisibleItems(const std::wstring& combo)
    {
        int n = 0;
        for (int i = 0; i < Combo(combo)->GetCount(); ++i)
            n += Combo(combo)->GetItemAt(i)->IsVisible();
        return n;
    }
    // A copy of the window's own record. It can differ from StoredChannel, the copy in the shared
    // store, for instance when the coupling of a channel that is off changes.
    ChannelValueRecord Channel(int c) { return window->Channels()[std::size_t(c)]; }
    ChannelValueRecord StoredChannel(int c) { return GetScopeStateStore().GetSection<STORE_CHANNELS>()[std::size_t(c)]; }
    // Calls a handler directly, past the control and its enabled state, while ClickControl fails
    // on a disabled button. The sender is only needed by handlers that serve several controls,
    // such as the two record length step buttons.
    void Notify(void (CDuiView::*handler)(Kit::TNotifyUI&), const wchar_t* sender = nullptr)
    {
        Kit::TNotifyUI msg;
        msg.pSender = sender ? Control(sender) : nullptr;
        (window.get()->*handler)(msg);
    }
    // The button is a toggle, so the same call expands the area again; tests count their calls to
    // know which state they are in. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void Collapse() { ASSERT_TRUE(window->ClickControl(L"btnDeploy")); }

    std::filesystem::path folder;
    // The window is given a pointer to this factory, so the factory has to outlive it. Members are
    // destroyed in reverse order of declaration, which is why window stands last.
    ViewFactory factory;
    std::shared_ptr<Testing::ScriptedDialogRunner> runner = std::make_shared<Testing::ScriptedDialogRunner>();
    Testing::ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
};

// A 0 in the text or tooltip column means that the test makes no statement about it, not that the
// control has none.
TEST_F(Panels, EveryControlGetsItsTextAndTooltip)
{
    struct Case {
        const wchar_t* name;
        int text, tooltip;
    };
    const Case cases[] = {
        {L"btnMin", 0, 1000},        {L"btnClose", 0, 1003},         {L"btnFile", 1010, 0},
        {L"btnMode", 1016, 0},       {L"btnA", 0, 1200},             {L"btnD", 0, 1203},
        {L"btnT", 0, 2321},          {L"comboTime", 0, 1032},        {L"btnHand", 0, 1034},
        {L"btnUndo", 0, 1039},       {L"btnStop", 0, 1041},          {L"btnBufferFront", 0, 1046},
        {L"btnDigitalMode", 0, 1050}, {L"comboChannelC", 0, 1204},   {L"comboItemCloseB", 1205, 0},
        {L"comboItemAutoD", 1206, 0}, {L"comboModeA", 0, 1207},      {L"comboC_AC", 1208, 0},
        {L"comboD_DC", 1209, 0},     {L"comboVolageSpyB", 0, 1830},  {L"comboFFTRange", 0, 1052},
        {L"comboChannelT", 0, 1110}, {L"btnTriggerSetting", 0, 1111}, {L"comboSingleness", 1103, 0},
        {L"EditAdvanced", 1044, 0},  {L"LABELChannelDeploySet", 3000, 0}, {L"LabelPropertyTitle", 3001, 0},
        {L"TextSampleIndex", 3004, 0}, {L"TextFFTWindow", 2302, 0},  {L"TextOnTimeGate", 3007, 0},
        {L"TextChannelB", 1122, 0},  {L"TextScopeD", 3008, 0},       {L"TextChannelCCoupling", 1207, 0},
        {L"TextCatch", 3010, 0},     {L"EditTrigPercent", 0, 1051},  {L"EditSampleRateSelect", 0, 3004},
    };
    for (const Case& c : cases) {
        Kit::CControlUI* control = Control(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        if (c.text) {
            // Without this check a key missing from the resources could pass, as an empty prompt
            // would equal an empty control text.
            EXPECT_FALSE(Prompt(c.text).empty()) << c.text;
            EXPECT_EQ(control->GetText(), Prompt(c.text)) << c.name;
        }
        if (c.tooltip) {
            EXPECT_FALSE(Prompt(c.tooltip).empty()) << c.tooltip;
            EXPECT_EQ(control->GetToolTip(), Prompt(c.tooltip)) << c.name;
        }
    }
    // This label is put together from the prompt and a fixed " :", so it cannot go into the table
    // above.
    EXPECT_EQ(Control(L"TextCatchTime")->GetText(), Prompt(2319) + L" :");
    EXPECT_EQ(Control(L"EditSampleRateSelect")->GetText(), L"1 MS");
    EXPECT_FALSE(Control(L"btnAfterGlowMode")->IsVisible());
    // With no channel on and the trigger off, the trigger controls start disabled. Later tests
    // reach the trigger handlers through Notify for that reason.
    for (const wchar_t* name : {L"btnT", L"btnChannelT", L"comboTrigger", L"comboChannelT", L"btnTriggerSetting",
                                L"BtnTrigPerUp", L"EditTrigPercent"})
        EXPECT_FALSE(Control(name)->IsEnabled()) << name;
}

// Channels pair up as A with B and C with D. A single channel that is on leaves the whole time
// base list open.
TEST_F(Panels, PairOfChannelsHidesTheFastestTimeBases)
{
    // Starts on an entry that the pair will hide, so that the selection is forced to move.
    ASSERT_TRUE(Combo(L"comboTime")->SelectItem(0));
    ASSERT_TRUE(Combo(L"comboChannelA")->SelectItem(5));
    EXPECT_EQ(VisibleItems(L"comboTime"), Combo(L"comboTime")->GetCount());
    // B on while A is on: a pair. Items 0 and 1 hide and every channel moves to index 2.
    ASSERT_TRUE(window->ClickControl(L"btnB"));
    // The button turns an off channel on in automatic mode, and automatic counts as on for the
    // pair rule.
    EXPECT_EQ(Channel(1).rangeCode, RANGE_AUTO);
    EXPECT_FALSE(Combo(L"comboTime")->GetItemAt(0)->IsVisible());
    EXPECT_FALSE(Combo(L"comboTime")->GetItemAt(1)->IsVisible());
    EXPECT_EQ(Combo(L"comboTime")->GetCurSel(), 2);
    // The time base is common to the channels: C and D take index 2 as well, although they are
    // off.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(Channel(c).timeBaseIndex, 2) << c;
    // The forced selection is used up: the next choice counts again.
    ASSERT_TRUE(Combo(L"comboTime")->UserSelectItem(5));
    EXPECT_EQ(Channel(0).timeBaseIndex, 5);
    EXPECT_EQ(Control(L"TextH")->GetText(), Combo(L"comboTime")->GetItemText(5));
    // The channel bar button toggles the same record as btnB, so B goes off, the pair ends and the
    // hidden entries return.
    ASSERT_TRUE(window->ClickControl(L"btnChannelB"));  // off again through the channel bar
    EXPECT_EQ(Channel(1).rangeCode, RANGE_OFF);
    EXPECT_EQ(VisibleItems(L"comboTime"), Combo(L"comboTime")->GetCount());
}

// The list of a volt probe has 13 positions (off, automatic and eleven ranges), that of kind 8
// only 8. Choosing a probe keeps the position as far as the new list reaches.
TEST_F(Panels, AmpereProbeOnAVoltRangeMovesToItsLastRange)
{
    ASSERT_TRUE(Combo(L"comboChannelA")->SelectItem(10));
    EXPECT_EQ(Channel(0).rangeCode, 17);  // +-20V on kind 3
    // The span of +-20V is 40 V; over ten divisions that gives 4.0 V each.
    EXPECT_EQ(Control(L"TextA")->GetText(), L"4.0 V/\n div");
    EXPECT_EQ(Image(L"btnA"), L"images/a_on.png");
    EXPECT_EQ(Image(L"btnChannelA"), L"images/A1.png");
    EXPECT_EQ(Control(L"RangeStateA")->GetBkImage(), L"images/RangeState10.png");
    ASSERT_TRUE(Combo(L"comboVolageSpyA")->UserSelectItem(8));
    EXPECT_EQ(VisibleItems(L"comboChannelA"), 8);
    // Position 10 lies past the end of the ampere list, so the last one, 7, is taken, which is
    // code 41. An imported volt code takes another path and becomes automatic on an ampere probe.
    EXPECT_EQ(Combo(L"comboChannelA")->GetCurSel(), 7);
    EXPECT_EQ(Channel(0).rangeCode, 41);  // +-20A
    EXPECT_EQ(Channel(0).probeIndex, 8);
    EXPECT_EQ(StoredChannel(0).rangeCode, 41);
    EXPECT_EQ(Combo(L"comboChannelA")->GetItemText(7), ChannelRangeRow(41).label);
    EXPECT_EQ(Control(L"RangeStateA")->GetBkImage(), L"images/RangeState12.png");
    // The button toggles in amperes now.
    ASSERT_TRUE(window->ClickControl(L"btnA"));
    // Off has a code of its own in each unit: 0 in volts, 34 in amperes. Had the button written
    // the volt code, the record would no longer match the list of its probe.
    EXPECT_EQ(Channel(0).rangeCode, RANGE_OFF_AMPS);
    // The label of an off channel is a fixed text, so it reads in volts on an ampere probe too.
    EXPECT_EQ(Control(L"TextA")->GetText(), L"1V / \n div");
    EXPECT_EQ(Image(L"btnA"), L"images/a_off.png");
    EXPECT_EQ(Image(L"btnChannelA"), L"images/A2.png");
}

TEST_F(Panels, CouplingFollowsItsComboAndOnlyAnOnChannelIsStored)
{
    // The combo's order is the reverse of the stored value: item 0 stands for coupling 1 and item
    // 1 for coupling 0.
    ASSERT_TRUE(Combo(L"comboModeB")->UserSelectItem(0));
    EXPECT_EQ(Channel(1).coupling, 1);
    EXPECT_EQ(StoredChannel(1).coupling, 0);  // B is off: nothing written
    // Position 4 is a range, so B is on from here and its changes go to the store.
    ASSERT_TRUE(Combo(L"comboChannelB")->SelectItem(4));
    ASSERT_TRUE(Combo(L"comboModeB")->UserSelectItem(1));
    EXPECT_EQ(Channel(1).coupling, 0);
    EXPECT_EQ(StoredChannel(1).coupling, 0);
    // The stored 0 above is also the starting value and proves little by itself; the 1 written
    // here shows that the store follows.
    ASSERT_TRUE(Combo(L"comboModeB")->UserSelectItem(0));
    EXPECT_EQ(StoredChannel(1).coupling, 1);
}

// User probes come after the twelve built-in ones, so the first has index 12. What they offer
// depends on their base kind, not on that index.
TEST_F(Panels, UserProbesLabelRangesAndToggleByTheirBaseKind)
{
    // "Broken" has a base kind that does not exist, yet it keeps its place in the list: it is
    // index 13 and "Clamp" is 14. Three probes after twelve give the 15 items checked below.
    window->ApplyLoadedSettings({Probe(7, 3, L"Shunt", 2.0, 1.0), Probe(8, 99, L"Broken"), Probe(9, 9, L"Clamp")});
    for (const wchar_t* name : {L"comboVolageSpyA", L"comboVolageSpyB", L"comboVolageSpyC", L"comboVolageSpyD"}) {
        ASSERT_EQ(Combo(name)->GetCount(), 15) << name;
        EXPECT_EQ(Combo(name)->GetItemText(12), L"Shunt");
    }
    EXPECT_EQ(window->ProbeMap(), GetScopeStateStore().ProbeLibrary());
    ASSERT_TRUE(Combo(L"comboChannelA")->SelectItem(2));
    ASSERT_TRUE(Combo(L"comboVolageSpyA")->UserSelectItem(12));
    EXPECT_EQ(Channel(0).probeIndex, 12);
    EXPECT_EQ(Channel(0).rangeCode, 8);
    // Gradient 2 and offset 1 turn the ends of +-50mV into 2 * -0.05 + 1 = 0.9 and 2 * 0.05 + 1 =
    // 1.1. Item 1, automatic, has no limits to convert and keeps its prompt.
    EXPECT_EQ(Combo(L"comboChannelA")->GetItemText(2), L"900.0 mV...1.1 V");
    EXPECT_EQ(Combo(L"comboChannelA")->GetItemText(1), Prompt(1206));
    // The offset moves both ends alike and drops out of the scale: 0.2 V over ten divisions is 20
    // mV.
    EXPECT_EQ(Control(L"TextA")->GetText(), L"20.0 mV/\n div");
    // The record path (collapsed area): a user probe on a volt base stays in volts.
    Collapse();
    ASSERT_TRUE(window->ClickControl(L"btnChannelA"));
    EXPECT_EQ(Channel(0).rangeCode, RANGE_OFF);
    ASSERT_TRUE(window->ClickControl(L"btnChannelA"));
    EXPECT_EQ(Channel(0).rangeCode, RANGE_AUTO);
    Collapse();  // expand again
    // A probe whose base kind is no built-in kind has no ranges: choosing it changes nothing.
    const ChannelValueRecord before = Channel(3);
    // The record and the label are taken before the choice, so that the comparison covers the
    // whole record, probe index included, and not just the range.
    const std::wstring label = Control(L"TextD")->GetText();
    ASSERT_TRUE(Combo(L"comboVolageSpyD")->UserSelectItem(13));
    EXPECT_EQ(Channel(3), before);
    EXPECT_EQ(Control(L"TextD")->GetText(), label);
    EXPECT_EQ(VisibleItems(L"comboChannelD"), 13);
    // An ampere base toggles in amperes.
    ASSERT_TRUE(Combo(L"comboVolageSpyC")->UserSelectItem(14));
    EXPECT_EQ(Channel(2).probeIndex, 14);
    // Kind 9 measures amperes with a shorter list than kind 8: seven entries against eight.
    EXPECT_EQ(VisibleItems(L"comboChannelC"), 7);
    Collapse();
    ASSERT_TRUE(window->ClickControl(L"btnChannelC"));
    // C was never switched on in this test, so the click turns it on, and it must do so with the
    // ampere code for automatic.
    EXPECT_EQ(Channel(2).rangeCode, RANGE_AUTO_AMPS);
}

// A file can name a code that the probe's list does not hold. The smallest range that reaches the
// code's limit takes its place, and the record keeps the mapped code, so that combo and record
// agree.
TEST_F(Panels, ImportedCodesOutsideTheProbesListMapInsideIt)
{
    struct Case {
        int channel, code, probe;
        int position, stored;
    };
    const Case cases[] = {
        {2, 14, 3, 8, 15},   // +-4V on kind 3: +-5V
        {1, 12, 8, 1, 35},   // a volt code on an ampere probe: automatic
        {3, 18, 3, 11, 19},  // +-40V: +-50V
        {0, 17, 3, 10, 17},  // in the list: as it is
    };
    for (const Case& c : cases) {
        // The arguments are channel, time base, range code, probe and coupling.
        window->ApplyImportedChannel(c.channel, 9, c.code, c.probe, 0);
        // Control names end in the channel's letter: channel 2 gives 'A' + 2, so "comboChannelC".
        const std::wstring ranges = std::wstring(L"comboChannel") + wchar_t(L'A' + c.channel);
        EXPECT_EQ(Combo(ranges)->GetCurSel(), c.position) << c.code;
        EXPECT_EQ(Channel(c.channel).rangeCode, c.stored) << c.code;
        EXPECT_EQ(Channel(c.channel).probeIndex, c.probe) << c.code;
        EXPECT_EQ(Channel(c.channel).timeBaseIndex, 9) << c.code;
        // Coupling 0 came in with the import and sits at position 1 of the combo.
        EXPECT_EQ(Combo(std::wstring(L"comboMode") + wchar_t(L'A' + c.channel))->GetCurSel(), 1) << c.code;
    }
}

TEST_F(Panels, RecordLengthRefusalsAndSteppingFromATypedLength)
{
    Kit::CControlUI* edit = Control(L"EditSampleRateSelect");
    edit->SetText(L"1500 ks");
    Notify(&CDuiView::OnEditSampleRateSelectKillFocus);
    // A length need not be in the list. It is kept as a whole count and a unit, so 1500 KS stays
    // as it is, since 1.5 MS could not be held.
    EXPECT_EQ(window->CurrentRecordLength(), (RecordLength{1500, L"KS"}));
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_RECORD_LENGTH>(), (RecordLength{1500, L"KS"}));
    // A refused text leaves both the window's length and the stored one alone and puts the length
    // in use back into the box. "11 MS" reads well but exceeds the maximum of 10 MS.
    for (const wchar_t* refused : {L"-5 MS", L"999 GS", L"abc", L"11 MS"}) {
        edit->SetText(refused);
        Notify(&CDuiView::OnEditSampleRateSelectKillFocus);
        EXPECT_EQ(edit->GetText(), L"1500 KS") << refused;
        EXPECT_EQ(window->CurrentRecordLength(), (RecordLength{1500, L"KS"})) << refused;
        EXPECT_EQ(GetScopeStateStore().GetSection<STORE_RECORD_LENGTH>(), (RecordLength{1500, L"KS"})) << refused;
    }
    edit->SetText(L"1500 KS");
    // A step from a length outside the list goes to the nearest entry in that direction: down from
    // 1500 KS is 1 MS, up would be 2 MS.
    Notify(&CDuiView::OnBtnSampleRateSelectClicked, L"ButSampleRateSelectDown");
    EXPECT_EQ(edit->GetText(), L"1 MS");
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_RECORD_LENGTH>(), (RecordLength{1, L"MS"}));
    edit->SetText(L"50 S");
    // The handler reads the box itself, so the 50 S counts although no focus change applied it. It
    // is the first entry: the length stays and the down button is disabled until a step up.
    Notify(&CDuiView::OnBtnSampleRateSelectClicked, L"ButSampleRateSelectDown");
    EXPECT_EQ(edit->GetText(), L"50 S");
    EXPECT_FALSE(Control(L"ButSampleRateSelectDown")->IsEnabled());
    Notify(&CDuiView::OnBtnSampleRateSelectClicked, L"ButSampleRateSelectUp");
    EXPECT_EQ(edit->GetText(), L"60 S");
    EXPECT_TRUE(Control(L"ButSampleRateSelectDown")->IsEnabled());
    // Emptying the box is not a refusal. It selects the default entry, 1 MS, and does not bring
    // back the 60 S that stood there.
    edit->SetText(L"");
    Notify(&CDuiView::OnEditSampleRateSelectKillFocus);
    EXPECT_EQ(edit->GetText(), L"1 MS");
    EXPECT_EQ(window->CurrentRecordLength(), (RecordLength{1, L"MS"}));
}

// Enter and leaving the box both apply what was typed: the box shows it as the list writes it and
// the store (which the next capture reads) holds the same length; a text that cannot be read
// brings the length in use back and tells the user.
TEST_F(Panels, RecordLengthTypedTextAppliesOnEnterAndOnLeavingTheBox)
{
    Kit::CControlUI* edit = Control(L"EditSampleRateSelect");
    struct Case {
        const wchar_t* typed;
        const wchar_t* event;  // "return" or "killfocus"
        const wchar_t* shown;
        RecordLength stored;
        bool told;
    };
    // Empty and refused texts both end on 1 MS here, the first as the default, the others as the
    // length in use. The last column separates them: only a refusal brings a message.
    const Case cases[] = {
        {L"600 KS", L"return", L"600 KS", {600, L"KS"}, false},
        {L"600K", L"return", L"600 KS", {600, L"KS"}, false},
        {L"600K", L"killfocus", L"600 KS", {600, L"KS"}, false},
        {L"600 k", L"return", L"600 KS", {600, L"KS"}, false},
        {L"2M", L"killfocus", L"2 MS", {2, L"MS"}, false},
        {L"2 ms", L"return", L"2 MS", {2, L"MS"}, false},
        {L"50000", L"return", L"50 KS", {50, L"KS"}, false},
        {L"", L"killfocus", L"1 MS", {1, L"MS"}, false},
        {L"600 KB", L"return", L"1 MS", {1, L"MS"}, true},
        {L"abc", L"killfocus", L"1 MS", {1, L"MS"}, true},
        {L"20 MS", L"return", L"1 MS", {1, L"MS"}, true},
    };
    for (const Case& c : cases) {
        // Copying character by character narrows the wide text for the failure message, which is
        // enough because the table holds plain ASCII.
        const std::string label = std::string(c.typed, c.typed + wcslen(c.typed)) + " / " +
                                  std::string(c.event, c.event + wcslen(c.event));
        // Every case starts from 1 MS.
        edit->SetText(L"1 MS");
        Notify(&CDuiView::OnEditSampleRateSelectKillFocus);
        ASSERT_EQ(window->CurrentRecordLength(), (RecordLength{1, L"MS"}));
        // Counted after the reset to 1 MS, so that only messages caused by this case are compared.
        const std::size_t messages = runner->Messages().size();

        edit->SetText(c.typed);
        // Sent by event name through the paint manager, so the route from "return" or "killfocus"
        // to the handler is tested too; Notify would skip it.
        window->GetPaintManager().SendNotify(edit, c.event);
        EXPECT_EQ(edit->GetText(), c.shown) << label;
        EXPECT_EQ(window->CurrentRecordLength(), c.stored) << label;
        EXPECT_EQ(GetScopeStateStore().GetSection<STORE_RECORD_LENGTH>(), c.stored) << label;
        ASSERT_EQ(runner->Messages().size(), messages + (c.told ? 1 : 0)) << label;
        if (c.told)
            EXPECT_EQ(runner->Messages().back(), Prompt(kTextRecordLengthUnreadable)) << label;
    }
    // The step buttons go on from the applied length: 600K, then "-", is 500 KS.
    edit->SetText(L"600K");
    window->GetPaintManager().SendNotify(edit, L"return");
    Notify(&CDuiView::OnBtnSampleRateSelectClicked, L"ButSampleRateSelectDown");
    EXPECT_EQ(edit->GetText(), L"500 KS");
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_RECORD_LENGTH>(), (RecordLength{500, L"KS"}));
}

// The frequency mode's span sets its capture: its record-length box stays shut through a start
// (which enabled it in every mode) and an opened file, and the scope's length stays as it was.
TEST_F(Panels, RecordLengthIsSetOnlyInTheModesThatTakeIt)
{
    // SetUp does not reset the record length, so the value is read here and not assumed.
    const RecordLength before = GetScopeStateStore().GetSection<STORE_RECORD_LENGTH>();
    // Frequency mode is entered twice, once from scope and once from digital mode, so the box has
    // to shut again after it was open.
    const struct {
        const wchar_t* button;
        int mode;
    } steps[] = {{L"btnfrequencyMode", MODE_FREQUENCY}, {L"btnDigitalMode", MODE_DIGITAL},
                 {L"btnfrequencyMode", MODE_FREQUENCY}, {L"btnScopeMode", MODE_SCOPE}};
    for (const auto& step : steps) {
        ASSERT_TRUE(window->ClickControl(step.button)) << step.button;
        ASSERT_EQ(window->DisplayModeValue(), step.mode);
        const bool takes = step.mode != MODE_FREQUENCY;
        const auto expectState = [&](const char* after) {
            for (const wchar_t* name : {L"EditSampleRateSelect", L"ButSampleRateSelectUp", L"ButSampleRateSelectDown"})
                EXPECT_EQ(Control(name)->IsEnabled(), takes) << step.button << " after " << after;
        };
        expectState("the mode change");
        ASSERT_TRUE(window->ClickControl(L"btnStop"));
        ASSERT_TRUE(window->ClickControl(L"btnStart"));  // no device: the connection is cancelled
        expectState("stop and start");
        // Saving the layout and restoring it at once takes the path of an opened file without
        // needing one.
        ViewLayoutRecord layout;
        window->SaveLayoutRecord(layout);
        ASSERT_TRUE(window->RestoreLayoutRecord(layout));
        expectState("an opened file");
        if (!takes) {
            // The disabled button already refuses the click. The direct call after it checks that
            // the handler itself also leaves the stored length alone in this mode.
            EXPECT_FALSE(window->ClickControl(L"ButSampleRateSelectUp"));
            Notify(&CDuiView::OnBtnSampleRateSelectClicked, L"ButSampleRateSelectUp");
            EXPECT_EQ(GetScopeStateStore().GetSection<STORE_RECORD_LENGTH>(), before);
        }
    }
}

// Switching the trigger moves comboTrigger, and the combo has a handler that sets the sweep mode
// in turn. One click must still end in one settled state. The channel layout has to be tested
// first, because the shrinking is not undone inside the loop.
TEST_F(Panels, TriggerOnAndOffEndAfterOneRoundWithEitherLayout)
{
    for (bool channelLayout : {true, false}) {
        SCOPED_TRACE(channelLayout ? "channel layout" : "property layout");
        if (!channelLayout) {
            ASSERT_TRUE(window->ClickControl(L"btnShrink"));
        }
        // No channel is on and btnT is therefore disabled, so the handler is called directly.
        Notify(&CDuiView::OnBtnTriggerClicked);
        TriggerRecord t = window->Trigger();
        EXPECT_TRUE(window->TriggerOn());
        EXPECT_NE(t.sweepMode, SWEEP_OFF);
        EXPECT_EQ(t.kind, TRIG_EDGE);
        EXPECT_EQ(GetScopeStateStore().GetSection<STORE_TRIGGER>().sweepMode, t.sweepMode);
        // Only the channel layout moves the sweep combo when the trigger goes on; with the
        // property layout it stays at 0, though the trigger is on either way.
        EXPECT_EQ(Combo(L"comboTrigger")->GetCurSel(), channelLayout ? 1 : 0);
        EXPECT_EQ(Image(L"btnT"), L"images/t_on.png");
        EXPECT_EQ(Image(L"btnChannelT"), L"images/T1.png");
        EXPECT_TRUE(Control(L"EditTrigPercent")->IsEnabled());
        Notify(&CDuiView::OnBtnTriggerClicked);
        EXPECT_FALSE(window->TriggerOn());
        EXPECT_EQ(window->Trigger().sweepMode, SWEEP_OFF);
        EXPECT_EQ(Combo(L"comboTrigger")->GetCurSel(), 0);
        EXPECT_EQ(Image(L"btnT"), L"images/t_off.png");
        EXPECT_EQ(Image(L"btnChannelT"), L"images/T2.png");
        EXPECT_FALSE(Control(L"BtnTrigPerDown")->IsEnabled());
    }
    // Shrunk, the panel keeps a column of its own for "<" beside the views.
    EXPECT_EQ(Control(L"rightPanel")->GetFixedWidth(), kShrunkPanelWidth);
    // The loop ended in the property layout, so the panel is still shrunk here and offers the
    // button that brings it back.
    EXPECT_TRUE(Control(L"btnExpand")->IsVisible());
    EXPECT_EQ(Control(L"btnExpand")->GetToolTip(), Prompt(3001));
    ASSERT_TRUE(window->ClickControl(L"btnExpand"));
    EXPECT_TRUE(window->ChannelLayoutShown());
    EXPECT_EQ(Control(L"rightPanel")->GetFixedWidth(), kRightPanelWidth);
}

TEST_F(Panels, SweepComboSourceComboAndPosition)
{
    // An unset kind gets the edge kind, direction 0 and the middle position.
    ASSERT_TRUE(Combo(L"comboTrigger")->UserSelectItem(2));
    TriggerRecord t = window->Trigger();
    // Positions of this combo are sweep modes as they stand: item 2 is mode 2, and item 0 is off,
    // which disables the position buttons again.
    EXPECT_EQ(t.sweepMode, 2);
    EXPECT_EQ(t.kind, TRIG_EDGE);
    EXPECT_EQ(t.direction, 0);
    EXPECT_EQ(t.position, 0.5f);
    ASSERT_TRUE(Combo(L"comboTrigger")->UserSelectItem(0));
    EXPECT_EQ(window->Trigger().sweepMode, 0);
    EXPECT_FALSE(Control(L"BtnTrigPerUp")->IsEnabled());

    Control(L"EditTrigPercent")->SetText(L"150");
    Notify(&CDuiView::OnEditTrigPercentChange);
    // Percentages are limited to 0 to 100 and then written back in full form, so 150 becomes
    // position 1.0 and the text "100.00%".
    EXPECT_EQ(window->Trigger().position, 1.0f);
    EXPECT_EQ(Control(L"EditTrigPercent")->GetText(), L"100.00%");
    Notify(&CDuiView::OnBtnTrigPerDownClicked);
    // A step is a tenth of the record, so 1.0 goes to 0.9. The comparison allows a small
    // difference because 0.1 has no exact float value.
    EXPECT_NEAR(GetScopeStateStore().GetSection<STORE_TRIGGER>().position, 0.9f, 1e-6f);

    // The source combo offers the channels that are on; a source that goes off moves on.
    ASSERT_TRUE(Combo(L"comboChannelB")->SelectItem(4));
    ASSERT_TRUE(Combo(L"comboChannelC")->SelectItem(4));
    ASSERT_TRUE(Combo(L"comboChannelA")->SelectItem(0));
    EXPECT_FALSE(Combo(L"comboChannelT")->GetItemAt(0)->IsVisible());
    EXPECT_TRUE(Combo(L"comboChannelT")->GetItemAt(2)->IsVisible());
    // With A off, the source falls to the first channel that is on, B. The user may then still
    // choose C, and that choice goes to the store.
    EXPECT_EQ(window->Trigger().source, 1);
    ASSERT_TRUE(Combo(L"comboChannelT")->UserSelectItem(2));
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_TRIGGER>().source, 2);
}

TEST_F(Panels, CollapsedAreaShowsReadoutsAndOneJoinedClock)
{
    std::tm fixed{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 5 January 2026.
    fixed.tm_year = 126;
    fixed.tm_mon = 0;
    fixed.tm_mday = 5;
    fixed.tm_hour = 7;
    fixed.tm_min = 3;
    fixed.tm_sec = 9;
    // The time source is set before the first collapse starts the clock, so that no tick can show
    // the real time.
    window->Clock().SetTimeSource([fixed] { return fixed; });
    ASSERT_TRUE(Combo(L"comboChannelA")->SelectItem(2));
    ASSERT_TRUE(Combo(L"comboModeA")->SelectItem(0));
    FftSettings fft;
    fft.points = 1 << 30;  // halves down to the screen's points
    window->ApplyImportedOptions(fft, DigitalOptions{});
    Collapse();
    EXPECT_TRUE(window->AreaCollapsed());
    EXPECT_FALSE(Control(L"vChannelParamSetingArea")->IsVisible());
    EXPECT_EQ(Image(L"btnDeploy"), L"Pop/DeployDown.png");
    EXPECT_TRUE(window->Clock().Running());
    // The clock ticks on a thread of its own, so messages are pumped until its text arrives in the
    // control.
    ASSERT_TRUE(PumpUntil([&] { return Control(L"TextCatchTimeData")->GetText() == L"07:03:09"; }));
    EXPECT_EQ(Control(L"TextCatchData")->GetText(), L"2026/01/05");
    // Only a channel that is on gets its group of figures: A was given a range above, B was not.
    EXPECT_TRUE(Control(L"VChannelAData")->IsVisible());
    EXPECT_FALSE(Control(L"VChannelBData")->IsVisible());
    EXPECT_EQ(Control(L"TextScopeAData")->GetText(), ChannelRangeRow(8).label);
    EXPECT_EQ(Control(L"TextChannelACouplingData")->GetText(), Prompt(1208));
    EXPECT_EQ(Control(L"TextChannelAData")->GetText(), Prompt(1200));
    EXPECT_FALSE(Control(L"TextSampleIndexData")->GetText().empty());
    EXPECT_NE(Control(L"TextBinWidthData")->GetText(), L"--");
    // Expand, collapse and expand at once: one thread at a time, joined on every expand.
    Collapse();
    EXPECT_FALSE(window->Clock().Running());
    // Three toggles from the expanded state go collapsed, expanded, collapsed, so the clock must
    // run at the end; a fourth one stops it.
    Collapse();
    Collapse();
    Collapse();
    EXPECT_TRUE(window->Clock().Running());
    Collapse();
    EXPECT_FALSE(window->Clock().Running());
    EXPECT_FALSE(Control(L"VCatchData")->IsVisible());
    EXPECT_TRUE(Control(L"vChannelParamSetingArea")->IsVisible());
}

// Zero FFT points leave nothing to divide by, so bin width and gate show dashes in place of a
// figure.
TEST_F(Panels, ReadoutsWithoutAFigureShowDashes)
{
    FftSettings fft;
    fft.points = 0;
    window->ApplyImportedOptions(fft, DigitalOptions{});
    Collapse();
    EXPECT_EQ(Control(L"TextBinWidthData")->GetText(), L"--");
    EXPECT_EQ(Control(L"TextOnTimeGateData")->GetText(), L"--");
    // Expands the area again, which stops the clock before the test ends.
    Collapse();
}

TEST_F(Panels, ProbesLoadedFromAWaveFileReplaceTheUserItems)
{
    window->ApplyLoadedSettings({Probe(1, 3, L"One"), Probe(2, 4, L"Two"), Probe(3, 5, L"Three")});
    // Position 14 is "Three", which disappears with the shorter list loaded below. B then falls
    // back to kind 3.
    ASSERT_TRUE(Combo(L"comboVolageSpyB")->SelectItem(14));
    // What the file wrote into the store stays, whatever the combos' handlers do meanwhile.
    ChannelSettings kept{};
    // These values differ from the window's own records, so a combo handler that wrote to the
    // store during the load would be noticed. Probe index 14 even stays when no probe has that
    // index any more.
    kept[2].rangeCode = 17;
    kept[1].probeIndex = 14;
    GetScopeStateStore().SetSection<STORE_CHANNELS>(kept);
    window->ApplyLoadedSettings({Probe(5, 3, L"P"), Probe(6, 8, L"Q")});
    for (const wchar_t* name : {L"comboVolageSpyA", L"comboVolageSpyB", L"comboVolageSpyC", L"comboVolageSpyD"})
        EXPECT_EQ(Combo(name)->GetCount(), 14) << name;
    EXPECT_EQ(Combo(L"comboVolageSpyB")->GetCurSel(), 3);
    const ProbeRangeMap map = window->ProbeMap();
    ASSERT_EQ(map.size(), 2u);
    // Indices are given anew from 12 in list order, whatever ids the probes have: 5 and 6 become
    // 12 and 13.
    EXPECT_EQ(map.begin()->first, 12);
    EXPECT_EQ(map.rbegin()->first, 13);
    EXPECT_EQ(map, GetScopeStateStore().ProbeLibrary());
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_CHANNELS>(), kept);  // the file's sections stay
    // The scope mode sets a record length after an opened file as before it.
    EXPECT_TRUE(Control(L"EditSampleRateSelect")->IsEnabled());
}

TEST_F(Panels, ProbesLoadAtStartUp)
{
    ASSERT_TRUE(SaveCustomProbes({Probe(40, 3, L"Stored"), Probe(41, 8, L"Clamp")}));
    // Closes the first window before the second is built. Open alone would create the new one
    // while the old one still existed.
    window.reset();
    Open();
    EXPECT_EQ(window->UserProbes().size(), 2u);
    EXPECT_EQ(Combo(L"comboVolageSpyC")->GetCount(), 14);
    EXPECT_EQ(Combo(L"comboVolageSpyC")->GetItemText(13), L"Clamp");
    EXPECT_EQ(GetScopeStateStore().ProbeLibrary(), window->ProbeMap());
}

// The records are written straight into the store behind the window's back; only the restore can
// bring the controls to them.
TEST_F(Panels, RestoredLayoutBringsTheControlsToTheRestoredRecords)
{
    ViewLayoutRecord layout;
    window->SaveLayoutRecord(layout);
    ChannelSettings channels{};
    channels[0].rangeCode = 40;  // +-10A
    channels[0].probeIndex = 8;
    channels[0].coupling = 1;
    channels[0].timeBaseIndex = 9;
    channels[3].rangeCode = 14;  // +-4V: in no list, shown as +-5V
    GetScopeStateStore().SetSection<STORE_CHANNELS>(channels);
    GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(RecordLength{3, L"KS"});
    ASSERT_TRUE(window->RestoreLayoutRecord(layout));
    EXPECT_EQ(Combo(L"comboVolageSpyA")->GetCurSel(), 8);
    EXPECT_EQ(VisibleItems(L"comboChannelA"), 8);
    // In the ampere list +-10A, code 40, stands at position 6, one before the last. Its 20 A over
    // ten divisions give the 2.0 A of the label.
    EXPECT_EQ(Combo(L"comboChannelA")->GetCurSel(), 6);
    EXPECT_EQ(Combo(L"comboModeA")->GetCurSel(), 0);
    EXPECT_EQ(Combo(L"comboChannelD")->GetCurSel(), 8);
    EXPECT_EQ(Combo(L"comboTime")->GetCurSel(), 9);
    EXPECT_EQ(Control(L"EditSampleRateSelect")->GetText(), L"3 KS");
    EXPECT_EQ(Control(L"TextA")->GetText(), L"2.0 A/\n div");
}

// An opened file brings its automatic ranges with it: each channel's label shows the range its
// axis is drawn on, also where the range combo already stood at the restored position; a
// settings file's channels show the same, through the combos or straight into the records.
TEST_F(Panels, OpenedAndImportedChannelsShowTheRangesOfTheirAxes)
{
    ASSERT_TRUE(Combo(L"comboChannelA")->SelectItem(1));  // automatic, before any range was chosen
    ViewLayoutRecord layout;
    window->SaveLayoutRecord(layout);
    ChannelSettings channels{};
    channels[0].rangeCode = RANGE_AUTO;
    channels[1].rangeCode = 16;  // +-10V
    channels[1].probeIndex = 4;  // x10
    channels[2].rangeCode = RANGE_AUTO;
    channels[2].probeIndex = 4;
    // Channels A and C are automatic, so their codes name no range. The range in use comes from
    // these results: +-2V is 4 V over ten divisions, hence 400.0 mV.
    AutoRangeResults chosen{};
    chosen[0].rangeCode = 13;  // +-2V
    chosen[2].rangeCode = 19;  // +-50V
    GetScopeStateStore().SetSection<STORE_CHANNELS>(channels);
    GetScopeStateStore().SetSection<STORE_AUTO_RANGE>(chosen);
    const std::pair<const wchar_t*, const wchar_t*> labels[] = {
        {L"TextA", L"400.0 mV/\n div"}, {L"TextB", L"2.0 V/\n div"}, {L"TextC", L"10.0 V/\n div"}, {L"TextD", L"1V / \n div"}};
    const auto expectLabels = [&](const char* after) {
        for (const auto& [label, text] : labels)
            EXPECT_EQ(Control(label)->GetText(), text) << after;
        EXPECT_EQ(Control(L"RangeStateA")->GetBkImage(), L"images/RangeState13.png") << after;
        // A new axis reads the same store as the labels. Its span of 4 V for channel A confirms
        // that the label and the drawn scale agree.
        UI::CYAxis axis(CH_A);
        axis.viewKind = VIEW_KIND_SCOPE;
        axis.RefreshScale(GetScopeStateStore());
        EXPECT_FLOAT_EQ(axis.rangeMax - axis.rangeMin, 4.0f) << "channel A's axis, " << after;
    };
    ASSERT_TRUE(window->RestoreLayoutRecord(layout));
    expectLabels("an opened file");
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_CHANNELS>(), window->Channels());

    ScopeConfiguration file;
    file.channels = channels;
    // The settings are applied first with the panel open, then collapsed. Both ways have to lead
    // to the same labels.
    for (bool collapsed : {false, true}) {
        if (collapsed)
            Collapse();
        window->ApplyImportedSettings(file);
        expectLabels(collapsed ? "a settings file, collapsed" : "a settings file");
    }
}

// The message reports changed ranges without an automatic set-up behind it. The label follows the
// chosen range, +-50V or 10.0 V per division, while the range combo stays on automatic and the
// time base does not move to the 12 in the result.
TEST_F(Panels, AutomaticSetUpResultsReachTheControls)
{
    ASSERT_TRUE(Combo(L"comboChannelA")->SelectItem(1));  // automatic
    AutoRangeResults results{};
    results[0] = AutoRangeResult{19, 12, 3, 1, {}};      // +-50V, time base 12, chosen
    GetScopeStateStore().SetSection<STORE_AUTO_RANGE>(results);
    ChannelSettings channels = window->Channels();
    GetScopeStateStore().SetSection<STORE_CHANNELS>(channels);
    const OscMessage changed = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED);
    window->OnMessage(&changed);  // not after an automatic set-up: labels only
    // The result of the wait is not used: if time runs out, the comparison that follows fails and
    // shows the text that was there.
    PumpUntil([&] { return Control(L"TextA")->GetText() == L"10.0 V/\n div"; }, 2s);
    EXPECT_EQ(Control(L"TextA")->GetText(), L"10.0 V/\n div");
    EXPECT_EQ(Combo(L"comboChannelA")->GetCurSel(), 1);
    EXPECT_EQ(Combo(L"comboTime")->GetCurSel(), 14);
}

// The pair rule applies to spans as it does to time bases: entry 0 is hidden and the selection
// moves from it to entry 1. The span combo takes the place of the time base combo in this mode.
TEST_F(Panels, PairInFrequencyModeHidesTheWidestSpan)
{
    ASSERT_TRUE(Combo(L"comboChannelA")->SelectItem(5));
    ASSERT_TRUE(Combo(L"comboChannelB")->SelectItem(5));
    FftSettings fft;
    fft.rangeIndex = 0;
    window->ApplyImportedOptions(fft, DigitalOptions{});
    ASSERT_TRUE(window->ClickControl(L"btnfrequencyMode"));  // no device: the connection is cancelled
    ASSERT_EQ(window->DisplayModeValue(), MODE_FREQUENCY);
    EXPECT_TRUE(Control(L"comboFFTRange")->IsVisible());
    EXPECT_FALSE(Control(L"comboTime")->IsVisible());
    EXPECT_FALSE(Combo(L"comboFFTRange")->GetItemAt(0)->IsVisible());
    EXPECT_EQ(Combo(L"comboFFTRange")->GetCurSel(), 1);
}

// The span box offers the spans the frequency axis shows, from the same table.
TEST_F(Panels, SpanChoicesAreTheFrequencyAxisSpans)
{
    auto* spans = Combo(L"comboFFTRange");
    ASSERT_EQ(spans->GetCount(), kFftRangeCount);
    for (int i = 0; i < kFftRangeCount; ++i)
        EXPECT_EQ(spans->GetItemText(i), FftSpanText(i)) << i;
    // The loop compares the combo with the table; these two fixed texts also catch a change in the
    // table itself.
    EXPECT_EQ(spans->GetItemText(3), L"2 MHz");
    EXPECT_EQ(spans->GetItemText(10), L"10 kHz");
}

class ProbeDialogRuns : public Panels {
protected:
    // Channel A on the first "P", C on the second "P", D on "Q".
    void Arrange()
    {
        // Two probes share the name "P", so only their ids tell them apart, and the gradient of 10
        // marks the second. They are loaded into the window and not saved, so no library file
        // exists yet.
        window->ApplyLoadedSettings({Probe(1, 3, L"P"), Probe(2, 3, L"P", 10.0), Probe(3, 4, L"Q")});
        ASSERT_TRUE(Combo(L"comboVolageSpyA")->SelectItem(12));
        ASSERT_TRUE(Combo(L"comboVolageSpyC")->SelectItem(13));
        ASSERT_TRUE(Combo(L"comboVolageSpyD")->SelectItem(14));
        // C gets a range because only a channel that is on has its changes written to the store.
        ASSERT_TRUE(Combo(L"comboChannelC")->SelectItem(5));
    }
    std::filesystem::path Library() const { return folder / kProbeLibraryName; }
};

TEST_F(ProbeDialogRuns, RemovingAnEarlierProbeKeepsEveryChannelOnItsOwn)
{
    Arrange();
    // The script runs when the dialog is shown. It deletes the first "P" and confirms with OK,
    // which the window needs before it takes over the new list.
    runner->On<CProbeDialog>([](CProbeDialog& d) {
        auto* node = d.FindControlAs<Kit::CTreeNodeUI>(CProbeDialog::UserNodeName(1));
        ASSERT_NE(node, nullptr);
        node->GetTreeView()->UserClickNode(node);
        d.ClickControl(L"btnDelete");
        d.ClickControl(L"btnOK");
    });
    Notify(&CDuiView::OnMenuProbeClicked);
    ASSERT_EQ(runner->Shown<CProbeDialog>(), 1);
    ASSERT_EQ(window->UserProbes().size(), 2u);
    for (const wchar_t* name : {L"comboVolageSpyA", L"comboVolageSpyB", L"comboVolageSpyC", L"comboVolageSpyD"}) {
        ASSERT_EQ(Combo(name)->GetCount(), 14) << name;
        EXPECT_EQ(Combo(name)->GetItemText(12), L"P") << name;
        EXPECT_EQ(Combo(name)->GetItemText(13), L"Q") << name;
    }
    // A's probe was deleted, so A returns to kind 3. C and D keep their probes, whose indices fall
    // by one: 13 to 12 and 14 to 13.
    EXPECT_EQ(Channel(0).probeIndex, 3);   // its probe is gone: the default kind
    EXPECT_EQ(Channel(2).probeIndex, 12);  // the second "P", one place up
    EXPECT_EQ(Channel(3).probeIndex, 13);
    EXPECT_EQ(Combo(L"comboVolageSpyC")->GetCurSel(), 12);
    EXPECT_EQ(Combo(L"comboVolageSpyA")->GetCurSel(), 3);
    // Both probes were called "P", so the text of the combo cannot show which one stayed; the
    // gradient can.
    EXPECT_EQ(window->ProbeMap().at(12).gradient, 10.0f);
    EXPECT_EQ(window->ProbeMap(), GetScopeStateStore().ProbeLibrary());
    EXPECT_EQ(StoredChannel(2).probeIndex, 12);
    // The library is saved through a writer that may still be busy, so the test waits for it
    // before reading the file back.
    GetLibraryWriter().Flush();
    ProbeList saved;
    ASSERT_EQ(LoadCustomProbes(saved, Library()), 2u);
    EXPECT_EQ(saved, window->UserProbes());
}

TEST_F(ProbeDialogRuns, CancelAfterAWaveFileLoadWritesNothing)
{
    Arrange();
    Notify(&CDuiView::OnMenuProbeClicked);  // nobody answers: cancelled
    ASSERT_EQ(runner->Shown<CProbeDialog>(), 1);
    GetLibraryWriter().Flush();
    // The probes came from loaded settings and live only in the window. Cancelling must neither
    // save them nor drop them.
    EXPECT_FALSE(std::filesystem::exists(Library()));
    EXPECT_EQ(window->UserProbes().size(), 3u);
    EXPECT_EQ(Channel(2).probeIndex, 13);
}

} // namespace
} // namespace Tessaryn
