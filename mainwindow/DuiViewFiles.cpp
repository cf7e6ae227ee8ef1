// The main window's file commands: saving, loading and exporting through the file progress
// dialog, print, preview and the clipboard copies through the selected view, and the settings
// file's export and import.
#include "mainwindow/DuiView.h"

#include "core/OscControl.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "files/SaveBinFile.h"
#include "mainwindow/FileOpDialog.h"
#include "mainwindow/SettingsFileCommands.h"
#include "mainwindow/UserProbeList.h"
#include "platform/kit/FileFilter.h"

#include <glog/logging.h>

#include <chrono>
#include <future>

namespace Tessaryn {

namespace {

using namespace std::chrono_literals;

// Handed to WaitForIdle before a clipboard copy, a save or load, and a settings import. None of
// these callers reads a result, so each goes on once the call returns.
constexpr auto kFileIdleWait = 10s;

const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

// localtime_r fills the local record, so the result does not sit in a buffer shared with other
// threads.
std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Runs f on the user-interface thread and waits for it (at once when already there). The
// file progress dialog's modal loop keeps that thread handling tasks meanwhile.
void OnGuiThread(const std::function<void()>& f)
{
    auto& dispatcher = Kit::MessageDispatcher::Instance();
    // Posting and then waiting on the user-interface thread itself would block the thread that has
    // to run the task, so f is called directly there.
    if (dispatcher.IsGuiThread()) {
        f();
        return;
    }
    // The promise is shared by the task and this frame. The waiter may wake and leave while
    // set_value is still finishing on the other thread; the task's own reference keeps the promise
    // alive until then.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    dispatcher.PostTask([f, done] {
        f();
        done->set_value();
    });
    // Callers capture by reference, and the task's copy of f still refers to their locals. Those
    // stay valid because this function returns after f has run.
    finished.wait();
}

// The wave data file's view of the main window. The layout and probe list of a save are taken
// on the user-interface thread before the worker starts; a load hands its results back there.
class WaveFileHost final : public IWaveFileHost {
public:
    WaveFileHost(CDuiView& window, ViewLayoutRecord layout, ProbeList probes)
        : window_(window), layout_(std::move(layout)), probes_(std::move(probes))
    {
    }
    // Both getters answer from the copies taken at construction, so a save on another thread
    // reaches neither the controls nor the window's locked settings.
    ViewLayoutRecord SaveLayoutRecord() override { return layout_; }
    ProbeList UserProbes() override { return probes_; }
    void TakeLoadedLayout(ViewLayoutRecord layout) override
    {
        // The layout goes into the member that SaveWave's restoreLayout service reads, so that
        // service has to run after the load has delivered.
        OnGuiThread([&] { window_.loadedLayout = std::move(layout); });
    }
    void ApplyLoadedSettings(const ProbeList& probes) override
    {
        OnGuiThread([&] { window_.ApplyLoadedSettings(probes); });
    }

private:
    CDuiView& window_;
    ViewLayoutRecord layout_;
    ProbeList probes_;
};

}  // namespace

// ---- File and Edit menus

void CDuiView::OnMenuOpenClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnMenuOpenClicked";
    // One request kind serves both opening and saving the wave file; the load flag alone tells
    // them apart.
    SaveWave(true, FILE_REQ_WAVE_FILE);
}

void CDuiView::OnMenuSaveClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnMenuSaveClicked";
    SaveWave(false, FILE_REQ_WAVE_FILE);
}

void CDuiView::OnMenuSaveTxtClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnMenuSaveTxtClicked";
    SaveWave(false, FILE_REQ_TXT);
}

void CDuiView::OnMenuSaveBitmapClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnMenuSaveBitmapClicked";
    SaveWave(false, FILE_REQ_BMP);
}

void CDuiView::OnMenuSave2CSVClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnMenuSave2CSVClicked";
    SaveWave(false, FILE_REQ_CSV);
}

void CDuiView::OnMenuSavePdfClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnMenuSavePdfClicked";
    SaveWave(false, FILE_REQ_PDF);
}

void CDuiView::OnMenuPreViewClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnMenuPreViewClicked";
    SendViewRequest(FILE_REQ_PREVIEW, false);
}

void CDuiView::OnMenuPrintClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnMenuPrintClicked";
    SendViewRequest(FILE_REQ_PRINT, false);
}

// The wait cursor covers the stop and the wait for idle. The arrow returns once the request is
// posted to the run-control thread, which may be before the copy is made.
void CDuiView::OnMenuSave2TxtClicked(Kit::TNotifyUI&)
{
    SetCursorShape(Kit::CursorShape::Wait);
    SendViewRequest(FILE_REQ_COPY_TEXT, true);
    SetCursorShape(Kit::CursorShape::Arrow);
}

void CDuiView::OnMenuSave2BitmapClicked(Kit::TNotifyUI&) { SendViewRequest(FILE_REQ_COPY_BITMAP, true); }

// Print and preview pass waitForIdle as false and rely on the queue order alone; the clipboard
// copies wait for idle first.
void CDuiView::SendViewRequest(int kind, bool waitForIdle)
{
    StopAndHold();
    if (waitForIdle)
        WaitForIdle(kFileIdleWait);
    FileRequest request;
    request.kind = kind;
    request.viewId = CurrentViews().selected.viewId;
    {
        // fileRequest_ is a second copy under its own mutex. The lambda below captures the request
        // by value, so the pointer given to PublishHub refers to the closure's copy, which
        // outlives the call.
        std::lock_guard lock(fileRequestMutex_);
        fileRequest_ = request;
    }
    // Behind the stop on the run-control thread, so the request never reaches a running view.
    runThread_.Post([this, request] { PublishHub(MSG_CAT_UI, MSG_FILE_REQUEST, &request); });
}

bool CDuiView::HasModeView(int viewId)
{
    // The first view with this id decides. An id that is not listed gives false, as does a view of
    // another kind.
    for (const auto& view : CurrentViews().views)
        if (view->GetViewId() == viewId)
            return view->GetViewKind() == VIEW_KIND_SCOPE || view->GetViewKind() == VIEW_KIND_SPECTRUM ||
                   view->GetViewKind() == VIEW_KIND_DIGITAL;
    return false;
}

// The order is stop, ask for a path, wait for idle, take the window's state, run the progress
// dialog. An unknown kind or a cancelled file dialog leaves after the stop and before fileRequest_
// changes.
void CDuiView::SaveWave(bool load, int kind)
{
    LOG(INFO) << "CDuiView::SaveWave";
    StopAndHold();
    std::wstring name = DefaultWaveFileName(LocalNow());
    std::wstring extension;
    std::wstring filter;
    switch (kind) {
    case FILE_REQ_WAVE_FILE: extension = L"TQData"; filter = Text(2471); break;
    case FILE_REQ_CSV: extension = L"CSV"; filter = Text(2470); break;
    case FILE_REQ_TXT: extension = L"TXT"; filter = Text(2469); break;
    case FILE_REQ_BMP: extension = Kit::ClassicDefaultExtension(L"BMP|BMP"); filter = Text(2467); break;
    case FILE_REQ_PDF: extension = Kit::ClassicDefaultExtension(L"PDF|PDF"); filter = Text(2468); break;
    default: return;
    }
    if (load)
        name.clear();

    Kit::FileDialogRequest ask;
    ask.save = !load;
    ask.owner = GetHWND();
    ask.filter = Kit::ConvertClassicFilter(filter);
    ask.defaultExtension = extension;
    ask.initialPath = name;
    const std::optional<std::wstring> chosen = load ? Kit::GetOpenFileName(ask) : Kit::GetSaveFileName(ask);
    if (!chosen || chosen->empty())
        return;  // the run stays stopped

    WaitForIdle(kFileIdleWait);
    FileRequest request;
    request.kind = kind;
    request.load = load ? 1 : 0;
    request.path = Utf8FromDialog(*chosen);
    request.viewId = CurrentViews().selected.viewId;
    {
        std::lock_guard lock(fileRequestMutex_);
        fileRequest_ = request;
    }

    // What a save writes of the window is taken here, on the user-interface thread.
    auto host = std::make_shared<WaveFileHost>(*this, ViewLayoutRecord{}, UserProbes());
    // A wave file save is the one case that carries a layout. Loads and the other exports keep the
    // host made above, with the probes and an empty layout record.
    if (kind == FILE_REQ_WAVE_FILE && !load) {
        ViewLayoutRecord layout;
        SaveLayoutRecord(layout);
        host = std::make_shared<WaveFileHost>(*this, std::move(layout), UserProbes());
    }
    FileOpServices services;
    // The shared pointer keeps the snapshot alive as long as the service. Load's result is passed
    // on as it is, while Save's counts as success when it is not 0.
    services.waveFile = [host](const FileRequest& r, FileError& error) {
        CSaveBinFile file(GetScopeStateStore(), *host);
        const std::filesystem::path path(r.path);
        return r.load ? file.Load(path, &error) : file.Save(path, &error) != 0;
    };
    services.hasView = [this](int viewId) { return HasModeView(viewId); };
    services.sendRequest = [this](const FileRequest& r) { PublishHub(MSG_CAT_UI, MSG_FILE_REQUEST, &r); };
    services.restoreLayout = [this] { RestoreLayoutRecord(loadedLayout); };

    {
        FileOpDialog dialog(std::move(services));
        dialog.Create(GetHWND(), L"", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        dialog.SetRequest(request);
        dialog.CenterWindow();
        dialog.ShowModal();
    }
    if (load) {
        // Every stage and view works the loaded frame again (also after a failed open).
        runThread_.Post([this] { PublishHub(MSG_CAT_UI, MSG_REPLAY_FRAME); });
    }
}

// ---- settings files

void CDuiView::OnMenuExportPrmClicked(Kit::TNotifyUI&)
{
    LOG(INFO) << "CDuiView::OnMenuExportPrmClicked";
    Kit::FileDialogRequest ask;
    ask.save = true;
    ask.owner = GetHWND();
    ask.filter = Kit::ConvertClassicFilter(SettingsFileFilter(Text(kTextSettingsFileType)));
    ask.defaultExtension = L"cfg";
    ask.initialPath = DefaultSettingsFileName(LocalNow());
    const std::optional<std::wstring> chosen = Kit::GetSaveFileName(ask);
    if (!chosen || chosen->empty())
        return;
    FileError error;
    const bool ok = ExportSettingsFile(PathFromDialog(*chosen), UserProbes(), GetScopeStateStore(), &error);
    std::wstring text = Text(ok ? kTextExportDone : kTextExportFailed);
    // The reason goes on a line of its own when the error is set and has a text; otherwise the
    // general failure text stands alone.
    if (!ok && error) {
        const std::wstring why = FileErrorText(error);
        if (!why.empty())
            text += L"\n" + why;
    }
    Kit::MessageBox(GetHWND(), text, L"Tessaryn", Kit::MB_OK);
}

void CDuiView::OnMenuImportPrmClicked(Kit::TNotifyUI& msg)
{
    LOG(INFO) << "CDuiView::OnMenuImportPrmClicked";
    OnBtnStopClicked(msg);
    WaitForIdle(kFileIdleWait);
    // While this is set, OnVolageSpyChange takes the range from the channel's record instead of
    // the range combo's selection.
    importing_ = true;
    Kit::FileDialogRequest ask;
    ask.owner = GetHWND();
    ask.filter = Kit::ConvertClassicFilter(SettingsFileFilter(Text(kTextSettingsFileType)));
    ask.defaultExtension = L"cfg";
    const std::optional<std::wstring> chosen = Kit::GetOpenFileName(ask);
    if (chosen && !chosen->empty()) {
        SettingsImport read = ReadSettingsForImport(PathFromDialog(*chosen));
        if (read.taken)
            ApplyImportedSettings(read.configuration);
        Kit::MessageBox(GetHWND(), read.message, L"Tessaryn", Kit::MB_OK);
    }
    importing_ = false;
}

void CDuiView::ApplyImportedSettings(const ScopeConfiguration& file)
{
    // The probes first: the file's user probes replace the window's, every channel's range is
    // chosen again below.
    {
        std::lock_guard lock(settingsMutex_);
        CopyConfigProbeList(file, userProbes_);
        for (auto& channel : channels_)
            channel.rangeCode = 0;
        // Rebuilt before the combos are trimmed: moving a combo off a user probe raises
        // OnVolageSpyChange, which reads this map.
        probeMap_ = BuildProbeRangeMap(userProbes_);
    }
    TrimProbeCombos();
    AddUserProbeItems();
    PublishProbeMap();

    // With the channel controls out of view the records are written directly. Otherwise
    // ApplyImportedChannel moves the combos first and writes the record after their handlers have
    // run.
    const bool direct = !channelLayoutShown_ || areaCollapsed_;
    for (int i = 0; i < 4; ++i) {
        const ChannelValueRecord& c = file.channels[i];
        if (direct) {
            {
                std::lock_guard lock(settingsMutex_);
                channels_[i].timeBaseIndex = c.timeBaseIndex;
                channels_[i].rangeCode = c.rangeCode;
                channels_[i].coupling = c.coupling;
                channels_[i].probeIndex = c.probeIndex;
            }
            ShowChannelScale(i);
        } else {
            ApplyImportedChannel(i, c.timeBaseIndex, c.rangeCode, c.probeIndex, c.coupling);
        }
    }
    // Needed after the loop: the direct path pushes nothing, and ApplyImportedChannel writes its
    // final record after the handlers have pushed theirs.
    PushSettingsBlock(STORE_CHANNELS);
    ApplyImportedOptions(file.fft, file.digital);
    ApplyImportedRecordLength(file.recordLength);
    RefreshReadouts();
}

}  // namespace Tessaryn
