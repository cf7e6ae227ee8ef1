/*
 * Runs the scope program's main window, which owns the processing stages, the views and tab strips
 * of each display mode and the link to the USB device. Button handlers change the window's
 * settings, copy them to the store with PushSettingsBlock and send start and stop to the hub
 * through one run-control thread. The hub reports back through OnMessage, which posts most window
 * work to HandleMessage. settingsMutex_ guards the settings that several threads touch, and idle_
 * is set when a run has fully ended. A view is taken out of the hub before it is deleted.
 */
#include "mainwindow/DuiView.h"

#include "analysis/FftDataPorcess.h"
#include "analysis/MeasureModule.h"
#include "core/OscControl.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "decode/SerialDecodeModule.h"
#include "device/DataProcessAdapter.h"
#include "device/DlgDevice.h"
#include "device/ScopeDevice.h"
#include "device/UsbWinDriver.h"
#include "files/FileError.h"
#include "files/ProbeLibrary.h"
#include "files/ViewLayoutCheck.h"
#include "mainwindow/SmallDialogs.h"
#include "mainwindow/TimeBasePanel.h"
#include "platform/kit/MessageDispatcher.h"
#include "views/CaptureKey.h"
#include "views/DigitalLogical.h"
#include "math/DigitalDialog.h"
#include "math/FormulaCompiler.h"
#include "math/FormulaLibraryFile.h"
#include "math/FormulaLibraryLock.h"
#include "math/FormulaRegistry.h"
#include "core/TextFormat.h"

#include <glog/logging.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn in StartProgramAgain, so the restarted program gets the same environment
// as this one.
extern char** environ;

namespace Tessaryn {

namespace {

using namespace std::chrono_literals;

const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

// Two codes mean off, so a comparison with 0 alone would take a channel at code 34 for a running
// one.
bool ChannelOn(const ChannelValueRecord& c) { return c.rangeCode != 0 && c.rangeCode != 34; }

// Channels A and C together are no pair. RefreshReadouts picks the paired or the single time-base
// table by this result.
bool PairActive(const ChannelSettings& c)
{
    return (ChannelOn(c[0]) && ChannelOn(c[1])) || (ChannelOn(c[2]) && ChannelOn(c[3]));
}

constexpr const wchar_t* kDisconnectedImage = L"images/Topbar/scopeDisconneckt.png";
constexpr const wchar_t* kConnectedImage = L"images/Topbar/scopeConnect.png";
// Upper limit for waiting on the end of a run. Where the window's own thread waits, as in a mode
// change, the window can stand still for up to this long.
constexpr auto kIdleWait = 10s;

}  // namespace

std::wstring ViewTitle(int kind, int displayNumber)
{
    // A kind that is neither spectrum nor digital gets the scope title. Display numbers count from
    // 0 and titles from 1, so number 0 is shown as 1.
    const int key = kind == VIEW_KIND_SPECTRUM ? 1127 : (kind == VIEW_KIND_DIGITAL ? 1129 : 1126);
    return Text(key) + std::to_wstring(displayNumber + 1);
}

std::wstring TimeBaseItemText(int timeBaseIndex)
{
    // The screen is ten divisions wide, so a screen time of 10 ms gives 1 ms per division.
    double perDiv = TimePerScreenMs(timeBaseIndex) / 10.0;  // milliseconds
    const wchar_t* unit = L"ms";
    // The small margins keep a value that lies on a boundary, give or take floating-point error,
    // in the larger unit: 0.001 ms shows as 1 µs, while 0.0005 ms shows as 500 ns.
    if (perDiv < 0.001 - 1e-12) {
        perDiv *= 1e6;
        unit = L"ns";
    } else if (perDiv < 1.0 - 1e-9) {
        perDiv *= 1e3;
        unit = L"\u00B5s";
    } else if (perDiv >= 1000.0 - 1e-6) {
        perDiv /= 1e3;
        unit = L"s";
    }
    wchar_t text[32];
    // Rounding to three decimals first removes the noise of the unit conversion, and %g then drops
    // trailing zeros: 0.2 is printed, not 0.200.
    std::swprintf(text, 32, L"%g %ls/div", std::round(perDiv * 1000.0) / 1000.0, unit);
    return text;
}

int DigitalProgress(bool anyChannelOn, bool haveFrame, long long filled, long long capacity)
{
    // With no channel on, or with a frame that has no room for samples, nothing more will fill, so
    // the progress is complete. The capacity test also keeps the division below from dividing by
    // zero.
    if (!anyChannelOn || (haveFrame && capacity <= 0))
        return 100;
    if (!haveFrame)
        return 0;
    // The multiplication comes first because the division is an integer one: 250 of 1000 gives 25,
    // and 999 of 1000 gives 99. A filled count above the capacity is held at 100.
    return int(std::clamp(filled * 100 / capacity, 0LL, 100LL));
}

ProcessCommand RestartCommand(const std::vector<std::string>& arguments)
{
    ProcessCommand command;
    // The program's own file, so the new process carries the program's name (a process started
    // through the /proc link would be called "exe"). Only when the file is gone (replaced while
    // running) does the link stand in.
    std::error_code error;
    // The error_code overloads report a failure through the variable instead of throwing, so an
    // unreadable link ends in the fallback.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // For a program file that was deleted while running, Linux reports a path ending in "
    // (deleted)", which is no regular file, and so the link itself is used.
    command.path = !error && std::filesystem::is_regular_file(self, error) ? self.string() : "/proc/self/exe";
    command.argv.push_back(command.path);
    // The marker is added only when the arguments do not hold it yet, so a program restarted
    // several times still carries one ExeReboot. The other arguments keep their order.
    bool reboot = false;
    for (const std::string& a : arguments) {
        reboot = reboot || a == "ExeReboot";
        command.argv.push_back(a);
    }
    if (!reboot)
        command.argv.push_back("ExeReboot");
    return command;
}

bool StartProgramAgain(const std::vector<std::string>& arguments)
{
    // argv below holds pointers into these strings, so the command has to stay alive and unchanged
    // until posix_spawn has returned.
    ProcessCommand command = RestartCommand(arguments);
    std::vector<char*> argv;
    for (std::string& a : command.argv)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, and 0 means that a process was created.
    if (posix_spawn(&pid, command.path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The new program runs on its own; reap it if it ends at once (a failed exec).
    int status = 0;
    // With WNOHANG the call returns 0 while the child is running, its process id when it has
    // already ended, and -1 on an error. Only the first counts as a successful start.
    return waitpid(pid, &status, WNOHANG) == 0;
}

// The control map: every control name here exists, spelled alike, in the main layout or one
// of its menu layouts. Rows of one handler stand together; the order is the map's own.
DUI_BEGIN_MESSAGE_MAP(CDuiView, WindowImplBase)
DUI_ON_CLICK_CTRNAME(L"btnFile", OnMenuButtonClicked)
DUI_ON_CLICK_CTRNAME(L"btnHelp", OnMenuButtonClicked)
DUI_ON_CLICK_CTRNAME(L"btnEdit", OnMenuButtonClicked)
DUI_ON_CLICK_CTRNAME(L"btnMeasure", OnMenuButtonClicked)
DUI_ON_CLICK_CTRNAME(L"btnTool", OnMenuButtonClicked)
DUI_ON_CLICK_CTRNAME(L"btnMode", OnMenuButtonClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnMin", OnBtnMinClicked)
DUI_ON_CLICK_CTRNAME(L"btnMax", OnBtnMaxClicked)
DUI_ON_CLICK_CTRNAME(L"btnRestore", OnBtnRestoreClicked)
DUI_ON_CLICK_CTRNAME(L"btnStart", OnBtnStartClicked)
DUI_ON_CLICK_CTRNAME(L"btnStop", OnBtnStopClicked)
DUI_ON_CLICK_CTRNAME(L"btnBufferFront", OnBtnBufferFrontClicked)
DUI_ON_CLICK_CTRNAME(L"btnBufferBack", OnBtnBufferBackClicked)
DUI_ON_CLICK_CTRNAME(L"btnfrequencyMode", OnBtnfrequencyModeClicked)
DUI_ON_CLICK_CTRNAME(L"btnScopeMode", OnBtnScopeModeClicked)
DUI_ON_CLICK_CTRNAME(L"btnDigitalMode", OnBtnDigitalModeClicked)
DUI_ON_CLICK_CTRNAME(L"btnAfterGlowMode", OnBtnAfterGlowModeClicked)
DUI_ON_CLICK_CTRNAME(L"btnConfig", OnBtnConfigClicked)
DUI_ON_CLICK_CTRNAME(L"btnHome", OnBtnHomeClicked)
DUI_ON_CLICK_CTRNAME(L"btnSelect", OnBtnSelectClicked)
DUI_ON_CLICK_CTRNAME(L"btnHand", OnBtnHandClicked)
DUI_ON_CLICK_CTRNAME(L"btnZoomIn", OnBtnZoomInClicked)
DUI_ON_CLICK_CTRNAME(L"btnZoomOut", OnBtnZoomOutClicked)
DUI_ON_CLICK_CTRNAME(L"btnWindowZoomOut", OnBtnWindowZoomOutClicked)
DUI_ON_CLICK_CTRNAME(L"btnFullWnd", OnBtnFullWndClicked)
DUI_ON_CLICK_CTRNAME(L"btnUndo", OnBtnUndoClicked)
DUI_ON_ITEMSELECT_CTRNAME(L"comboTime", OnComboTimeChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboFFTRange", OnComboFFTRangeChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboDigitRange", OnComboFFTRangeChange)
DUI_ON_CLICK_CTRNAME(L"btnA", OnChannelSet)
DUI_ON_CLICK_CTRNAME(L"btnB", OnChannelSet)
DUI_ON_CLICK_CTRNAME(L"btnC", OnChannelSet)
DUI_ON_CLICK_CTRNAME(L"btnD", OnChannelSet)
DUI_ON_CLICK_CTRNAME(L"btnChannelA", OnChannelSet)
DUI_ON_CLICK_CTRNAME(L"btnChannelB", OnChannelSet)
DUI_ON_CLICK_CTRNAME(L"btnChannelC", OnChannelSet)
DUI_ON_CLICK_CTRNAME(L"btnChannelD", OnChannelSet)
DUI_ON_CLICK_CTRNAME(L"btnT", OnBtnTriggerClicked)
DUI_ON_CLICK_CTRNAME(L"btnChannelT", OnBtnTriggerClicked)
DUI_ON_CLICK_CTRNAME(L"ButSampleRateSelectDown", OnBtnSampleRateSelectClicked)
DUI_ON_CLICK_CTRNAME(L"ButSampleRateSelectUp", OnBtnSampleRateSelectClicked)
DUI_ON_MSGTYPE_CTRNAME(L"killfocus", L"EditSampleRateSelect", OnEditSampleRateSelectKillFocus)
DUI_ON_MSGTYPE_CTRNAME(L"return", L"EditSampleRateSelect", OnEditSampleRateSelectKillFocus)
DUI_ON_CLICK_CTRNAME(L"BtnTrigPerDown", OnBtnTrigPerDownClicked)
DUI_ON_CLICK_CTRNAME(L"BtnTrigPerUp", OnBtnTrigPerUpClicked)
DUI_ON_MSGTYPE_CTRNAME(L"killfocus", L"EditTrigPercent", OnEditTrigPercentChange)
DUI_ON_MSGTYPE_CTRNAME(L"return", L"EditTrigPercent", OnEditTrigPercentChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboChannelA", OnComboInputAreaChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboChannelB", OnComboInputAreaChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboChannelC", OnComboInputAreaChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboChannelD", OnComboInputAreaChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboModeA", OnComboModeChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboModeB", OnComboModeChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboModeC", OnComboModeChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboModeD", OnComboModeChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboVolageSpyA", OnVolageSpyChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboVolageSpyB", OnVolageSpyChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboVolageSpyC", OnVolageSpyChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboVolageSpyD", OnVolageSpyChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboTrigger", OnComboTriggerChange)
DUI_ON_ITEMSELECT_CTRNAME(L"comboChannelT", OnComboChannelTChange)
DUI_ON_CLICK_CTRNAME(L"btnTriggerSetting", OnBtnTriggerSettingClicked)
DUI_ON_CLICK_CTRNAME(L"btnExpand", OnBtnExpandClicked)
DUI_ON_CLICK_CTRNAME(L"btnShrink", OnBtnShrinkClicked)
DUI_ON_CLICK_CTRNAME(L"btnChannelDeploySet", OnBtnDeployClicked)
DUI_ON_CLICK_CTRNAME(L"btnDeploy", OnBtnDeployClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuConnect", OnMenuConnectClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuOpen", OnMenuOpenClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuSave2Binary", OnMenuSaveClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuSaveTxt", OnMenuSaveTxtClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuSaveBitmap", OnMenuSaveBitmapClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuSavePdf", OnMenuSavePdfClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuSaveCSV", OnMenuSave2CSVClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuPreView", OnMenuPreViewClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuPrint", OnMenuPrintClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"ExportPrm", OnMenuExportPrmClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"ImportPrm", OnMenuImportPrmClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuExit", OnMenuExitClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuSave2Txt", OnMenuSave2TxtClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuSave2Bitmap", OnMenuSave2BitmapClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuAddMeasure", OnMenuAddMeasureClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuEditMeasure", OnMenuEditMeasureClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuDelMeasure", OnMenuDelMeasureClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuProbe", OnMenuProbeClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuDigital", OnMenuDigitalClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuPreferences", OnMenuPreferencesClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuDecording", OnMenuDecordingClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuFilter", OnMenuFilterClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuFFTOptions", OnMenuFFTOptionsClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuDigitOptions", OnMenuDigitOptionsClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuReferWave", OnMenuReferWaveClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuNormal", OnMenuNormalClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuTest", OnMenuTestClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuAbout", OnMenuAboutClicked)
DUI_ON_ITEMCLICK_CTRNAME(L"menuUpdate", OnMenuUpdateClicked)
DUI_END_MESSAGE_MAP()

// ---- construction and clean-up

CDuiView::CDuiView(Kit::HWND frameWindow, std::wstring layout, ViewFactory* views)
    : CDuiLib_XMLWnd(std::move(layout)), frameWindow_(frameWindow), factory_(views ? views : &ProgramViewFactory()),
      starter_(StartProgramAgain)
{
    for (auto& r : autoRanges_)
        r = AutoRangeResult{};
    // The hub, the store and the USB driver are reached before the stages are made; Cleanup
    // releases them in the opposite sense, after the stages are gone.
    COscControl* hub = COscControl::Instance();
    ScopeStateStore& store = GetScopeStateStore();
    GetUsbDriver();
    acquisition_ = std::make_unique<CDataProcessAdapter>();
    measurement_ = std::make_unique<CMeasureModule>();
    decoder_ = std::make_unique<CSerialDecodeModule>();
    // The logic stage joins the run only while the digital mode is shown.
    logic_ = std::make_unique<UI::CDigitalLogical>();
    // These three take part in runs from the beginning. The measurement, FFT and logic stages are
    // subscribed later, when a measurement, a spectrum view or the digital mode needs them.
    hub->Subscribe(this, true);
    hub->Subscribe(acquisition_.get(), true);
    hub->Subscribe(decoder_.get(), true);
    testMode_ = 0;
    displayMode_ = MODE_SCOPE;
    channels_[0].rangeCode = 1;
    modeViews_[0].selected.viewId = 0;
    recordLength_ = RecordLength{};
    // The user's formulas, before the first run copies the library; a refused file is shown
    // once the window is up (InitWindow).
    std::vector<FormulaRecord> formulas;
    LoadUserMathOps(formulas);
    {
        // The library has its own mutex, which RecompileMathChannels also takes while it copies
        // the records.
        std::lock_guard lock(FormulaLibraryMutex());
        store.FormulaLibrary() = std::move(formulas);
    }
    std::lock_guard lock(settingsMutex_);
    // The window's copies start out as the store's values, so a later PushSettingsBlock of the
    // channels writes back a block that began there.
    store.GetSection<STORE_CHANNELS>(channels_);
    store.GetSection<STORE_HISTORY>(history_);
    store.GetSection<STORE_AUTO_RANGE>(autoRanges_);
    LoadCustomProbes(userProbes_);
}

CDuiView::~CDuiView()
{
    // Cleanup may have run earlier, and then this call does nothing. It comes before DestroyWindow
    // because the views and strips were made under this window and have to go first.
    Cleanup();
    DestroyWindow();
}

void CDuiView::Cleanup()
{
    // The exchange lets just the first caller through, so the teardown is done once even when it
    // is asked for from several places.
    if (cleanedUp_.exchange(true))
        return;
    clock_.Stop();
    // Threads first: the device watch, then the run (stopped), then the run-control thread.
    StopDeviceWatch();
    if (HubExists() && !COscControl::Instance()->IsStopped()) {
        HubStop(true);
        // WaitForIdle drains the run-control thread, so that thread can be joined only after this
        // wait.
        WaitForIdle(kIdleWait);
    }
    runThread_.Join();
    COscControl* hub = HubExists() ? COscControl::Instance() : nullptr;
    // Views and strips: out of the hub, then deleted.
    for (ModeViewSet& set : modeViews_) {
        // The hub was given plain pointers to the subscribers, so each view leaves it before
        // DeleteAll frees the view. Closed views are included, although RemoveWaveView has already
        // taken them out.
        if (hub)
            for (auto* list : {&set.views, &set.closedViews})
                for (auto& v : *list)
                    hub->Unsubscribe(v->Subscriber(), true);
        set.DeleteAll();
    }
    // The stages and the window's own worker.
    if (hub) {
        hub->Unsubscribe(this, true);
        hub->Unsubscribe(acquisition_.get(), true);
        hub->Unsubscribe(decoder_.get(), true);
        hub->Unsubscribe(measurement_.get(), true);
        hub->Unsubscribe(fftStage_.get(), true);
        hub->Unsubscribe(logic_.get(), true);
    }
    EndWorker();
    acquisition_.reset();
    fftStage_.reset();
    measurement_.reset();
    decoder_.reset();
    logic_.reset();
    waitBox_.reset();
    digitalWaitBox_.reset();
    // The USB driver, the hub and the store last.
    ReleaseUsbDriver();
    COscControl::DestroyInstance();
    DestroyScopeStateStore();
}

// During Cleanup the flag is already set, and the acquisition stage then stands for the hub: it is
// released shortly before the hub is destroyed, so the hub counts as present until that point.
bool CDuiView::HubExists() const { return !cleanedUp_.load() || acquisition_ != nullptr; }

// ---- window

std::unique_ptr<Kit::CControlUI> CDuiView::CreateControl(const std::wstring& className)
{
    // The boxes need an owner, so the handle is stored here as well as in InitWindow. This
    // function can be called for several controls; the null tests make each box once, hidden, on
    // the first call.
    ownWindow_ = GetHWND();
    if (!waitBox_) {
        waitBox_ = std::make_unique<CDlgWait>();
        waitBox_->Create(ownWindow_, L"DlgWait", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        waitBox_->ShowWindow(false, false);
    }
    if (!digitalWaitBox_) {
        digitalWaitBox_ = std::make_unique<CDlgDigitalWait>();
        digitalWaitBox_->SetOwner(ownWindow_);
        digitalWaitBox_->Create(ownWindow_, L"DigitalWait", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        digitalWaitBox_->ShowWindow(false, false);
    }
    // The boxes are windows of their own, so a plain control fills the place that the layout names
    // WaitBoxes.
    if (className == L"WaitBoxes")
        return std::make_unique<Kit::CControlUI>(className);
    return CDuiLib_XMLWnd::CreateControl(className);
}

void CDuiView::InitWindow()
{
    ownWindow_ = GetHWND();
    if (auto* combo = FindControlAs<Kit::CComboUI>(L"comboTime")) {
        // A negative selection means that the combo has none, and the channels then keep the index
        // from the store. Otherwise the one index is given to the whole channel array.
        const int sel = combo->GetCurSel();
        std::lock_guard lock(settingsMutex_);
        if (sel >= 0)
            for (auto& c : channels_)
                c.timeBaseIndex = sel;
    }
    LoadControlTexts();
    InitTimeBaseCombos();
    InitRangeCombos();
    UpdateTriggerSourceCombo();
    EnableTriggerControls(false);
    EnableTriggerPosition(false);
    AddUserProbeItems();
    // The layout's selections give way to the settings the window starts with.
    SyncChannelControls();
    ShowHistoryPosition(0, 0);
    ShowConnectState(false);
    ModeViewSet& set = CurrentViews();
    // The first strip and its scope view are made only when the set has no strip, so a second pass
    // through here would not add another one.
    if (set.strips.empty()) {
        set.modeNumber = displayMode_;
        if (auto strip = factory_->MakeStrip()) {
            const Kit::RECT inner = InnerRect();
            strip->Create(Kit::RECT{inner.left + 1, inner.top + topBandHeight_, inner.right - rightPanelWidth_,
                                    inner.bottom - 1},
                          ownWindow_);
            // The pointer is taken before the move, because the set owns the strip afterwards and
            // CreateWaveView still needs it.
            IHostedStrip* raw = strip.get();
            set.strips.push_back(std::move(strip));
            CreateWaveView(VIEW_KIND_SCOPE, raw);
            ArrangeWaveTabs();
        }
    }
    ShowModeButtons(displayMode_);
    RefreshReadouts();
    PushSettingsBlock(STORE_RECORD_LENGTH);
    // Never a modal box while the window is being made: the loop shows it once it runs.
    Kit::MessageDispatcher::Instance().PostTask([window = ownWindow_] {
        if (!Kit::IsWindow(window))
            return;
        ShowMathLibraryLoadError(window);
        // Reference waves and user probes that loaded only in part: said once, the damaged
        // file is kept aside by the next save.
        if (const std::wstring text = TakeLibraryLoadReportsText(GetResourceConfig()); !text.empty())
            Kit::MessageBox(window, text, L"", Kit::MB_OK);
    });
}

Kit::RECT CDuiView::InnerRect()
{
    // A fixed size wins over the real window. Without either, the layout's initial size is used,
    // and 1200 by 760 as the last resort. The rectangle starts at 0,0 in each case, so callers may
    // add offsets to it directly.
    if (fixedSize_.x > 0)
        return Kit::RECT{0, 0, fixedSize_.x, fixedSize_.y};
    Kit::RECT rc = GetWindowRect();
    if (rc.Width() <= 0 || rc.Height() <= 0) {
        const Kit::POINT size = m_pm.GetInitSize();
        return Kit::RECT{0, 0, size.x > 0 ? size.x : 1200, size.y > 0 ? size.y : 760};
    }
    return Kit::RECT{0, 0, rc.Width(), rc.Height()};
}

Kit::LRESULT CDuiView::MessageHandler(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam, bool& handled)
{
    return CDuiLib_XMLWnd::MessageHandler(msg, wParam, lParam, handled);
}

Kit::LRESULT CDuiView::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    switch (msg) {
    case Kit::WM_CLOSE: {
        // The title bar's close button and the system: the exit command.
        Kit::TNotifyUI none;
        // The exit command does not read the notification. The window is not destroyed here: the
        // frame gets its exit message at once when nothing is active, otherwise after the run has
        // ended.
        OnMenuExitClicked(none);
        return 1;
    }
    case Kit::WM_SHOWWINDOW:
        // The first strip was made while the window itself had no real window yet.
        if (wParam && backendData && !stripsAttached_) {
            stripsAttached_ = true;
            for (auto& strip : CurrentViews().strips)
                strip->Reattach(GetHWND());
            ArrangeWaveTabs();
        }
        break;
    case Kit::WM_SIZE:
        OnSize();
        return WindowImplBase::HandleMessage(msg, wParam, lParam);
    case Kit::WM_NCLBUTTONDBLCLK:
        // A double click on the caption row maximises or restores, as its buttons do.
        if (Kit::CControlUI* max = FindControl(L"btnMax"); max && max->IsVisible())
            ClickControl(L"btnMax");
        else
            ClickControl(L"btnRestore");
        return 0;
    case Kit::WM_MOUSEWHEEL: {
        // The wheel names the pointer in screen coordinates, and so does the view's zoom.
        const Kit::POINT origin = ClientToScreen(Kit::POINT{0, 0});
        // The client position serves only for the test below; the view is handed the original
        // lParam, still in screen coordinates.
        const int x = Kit::GET_X_LPARAM(lParam) - origin.x, y = Kit::GET_Y_LPARAM(lParam) - origin.y;
        const Kit::RECT inner = InnerRect();
        // Only the view area counts: below the top band and left of the right-hand panel. A wheel
        // turn elsewhere goes on to the base class.
        if (y > topBandHeight_ && y < inner.bottom && x >= 0 && x < inner.right - rightPanelWidth_) {
            ModeViewSet& set = CurrentViews();
            // The selected view is zoomed, which need not be the one under the pointer.
            if (IHostedView* view = set.FindView(set.selected.viewId)) {
                view->OnWheelZoom(wParam, lParam);
                return 0;
            }
        }
        break;
    }
    case WM_MAIN_DELETE_CLOSED_VIEWS:
        DeleteClosedViews();
        return 0;
    case WM_MAIN_SELECTION_CHANGED:
        for (auto& strip : CurrentViews().strips)
            strip->Redraw();
        return 0;
    case WM_MAIN_COMMIT_SETTINGS: {
        // The spectrum readout needs both a spectrum view in the current mode and a collapsed
        // area.
        const ViewCounts counts = GetScopeStateStore().GetSection<STORE_VIEW_COUNTS>();
        if (Kit::CControlUI* c = FindControl(L"VFFTData"))
            c->SetVisible(counts.spectrumViews > 0 && areaCollapsed_);
        // The value 1 comes from OnMessage when a trigger marker was dragged; other commits send 0
        // and leave the position box alone.
        if (wParam == 1)
            ShowTriggerPositionText();  // the record was pushed with the message
        CommitSettings();
        return 0;
    }
    case WM_MAIN_VIEW_REQUEST: {
        // The sender leaves its request in the store's view record: a set requestFlag removes the
        // view with that id, a clear one adds a view of that kind.
        const ViewStateRecord record = GetScopeStateStore().GetSection<STORE_VIEW_RECORD>();
        // The stop and the wait come first, so no run is under way while views are deleted,
        // removed or added.
        HubStop(true);
        WaitForIdle(kIdleWait);
        DeleteClosedViews();
        if (record.requestFlag)
            RemoveWaveView(record);
        else
            AddWaveView(record.viewKind);
        RefreshReadouts();
        // stopped_ is not changed by this sequence, so a run that was on starts again and a
        // stopped scope stays stopped.
        if (!stopped_)
            HubStart();
        return 0;
    }
    case WM_MAIN_STOP_ACQUISITION: {
        Kit::TNotifyUI none;
        OnBtnStopClicked(none);
        return 0;
    }
    case WM_MAIN_STEP_DONE:
        // In the digital mode the box stays up through step messages and is closed by
        // WM_MAIN_DIGITAL_DONE.
        if (displayMode_ != MODE_DIGITAL)
            ShowWaitWindow(displayMode_, false);
        return 0;
    case WM_MAIN_DIGITAL_DONE:
        ShowWaitWindow(displayMode_, false);
        return 0;
    case WM_MAIN_RANGES_CHANGED:
        // A nonzero wParam says that an automatic set-up had been pending when the new ranges came
        // in.
        RangesChanged(wParam != 0);
        return 0;
    case WM_TAB_PAGE_DROPPED:
        OnTabDropped(int(wParam), Kit::GET_X_LPARAM(lParam), Kit::GET_Y_LPARAM(lParam));
        return 0;
    // connectThen_ is set while a connect still waits for the version read, and a loss reported in
    // that time is dropped too.
    case WM_MAIN_DEVICE_LOST:
        // A loss reported before the device was connected again is old news: the new
        // connection stays.
        if (wParam != connection_.load() || connectThen_)
            return 0;
        ShowWaitWindow(displayMode_, false);
        HandleDeviceLoss();
        return 0;
    case WM_MAIN_START_FAILED: {
        ShowWaitWindow(displayMode_, false);
        // A start that failed because the device went away is that loss, reported once as such
        // (the device watch may report the same loss; it is handled the same way).
        CUsbWinDriver** holder = GetUsbDriver();
        CUsbWinDriver* driver = holder ? *holder : nullptr;
        if (driver && (!driver->IsOpen() || driver->GetDeviceCount() == 0)) {
            HandleDeviceLoss();
            return 0;
        }
        // Clearing the restart request along with the stop keeps the hub from trying the refused
        // start again.
        HubStop(true);
        // One failed start command, one message: its restarts and a second stage's report of
        // the same failure add none, nor does a start already given up for a newer one.
        if (wParam != startCommands_.load() || startFailureShown_ == wParam)
            return 0;
        // For start command 3 the first report stores 3 and shows the box, and a second report
        // finds 3 and returns. The stop above is sent for both.
        startFailureShown_ = static_cast<unsigned>(wParam);
        // A device that answered but never became ready delivered no capture; any other failure
        // is a refused setting.
        Kit::MessageBox(GetHWND(), Text(lParam == START_FAILED_NOT_READY ? 4301 : 4047), L"Tessaryn",
                        Kit::MB_OK | Kit::MB_ICONWARNING);
        return 0;
    }
    case WM_MAIN_REPLAY_FAILED:
        Kit::MessageBox(GetHWND(), Text(kTextReplayNoMemory), L"Tessaryn", Kit::MB_OK | Kit::MB_ICONWARNING);
        return 0;
    case WM_MAIN_HISTORY_LIMITED: {
        // Told once for each record length and frame count, not at every start of a run.
        RecordLength length;
        {
            std::lock_guard lock(settingsMutex_);
            length = recordLength_;
        }
        // The key joins record length, display mode and the number of kept frames, so a change in
        // one of them lets the message appear again.
        const std::wstring key = RecordLengthText(length) + L"/" + std::to_wstring(displayMode_) + L"/" +
                                 std::to_wstring(static_cast<int>(wParam));
        if (key == historyLimitTold_)
            return 0;
        historyLimitTold_ = key;
        // The number is put in by searching for %d and not by a format function, so a text without
        // that mark is shown as it stands.
        std::wstring text = Text(kTextHistoryLimited);
        if (const std::size_t at = text.find(L"%d"); at != std::wstring::npos)
            text.replace(at, 2, std::to_wstring(static_cast<int>(wParam)));
        Kit::MessageBox(GetHWND(), text, L"Tessaryn", Kit::MB_OK | Kit::MB_ICONINFORMATION);
        return 0;
    }
    case WM_MAIN_START_READY:
        // The exchange clears the waiting mark. If the stop button already cleared it, the message
        // is ignored and no start follows.
        if (startWaiting_.exchange(false) && stopped_)
            ContinueStart();
        return 0;
    case WM_MAIN_VERSION_READ:
        FinishConnect(static_cast<int>(wParam));
        return 0;
    default:
        break;
    }
    return CDuiLib_XMLWnd::HandleMessage(msg, wParam, lParam);
}

// ---- hub commands (run on the run-control thread)

void CDuiView::HubStart()
{
    // A start given while a stop (a commit's) is being completed is kept by the hub and runs
    // once that stop is complete.
    runThread_.Post([] { COscControl::Instance()->Command(OSC_CMD_START); });
}

void CDuiView::HubStop(bool clearRestart)
{
    // Stops are posted, so they run in the order they were given and the caller does not block.
    // The restart request is cleared before the stop; otherwise the hub could begin a new run when
    // the stop completes.
    runThread_.Post([clearRestart] {
        COscControl* hub = COscControl::Instance();
        if (clearRestart)
            hub->ClearRestartPending();
        hub->Command(OSC_CMD_STOP);
    });
}

void CDuiView::PublishHub(int category, int type, const void* data)
{
    // The message is a local object, gone once OnMessage has returned, so the data pointer needs
    // to hold only for the length of the call.
    const OscMessage message = MakeMessage(category, type, data);
    COscControl::Instance()->OnMessage(&message);
}

bool CDuiView::WaitForIdle(std::chrono::milliseconds timeout)
{
    // One deadline covers both waits: if draining takes 7 of 10 seconds, 3 are left for the run to
    // end.
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Posted commands are drained first. Without this, idle_ could still be set from the time
    // before a start that has not been carried out yet.
    if (!runThread_.Drain(timeout))
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Draining may use up the whole time, so a negative remainder is raised to zero.
    if (!idle_.WaitSet(std::max(left, 0ms))) {
        LOG(WARNING) << "CDuiView: the run did not stop in time";
        return false;
    }
    return true;
}

void CDuiView::CommitSettings()
{
    // Taken here, on the caller's side, so the posted task knows whether a run was on when the
    // commit was given.
    const bool running = !stopped_;
    // Without this mark MSG_ALL_STOPPED could be taken for the end of the program and post the
    // exit message to the frame.
    stayOpen_ = true;
    runThread_.Post([this, running] {
        COscControl* hub = COscControl::Instance();
        if (running) {
            // The restart request goes ahead of the stop, so that the hub knows at the end of the
            // stop that a new run with the new settings is due.
            const OscMessage restart = MakeMessage(MSG_CAT_UI, MSG_RESTART_REQUEST);
            hub->OnMessage(&restart);
        }
        hub->Command(OSC_CMD_STOP);
        if (running)
            RestartIfLost();
    });
}

void CDuiView::RestartIfLost()
{
    // The hub keeps one restart flag: when another stage's restart and stop (the acquisition's
    // after an automatic range) met this one, the restart may have been used by the other
    // stop, and this stop then ends the new run. Once this stop is complete, a run the user
    // did not stop starts again (a start that meets a running hub is refused).
    COscControl* hub = COscControl::Instance();
    // The loop occupies the run-control thread, so commands posted meanwhile wait behind it, for
    // kIdleWait at most.
    const auto until = std::chrono::steady_clock::now() + kIdleWait;
    while (std::chrono::steady_clock::now() < until) {
        if (hub->IsStopped() && idle_.Get()) {
            // The three tests leave the hub alone when a restart is already pending, when the user
            // has stopped the run, and when the program is about to exit.
            if (!hub->RestartPending() && !stopped_ && stayOpen_)
                hub->Command(OSC_CMD_START);
            return;
        }
        if (!hub->IsStopped() && hub->StopPending() == 0)
            return;  // the stop is complete and the hub runs again
        idle_.WaitSet(10ms);
    }
}

void CDuiView::PushSettingsBlock(int section)
{
    ScopeStateStore& store = GetScopeStateStore();
    // The lock is taken here, so the callers in this code end their own settingsMutex_ scope
    // before they call.
    std::lock_guard lock(settingsMutex_);
    switch (section) {
    case STORE_CHANNELS: store.SetSection<STORE_CHANNELS>(channels_); break;
    case STORE_TRIGGER: store.SetSection<STORE_TRIGGER>(trigger_); break;
    case STORE_MEASURE_LIST: store.SetSection<STORE_MEASURE_LIST>(measureItems_); break;
    case STORE_MATH_CHANNELS: store.SetSection<STORE_MATH_CHANNELS>(mathChannels_); break;
    case STORE_TEST_MODE: store.SetSection<STORE_TEST_MODE>(testMode_); break;
    case STORE_DISPLAY_MODE: store.SetSection<STORE_DISPLAY_MODE>(displayMode_.load()); break;
    // The mode number is the index into modeViews_, and the mask keeps it within 0 to 3.
    case STORE_VIEW_RECORD: store.SetSection<STORE_VIEW_RECORD>(modeViews_[displayMode_ & 3].selected); break;
    case STORE_DEVICE_INIT_PENDING: store.SetSection<STORE_DEVICE_INIT_PENDING>(uint8_t(connected_ ? 1 : 0)); break;
    case STORE_FFT_SETTINGS: store.SetSection<STORE_FFT_SETTINGS>(fftSettings_); break;
    case STORE_DIGITAL_OPTIONS: store.SetSection<STORE_DIGITAL_OPTIONS>(digitalOptions_); break;
    case STORE_RECORD_LENGTH: store.SetSection<STORE_RECORD_LENGTH>(recordLength_); break;
    case STORE_FILTERS: store.SetSection<STORE_FILTERS>(filters_); break;
    default: break;
    }
}

// ---- run control

void CDuiView::OnBtnStartClicked(Kit::TNotifyUI&)
{
    // A start is ignored while a run is on, while an earlier start waits for the old run, and
    // while a connect is in progress.
    if (!stopped_ || startWaiting_ || connectThen_)
        return;
    LOG(INFO) << "CDuiView::OnBtnStartClicked";
    // Start commands are numbered so that WM_MAIN_START_FAILED can tell a report about this one
    // from a report about an older one.
    ++startCommands_;
    // Both tests are needed: idle_ alone could be set while a command posted earlier has not run
    // yet.
    if (!runThread_.Busy() && idle_.Get()) {
        ContinueStart();
        return;
    }
    // The previous run is still ending (on an instrument that does not answer that takes
    // seconds): the run-control thread waits for it, behind the wait box, and the start goes on
    // from the window's messages. The window answers meanwhile.
    startWaiting_ = true;
    ShowWaitWindow(displayMode_, true);
    runThread_.Post([this] {
        if (!idle_.WaitSet(kIdleWait))
            LOG(WARNING) << "CDuiView: the run did not stop in time";
        // The message is posted after a time-out as well, so the start goes on and the wait behind
        // the box ends either way.
        Kit::PostMessage(ownWindow_, WM_MAIN_START_READY, 0, 0);
    });
}

void CDuiView::ContinueStart()
{
    for (const wchar_t* name : {L"btnChannelT", L"btnT", L"comboTrigger", L"btnTriggerSetting"})
        EnableControl(name, true);
    EnableRecordLengthControls();
    ShowTriggerSettingImage();
    // The callback runs at once when the device is already open, and otherwise after the connect
    // dialog and the version read. Nothing may therefore rely on the start having happened when
    // this function returns.
    ConnectDevice([this](bool connected) {
        if (!connected) {
            ShowWaitWindow(displayMode_, false);
            return;
        }
        // The flag changes before the start is posted, because the hub's messages and
        // RestartIfLost read it from other threads.
        stopped_ = false;
        ShowWaitWindow(displayMode_, true);
        HubStart();
        if (!watchRunning_)
            StartDeviceWatch();
    });
}

void CDuiView::OnBtnStopClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnBtnStopClicked";
    // A start still waiting for the previous run is dropped: the later command wins.
    if (startWaiting_.exchange(false))
        ShowWaitWindow(displayMode_, false);
    for (const wchar_t* name : {L"btnChannelT", L"btnT", L"comboTrigger", L"btnTriggerSetting"})
        EnableControl(name, false);
    ShowTriggerSettingImage();
    stayOpen_ = true;
    // Set before the stop is posted: OnStop shows the stopped buttons only when it finds this
    // flag, and RestartIfLost must not bring the run back.
    stopped_ = true;
    HubStop(true);
}

void CDuiView::OnBtnBufferFrontClicked(Kit::TNotifyUI&) { OnHistoryStep(+1); }
void CDuiView::OnBtnBufferBackClicked(Kit::TNotifyUI&) { OnHistoryStep(-1); }

void CDuiView::OnHistoryStep(int direction)
{
    // One step at a time: the flag is cleared here and set again when the replay reports back,
    // when the next run starts, or when there is no frame to step to.
    if (!historyStepAllowed_)
        return;
    LOG(INFO) << (direction > 0 ? "CDuiView::OnBtnBufferFrontClicked" : "CDuiView::OnBtnBufferBackClicked");
    historyStepAllowed_ = false;
    stayOpen_ = true;
    stopped_ = true;
    HubStop(true);
    // The position is read only after the run has ended, since arriving frames move it to the
    // newest one.
    WaitForIdle(kIdleWait);
    HistoryPosition h = GetScopeStateStore().GetSection<STORE_HISTORY>();
    // Positions count from 1. At 3 of 5 a forward step gives 4 and a backward step 2; at 5 of 5
    // forward is refused, and so is a position beyond 32.
    const bool can = direction > 0 ? (h.index < h.count && h.index < 32) : h.index > 1;
    if (!can) {
        historyStepAllowed_ = true;
        return;
    }
    h.index += direction;
    {
        std::lock_guard lock(settingsMutex_);
        history_ = h;
    }
    ShowHistoryPosition(h.index, h.count);
    // The store holds the new position before MSG_REPLAY_FRAME goes out.
    GetScopeStateStore().SetSection<STORE_HISTORY>(h);
    runThread_.Post([this] { PublishHub(MSG_CAT_UI, MSG_REPLAY_FRAME); });
}

void CDuiView::ConnectDevice(std::function<void(bool)> then)
{
    CUsbWinDriver** holder = GetUsbDriver();
    CUsbWinDriver* driver = holder ? *holder : nullptr;
    // A second connect while one is in progress is answered with false at once, so its callback
    // does not replace the one that is waiting.
    if (!driver || connectThen_) {
        then(false);
        return;
    }
    if (driver->IsOpen()) {
        then(true);
        return;
    }
    {
        std::lock_guard lock(settingsMutex_);
        // The sweep is turned off in the window's record and in the store's. MSG_START reads the
        // trigger back from the store, so changing just one copy would bring the old mode back.
        trigger_.sweepMode = SWEEP_OFF;
    }
    TriggerRecord stored = GetScopeStateStore().GetSection<STORE_TRIGGER>();
    // Only the sweep mode is replaced, which leaves the other trigger fields of the store's record
    // as they were.
    stored.sweepMode = SWEEP_OFF;
    GetScopeStateStore().SetSection<STORE_TRIGGER>(stored);
    ShowTriggerOnState();

    ShowWaitWindow(displayMode_, false);
    // The main window takes no input while the connect dialog is up, its message boxes included;
    // the version read after it keeps the window disabled behind the wait box.
    EnableWindow(false);
    CDlgDevice dialog;
    dialog.Create(GetHWND(), L"DUIDiaalogConnect", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    dialog.CenterWindow();
    const int result = dialog.ShowModal();
    // The selection is read while the dialog still exists.
    const int index = dialog.GetSelectedIndex();
    dialog.DestroyWindow();
    EnableWindow(true);
    if (result != Kit::IDOK) {
        then(false);
        return;
    }
    OpenDevice(index, std::move(then));
}

void CDuiView::OpenDevice(int index, std::function<void(bool)> then)
{
    CUsbWinDriver** holder = GetUsbDriver();
    CUsbWinDriver* driver = holder ? *holder : nullptr;
    if (!driver || index < 0 || !driver->Open(index)) {
        // ShowConnectState also sets connected_, and the push that follows writes that value, so
        // the order of the two matters.
        ShowConnectState(false);
        PushSettingsBlock(STORE_DEVICE_INIT_PENDING);
        then(false);
        return;
    }
    connectedIndex_ = index;
    // A new connection: a loss the device watch saw before it is not this one's.
    ++connection_;
    // The version is read on the run-control thread (nothing runs now): a device that does not
    // answer keeps that read for seconds, and the window answers meanwhile.
    connectThen_ = std::move(then);
    ShowWaitWindow(displayMode_, true);
    runThread_.Post([this] {
        std::string version;
        const int read = ReadDeviceVersion(acquisition_->Device(), version);
        {
            // The message can carry only the numeric result, so the text travels through
            // connectVersion_ under the lock.
            std::lock_guard lock(settingsMutex_);
            connectVersion_ = version;
        }
        Kit::PostMessage(ownWindow_, WM_MAIN_VERSION_READ, static_cast<Kit::WPARAM>(read), 0);
    });
}

void CDuiView::FinishConnect(int read)
{
    // The callback is moved out before anything else, so that a connect begun from within it or
    // from a message box is not refused. It is cleared explicitly because a moved-from
    // std::function has no defined content.
    std::function<void(bool)> then = std::move(connectThen_);
    connectThen_ = nullptr;
    if (!then)
        return;
    std::string version;
    {
        std::lock_guard lock(settingsMutex_);
        version = connectVersion_;
    }
    int refusal = 0;
    // A failed transfer and a version that differs from the expected text lead to different
    // messages, and either one refuses the device. The bytes are widened one by one for the
    // comparison, which suits plain ASCII text.
    if (read == VERSION_TRANSFER_FAILED)
        refusal = 4045;
    else if (std::wstring(version.begin(), version.end()) != GetResourceConfig().GetNewData())
        refusal = 4031;
    if (refusal) {
        // The wait box goes first, because hiding it also enables the main window again for the
        // message box.
        ShowWaitWindow(displayMode_, false);
        // Closing the refused device makes the next start show the connect dialog; an open driver
        // would be accepted by ConnectDevice without another version check.
        if (CUsbWinDriver** holder = GetUsbDriver(); holder && *holder)
            (*holder)->Close();
        Kit::MessageBox(GetHWND(), Text(refusal), L"Tessaryn", Kit::MB_OK | Kit::MB_ICONWARNING);
        then(false);
        return;
    }
    ShowConnectState(true);
    PushSettingsBlock(STORE_DEVICE_INIT_PENDING);
    then(true);
}

void CDuiView::ShowWaitWindow(int mode, bool show)
{
    // The digital and the scope mode have a box each; another mode gives null and nothing is
    // shown.
    Kit::CWindowWnd* box = mode == MODE_DIGITAL ? static_cast<Kit::CWindowWnd*>(digitalWaitBox_.get())
                                                : mode == MODE_SCOPE ? static_cast<Kit::CWindowWnd*>(waitBox_.get())
                                                                     : nullptr;
    // The main window takes no input while a box is over it (the logic box's own stop button
    // still works); the frequency mode shows no box and leaves the window alone.
    if (mode != MODE_FREQUENCY)
        EnableWindow(!show);
    if (!box)
        return;
    // The place is worked out at each showing, since the main window may have been moved or
    // resized in between.
    if (show)
        PlaceWaitBox(*box);
    if (box->IsWindowVisible() != show)
        box->ShowWindow(show, false);
    // Posting 0 takes the percentage of the last capture off the box.
    if (mode == MODE_DIGITAL && show)
        box->PostMessage(WM_WAIT_PROGRESS, 0, 0);
}

void CDuiView::PlaceWaitBox(Kit::CWindowWnd& box)
{
    const Kit::RECT main = GetWindowRect();
    const Kit::RECT own = box.GetWindowRect();
    // Without real sizes there is nothing to centre on, and the box stays where it is.
    if (main.Width() <= 0 || own.Width() <= 0)
        return;
    Kit::POINT origin{main.left, main.top};
    // When the window has a backend, its client origin on the screen replaces the stored window
    // position.
    if (Kit::IWindowBackend* backend = Kit::GetWindowBackend(); backend && backendData)
        origin = backend->ClientToScreen(*this, Kit::POINT{0, 0});
    // The box is centred over the view area, not over the whole window. With a main width of 1200,
    // a panel of 200 and a box of 300 it starts (1200 - 200 - 300) / 2 = 350 from the left.
    const int x = origin.x + (main.Width() - rightPanelWidth_ - own.Width()) / 2;
    const int y = origin.y + topBandHeight_ + (main.Height() - topBandHeight_ - own.Height()) / 2;
    box.MoveWindow(Kit::RECT{x, y, x + own.Width(), y + own.Height()});
}

// ---- device watch (one owned thread)

bool CDuiView::HasWatchThread() const
{
    std::lock_guard lock(watchMutex_);
    // A thread whose loop has ended still counts until it is joined, so this tells whether a join
    // is owed and not whether the watch is polling.
    return watchThread_.joinable();
}

void CDuiView::StartDeviceWatch()
{
    std::lock_guard lock(watchMutex_);
    if (watchRunning_)
        return;
    // Assigning to a std::thread that is still joinable terminates the program, so the finished
    // thread is joined before a new one takes its place.
    if (watchThread_.joinable())
        watchThread_.join();  // the previous one has ended (it cleared watchRunning_)
    watchKeepPolling_ = true;
    // StopDeviceWatch leaves the wake flag set. Without the reset, the new loop would not pause
    // between its looks at the device.
    watchWake_.Set(false);
    // Set before the thread exists, because the thread clears the flag when it ends; setting it
    // afterwards could overwrite that.
    watchRunning_ = true;
    watchThread_ = std::thread([this] { DeviceWatchLoop(); });
}

void CDuiView::StopDeviceWatch()
{
    // Both flags change before the join, so the loop leaves its 100 ms pause at once. Because of
    // the join this must not be called on the watch thread, which is why the loop posts a message
    // when it finds a loss.
    watchKeepPolling_ = false;
    watchWake_.Set(true);
    std::lock_guard lock(watchMutex_);
    if (watchThread_.joinable())
        watchThread_.join();
    watchRunning_ = false;
}

void CDuiView::DeviceWatchLoop()
{
    while (watchKeepPolling_) {
        CUsbWinDriver** holder = GetUsbDriver();
        CUsbWinDriver* driver = holder ? *holder : nullptr;
        if (!driver)
            break;
        // The connection is read before the device, so that a report names the connection
        // that was checked, never one made after it.
        const unsigned connection = connection_.load();
        ++watchLooks_;
        // Any one sign is enough: the driver is closed, no device is counted, or the last transfer
        // failed.
        const bool lost = !driver->IsOpen() || driver->GetDeviceCount() == 0 || !driver->LastTransferOk();
        if (lost) {
            // The flags are set on this thread already, so a restart that is just being decided on
            // the run-control thread sees the stop before the window has handled the message.
            stopped_ = true;
            stayOpen_ = true;
            watchRunning_ = false;
            // The stop and the disconnected state are the user-interface thread's business.
            Kit::PostMessage(ownWindow_, WM_MAIN_DEVICE_LOST, connection, 0);
            return;
        }
        // The wake flag is set by StopDeviceWatch; otherwise one look every 100 ms.
        watchWake_.WaitSet(100ms);
    }
    watchRunning_ = false;
}

void CDuiView::HandleDeviceLoss()
{
    stopped_ = true;
    stayOpen_ = true;
    HubStop(true);
    // The watch of the lost connection ends here, whoever saw the loss first: left polling,
    // it would find the device closed while the next start opens it again and report the new
    // connection as lost in the middle of its programming. The next start watches afresh.
    StopDeviceWatch();
    // Closing the device ends any transfer still waiting for it.
    OnDeviceDisconnected();
}

void CDuiView::OnDeviceDisconnected()
{
    // Closed before the display and the store are changed; the push then writes the state that
    // ShowConnectState has just set.
    if (CUsbWinDriver** holder = GetUsbDriver(); holder && *holder)
        (*holder)->Close();
    ShowConnectState(false);
    PushSettingsBlock(STORE_DEVICE_INIT_PENDING);
}

// ---- exit and restart

void CDuiView::OnMenuExitClicked(Kit::TNotifyUI&)
{
    COscControl* hub = COscControl::Instance();
    // Cleared before the stop is posted. When the run then ends with no restart due,
    // MSG_ALL_STOPPED finds the mark cleared and posts the exit to the frame.
    stayOpen_ = false;
    // With nothing active there is no end of a run to wait for, so the frame is told directly.
    if (hub->ActiveCount() == 0 || cleanedUp_) {
        Kit::PostMessage(frameWindow_, WM_MAIN_FRAME_EXIT, 0, 0);
        return;
    }
    HubStop(true);
}

void CDuiView::OnBtnOKClicked(Kit::TNotifyUI& msg) { OnMenuExitClicked(msg); }

bool CDuiView::RestartApplication()
{
    // The starter is a replaceable function, StartProgramAgain unless another one is set. An empty
    // one counts as a failed restart, and the caller then stays open.
    return starter_ && starter_(arguments_);
}

void CDuiView::OnMenuPreferencesClicked(Kit::TNotifyUI& msg)
{
    CDlgLanguage dialog;
    dialog.Create(GetHWND(), L"DUIDlgLanguage", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    dialog.CenterWindow();
    const int result = dialog.ShowModal();
    dialog.DestroyWindow();
    if (result != Kit::IDOK)
        return;
    // Leave only when the new program runs.
    if (!RestartApplication()) {
        Kit::MessageBox(GetHWND(), Text(1853), L"Tessaryn", Kit::MB_OK | Kit::MB_ICONWARNING);
        return;
    }
    OnMenuExitClicked(msg);
}

// ---- hub traffic

void CDuiView::OnStart()
{
    // A start that captures as the last one did holds the frame on the screen until its own
    // first frame comes (the scope views keep it): the counter keeps naming that frame.
    std::vector<std::int64_t> key = UI::CaptureKey(GetScopeStateStore());
    bool holdsFrame = false;
    {
        std::lock_guard lock(settingsMutex_);
        // The position is reset at each start, even when the counter on the screen keeps showing
        // the held frame.
        history_ = HistoryPosition{};
        // The key is compared before the new one is moved into its place, both under one lock.
        // Modes other than the scope mode never count as holding the frame.
        holdsFrame = displayMode_ == MODE_SCOPE && key == lastStartKey_;
        lastStartKey_ = std::move(key);
    }
    if (!holdsFrame)
        ShowHistoryPosition(0, 0);
    {
        std::lock_guard lock(settingsMutex_);
        GetScopeStateStore().GetSection<STORE_MEASURE_LIST>(measureItems_);
    }
    SetImage(L"btnStart", L"images/Topbar/StartP.png");
    SetImage(L"btnStop", L"images/Topbar/StopN.png");
    int sweep = 0;
    {
        std::lock_guard lock(settingsMutex_);
        sweep = trigger_.sweepMode;
    }
    // The box shows the position; the run's trigger record is the store's, left as it is.
    ShowTriggerPositionText();
    // With a sweep mode set, the wait box goes as soon as the scope run starts and not only with
    // the first frame, as in OnFrameArrived.
    if (sweep != 0 && displayMode_ == MODE_SCOPE)
        Kit::PostMessage(ownWindow_, WM_MAIN_STEP_DONE, 0, 0);
    // OnStart, OnStop and OnProcess each end with their own acknowledgement to the hub. It comes
    // last, so the step's work is done when the hub hears of it.
    COscControl::Instance()->Acknowledge(*this, MSG_CAT_MAIN_WORKER, MSG_MAIN_STARTED);
}

void CDuiView::OnStop()
{
    // While stopped_ is false the stop belongs to a restart, so the buttons keep showing a run and
    // the wait box is left alone.
    if (stopped_) {
        SetImage(L"btnStart", L"images/Topbar/StartN.png");
        SetImage(L"btnStop", L"images/Topbar/StopP.png");
        Kit::PostMessage(ownWindow_, displayMode_ == MODE_DIGITAL ? WM_MAIN_DIGITAL_DONE : WM_MAIN_STEP_DONE, 0, 0);
    }
    COscControl::Instance()->Acknowledge(*this, MSG_CAT_MAIN_WORKER, MSG_MAIN_STOPPED);
}

void CDuiView::OnProcess() { COscControl::Instance()->Acknowledge(*this, MSG_CAT_MAIN_WORKER, MSG_MAIN_DONE); }

int CDuiView::OnMessage(const OscMessage* message)
{
    // The result is 0 for a null, an unknown and a handled message alike, so the caller learns
    // nothing from it.
    if (!message)
        return 0;
    const OscMessage& m = *message;
    ScopeStateStore& store = GetScopeStateStore();
    if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
        OnFrameArrived();
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED)) {
        historyStepAllowed_ = true;
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_RANGES_CHANGED)) {
        // Only the ranges: the channel settings are the window's own, and the store's copy may
        // not hold the user's latest choice yet (it is written at the next start).
        std::lock_guard lock(settingsMutex_);
        store.GetSection<STORE_AUTO_RANGE>(autoRanges_);
        // The panels follow on the user-interface thread.
        Kit::PostMessage(ownWindow_, WM_MAIN_RANGES_CHANGED, autoSetupPending_.exchange(false) ? 1 : 0, 0);
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_DEVICE_GONE)) {
        // Set right here and not when the posted message is handled, so OnStop and RestartIfLost
        // already see the lost device.
        stopped_ = true;
        stayOpen_ = true;
        Kit::PostMessage(ownWindow_, WM_MAIN_DEVICE_LOST, connection_.load(), 0);
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_REPLAY_FAILED)) {
        Kit::PostMessage(ownWindow_, WM_MAIN_REPLAY_FAILED, 0, 0);
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_HISTORY_LIMITED)) {
        // The payload value is copied into the posted message, because the pointer need not
        // outlive this call.
        if (const int* kept = MessagePayload<int>(m)) {
            Kit::PostMessage(ownWindow_, WM_MAIN_HISTORY_LIMITED, static_cast<Kit::WPARAM>(*kept), 0);
        }
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_START_FAILED)) {
        stopped_ = true;
        stayOpen_ = true;
        // A failure without a payload is reported as a refused setting.
        const int* reason = MessagePayload<int>(m);
        Kit::PostMessage(ownWindow_, WM_MAIN_START_FAILED, startCommands_.load(),
                         reason ? *reason : START_FAILED_SETTINGS);
    } else if (IsMessage(m, MSG_CAT_UI, MSG_START)) {
        // Cleared before the worker is woken, so a WaitForIdle from here on waits for this run's
        // end.
        idle_.Set(false);
        // A replay that never reported back must not block the history for good.
        historyStepAllowed_ = true;
        RecompileMathChannels();
        // The channels go to the store before the trigger is read and clamped, so the levels are
        // fitted to the ranges this run will use.
        PushSettingsBlock(STORE_CHANNELS);
        {
            std::lock_guard lock(settingsMutex_);
            store.GetSection<STORE_TRIGGER>(trigger_);
        }
        ClampTriggerLevels();
        Wake();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_STOP)) {
        SignalStop();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_ACQUIRE)) {
        idle_.Set(false);
        SetPhase(MSG_ACQUIRE);
        SignalProcess();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_ALL_STOPPED)) {
        // Posted, because the views have windows and are deleted on the window's thread. The
        // message is in the queue before idle_ is set and a waiting thread goes on.
        Kit::PostMessage(ownWindow_, WM_MAIN_DELETE_CLOSED_VIEWS, 0, 0);
        idle_.Set(true);
        // A run that ends for good without its automatic set-up's ranges (a failed
        // configuration, a lost device) must not leave btnConfig dead.
        if (!COscControl::Instance()->RestartPending())
            autoSetupPending_ = false;
        // Leaving needs both: no further run is due, and the exit command has cleared stayOpen_.
        if (!COscControl::Instance()->RestartPending() && !stayOpen_)
            Kit::PostMessage(frameWindow_, WM_MAIN_FRAME_EXIT, 0, 0);
    } else if (IsMessage(m, MSG_CAT_VIEW, 9)) {
        // RestoreLayoutRecord publishes this message at its end. The settings are read back under
        // a single lock, so no other thread sees a half-restored mix.
        bool triggerOn = false;
        {
            std::lock_guard lock(settingsMutex_);
            store.GetSection<STORE_TRIGGER>(trigger_);
            store.GetSection<STORE_CHANNELS>(channels_);
            store.GetSection<STORE_AUTO_RANGE>(autoRanges_);
            store.GetSection<STORE_MATH_CHANNELS>(mathChannels_);
            // Only the answer is taken out of the lock, as the trigger dialog code runs after the
            // lock is released.
            triggerOn = trigger_.sweepMode != 0;
        }
        // A restored trigger is brought into the restored channels' limits.
        if (triggerOn)
            RunTriggerDialog(false);
        // The panel shows what was restored; showing it is no choice (nothing is raised).
        if (auto* combo = FindControlAs<Kit::CComboUI>(L"comboTime"))
            combo->SelectItem(Channels()[0].timeBaseIndex, false, false);
        ShowTriggerOnState();
        ShowTriggerPosition();
    } else if (IsMessage(m, MSG_CAT_VIEW, MSG_VIEW_RECORD_SAVED)) {
        {
            std::lock_guard lock(settingsMutex_);
            store.GetSection<STORE_VIEW_RECORD>(modeViews_[displayMode_ & 3].selected);
        }
        // The frame moves to the strip of the newly selected view.
        Kit::PostMessage(ownWindow_, WM_MAIN_SELECTION_CHANGED, 0, 0);
    } else if (IsMessage(m, MSG_CAT_VIEW, MSG_MEASURE_ADDED) && m.data) {
        {
            std::lock_guard lock(settingsMutex_);
            measureItems_.push_back(*MessagePayload<MeasureItem>(m));
        }
        // The measurement stage takes part in runs while there are items; OnMeasureRemoved takes
        // it out again with the last one.
        COscControl::Instance()->Subscribe(measurement_.get(), false);
        PushSettingsBlock(STORE_MEASURE_LIST);
        Kit::PostMessage(ownWindow_, WM_MAIN_COMMIT_SETTINGS, 0, 0);
    } else if (IsMessage(m, MSG_CAT_VIEW, MSG_MEASURE_EDITED) && m.data) {
        const MeasureItem& item = *MessagePayload<MeasureItem>(m);
        {
            std::lock_guard lock(settingsMutex_);
            // The item is found by view and number, which stay as they are; only its channel, type
            // and part are replaced. An edit without a match changes nothing, though the list is
            // still pushed and committed.
            for (MeasureItem& it : measureItems_)
                if (it.viewId == item.viewId && it.itemNumber == item.itemNumber) {
                    it.channel = item.channel;
                    it.type = item.type;
                    it.part = item.part;
                    break;
                }
        }
        PushSettingsBlock(STORE_MEASURE_LIST);
        Kit::PostMessage(ownWindow_, WM_MAIN_COMMIT_SETTINGS, 0, 0);
    } else if (IsMessage(m, MSG_CAT_VIEW, MSG_MEASURE_REMOVED) && m.data) {
        OnMeasureRemoved(*MessagePayload<MeasureItem>(m));
    } else if (IsMessage(m, MSG_CAT_VIEW, MSG_VIEW_TRIGGER_DRAGGED) && m.data) {
        {
            std::lock_guard lock(settingsMutex_);
            // The whole record is replaced, so the view has to send a complete trigger and not
            // only the dragged value.
            trigger_ = *MessagePayload<TriggerRecord>(m);
        }
        PushSettingsBlock(STORE_TRIGGER);
        // The position box follows the marker on the user-interface thread.
        Kit::PostMessage(ownWindow_, WM_MAIN_COMMIT_SETTINGS, 1, 0);
    }
    return 0;
}

void CDuiView::OnMeasureRemoved(const MeasureItem& item)
{
    bool empty = false;
    {
        std::lock_guard lock(settingsMutex_);
        bool erased = false;
        // Items of the same view that follow the erased one move down by one number: removing 2
        // from 1, 2, 3 leaves 1 and 2. This relies on a view's items standing in the list in
        // ascending order; other views' items are skipped.
        for (auto it = measureItems_.begin(); it != measureItems_.end();) {
            if (it->viewId != item.viewId) {
                ++it;
                continue;
            }
            if (!erased && it->itemNumber == item.itemNumber) {
                it = measureItems_.erase(it);
                erased = true;
                continue;
            }
            if (erased)
                --it->itemNumber;
            ++it;
        }
        empty = measureItems_.empty();
    }
    // Decided from the value read under the lock; the hub is called after the lock is released.
    if (empty)
        COscControl::Instance()->Unsubscribe(measurement_.get(), false);
    PushSettingsBlock(STORE_MEASURE_LIST);
    Kit::PostMessage(ownWindow_, WM_MAIN_COMMIT_SETTINGS, 0, 0);
}

void CDuiView::OnFrameArrived()
{
    ScopeStateStore& store = GetScopeStateStore();
    ChannelSettings channels;
    HistoryPosition h;
    int sweep = 0;
    {
        // Copies are taken so that the store and the controls are worked on without holding the
        // lock.
        std::lock_guard lock(settingsMutex_);
        store.GetSection<STORE_AUTO_RANGE>(autoRanges_);
        channels = channels_;
        h = history_;
        sweep = trigger_.sweepMode;
    }
    const int stored = int(store.DigitalFrameCount());
    AutoRangeResults ranges;
    {
        std::lock_guard lock(settingsMutex_);
        ranges = autoRanges_;
    }
    for (int c = 0; c < 4; ++c) {
        // A new frame moves the position to the newest one, so with 5 stored frames the counter
        // reads 5/5. If no channel holds a block, the old position stays.
        if (store.ChannelBlockCount(c) > 0)
            h.index = h.count = stored;
        // An automatic channel's label uses the range that was found for it, because the automatic
        // code itself names no scale.
        if (IsRangeAuto(channels[c].rangeCode))
            UpdateScaleLabel(c, ranges[c].rangeCode, channels[c].probeIndex);
    }
    {
        std::lock_guard lock(settingsMutex_);
        history_ = h;
    }
    store.SetSection<STORE_HISTORY>(h);
    ShowHistoryPosition(h.index, h.count);
    ++framesSeen_;
    const bool anyOn = std::any_of(channels.begin(), channels.end(), ChannelOn);
    if (displayMode_ == MODE_DIGITAL) {
        int first = -1;
        // The first channel that is on stands for the whole capture in the progress shown.
        for (int c = 0; c < 4 && first < 0; ++c)
            if (ChannelOn(channels[c]))
                first = c;
        long long filled = 0, capacity = 0;
        // The values are copied while the queue is being read. An empty queue gives false, which
        // DigitalProgress shows as 0 percent.
        const bool have = first >= 0 && store.ReadDigitalFrames([&](const DigitalFrameQueue& q) {
            if (q.empty())
                return false;
            filled = q.back().channels[first].filled;
            capacity = q.back().channels[first].Capacity();
            return true;
        });
        // Posted, in order: the box may be on a thread that waits for this run to stop.
        if (digitalWaitBox_)
            Kit::PostMessage(digitalWaitBox_->GetHWND(), WM_WAIT_PROGRESS,
                             Kit::WPARAM(DigitalProgress(anyOn, have, filled, capacity)), 0);
        // The digital mode ends here, so neither the step message nor the sweep rule below applies
        // to it.
        return;
    }
    // The wait box stays only while no frame is stored although a channel is on. With all channels
    // off no frame would come to close it.
    if (!(h.index == 0 && anyOn))
        Kit::PostMessage(ownWindow_, WM_MAIN_STEP_DONE, 0, 0);
    // In sweep mode 3 the first frame of a scope run marks the run as stopped, provided the first
    // channel that is on has a time-base index below 19. Slower time bases go on past it.
    if (sweep == 3 && h.index == 1 && displayMode_ == MODE_SCOPE) {
        int first = 0;
        for (int c = 0; c < 4; ++c)
            if (ChannelOn(channels[c])) {
                first = c;
                break;
            }
        if (channels[first].timeBaseIndex < 19)
            stopped_ = true;
    }
}

void CDuiView::RecompileMathChannels()
{
    std::vector<FormulaRecord> library;
    {
        // The library is copied under its lock, so the compiling below does not hold up other
        // users of it.
        std::lock_guard lock(FormulaLibraryMutex());
        library = GetScopeStateStore().FormulaLibrary();
    }
    const auto selection = GetScopeStateStore().GetSection<STORE_MATH_CHANNELS>();
    FormulaRegistry& registry = GetFormulaRegistry();
    // Emptied first, so formulas that are no longer selected do not stay behind.
    registry.Clear();
    FormulaCompiler compiler;  // this thread's own
    // Only selected records with an id of 20 or more are compiled. A formula that does not compile
    // leaves its id without an entry in the registry.
    for (const MathChannelSelection& entry : selection)
        for (const FormulaRecord& record : library)
            if (record.id == entry.channelId && record.id >= 20 &&
                compiler.Compile(WideToAnsi(record.formula)))
                registry.SetFormula(record.id, compiler.Result());
}

// ---- views

IHostedView* CDuiView::CreateWaveView(int kind, IHostedStrip* strip)
{
    // Kind 1 is refused outright; any other kind that is neither spectrum nor digital is made as a
    // scope view.
    if (!strip || kind == 1)
        return nullptr;
    ModeViewSet& set = CurrentViews();
    if (!factory_->Knows(kind == VIEW_KIND_SPECTRUM || kind == VIEW_KIND_DIGITAL ? kind : VIEW_KIND_SCOPE))
        return nullptr;
    const int effectiveKind = (kind == VIEW_KIND_SPECTRUM || kind == VIEW_KIND_DIGITAL) ? kind : VIEW_KIND_SCOPE;
    const int id = set.TakeViewId();
    auto view = factory_->Make(effectiveKind, id, displayMode_);
    if (!view) {
        // Release takes an id and a display number together, so a number is drawn here only to be
        // handed back with the unused id.
        set.Release(id, effectiveKind, set.TakeDisplayNumber(effectiveKind));
        return nullptr;
    }
    const int number = set.TakeDisplayNumber(effectiveKind);
    // Number 0 is the first spectrum view of the set, and it brings the FFT stage into the run.
    // Later ones find it subscribed.
    if (effectiveKind == VIEW_KIND_SPECTRUM && number == 0) {
        EnsureFftStage();
        COscControl::Instance()->Subscribe(fftStage_.get(), false);
        SetFftFlag(true);
    }
    if (effectiveKind == VIEW_KIND_DIGITAL && number == 0) {
        EnsureLogicStage();
        COscControl::Instance()->Subscribe(logic_.get(), false);
        std::lock_guard lock(settingsMutex_);
        // Only the low byte is replaced by 1 and the upper bits are kept: 0x1234 becomes 0x1201.
        digitalOptions_.spare = (digitalOptions_.spare & ~0xFF) | 1;
        GetScopeStateStore().SetSection<STORE_DIGITAL_OPTIONS>(digitalOptions_);
    }
    view->SetOwner(ownWindow_, number);
    view->CreateViewWindow(strip->GetHWND(), strip->PageRect());
    strip->AddPage(*view, ViewTitle(effectiveKind, number), id);
    // Ownership moves to the set on the next line, and the plain pointer serves the rest of the
    // function and the caller.
    IHostedView* raw = view.get();
    set.views.push_back(std::move(view));
    strip->UpdateTabs();
    if (set.views.size() == 1) {
        const Kit::RECT page = strip->PageRect();
        raw->MoveView(Kit::RECT{0, 0, page.right, page.bottom});
    }
    // The view joins the hub only now, when it has its window, its page and its owner, so a run in
    // progress cannot reach a half-made view.
    COscControl::Instance()->Subscribe(raw->Subscriber(), stopped_.load());
    PublishViewChanged(ViewStateRecord{effectiveKind, 0, 0, {}, id, number, 0.0f, 1.0f});
    PublishViewCounts();
    if (effectiveKind == VIEW_KIND_SCOPE && stopped_ && StoppedFrameIsDecoded()) {
        // The packets of the frame on the screen were published before this view existed.
        runThread_.Post([this] { PublishHub(MSG_CAT_UI, MSG_REPLAY_FRAME); });
    }
    return raw;
}

bool CDuiView::StoppedFrameIsDecoded() const
{
    const ScopeStateStore& store = GetScopeStateStore();
    // Positions count from 1, so an index below that means that no frame is on the screen to be
    // replayed.
    if (store.GetSection<STORE_HISTORY>().index < 1)
        return false;
    const auto configs = store.GetSection<STORE_DECODE_CONFIGS>();
    return std::any_of(configs.begin(), configs.end(), [](const auto& c) { return c.enabled != 0; });
}

void CDuiView::AddWaveView(int kind)
{
    ModeViewSet& set = CurrentViews();
    // A kind without a view in the factory gets no strip either.
    if (!factory_->Knows(kind == VIEW_KIND_SPECTRUM || kind == VIEW_KIND_DIGITAL ? kind : VIEW_KIND_SCOPE))
        return;
    // Each new view gets a strip of its own until kMaxStrips is reached. After that it joins the
    // first strip with a free page, and when all are full no view is made.
    if (int(set.strips.size()) < kMaxStrips) {
        auto strip = factory_->MakeStrip();
        if (!strip)
            return;
        const Kit::RECT inner = InnerRect();
        strip->Create(Kit::RECT{inner.left + 1, inner.top + topBandHeight_, inner.right - rightPanelWidth_,
                                inner.bottom - 1},
                      ownWindow_);
        IHostedStrip* raw = strip.get();
        set.strips.push_back(std::move(strip));
        CreateWaveView(kind, raw);
    } else {
        for (auto& strip : set.strips)
            if (strip->PageCount() < kMaxPagesPerStrip) {
                CreateWaveView(kind, strip.get());
                break;
            }
    }
    ArrangeWaveTabs();
}

void CDuiView::RemoveWaveView(const ViewStateRecord& record)
{
    ModeViewSet& set = CurrentViews();
    auto view = set.TakeView(record.viewId);
    if (view) {
        // The view leaves the hub, is hidden and then parked in closedViews. It is deleted later
        // by DeleteClosedViews, so code still holding a pointer to it does not lose it here.
        COscControl::Instance()->Unsubscribe(view->Subscriber(), stopped_.load());
        view->ShowView(false);
        set.closedViews.push_back(std::move(view));
    }
    // The FFT stage serves all spectrum views of the set and leaves the run only with the last of
    // them.
    if (set.CountViews(VIEW_KIND_SPECTRUM) == 0 && fftStage_) {
        SetFftFlag(false);
        COscControl::Instance()->Unsubscribe(fftStage_.get(), false);
    }
    for (auto it = set.strips.begin(); it != set.strips.end(); ++it) {
        IHostedStrip& strip = **it;
        if (!strip.HasPage(record.viewId))
            continue;
        strip.RemovePage(record.viewId);
        strip.LayoutTabs();
        // If the removed page was the selected one, the strip may have no selection left, and its
        // first page is chosen.
        if (strip.PageCount() > 0)
            strip.SelectPage(strip.SelectedPage() >= 0 ? strip.SelectedPage() : strip.FirstPage());
        strip.Redraw();
        if (strip.PageCount() == 0) {
            // The strip is parked before its empty slot is erased. The erase ends the validity of
            // the iterator, which the break right after takes into account.
            set.closedStrips.push_back(std::move(*it));
            set.strips.erase(it);
        }
        break;
    }
    if (set.selected.viewId == record.viewId) {
        // The first remaining strip's selected view, else the first view, else the default.
        IHostedView* next = nullptr;
        if (!set.strips.empty())
            next = set.FindView(set.strips.front()->SelectedPage() >= 0 ? set.strips.front()->SelectedPage()
                                                                         : set.strips.front()->FirstPage());
        if (!next && !set.views.empty())
            next = set.views.front().get();
        // With no view left, the default record replaces the selection, so it does not go on
        // naming the removed view.
        set.selected = next ? next->GetViewState() : ViewStateRecord{};
    }
    PushSettingsBlock(STORE_VIEW_RECORD);
    ArrangeWaveTabs();
}

void CDuiView::DeleteClosedViews()
{
    // The sets of all modes are gone through, since a view may have been closed before the mode
    // was changed.
    for (ModeViewSet& set : modeViews_)
        set.DeleteClosed();
}

void CDuiView::ArrangeWaveTabs()
{
    ModeViewSet& set = CurrentViews();
    const Kit::RECT inner = InnerRect();
    const auto rects = TileWaveStrips(int(set.strips.size()), inner.right, inner.bottom, topBandHeight_, rightPanelWidth_);
    std::map<int, Kit::RECT> screen;
    for (size_t i = 0; i < rects.size(); ++i) {
        set.strips[i]->MoveStrip(rects[i]);
        // The screen rectangles are kept by strip index, because OnTabDropped finds the target
        // strip of a dropped tab through them.
        screen[int(i)] = set.strips[i]->ScreenRect();
    }
    // A single view is placed in its page here explicitly, after the strip has taken its new size.
    if (set.views.size() == 1 && !set.strips.empty()) {
        const Kit::RECT page = set.strips.front()->PageRect();
        set.views.front()->MoveView(Kit::RECT{1, 0, 1 + page.right, page.bottom});
    }
    {
        std::lock_guard lock(stripRectsMutex_);
        // The new map is built outside the lock and moved in whole, so StripRects returns either
        // the old arrangement or the new one.
        stripRects_ = std::move(screen);
    }
    PublishViewCounts();
}

std::map<int, Kit::RECT> CDuiView::StripRects() const
{
    std::lock_guard lock(stripRectsMutex_);
    return stripRects_;
}

void CDuiView::OnTabDropped(int pageId, int x, int y)
{
    ModeViewSet& set = CurrentViews();
    int target = -1;
    for (const auto& [index, rc] : StripRects())
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) {
            target = index;
            break;
        }
    // The rectangles date from the last arrangement, so the index is checked against the strips
    // that exist now. A drop outside them changes nothing.
    if (target < 0 || target >= int(set.strips.size()))
        return;
    for (auto it = set.strips.begin(); it != set.strips.end(); ++it) {
        if (!(*it)->HasPage(pageId))
            continue;
        IHostedStrip* source = it->get();
        // A tab dropped on its own strip is not moved, but the strips are still arranged and the
        // settings committed below.
        if (source != set.strips[target].get()) {
            set.strips[target]->MovePageFrom(pageId, *source);
            if (source->PageCount() == 0)
                set.strips.erase(it);
        }
        break;
    }
    ArrangeWaveTabs();
    CommitSettings();
}

void CDuiView::PublishViewCounts()
{
    ModeViewSet& set = CurrentViews();
    GetScopeStateStore().SetSection<STORE_VIEW_COUNTS>(
        ViewCounts{displayMode_.load(), set.CountViews(VIEW_KIND_SCOPE), set.CountViews(VIEW_KIND_SPECTRUM)});
}

void CDuiView::PublishViewChanged(ViewStateRecord record)
{
    GetScopeStateStore().SetSection<STORE_VIEW_RECORD>(record);
    const OscMessage message = MakeMessage(MSG_CAT_UI, MSG_VIEW_LAYOUT_CHANGED);
    COscControl::Instance()->OnMessage(&message);
}

void CDuiView::SaveLayoutRecord(ViewLayoutRecord& out)
{
    out = ViewLayoutRecord{};
    ModeViewSet& set = CurrentViews();
    out.displayMode = displayMode_;
    // The counters and free lists are saved along with the views, so ids and numbers handed out
    // after a restore do not collide with restored ones.
    out.nextViewId = set.nextViewId;
    out.nextSpectrumNumber = set.nextSpectrumNumber;
    out.nextScopeNumber = set.nextScopeNumber;
    out.reservedCounter = set.reservedCounter;
    out.selected = set.selected;
    const HistoryPosition h = History();
    out.historyIndex = h.index;
    out.historyCount = h.count;
    out.freeViewIds.assign(set.freeViewIds.begin(), set.freeViewIds.end());
    out.freeSpectrumNumbers.assign(set.freeSpectrumNumbers.begin(), set.freeSpectrumNumbers.end());
    out.freeScopeNumbers.assign(set.freeScopeNumbers.begin(), set.freeScopeNumbers.end());
    out.reservedList.assign(set.reservedList.begin(), set.reservedList.end());
    for (auto& strip : set.strips)
        out.strips.push_back(strip->GetLayout());
    for (auto& view : set.views) {
        ViewSetupRecord setup;
        view->SaveViewSetup(setup);
        out.views.push_back(std::move(setup));
    }
}

bool CDuiView::RestoreLayoutRecord(const ViewLayoutRecord& record)
{
    // The whole record is checked before anything is touched, so a refused layout leaves the
    // window as it was.
    std::string why;
    if (!CheckViewLayoutRecord(record, &why)) {
        LOG(WARNING) << "CDuiView: saved view layout refused: " << why;
        return false;
    }
    // This only waits. The stop itself has to be given by the caller before the restore.
    WaitForIdle(kIdleWait);
    COscControl* hub = COscControl::Instance();
    if (record.displayMode != displayMode_) {
        // The views of the old mode are hidden and unsubscribed while displayMode_ still names
        // that mode, because CurrentViews follows it.
        ShowModeViews(false);
        for (auto& v : CurrentViews().views)
            hub->Unsubscribe(v->Subscriber(), true);
    }
    displayMode_ = record.displayMode;
    ShowModeButtons(displayMode_);
    // The closed views are deleted here, on this thread, before the sets are refilled.
    DeleteClosedViews();
    ModeViewSet& set = CurrentViews();
    set.nextViewId = record.nextViewId;
    set.nextScopeNumber = record.nextScopeNumber;
    set.nextSpectrumNumber = record.nextSpectrumNumber;
    set.reservedCounter = record.reservedCounter;
    set.selected = record.selected;
    {
        std::lock_guard lock(settingsMutex_);
        history_ = HistoryPosition{record.historyIndex, record.historyCount};
    }
    set.freeViewIds.assign(record.freeViewIds.begin(), record.freeViewIds.end());
    set.freeSpectrumNumbers.assign(record.freeSpectrumNumbers.begin(), record.freeSpectrumNumbers.end());
    set.freeScopeNumbers.assign(record.freeScopeNumbers.begin(), record.freeScopeNumbers.end());
    set.reservedList.assign(record.reservedList.begin(), record.reservedList.end());
    // The views of every mode go, not just those of the restored one. A mode without views gets a
    // default view from EnterMode when it is next chosen.
    for (ModeViewSet& s : modeViews_) {
        for (auto& v : s.views)
            hub->Unsubscribe(v->Subscriber(), true);
        s.DeleteAll();
    }
    for (const ViewSetupRecord& setup : record.views) {
        if (!factory_->Knows(setup.viewKind))
            continue;
        // The id is -1 here and not one from TakeViewId, which would use up a number of the
        // counters just restored.
        auto view = factory_->Make(setup.viewKind, -1, displayMode_);
        if (!view)
            continue;
        view->LoadViewSetup(setup);
        view->SetOwner(ownWindow_, setup.displayNumber);
        // The FFT and the logic stage replace each other: a restored spectrum view takes the logic
        // stage out of the hub, and a digital view takes the FFT stage out.
        if (setup.viewKind == VIEW_KIND_SPECTRUM) {
            EnsureFftStage();
            hub->Subscribe(fftStage_.get(), true);
            hub->Unsubscribe(logic_.get(), true);
        } else if (setup.viewKind == VIEW_KIND_DIGITAL) {
            EnsureLogicStage();
            hub->Subscribe(logic_.get(), true);
            hub->Unsubscribe(fftStage_.get(), true);
        }
        hub->Subscribe(view->Subscriber(), true);
        set.views.push_back(std::move(view));
    }
    const Kit::RECT inner = InnerRect();
    for (const TabStripRecord& stripRecord : record.strips) {
        auto strip = factory_->MakeStrip();
        if (!strip)
            break;
        strip->Create(Kit::RECT{inner.left + 1, inner.top + topBandHeight_, inner.right - rightPanelWidth_,
                                inner.bottom - 1},
                      ownWindow_);
        // The pages name their views by id, so the views had to be loaded first. A page whose view
        // could not be made is skipped.
        for (int pageId : stripRecord.pageIds)
            if (IHostedView* view = set.FindView(pageId)) {
                view->CreateViewWindow(strip->GetHWND(), strip->PageRect());
                strip->AddPage(*view, ViewTitle(view->GetViewKind(), view->GetDisplayNumber()), pageId);
            }
        strip->SelectPage(stripRecord.selectedPageId);
        set.strips.push_back(std::move(strip));
    }
    ArrangeWaveTabs();
    const HistoryPosition h = History();
    ShowHistoryPosition(h.index, h.count);
    restoring_ = true;
    std::vector<MeasureItem> measures;
    {
        std::lock_guard lock(settingsMutex_);
        ScopeStateStore& store = GetScopeStateStore();
        store.GetSection<STORE_CHANNELS>(channels_);
        // The file's automatic ranges: its automatic channels show what its axes show.
        store.GetSection<STORE_AUTO_RANGE>(autoRanges_);
        store.GetSection<STORE_TEST_MODE>(testMode_);
        store.GetSection<STORE_MATH_CHANNELS>(mathChannels_);
        store.GetSection<STORE_TRIGGER>(trigger_);
        store.GetSection<STORE_FFT_SETTINGS>(fftSettings_);
        store.GetSection<STORE_DIGITAL_OPTIONS>(digitalOptions_);
        // The file's measurements come back with the views that own them.
        store.GetSection<STORE_MEASURE_LIST>(measureItems_);
        // A measurement is kept only if its view was restored and is a scope view.
        std::erase_if(measureItems_, [&set](const MeasureItem& item) {
            const IHostedView* view = set.FindView(item.viewId);
            return !view || view->GetViewKind() != VIEW_KIND_SCOPE;
        });
        // The copy lets the views take their rows back after the lock is released.
        measures = measureItems_;
    }
    // The spectrum measurements stay in the store as the file gave them; their views take
    // their rows back and the FFT stage its list.
    const std::vector<MeasureItem> spectrumMeasures = GetScopeStateStore().GetSection<STORE_SPECTRUM_MEASURE_LIST>();
    for (auto& view : set.views)
        view->RestoreMeasurements(measures, spectrumMeasures);
    // The measurement stage follows the restored list: with items it takes part in the next run,
    // without any it stays out.
    if (measures.empty())
        hub->Unsubscribe(measurement_.get(), true);
    else
        hub->Subscribe(measurement_.get(), true);
    if (!spectrumMeasures.empty())
        PublishHub(MSG_CAT_FFT, MSG_MEASURE_ADDED);
    ShowRestoredSettings();
    RecompileMathChannels();
    PushSettingsBlock(STORE_MEASURE_LIST);
    restoring_ = false;
    // This comes last, because the handler in OnMessage reads the settings back from the store and
    // fits the trigger and the combos to them.
    PublishHub(MSG_CAT_VIEW, 9);
    return true;
}

void CDuiView::ShowModeViews(bool show)
{
    for (auto& v : CurrentViews().views)
        v->ShowView(show);
    for (auto& s : CurrentViews().strips)
        s->ShowStrip(show);
}

void CDuiView::SubscribeModeViews()
{
    for (auto& v : CurrentViews().views) {
        // The show message needs a window; a view that has none yet is still subscribed.
        if (v->GetHWND())
            Kit::PostMessage(v->GetHWND(), Kit::WM_SHOWWINDOW, 1, 0);
        COscControl::Instance()->Subscribe(v->Subscriber(), false);
    }
}

void CDuiView::UnsubscribeOtherModeViews()
{
    // The mode is read once, so the whole loop compares with the same set.
    const int mode = displayMode_;
    for (ModeViewSet& set : modeViews_)
        if (&set != &modeViews_[mode & 3])
            for (auto& v : set.views)
                COscControl::Instance()->Unsubscribe(v->Subscriber(), false);
}

void CDuiView::EnsureFftStage()
{
    // Made at first need and kept until Cleanup; leaving a mode only unsubscribes the stage.
    if (!fftStage_)
        fftStage_ = std::make_unique<CFftDataPorcess>();
}

void CDuiView::EnsureLogicStage()
{
    if (!logic_)
        logic_ = std::make_unique<UI::CDigitalLogical>();
}

void CDuiView::SetFftFlag(bool on)
{
    std::lock_guard lock(settingsMutex_);
    // The whole settings block is written to the store, so the window's copy must be up to date.
    // OnBtnScopeModeClicked reads it back from the store for this reason before it calls here.
    fftSettings_.flag = on ? 1 : 0;
    GetScopeStateStore().SetSection<STORE_FFT_SETTINGS>(fftSettings_);
}

void CDuiView::LeaveModeViews(int oldMode)
{
    // Works on the current set, so it has to be called before displayMode_ changes.
    ShowModeViews(false);
    (void)oldMode;
}

void CDuiView::EnterMode(int mode, int kind)
{
    // The mode is set first, because the pushes and CurrentViews below depend on it.
    displayMode_ = mode;
    PushSettingsBlock(STORE_DISPLAY_MODE);
    PushSettingsBlock(STORE_VIEW_RECORD);
    // The first visit to a mode makes one view of the given kind. Later visits find their views
    // and only subscribe them again.
    if (CurrentViews().views.empty())
        AddWaveView(kind);
    else
        SubscribeModeViews();
    ShowModeViews(true);
    UnsubscribeOtherModeViews();
    ShowModeTimeCombo();
    EnableRecordLengthControls();
    // The trigger panel belongs to the scope mode alone.
    ShowTriggerControls(mode == MODE_SCOPE);
    if (mode == MODE_SCOPE)
        UpdateTriggerSourceCombo();
    ArrangeWaveTabs();
    // The click handlers disable these buttons before they begin, and this ends that once the new
    // mode stands.
    EnableModeButtons(true);
    ShowModeButtons(mode);
    RefreshReadouts();
}

void CDuiView::OnBtnDigitalModeClicked(Kit::TNotifyUI& msg)
{
    if (displayMode_ == MODE_DIGITAL)
        return;
    // Disabled at once, so a second mode cannot be chosen while this change is still under way.
    EnableModeButtons(false);
    HubStop(true);
    WaitForIdle(kIdleWait);
    LOG(INFO) << "CDuiView::OnBtnDigitalModeClicked";
    const int old = displayMode_;
    LeaveModeViews(old);
    if (old == MODE_FREQUENCY && fftStage_)
        COscControl::Instance()->Unsubscribe(fftStage_.get(), false);
    EnsureLogicStage();
    COscControl::Instance()->Subscribe(logic_.get(), false);
    for (const wchar_t* name : {L"btnMeasure", L"btnConfig", L"btnEdit"})
        EnableControl(name, false);
    {
        std::lock_guard lock(settingsMutex_);
        // The options are read back from the store before the byte is changed, so the push does
        // not overwrite newer values with the window's old copy.
        GetScopeStateStore().GetSection<STORE_DIGITAL_OPTIONS>(digitalOptions_);
        digitalOptions_.spare = (digitalOptions_.spare & ~0xFF) | 1;
    }
    PushSettingsBlock(STORE_DIGITAL_OPTIONS);
    EnterMode(MODE_DIGITAL, VIEW_KIND_DIGITAL);
    // The hub was stopped above, but stopped_ can still be false from the run that was on, and
    // OnBtnStartClicked would then refuse the start.
    stopped_ = true;
    OnBtnStartClicked(msg);
}

void CDuiView::OnBtnScopeModeClicked(Kit::TNotifyUI& msg)
{
    if (displayMode_ == MODE_SCOPE)
        return;
    EnableModeButtons(false);
    const int old = displayMode_;
    // Only a run of the digital mode is ended here. Coming from the frequency mode, the run goes
    // on until CommitSettings restarts it below.
    if (old == MODE_DIGITAL) {
        // Leaving the digital mode stops its run first; the logic stage leaves with it.
        COscControl::Instance()->Unsubscribe(logic_.get(), false);
        HubStop(true);
        WaitForIdle(kIdleWait);
    }
    LOG(INFO) << "CDuiView::OnBtnScopeModeClicked";
    LeaveModeViews(old);
    for (const wchar_t* name : {L"btnMeasure", L"btnConfig", L"btnEdit"})
        EnableControl(name, true);
    displayMode_ = MODE_SCOPE;
    {
        std::lock_guard lock(settingsMutex_);
        GetScopeStateStore().GetSection<STORE_FFT_SETTINGS>(fftSettings_);
    }
    // The scope mode can hold spectrum views of its own, and the FFT stage stays in the run for
    // those.
    if (modeViews_[MODE_SCOPE].HoldsSpectrumViews()) {
        EnsureFftStage();
        COscControl::Instance()->Subscribe(fftStage_.get(), false);
        SetFftFlag(true);
    } else if (fftStage_) {
        COscControl::Instance()->Unsubscribe(fftStage_.get(), false);
        SetFftFlag(false);
    }
    EnterMode(MODE_SCOPE, VIEW_KIND_SCOPE);
    // A stopped scope gets a full start, with the connect step if needed. A run in progress is
    // restarted so that it takes up the new mode.
    if (stopped_) {
        OnBtnStartClicked(msg);
    } else {
        ShowWaitWindow(displayMode_, true);
        CommitSettings();
    }
}

void CDuiView::OnBtnfrequencyModeClicked(Kit::TNotifyUI& msg)
{
    if (displayMode_ == MODE_FREQUENCY)
        return;
    EnableModeButtons(false);
    const int old = displayMode_;
    if (old == MODE_DIGITAL) {
        COscControl::Instance()->Unsubscribe(logic_.get(), false);
        HubStop(true);
        WaitForIdle(kIdleWait);
    }
    LOG(INFO) << "CDuiView::OnBtnfrequencyModeClicked";
    for (const wchar_t* name : {L"btnMeasure", L"btnConfig", L"btnEdit"})
        EnableControl(name, true);
    LeaveModeViews(old);
    displayMode_ = MODE_FREQUENCY;
    // The flag is in the store before the stage joins the hub.
    SetFftFlag(true);
    EnsureFftStage();
    COscControl::Instance()->Subscribe(fftStage_.get(), false);
    EnterMode(MODE_FREQUENCY, VIEW_KIND_SPECTRUM);
    if (stopped_)
        OnBtnStartClicked(msg);
    else
        CommitSettings();
}

// ---- small state displays

void CDuiView::SetImage(const wchar_t* control, const std::wstring& image)
{
    // A control that the layout does not have is passed over without an error.
    if (Kit::CControlUI* c = FindControl(control))
        c->SetAttribute(L"normalimage", image);
}

void CDuiView::EnableControl(const wchar_t* control, bool enable)
{
    if (Kit::CControlUI* c = FindControl(control))
        c->SetEnabled(enable);
}

void CDuiView::ShowModeButtons(int mode)
{
    const wchar_t* images[3] = {};
    switch (mode) {
    case MODE_SCOPE: images[0] = L"images/Scp_en.png", images[1] = L"images/FFT_dis.png", images[2] = L"images/Digital_en.png"; break;
    case MODE_FREQUENCY: images[0] = L"images/Scp_dis.png", images[1] = L"images/FFT_en.png", images[2] = L"images/Digital_en.png"; break;
    case MODE_DIGITAL: images[0] = L"images/Scp_dis.png", images[1] = L"images/FFT_dis.png", images[2] = L"images/Digital_sel.png"; break;
    // An unknown mode leaves the buttons as they are, so the null pointers above do not reach
    // SetImage.
    default: return;
    }
    SetImage(L"btnScopeMode", images[0]);
    SetImage(L"btnfrequencyMode", images[1]);
    SetImage(L"btnDigitalMode", images[2]);
}

void CDuiView::EnableModeButtons(bool enable)
{
    for (const wchar_t* name : {L"btnScopeMode", L"btnfrequencyMode", L"btnDigitalMode"})
        EnableControl(name, enable);
}

void CDuiView::ShowHistoryPosition(int index, int count)
{
    if (Kit::CControlUI* c = FindControl(L"TextBuffer"))
        c->SetText(std::to_wstring(index) + L"/" + std::to_wstring(count));
}

void CDuiView::ShowConnectState(bool connected)
{
    if (Kit::CControlUI* c = FindControl(L"btnDeviceState")) {
        c->SetAttribute(L"normalimage", connected ? kConnectedImage : kDisconnectedImage);
        c->SetToolTip(Text(connected ? 1301 : 1302));
    }
    // Set even when the layout has no such button, because PushSettingsBlock writes this flag for
    // STORE_DEVICE_INIT_PENDING.
    connected_ = connected;  // the connection was counted when the device was opened
}

void CDuiView::RefreshReadouts()
{
    ChannelSettings channels;
    RecordLength length;
    int mode = displayMode_;
    {
        std::lock_guard lock(settingsMutex_);
        channels = channels_;
        length = recordLength_;
    }
    const int samples = RecordLengthToSamples(length);
    if (mode == MODE_SCOPE) {
        // Channel A's index stands for all channels here, and the clamp keeps it inside both
        // time-base tables.
        const int index = std::clamp(channels[0].timeBaseIndex, 0, kTimeBaseCount - 1);
        // A copy of the row is fitted to the record length, so the tables keep their own values.
        TimeBaseRecord row = PairActive(channels) ? TimeBaseTablePaired[index] : TimeBaseTableSingle[index];
        FitTimeBaseToRecordLength(index, samples, row);
        GetScopeStateStore().SetSection<STORE_TIMEBASE_ROW>(row);
    } else if (mode == MODE_DIGITAL) {
        std::lock_guard lock(settingsMutex_);
        // In the digital mode the record length acts as the sample limit, and no time-base row is
        // written.
        digitalOptions_.sampleLimit = samples;
        GetScopeStateStore().SetSection<STORE_DIGITAL_OPTIONS>(digitalOptions_);
    }
    ShowReadouts(mode, samples);
}

void CDuiView::OnSize()
{
    // A size message can come before the first view exists, and then there is nothing to arrange.
    if (CurrentViews().views.empty())
        return;
    const Kit::RECT inner = InnerRect();
    if (Kit::CControlUI* c = FindControl(L"btnDeviceState")) {
        // Places the button by the inner width: at 1200 the left edge is (1200 - 230) / 2 - 87 =
        // 398.
        c->SetAttribute(L"pos", std::to_wstring((inner.Width() - 230) / 2 - 87) + L",1,0,0");
        c->SetAttribute(L"height", L"36");
        c->SetAttribute(L"width", L"51");
    }
    ArrangeWaveTabs();
}

HistoryPosition CDuiView::History() const
{
    // This and the two accessors below return copies made under the lock, so callers hold no
    // reference into data that another thread may change.
    std::lock_guard lock(settingsMutex_);
    return history_;
}

ChannelSettings CDuiView::Channels() const
{
    std::lock_guard lock(settingsMutex_);
    return channels_;
}

std::vector<MeasureItem> CDuiView::MeasureItems() const
{
    std::lock_guard lock(settingsMutex_);
    return measureItems_;
}

ViewFactory& ProgramViewFactory()
{
    // A function-local static lives until the program ends, so windows may keep a plain pointer to
    // it.
    static ViewFactory factory;
    return factory;
}

}  // namespace Tessaryn
