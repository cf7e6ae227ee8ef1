#pragma once
// The update dialog's behaviour without a window: the state of its controls (by control name),
// its mode, the offers and the downloads, moved by the buttons and by the workers' messages.
// CDlgUpdate shows the control states on the kit and hands the clicks and messages over; tests
// drive the model directly.
//
// Flow: OK checks for offers (three queries), then downloads the ticked offers in the order
// software, scope firmware, USB controller firmware, then applies them in the opposite order:
// USB controller firmware (after which the instrument must be re-plugged), scope firmware, and
// the software installer last, which ends the program. Nothing downloaded is flashed or started
// unless its SHA-256 is the one recorded when it was verified.
#include "update/DownloadManager.h"
#include "update/UpdateTypes.h"

#include "core/ResourceConfig.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tessaryn::Update {

enum UpdateMode {
    UPDATE_MODE_CHECK = 0,
    UPDATE_MODE_DOWNLOAD = 1,
    UPDATE_MODE_INSTALL_SOFTWARE = 2,
    UPDATE_MODE_SCOPE_FIRMWARE = 3,
    UPDATE_MODE_RETRY = 4,
    UPDATE_MODE_DONE = 5,
    UPDATE_MODE_USB_FIRMWARE = 6,
};

enum DownloadKind {
    DOWNLOAD_KIND_SOFTWARE = 0,
    DOWNLOAD_KIND_SCOPE_FIRMWARE = 1,
    DOWNLOAD_KIND_USB_FIRMWARE = 2,
    DOWNLOAD_KIND_NONE = 3,
};

constexpr std::uint32_t kColorBlack = 0xFF000000;
constexpr std::uint32_t kColorBlue = 0xFF0000FF;
constexpr std::uint32_t kColorRed = 0xFFFF0000;

// What one control shows.
struct ControlState {
    int textKey = 0;  // the language text shown (0: the literal text)
    std::wstring text;
    int tooltipKey = 0;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    std::uint32_t color = kColorBlack;
    int value = 0;  // progress bar
};

// The instrument side of the update: versions, the scope firmware upload and the USB
// controller's EEPROM writer. Uploads run on their own threads and report to the sink.
class IFirmwareDevices {
public:
    virtual ~IFirmwareDevices() = default;
    // 0 no device, 1 only the controller answered, 2 both versions read.
    virtual int ReadDeviceVersions(std::wstring& usbVersion, std::wstring& hardwareVersion) = 0;
    virtual void StartScopeUpload(std::vector<std::uint8_t> image, std::shared_ptr<IUpdateMessageSink> sink) = 0;
    virtual void StartUsbWrite(std::vector<std::uint8_t> image, std::shared_ptr<IUpdateMessageSink> sink) = 0;
    // False while writing the controller's EEPROM is not enabled for this instrument.
    virtual bool UsbWriterEnabled() = 0;
    // Waits for a running upload to end.
    virtual void Join() = 0;
};

// The instrument passed on to the update only when it is about to be used: before the first
// call that talks to it, release(writing) lets the acquisition give the device up (writing:
// firmware is about to be written, after which the device must be set up afresh). A dialog
// that never reaches the instrument leaves the acquisition's connection alone.
class InstrumentHandover : public IFirmwareDevices {
public:
    InstrumentHandover(IFirmwareDevices& devices, std::function<void(bool writing)> release)
        : devices_(devices), release_(std::move(release))
    {
    }
    int ReadDeviceVersions(std::wstring& usbVersion, std::wstring& hardwareVersion) override
    {
        Release(false);
        return devices_.ReadDeviceVersions(usbVersion, hardwareVersion);
    }
    void StartScopeUpload(std::vector<std::uint8_t> image, std::shared_ptr<IUpdateMessageSink> sink) override
    {
        Release(true);
        devices_.StartScopeUpload(std::move(image), std::move(sink));
    }
    void StartUsbWrite(std::vector<std::uint8_t> image, std::shared_ptr<IUpdateMessageSink> sink) override
    {
        Release(true);
        devices_.StartUsbWrite(std::move(image), std::move(sink));
    }
    bool UsbWriterEnabled() override
    {
        Release(false);
        return devices_.UsbWriterEnabled();
    }
    void Join() override { devices_.Join(); }

private:
    void Release(bool writing)
    {
        if (release_)
            release_(writing);
    }
    IFirmwareDevices& devices_;
    std::function<void(bool)> release_;
};

// What the dialog asks of its surroundings (a person, the program).
struct UpdateDialogHost {
    std::function<void(int textKey)> messageBox;
    std::function<std::optional<std::wstring>()> browse;
    // Starts an installer directly (no shell); true when it started.
    std::function<bool(const std::filesystem::path&)> launch;
    // The program ends through its normal exit.
    std::function<void()> requestExit;
    std::function<void(int result)> close;
};

class UpdateDialogModel {
public:
    UpdateDialogModel(CResourceConfig& config, DownloadManager& manager, IFirmwareDevices& devices,
                      UpdateDialogHost host);
    ~UpdateDialogModel();

    // The sink the workers post to (the dialog's window); it is cleared when the dialog ends.
    void InitWindow(std::shared_ptr<IUpdateMessageSink> sink);
    void OnWindowClosing();

    void OnOK();
    void OnCancel();
    void OnClose();
    void OnManual();
    void OnBrowse();
    void OnEditFilePathChanged(const std::wstring& text);
    void OnCheckVersionChanged(const std::wstring& control, bool checked);
    // A worker's message; true when it was one of the dialog's.
    bool HandleMessage(UINT message, std::uintptr_t wParam);

    const ControlState& Control(const std::wstring& name) const;
    const std::map<std::wstring, ControlState>& Controls() const { return controls_; }
    int Mode() const { return mode_; }
    bool Manual() const { return manual_; }
    const std::filesystem::path& UpdateFolder() const { return updateFolder_; }
    // The local file of a download kind ("" when nothing is pending).
    std::filesystem::path LocalFile(int kind) const { return downloads_[kind].local; }
    const std::vector<UpdateItem>& Offers() const { return offers_; }

private:
    struct Download {
        std::filesystem::path local;
        UpdateFile file;
        std::wstring version;
        bool Pending() const { return !local.empty() && !file.url.empty(); }
    };

    ControlState& C(const std::wstring& name);
    void Text(const std::wstring& name, int key, bool tooltip = false);
    void Show(const std::wstring& name, bool visible = true) { C(name).visible = visible; }
    void Enable(const std::wstring& name, bool enabled = true) { C(name).enabled = enabled; }
    void State(const std::wstring& name, std::uint32_t color, int key);
    void Progress(int value, bool visible = true);
    std::wstring UsbStateLabel();
    // The state label of a download kind's offer line.
    std::wstring StateLabelOf(int kind);
    void ReleaseCheckButtons();

    void StartVersionCheck();
    void OnInfoReady();
    void FilterOfferedVersions();
    void BuildDownloads();
    void ShowOfferedVersions();
    void DownloadSelected();
    void ResetDownloadStates();
    bool StartPendingDownload();
    void StartDownloadOf(int kind);
    void DownloadPending();
    void ShowDownloadError(int code);
    void OnDownloadDone();
    void OnDownloadFailed();
    void InstallSoftware();
    void UpdateScopeFirmware();
    void UpdateUsbFirmware();
    void FailureTail(int key);
    void FinishTail();
    void ShowResultPrompt(int text1, int text2, bool enable);
    void ShowBusyPrompt(int text1, int text2);
    void ShowInfoLines(int text1, int text2);
    void CaptionsTo(int key);
    // Reads a file to apply; in automatic mode only when its digest is the recorded one.
    std::optional<std::vector<std::uint8_t>> ReadVerified(const std::filesystem::path& file, bool checkDigest);
    void StartProgram(const std::filesystem::path& program);

    CResourceConfig& config_;
    DownloadManager& manager_;
    IFirmwareDevices& devices_;
    UpdateDialogHost host_;
    std::shared_ptr<IUpdateMessageSink> sink_;
    std::map<std::wstring, ControlState> controls_;

    int mode_ = UPDATE_MODE_CHECK;
    int kind_ = DOWNLOAD_KIND_NONE;
    bool manual_ = false;
    int infoCount_ = 0;
    std::vector<UpdateItem> offers_;
    std::filesystem::path updateFolder_;
    Download downloads_[3];
    std::wstring scopeFwVersion_, usbFwVersion_;
    std::wstring filePath_;
};

}  // namespace Tessaryn::Update
