#include "mainwindow/FileOpDialog.h"

#include "core/ResourceConfig.h"
#include "platform/CodePage.h"

#include <glog/logging.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Tessaryn {

namespace {

using namespace std::chrono_literals;

const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

std::atomic<bool> g_animationStartFault{false};

bool IsSeriesKind(int kind) { return kind == FILE_REQ_CSV || kind == FILE_REQ_TXT || kind == FILE_REQ_BMP; }

}  // namespace

int ExportBarValue(long long done, long long total)
{
    if (total <= 0 || done >= total)
        return 1000;
    if (done <= 0)
        return 0;
    return int(std::min<long double>(1000.0L, static_cast<long double>(done) * 1000.0L / static_cast<long double>(total)));
}

std::wstring FileOpPathLabel(const std::string& utf8Path, int kind)
{
    std::string name = utf8Path;
    if (const auto slash = name.rfind('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    if (kind != FILE_REQ_WAVE_FILE) {
        if (const auto dot = name.rfind('.'); dot != std::string::npos)
            name = name.substr(0, dot);
    }
    return Platform::CodePageToWide(name, Platform::kCodePageUtf8);
}

// Flags are each written by one side and read by the others; the threads are joined by the
// dialog's destructor once its window has gone.
struct FileOpDialog::State {
    FileRequest request;
    std::atomic<bool> done{false};
    std::atomic<bool> success{false};
    std::atomic<bool> animationEnded{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelConfirmed{false};
    std::atomic<bool> pathError{false};
    // The export has reported its end (done, cancelled or path error).
    std::atomic<bool> ended{false};
    // Cancel was pressed before the view announced itself: it is sent when it does.
    std::atomic<bool> earlyCancel{false};
    std::atomic<Kit::HWND> view{nullptr};

    std::mutex mutex;
    std::condition_variable changed;
    std::thread worker;
    std::thread animation;

    void Wake()
    {
        { std::lock_guard lock(mutex); }
        changed.notify_all();
    }
};

DUI_BEGIN_MESSAGE_MAP(FileOpDialog, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnCancelButton)
DUI_END_MESSAGE_MAP()

FileOpDialog::FileOpDialog(FileOpServices services)
    : CDuiLib_XMLWnd(L"UIXml/DialogFileOp.xml"), services_(std::move(services)), state_(std::make_shared<State>())
{
}

FileOpDialog::~FileOpDialog()
{
    // The window goes first: a thread still sending to it gets 0 and goes on.
    DestroyWindow();
    state_->done = true;  // ends the animation
    state_->Wake();
    if (state_->worker.joinable())
        state_->worker.join();
    if (state_->animation.joinable())
        state_->animation.join();
}

void FileOpDialog::SetAnimationStartFault(bool fail) { g_animationStartFault = fail; }

bool FileOpDialog::Succeeded() const { return state_->success; }
bool FileOpDialog::Finished() const { return state_->finished || state_->ended; }
bool FileOpDialog::PathError() const { return state_->pathError; }

void FileOpDialog::InitWindow()
{
    if (auto* button = FindControl(L"btnCancel"))
        button->SetText(Text(kTextCancelButton));
    if (auto* bar = FindControlAs<Kit::CProgressUI>(L"flashFileProgress"))
        bar->SetValue(0);
}

void FileOpDialog::SetTexts(const std::wstring& stateText, const std::wstring& button, const std::wstring& path)
{
    if (auto* info = FindControl(L"LabFileOpInfo"))
        info->SetText(stateText);
    if (auto* label = FindControl(L"LabFilePath"))
        label->SetText(path);
    if (!button.empty()) {
        if (auto* cancel = FindControl(L"btnCancel"))
            cancel->SetText(button);
        if (auto* bar = FindControl(L"flashFileProgress"))
            bar->SetVisible(false);
    }
}

void FileOpDialog::SetRequest(const FileRequest& request)
{
    State& s = *state_;
    s.request.kind = request.kind;
    s.request.path = request.path;
    s.request.load = request.load;
    s.request.viewId = request.viewId;
    s.request.progressWindow = nullptr;
    s.success = false;
    s.cancelConfirmed = true;
    s.view = nullptr;
    StartRequest();
}

void FileOpDialog::StartRequest()
{
    State& s = *state_;
    const FileRequest& r = s.request;
    const bool loading = r.kind == FILE_REQ_WAVE_FILE && r.load;
    int title = 0;
    switch (r.kind) {
    case FILE_REQ_WAVE_FILE: title = r.load ? 1311 : 1312; break;
    case FILE_REQ_CSV: title = 1324; break;
    case FILE_REQ_TXT: title = 1328; break;
    case FILE_REQ_BMP: title = 1327; break;
    default: break;
    }
    if (title != 0) {
        if (auto* label = FindControl(L"LabelTitle"))
            label->SetText(Text(title));
    }
    fileName_ = FileOpPathLabel(r.path, r.kind);

    if (r.kind != FILE_REQ_WAVE_FILE && services_.hasView && !services_.hasView(r.viewId)) {
        // No view of that id would take the request: nothing will ever report.
        LOG(WARNING) << "FileOpDialog: no view " << r.viewId << " takes the request";
        s.pathError = true;
        s.ended = true;
        SetTexts(Text(kTextSaveFailed), Text(kTextCloseButton), fileName_);
        return;
    }

    // The starting texts go up first: the animation shows its bar from its own thread.
    SetTexts(Text(loading ? kTextLoading : kTextSaving), Text(kTextCancelButton), fileName_);
    if (r.kind == FILE_REQ_WAVE_FILE) {
        // A wave-file load or save cannot be cancelled; the button comes back at the end.
        if (auto* button = FindControl(L"btnCancel"))
            button->SetVisible(false);
        // The activity bar is laid out with the window; the animation moves it.
        if (auto* bar = FindControlAs<Kit::CProgressUI>(L"flashFileProgress")) {
            bar->SetMaxValue(100);
            bar->SetValue(0);
            bar->SetVisible(true);
        }
    }
    FileRequest copy = r;
    copy.progressWindow = GetHWND();
    auto state = state_;
    FileOpServices services = services_;
    FileOpDialog* self = this;
    try {
        s.worker = std::thread([self, state, services, copy, name = fileName_] {
            State& st = *state;
            if (copy.kind != FILE_REQ_WAVE_FILE) {
                if (services.sendRequest)
                    services.sendRequest(copy);
                return;
            }
            try {
                if (g_animationStartFault)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                st.animation = std::thread([self, state] {
                    State& a = *state;
                    auto* bar = self->FindControlAs<Kit::CProgressUI>(L"flashFileProgress");
                    int value = 0;
                    std::unique_lock lock(a.mutex);
                    while (!a.done) {
                        if (bar)
                            bar->SetValue(value);
                        value = value >= 98 ? 0 : value + 1;
                        a.changed.wait_for(lock, 100ms, [&] { return a.done.load(); });
                    }
                    lock.unlock();
                    if (bar) {
                        bar->SetValue(100);
                        bar->SetVisible(false);
                    }
                    a.animationEnded = true;
                    a.Wake();
                });
            } catch (const std::system_error& e) {
                // Without the animation the file is still read or written and the end shown.
                LOG(WARNING) << "FileOpDialog: the progress animation could not start: " << e.what();
                if (auto* bar = self->FindControl(L"flashFileProgress"))
                    bar->SetVisible(false);
                st.animationEnded = true;
            }
            FileError error;
            const bool ok = services.waveFile && services.waveFile(copy, error);
            st.done = true;
            st.Wake();
            {
                std::unique_lock lock(st.mutex);
                st.changed.wait(lock, [&] { return st.animationEnded.load(); });
            }
            if (auto* button = self->FindControl(L"btnCancel"))
                button->SetVisible(true);
            st.success = ok;
            std::wstring text = Text(copy.load ? (ok ? kTextLoaded : kTextLoadFailed) : (ok ? kTextDone : kTextSaveFailed));
            if (!ok && error) {
                const std::wstring why = FileErrorText(error);
                if (!why.empty())
                    text += L"\n" + why;
            }
            self->SetTexts(text, Text(kTextCloseButton), name);
            st.finished = true;
        });
    } catch (const std::system_error& e) {
        LOG(WARNING) << "FileOpDialog: the worker could not start: " << e.what();
        s.done = true;
        s.finished = true;
        s.ended = true;
        SetTexts(Text(loading ? kTextLoadFailed : kTextSaveFailed), Text(kTextCloseButton), fileName_);
        if (auto* button = FindControl(L"btnCancel"))
            button->SetVisible(true);
    }
}

void FileOpDialog::OnExportProgress(long long done, long long total)
{
    if (auto* bar = FindControlAs<Kit::CProgressUI>(L"flashFileProgress"))
        bar->SetValue(ExportBarValue(done, total));
    if (total <= 0 || done >= total) {
        state_->success = true;
        SetTexts(Text(kTextDone), Text(kTextCloseButton), L"");
        ExportEnded();
    }
}

void FileOpDialog::ExportEnded()
{
    State& s = *state_;
    s.ended = true;
    if (!s.cancelConfirmed) {
        // The cancel asked for is answered by the end of the export.
        s.cancelConfirmed = true;
        Close(Kit::IDCANCEL);
    }
}

Kit::LRESULT FileOpDialog::HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    State& s = *state_;
    switch (msg) {
    case WM_SAVE_STARTED: {
        s.view = reinterpret_cast<Kit::HWND>(wParam);
        if (auto* bar = FindControlAs<Kit::CProgressUI>(L"flashFileProgress")) {
            bar->SetMinValue(0);
            bar->SetMaxValue(1000);
            bar->SetValue(0);
            bar->SetVisible(true);
        }
        s.pathError = false;
        if (s.earlyCancel.exchange(false) && s.view)
            Kit::SendMessage(s.view, WM_SAVE_CANCELLED, 0, 0);
        break;
    }
    case WM_SAVE_PROGRESS:
    case WM_SAVE_DONE:
        OnExportProgress(static_cast<long long>(wParam), static_cast<long long>(lParam));
        return 0;
    case WM_SAVE_CANCELLED:
        if (!s.cancelConfirmed) {
            s.cancelConfirmed = true;
            s.ended = true;
            Close(Kit::IDCANCEL);
        } else if (!s.ended) {
            // The view ended the export by itself (it was closed): the files are incomplete.
            s.ended = true;
            SetTexts(Text(kTextSaveFailed), Text(kTextCloseButton), L"");
        }
        return 0;
    case WM_SAVE_PATH_ERROR:
        s.pathError = true;
        SetTexts(Text(kTextSaveFailed), Text(kTextCloseButton), L"");
        ExportEnded();
        return 0;
    case Kit::WM_NCLBUTTONDBLCLK:
        return 0;
    case Kit::WM_CLOSE:
        if (!IsClosed()) {
            if (wParam == 0) {
                // Closed from outside (the title bar): the same as the button.
                Kit::TNotifyUI none;
                OnBtnCancelClicked(none);
            } else {
                Close(int(wParam));
            }
            return 0;
        }
        break;
    default:
        break;
    }
    return Kit::WindowImplBase::HandleMessage(msg, wParam, lParam);
}

void FileOpDialog::OnBtnCancelClicked(Kit::TNotifyUI&)
{
    State& s = *state_;
    const int kind = s.request.kind;
    if (kind == FILE_REQ_WAVE_FILE && !(s.done && s.finished))
        return;  // cannot be cancelled; the button is hidden until the end
    if (auto* button = FindControl(L"btnCancel"))
        button->SetEnabled(false);
    if (s.success) {
        if (kind == FILE_REQ_WAVE_FILE && s.request.load && services_.restoreLayout)
            services_.restoreLayout();
        Close(Kit::IDCANCEL);
        return;
    }
    if (!s.cancelConfirmed) {
        Close(Kit::IDCANCEL);  // a cancel is already outstanding
        return;
    }
    if (IsSeriesKind(kind) && !s.pathError && !s.ended) {
        s.cancelConfirmed = false;
        if (const Kit::HWND view = s.view.load())
            Kit::SendMessage(view, WM_SAVE_CANCELLED, 0, 0);
        else
            s.earlyCancel = true;  // sent as soon as the view announces itself
        return;  // open until the view confirms
    }
    Close(Kit::IDCANCEL);
}

}  // namespace Tessaryn
