#pragma once
// The main window: owner of the processing stages and the views, receiver of the hub's
// messages and a stage with a worker of its own. Run control (start, stop, commits, history
// steps) goes to its run-control thread, so the user-interface thread never waits on the
// device; the window's other threads (device watch) are owned and joined here.
#include "core/ChannelValueRecord.h"
#include "core/DigitalOptions.h"
#include "core/DuiLibXMLWnd.h"
#include "core/FftSettings.h"
#include "core/IThread.h"
#include "core/StoreSectionRecords.h"
#include "core/Subscriber.h"
#include "core/TimeBaseTables.h"
#include "core/TriggerRecord.h"
#include "analysis/MeasureItem.h"
#include "files/ViewLayoutRecords.h"
#include "math/MathChannelSelection.h"
#include "mainwindow/ModeViewSet.h"
#include "mainwindow/RunControlThread.h"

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

// Private window messages of the main window.
constexpr Kit::UINT WM_MAIN_FRAME_EXIT = Kit::WM_USER + 101;  // to the hidden frame
constexpr Kit::UINT WM_MAIN_DELETE_CLOSED_VIEWS = 0x466;
constexpr Kit::UINT WM_MAIN_COMMIT_SETTINGS = 0x468;
constexpr Kit::UINT WM_MAIN_VIEW_REQUEST = 0x469;
constexpr Kit::UINT WM_MAIN_STEP_DONE = 0x4CB;
constexpr Kit::UINT WM_MAIN_DIGITAL_DONE = 0x4CC;
constexpr Kit::UINT WM_TAB_PAGE_DROPPED = 0x531;
// The device stopped answering, or a start could not program it (from the acquisition stage).
constexpr Kit::UINT WM_MAIN_DEVICE_LOST = 0x4CD;
constexpr Kit::UINT WM_MAIN_START_FAILED = 0x4CE;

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
    // Starts the program again ("/proc/self/exe" with the arguments); true when it started.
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
    bool ConnectDevice();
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
    bool StayOpen() const { return stayOpen_.load(); }
    bool WatchRunning() const { return watchRunning_.load(); }
    bool HasWatchThread() const;
    bool HistoryStepAllowed() const { return historyStepAllowed_.load(); }
    HistoryPosition History() const;
    ChannelSettings Channels() const;
    CDlgWait* WaitBox() const { return waitBox_.get(); }
    CDlgDigitalWait* DigitalWaitBox() const { return digitalWaitBox_.get(); }
    CDataProcessAdapter* Acquisition() const { return acquisition_.get(); }
    CMeasureModule* Measurement() const { return measurement_.get(); }
    CFftDataPorcess* FftStage() const { return fftStage_.get(); }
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
    void OnFrameArrived();
    void OnMeasureRemoved(const MeasureItem& item);
    void HubStop(bool clearRestart);
    void HubStart();
    void RestartIfLost();
    void PublishHub(int category, int type, const void* data = nullptr);
    void LeaveModeViews(int oldMode);
    void EnterMode(int mode, int kind);
    void EnsureFftStage();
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
    AutoRangeResults autoRanges_{};
    int32_t testMode_ = 0;
    HistoryPosition history_{};
    FilterSettings filters_{};
    std::vector<MathChannelSelection> mathChannels_;
    std::vector<MeasureItem> measureItems_;
    RecordLength recordLength_{};
    std::atomic<int> displayMode_{MODE_SCOPE};

    std::unique_ptr<CDataProcessAdapter> acquisition_;
    std::unique_ptr<CMeasureModule> measurement_;
    std::unique_ptr<CFftDataPorcess> fftStage_;
    std::unique_ptr<CSerialDecodeModule> decoder_;
    std::unique_ptr<CDlgWait> waitBox_;
    std::unique_ptr<CDlgDigitalWait> digitalWaitBox_;

    std::atomic<bool> stayOpen_{true};
    std::atomic<bool> stopped_{true};
    std::atomic<bool> connected_{false};
    std::atomic<unsigned> connection_{0}; // counts connections, so a loss report names the one it saw
    std::atomic<bool> watchRunning_{false};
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

    DUI_DECLARE_MESSAGE_MAP(CDuiView)
};

// Starts "/proc/self/exe" with the arguments, without a shell; true when the new process runs.
bool StartProgramAgain(const std::vector<std::string>& arguments);

}  // namespace Tessaryn
