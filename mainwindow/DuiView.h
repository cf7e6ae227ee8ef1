#pragma once
// The main window: owner of the processing stages and the views, receiver of the hub's
// messages and a stage with a worker of its own. Run control (start, stop, commits, history
// steps) goes to its run-control thread, so the user-interface thread never waits on the
// device; the window's other threads (device watch) are owned and joined here.
#include "core/ChannelValueRecord.h"
#include "core/DigitalOptions.h"
#include "core/DuiLibXMLWnd.h"
#include "core/FileRequest.h"
#include "core/FftSettings.h"
#include "core/IThread.h"
#include "core/StoreSectionRecords.h"
#include "core/Subscriber.h"
#include "core/TimeBaseTables.h"
#include "core/TriggerRecord.h"
#include "analysis/MeasureItem.h"
#include "files/ViewLayoutRecords.h"
#include "math/MathChannelSelection.h"
#include "files/ProbeRecord.h"
#include "mainwindow/ChannelPanel.h"
#include "mainwindow/ModeViewSet.h"
#include "mainwindow/PanelClock.h"
#include "mainwindow/RunControlThread.h"
#include "mainwindow/TriggerDialogModel.h"
#include "views/ViewMessages.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tessaryn {

class COscControl;
class CDataProcessAdapter;
class CMeasureModule;
class CFftDataPorcess;
class CSerialDecodeModule;
class CDlgWait;
class CDlgDigitalWait;
namespace UI {
class CDigitalLogical;
}
struct ScopeConfiguration;

// Private window messages of the main window (the views' requests, WM_MAIN_VIEW_REQUEST and
// WM_TAB_PAGE_DROPPED, come with the views' messages).
constexpr Kit::UINT WM_MAIN_FRAME_EXIT = Kit::WM_USER + 101;  // to the hidden frame
constexpr Kit::UINT WM_MAIN_DELETE_CLOSED_VIEWS = 0x466;
constexpr Kit::UINT WM_MAIN_COMMIT_SETTINGS = 0x468;
constexpr Kit::UINT WM_MAIN_STEP_DONE = 0x4CB;
constexpr Kit::UINT WM_MAIN_DIGITAL_DONE = 0x4CC;
// The device stopped answering, or a start could not program it (from the acquisition stage).
constexpr Kit::UINT WM_MAIN_DEVICE_LOST = 0x4CD;
constexpr Kit::UINT WM_MAIN_START_FAILED = 0x4CE;
// Automatic ranging chose new ranges (wParam 1 after an automatic set-up): the panels follow.
constexpr Kit::UINT WM_MAIN_RANGES_CHANGED = 0x4CF;
// The previous run has stopped (or its wait ran out): a start command waiting for it goes on.
constexpr Kit::UINT WM_MAIN_START_READY = 0x4D0;
// The connected device's version was read (wParam: ReadDeviceVersion's result).
constexpr Kit::UINT WM_MAIN_VERSION_READ = 0x4D1;
// A view became the selected one: the strips redraw, so the frame marks its strip.
constexpr Kit::UINT WM_MAIN_SELECTION_CHANGED = 0x4DA;
// A stored frame could not be shown for want of memory (from the acquisition stage's replay).
constexpr Kit::UINT WM_MAIN_REPLAY_FAILED = 0x4DB;
// Its message: the frame is not shown, the stored frames are kept.
inline constexpr int kTextReplayNoMemory = 4164;
// The run's frames are stored fewer than 32 times (wParam: the frames kept).
constexpr Kit::UINT WM_MAIN_HISTORY_LIMITED = 0x4DC;
// Its message ("%d": the frames kept).
inline constexpr int kTextHistoryLimited = 4165;
// A typed record length that cannot be read or taken: the box shows the length in use again.
inline constexpr int kTextRecordLengthUnreadable = 4167;

// The view title of a kind: text 1126 (time-domain), 1127 (spectrum) or 1129 (logic)
// followed by number + 1.
std::wstring ViewTitle(int kind, int displayNumber);
// The item text of comboTime for a time-base index ("100 ns/div").
std::wstring TimeBaseItemText(int timeBaseIndex);
// The digital wait box's progress for a frame: 100 with no channel on or a capacity of 0,
// else filled * 100 / capacity (0 without a frame).
int DigitalProgress(bool anyChannelOn, bool haveFrame, long long filled, long long capacity);

class CDuiView : public CDuiLib_XMLWnd, public CSubscriber, public CIThread {
public:
    // Starts the program again (StartProgramAgain); true when it started.
    using ProcessStarter = std::function<bool(const std::vector<std::string>& arguments)>;

    explicit CDuiView(Kit::HWND frameWindow = nullptr, std::wstring layout = L"UIXml/MainFrameCN.xml",
                      ViewFactory* views = nullptr);
    ~CDuiView() override;

    std::wstring GetWindowClassName() const override { return L"XMLWnd"; }
    void InitWindow() override;
    std::unique_ptr<Kit::CControlUI> CreateControl(const std::wstring& className) override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;
    Kit::LRESULT MessageHandler(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam, bool& handled) override;

    // ---- commands (user-interface thread)
    void OnBtnStartClicked(Kit::TNotifyUI& msg);
    void OnBtnStopClicked(Kit::TNotifyUI& msg);
    void OnBtnBufferFrontClicked(Kit::TNotifyUI& msg);
    void OnBtnBufferBackClicked(Kit::TNotifyUI& msg);
    void OnBtnScopeModeClicked(Kit::TNotifyUI& msg);
    void OnBtnfrequencyModeClicked(Kit::TNotifyUI& msg);
    void OnBtnDigitalModeClicked(Kit::TNotifyUI& msg);
    void OnMenuExitClicked(Kit::TNotifyUI& msg);
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;  // btnClose: the exit command
    void OnMenuPreferencesClicked(Kit::TNotifyUI& msg);
    void OnMenuAboutClicked(Kit::TNotifyUI& msg);
    void OnCloseButton(Kit::TNotifyUI& msg) { OnBtnOKClicked(msg); }

    void CommitSettings();
    void PushSettingsBlock(int section);
    // Makes sure a device is connected, offering the connect dialog, and calls then(true) once
    // it is (then(false) when it is not). The version of a newly opened device is read off the
    // user-interface thread, behind the wait box: then runs later, from the window's messages.
    void ConnectDevice(std::function<void(bool connected)> then);
    // A start command waits for the previous run to stop, or a connection is being checked.
    bool StartWaiting() const { return startWaiting_.load(); }
    bool Connecting() const { return static_cast<bool>(connectThen_); }
    void ShowWaitWindow(int displayMode, bool show);
    bool RestartApplication();
    void Cleanup();

    // ---- views and layout
    IHostedView* CreateWaveView(int kind, IHostedStrip* strip);
    void AddWaveView(int kind);
    void RemoveWaveView(const ViewStateRecord& record);
    void DeleteClosedViews();
    void ArrangeWaveTabs();
    void OnTabDropped(int pageId, int x, int y);
    void PublishViewCounts();
    void PublishViewChanged(ViewStateRecord record);
    void SaveLayoutRecord(ViewLayoutRecord& out);
    // False (and nothing changed) when the record fails the layout check.
    bool RestoreLayoutRecord(const ViewLayoutRecord& record);
    void SubscribeModeViews();
    void UnsubscribeOtherModeViews();
    void ShowModeViews(bool show);
    void ShowModeButtons(int mode);
    void EnableModeButtons(bool enable);
    void ShowHistoryPosition(int index, int count);
    void ShowConnectState(bool connected);
    void RefreshReadouts();
    void OnSize();
    void RecompileMathChannels();

    // ---- state for tests and the tour
    ModeViewSet& Views(int mode) { return modeViews_[mode & 3]; }
    ModeViewSet& CurrentViews() { return modeViews_[displayMode_.load() & 3]; }
    int DisplayModeValue() const { return displayMode_.load(); }
    bool Stopped() const { return stopped_.load(); }
    bool Idle() const { return idle_.Get(); }
    bool Connected() const { return connected_.load(); }
    // Counts the connections made; a loss report carries the one it saw.
    unsigned ConnectionNumber() const { return connection_.load(); }
    bool StayOpen() const { return stayOpen_.load(); }
    bool WatchRunning() const { return watchRunning_.load(); }
    // Times the device watch has looked at the device since the window was made.
    int WatchLooks() const { return watchLooks_.load(); }
    bool HasWatchThread() const;
    bool HistoryStepAllowed() const { return historyStepAllowed_.load(); }
    HistoryPosition History() const;
    ChannelSettings Channels() const;
    CDlgWait* WaitBox() const { return waitBox_.get(); }
    CDlgDigitalWait* DigitalWaitBox() const { return digitalWaitBox_.get(); }
    CDataProcessAdapter* Acquisition() const { return acquisition_.get(); }
    CMeasureModule* Measurement() const { return measurement_.get(); }
    CFftDataPorcess* FftStage() const { return fftStage_.get(); }
    UI::CDigitalLogical* LogicStage() const { return logic_.get(); }
    std::vector<MeasureItem> MeasureItems() const;
    int FramesSeen() const { return framesSeen_.load(); }
    std::map<int, Kit::RECT> StripRects() const;
    void SetProcessStarter(ProcessStarter starter) { starter_ = std::move(starter); }
    void SetArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    void SetWaveAreaSize(int width, int height) { fixedSize_ = {width, height}; }
    // Waits until the run-control thread has done what was handed to it and the hub is idle.
    bool WaitForIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    RunControlThread& RunControl() { return runThread_; }
    ViewLayoutRecord loadedLayout;

    // ---- control map commands: caption buttons, menus, tools, zoom, automatic set-up, modes,
    // measurement menu and the dialog launchers
    // Runs the update dialog owned by the window; requestExit asks the program to end, and
    // releaseInstrument(writing) runs before the dialog first talks to the instrument. Returns
    // the dialog's result (1 after a finished update).
    using UpdateRunner = std::function<int(Kit::HWND owner, std::function<void()> requestExit,
                                           std::function<void(bool writing)> releaseInstrument)>;
    void OnMenuButtonClicked(Kit::TNotifyUI& msg);
    void OnBtnMinClicked(Kit::TNotifyUI& msg);
    void OnBtnMaxClicked(Kit::TNotifyUI& msg);
    void OnBtnRestoreClicked(Kit::TNotifyUI& msg);
    void OnBtnAfterGlowModeClicked(Kit::TNotifyUI& msg);
    void OnBtnConfigClicked(Kit::TNotifyUI& msg);
    void OnBtnHomeClicked(Kit::TNotifyUI& msg);
    void OnBtnSelectClicked(Kit::TNotifyUI& msg);
    void OnBtnHandClicked(Kit::TNotifyUI& msg);
    void OnBtnZoomInClicked(Kit::TNotifyUI& msg);
    void OnBtnZoomOutClicked(Kit::TNotifyUI& msg);
    void OnBtnWindowZoomOutClicked(Kit::TNotifyUI& msg);
    void OnBtnFullWndClicked(Kit::TNotifyUI& msg);
    void OnBtnUndoClicked(Kit::TNotifyUI& msg);
    void OnMenuConnectClicked(Kit::TNotifyUI& msg);
    void OnMenuAddMeasureClicked(Kit::TNotifyUI& msg);
    void OnMenuEditMeasureClicked(Kit::TNotifyUI& msg);
    void OnMenuDelMeasureClicked(Kit::TNotifyUI& msg);
    void OnMenuDigitalClicked(Kit::TNotifyUI& msg);
    void OnMenuDecordingClicked(Kit::TNotifyUI& msg);
    void OnMenuFFTOptionsClicked(Kit::TNotifyUI& msg);
    void OnMenuDigitOptionsClicked(Kit::TNotifyUI& msg);
    void OnMenuReferWaveClicked(Kit::TNotifyUI& msg);
    void OnMenuNormalClicked(Kit::TNotifyUI& msg);
    void OnMenuTestClicked(Kit::TNotifyUI& msg);
    void OnMenuUpdateClicked(Kit::TNotifyUI& msg);
    void SetToolButtonImages(int tool);
    void PublishDecodeChanged();
    // The drop-down menu opened last (it lives until the next one opens).
    CDuiLib_MenuWnd* OpenMenu() const { return menu_.get(); }
    // The current display mode's selected view (kind and id), read under the settings lock.
    ViewStateRecord SelectedViewRecord() const;
    bool HelpDialogOpen() const { return helpDialogOpen_.load(); }
    bool AutoSetupPending() const { return autoSetupPending_.load(); }
    int TestModeValue() const;
    FftSettings FftOptions() const;
    DigitalOptions DigitOptions() const;
    std::vector<MathChannelSelection> MathChannels() const;
    void SetUpdateRunner(UpdateRunner runner) { updateRunner_ = std::move(runner); }

    // ---- channel, time-base and trigger panels, readouts, clock and user probes
    // Channel panel.
    void OnChannelSet(Kit::TNotifyUI& msg);
    void OnChannelButton(const std::wstring& rangeCombo);
    void ToggleChannel(const std::wstring& button);
    void OnComboInputAreaChange(Kit::TNotifyUI& msg);
    int OnMsgInputAreaChange(int position, int probe, int channel);
    void OnVolageSpyChange(Kit::TNotifyUI& msg);
    void OnComboModeChange(Kit::TNotifyUI& msg);
    void ShowProbeRanges(Kit::CComboUI* combo, int kind);
    void LabelUserProbeRanges(Kit::CComboUI* combo, int kind, float gradient, float offset, const std::wstring& unit);
    void RebuildRangeItems(int probe, Kit::CComboUI* combo);
    int RangeListPosition(int code, int probe) const;
    void UpdateScaleLabel(int channel, int code, int probe);
    void ShowRangeState(int channel, int kind, int code);
    void InitRangeCombos();
    void ApplyImportedChannel(int channel, int timeBaseIndex, int code, int probe, int coupling);
    void ApplyAutoRanges();
    // Time base, record length and trigger panel.
    void OnComboTimeChange(Kit::TNotifyUI& msg);
    void OnComboFFTRangeChange(Kit::TNotifyUI& msg);
    void OnBtnSampleRateSelectClicked(Kit::TNotifyUI& msg);
    void OnEditSampleRateSelectKillFocus(Kit::TNotifyUI& msg);
    void OnBtnTriggerClicked(Kit::TNotifyUI& msg);
    void OnComboTriggerChange(Kit::TNotifyUI& msg);
    void OnComboChannelTChange(Kit::TNotifyUI& msg);
    void OnBtnTrigPerUpClicked(Kit::TNotifyUI& msg);
    void OnBtnTrigPerDownClicked(Kit::TNotifyUI& msg);
    void OnEditTrigPercentChange(Kit::TNotifyUI& msg);
    void ShowStoredRecordLength();
    void ApplyImportedRecordLength(const RecordLength& length);
    void ApplyImportedOptions(const FftSettings& fft, const DigitalOptions& digital);
    void InitTimeBaseCombos();
    void ShowModeTimeCombo();
    void ApplyAutoTimeBase();
    void SetTriggerOn(bool on, int item);
    void ShowTriggerOnState();
    void ShowTriggerControls(bool show);
    void EnableTriggerControls(bool enable);
    void ShowTriggerSettingImage();
    void UpdateTriggerSourceCombo();
    void ClampTriggerLevels();
    void EnableTriggerPosition(bool enable);
    void ShowTriggerPosition();
    // The position box alone, without writing the trigger record.
    void ShowTriggerPositionText();
    // Readouts, panel geometry and clock.
    void OnBtnDeployClicked(Kit::TNotifyUI& msg);
    void OnBtnExpandClicked(Kit::TNotifyUI& msg);
    void OnBtnShrinkClicked(Kit::TNotifyUI& msg);
    void LoadControlTexts();
    void ShowInfoPanels();
    void HideInfoPanels();
    void SyncChannelControls();
    void ShowChannelRangeInfo(int channel, int code, int probe, int coupling);
    void ShowSampleInfo(double rate, long long count);
    void ShowFftInfo();
    void ShowScopeFftInfo();
    void StartClock();
    // User probes.
    void OnMenuProbeClicked(Kit::TNotifyUI& msg);
    void AddUserProbeItems();
    void TrimProbeCombos();
    void ApplyLoadedSettings(const ProbeList& probes);
    // State for tests and the tour.
    ProbeList UserProbes() const;
    ProbeRangeMap ProbeMap() const;
    TriggerRecord Trigger() const;
    RecordLength CurrentRecordLength() const;
    bool AreaCollapsed() const { return areaCollapsed_.load(); }
    bool ChannelLayoutShown() const { return channelLayoutShown_.load(); }
    bool TriggerOn() const { return triggerOn_.load(); }
    PanelClock& Clock() { return clock_; }

    // ---- trigger dialog and filter dialog
    // btnTriggerSetting: the trigger dialog, one at a time.
    void OnBtnTriggerSettingClicked(Kit::TNotifyUI& msg);
    // The trigger dialog over copies of the channels (automatic ranges replaced by the range in
    // use) and the trigger. Modal: OK writes the trigger and commits. Silent (from a hub
    // delivery): the record's levels are brought into the source's limits at once, written
    // and committed, without a window.
    void RunTriggerDialog(bool modal);
    bool TriggerDialogOpen() const { return triggerDialogOpen_.load(); }
    // menuFilter: the low-pass filter dialog with limits from the current time-base row.
    void OnMenuFilterClicked(Kit::TNotifyUI& msg);
    FilterSettings Filters() const;

    // ---- file requests, the file progress dialog and settings files
    void OnMenuOpenClicked(Kit::TNotifyUI& msg);
    void OnMenuSaveClicked(Kit::TNotifyUI& msg);
    void OnMenuSaveTxtClicked(Kit::TNotifyUI& msg);
    void OnMenuSaveBitmapClicked(Kit::TNotifyUI& msg);
    void OnMenuSave2CSVClicked(Kit::TNotifyUI& msg);
    void OnMenuSavePdfClicked(Kit::TNotifyUI& msg);
    void OnMenuPreViewClicked(Kit::TNotifyUI& msg);
    void OnMenuPrintClicked(Kit::TNotifyUI& msg);
    void OnMenuSave2TxtClicked(Kit::TNotifyUI& msg);
    void OnMenuSave2BitmapClicked(Kit::TNotifyUI& msg);
    void OnMenuExportPrmClicked(Kit::TNotifyUI& msg);
    void OnMenuImportPrmClicked(Kit::TNotifyUI& msg);
    // Asks for a path and runs the wave-file load or save or the export through the file
    // progress dialog; the run stays stopped.
    void SaveWave(bool load, int kind);
    void ApplyImportedSettings(const ScopeConfiguration& file);
    bool Importing() const { return importing_.load(); }

    int OnMessage(const OscMessage* message) override;

protected:
    void OnStart() override;
    void OnStop() override;
    void OnProcess() override;

private:
    void StartDeviceWatch();
    void StopDeviceWatch();
    void DeviceWatchLoop();
    void OnDeviceDisconnected();
    void HandleDeviceLoss();
    void OnHistoryStep(int direction);
    // While stopped: a channel's new range reaches the store and the frame is replayed on it.
    void ShowStoppedFrameAtRange(int channel);
    // A stored frame is shown and decoding is on for it.
    bool StoppedFrameIsDecoded() const;
    void OnFrameArrived();
    void OnMeasureRemoved(const MeasureItem& item);
    void HubStop(bool clearRestart);
    void HubStart();
    // The start command once the previous run has stopped.
    void ContinueStart();
    // Opens device index and reads its version (off this thread); then runs from FinishConnect.
    void OpenDevice(int index, std::function<void(bool connected)> then);
    // A newly opened device's version was read: accept it or refuse it.
    void FinishConnect(int read);
    void RestartIfLost();
    void PublishHub(int category, int type, const void* data = nullptr);
    void LeaveModeViews(int oldMode);
    void EnterMode(int mode, int kind);
    void EnsureFftStage();
    void EnsureLogicStage();
    void SetFftFlag(bool on);
    void SetImage(const wchar_t* control, const std::wstring& image);
    void EnableControl(const wchar_t* control, bool enable);
    Kit::RECT InnerRect();
    void PlaceWaitBox(Kit::CWindowWnd& box);
    bool HubExists() const;

    Kit::HWND frameWindow_;
    Kit::HWND ownWindow_ = nullptr;
    ViewFactory* factory_;

    // Settings copies, guarded by settingsMutex_ (held only while copying).
    mutable std::mutex settingsMutex_;
    ChannelSettings channels_{};
    FftSettings fftSettings_{};
    DigitalOptions digitalOptions_{};
    TriggerRecord trigger_{};
    // The trigger dialog's direction and condition of each kind, as its last OK left them.
    TriggerKindMemory triggerKindMemory_{};
    AutoRangeResults autoRanges_{};
    int32_t testMode_ = 0;
    HistoryPosition history_{};
    std::vector<std::int64_t> lastStartKey_;  // what the last start captured with (CaptureKey)
    FilterSettings filters_{};
    std::vector<MathChannelSelection> mathChannels_;
    std::vector<MeasureItem> measureItems_;
    RecordLength recordLength_{};
    std::atomic<int> displayMode_{MODE_SCOPE};

    std::unique_ptr<CDataProcessAdapter> acquisition_;
    std::unique_ptr<CMeasureModule> measurement_;
    std::unique_ptr<CFftDataPorcess> fftStage_;
    std::unique_ptr<CSerialDecodeModule> decoder_;
    std::unique_ptr<UI::CDigitalLogical> logic_; // in the run while the digital mode is shown
    std::unique_ptr<CDlgWait> waitBox_;
    std::unique_ptr<CDlgDigitalWait> digitalWaitBox_;

    std::atomic<bool> stayOpen_{true};
    std::atomic<bool> stopped_{true};
    // A start command waits (off this thread) for the previous run to stop.
    std::atomic<bool> startWaiting_{false};
    // Where a connection goes on once the device's version is read (user-interface thread).
    std::function<void(bool)> connectThen_;
    // The device index the connection was opened with (user-interface thread).
    int connectedIndex_ = -1;
    std::string connectVersion_; // under settingsMutex_
    // Start commands given so far, and the one whose failure was last shown: one failed start
    // is reported once, however many of its stages report it.
    std::atomic<unsigned> startCommands_{0};
    unsigned startFailureShown_ = 0;
    std::wstring historyLimitTold_; // record length, mode and frames of the last limit told
    std::atomic<bool> connected_{false};
    std::atomic<unsigned> connection_{0}; // counts connections, so a loss report names the one it saw
    std::atomic<bool> watchRunning_{false};
    std::atomic<int> watchLooks_{0};
    WaitableFlag idle_{true};
    std::atomic<bool> historyStepAllowed_{true};
    std::atomic<bool> watchKeepPolling_{true};
    std::atomic<bool> autoSetupPending_{false};
    std::atomic<bool> restoring_{false};
    std::atomic<bool> cleanedUp_{false};
    // The channel parameter area is collapsed (the panels set it).
    std::atomic<bool> areaCollapsed_{false};
    std::atomic<int> framesSeen_{0};

    std::array<ModeViewSet, 4> modeViews_{ModeViewSet(0), ModeViewSet(1), ModeViewSet(2), ModeViewSet(3)};
    std::map<int, Kit::RECT> stripRects_;
    mutable std::mutex stripRectsMutex_;
    int rightPanelWidth_ = kRightPanelWidth;
    int topBandHeight_ = kTopBandHeight;
    Kit::POINT fixedSize_{};
    bool stripsAttached_ = false;

    RunControlThread runThread_;
    mutable std::mutex watchMutex_;
    std::thread watchThread_;
    WaitableFlag watchWake_{false};

    ProcessStarter starter_;
    std::vector<std::string> arguments_;

    // ---- control map commands
    // Stop and hold: the run stays stopped after the hub's stop.
    void StopAndHold();
    std::unique_ptr<CDuiLib_MenuWnd> menu_;
    std::atomic<bool> helpDialogOpen_{false};
    UpdateRunner updateRunner_;

    // ---- channel, time-base and trigger panels, readouts, clock and user probes
    void ApplyPairRule();
    void ApplyTriggerSourceRule();
    void ShowReadouts(int mode, int samples);
    void ShowChannelInfo();
    void ApplyProbeDialogResult(const ProbeList& probes);
    void PublishProbeMap();
    void RangesChanged(bool autoSetup);
    void ShowRestoredSettings();
    // The record-length box and its steps, enabled in the modes that take a record length.
    void EnableRecordLengthControls();
    // The scale label and range dial of a channel from its record (an automatic range shows
    // the range the automatic ranging chose, as the channel's axis does).
    void ShowChannelScale(int channel);
    void SetRightPanelWidth(int width);
    ProbeList userProbes_;                      // guarded by settingsMutex_
    ProbeRangeMap probeMap_;                    // guarded by settingsMutex_
    std::atomic<bool> channelLayoutShown_{true};
    std::atomic<bool> triggerOn_{false};
    std::atomic<bool> timeBaseForced_{false};
    std::atomic<bool> importing_{false};
    int settingTrigger_ = 0;                    // SetTriggerOn's depth (user-interface thread)
    PanelClock clock_;

    // ---- trigger dialog and filter dialog
    std::atomic<bool> triggerDialogOpen_{false};

    // ---- file requests, the file progress dialog and settings files
    void SendViewRequest(int kind, bool waitForIdle);
    bool HasModeView(int viewId);
    std::mutex fileRequestMutex_;
    FileRequest fileRequest_;  // the last request handed on

    DUI_DECLARE_MESSAGE_MAP(CDuiView)
};

// A program to start: the file and its argument vector (argv[0] first).
struct ProcessCommand {
    std::string path;
    std::vector<std::string> argv;
};
// The command that starts this program again: the program's own file (the target of
// /proc/self/exe, under its own path and name), named by that path as argv[0], with the
// arguments and "ExeReboot" once.
ProcessCommand RestartCommand(const std::vector<std::string>& arguments);
// Starts RestartCommand's program without a shell; true when the new process runs.
bool StartProgramAgain(const std::vector<std::string>& arguments);

}  // namespace Tessaryn
