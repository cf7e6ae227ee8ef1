#pragma once
// The file progress dialog: loads or saves a wave data file on a worker thread of its own,
// or hands an export to the view it names and shows the progress the view reports with the
// WM_SAVE_* messages, with a button that cancels the export and then closes the dialog.
//
// The flags and threads live in a state object that outlives the window: a view's export may
// still report after the dialog closed (a send to a window that went returns 0), and the
// dialog's own threads are joined when it is deleted, after its window has gone.
#include "core/DuiLibXMLWnd.h"
#include "core/FileRequest.h"
#include "files/FileError.h"
#include "views/ViewExports.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Tessaryn {

// Messages between an exporting view and the progress window (the views' numbers).
using UI::WM_SAVE_STARTED;     // wParam: the view's window
using UI::WM_SAVE_PROGRESS;    // wParam done, lParam total
using UI::WM_SAVE_DONE;        // 1, 1
using UI::WM_SAVE_PATH_ERROR;  // 0, 0
// 0, 0 both ways: the dialog asks the view to cancel, the view confirms it.
inline constexpr Kit::UINT WM_SAVE_CANCELLED = UI::WM_SAVE_STOPPED;

// Text keys of the dialog.
inline constexpr int kTextCloseButton = 1450;
inline constexpr int kTextCancelButton = 1451;
inline constexpr int kTextSaving = 2474;
inline constexpr int kTextSaveFailed = 2476;
inline constexpr int kTextDone = 2478;
inline constexpr int kTextLoading = 2480;
inline constexpr int kTextLoadFailed = 2482;
inline constexpr int kTextLoaded = 2483;

// What the dialog needs from the program.
struct FileOpServices {
    // Kind 1: loads (request.load) or saves the wave data file at the UTF-8 path; runs on the
    // dialog's worker thread; false with the reason in the error.
    std::function<bool(const FileRequest&, FileError&)> waveFile;
    // Exports: whether a view of the id is there that runs exports.
    std::function<bool(int viewId)> hasView;
    // Exports: sends the request (progress window set) as MSG_FILE_REQUEST through the hub.
    std::function<void(const FileRequest&)> sendRequest;
    // After a successful load, when the user closes the dialog (GUI thread): rebuild the views.
    std::function<void()> restoreLayout;
};

// The bar's value for a progress report: done x 1000 / total, at most 1000; a total of 0 or
// less counts as done.
int ExportBarValue(long long done, long long total);
// The path label: the file name behind the last '/'; without its extension for every kind
// but the wave data file.
std::wstring FileOpPathLabel(const std::string& utf8Path, int kind);

class FileOpDialog : public CDuiLib_XMLWnd {
public:
    explicit FileOpDialog(FileOpServices services);
    ~FileOpDialog() override;

    void InitWindow() override;
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM wParam, Kit::LPARAM lParam) override;
    void OnBtnCancelClicked(Kit::TNotifyUI& msg) override;
    void OnCancelButton(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }

    // Takes the request and starts it (call after the window was created).
    void SetRequest(const FileRequest& request);
    // State text, button text (empty: unchanged, bar kept) and path text.
    void SetTexts(const std::wstring& state, const std::wstring& button, const std::wstring& path);

    // For tests and the tour.
    bool Succeeded() const;
    bool Finished() const;
    bool PathError() const;
    // Test hook: the animation thread fails to start, as it may when threads run out.
    static void SetAnimationStartFault(bool fail);

    struct State;

private:
    void StartRequest();
    void OnExportProgress(long long done, long long total);
    void ExportEnded();
    void StartCancelWait();

    FileOpServices services_;
    std::shared_ptr<State> state_;
    std::wstring fileName_;

    DUI_DECLARE_MESSAGE_MAP(FileOpDialog)
};

}  // namespace Tessaryn
