// The main window's commands that belong to no panel: caption buttons, the menu-bar menus,
// the mouse tools and zoom buttons, the automatic set-up, home and connect, test and normal
// mode, the measurement menu and the dialog launchers of the Tool and Help menus.
#include "mainwindow/DuiView.h"

#include "analysis/FFTOptionsDialog.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "decode/SerialDecodeDlg.h"
#include "device/UsbWinDriver.h"
#include "files/ReferWaveDialog.h"
#include "mainwindow/CommandMenus.h"
#include "mainwindow/SmallDialogs.h"
#include "math/DigitalDialog.h"
#include "update/DlgUpdate.h"
#include "views/DigitOptionsDialog.h"

#include <glog/logging.h>

#include <algorithm>

namespace Tessaryn {

namespace {

using namespace std::chrono_literals;

constexpr auto kLauncherIdleWait = 10s;
constexpr Kit::UINT kDialogStyle = Kit::WS_VISIBLE | Kit::WS_OVERLAPPEDWINDOW;
// The views' message: the reference axis changed (wParam the reference id, lParam the view id).
constexpr Kit::UINT kViewAxisChanged = 0x535;

CUsbWinDriver* UsbDriver()
{
    CUsbWinDriver** holder = GetUsbDriver();
    return holder ? *holder : nullptr;
}

// Creates the dialog owned by the window, centres it, runs it modally and destroys it.
template <class Dialog>
int RunOwned(Dialog& dialog, Kit::HWND owner, const wchar_t* name)
{
    dialog.Create(owner, name, kDialogStyle, Kit::WS_EX_WINDOWEDGE);
    dialog.CenterWindow();
    const int result = dialog.ShowModal();
    dialog.DestroyWindow();
    return result;
}

}  // namespace

// ---- state for tests and the tour

ViewStateRecord CDuiView::SelectedViewRecord() const
{
    std::lock_guard lock(settingsMutex_);
    return modeViews_[displayMode_ & 3].selected;
}

int CDuiView::TestModeValue() const
{
    std::lock_guard lock(settingsMutex_);
    return testMode_;
}

FftSettings CDuiView::FftOptions() const
{
    std::lock_guard lock(settingsMutex_);
    return fftSettings_;
}

DigitalOptions CDuiView::DigitOptions() const
{
    std::lock_guard lock(settingsMutex_);
    return digitalOptions_;
}

std::vector<MathChannelSelection> CDuiView::MathChannels() const
{
    std::lock_guard lock(settingsMutex_);
    return mathChannels_;
}

// ---- caption buttons

void CDuiView::OnBtnMinClicked(Kit::TNotifyUI&) { SendMessage(Kit::WM_SYSCOMMAND, Kit::SC_MINIMIZE, 0); }

void CDuiView::OnBtnMaxClicked(Kit::TNotifyUI&)
{
    if (Kit::CControlUI* restore = FindControl(L"btnRestore"))
        restore->SetVisible(true);
    if (Kit::CControlUI* max = FindControl(L"btnMax"))
        max->SetVisible(false);
    SendMessage(Kit::WM_SYSCOMMAND, Kit::SC_MAXIMIZE, 0);
}

void CDuiView::OnBtnRestoreClicked(Kit::TNotifyUI&)
{
    if (Kit::CControlUI* max = FindControl(L"btnMax"))
        max->SetVisible(true);
    if (Kit::CControlUI* restore = FindControl(L"btnRestore"))
        restore->SetVisible(false);
    SendMessage(Kit::WM_SYSCOMMAND, Kit::SC_RESTORE, 0);
}

void CDuiView::OnBtnAfterGlowModeClicked(Kit::TNotifyUI&) {}

// ---- menu-bar menus

void CDuiView::OnMenuButtonClicked(Kit::TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    const std::wstring button = msg.pSender->GetName();
    const std::wstring layout = MenuLayoutOfButton(button);
    if (layout.empty())
        return;
    if (menu_)
        menu_->DestroyWindow();
    menu_ = std::make_unique<CDuiLib_MenuWnd>(layout, &m_pm);
    menu_->SetConnected(connected_);
    const Kit::RECT pos = msg.pSender->GetPos();
    menu_->Popup(Kit::POINT{pos.left, pos.bottom}, msg.pSender, GetHWND());

    ModeViewSet& set = CurrentViews();
    const ViewStateRecord selected = SelectedViewRecord();
    if (button == L"btnTool") {
        HistoryPosition history;
        {
            std::lock_guard lock(settingsMutex_);
            history = history_;
        }
        const ToolMenuState state = ToolMenuEnabling(selected.viewKind, displayMode_,
                                                     GetScopeStateStore().GetSection<STORE_CHANNELS>(), history.index);
        menu_->EnableItem(L"menuFFTOptions", state.fftOptions);
        menu_->EnableItem(L"menuDecording", state.decoding);
        menu_->EnableItem(L"menuDigitOptions", state.digitOptions);
        menu_->EnableItem(L"menuDigital", state.digital);
        menu_->EnableItem(L"menuReferWave", state.referWave);
        if (state.filter)
            menu_->EnableItem(L"menuFilter", *state.filter);
    } else if (button == L"btnMeasure") {
        const auto spectrumItems = GetScopeStateStore().GetSection<STORE_SPECTRUM_MEASURE_LIST>();
        if (IHostedView* view = set.FindView(selected.viewId)) {
            std::vector<MeasureItem> timeItems;
            {
                std::lock_guard lock(settingsMutex_);
                timeItems = measureItems_;
            }
            const bool enable = MeasureEditEnabled(view->GetViewKind(), selected.viewId, timeItems, spectrumItems);
            menu_->EnableItem(L"menuEditMeasure", enable);
            menu_->EnableItem(L"menuDelMeasure", enable);
        }
    }
    menu_->ShowWindow(true, true);
}

// ---- mouse tools and zoom

void CDuiView::SetToolButtonImages(int tool)
{
    Kit::CControlUI* buttons[5] = {};
    for (int i = 0; i < 5; ++i)
        buttons[i] = FindControl(kToolButtons[i].control);
    if (std::all_of(std::begin(buttons), std::end(buttons), [](Kit::CControlUI* b) { return b != nullptr; }))
        for (int i = 0; i < 5; ++i)
            buttons[i]->SetAttribute(L"normalimage", kToolButtons[i].normalImage);
    if (tool >= 1 && tool <= 5)
        if (Kit::CControlUI* chosen = buttons[tool - 1])
            chosen->SetAttribute(L"normalimage", kToolButtons[tool - 1].pressedImage);
}

namespace {

void ChooseTool(CDuiView& window, int tool, const char* handler)
{
    LOG(INFO) << handler;
    window.SetToolButtonImages(tool);
    GetScopeStateStore().SetMouseTool(tool);
}

}  // namespace

void CDuiView::OnBtnSelectClicked(Kit::TNotifyUI&) { ChooseTool(*this, TOOL_SELECT, "CDuiView::OnBtnSelectClicked"); }
void CDuiView::OnBtnHandClicked(Kit::TNotifyUI&) { ChooseTool(*this, TOOL_HAND, "CDuiView::OnBtnHandClicked"); }
void CDuiView::OnBtnZoomInClicked(Kit::TNotifyUI&) { ChooseTool(*this, TOOL_ZOOM_IN, "CDuiView::OnBtnZoomInClicked"); }
void CDuiView::OnBtnZoomOutClicked(Kit::TNotifyUI&) { ChooseTool(*this, TOOL_ZOOM_OUT, "CDuiView::OnBtnZoomOutClicked"); }
void CDuiView::OnBtnWindowZoomOutClicked(Kit::TNotifyUI&)
{
    ChooseTool(*this, TOOL_WINDOW_ZOOM, "CDuiView::OnBtnWindowZoomOutClicked");
}

namespace {

// The view of the current display mode whose id is the mode's selected view id, or nullptr.
IHostedView* SelectedView(CDuiView& window)
{
    return window.CurrentViews().FindView(window.SelectedViewRecord().viewId);
}

}  // namespace

void CDuiView::OnBtnFullWndClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnBtnFullWndClicked";
    if (IHostedView* view = SelectedView(*this))
        view->ZoomFull();
}

void CDuiView::OnBtnUndoClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnBtnUndoClicked";
    if (IHostedView* view = SelectedView(*this))
        view->UndoZoom();
}

// ---- automatic set-up, home and connect

void CDuiView::OnBtnConfigClicked(Kit::TNotifyUI&)
{
    ChannelSettings channels;
    int sweep = 0;
    {
        std::lock_guard lock(settingsMutex_);
        channels = channels_;
        sweep = trigger_.sweepMode;
    }
    if (autoSetupPending_ || sweep != 0)
        return;
    LOG(INFO) << "CDuiView::OnBtnConfigClicked";
    ++startCommands_;
    // A start while a stop's acknowledgements are out is refused: a stop on its way settles
    // first (the end of that run must not clear the flag set below either). A running hub is
    // restarted through a commit and needs no wait.
    runThread_.Drain(kLauncherIdleWait);
    if (COscControl* hub = COscControl::Instance(); hub->IsStopped() || hub->StopPending() != 0)
        WaitForIdle(kLauncherIdleWait);
    if (std::any_of(channels.begin(), channels.end(),
                    [](const ChannelValueRecord& c) { return c.rangeCode != 0 && c.rangeCode != 34; }))
        autoSetupPending_ = true;
    CUsbWinDriver* driver = UsbDriver();
    if (driver && driver->IsOpen()) {
        PushSettingsBlock(STORE_CHANNELS);
        stopped_ = false;
        if (COscControl::Instance()->IsStopped()) {
            runThread_.Post([this] {
                PublishHub(MSG_CAT_UI, MSG_AUTO_SETUP);
                COscControl::Instance()->Command(OSC_CMD_START);
            });
        } else {
            runThread_.Post([this] { PublishHub(MSG_CAT_UI, MSG_AUTO_SETUP); });
            CommitSettings();
        }
        ShowWaitWindow(displayMode_, true);
    } else {
        ConnectDevice([this](bool connected) {
            if (!connected) {
                autoSetupPending_ = false;
                return;
            }
            PushSettingsBlock(STORE_CHANNELS);
            stopped_ = false;
            runThread_.Post([this] {
                PublishHub(MSG_CAT_UI, MSG_AUTO_SETUP);
                COscControl::Instance()->Command(OSC_CMD_START);
            });
        });
    }
    EnableTriggerControls(true);
    if (!watchRunning_)
        StartDeviceWatch();
}

void CDuiView::OnBtnHomeClicked(Kit::TNotifyUI& msg)
{
    LOG(INFO) << "CDuiView::OnBtnHomeClicked";
    OnBtnStartClicked(msg);
}

void CDuiView::OnMenuConnectClicked(Kit::TNotifyUI& msg) { OnBtnStartClicked(msg); }

// ---- test and normal mode

void CDuiView::OnMenuTestClicked(Kit::TNotifyUI&)
{
    {
        std::lock_guard lock(settingsMutex_);
        if (testMode_ == 1)
            return;
        testMode_ = 1;
    }
    PushSettingsBlock(STORE_TEST_MODE);
    CommitSettings();
}

void CDuiView::OnMenuNormalClicked(Kit::TNotifyUI&)
{
    {
        std::lock_guard lock(settingsMutex_);
        if (testMode_ == 0)
            return;
        testMode_ = 0;
    }
    PushSettingsBlock(STORE_TEST_MODE);
    CommitSettings();
}

// ---- measurement menu: the payload is the selected view's id

namespace {

void SendMeasureCommand(CDuiView& window, int type)
{
    int viewId = window.SelectedViewRecord().viewId;
    const OscMessage message = MakeMessage(MSG_CAT_UI, type, &viewId);
    COscControl::Instance()->OnMessage(&message);
}

}  // namespace

void CDuiView::OnMenuAddMeasureClicked(Kit::TNotifyUI&) { SendMeasureCommand(*this, MSG_MEASURE_ADD); }
void CDuiView::OnMenuEditMeasureClicked(Kit::TNotifyUI&) { SendMeasureCommand(*this, MSG_MEASURE_EDIT); }
void CDuiView::OnMenuDelMeasureClicked(Kit::TNotifyUI&) { SendMeasureCommand(*this, MSG_MEASURE_REMOVE); }

// ---- dialog launchers

void CDuiView::StopAndHold()
{
    stayOpen_ = true;
    stopped_ = true;
    HubStop(true);
}

void CDuiView::PublishDecodeChanged()
{
    int payload[2] = {1, SelectedViewRecord().viewId};
    runThread_.Post([this, payload] { PublishHub(MSG_CAT_UI, MSG_DECODE_SETTINGS_CHANGED, payload); });
}

void CDuiView::OnMenuAboutClicked(Kit::TNotifyUI&)
{
    if (helpDialogOpen_.exchange(true))
        return;
    CDlgAbout dialog;
    RunOwned(dialog, GetHWND(), L"DUIDiaalogpAbout");
    helpDialogOpen_ = false;
}

void CDuiView::OnMenuUpdateClicked(Kit::TNotifyUI& msg)
{
    if (helpDialogOpen_.exchange(true))
        return;
    stopped_ = true;
    HubStop(true);
    WaitForIdle(kLauncherIdleWait);
    CUsbWinDriver* driver = UsbDriver();
    const bool wasConnected = driver && driver->IsOpen();
    // The update talks to the instrument itself, but only once it checks versions or writes
    // firmware: the acquisition lets go of the device then, and the device watch, which would
    // report the closed device as lost, ends. A dialog that never got that far leaves the
    // connection as it was.
    bool released = false, written = false;
    const auto releaseInstrument = [&](bool writing) {
        written = written || writing;
        if (released)
            return;
        released = true;
        StopDeviceWatch();
        if (driver)
            driver->Close();
        ShowConnectState(false);
        GetScopeStateStore().SetSection<STORE_DEVICE_INIT_PENDING>(uint8_t(1));
    };
    bool exitRequested = false;
    const UpdateRunner& run = updateRunner_ ? updateRunner_ : UpdateRunner(Update::RunUpdateDialog);
    const int result = run(GetHWND(), [&exitRequested] { exitRequested = true; }, releaseInstrument);
    helpDialogOpen_ = false;
    if (exitRequested) {
        OnMenuExitClicked(msg);
        return;
    }
    if (result == 1 || written) {
        // Updated firmware (or a write that did not finish): the device is set up afresh at the
        // next connection.
        releaseInstrument(true);
    } else if (released && wasConnected) {
        // Only the versions were read: the instrument is connected again as it was.
        OpenDevice(connectedIndex_, [this](bool connected) {
            ShowWaitWindow(displayMode_, false);
            if (connected && !watchRunning_)
                StartDeviceWatch();
        });
    }
}

void CDuiView::OnMenuDigitalClicked(Kit::TNotifyUI&)
{
    // The dialog works on the store's selection: give it the window's copy.
    GetScopeStateStore().SetSection<STORE_MATH_CHANNELS>(MathChannels());
    if (!RunMathChannelDialog(GetScopeStateStore(), GetHWND()))
        return;
    {
        std::lock_guard lock(settingsMutex_);
        GetScopeStateStore().GetSection<STORE_MATH_CHANNELS>(mathChannels_);
    }
    PushSettingsBlock(STORE_MATH_CHANNELS);
    CommitSettings();
}

void CDuiView::OnMenuDecordingClicked(Kit::TNotifyUI&)
{
    ChannelSettings channels;
    AutoRangeResults ranges;
    {
        std::lock_guard lock(settingsMutex_);
        channels = channels_;
        ranges = autoRanges_;
    }
    if (RunDecodeSettingsDialog(GetHWND(), GetScopeStateStore(), channels, ranges)) {
        PublishDecodeChanged();
        CommitSettings();
    }
    // A stopped run decodes its stored frame again.
    if (stopped_)
        runThread_.Post([this] { PublishHub(MSG_CAT_UI, MSG_REPLAY_FRAME); });
}

void CDuiView::OnMenuFFTOptionsClicked(Kit::TNotifyUI&)
{
    CFFTOptionsDialog dialog;
    dialog.settings = FftOptions();
    if (RunOwned(dialog, GetHWND(), L"IDD_FFT_OPTIONS") != Kit::IDOK)
        return;
    {
        std::lock_guard lock(settingsMutex_);
        fftSettings_ = dialog.settings;
    }
    PushSettingsBlock(STORE_FFT_SETTINGS);
    CommitSettings();
    RefreshReadouts();
}

void CDuiView::OnMenuDigitOptionsClicked(Kit::TNotifyUI&)
{
    UI::CDigitOptionsDialog dialog;
    dialog.SetChannels(Channels());
    if (RunOwned(dialog, GetHWND(), L"IDD_DIGIT_OPTIONS") != Kit::IDOK)
        return;
    {
        std::lock_guard lock(settingsMutex_);
        digitalOptions_ = dialog.Options();
    }
    PushSettingsBlock(STORE_DIGITAL_OPTIONS);
    CommitSettings();
    // A stopped run shows its stored frame again with the new thresholds.
    if (stopped_)
        runThread_.Post([this] { PublishHub(MSG_CAT_UI, MSG_REPLAY_FRAME); });
}

void CDuiView::OnMenuReferWaveClicked(Kit::TNotifyUI&)
{
    StopAndHold();
    WaitForIdle(kLauncherIdleWait);
    const std::optional<ReferenceDialogResult> result = RunReferenceWaveDialog(GetScopeStateStore(), GetHWND());
    if (!result)
        return;
    ModeViewSet& set = CurrentViews();
    const int selectedView = SelectedViewRecord().viewId;
    ApplyReferenceDialogResult(GetScopeStateStore(), *result, [&set, selectedView](int32_t referenceId) {
        for (const auto& view : set.views)
            if (view->GetViewKind() == VIEW_KIND_SCOPE)
                Kit::PostMessage(view->GetHWND(), kViewAxisChanged, Kit::WPARAM(referenceId),
                                 Kit::LPARAM(selectedView));
    });
}

}  // namespace Tessaryn
