// The device selection dialog, the small dialogs, the main layout's control names and the
// pure bookkeeping of views and strips.
#include "core/ResourceConfig.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/ModeViewSet.h"
#include "mainwindow/SmallDialogs.h"
#include "platform/kit/DialogBuilder.h"
#include "platform/kit/MessageDispatcher.h"
#include "tests/support/ScriptedDialogRunner.h"

#include <gtest/gtest.h>

namespace Tessaryn {
namespace {

// Drives the dialogs from code: a test creates one, acts on it with ClickControl, SelectItem or
// SendMessage, and reads the outcome back through controls found by name. Devices makes the list
// that the DeviceDialog fixture hands to CDlgDevice, with indexes counted from 0 as the dialog
// must return them. The wait-box test also pumps the message dispatcher before it counts what the
// owner window received. The remaining tests look up control names in the main window's XML and
// compare strip tiling and number reuse with figures worked out by hand.
std::vector<UsbDeviceEntry> Devices(int n)
{
    std::vector<UsbDeviceEntry> list;
    for (int i = 0; i < n; ++i)
        list.push_back(UsbDeviceEntry{i, "EZ-USB"});
    return list;
}

// The lister captures this and reads count when it is called, so a test can change count and
// refresh. Members are initialised in declaration order, dialog before count, so the lister may
// run only from Create onwards, when count has its value. Copying or moving the fixture would
// leave the lambda pointing at the old object.
struct DeviceDialog {
    explicit DeviceDialog(int devices)
        : dialog([this](std::vector<UsbDeviceEntry>& l) {
              l = Devices(count);
              return true;
          }),
          count(devices)
    {
        dialog.Create(nullptr, L"DUIDiaalogConnect", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    }
    Kit::CListUI& List() { return *dialog.FindControlAs<Kit::CListUI>(L"listDevice"); }
    bool OkEnabled() { return dialog.FindControl(L"btnOK")->IsEnabled(); }
    CDlgDevice dialog;
    int count;
};

// Row 0 is the heading, so the device with index i sits in row i + 1 and OK has to take the 1 off
// again.
TEST(DeviceDialog, ListsEachDeviceAsARowAndOkGivesItsIndex)
{
    for (int chosen : {0, 1}) {
        DeviceDialog d(2);
        // Two devices plus the heading.
        ASSERT_EQ(d.List().GetCount(), 3);
        auto* row = d.List().GetItemAt(1);
        // Rows are 40 high below a 32 high heading: the first device spans 32 to 72, the second 72
        // to 112.
        EXPECT_EQ(row->GetAttribute(L"pos"), L"0,32,500,72");
        EXPECT_EQ(d.List().GetItemAt(2)->GetAttribute(L"pos"), L"0,72,500,112");
        EXPECT_EQ(row->GetItemAt(0)->GetText(), L"Varlo-Tessaryn");
        // The first device is selected on opening, before anything is clicked.
        EXPECT_EQ(d.List().GetCurSel(), 1);
        // Index 0 selects row 1, which is selected already; index 1 selects row 2.
        d.List().SelectItem(chosen + 1);
        ASSERT_TRUE(d.dialog.ClickControl(L"btnOK"));
        EXPECT_EQ(d.dialog.GetResult(), Kit::IDOK);
        EXPECT_EQ(d.dialog.GetSelectedIndex(), chosen);
    }
}

TEST(DeviceDialog, OkOnlyWhileADeviceRowIsSelected)
{
    // With no devices only the heading is left, so OK stays disabled and ClickControl reports the
    // refused click with false.
    DeviceDialog none(0);
    EXPECT_FALSE(none.OkEnabled());
    EXPECT_FALSE(none.dialog.ClickControl(L"btnOK"));
    DeviceDialog two(2);
    two.List().SelectItem(0);  // the heading
    EXPECT_FALSE(two.OkEnabled());
    EXPECT_FALSE(two.dialog.ClickControl(L"btnOK"));
    // The refused click must leave no index behind, not even the heading's row number.
    EXPECT_EQ(two.dialog.GetSelectedIndex(), -1);
    two.List().SelectItem(2);
    EXPECT_TRUE(two.OkEnabled());
}

TEST(DeviceDialog, RefreshShowsTheCurrentDevicesOnceAndCancelGivesMinusOne)
{
    DeviceDialog d(3);
    // The lister sees the new count only at the refresh. One device plus the heading makes 2 rows;
    // adding to the old rows instead of replacing them would leave more.
    d.count = 1;
    ASSERT_TRUE(d.dialog.ClickControl(L"btnRefresh"));
    EXPECT_EQ(d.List().GetCount(), 2);
    ASSERT_TRUE(d.dialog.ClickControl(L"btnCancel"));
    EXPECT_EQ(d.dialog.GetResult(), Kit::IDCANCEL);
    // A device row can still be selected at this point, so Cancel itself has to yield -1.
    EXPECT_EQ(d.dialog.GetSelectedIndex(), -1);
}

TEST(DeviceDialog, OpeningAnIndexOutsideTheListFails)
{
    // -1 is also what a cancelled device dialog returns, so passing that result straight to Open
    // must fail without opening anything.
    CUsbWinDriver driver;
    EXPECT_FALSE(driver.Open(-1));
    EXPECT_FALSE(driver.Open(1000));
    EXPECT_FALSE(driver.IsOpen());
}

// IDCANCEL tells the caller that nothing is to be changed. It is expected when the selection ends
// where it began, and also when a real change is turned down in the notice.
TEST(SmallDialogs, PreferencesUnchangedOrNotConfirmedCloseWithCancel)
{
    auto runner = std::make_shared<Testing::ScriptedDialogRunner>();
    // The notice is answered with Cancel as soon as the runner shows it, which makes the third
    // case an unconfirmed change.
    runner->On<CDlgNotice>([](CDlgNotice& n) { n.ClickControl(L"btnCancel"); });
    Testing::ScopedDialogRunner use(runner);
    struct Case {
        // Offsets from the index the dialog opened with, applied in order: {1, 0} moves away and
        // back, so it counts as unchanged and must not bring up the notice.
        std::vector<int> selections;
        bool expectNotice;
    } cases[] = {{{}, false}, {{1, 0}, false}, {{1}, true}};
    for (const Case& c : cases) {
        CDlgLanguage dialog;
        dialog.Create(nullptr, L"DUIDlgLanguage", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        auto* combo = dialog.FindControlAs<Kit::CComboUI>(L"comboSelectLanguage");
        ASSERT_NE(combo, nullptr);
        const int opened = dialog.OpenedIndex();
        // The modulo wraps past the end of the list: opened at index 1 of 2 items, an offset of 1
        // gives 2 % 2 = 0. The list needs at least two items for an offset of 1 to be a change.
        for (int s : c.selections)
            combo->SelectItem((opened + s) % combo->GetCount());
        // The runner is shared by the three cases and its count keeps growing, so only the
        // difference is compared.
        const int before = runner->Shown<CDlgNotice>();
        ASSERT_TRUE(dialog.ClickControl(L"btnOK"));
        EXPECT_EQ(dialog.GetResult(), Kit::IDCANCEL);
        EXPECT_EQ(runner->Shown<CDlgNotice>() - before, c.expectNotice ? 1 : 0);
    }
}

TEST(SmallDialogs, AboutShowsTheVersionsAfterTheirTexts)
{
    CDlgAbout about;
    about.Create(nullptr, L"DUIDiaalogpAbout", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    const CResourceConfig& c = GetResourceConfig();
    EXPECT_EQ(about.FindControl(L"LabelInfo5")->GetText(), c.GetPromptText(2005) + L" : " + c.GetFwVersion());
    EXPECT_EQ(about.FindControl(L"LabelInfo6")->GetText(), c.GetPromptText(2006) + L" : " + c.GetSoftVersion());
}

// Progress of 100 raises the stop request once per capture, however often it is reported; a lower
// value or showing the box again re-arms it.
TEST(SmallDialogs, DigitalWaitAsksToStopOnceAtAHundred)
{
    struct Owner : Kit::CWindowWnd {
        std::wstring GetWindowClassName() const override { return L"Owner"; }
        Kit::LRESULT HandleMessage(Kit::UINT m, Kit::WPARAM w, Kit::LPARAM l) override
        {
            // The comparison adds 1 for a stop request and 0 for other messages, and the message
            // still goes on to the base class.
            stops += m == WM_MAIN_STOP_ACQUISITION;
            return CWindowWnd::HandleMessage(m, w, l);
        }
        int stops = 0;
    } owner;
    owner.Create(nullptr, L"", 0, 0);
    CDlgDigitalWait box;
    // The owner window has to exist by now, because the box is given its handle as the target for
    // the stop request.
    box.SetOwner(owner.GetHWND());
    box.Create(nullptr, L"DigitalWait", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    box.SendMessage(WM_WAIT_PROGRESS, 99, 0);
    // Pumping before the count is read makes sure that a zero means no request was made, not that
    // one is still queued.
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_EQ(box.Progress(), 99);
    EXPECT_EQ(owner.stops, 0);
    box.SendMessage(WM_WAIT_PROGRESS, 100, 0);
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_EQ(owner.stops, 1);
    EXPECT_FALSE(box.FindControl(L"ProgessData")->IsVisible());
    // The frames after a full capture report 100 too: the stop is asked for once.
    box.SendMessage(WM_WAIT_PROGRESS, 100, 0);
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_EQ(owner.stops, 1);
    // The next capture, begun by a lower progress or by showing the box, asks again.
    const std::pair<const char*, std::function<void()>> nextCaptures[] = {
        {"lower progress", [&] { box.SendMessage(WM_WAIT_PROGRESS, 0, 0); }},
        {"box shown", [&] { box.ShowWindow(false, false); box.ShowWindow(true, false); }},
    };
    // One stop has been counted so far; the two new captures must bring it to 2 and then 3.
    int expected = 1;
    for (const auto& [what, begin] : nextCaptures) {
        SCOPED_TRACE(what);
        begin();
        // Two full reports in a row, so each pass also proves that the repeat after re-arming is
        // ignored.
        box.SendMessage(WM_WAIT_PROGRESS, 100, 0);
        box.SendMessage(WM_WAIT_PROGRESS, 100, 0);
        Kit::MessageDispatcher::Instance().ProcessPending();
        EXPECT_EQ(owner.stops, ++expected);
    }
}

// Code that looks controls up by name gets null for a renamed one, so a change to the XML has to
// keep these names, odd spellings included.
TEST(MainLayout, HoldsEveryControlNameAndTheTimeBaseItems)
{
    Kit::CDialogBuilder builder;
    auto root = builder.Create(Kit::GetResourcePath() / "ZD350Skin/UIXml/MainFrameCN.xml");
    ASSERT_NE(root, nullptr);
    std::vector<std::wstring> names = {
        L"btnFile", L"btnEdit", L"btnMeasure", L"btnTool", L"btnMode", L"btnHelp", L"btnMin", L"btnMax",
        L"btnRestore", L"btnClose", L"btnDeviceState", L"btnStart", L"btnStop", L"btnBufferFront",
        L"btnBufferBack", L"TextBuffer", L"btnHome", L"btnConfig", L"btnSelect", L"btnHand", L"btnZoomIn",
        L"btnZoomOut", L"btnWindowZoomOut", L"btnFullWnd", L"btnUndo", L"btnScopeMode", L"btnAfterGlowMode",
        L"btnfrequencyMode", L"btnDigitalMode", L"btnChannelT", L"btnT", L"comboTime", L"TextH", L"comboFFTRange",
        L"comboDigitRange", L"EditSampleRateSelect", L"ButSampleRateSelectUp", L"ButSampleRateSelectDown",
        L"comboTrigger", L"comboNo", L"comboAuto", L"comboReiteration", L"comboSingleness", L"comboChannelT",
        L"btnTriggerSetting", L"EditTrigger", L"EditAdvanced", L"BtnTrigPerUp", L"BtnTrigPerDown",
        L"EditTrigPercent", L"btnExpand", L"btnShrink", L"btnChannelDeploySet", L"btnDeploy",
        L"LABELChannelDeploySet", L"LabelPropertyTitle", L"vChannelParamSetingArea", L"ChannelLayout",
        L"ProperLayout", L"vProperty", L"VPorpertyData", L"VSampleData", L"VFFTData", L"VCatchData",
        L"ContainerT", L"TextSamplesTime", L"TextSamplesTimeData", L"TextSampleRate", L"TextSampleRateData",
        L"TextSampleIndex", L"TextSampleIndexData", L"TextFFTWindow", L"TextFFTWindowData", L"TextFFTVBinsIndex",
        L"TextFFTVBinsIndexData", L"TextBinWidth", L"TextBinWidthData", L"TextOnTimeGate", L"TextOnTimeGateData",
        L"TextCatch", L"TextCatchData", L"TextCatchTime", L"TextCatchTimeData"};
    // Four letters times nineteen patterns add 76 names to the list above.
    for (const wchar_t* c : {L"A", L"B", L"C", L"D"})
        for (const wchar_t* pattern : {L"btn%", L"btnChannel%", L"comboChannel%", L"comboVolageSpy%", L"comboMode%",
                                       L"Text%", L"RangeState%", L"Container%", L"comboItemClose%", L"comboItemAuto%",
                                       L"combo%_AC", L"combo%_DC", L"VChannel%Data", L"TextChannel%", L"TextChannel%Data",
                                       L"TextScope%", L"TextScope%Data", L"TextChannel%Coupling",
                                       L"TextChannel%CouplingData"}) {
            std::wstring name = pattern;
            // Only the first % is replaced, and each pattern holds just one: TextChannel%Data with
            // B becomes TextChannelBData.
            name.replace(name.find(L'%'), 1, c);
            names.push_back(name);
        }
    for (const std::wstring& name : names)
        EXPECT_NE(root->FindControl(name), nullptr) << std::string(name.begin(), name.end());
    auto* time = dynamic_cast<Kit::CComboUI*>(root->FindControl(L"comboTime"));
    // The count is asserted first so that the loop below reads only existing items. From 100 ns to
    // 1000 s is ten decades, covered in 30 steps and so 31 items.
    ASSERT_EQ(time->GetCount(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(time->GetItemText(i), TimeBaseItemText(i));
    EXPECT_EQ(TimeBaseItemText(0), L"100 ns/div");
    EXPECT_EQ(TimeBaseItemText(30), L"1000 s/div");
    auto* range = dynamic_cast<Kit::CComboUI*>(root->FindControl(L"comboChannelA"));
    EXPECT_EQ(range->GetCount(), 13);
}

// The 1200 x 760 area loses 148 at the top and 280 at the side, leaving x from 1 to 921 and y from
// 148 to 760, that is 920 x 612. With width 1201 and height 761 it is 921 x 613: the left column
// gets 460, the right one 461, and the upper row 306.
TEST(ViewBookkeeping, StripRectanglesForOneToFourStrips)
{
    struct Case {
        int n;
        // Two strips are 306 high each and three are 204. Four form a grid filled row by row,
        // split at x = 1 + 460 = 461 and y = 148 + 306 = 454. Five strips have no layout and give
        // an empty list.
        std::vector<Kit::RECT> want;
    } cases[] = {
        {1, {{1, 148, 921, 760}}},
        {2, {{1, 148, 921, 454}, {1, 454, 921, 760}}},
        {3, {{1, 148, 921, 352}, {1, 352, 921, 556}, {1, 556, 921, 760}}},
        {4, {{1, 148, 461, 454}, {461, 148, 921, 454}, {1, 454, 461, 760}, {461, 454, 921, 760}}},
        {5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(TileWaveStrips(c.n, 1200, 760, 148, 280), c.want);
    }
    // An odd width: the right column takes the remainder.
    EXPECT_EQ(TileWaveStrips(4, 1201, 761, 148, 280)[1], (Kit::RECT{461, 148, 922, 454}));
}

// View ids and display numbers are handed out separately, but both use up released values before
// counting on.
TEST(ViewBookkeeping, FreedIdsAndNumbersComeBackSmallestFirst)
{
    ModeViewSet set(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(set.TakeViewId(), i);
        EXPECT_EQ(set.TakeDisplayNumber(VIEW_KIND_SCOPE), i);
    }
    // Id and number 1 stay in use, so after these two releases the free values are 0 and 2.
    set.Release(2, VIEW_KIND_SCOPE, 2);
    set.Release(0, VIEW_KIND_SCOPE, 0);
    EXPECT_EQ(set.TakeViewId(), 0);
    EXPECT_EQ(set.TakeDisplayNumber(VIEW_KIND_SCOPE), 0);
    // 2 is the last free number; the next call has to fall back on the counter, which stands at 3.
    EXPECT_EQ(set.TakeDisplayNumber(VIEW_KIND_SCOPE), 2);
    EXPECT_EQ(set.TakeDisplayNumber(VIEW_KIND_SCOPE), 3) << "the counter goes on";
    // Logic views count on their own counter but share the spectrum free list.
    EXPECT_EQ(set.TakeDisplayNumber(VIEW_KIND_DIGITAL), 0);
    EXPECT_EQ(set.TakeDisplayNumber(VIEW_KIND_DIGITAL), 1);
    EXPECT_EQ(set.TakeDisplayNumber(VIEW_KIND_SPECTRUM), 0);
    // The spectrum counter has already given out 0 and would go on with 1. Getting 0 again shows
    // that the number released by a logic view reached the shared list.
    set.Release(5, VIEW_KIND_DIGITAL, 0);
    EXPECT_EQ(set.TakeDisplayNumber(VIEW_KIND_SPECTRUM), 0);
}

}  // namespace
}  // namespace Tessaryn
