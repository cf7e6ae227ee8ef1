/*
 * Runs the update dialog as a state machine over a map of control states. mode_ decides what OnOK
 * does next: check versions, download, retry, install or close. Background work reports through
 * the sink, and HandleMessage turns each message into texts, button states and the next mode_.
 * Downloads go software, scope firmware, USB firmware, while installation goes the other way
 * round, because starting the software installer ends the program. In manual mode the extension of
 * a chosen file selects the step instead. InitWindow sets the dialog up and OnWindowClosing undoes
 * it.
 */
#include "update/UpdateDialogModel.h"

#include "core/Sha256.h"
#include "core/Versions.h"
#include "utilities/ZipHelp.h"

#include <glog/logging.h>

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <sys/stat.h>

namespace Tessaryn::Update {

namespace {

// Both tables run software, first hardware row, second hardware row. kStateLabels is also indexed
// by download kind in StateLabelOf, so its order has to match the DOWNLOAD_KIND values.
const wchar_t* const kOfferBoxes[] = {L"checkBoxVersionSw1", L"checkBoxVersionHw1", L"checkBoxVersionHw2"};
const wchar_t* const kStateLabels[] = {L"LabelSoftDownloadState", L"LabelHardDownloadState", L"LabelHardDownloadState2"};

std::wstring Lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return s;
}

// The last three characters of the item's first file URL, in lower case.
std::wstring UrlTail(const UpdateItem& item)
{
    // An item without files or with a shorter URL gives an empty tail, which FilterOfferedVersions
    // matches to no firmware kind.
    if (item.files.empty() || item.files[0].url.size() < 3)
        return {};
    return Lower(item.files[0].url.substr(item.files[0].url.size() - 3));
}

// Takes the text from the last dot of the whole path, dot included: "fw/Scope.BIN" gives ".bin".
// If only a folder name has a dot, the result is something like ".v2/file", which matches no known
// type.
std::wstring Extension(const std::wstring& path)
{
    const auto dot = path.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : Lower(path.substr(dot));
}

std::wstring Trim(const std::wstring& s)
{
    const auto first = s.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    return s.substr(first, s.find_last_not_of(L" \t\r\n") - first + 1);
}

std::string Narrow(const std::wstring& w) { return std::filesystem::path(w).string(); }

}  // namespace

UpdateDialogModel::UpdateDialogModel(CResourceConfig& config, DownloadManager& manager, IFirmwareDevices& devices,
                                     UpdateDialogHost host)
    : config_(config), manager_(manager), devices_(devices), host_(std::move(host))
{
    for (const wchar_t* name :
         {L"Labelabout", L"LabInfo", L"LabInfo1", L"LabInfo2", L"LabInfo3", L"btnOK", L"btnCancel", L"btnClose",
          L"btnManul", L"btnBrowser", L"EditFilePath", L"flashFileProgress", L"EditCurrSoftVersion",
          L"EditCurrHwVersion", L"LabListExpUpdateVersion", L"LabListExpUpdateVersionHw", L"LabSelExpUpdateVersion",
          L"LabSelExpUpdateVersionHw", L"LabSelVersionSw1", L"checkBoxVersionSw1", L"LabSelVersionHw1",
          L"checkBoxVersionHw1", L"LabSelVersionHw2", L"checkBoxVersionHw2", L"LabelSoftDownloadState",
          L"LabelHardDownloadState", L"LabelHardDownloadState2", L"LabelInstallTip", L"LabelFailTip"})
        controls_[name] = ControlState{};
    // Until there is something to show, the offer areas, the manual-mode controls and the
    // information lines below the first are hidden.
    for (const auto& [name, state] : controls_) {
        // Each name is already in the map, so operator[] inserts nothing and the running iteration
        // stays valid.
        if (name != L"Labelabout" && name != L"LabInfo" && name != L"btnOK" && name != L"btnCancel" &&
            name != L"btnClose" && name != L"btnManul")
            controls_[name].visible = false;
    }
}

UpdateDialogModel::~UpdateDialogModel() { OnWindowClosing(); }

// Adds a default state for an unknown name, unlike Control, which leaves the map alone and returns
// a shared default.
ControlState& UpdateDialogModel::C(const std::wstring& name) { return controls_[name]; }

const ControlState& UpdateDialogModel::Control(const std::wstring& name) const
{
    static const ControlState none;
    auto it = controls_.find(name);
    return it == controls_.end() ? none : it->second;
}

// Key 0 means no text. The tooltip key changes only on request, so a call without it keeps the
// control's previous tooltip.
void UpdateDialogModel::Text(const std::wstring& name, int key, bool tooltip)
{
    ControlState& c = C(name);
    c.textKey = key;
    c.text = key ? config_.GetPromptText(key) : std::wstring();
    if (tooltip)
        c.tooltipKey = key;
}

void UpdateDialogModel::State(const std::wstring& name, std::uint32_t color, int key)
{
    Text(name, key);
    C(name).color = color;
}

void UpdateDialogModel::Progress(int value, bool visible)
{
    C(L"flashFileProgress").value = std::clamp(value, 0, 100);
    Show(L"flashFileProgress", visible);
}

// USB firmware uses the second hardware row only when scope firmware takes the first. The second
// state label's visibility tells which case applies, and ResetDownloadStates is what shows that
// label, so the answer is meaningful from then on.
std::wstring UpdateDialogModel::UsbStateLabel()
{
    return C(L"LabelHardDownloadState2").visible ? L"LabelHardDownloadState2" : L"LabelHardDownloadState";
}

std::wstring UpdateDialogModel::StateLabelOf(int kind)
{
    return kind == DOWNLOAD_KIND_USB_FIRMWARE ? UsbStateLabel() : kStateLabels[kind];
}

void UpdateDialogModel::InitWindow(std::shared_ptr<IUpdateMessageSink> sink)
{
    Text(L"Labelabout", 2449);
    Text(L"LabInfo", 2487);
    Text(L"btnManul", 2486);
    Text(L"btnOK", 2485, true);
    Text(L"btnCancel", 1451, true);
    Show(L"LabInfo");
    Progress(0, false);
    std::filesystem::path folder;
    if (config_.GetExeDirectory(folder)) {
        updateFolder_ = folder / "update";
        std::error_code ec;
        // create_directory returns false without an error when the folder exists, so only a real
        // failure is logged.
        if (!std::filesystem::create_directory(updateFolder_, ec) && ec)
            LOG(INFO) << "CreateDirectory '" << updateFolder_.string() << "' failed: " << ec.message();
    }
    // sink_ also marks the dialog as initialised: OnWindowClosing does nothing while it is null.
    sink_ = std::move(sink);
    manager_.SetSink(sink_);
    manager_.SetWindowActive(true);
}

// The body runs once per InitWindow: sink_ is reset at the end, so the destructor's call after an
// explicit one returns at once. Downloads are stopped before the manager loses its sink. Join then
// waits for a running firmware upload to end by itself; in InstrumentFirmware that thread holds
// its own share of the sink.
void UpdateDialogModel::OnWindowClosing()
{
    if (!sink_)
        return;
    manager_.SetWindowActive(false);
    manager_.StopDownloads();
    manager_.SetSink(nullptr);
    devices_.Join();
    sink_.reset();
}

// mode_ carries the whole decision, so each step has to leave it set for the next press.
// ReadVersionInfo runs first on each press, so the steps below work with freshly read values.
void UpdateDialogModel::OnOK()
{
    config_.ReadVersionInfo();
    manager_.SetWindowActive(true);
    switch (mode_) {
    case UPDATE_MODE_CHECK:
        infoCount_ = 0;
        StartVersionCheck();
        break;
    case UPDATE_MODE_DOWNLOAD:
        DownloadSelected();
        break;
    case UPDATE_MODE_INSTALL_SOFTWARE:
        InstallSoftware();
        break;
    case UPDATE_MODE_SCOPE_FIRMWARE:
        UpdateScopeFirmware();
        break;
    case UPDATE_MODE_RETRY:
        DownloadPending();
        break;
    case UPDATE_MODE_DONE:
        if (host_.close)
            host_.close(1);
        break;
    case UPDATE_MODE_USB_FIRMWARE:
        UpdateUsbFirmware();
        break;
    default:
        break;
    }
}

// Puts the dialog back on its starting page after a failed check, where OK checks again.
void UpdateDialogModel::ReleaseCheckButtons()
{
    Text(L"LabInfo", 2487);
    Show(L"LabInfo");
    Show(L"LabInfo1", false);
    Progress(0, false);
    Text(L"btnOK", 2485, true);
    Text(L"btnManul", 2486, true);
    Text(L"btnCancel", 1451, true);
    for (const wchar_t* b : {L"btnOK", L"btnManul", L"btnCancel", L"btnClose"}) {
        Enable(b);
        Show(b);
    }
    mode_ = UPDATE_MODE_CHECK;
}

// Locks the buttons and, if the instrument can be read, sends the version queries. It does not
// wait for answers: OnInfoReady collects them, while a failure before that unlocks the buttons
// here.
void UpdateDialogModel::StartVersionCheck()
{
    for (const wchar_t* b : {L"btnOK", L"btnManul", L"btnCancel", L"btnClose"})
        Enable(b, false);
    std::wstring hardware;
    const int found = devices_.ReadDeviceVersions(usbFwVersion_, hardware);
    // Only a result of 2 goes on; 0 gets a prompt of its own and other values share the second
    // one. mode_ is untouched, so OK repeats the check.
    if (found != 2) {
        if (host_.messageBox)
            host_.messageBox(found == 0 ? 4032 : 4007);
        for (const wchar_t* b : {L"btnOK", L"btnManul", L"btnCancel", L"btnClose"})
            Enable(b);
        return;
    }
    // The instrument's hardware text is not itself the version used: it only selects between two
    // configured versions, compared without regard to case.
    scopeFwVersion_ = Lower(hardware) == Lower(config_.GetNewData()) ? config_.GetFwVersion() : config_.GetBaseVersion();
    LOG(INFO) << "DlgUpdate: Current Hardware Version:" << Narrow(scopeFwVersion_)
              << ", USB Fireware Version:" << Narrow(usbFwVersion_);
    Text(L"LabInfo", 2408);
    Text(L"LabInfo1", 2508);
    Show(L"LabInfo");
    Show(L"LabInfo1");
    manual_ = false;
    // The queries only queue their requests: the answers (or a failure, or the answer time-out)
    // arrive as messages.
    manager_.BeginCheck();
    // The number of queries must match the count OnInfoReady waits for. The software query sends a
    // fixed V1.00; the installed version is compared later, in FilterOfferedVersions.
    const struct {
        int kind;
        std::wstring serial, version;
    } queries[] = {{UPDATE_QUERY_SOFTWARE, config_.GetSerialSwNo(), L"V1.00"},
                   {UPDATE_QUERY_FIRMWARE, config_.GetSerialHwNo(), scopeFwVersion_},
                   {UPDATE_QUERY_FIRMWARE, config_.GetUsbSerialNo(), usbFwVersion_}};
    for (const auto& q : queries) {
        const int rc = manager_.QueryUpdateServer(q.kind, q.serial, L"en", q.version);
        // The first request that cannot be queued ends the check, and the remaining ones are not
        // sent.
        if (rc != 0) {
            ShowDownloadError(rc);
            ReleaseCheckButtons();
            return;
        }
    }
}

// The first two messages only raise infoCount_; the third processes all offers together. The
// filter has to run before BuildDownloads, which takes firmware that is not "bin" to be USB
// firmware.
void UpdateDialogModel::OnInfoReady()
{
    if (++infoCount_ < 3)
        return;
    offers_ = manager_.UpdateItems();
    FilterOfferedVersions();
    BuildDownloads();
    infoCount_ = 0;
    if (!offers_.empty())
        mode_ = UPDATE_MODE_DOWNLOAD;
}

// Keeps an offer only when comparing the installed version with it gives a negative result, so a
// result of 0 drops it. A type that ParseOfferAnswer left at -1 is skipped in the last branch.
void UpdateDialogModel::FilterOfferedVersions()
{
    // Asked once before the loop, as answering may mean opening the USB device.
    const bool usbEnabled = devices_.UsbWriterEnabled();
    std::vector<UpdateItem> kept;
    for (const UpdateItem& item : offers_) {
        bool keep = false;
        if (item.type == UPDATE_ITEM_SOFTWARE) {
            keep = CompareVersions(config_.GetSoftVersion(), item.version) < 0;
        } else if (item.type == UPDATE_ITEM_FIRMWARE && UrlTail(item) == L"bin") {
            keep = CompareVersions(scopeFwVersion_, item.version) < 0;
        } else if (item.type == UPDATE_ITEM_FIRMWARE && UrlTail(item) == L"iic") {
            keep = usbEnabled && CompareVersions(usbFwVersion_, item.version) < 0;
            if (!usbEnabled)
                LOG(INFO) << "DlgUpdate: USB controller firmware " << Narrow(item.version)
                          << " not offered: writing the controller's EEPROM is not enabled";
        } else {
            // Nothing could apply it: an offer of another kind is not listed.
            LOG(INFO) << "DlgUpdate: offer " << Narrow(item.name) << " of an unknown kind skipped";
        }
        if (keep)
            kept.push_back(item);
    }
    offers_ = std::move(kept);
}

// Gives each download kind one slot and shows the offers, or returns to the check page when none
// are left. With two offers of the same kind, the later one replaces the earlier.
void UpdateDialogModel::BuildDownloads()
{
    if (offers_.empty()) {
        Text(L"LabInfo", 2415);
        Text(L"LabInfo1", 2512);
        Text(L"btnCancel", 1451, true);
        Text(L"btnOK", 2485, true);
        Text(L"btnManul", 2486, true);
        for (const wchar_t* n : {L"LabInfo", L"LabInfo1"})
            Show(n);
        for (const wchar_t* b : {L"btnCancel", L"btnOK", L"btnManul", L"btnClose"}) {
            Enable(b);
            Show(b);
        }
        mode_ = UPDATE_MODE_CHECK;
        return;
    }
    // Clearing the slots first keeps an entry of an earlier check from being downloaded again.
    for (Download& d : downloads_)
        d = Download{};
    for (const UpdateItem& item : offers_) {
        int kind;
        const wchar_t* ext;
        if (item.type == UPDATE_ITEM_SOFTWARE) {
            kind = DOWNLOAD_KIND_SOFTWARE;
            ext = L".zip";
        } else if (UrlTail(item) == L"bin") {
            kind = DOWNLOAD_KIND_SCOPE_FIRMWARE;
            ext = L".bin";
        } else {
            kind = DOWNLOAD_KIND_USB_FIRMWARE;
            ext = L".iic";
        }
        // Only the first file of an offer is used; the index relies on a non-empty list, and
        // ParseOfferAnswer drops offers without files. The local name is the offer's name plus the
        // kind's extension: software named "Tessaryn_V1_10" becomes "Tessaryn_V1_10.zip" in the
        // update folder.
        downloads_[kind].file = item.files[0];
        downloads_[kind].local = updateFolder_ / (item.name + ext);
        downloads_[kind].version = item.version;
    }
    ShowOfferedVersions();
    Text(L"btnOK", 2410, true);
    Text(L"btnCancel", 1451, true);
    for (const wchar_t* b : {L"btnOK", L"btnCancel", L"btnClose"}) {
        Enable(b);
        Show(b);
    }
    for (const wchar_t* n : {L"btnManul", L"LabInfo1", L"LabInfo", L"flashFileProgress"})
        Show(n, false);
}

void UpdateDialogModel::ShowOfferedVersions()
{
    const bool sw = downloads_[DOWNLOAD_KIND_SOFTWARE].Pending();
    const bool scope = downloads_[DOWNLOAD_KIND_SCOPE_FIRMWARE].Pending();
    const bool usb = downloads_[DOWNLOAD_KIND_USB_FIRMWARE].Pending();
    if (sw) {
        Text(L"EditCurrSoftVersion", 2006);
        Show(L"EditCurrSoftVersion");
        Enable(L"EditCurrSoftVersion", false);
        Text(L"LabListExpUpdateVersion", 2446);
        Text(L"LabSelExpUpdateVersion", 2447);
        C(L"LabSelVersionSw1").textKey = 0;
        C(L"LabSelVersionSw1").text = L"Tessaryn " + downloads_[DOWNLOAD_KIND_SOFTWARE].version;
        for (const wchar_t* n : {L"LabListExpUpdateVersion", L"LabSelExpUpdateVersion", L"LabSelVersionSw1",
                                 L"checkBoxVersionSw1"})
            Show(n);
    }
    if (scope || usb) {
        Text(L"EditCurrHwVersion", 2005);
        Show(L"EditCurrHwVersion");
        Enable(L"EditCurrHwVersion", false);
        Text(L"LabListExpUpdateVersionHw", 2446);
        Text(L"LabSelExpUpdateVersionHw", 2447);
        Show(L"LabListExpUpdateVersionHw");
        Show(L"LabSelExpUpdateVersionHw");
    }
    const std::wstring scopeLine = L"Scope Firmware " + downloads_[DOWNLOAD_KIND_SCOPE_FIRMWARE].version;
    const std::wstring usbLine = L"USB Firmware " + downloads_[DOWNLOAD_KIND_USB_FIRMWARE].version;
    // Fills one hardware row, or hides it when text is null. The label's key is 0 because its text
    // is composed here and does not come from a prompt.
    auto line = [&](const wchar_t* label, const wchar_t* box, const std::wstring* text) {
        Show(label, text != nullptr);
        Show(box, text != nullptr);
        if (text) {
            C(label).textKey = 0;
            C(label).text = *text;
        }
    };
    // Scope firmware has priority for the first row. USB firmware alone is shown there and the
    // second row is hidden; with both, USB firmware moves to the second. UsbStateLabel relies on
    // this layout.
    line(L"LabSelVersionHw1", L"checkBoxVersionHw1", scope ? &scopeLine : (usb ? &usbLine : nullptr));
    line(L"LabSelVersionHw2", L"checkBoxVersionHw2", scope && usb ? &usbLine : nullptr);
}

// A change is copied to the other visible boxes, so the offers are taken or declined together.
// That suits DownloadSelected, where one visible unchecked box is enough to refuse.
void UpdateDialogModel::OnCheckVersionChanged(const std::wstring& control, bool checked)
{
    C(control).checked = checked;
    for (const wchar_t* box : kOfferBoxes)
        if (control != box && C(box).visible)
            C(box).checked = checked;
}

void UpdateDialogModel::CaptionsTo(int key)
{
    for (const wchar_t* n : {L"LabSelExpUpdateVersion", L"LabSelExpUpdateVersionHw"})
        if (C(n).visible)
            Text(n, key);
}

void UpdateDialogModel::DownloadSelected()
{
    // Boxes that are not shown have no offer behind them and are skipped. ResetDownloadStates
    // hides the rest after this test, so the choice is no longer on display while the downloads
    // run.
    for (const wchar_t* box : kOfferBoxes) {
        if (C(box).visible && !C(box).checked) {
            if (host_.messageBox)
                host_.messageBox(2406);
            return;
        }
    }
    ResetDownloadStates();
    StartPendingDownload();
}

void UpdateDialogModel::ResetDownloadStates()
{
    CaptionsTo(4020);
    const wchar_t* lines[] = {L"LabSelVersionSw1", L"LabSelVersionHw1", L"LabSelVersionHw2"};
    // lines and kStateLabels run in step: a state label appears only beside a visible version
    // line. This is also what shows LabelHardDownloadState2 when both firmware kinds are offered.
    for (int i = 0; i < 3; ++i) {
        if (C(lines[i]).visible) {
            State(kStateLabels[i], kColorBlack, 4021);
            Show(kStateLabels[i]);
        }
    }
    for (const wchar_t* box : kOfferBoxes)
        Show(box, false);
    Text(L"btnOK", 2412, true);
    Enable(L"btnOK", false);
    Show(L"btnCancel", false);
    Progress(0);
}

// Starts just the first pending kind; OnDownloadDone starts the following ones, one at a time.
// False means nothing was pending.
bool UpdateDialogModel::StartPendingDownload()
{
    for (int kind = DOWNLOAD_KIND_SOFTWARE; kind <= DOWNLOAD_KIND_USB_FIRMWARE; ++kind) {
        if (downloads_[kind].Pending()) {
            StartDownloadOf(kind);
            return true;
        }
    }
    return false;
}

void UpdateDialogModel::StartDownloadOf(int kind)
{
    // Set before the start because OnDownloadDone and OnDownloadFailed use kind_ to tell which
    // transfer ended, including the failure to start handled below.
    kind_ = kind;
    // The line being downloaded says so; the others keep waiting.
    State(StateLabelOf(kind), kColorBlack, 2412);
    std::error_code ec;
    // A leftover file of the same name is removed first; a missing one is no error, hence the
    // ignored ec.
    std::filesystem::remove(downloads_[kind].local, ec);
    const int rc = manager_.StartDownload(downloads_[kind].file, downloads_[kind].local);
    if (rc != 0) {
        ShowDownloadError(rc);
        OnDownloadFailed();
    }
}

// Maps the codes returned when a query or download is started to a prompt; a code not listed gets
// 2405.
void UpdateDialogModel::ShowDownloadError(int code)
{
    int key = 2405;
    if (code == DL_ERR_NO_SERVICE)
        key = 4302;
    else if (code == DL_ERR_NO_NET_MANAGER || code == DL_ERR_NET_INIT)
        key = 2402;
    else if (code == DL_ERR_NO_HTTP)
        key = 2404;
    else if (code == DL_ERR_THREAD)
        key = 2403;
    if (host_.messageBox)
        host_.messageBox(key);
}

// The retry begins at the first pending kind, not at the one that failed, and the pending lines
// return to prompt 4021, as in ResetDownloadStates.
void UpdateDialogModel::DownloadPending()
{
    for (int kind = DOWNLOAD_KIND_SOFTWARE; kind <= DOWNLOAD_KIND_USB_FIRMWARE; ++kind) {
        if (!downloads_[kind].Pending())
            continue;
        State(StateLabelOf(kind), kColorBlack, 4021);
    }
    Progress(0);
    Enable(L"btnOK", false);
    StartPendingDownload();
}

// Follows the finished download with the next pending kind, or sets mode_ to the kind just
// finished when none is left. With all three offered the last is USB firmware, so installation
// starts there and works back through scope firmware to software.
void UpdateDialogModel::OnDownloadDone()
{
    bool started = false;
    switch (kind_) {
    case DOWNLOAD_KIND_SOFTWARE:
        State(L"LabelSoftDownloadState", kColorBlack, 2479);
        if (downloads_[DOWNLOAD_KIND_SCOPE_FIRMWARE].Pending()) {
            StartDownloadOf(DOWNLOAD_KIND_SCOPE_FIRMWARE);
            // Set even if StartDownloadOf failed: OnDownloadFailed has then already prepared the
            // retry, and the block after the switch must not overwrite it.
            started = true;
        } else if (downloads_[DOWNLOAD_KIND_USB_FIRMWARE].Pending()) {
            StartDownloadOf(DOWNLOAD_KIND_USB_FIRMWARE);
            started = true;
        } else {
            mode_ = UPDATE_MODE_INSTALL_SOFTWARE;
        }
        break;
    case DOWNLOAD_KIND_SCOPE_FIRMWARE:
        State(L"LabelHardDownloadState", kColorBlack, 2479);
        if (downloads_[DOWNLOAD_KIND_USB_FIRMWARE].Pending()) {
            StartDownloadOf(DOWNLOAD_KIND_USB_FIRMWARE);
            started = true;
        } else {
            mode_ = UPDATE_MODE_SCOPE_FIRMWARE;
        }
        break;
    case DOWNLOAD_KIND_USB_FIRMWARE:
        State(UsbStateLabel(), kColorBlack, 2479);
        mode_ = UPDATE_MODE_USB_FIRMWARE;
        break;
    default:
        return;
    }
    if (!started) {
        manager_.StopDownloads();
        Progress(0, false);
        Enable(L"btnOK");
        Text(L"btnOK", 2462, true);
    }
}

void UpdateDialogModel::OnDownloadFailed()
{
    // kind_ is tested because StateLabelOf uses it as a table index.
    if (kind_ >= DOWNLOAD_KIND_SOFTWARE && kind_ <= DOWNLOAD_KIND_USB_FIRMWARE)
        State(StateLabelOf(kind_), kColorRed, 2477);
    Progress(0, false);
    Text(L"btnOK", 4001, true);
    Show(L"btnOK");
    Enable(L"btnOK");
    Show(L"btnClose");
    Enable(L"btnClose");
    mode_ = UPDATE_MODE_RETRY;
}

// Has three outcomes: nullopt when the file cannot be read, an empty vector when the digest is
// missing or different (already reported), and the contents otherwise. An empty file gives an
// empty vector as well, so callers combine the test for empty with !manual_.
std::optional<std::vector<std::uint8_t>> UpdateDialogModel::ReadVerified(const std::filesystem::path& file,
                                                                         bool checkDigest)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    if (checkDigest) {
        const auto recorded = manager_.Digests() ? manager_.Digests()->Lookup(file) : std::nullopt;
        // The digest is taken from the bytes in memory, not from a second read of the file, so
        // what was checked is exactly what is returned for the upload.
        const std::string actual = Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!recorded || *recorded != actual) {
            LOG(WARNING) << "DlgUpdate: " << file.string() << " is not the verified download (SHA-256 " << actual << ")";
            if (host_.messageBox)
                host_.messageBox(4170);
            return std::vector<std::uint8_t>{};  // refused, already reported
        }
    }
    return bytes;
}

// The running program asks to exit only after a successful launch; otherwise the dialog stays as
// it is and the failure is logged.
void UpdateDialogModel::StartProgram(const std::filesystem::path& program)
{
    if (host_.launch && host_.launch(program)) {
        LOG(INFO) << "DlgUpdate: started " << program.string() << ", the program ends";
        if (host_.requestExit)
            host_.requestExit();
    } else {
        LOG(WARNING) << "DlgUpdate: could not start " << program.string();
    }
}

// Starts a manually chosen installer directly. A downloaded package has to match its recorded
// digest, is extracted entry by entry, and its last entry is then started. A refusal on the way
// returns before anything is launched.
void UpdateDialogModel::InstallSoftware()
{
    std::filesystem::path file;
    if (manual_) {
        file = Trim(filePath_);
    } else {
        file = downloads_[DOWNLOAD_KIND_SOFTWARE].local;
        CaptionsTo(4019);
    }
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return;
    if (manual_) {
        // The user's own installer.
        StartProgram(file);
        return;
    }
    // The package: its digest again, then every entry into the update folder.
    const auto recorded = manager_.Digests() ? manager_.Digests()->Lookup(file) : std::nullopt;
    // !recorded is tested separately because two empty optionals compare equal: a file without a
    // record that also cannot be hashed would otherwise pass.
    if (!recorded || Sha256FileHex(file) != recorded) {
        if (host_.messageBox)
            host_.messageBox(4170);
        return;
    }
    VARLO::CZipHelp zip;
    if (!zip.OpenFile(file.wstring(), "")) {
        if (host_.messageBox)
            host_.messageBox(4171);
        return;
    }
    std::filesystem::path last;
    bool lastIsFolder = false;
    const int count = zip.GetItemCount();
    // Entries are extracted in package order, and a failing one stops the installation with the
    // earlier ones left in the folder. last ends up as the final entry, which may be a folder: its
    // name then ends in a slash or backslash.
    for (int i = 0; i < count; ++i) {
        VARLO::ZIPENTRY entry{};
        if (zip.GetItemInfo(i, entry) != VARLO::ZIP_OK) {
            if (host_.messageBox)
                host_.messageBox(4171);
            return;
        }
        const std::wstring name = VARLO::ZipEntryName(entry);
        const auto dest = updateFolder_ / name;
        const unsigned long rc = zip.UpzipItemToDest(i, dest.wstring());
        if (rc != VARLO::ZIP_OK) {
            LOG(WARNING) << "DlgUpdate: entry " << Narrow(name) << " of " << file.string() << " refused (0x" << std::hex
                         << rc << ")";
            if (host_.messageBox)
                host_.messageBox(4171);
            return;
        }
        last = dest;
        lastIsFolder = !name.empty() && (name.back() == L'/' || name.back() == L'\\');
        // The digest recorded here is what lets the lookup for last succeed after the loop.
        if (!lastIsFolder && std::filesystem::is_regular_file(dest, ec)) {
            if (auto digest = Sha256FileHex(dest); digest && manager_.Digests())
                manager_.Digests()->Record(dest, *digest);
        }
    }
    zip.ColseFile();
    // The installer is the last entry: a regular file (no link) inside the update folder whose
    // digest was just recorded. Extracted files carry no execute permission: the verified
    // package names its installer by putting it last, so it is made executable for its owner.
    struct stat st {};
    // Relative to the update folder, "update/setup" is "setup", while a target beside the folder
    // gives a path starting with "..". lstat looks at a link itself instead of its target, so a
    // symbolic link fails the S_ISREG test.
    bool executable = !last.empty() && !lastIsFolder &&
                      !last.lexically_relative(updateFolder_).empty() &&
                      *last.lexically_relative(updateFolder_).begin() != ".." &&
                      ::lstat(last.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // Masking with 07777 drops the file-type bits and keeps the permissions: 0644 becomes 0744. If
    // chmod fails, the entry counts as not startable.
    if (executable && (st.st_mode & S_IXUSR) == 0)
        executable = ::chmod(last.c_str(), (st.st_mode & 07777) | S_IXUSR) == 0;
    const auto recordedProgram = executable && manager_.Digests() ? manager_.Digests()->Lookup(last) : std::nullopt;
    // The file is hashed once more, so a change of its contents since extraction prevents the
    // start.
    if (!executable || !recordedProgram || Sha256FileHex(last) != recordedProgram) {
        LOG(WARNING) << "DlgUpdate: " << file.string() << " holds no program to start (last entry "
                     << last.string() << ")";
        if (host_.messageBox)
            host_.messageBox(4173);
        return;
    }
    StartProgram(last);
}

// Loads the scope image and hands it to devices_; the WM_FW messages that follow continue the
// sequence. It is reached from OK, or straight from WM_USBFW_FINISHED when scope firmware is
// pending too.
void UpdateDialogModel::UpdateScopeFirmware()
{
    std::filesystem::path file;
    if (manual_) {
        file = Trim(filePath_);
    } else {
        file = downloads_[DOWNLOAD_KIND_SCOPE_FIRMWARE].local;
        CaptionsTo(4019);
        State(L"LabelHardDownloadState", kColorBlue, 4018);
        Show(L"LabelFailTip", false);
    }
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        State(L"LabelHardDownloadState", kColorRed, 2477);
        if (host_.messageBox)
            host_.messageBox(2461);
        return;
    }
    auto image = ReadVerified(file, !manual_);
    if (!image) {
        // Handled as if the upload had reported it, which picks the manual or automatic texts and
        // sets mode_ so that OK tries again.
        HandleMessage(WM_FW_FILE_ERROR, 0);
        return;
    }
    if (image->empty() && !manual_) {
        State(L"LabelHardDownloadState", kColorRed, 2477);
        return;  // the digest did not match (reported)
    }
    for (const wchar_t* n : {L"btnBrowser", L"EditFilePath", L"LabInfo", L"btnCancel"})
        Show(n, false);
    Enable(L"btnOK", false);
    Progress(0);
    devices_.StartScopeUpload(std::move(*image), sink_);
}

// Starts the EEPROM write once writing is enabled, the image is readable and, for a download, its
// digest matches. The outcome arrives later as WM_USBFW messages.
void UpdateDialogModel::UpdateUsbFirmware()
{
    std::filesystem::path file;
    if (manual_) {
        file = Trim(filePath_);
    } else {
        file = downloads_[DOWNLOAD_KIND_USB_FIRMWARE].local;
        CaptionsTo(4019);
        if (C(L"LabSelExpUpdateVersion").visible)
            State(L"LabelSoftDownloadState", kColorBlack, 4017);
    }
    // FilterOfferedVersions already leaves out USB offers when writing is not enabled, but a
    // manually chosen .iic file reaches this point without that filter.
    if (!devices_.UsbWriterEnabled()) {
        if (host_.messageBox)
            host_.messageBox(4175);
        return;
    }
    std::wstring label = L"LabelHardDownloadState";
    // A visible second row means scope firmware holds the first one and comes after this write, so
    // the USB state goes to the second row.
    if (!manual_ && C(L"LabelHardDownloadState2").visible) {
        State(L"LabelHardDownloadState", kColorBlack, 4017);
        label = L"LabelHardDownloadState2";
    }
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        LOG(INFO) << "CDlgUpdate::OnUpdateUsbFireWare: " << file.string() << " don't exist";
        State(label, kColorRed, 2477);
        return;
    }
    auto image = ReadVerified(file, !manual_);
    if (!image || (image->empty() && !manual_)) {
        State(label, kColorRed, 2477);
        // Only the unreadable file needs a message here; ReadVerified has already shown one for a
        // digest mismatch.
        if (!image && host_.messageBox)
            host_.messageBox(4171);
        return;
    }
    // Cancel and Close disappear while the EEPROM is written; FailureTail, FinishTail and
    // manualFinished show Close again.
    for (const wchar_t* n : {L"EditFilePath", L"btnBrowser", L"LabInfo", L"LabelFailTip", L"btnCancel", L"btnClose"})
        Show(n, false);
    Progress(0);
    Enable(L"btnOK", false);
    if (manual_) {
        Text(L"LabInfo1", 2457);
        Text(L"LabInfo3", 0);
        Show(L"LabInfo1");
        Show(L"LabInfo3");
    } else {
        State(label, kColorBlue, 4018);
        Text(L"LabelInstallTip", 4018);
        Show(L"LabelInstallTip");
        Show(L"LabelFailTip", false);
    }
    devices_.StartUsbWrite(std::move(*image), sink_);
}

// mode_ stays as it was: OK is disabled until OnEditFilePathChanged recognises a file type and
// sets the matching mode.
void UpdateDialogModel::OnManual()
{
    Text(L"LabInfo", 2463);
    Text(L"btnOK", 2462, true);
    filePath_.clear();
    C(L"EditFilePath").text.clear();
    for (const wchar_t* n : {L"LabInfo", L"btnBrowser", L"EditFilePath"})
        Show(n);
    Show(L"btnManul", false);
    Enable(L"btnOK", false);
    manual_ = true;
}

void UpdateDialogModel::OnBrowse()
{
    if (!host_.browse)
        return;
    const auto chosen = host_.browse();
    if (!chosen)
        return;
    // A browsed file is taken by the same rules as a typed one.
    OnEditFilePathChanged(*chosen);
    C(L"EditFilePath").text = *chosen;
    Show(L"EditFilePath");
    // OK is still disabled when the extension was not recognised, so its state serves as the test.
    if (!C(L"btnOK").enabled && host_.messageBox)
        host_.messageBox(4171);
}

// Only the extension is looked at: " fw/Scope.BIN " is trimmed, gives ".bin" and selects the scope
// upload. Another extension disables OK and leaves mode_ alone. Whether the file exists is tested
// when OK is pressed.
void UpdateDialogModel::OnEditFilePathChanged(const std::wstring& text)
{
    filePath_ = text;
    C(L"EditFilePath").text = text;
    const std::wstring ext = Extension(Trim(text));
    int mode = -1;
    if (ext == L".exe")
        mode = UPDATE_MODE_INSTALL_SOFTWARE;
    else if (ext == L".bin")
        mode = UPDATE_MODE_SCOPE_FIRMWARE;
    else if (ext == L".iic")
        mode = UPDATE_MODE_USB_FIRMWARE;
    if (mode >= 0)
        mode_ = mode;
    Enable(L"btnOK", mode >= 0);
}

// Has two roles: in automatic mode it stops the downloads and closes with code 2, in manual mode
// it only returns to the check page and keeps the dialog open.
void UpdateDialogModel::OnCancel()
{
    if (!manual_) {
        manager_.SetWindowActive(false);
        manager_.StopDownloads();
        if (host_.close)
            host_.close(2);
        return;
    }
    Text(L"LabInfo", 2487);
    Text(L"btnManul", 2486);
    Text(L"btnOK", 2485, true);
    Text(L"btnCancel", 1451, true);
    Enable(L"btnOK");
    Progress(0, false);
    Show(L"btnManul");
    Show(L"LabInfo");
    for (const wchar_t* n : {L"LabInfo1", L"LabInfo2", L"LabInfo3", L"btnBrowser", L"EditFilePath"})
        Show(n, false);
    manual_ = false;
    mode_ = UPDATE_MODE_CHECK;
}

void UpdateDialogModel::OnClose()
{
    manager_.SetWindowActive(false);
    manager_.StopDownloads();
    if (host_.close)
        host_.close(8);
}

// Shows the reason and gives OK and Close back. It leaves mode_ to the caller, which has to set
// the step that OK repeats.
void UpdateDialogModel::FailureTail(int key)
{
    Text(L"LabelFailTip", key);
    Show(L"LabelFailTip");
    Show(L"LabelInstallTip", false);
    Progress(0, false);
    Show(L"btnClose");
    Enable(L"btnClose");
    Show(L"btnOK");
    Enable(L"btnOK");
}

// Ends the automatic sequence: with UPDATE_MODE_DONE the next OK closes the dialog with code 1.
void UpdateDialogModel::FinishTail()
{
    Progress(0, false);
    Show(L"LabelInstallTip", false);
    Show(L"btnClose");
    Enable(L"btnClose");
    Show(L"btnOK");
    Enable(L"btnOK");
    Text(L"btnOK", 2479);
    mode_ = UPDATE_MODE_DONE;
}

// With enable false the buttons stay locked, as between the prepare and write phases. The method
// hides LabInfo2, and LabInfo1 too when enable is true, so callers that need those lines must fill
// them after this call.
void UpdateDialogModel::ShowResultPrompt(int text1, int text2, bool enable)
{
    Show(L"LabInfo2", false);
    Text(L"LabInfo", text1);
    Show(L"LabInfo");
    Text(L"btnOK", text2, true);
    if (enable) {
        Enable(L"btnOK");
        Show(L"LabInfo1", false);
        Text(L"btnCancel", 1451, true);
        Enable(L"btnCancel");
        Show(L"btnCancel");
        // Nothing runs any more: the window may be closed again.
        Show(L"btnClose");
        Enable(L"btnClose");
    } else {
        Enable(L"btnOK", false);
        Show(L"btnCancel", false);
        Show(L"btnClose", false);
    }
    Progress(0, false);
}

void UpdateDialogModel::ShowBusyPrompt(int text1, int text2)
{
    Text(L"LabInfo", text1);
    Show(L"LabInfo");
    Text(L"btnOK", text2, true);
    Enable(L"btnOK", false);
    Show(L"btnCancel", false);
    Show(L"btnClose", false);
    Progress(0);
}

// Leaves LabInfo2 alone; callers that use it show or hide it themselves. Key 0 gives an empty
// line.
void UpdateDialogModel::ShowInfoLines(int text1, int text2)
{
    Text(L"LabInfo1", text1);
    Text(L"LabInfo3", text2);
    Show(L"LabInfo1");
    Show(L"LabInfo3");
}

// Advances the dialog by one message and returns false for a message it does not know. In the
// scope firmware steps the automatic branches work on the offer rows and tip labels, the manual
// ones on the LabInfo lines.
bool UpdateDialogModel::HandleMessage(UINT message, std::uintptr_t wParam)
{
    // autoKey is the failure line of automatic mode; the other keys serve manual mode, where
    // LabInfo2 is shown only if its key is given. Either way mode_ ends at the scope upload, so OK
    // repeats it.
    auto scopeFailure = [&](int autoKey, int manualText1, int manualInfo1, int manualInfo2, int manualInfo2Key = 0) {
        if (!manual_) {
            State(L"LabelHardDownloadState", kColorRed, 2477);
            FailureTail(autoKey);
        } else {
            ShowResultPrompt(manualText1, 2421, true);
            if (manualInfo2Key) {
                Text(L"LabInfo2", manualInfo2Key);
                Show(L"LabInfo2");
            }
            ShowInfoLines(manualInfo1, manualInfo2);
        }
        mode_ = UPDATE_MODE_SCOPE_FIRMWARE;
    };
    auto manualFinished = [&] {
        Text(L"LabInfo1", 2443);
        Show(L"LabInfo1");
        Show(L"LabInfo", false);
        Progress(0, false);
        Show(L"btnOK");
        Enable(L"btnOK");
        Text(L"btnOK", 2479);
        Show(L"btnClose");
        Enable(L"btnClose");
        mode_ = UPDATE_MODE_DONE;
    };
    switch (message) {
    case WM_USBFW_FINISHED:
        if (manual_) {
            if (host_.messageBox)
                host_.messageBox(4007);
            manualFinished();
            break;
        }
        // The version written is the offer's. Manual mode has already left the case above, since a
        // chosen file comes with no version.
        config_.WriteCfgValue(L"USBFireWare", L"USBVersion", downloads_[DOWNLOAD_KIND_USB_FIRMWARE].version);
        State(UsbStateLabel(), kColorBlack, 2479);
        // The controller now boots the new firmware only after a new attachment.
        if (host_.messageBox)
            host_.messageBox(4007);
        // Works back through the remaining kinds. If scope firmware is pending, the software waits
        // until WM_FW_SUCCEEDED starts its installation.
        if (downloads_[DOWNLOAD_KIND_SCOPE_FIRMWARE].Pending())
            UpdateScopeFirmware();
        else if (downloads_[DOWNLOAD_KIND_SOFTWARE].Pending())
            InstallSoftware();
        else
            FinishTail();
        break;
    case WM_USBFW_LOAD_STARTED:
        Text(L"LabelInstallTip", 4005);
        Progress(10);
        break;
    case WM_USBFW_LOADER_RUNNING:
        Text(L"LabelInstallTip", 4006);
        Progress(20);
        break;
    case WM_USBFW_WRITE_STARTED:
        Text(L"LabelInstallTip", 2438);
        Progress(50);
        break;
    case WM_USBFW_WRITE_DONE:
        Text(L"LabelInstallTip", 2444);
        Progress(100);
        break;
    case WM_USBFW_NO_DEVICE:
    case WM_USBFW_FAILED:
        // Both messages lead back to the USB step and differ only in the text shown.
        State(UsbStateLabel(), kColorRed, 2477);
        FailureTail(message == WM_USBFW_NO_DEVICE ? 4008 : 4172);
        mode_ = UPDATE_MODE_USB_FIRMWARE;
        break;
    case WM_DL_INFO_READY:
        OnInfoReady();
        break;
    case WM_DL_FIRST_EVENT:
        if (host_.messageBox)
            host_.messageBox(wParam == 1 ? 4174 : 2402);
        if (mode_ == UPDATE_MODE_CHECK) {
            // The count is cleared with the page, so the next check again waits for all its
            // answers.
            infoCount_ = 0;
            ReleaseCheckButtons();
        } else {
            // After the check, the offers already held are laid out again for another try.
            // BuildDownloads itself switches back to the check mode if there are none.
            mode_ = UPDATE_MODE_DOWNLOAD;
            BuildDownloads();
            if (!offers_.empty())
                mode_ = UPDATE_MODE_DOWNLOAD;
        }
        break;
    case WM_DL_PROGRESS:
    case WM_FW_PROGRESS:
        // The limit is applied before the conversion to int, so a very large wParam cannot turn
        // negative; 250 shows as 100. The bar keeps its visibility, so a progress message does not
        // bring it back once hidden.
        Progress(int(std::min<std::uintptr_t>(wParam, 100)), C(L"flashFileProgress").visible);
        break;
    case WM_DL_DONE:
        OnDownloadDone();
        break;
    // Code 42 is libcurl's aborted transfer. It is not treated as a failure, so the dialog offers
    // no retry and starts no further download.
    case WM_DL_DONE_CODE42:
        break;
    case WM_DL_FAILED:
        OnDownloadFailed();
        break;
    case WM_FW_NO_DEVICE:
        scopeFailure(4008, 2427, 2451, 2500);
        break;
    case WM_FW_FILE_ERROR:
        scopeFailure(4002, 2428, 2452, 2501);
        break;
    case WM_FW_START_FAILED:
        scopeFailure(4000, 2453, 2502, 2503, 2429);
        break;
    case WM_FW_PREPARE_STARTED:
        if (!manual_) {
            Text(L"LabelInstallTip", 2431);
            Show(L"LabelInstallTip");
            Show(L"flashFileProgress");
            Show(L"btnCancel", false);
            Show(L"btnClose", false);
            Enable(L"btnOK", false);
        } else {
            ShowBusyPrompt(2433, 2434);
            ShowInfoLines(2456, 0);
            Show(L"LabInfo2", false);
        }
        break;
    case WM_FW_PREPARE_FAILED:
        if (!manual_) {
            State(L"LabelHardDownloadState", kColorRed, 2477);
            FailureTail(2430);
        } else {
            ShowResultPrompt(2430, 2431, true);
            ShowInfoLines(2454, 2504);
        }
        mode_ = UPDATE_MODE_SCOPE_FIRMWARE;
        break;
    case WM_FW_PREPARE_DONE:
        if (!manual_) {
            Text(L"LabelInstallTip", 4003);
        } else {
            ShowResultPrompt(2437, 2438, false);
            ShowInfoLines(2457, 0);
        }
        break;
    case WM_FW_WRITE_STARTED:
        if (!manual_) {
            Text(L"LabelInstallTip", 2438);
        } else {
            ShowBusyPrompt(2439, 2440);
            ShowInfoLines(2458, 0);
        }
        break;
    case WM_FW_SUCCEEDED:
        Text(L"LabelInstallTip", 2444);
        if (manual_) {
            manualFinished();
            break;
        }
        config_.WriteCfgValue(L"FireWare", L"FwVersion", downloads_[DOWNLOAD_KIND_SCOPE_FIRMWARE].version);
        State(L"LabelHardDownloadState", kColorBlack, 2479);
        // Software comes last because a successful InstallSoftware asks the program to exit.
        if (downloads_[DOWNLOAD_KIND_SOFTWARE].Pending())
            InstallSoftware();
        else
            FinishTail();
        break;
    case WM_FW_WRITE_FAILED:
        if (!manual_) {
            State(L"LabelHardDownloadState", kColorRed, 2477);
            Text(L"LabelFailTip", 4004);
            Show(L"LabelFailTip");
            Show(L"LabelInstallTip", false);
            Progress(0, false);
            Show(L"btnOK");
            Enable(L"btnOK");
        } else {
            // This call hides LabInfo1 and LabInfo2, so both are filled and shown after it.
            ShowResultPrompt(2459, 2421, true);
            Text(L"LabInfo2", 2445);
            Show(L"LabInfo2");
            ShowInfoLines(2506, 2507);
        }
        mode_ = UPDATE_MODE_SCOPE_FIRMWARE;
        break;
    default:
        return false;
    }
    return true;
}

}  // namespace Tessaryn::Update
