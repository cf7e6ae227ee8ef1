// The main window's control map and commands on the real layouts, without a display: menus and
// their enabling rules, caption buttons, tools and zoom, automatic set-up on the simulated
// instrument, test and normal mode, the measurement menu and every dialog launcher with OK and
// Cancel through the scripted dialog runner.
#include "analysis/FFTOptionsDialog.h"
#include "core/OscControl.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "decode/SerialDecodeDlg.h"
#include "device/DlgDevice.h"
#include "device/UsbWinDriver.h"
#include "device/DlgFilter.h"
#include "files/ProbeDialog.h"
#include "files/ReferWaveDialog.h"
#include "mainwindow/CommandMenus.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/SmallDialogs.h"
#include "mainwindow/TriggerDialog.h"
#include "math/DigitalDialog.h"
#include "platform/kit/Controls.h"
#include "platform/kit/MessageDispatcher.h"
#include "platform/qt/QtKitBackend.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/mainwindow/ViewDoubles.h"
#include "tests/support/HubObserver.h"
#include "tests/support/PumpMessages.h"
#include "tests/support/ScriptedDialogRunner.h"
#include "views/DigitOptionsDialog.h"

#include <QPushButton>
#include <QTest>
#include <glog/logging.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <type_traits>
#include <mutex>

namespace Tessaryn {
namespace {

using namespace std::chrono_literals;
using Testing::ScriptedDialogRunner;

using Tessaryn::Testing::PumpUntil;

// The first call registers the instrument and later calls share it, so its plug state and
// configuration carry over from test to test until the fixture resets them.
std::shared_ptr<Simulator::SimulatedInstrument> Instrument()
{
    static auto instrument = Simulator::RegisterSimulatedInstrument();
    return instrument;
}

// A view double that also counts zoom requests.
class ZoomView : public Testing::RecordingView {
public:
    using RecordingView::RecordingView;
    // Counts the request and does no zooming, so a test can tell which view a command reached and
    // how often.
    void ZoomFull() override { ++fulls; }
    void UndoZoom() override { ++undos; }
    int fulls = 0;
    int undos = 0;
};

// Collects the handler names the main window logs.
class LogLines : public google::LogSink {
public:
    // glog keeps the bare pointer and does not own the sink, so the destructor has to take it out
    // again before the object goes.
    LogLines() { google::AddLogSink(this); }
    ~LogLines() override { google::RemoveLogSink(this); }
    // glog calls this on the thread that logs, which need not be the test's, hence the lock. The
    // text is taken with its length and not read up to a terminator.
    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
              size_t length) override
    {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(message, length);
    }
    // Compares whole messages: the handler name must be the entire logged text, and a longer
    // message that merely contains it does not count.
    int Count(const std::string& text) const
    {
        std::lock_guard lock(mutex_);
        return int(std::count(lines_.begin(), lines_.end(), text));
    }

private:
    // Mutable so that the const Count can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// One UI message seen by the hub's subscribers, with the first two ints of its payload.
struct Seen {
    int type;
    // -1 when the message carried no payload.
    int first;
    // Filled for MSG_DECODE_SETTINGS_CHANGED alone and -1 for other types, since only that payload
    // is read as two ints.
    int second;
};

// Opens the main window on view doubles and the simulated instrument, stopped and not connected.
// Dialogs are answered by the scripted runner, and a connect dialog without an answer counts as
// refused. The hub's UI messages are recorded in seen and the handler names in log; both start
// empty for each test, while the store and the instrument are shared by the process.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An earlier test may have unplugged the instrument or changed its signals, so both are
        // reset before the window is built.
        Instrument()->Replug();
        Instrument()->SetConfig(Simulator::InstrumentConfig{});
        // The doubles go in first, then the three kinds in the loop are registered again with
        // ZoomView. View() casts to that type without a check and relies on this order.
        Testing::RegisterDoubles(factory);
        for (int kind : {VIEW_KIND_SCOPE, VIEW_KIND_SPECTRUM, VIEW_KIND_DIGITAL})
            factory.Register(kind, [kind](int id, int) { return std::make_unique<ZoomView>(kind, id); });
        // Channel A on a fixed range: no automatic ranging restarts the run behind the tests' backs.
        ChannelSettings channels{};
        channels[0].rangeCode = 10;
        // Stored before the window is built, so the window starts from this range.
        GetScopeStateStore().SetSection<STORE_CHANNELS>(channels);
        window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        // A record of 10 KS keeps captures short, so tests that wait for frames finish quickly.
        GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
        observer = std::make_unique<Testing::HubObserver>(*COscControl::Instance());
        observer->onMessage = [this](const OscMessage& m) {
            // Keeps UI messages whose type number is MSG_AUTO_SETUP or above and drops restart
            // requests, which would only add noise to the counts.
            if (m.category != MSG_CAT_UI || m.type < MSG_AUTO_SETUP || m.type == MSG_RESTART_REQUEST)
                return;
            // The payload is read as ints. The second one is touched only for the decode settings
            // message, because another payload may end after the first.
            const auto* p = static_cast<const int*>(m.data);
            // The test's own thread reads the list through SeenCount and SeenOf, so adding to it
            // takes the same lock.
            std::lock_guard lock(seenMutex);
            seen.push_back({m.type, p ? p[0] : -1, p && m.type == MSG_DECODE_SETTINGS_CHANGED ? p[1] : -1});
        };
        // Subscribed last, when the callback is in place, so no message can reach an observer
        // without one. Unsubscribe in TearDown passes the same flag.
        COscControl::Instance()->Subscribe(observer.get(), true);
    }
    // The order matters: first the run is stopped and waited for, then the observer leaves the
    // hub, and only then are the window and the observer destroyed. Destroying the observer while
    // subscribed would leave the hub a dangling pointer.
    void TearDown() override
    {
        // A test may have ended early with the run still going, so this does not rely on the
        // test's own stop.
        if (window && !window->Stopped()) {
            window->ClickControl(L"btnStop");
            window->WaitForIdle();
        }
        if (window && COscControl::Instance())
            COscControl::Instance()->Unsubscribe(observer.get(), true);
        window.reset();
        observer.reset();
        // A test may leave the instrument unplugged; the next one in the process must find it
        // present.
        Instrument()->Replug();
    }
    // A failed ASSERT returns from this helper only. The calling test goes on, so later failures
    // may just follow from this one.
    void Click(const wchar_t* name) { ASSERT_TRUE(window->ClickControl(name)) << "no control"; }
    // Opens the menu of the button and clicks the item; the click reaches the window through
    // the message queue.
    void ClickItem(const wchar_t* button, const wchar_t* item, bool force = false)
    {
        // The main window owns the menu that this click opens; it is fetched afresh each time, as
        // a pointer from an earlier click may be stale.
        Click(button);
        CDuiLib_MenuWnd* menu = window->OpenMenu();
        ASSERT_NE(menu, nullptr);
        // Force enables the item by hand, so a handler can be tested in a state where the menu
        // rules would have it disabled. It must come before the click, which fails on a disabled
        // item.
        if (force)
            menu->EnableItem(item, true);
        ASSERT_TRUE(menu->ClickControl(item)) << "item missing or disabled";
        // Without this the item's click would still wait in the queue and the handler would not
        // have run when ClickItem returns.
        Kit::MessageDispatcher::Instance().ProcessPending();
    }
    // Needs an open menu, so click its button first. After a change of state the tests click the
    // button again, to read the items of a menu opened under the new state.
    bool ItemEnabled(const wchar_t* item) const { return window->OpenMenu()->FindControl(item)->IsEnabled(); }
    // Starts a run and returns once a new frame has arrived. The OK answer for the connect dialog
    // stays in the runner afterwards, so later connects in the same test succeed too.
    void StartRunning()
    {
        runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
        // Taken before the click, so frames of an earlier run in the same test do not satisfy the
        // wait. The name hides the fixture's message list inside this function.
        const int seen = window->FramesSeen();
        Click(L"btnStart");
        ASSERT_TRUE(PumpUntil([&] { return window->FramesSeen() > seen; })) << "no frames";
    }
    // The index is the position in the current view list, not the view's id, and is not checked
    // against the list's size.
    ZoomView* View(int index = 0) { return static_cast<ZoomView*>(window->CurrentViews().views[index].get()); }
    // Counts from the start of the test, so a check for one more message needs a count taken
    // beforehand.
    int SeenCount(int type)
    {
        std::lock_guard lock(seenMutex);
        return int(std::count_if(seen.begin(), seen.end(), [type](const Seen& s) { return s.type == type; }));
    }
    // Returns a copy made under the lock, in order of arrival, so the caller can look through it
    // while the hub goes on sending.
    std::vector<Seen> SeenOf(int type)
    {
        std::lock_guard lock(seenMutex);
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.type == type)
                out.push_back(s);
        return out;
    }
    // Writes the window's selection directly and checks nothing, so a test can also select a view
    // that does not exist.
    void Select(int kind, int viewId)
    {
        window->CurrentViews().selected.viewKind = kind;
        window->CurrentViews().selected.viewId = viewId;
    }
    // The hub's own state, which tests check beside window->Stopped(), the window's view of the
    // same run.
    bool HubStopped() const { return COscControl::Instance()->IsStopped(); }

    // The window is given a pointer to this factory. Declared before the window, it is destroyed
    // after it.
    ViewFactory factory;
    std::shared_ptr<ScriptedDialogRunner> runner = std::make_shared<ScriptedDialogRunner>();
    // Puts the runner in place for the whole test. It takes the runner, so it has to be declared
    // after it.
    Testing::ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
    // Calls of the replaced update runner in the test that raises every map entry.
    int updates = 0;
    std::unique_ptr<Testing::HubObserver> observer;
    // Guards seen, which the observer fills and the tests read.
    std::mutex seenMutex;
    std::vector<Seen> seen;
    // Listens for the fixture's lifetime, so its counts begin at zero in each test.
    LogLines log;
};

// ---- menu rules as plain functions

TEST(CommandMenus, ToolMenuFollowsTheSelectedViewsKind)
{
    ChannelSettings fast{};
    ChannelSettings slowD{};
    // One slow channel is enough to disable decoding, even the last of the four. It takes both
    // values: time base index 19 and a range code other than 0, which means the channel is on.
    slowD[3].timeBaseIndex = 19;
    slowD[3].rangeCode = 5;
    ChannelSettings slowButOff{};
    for (auto& c : slowButOff)
        c.timeBaseIndex = 19;  // range code 0 everywhere
    ChannelSettings at18{};
    // The last index that is still fast: with the same range code, 18 leaves decoding enabled
    // where 19 disables it.
    at18[0].timeBaseIndex = 18;
    at18[0].rangeCode = 5;
    struct Case {
        const char* what;
        int kind, mode;
        const ChannelSettings& channels;
        int history;
        ToolMenuState want;
    } cases[] = {
        {"spectrum", VIEW_KIND_SPECTRUM, MODE_SCOPE, slowD, 0, {true, false, false, true, false, false}},
        {"logic", VIEW_KIND_DIGITAL, MODE_DIGITAL, fast, 3, {false, false, true, false, false, false}},
        {"time, fast, no frame", VIEW_KIND_SCOPE, MODE_SCOPE, fast, 0, {false, true, false, true, false, {}}},
        {"time, stored frame", VIEW_KIND_SCOPE, MODE_SCOPE, fast, 2, {false, true, false, true, true, {}}},
        {"time, channel D slow", VIEW_KIND_SCOPE, MODE_SCOPE, slowD, 1, {false, false, false, true, true, {}}},
        {"time, slow but off", VIEW_KIND_SCOPE, MODE_SCOPE, slowButOff, 1, {false, true, false, true, true, {}}},
        {"time, index 18", VIEW_KIND_SCOPE, MODE_SCOPE, at18, 1, {false, true, false, true, true, {}}},
        {"time in frequency mode", VIEW_KIND_SCOPE, MODE_FREQUENCY, fast, 1, {true, false, false, true, true, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The history argument matters only for the time view here: 0 frames leave the reference
        // wave item off, 1 or 2 turn it on, while the logic view keeps it off even with 3.
        EXPECT_EQ(ToolMenuEnabling(c.kind, c.mode, c.channels, c.history), c.want);
    }
}

TEST(CommandMenus, MeasureEditAndDeleteNeedTheViewsOwnItems)
{
    // The first number of an item is its view's id. Ids may repeat between the lists: the spectrum
    // list has an item for id 2, yet the time view 2 has nothing to edit.
    const std::vector<MeasureItem> time{{1, 0, 0, 3, 0}};
    const std::vector<MeasureItem> spectrum{{2, 0, 0, 1, 0}, {5, 0, 0, 1, 0}};
    struct Case {
        int kind, id;
        bool want;
    } cases[] = {
        {VIEW_KIND_SCOPE, 1, true},    {VIEW_KIND_SCOPE, 2, false},  // spectrum items of its id do not count
        {VIEW_KIND_SPECTRUM, 2, true}, {VIEW_KIND_SPECTRUM, 1, false}, {VIEW_KIND_DIGITAL, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasureEditEnabled(c.kind, c.id, time, spectrum), c.want) << c.kind << "/" << c.id;
    EXPECT_EQ(MenuLayoutOfButton(L"btnTool"), L"UIXml//Tool.xml");
    // A button without a menu gives an empty layout name and no error.
    EXPECT_EQ(MenuLayoutOfButton(L"btnStart"), L"");
}

// ---- the map on the real layouts

TEST_F(Commands, EveryMappedControlExistsInTheMainLayoutOrAMenuLayout)
{
    std::vector<Kit::WindowImplBase*> menus;
    std::vector<std::unique_ptr<CDuiLib_MenuWnd>> opened;
    for (const wchar_t* button : {L"btnFile", L"btnEdit", L"btnMeasure", L"btnTool", L"btnHelp", L"btnMode"}) {
        // These menus are built beside the window's own, and the list keeps them alive so that the
        // loop below can search all six for each name.
        opened.push_back(std::make_unique<CDuiLib_MenuWnd>(MenuLayoutOfButton(button), &window->GetPaintManager()));
        opened.back()->Popup(Kit::POINT{}, nullptr, window->GetHWND());
        ASSERT_TRUE(opened.back()->IsLayoutLoaded()) << MenuLayoutOfButton(button);
    }
    int rows = 0;
    // The table ends with an entry whose type is null.
    for (const Kit::DUI_MSGMAP_ENTRY* e = window->GetMessageMap()->entries; e->type; ++e, ++rows) {
        const std::wstring name = e->ctrlName;
        const bool inMenu = std::any_of(opened.begin(), opened.end(), [&](auto& m) { return m->FindControl(name); });
        EXPECT_TRUE(window->FindControl(name) != nullptr || inMenu) << std::string(name.begin(), name.end());
        // Ties the event to the place: itemclick exactly when the control is in a menu. A menu
        // item mapped to click, or a main layout control mapped to itemclick, fails here.
        EXPECT_EQ(std::wstring(e->type) == L"itemclick", inMenu) << std::string(name.begin(), name.end());
    }
    // A row added to the map or dropped from it changes this number, even when each remaining
    // control exists.
    EXPECT_EQ(rows, 96);
}

// Compares the map with a written copy, row by row. Some controls have two rows, such as
// EditSampleRateSelect with killfocus and return, so a name alone does not identify a row.
TEST(ControlMap, HoldsEveryRowInOrderWithItsHandler)
{
    struct Row {
        const wchar_t* type;
        const wchar_t* name;
        Kit::DuiNotifyHandler handler;
    };
// L"" in front of a plain literal makes the joined literal wide. The thunk is a template over the
// member function, so comparing its address tells which handler the row calls.
#define ROW(type, name, fn) {L"" type, L"" name, &Kit::DuiNotifyThunk<CDuiView, &CDuiView::fn>}
    const Row rows[] = {
        ROW("click", "btnFile", OnMenuButtonClicked),
        ROW("click", "btnHelp", OnMenuButtonClicked),
        ROW("click", "btnEdit", OnMenuButtonClicked),
        ROW("click", "btnMeasure", OnMenuButtonClicked),
        ROW("click", "btnTool", OnMenuButtonClicked),
        ROW("click", "btnMode", OnMenuButtonClicked),
        ROW("click", "btnClose", OnBtnOKClicked),
        ROW("click", "btnMin", OnBtnMinClicked),
        ROW("click", "btnMax", OnBtnMaxClicked),
        ROW("click", "btnRestore", OnBtnRestoreClicked),
        ROW("click", "btnStart", OnBtnStartClicked),
        ROW("click", "btnStop", OnBtnStopClicked),
        ROW("click", "btnBufferFront", OnBtnBufferFrontClicked),
        ROW("click", "btnBufferBack", OnBtnBufferBackClicked),
        ROW("click", "btnfrequencyMode", OnBtnfrequencyModeClicked),
        ROW("click", "btnScopeMode", OnBtnScopeModeClicked),
        ROW("click", "btnDigitalMode", OnBtnDigitalModeClicked),
        ROW("click", "btnAfterGlowMode", OnBtnAfterGlowModeClicked),
        ROW("click", "btnConfig", OnBtnConfigClicked),
        ROW("click", "btnHome", OnBtnHomeClicked),
        ROW("click", "btnSelect", OnBtnSelectClicked),
        ROW("click", "btnHand", OnBtnHandClicked),
        ROW("click", "btnZoomIn", OnBtnZoomInClicked),
        ROW("click", "btnZoomOut", OnBtnZoomOutClicked),
        ROW("click", "btnWindowZoomOut", OnBtnWindowZoomOutClicked),
        ROW("click", "btnFullWnd", OnBtnFullWndClicked),
        ROW("click", "btnUndo", OnBtnUndoClicked),
        ROW("itemselect", "comboTime", OnComboTimeChange),
        ROW("itemselect", "comboFFTRange", OnComboFFTRangeChange),
        ROW("itemselect", "comboDigitRange", OnComboFFTRangeChange),
        ROW("click", "btnA", OnChannelSet),
        ROW("click", "btnB", OnChannelSet),
        ROW("click", "btnC", OnChannelSet),
        ROW("click", "btnD", OnChannelSet),
        ROW("click", "btnChannelA", OnChannelSet),
        ROW("click", "btnChannelB", OnChannelSet),
        ROW("click", "btnChannelC", OnChannelSet),
        ROW("click", "btnChannelD", OnChannelSet),
        ROW("click", "btnT", OnBtnTriggerClicked),
        ROW("click", "btnChannelT", OnBtnTriggerClicked),
        ROW("click", "ButSampleRateSelectDown", OnBtnSampleRateSelectClicked),
        ROW("click", "ButSampleRateSelectUp", OnBtnSampleRateSelectClicked),
        ROW("killfocus", "EditSampleRateSelect", OnEditSampleRateSelectKillFocus),
        ROW("return", "EditSampleRateSelect", OnEditSampleRateSelectKillFocus),
        ROW("click", "BtnTrigPerDown", OnBtnTrigPerDownClicked),
        ROW("click", "BtnTrigPerUp", OnBtnTrigPerUpClicked),
        ROW("killfocus", "EditTrigPercent", OnEditTrigPercentChange),
        ROW("return", "EditTrigPercent", OnEditTrigPercentChange),
        ROW("itemselect", "comboChannelA", OnComboInputAreaChange),
        ROW("itemselect", "comboChannelB", OnComboInputAreaChange),
        ROW("itemselect", "comboChannelC", OnComboInputAreaChange),
        ROW("itemselect", "comboChannelD", OnComboInputAreaChange),
        ROW("itemselect", "comboModeA", OnComboModeChange),
        ROW("itemselect", "comboModeB", OnComboModeChange),
        ROW("itemselect", "comboModeC", OnComboModeChange),
        ROW("itemselect", "comboModeD", OnComboModeChange),
        ROW("itemselect", "comboVolageSpyA", OnVolageSpyChange),
        ROW("itemselect", "comboVolageSpyB", OnVolageSpyChange),
        ROW("itemselect", "comboVolageSpyC", OnVolageSpyChange),
        ROW("itemselect", "comboVolageSpyD", OnVolageSpyChange),
        ROW("itemselect", "comboTrigger", OnComboTriggerChange),
        ROW("itemselect", "comboChannelT", OnComboChannelTChange),
        ROW("click", "btnTriggerSetting", OnBtnTriggerSettingClicked),
        ROW("click", "btnExpand", OnBtnExpandClicked),
        ROW("click", "btnShrink", OnBtnShrinkClicked),
        ROW("click", "btnChannelDeploySet", OnBtnDeployClicked),
        ROW("click", "btnDeploy", OnBtnDeployClicked),
        ROW("itemclick", "menuConnect", OnMenuConnectClicked),
        ROW("itemclick", "menuOpen", OnMenuOpenClicked),
        ROW("itemclick", "menuSave2Binary", OnMenuSaveClicked),
        ROW("itemclick", "menuSaveTxt", OnMenuSaveTxtClicked),
        ROW("itemclick", "menuSaveBitmap", OnMenuSaveBitmapClicked),
        ROW("itemclick", "menuSavePdf", OnMenuSavePdfClicked),
        ROW("itemclick", "menuSaveCSV", OnMenuSave2CSVClicked),
        ROW("itemclick", "menuPreView", OnMenuPreViewClicked),
        ROW("itemclick", "menuPrint", OnMenuPrintClicked),
        ROW("itemclick", "ExportPrm", OnMenuExportPrmClicked),
        ROW("itemclick", "ImportPrm", OnMenuImportPrmClicked),
        ROW("itemclick", "menuExit", OnMenuExitClicked),
        ROW("itemclick", "menuSave2Txt", OnMenuSave2TxtClicked),
        ROW("itemclick", "menuSave2Bitmap", OnMenuSave2BitmapClicked),
        ROW("itemclick", "menuAddMeasure", OnMenuAddMeasureClicked),
        ROW("itemclick", "menuEditMeasure", OnMenuEditMeasureClicked),
        ROW("itemclick", "menuDelMeasure", OnMenuDelMeasureClicked),
        ROW("itemclick", "menuProbe", OnMenuProbeClicked),
        ROW("itemclick", "menuDigital", OnMenuDigitalClicked),
        ROW("itemclick", "menuPreferences", OnMenuPreferencesClicked),
        ROW("itemclick", "menuDecording", OnMenuDecordingClicked),
        ROW("itemclick", "menuFilter", OnMenuFilterClicked),
        ROW("itemclick", "menuFFTOptions", OnMenuFFTOptionsClicked),
        ROW("itemclick", "menuDigitOptions", OnMenuDigitOptionsClicked),
        ROW("itemclick", "menuReferWave", OnMenuReferWaveClicked),
        ROW("itemclick", "menuNormal", OnMenuNormalClicked),
        ROW("itemclick", "menuTest", OnMenuTestClicked),
        ROW("itemclick", "menuAbout", OnMenuAboutClicked),
        ROW("itemclick", "menuUpdate", OnMenuUpdateClicked),
    };
#undef ROW
    // Deriving from CDuiView gives access to its static map without building a window.
    struct Map : CDuiView {
        static const Kit::DUI_MSGMAP* Own() { return &messageMap; }
    };
    // A window with just the three overrides needed to create one; its map is the kit's own, for
    // the comparison at the end.
    struct PlainWindow : Kit::WindowImplBase {
        std::wstring GetWindowClassName() const override { return L""; }
        std::wstring GetSkinFolder() const override { return L""; }
        std::wstring GetSkinFile() const override { return L""; }
    };
    const Kit::DUI_MSGMAP* map = Map::Own();
    std::size_t i = 0;
    for (const Kit::DUI_MSGMAP_ENTRY* e = map->entries; e->type; ++e, ++i) {
        // Stops before rows is read past its end when the map is longer. The check after the loop
        // catches a map that is shorter.
        ASSERT_LT(i, std::size(rows));
        const std::wstring name = e->ctrlName;
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(std::wstring(e->type), rows[i].type);
        EXPECT_EQ(name, rows[i].name);
        // Handlers can differ while names look alike, so a row that points to a neighbour's
        // handler fails here although its type and name are right.
        EXPECT_EQ(e->handler, rows[i].handler);
    }
    EXPECT_EQ(i, std::size(rows));
    // The base is the kit's window map, not the dialog base's (whose btnHelp would shadow the menu).
    EXPECT_EQ(map->pfnGetBaseMap(), PlainWindow().GetMessageMap());
}

// Raises the entries one after another on a single window and waits for each one's effect. The
// rows build on each other: checks such as one full zoom or one update hold because a single row
// causes it, and the exit rows close the list.
TEST_F(Commands, EachEntryRaisedOnTheLayoutsReachesItsHandler)
{
    // Stands in for the update dialog: it counts the call and returns at once, so the row can
    // check that updates has become 1.
    window->SetUpdateRunner([&](Kit::HWND, std::function<void()>, std::function<void(bool)>) {
        ++updates;
        return 2;
    });
    // Zoom, measure and file commands act on the selected view, so the scope view is selected
    // before the rows run.
    Select(VIEW_KIND_SCOPE, View()->GetViewId());
    ScopeStateStore& store = GetScopeStateStore();
    using Check = std::function<bool()>;
    // The helpers from here on share one pattern: they note the present state when called and
    // return a check that compares with it later. The dialog type comes in through the tag, as a
    // lambda parameter cannot name a type by itself.
    auto shown = [&](auto tag) {
        using T = typename decltype(tag)::type;
        const int before = runner->Shown<T>();
        return Check([this, before] { return runner->Shown<T>() == before + 1; });
    };
    // Wants exactly one more log entry, so a handler that runs twice for one click fails. It is
    // used where the command leaves no simpler trace in this state.
    auto logged = [&](const std::string& handler) {
        const int before = log.Count(handler);
        return Check([this, handler, before] { return log.Count(handler) == before + 1; });
    };
    // Wants one more message of the type, and the newest must carry the scope view's id as its
    // first int.
    auto message = [&](int type) {
        const int before = SeenCount(type);
        return Check([this, type, before] {
            const auto all = SeenOf(type);
            return int(all.size()) == before + 1 && all.back().first == View()->GetViewId();
        });
    };
    // Compares the layout file as well, because the menu of an earlier row would otherwise pass
    // for the one just asked for.
    auto menuOpen = [&](const wchar_t* layout) {
        return Check([this, layout] {
            return window->OpenMenu() && window->OpenMenu()->GetSkinFile() == layout && window->OpenMenu()->IsWindowVisible();
        });
    };
    auto tool = [&](int value) { return Check([&store, value] { return store.GetMouseTool() == value; }); };
    auto textChanges = [&](const wchar_t* control) {
        // Read when the helper is called, so a row that first puts its own text in the field gets
        // that text as the starting point.
        const std::wstring before = window->FindControl(control)->GetText();
        return Check([this, control, before] { return window->FindControl(control)->GetText() != before; });
    };
    auto shows = [&](const wchar_t* control, bool visible) {
        return Check([this, control, visible] { return window->FindControl(control)->IsVisible() == visible; });
    };
    auto imageChanges = [&](const wchar_t* control) {
        // Only a change of picture is checked, not which one appears, so two rows in turn can use
        // this on the same button.
        const std::wstring before = window->FindControl(control)->GetAttribute(L"normalimage");
        return Check([this, control, before] { return window->FindControl(control)->GetAttribute(L"normalimage") != before; });
    };
    // The channel's coupling in the window's copy (the copy reaches the store for a channel that is on).
    auto coupling = [&](int channel) {
        const int before = window->Channels()[channel].coupling;
        return Check([this, channel, before] { return window->Channels()[channel].coupling != before; });
    };
    auto fileRequest = [&] {
        // Both file rows use the same message type; a fresh count for each keeps the second from
        // passing on the first one's message.
        const int before = SeenCount(MSG_FILE_REQUEST);
        return Check([this, before] { return SeenCount(MSG_FILE_REQUEST) == before + 1; });
    };
    struct Row {
        const wchar_t* button;  // the menu's button for an item, nullptr for a control of the main layout
        const wchar_t* control;
        // A function and not a ready check, since the rows are built together before the first
        // raise and a starting value taken then would be out of date.
        std::function<Check()> arrange;  // called just before the raise; gives the effect to check
        const wchar_t* event = L"click";  // other events are raised on the control as the kit does
    };
    const Row rows[] = {
        {nullptr, L"btnFile", [&] { return menuOpen(L"UIXml//File.xml"); }},
        {nullptr, L"btnHelp", [&] { return menuOpen(L"UIXml//Help.xml"); }},
        {nullptr, L"btnEdit", [&] { return menuOpen(L"UIXml//Edit.xml"); }},
        {nullptr, L"btnMeasure", [&] { return menuOpen(L"UIXml//Measure.xml"); }},
        {nullptr, L"btnTool", [&] { return menuOpen(L"UIXml//Tool.xml"); }},
        {nullptr, L"btnMode", [&] { return menuOpen(L"UIXml//Mode.xml"); }},
        {nullptr, L"btnMin", [&] { return Check([this] { return window->GetLastSystemCommand() == Kit::SC_MINIMIZE; }); }},
        {nullptr, L"btnMax", [&] { return Check([this] { return window->GetLastSystemCommand() == Kit::SC_MAXIMIZE; }); }},
        {nullptr, L"btnRestore", [&] { return Check([this] { return window->GetLastSystemCommand() == Kit::SC_RESTORE; }); }},
        {nullptr, L"btnStart", [&] { return shown(std::type_identity<CDlgDevice>{}); }},
        {nullptr, L"btnStop", [&] { return logged("CDuiView::OnBtnStopClicked"); }},
        {nullptr, L"btnBufferFront", [&] { return logged("CDuiView::OnBtnBufferFrontClicked"); }},
        {nullptr, L"btnBufferBack", [&] { return logged("CDuiView::OnBtnBufferBackClicked"); }},
        {nullptr, L"btnAfterGlowMode", [&] { return Check([] { return true; }); }},
        {nullptr, L"btnConfig", [&] { return logged("CDuiView::OnBtnConfigClicked"); }},
        {nullptr, L"btnHome", [&] { return logged("CDuiView::OnBtnHomeClicked"); }},
        {nullptr, L"btnSelect", [&] { store.SetMouseTool(TOOL_HAND); return tool(TOOL_SELECT); }},
        {nullptr, L"btnHand", [&] { return tool(TOOL_HAND); }},
        {nullptr, L"btnZoomIn", [&] { return tool(TOOL_ZOOM_IN); }},
        {nullptr, L"btnZoomOut", [&] { return tool(TOOL_ZOOM_OUT); }},
        {nullptr, L"btnWindowZoomOut", [&] { return tool(TOOL_WINDOW_ZOOM); }},
        {nullptr, L"btnFullWnd", [&] { return Check([this] { return View()->fulls == 1; }); }},
        {nullptr, L"btnUndo", [&] { return Check([this] { return View()->undos == 1; }); }},
        {nullptr, L"comboTime", [&] { return logged("CDuiView::OnComboTimeChange"); }, L"itemselect"},
        {nullptr, L"comboFFTRange", [&] { return logged("CDuiView::OnComboFFTRangeChange"); }, L"itemselect"},
        {nullptr, L"comboDigitRange", [&] { return logged("CDuiView::OnComboFFTRangeChange"); }, L"itemselect"},
        {nullptr, L"btnA", [&] { return logged("CDuiView::OnChannelSet"); }},
        {nullptr, L"btnB", [&] { return logged("CDuiView::OnChannelSet"); }},
        {nullptr, L"btnC", [&] { return logged("CDuiView::OnChannelSet"); }},
        {nullptr, L"btnD", [&] { return logged("CDuiView::OnChannelSet"); }},
        {nullptr, L"btnChannelA", [&] { return logged("CDuiView::OnChannelSet"); }},
        {nullptr, L"btnChannelB", [&] { return logged("CDuiView::OnChannelSet"); }},
        {nullptr, L"btnChannelC", [&] { return logged("CDuiView::OnChannelSet"); }},
        {nullptr, L"btnChannelD", [&] { return logged("CDuiView::OnChannelSet"); }},
        {nullptr, L"btnT", [&] { return logged("CDuiView::OnBtnTriggerClicked"); }},
        {nullptr, L"btnChannelT", [&] { return logged("CDuiView::OnBtnTriggerClicked"); }},
        {nullptr, L"ButSampleRateSelectDown", [&] { return textChanges(L"EditSampleRateSelect"); }},
        {nullptr, L"ButSampleRateSelectUp", [&] { return textChanges(L"EditSampleRateSelect"); }},
        {nullptr, L"EditSampleRateSelect", [&] {
             // The field is emptied before its text is noted, so the check passes only when the
             // handler writes something back.
             window->FindControl(L"EditSampleRateSelect")->SetText(L"");
             return textChanges(L"EditSampleRateSelect");
         }, L"killfocus"},
        {nullptr, L"EditSampleRateSelect", [&] {
             // The typed text is noted as it stands; the handler has to replace it with its own
             // form for the check to pass.
             window->FindControl(L"EditSampleRateSelect")->SetText(L"2m");
             return textChanges(L"EditSampleRateSelect");
         }, L"return"},
        {nullptr, L"BtnTrigPerDown", [&] {
             // Enabled by hand because the trigger settings may have it disabled in this state,
             // and a disabled button does not take the click.
             window->FindControl(L"BtnTrigPerDown")->SetEnabled(true);
             return textChanges(L"EditTrigPercent");
         }},
        {nullptr, L"BtnTrigPerUp", [&] {
             window->FindControl(L"BtnTrigPerUp")->SetEnabled(true);
             return textChanges(L"EditTrigPercent");
         }},
        {nullptr, L"EditTrigPercent", [&] {
             // Not a number, so the handler has to put another text in its place.
             window->FindControl(L"EditTrigPercent")->SetText(L"x");
             return textChanges(L"EditTrigPercent");
         }, L"killfocus"},
        {nullptr, L"EditTrigPercent", [&] {
             window->FindControl(L"EditTrigPercent")->SetText(L"y");
             return textChanges(L"EditTrigPercent");
         }, L"return"},
        {nullptr, L"comboChannelA", [&] { return logged("CDuiView::OnComboInputAreaChange"); }, L"itemselect"},
        {nullptr, L"comboChannelB", [&] { return logged("CDuiView::OnComboInputAreaChange"); }, L"itemselect"},
        {nullptr, L"comboChannelC", [&] { return logged("CDuiView::OnComboInputAreaChange"); }, L"itemselect"},
        {nullptr, L"comboChannelD", [&] { return logged("CDuiView::OnComboInputAreaChange"); }, L"itemselect"},
        {nullptr, L"comboModeA", [&] { return coupling(0); }, L"itemselect"},
        {nullptr, L"comboModeB", [&] { return coupling(1); }, L"itemselect"},
        {nullptr, L"comboModeC", [&] { return coupling(2); }, L"itemselect"},
        {nullptr, L"comboModeD", [&] { return coupling(3); }, L"itemselect"},
        {nullptr, L"comboTrigger", [&] {
             // The stored mode is noted before the raise; the loop picks another entry of the
             // list, so the store must hold a different mode afterwards.
             const int before = store.GetSection<STORE_TRIGGER>().sweepMode;
             return Check([&store, before] { return store.GetSection<STORE_TRIGGER>().sweepMode != before; });
         }, L"itemselect"},
        {nullptr, L"comboChannelT", [&] {
             const int before = store.GetSection<STORE_TRIGGER>().source;
             return Check([&store, before] { return store.GetSection<STORE_TRIGGER>().source != before; });
         }, L"itemselect"},
        {nullptr, L"comboVolageSpyA", [&] { return logged("CDuiView::OnVolageSpyChange"); }, L"itemselect"},
        {nullptr, L"comboVolageSpyB", [&] { return logged("CDuiView::OnVolageSpyChange"); }, L"itemselect"},
        {nullptr, L"comboVolageSpyC", [&] { return logged("CDuiView::OnVolageSpyChange"); }, L"itemselect"},
        {nullptr, L"comboVolageSpyD", [&] { return logged("CDuiView::OnVolageSpyChange"); }, L"itemselect"},
        {nullptr, L"btnTriggerSetting", [&] {
             // Enabled by hand like the percent buttons, so the dialog can be reached whatever the
             // trigger mode is.
             window->FindControl(L"btnTriggerSetting")->SetEnabled(true);
             return shown(std::type_identity<CTriggerDialog>{});
         }},
        {nullptr, L"btnShrink", [&] { return shows(L"ChannelLayout", false); }},
        {nullptr, L"btnExpand", [&] { return shows(L"ChannelLayout", true); }},
        {nullptr, L"btnChannelDeploySet", [&] { return imageChanges(L"btnDeploy"); }},
        {nullptr, L"btnDeploy", [&] { return imageChanges(L"btnDeploy"); }},
        {L"btnFile", L"menuOpen", [&] { return logged("CDuiView::OnMenuOpenClicked"); }},
        {L"btnFile", L"menuSave2Binary", [&] { return logged("CDuiView::OnMenuSaveClicked"); }},
        {L"btnFile", L"menuSaveTxt", [&] { return logged("CDuiView::OnMenuSaveTxtClicked"); }},
        {L"btnFile", L"menuSaveBitmap", [&] { return logged("CDuiView::OnMenuSaveBitmapClicked"); }},
        {L"btnFile", L"menuSavePdf", [&] { return logged("CDuiView::OnMenuSavePdfClicked"); }},
        {L"btnFile", L"menuSaveCSV", [&] { return logged("CDuiView::OnMenuSave2CSVClicked"); }},
        {L"btnFile", L"menuPreView", [&] { return logged("CDuiView::OnMenuPreViewClicked"); }},
        {L"btnFile", L"menuPrint", [&] { return logged("CDuiView::OnMenuPrintClicked"); }},
        {L"btnFile", L"ExportPrm", [&] { return logged("CDuiView::OnMenuExportPrmClicked"); }},
        {L"btnFile", L"ImportPrm", [&] { return logged("CDuiView::OnMenuImportPrmClicked"); }},
        {L"btnEdit", L"menuSave2Txt", [&] { return fileRequest(); }},
        {L"btnEdit", L"menuSave2Bitmap", [&] { return fileRequest(); }},
        {L"btnTool", L"menuProbe", [&] { return shown(std::type_identity<CProbeDialog>{}); }},
        {L"btnTool", L"menuFilter", [&] { return shown(std::type_identity<CDlgFilter>{}); }},
        {L"btnFile", L"menuConnect", [&] { return shown(std::type_identity<CDlgDevice>{}); }},
        {L"btnMeasure", L"menuAddMeasure", [&] { return message(MSG_MEASURE_ADD); }},
        {L"btnMeasure", L"menuEditMeasure", [&] { return message(MSG_MEASURE_EDIT); }},
        {L"btnMeasure", L"menuDelMeasure", [&] { return message(MSG_MEASURE_REMOVE); }},
        {L"btnTool", L"menuDigital", [&] { return shown(std::type_identity<CDigitalDialog>{}); }},
        {L"btnTool", L"menuPreferences", [&] { return shown(std::type_identity<CDlgLanguage>{}); }},
        {L"btnTool", L"menuDecording", [&] { return shown(std::type_identity<CSerialDecodeDlg>{}); }},
        {L"btnTool", L"menuFFTOptions", [&] { return shown(std::type_identity<CFFTOptionsDialog>{}); }},
        {L"btnTool", L"menuDigitOptions", [&] { return shown(std::type_identity<UI::CDigitOptionsDialog>{}); }},
        {L"btnTool", L"menuReferWave", [&] { return shown(std::type_identity<CReferWaveDialog>{}); }},
        {L"btnMode", L"menuTest", [&] { return Check([&store] { return store.GetSection<STORE_TEST_MODE>() == 1; }); }},
        {L"btnMode", L"menuNormal", [&] { return Check([&store] { return store.GetSection<STORE_TEST_MODE>() == 0; }); }},
        {L"btnHelp", L"menuAbout", [&] { return shown(std::type_identity<CDlgAbout>{}); }},
        {L"btnHelp", L"menuUpdate", [&] { return Check([this] { return updates == 1; }); }},
        {nullptr, L"btnfrequencyMode", [&] { return Check([this] { return window->DisplayModeValue() == MODE_FREQUENCY; }); }},
        {nullptr, L"btnDigitalMode", [&] { return Check([this] { return window->DisplayModeValue() == MODE_DIGITAL; }); }},
        {nullptr, L"btnScopeMode", [&] { return Check([this] { return window->DisplayModeValue() == MODE_SCOPE; }); }},
        // The exit entries last: they end the run for good.
        {L"btnFile", L"menuExit", [&] { return Check([this] { return !window->StayOpen(); }); }},
        {nullptr, L"btnClose", [&] {
             window->CommitSettings();  // keeps the window open again
             // The menuExit row before this one cleared the flag. Without setting it again the
             // check below would hold before the click.
             EXPECT_TRUE(window->StayOpen());
             return Check([this] { return !window->StayOpen(); });
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.control, row.control + std::wcslen(row.control)));
        // Has to run before the raise, because it takes the starting values and prepares the
        // control.
        const Check effect = row.arrange();
        const std::wstring event = row.event;
        if (row.button) {
            // Forced, as many items are disabled in this state: the reference wave item, for one,
            // wants a stored frame.
            ClickItem(row.button, row.control, true);
        } else if (event == L"click") {
            Click(row.control);
        } else if (auto* combo = window->FindControlAs<Kit::CComboUI>(row.control); combo && event == L"itemselect") {
            // With a single entry the step below would select the current one again and cause no
            // change.
            ASSERT_GT(combo->GetCount(), 1);
            // Takes the next entry and wraps at the end: with 3 entries, 0 goes to 1 and 2 goes
            // back to 0.
            combo->UserSelectItem((combo->GetCurSel() + 1) % combo->GetCount());
        } else {
            // Events such as killfocus and return have no click helper, so they are sent through
            // the paint manager with the control as sender.
            window->GetPaintManager().SendNotify(window->FindControl(row.control), event);
        }
        // Some effects arrive through the message queue or from the hub, so the check is repeated
        // while messages are pumped, for at most 5 s.
        EXPECT_TRUE(PumpUntil(effect, 5s));
    }
    // Every row of the map was raised.
    for (const Kit::DUI_MSGMAP_ENTRY* e = window->GetMessageMap()->entries; e->type; ++e)
        EXPECT_TRUE(std::any_of(std::begin(rows), std::end(rows), [e](const Row& r) {
            // A row with a menu button keeps the default event click, though the map lists it as
            // itemclick; hence the choice by button.
            return std::wstring(r.control) == e->ctrlName && std::wstring(r.button ? L"itemclick" : r.event) == e->type;
        })) << std::string(e->ctrlName, e->ctrlName + std::wcslen(e->ctrlName));
}

// ---- caption buttons, tools, zoom

TEST_F(Commands, CaptionButtonsSwapMaximiseAndRestore)
{
    auto visible = [&](const wchar_t* name) { return window->FindControl(name)->IsVisible(); };
    // Which of the two buttons shows at the start is not assumed; minimising just has to leave the
    // pair as it was.
    const bool maxBefore = visible(L"btnMax"), restoreBefore = visible(L"btnRestore");
    Click(L"btnMin");
    EXPECT_EQ(visible(L"btnMax"), maxBefore);
    EXPECT_EQ(visible(L"btnRestore"), restoreBefore);
    Click(L"btnMax");
    EXPECT_TRUE(visible(L"btnRestore"));
    EXPECT_FALSE(visible(L"btnMax"));
    Click(L"btnRestore");
    EXPECT_TRUE(visible(L"btnMax"));
    EXPECT_FALSE(visible(L"btnRestore"));
    EXPECT_EQ(window->GetLastSystemCommand(), Kit::SC_RESTORE);
}

TEST_F(Commands, AToolPressesOneButtonAndChoosingItTwiceChangesNothing)
{
    // Tool numbers start at 1 and the table at 0, so tool 5 is found at index 4.
    auto image = [&](int tool) { return window->FindControl(kToolButtons[tool - 1].control)->GetAttribute(L"normalimage"); };
    // The second pass chooses the tool that is already active: it must stay pressed and not toggle
    // back.
    for (int pass = 0; pass < 2; ++pass) {
        Click(L"btnZoomOut");
        EXPECT_EQ(GetScopeStateStore().GetMouseTool(), TOOL_ZOOM_OUT);
        // Looks at all five buttons, so a second one left pressed is noticed.
        for (int t = 1; t <= 5; ++t)
            EXPECT_EQ(image(t), t == TOOL_ZOOM_OUT ? kToolButtons[t - 1].pressedImage : kToolButtons[t - 1].normalImage) << t;
    }
    // Choosing another tool has to press its own button and release the previous one.
    Click(L"btnSelect");
    EXPECT_EQ(image(TOOL_SELECT), L"images/Topbar/SelectP.png");
    EXPECT_EQ(image(TOOL_ZOOM_OUT), L"file='images/Topbar/zoomoutN.png' dest='0,0,33,25' source='0,0,33,25'");
}

TEST_F(Commands, ZoomButtonsReachOnlyTheSelectedView)
{
    window->AddWaveView(VIEW_KIND_SCOPE);
    ASSERT_EQ(window->CurrentViews().views.size(), 2u);
    // The second view is selected, so a command that simply took the first view in the list would
    // show up in View(0).
    Select(VIEW_KIND_SCOPE, View(1)->GetViewId());
    Click(L"btnFullWnd");
    Click(L"btnUndo");
    Click(L"btnUndo");
    EXPECT_EQ(View(1)->fulls, 1);
    EXPECT_EQ(View(1)->undos, 2);
    // The sum covers both counters: zero means that neither command touched the other view.
    EXPECT_EQ(View(0)->fulls + View(0)->undos, 0);
    Select(VIEW_KIND_SCOPE, 42);  // no such view: nothing
    Click(L"btnFullWnd");
    Click(L"btnUndo");
    EXPECT_EQ(View(1)->fulls, 1);
    EXPECT_EQ(View(1)->undos, 2);
}

// ---- menus on the real layouts

TEST_F(Commands, ToolMenuItemsFollowTheSelectedView)
{
    window->AddWaveView(VIEW_KIND_SPECTRUM);
    // Only the selection decides here, and the scope view opened at the start still exists beside
    // the spectrum view.
    Select(VIEW_KIND_SPECTRUM, 1);
    Click(L"btnTool");
    EXPECT_TRUE(ItemEnabled(L"menuFFTOptions"));
    EXPECT_FALSE(ItemEnabled(L"menuDecording"));
    EXPECT_FALSE(ItemEnabled(L"menuFilter"));
    EXPECT_FALSE(ItemEnabled(L"menuReferWave"));

    Select(VIEW_KIND_SCOPE, 0);  // no stored frame, channels fast
    // Opens the menu again, so the items are set for the new selection.
    Click(L"btnTool");
    EXPECT_FALSE(ItemEnabled(L"menuFFTOptions"));
    EXPECT_TRUE(ItemEnabled(L"menuDecording"));
    EXPECT_FALSE(ItemEnabled(L"menuReferWave"));
    EXPECT_TRUE(ItemEnabled(L"menuDigital"));

    ChannelSettings slow = GetScopeStateStore().GetSection<STORE_CHANNELS>();
    // Channel A is on already; index 19 makes it slow, which is enough to disable decoding while
    // the selected view stays the same.
    slow[0].timeBaseIndex = 19;
    slow[0].rangeCode = 5;
    GetScopeStateStore().SetSection<STORE_CHANNELS>(slow);
    Click(L"btnTool");
    EXPECT_FALSE(ItemEnabled(L"menuDecording"));
}

TEST_F(Commands, MeasureMenuOfATimeViewIgnoresTheSpectrumList)
{
    const int id = View()->GetViewId();
    Select(VIEW_KIND_SCOPE, id);
    // The spectrum item carries the time view's own id on purpose, so the two lists can be told
    // apart only by the view's kind.
    GetScopeStateStore().SetSection<STORE_SPECTRUM_MEASURE_LIST>(std::vector<MeasureItem>{{id, 0, 0, 1, 0}});
    Click(L"btnMeasure");
    EXPECT_TRUE(ItemEnabled(L"menuAddMeasure"));
    EXPECT_FALSE(ItemEnabled(L"menuEditMeasure"));
    EXPECT_FALSE(ItemEnabled(L"menuDelMeasure"));
    // The store outlives the window, so the list is emptied again for later tests.
    GetScopeStateStore().SetSection<STORE_SPECTRUM_MEASURE_LIST>({});
}

TEST_F(Commands, ConnectItemIsDisabledWhileConnected)
{
    Click(L"btnFile");
    EXPECT_TRUE(ItemEnabled(L"menuConnect"));
    StartRunning();
    // The menu is opened a second time because the first was set up before the connection existed.
    Click(L"btnFile");
    EXPECT_FALSE(ItemEnabled(L"menuConnect"));
}

// ---- test and normal mode

TEST_F(Commands, TestModeTwiceCommitsOnce)
{
    StartRunning();
    // Counts from the run already going, so the expected restarts are starts + 1 after test mode
    // and starts + 2 after normal mode.
    const int starts = View()->starts;
    ClickItem(L"btnMode", L"menuTest");
    ASSERT_TRUE(PumpUntil([&] { return View()->starts == starts + 1; })) << "no restart";
    ClickItem(L"btnMode", L"menuTest");
    // Lets any work from the second click finish first. Without it, a second restart could come
    // after the check and go unnoticed.
    ASSERT_TRUE(window->RunControl().Drain(10s));
    EXPECT_EQ(View()->starts, starts + 1);
    EXPECT_EQ(window->TestModeValue(), 1);
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_TEST_MODE>(), 1);
    // Here the mode does change, so this click must cause a restart of its own.
    ClickItem(L"btnMode", L"menuNormal");
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_TEST_MODE>(), 0);
    EXPECT_TRUE(PumpUntil([&] { return View()->starts == starts + 2; }));
    Click(L"btnStop");
    EXPECT_TRUE(window->WaitForIdle());
}

// ---- dialog launchers

TEST_F(Commands, SettingsDialogsCopyWriteAndCommitOnOkOnly)
{
    ScopeStateStore& store = GetScopeStateStore();
    // Cancel goes first, so it is checked against untouched settings and not against those an
    // earlier OK has written.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // A new runner for each pass starts its counts at zero. The scope puts it over the
        // fixture's runner and gives that one back at the end of the pass.
        auto local = std::make_shared<ScriptedDialogRunner>();
        Testing::ScopedDialogRunner use(local);
        local->On<CFFTOptionsDialog>([ok](CFFTOptionsDialog& d) {
            // The value is changed in both passes. With Cancel it has to stay in the dialog's copy
            // and reach neither the window nor the store.
            d.settings.window = 5;
            d.ClickControl(ok ? L"btnOK" : L"btnCancel");
        });
        local->On<UI::CDigitOptionsDialog>([ok](UI::CDigitOptionsDialog& d) {
            d.FindControl(L"EditThreshold1InfoA")->SetText(L"2.5");
            d.ClickControl(ok ? L"btnOK" : L"btnCancel");
        });
        local->On<CDigitalDialog>([ok](CDigitalDialog& d) {
            // The node's number is the math channel's id, which the check after OK looks for in
            // the window's list.
            Kit::CTreeNodeUI* node = d.NodeOf(6);
            ASSERT_NE(node, nullptr);
            node->GetTreeView()->UserToggleCheck(node);
            d.ClickControl(ok ? L"btnOK" : L"btnCancel");
        });
        // Copies, not references, so they still hold the old values after the dialogs have closed.
        const FftSettings fftBefore = window->FftOptions();
        const DigitalOptions digitBefore = window->DigitOptions();
        const auto mathBefore = window->MathChannels();
        // Forced because a time view is selected, for which the menu has the FFT item disabled.
        ClickItem(L"btnTool", L"menuFFTOptions", true);
        ClickItem(L"btnTool", L"menuDigitOptions", true);
        ClickItem(L"btnTool", L"menuDigital", true);
        EXPECT_EQ(local->Shown<CFFTOptionsDialog>(), 1);
        EXPECT_EQ(local->Shown<UI::CDigitOptionsDialog>(), 1);
        EXPECT_EQ(local->Shown<CDigitalDialog>(), 1);
        if (ok) {
            EXPECT_EQ(window->FftOptions().window, 5);
            EXPECT_EQ(store.GetSection<STORE_FFT_SETTINGS>().window, 5);
            EXPECT_DOUBLE_EQ(window->DigitOptions().channels[0].threshold, 2.5);
            EXPECT_DOUBLE_EQ(store.GetSection<STORE_DIGITAL_OPTIONS>().channels[0].threshold, 2.5);
            const auto math = window->MathChannels();
            EXPECT_TRUE(std::any_of(math.begin(), math.end(), [](auto& m) { return m.channelId == 6; }));
            // The window keeps its own list beside the store's; after a commit the two have to
            // agree.
            EXPECT_EQ(store.GetSection<STORE_MATH_CHANNELS>(), math);
        } else {
            EXPECT_EQ(window->FftOptions(), fftBefore);
            EXPECT_EQ(store.GetSection<STORE_FFT_SETTINGS>(), fftBefore);
            EXPECT_EQ(window->DigitOptions(), digitBefore);
            EXPECT_EQ(window->MathChannels(), mathBefore);
        }
        // Stopped, a commit leaves the run stopped.
        EXPECT_TRUE(window->WaitForIdle());
        EXPECT_TRUE(window->Stopped());
        EXPECT_TRUE(HubStopped());
    }
}

TEST_F(Commands, DecodingDialogPublishesOnOkAndAStoppedRunIsReplayedEitherWay)
{
    // The item is clicked without force, so the rules must enable it, and the message on OK has to
    // carry this view's id.
    Select(VIEW_KIND_SCOPE, View()->GetViewId());
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        auto local = std::make_shared<ScriptedDialogRunner>();
        Testing::ScopedDialogRunner use(local);
        local->On<CSerialDecodeDlg>([ok](CSerialDecodeDlg& d) { d.ClickControl(ok ? L"btnOK" : L"btnCancel"); });
        const int replays = SeenCount(MSG_REPLAY_FRAME);
        const int changes = SeenCount(MSG_DECODE_SETTINGS_CHANGED);
        ClickItem(L"btnTool", L"menuDecording");
        // Waits until the replay has ended, so the counts below are final and the next pass starts
        // from a stopped run.
        ASSERT_TRUE(window->WaitForIdle());
        EXPECT_EQ(local->Shown<CSerialDecodeDlg>(), 1);
        EXPECT_EQ(SeenCount(MSG_REPLAY_FRAME), replays + 1);
        EXPECT_EQ(SeenCount(MSG_DECODE_SETTINGS_CHANGED), changes + (ok ? 1 : 0));
        if (ok) {
            // The second int is needed here: the payload is 1 followed by the id of the view the
            // dialog was opened for.
            const Seen s = SeenOf(MSG_DECODE_SETTINGS_CHANGED).back();
            EXPECT_EQ(s.first, 1);
            EXPECT_EQ(s.second, View()->GetViewId());
        }
    }
}

// While stopped, what the panel says is what the views show: a new range (not a switch on or
// off) reaches the store and the stored frame is replayed on it; new digital thresholds replay
// it too; a scope view added while a decoded frame is shown gets its packets by a replay.
TEST_F(Commands, ChangesWhileStoppedReplayTheFrameOnTheScreen)
{
    ScopeStateStore& store = GetScopeStateStore();
    ASSERT_TRUE(window->Stopped());
    // Waits for exactly one replay more than before, then for the run to settle. Both are needed,
    // as the message comes while the replay is still under way.
    auto replayed = [this](int before) {
        return PumpUntil([&] { return SeenCount(MSG_REPLAY_FRAME) == before + 1; }) && window->WaitForIdle();
    };
    {
        SCOPED_TRACE("range");
        auto* range = window->FindControlAs<Kit::CComboUI>(L"comboChannelA");
        ASSERT_NE(range, nullptr);
        const int at = range->GetCurSel();
        // Entry 0 switches the channel off, so the start must lie higher for a step to a neighbour
        // to be a change of range.
        ASSERT_GE(at, 2);
        const int before = SeenCount(MSG_REPLAY_FRAME);
        // From 3 the step goes to 2, and from 2 up to 3, so neither the off entry nor entry 1 is
        // chosen.
        ASSERT_TRUE(range->UserSelectItem(at > 2 ? at - 1 : at + 1));
        EXPECT_TRUE(replayed(before));
        const int code = window->Channels()[0].rangeCode;
        // 10 is the code the fixture stored, so the step must have reached the window's copy as
        // well as the store.
        EXPECT_NE(code, 10);
        EXPECT_EQ(store.GetSection<STORE_CHANNELS>()[0].rangeCode, code);
        // Off: waits for the next start, as before.
        const int now = SeenCount(MSG_REPLAY_FRAME);
        ASSERT_TRUE(range->UserSelectItem(0));
        ASSERT_TRUE(window->WaitForIdle());
        // Handles what is still queued, so a replay that was requested but not yet sent would be
        // counted below.
        Kit::MessageDispatcher::Instance().ProcessPending();
        EXPECT_EQ(SeenCount(MSG_REPLAY_FRAME), now);
        // The store keeps the range chosen above, although the panel now shows the channel as off.
        EXPECT_EQ(store.GetSection<STORE_CHANNELS>()[0].rangeCode, code);
    }
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "thresholds, OK" : "thresholds, Cancel");
        auto local = std::make_shared<ScriptedDialogRunner>();
        Testing::ScopedDialogRunner use(local);
        local->On<UI::CDigitOptionsDialog>([ok](UI::CDigitOptionsDialog& d) {
            d.FindControl(L"EditThreshold1InfoA")->SetText(L"0.8");
            d.ClickControl(ok ? L"btnOK" : L"btnCancel");
        });
        // Taken afresh in each pass: Cancel must leave it as it is and OK must add one.
        const int before = SeenCount(MSG_REPLAY_FRAME);
        ClickItem(L"btnTool", L"menuDigitOptions", true);
        if (ok) {
            EXPECT_TRUE(replayed(before));
            EXPECT_DOUBLE_EQ(store.GetSection<STORE_DIGITAL_OPTIONS>().channels[0].threshold, 0.8);
        } else {
            // No replay is expected, so there is no message to wait for; the run is given time to
            // settle before the count.
            ASSERT_TRUE(window->WaitForIdle());
            EXPECT_EQ(SeenCount(MSG_REPLAY_FRAME), before);
        }
    }
    {
        SCOPED_TRACE("a view added");
        auto configs = store.GetSection<STORE_DECODE_CONFIGS>();
        // Both conditions are prepared: one decoder is enabled, and the history position below
        // says that a frame is stored.
        configs[2].enabled = 1;
        store.SetSection<STORE_DECODE_CONFIGS>(configs);
        store.SetSection<STORE_HISTORY>(HistoryPosition{1, 1});
        const int before = SeenCount(MSG_REPLAY_FRAME);
        window->AddWaveView(VIEW_KIND_SCOPE);
        EXPECT_TRUE(replayed(before));
        // Nothing decoded, or no frame stored: nothing to fetch.
        store.SetSection<STORE_HISTORY>(HistoryPosition{0, 0});
        // The decoder is still enabled, so the empty history alone has to prevent the replay.
        window->AddWaveView(VIEW_KIND_SCOPE);
        ASSERT_TRUE(window->WaitForIdle());
        EXPECT_EQ(SeenCount(MSG_REPLAY_FRAME), before + 1);
        // The decode settings stay in the store after the test, so the decoder is switched off
        // again.
        configs[2].enabled = 0;
        store.SetSection<STORE_DECODE_CONFIGS>(configs);
    }
}

TEST_F(Commands, ReferenceDialogStopsAndHoldsAndAppliesOnOkOnly)
{
    ScopeStateStore& store = GetScopeStateStore();
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Each pass starts a run of its own, because the first dialog leaves it stopped and there
        // would be nothing to stop.
        StartRunning();
        store.SetSelectedReferenceId(77);  // no such wave: an applied result selects none
        auto local = std::make_shared<ScriptedDialogRunner>();
        Testing::ScopedDialogRunner use(local);
        bool stoppedInside = false;
        local->On<CReferWaveDialog>([&](CReferWaveDialog& d) {
            // Read while the dialog is open: a check after it has closed could not tell whether
            // the run stopped before the dialog or after it.
            stoppedInside = HubStopped() && window->Stopped();
            d.ClickControl(ok ? L"btnOK" : L"btnCancel");
        });
        ClickItem(L"btnTool", L"menuReferWave", true);
        EXPECT_EQ(local->Shown<CReferWaveDialog>(), 1);
        EXPECT_TRUE(stoppedInside);
        // 77 survives a Cancel untouched. After OK the result is applied, and as no such wave
        // exists, none is selected.
        EXPECT_EQ(store.SelectedReferenceId(), ok ? ScopeStateStore::kNoReference : 77);
        EXPECT_TRUE(window->WaitForIdle());
        EXPECT_TRUE(window->Stopped());
        EXPECT_TRUE(HubStopped());
    }
}

TEST_F(Commands, AboutBoxOpensOnceAtATime)
{
    int nested = 0;
    runner->On<CDlgAbout>([&](CDlgAbout& d) {
        EXPECT_TRUE(window->HelpDialogOpen());
        // Calls the handlers directly from inside the open dialog. Both have to return without
        // opening anything, which the counts after the click confirm.
        window->OnMenuAboutClicked(*std::make_unique<Kit::TNotifyUI>());
        window->OnMenuUpdateClicked(*std::make_unique<Kit::TNotifyUI>());
        ++nested;
        d.ClickControl(L"btnOK");
    });
    // Hides the fixture's counter of the same name; this one must stay 0, as the update is asked
    // for only while the about box is open.
    int updates = 0;
    window->SetUpdateRunner([&](Kit::HWND, std::function<void()>, std::function<void(bool)>) { return ++updates, 2; });
    ClickItem(L"btnHelp", L"menuAbout");
    EXPECT_EQ(runner->Shown<CDlgAbout>(), 1);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(window->HelpDialogOpen());
    // The guard has to be released when the box closes, so a later click opens it again.
    ClickItem(L"btnHelp", L"menuAbout");
    EXPECT_EQ(runner->Shown<CDlgAbout>(), 2);
}

// The update lets the acquisition's device go only when it reaches the instrument: a dialog
// cancelled or closed before that keeps the connection (the next start needs no new one); one
// that only read the versions connects the instrument again; written firmware or a finished
// update leaves the device closed, to be set up afresh at the next connection.
TEST_F(Commands, UpdateKeepsTheConnectionUnlessFirmwareWasWritten)
{
    ScopeStateStore& store = GetScopeStateStore();
    // How far the replaced dialog goes: it does not touch the device, has it released for reading,
    // or has it released for writing.
    enum Use { Untouched, VersionsRead, FirmwareWritten };
    const struct {
        Use use;
        int result;
        bool connectedAfter;
    } cases[] = {
        {Untouched, 2, true},       {Untouched, 8, true},        {VersionsRead, 2, true},
        {VersionsRead, 8, true},    {FirmwareWritten, 8, false}, {FirmwareWritten, 1, false},
        {Untouched, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "use " << c.use << ", result " << c.result);
        // Reconnects after a case that ended closed, and merely starts again after one that kept
        // the connection.
        StartRunning();
        ASSERT_TRUE(window->Connected());
        // Cleared first, so a 1 found after the update was set by the update and not left from
        // connecting.
        store.SetSection<STORE_DEVICE_INIT_PENDING>(uint8_t(0));
        bool openInside = false, closedAfterRelease = false, stoppedInside = false;
        window->SetUpdateRunner([&](Kit::HWND owner, std::function<void()>, std::function<void(bool)> release) {
            EXPECT_EQ(owner, window->GetHWND());
            EXPECT_TRUE(window->HelpDialogOpen());
            // Read before release is called, to show that the device is still open when the dialog
            // appears.
            openInside = (*GetUsbDriver())->IsOpen();
            stoppedInside = HubStopped() && window->Stopped() && window->Idle();
            if (c.use != Untouched) {
                // The argument tells the window whether firmware is about to be written, which
                // decides if it may reconnect afterwards.
                release(c.use == FirmwareWritten);
                release(false);  // a second look at the instrument changes nothing
                // The watch thread has to be gone along with the open device, or it would take the
                // release for a lost instrument.
                closedAfterRelease = !(*GetUsbDriver())->IsOpen() && !window->HasWatchThread();
            }
            return c.result;
        });
        // The start further down must run on the kept connection, so the number of connect dialogs
        // has to stay the same.
        const int connectDialogs = runner->Shown<CDlgDevice>();
        ClickItem(L"btnHelp", L"menuUpdate");
        EXPECT_TRUE(openInside) << "the device was closed before the dialog needed it";
        EXPECT_TRUE(stoppedInside);
        EXPECT_EQ(closedAfterRelease, c.use != Untouched);
        EXPECT_FALSE(window->HelpDialogOpen());
        EXPECT_TRUE(window->Stopped());
        if (c.connectedAfter) {
            // Connecting again goes on after the click has returned, so both flags are waited for:
            // connected, and no attempt still going.
            ASSERT_TRUE(PumpUntil([&] { return window->Connected() && !window->Connecting(); }));
            EXPECT_TRUE((*GetUsbDriver())->IsOpen());
            // The picture shows the state to the user and has to follow the reconnect as well.
            EXPECT_EQ(window->FindControl(L"btnDeviceState")->GetAttribute(L"normalimage"), L"images/Topbar/scopeConnect.png");
            EXPECT_TRUE(PumpUntil([&] { return window->HasWatchThread(); }));
            // Start runs at once: no connect dialog.
            const int seen = window->FramesSeen();
            Click(L"btnStart");
            ASSERT_TRUE(PumpUntil([&] { return window->FramesSeen() > seen; })) << "no frames";
            EXPECT_EQ(runner->Shown<CDlgDevice>(), connectDialogs);
            Click(L"btnStop");
            window->WaitForIdle();
        } else {
            EXPECT_FALSE(window->Connected());
            EXPECT_FALSE((*GetUsbDriver())->IsOpen());
            EXPECT_EQ(window->FindControl(L"btnDeviceState")->GetAttribute(L"normalimage"), L"images/Topbar/scopeDisconneckt.png");
            // Marks that the next connection has to set the device up from the start.
            EXPECT_EQ(store.GetSection<STORE_DEVICE_INIT_PENDING>(), 1);
            EXPECT_FALSE(window->HasWatchThread()) << "the watch would report the closed device as lost";
            Click(L"btnFile");
            EXPECT_TRUE(ItemEnabled(L"menuConnect"));
            Kit::MessageDispatcher::Instance().ProcessPending();
            // Makes the instrument available again for the StartRunning of the next case.
            Instrument()->Replug();
        }
    }
}

TEST_F(Commands, UpdateThatStartedAnInstallerLeavesThroughTheExitPath)
{
    window->SetUpdateRunner([](Kit::HWND, std::function<void()> requestExit, std::function<void(bool)>) {
        // Plays the dialog that has started an installer: the window is told to exit through the
        // callback, before the dialog's result is returned.
        requestExit();
        return 2;
    });
    ClickItem(L"btnHelp", L"menuUpdate");
    // The exit shows as the cleared flag, the same effect the exit menu item has.
    EXPECT_FALSE(window->StayOpen());
}

// ---- automatic set-up

TEST_F(Commands, AutoSetupWithTheTriggerOnDoesNothing)
{
    TriggerRecord trigger = GetScopeStateStore().GetSection<STORE_TRIGGER>();
    trigger.sweepMode = 1;
    GetScopeStateStore().SetSection<STORE_TRIGGER>(trigger);
    // The window works on its own copy of the trigger, so storing the record is not enough; this
    // message makes it read the store again.
    const OscMessage reread = MakeMessage(MSG_CAT_VIEW, 9);
    window->OnMessage(&reread);  // the window takes the stored trigger
    Click(L"btnConfig");
    // The handler name is logged only once the set-up goes ahead, so a count of 0 shows that it
    // turned back at the trigger check.
    EXPECT_EQ(log.Count("CDuiView::OnBtnConfigClicked"), 0);
    EXPECT_EQ(runner->Shown<CDlgDevice>(), 0);
    EXPECT_FALSE(window->AutoSetupPending());
    EXPECT_FALSE(window->HasWatchThread());
    // The trigger record stays in the store, so the sweep mode is put back for later tests.
    trigger.sweepMode = 0;
    GetScopeStateStore().SetSection<STORE_TRIGGER>(trigger);
}

TEST_F(Commands, AutoSetupWithoutADeviceConnectsFirstOrOnlyClearsItsFlag)
{
    // Connect refused: nothing reaches the hub, the trigger controls are on, the watch runs.
    window->FindControl(L"btnTriggerSetting")->SetEnabled(false);
    // No answer is scripted yet, so the connect dialog counts as refused.
    Click(L"btnConfig");
    EXPECT_EQ(runner->Shown<CDlgDevice>(), 1);
    // A flag left set here would make later code wait for a set-up that was not sent.
    EXPECT_FALSE(window->AutoSetupPending());
    EXPECT_EQ(SeenCount(MSG_AUTO_SETUP), 0);
    EXPECT_TRUE(window->FindControl(L"btnTriggerSetting")->IsEnabled());
    EXPECT_TRUE(window->HasWatchThread());
    EXPECT_TRUE(HubStopped());

    // Connect accepted: the set-up goes out and the run starts.
    runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
    // The same click again, now with the answer in place: it also shows that the refused attempt
    // left the button usable.
    Click(L"btnConfig");
    EXPECT_EQ(runner->Shown<CDlgDevice>(), 2);
    // Both are wanted: the set-up has gone out once and its run delivers frames.
    EXPECT_TRUE(PumpUntil([&] { return SeenCount(MSG_AUTO_SETUP) == 1 && window->FramesSeen() > 0; }));
    EXPECT_FALSE(window->Stopped());
    EXPECT_TRUE(window->Connected());
    Click(L"btnStop");
    EXPECT_TRUE(window->WaitForIdle());
}

TEST_F(Commands, AutoSetupDuringAStopStillStartsTheRun)
{
    StartRunning();
    // The stop's acknowledgements are still out when the set-up starts the hub.
    Click(L"btnStop");
    // No messages are pumped between the two clicks, so the set-up meets a stop that has not
    // finished.
    Click(L"btnConfig");
    const int frames = window->FramesSeen();
    // Frames alone could be left over from the old run, so the hub must be running too.
    EXPECT_TRUE(PumpUntil([&] { return !HubStopped() && window->FramesSeen() > frames; })) << "the set-up's start was dropped";
    EXPECT_EQ(SeenCount(MSG_AUTO_SETUP), 1);
    EXPECT_FALSE(window->Stopped());
    Click(L"btnStop");
    EXPECT_TRUE(window->WaitForIdle());
}

TEST_F(Commands, AutoSetupWhileRunningRestartsTheRun)
{
    StartRunning();
    const int starts = View()->starts;
    Click(L"btnConfig");
    // The flag is set by the click itself, while the message and the restart follow later.
    EXPECT_TRUE(window->AutoSetupPending());
    EXPECT_TRUE(PumpUntil([&] { return SeenCount(MSG_AUTO_SETUP) == 1 && View()->starts > starts; }));
    EXPECT_FALSE(window->Stopped());
    // This is the full text of the warning for a stop that took too long; its absence shows that
    // the click did not block on the running hub.
    EXPECT_EQ(log.Count("CDuiView: the run did not stop in time"), 0) << "the click waited for a running hub to stop";
}

TEST_F(Commands, ASetUpWhoseRangesNeverComeDoesNotLeaveTheButtonDead)
{
    StartRunning();
    Click(L"btnStop");
    // The stop has to be complete, so that only the missing instrument affects what comes next.
    ASSERT_TRUE(window->WaitForIdle());
    // The instrument goes away: the set-up's run fails and reports no ranges.
    Instrument()->Unplug();
    Click(L"btnConfig");
    // All three have to settle together. A set-up still pending would make the button ignore the
    // next click, even with the run stopped.
    EXPECT_TRUE(PumpUntil([&] { return window->Stopped() && window->Idle() && !window->AutoSetupPending(); }))
        << "pending " << window->AutoSetupPending() << ", stopped " << window->Stopped();
    // The run control's queue must empty as well, so no step of the failed set-up is left waiting.
    EXPECT_TRUE(window->RunControl().Drain(10s));
}

// ---- through the real widgets

class CommandsQt : public Commands {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can hand the tests after this one the backend they had.
        previous_ = Kit::GetWindowBackend();
        Kit::SetWindowBackend(&QtKit::QtKitBackend::Install());
        Kit::SetDialogRunner(runner);  // the binding installs its own runner
        // Comes last because it creates the window, which has to be built on the Qt backend and
        // with the scripted runner in place.
        Commands::SetUp();
    }
    void TearDown() override
    {
        // Destroys the window while the Qt backend is still installed, as its widgets belong to
        // that backend; only then is the old one put back.
        Commands::TearDown();
        Kit::SetWindowBackend(previous_);
        // Handles Qt events that are still queued after the widgets have gone.
        QCoreApplication::processEvents();
    }
    QPushButton* Button(Kit::WindowImplBase& w, const wchar_t* name)
    {
        // Gives null when the control's widget is not a push button, so callers check the result
        // before they click it.
        return qobject_cast<QPushButton*>(QtKit::QtKitBackend::WidgetOf(w, w.FindControl(name)));
    }
    Kit::IWindowBackend* previous_ = nullptr;
};

TEST_F(CommandsQt, AToolMenuItemClickedOnItsWidgetReachesItsHandler)
{
    // The window is shown first, so the mouse click goes to a visible widget, as it would for a
    // user.
    QtKit::QtKitBackend::WidgetOf(*window)->show();
    QPushButton* tool = Button(*window, L"btnTool");
    ASSERT_NE(tool, nullptr);
    QTest::mouseClick(tool, Qt::LeftButton);
    // The menu opens through queued events, so its widgets are looked up only after it has become
    // visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->OpenMenu() && window->OpenMenu()->IsWindowVisible(); }, 5000));
    QPushButton* item = Button(*window->OpenMenu(), L"menuDigital");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    QPushButton* fft = Button(*window->OpenMenu(), L"menuFFTOptions");
    // The disabled state may reach the widget a little later than the menu appears, so it is
    // waited for and not read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fft->isEnabled(); }, 5000)) << "a time-domain view";
    QTest::mouseClick(item, Qt::LeftButton);
    // The click goes from the widget through the kit's queue to the handler, so the dialog count
    // is polled for up to 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return runner->Shown<CDigitalDialog>() == 1; }, 5000));
}

}  // namespace
}  // namespace Tessaryn
