#pragma once
// The file, export, print and clipboard requests of the time-domain and spectrum views:
// text and CSV series, bitmap series and PDF on the view's file-request threads; print,
// preview and the clipboard copies on the GUI thread.
//
// A series exports every stored frame once, newest as 01: it sets the store's history index
// to the frame, asks the acquisition stage for an export replay and waits for the view's
// answer to that replay (only those answers count, not redraws). The position the user saw is
// restored at the end. Progress goes to the request's progress window as WM_SAVE_* messages.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/FileRequest.h"
#include "files/WaveTextWriter.h"
#include "platform/Canvas.h"
#include "platform/kit/KitTypes.h"

namespace Tessaryn::UI {

class CMyView;

// Messages to the progress window.
inline constexpr Kit::UINT WM_SAVE_STARTED = 0x5F5;     // wParam: the view's window
inline constexpr Kit::UINT WM_SAVE_PROGRESS = 0x5F6;    // wParam done, lParam total
inline constexpr Kit::UINT WM_SAVE_DONE = 0x5F7;        // 1, 1
inline constexpr Kit::UINT WM_SAVE_STOPPED = 0x5F8;     // 0, 0: the export was cancelled
inline constexpr Kit::UINT WM_SAVE_PATH_ERROR = 0x5FA;  // 0, 0: a folder or file could not be written

// Text keys.
inline constexpr int kTextPrintPreviewTitle = 1325;
inline constexpr int kTextPrintFailed = 61705;

// Where a series goes: the request's path without its extension names the folder, the file
// name's stem the base of every file.
struct SeriesTarget {
    std::filesystem::path folder;
    std::string base;

    // folder / base_NN.ext, NN at least two digits from 1.
    std::filesystem::path FileName(int number, const char* extension) const;
};
// None for a path without a file name.
std::optional<SeriesTarget> MakeSeriesTarget(const std::string& utf8Path);

// The view's axes as the text writer needs them (call under the view lock).
std::vector<TextExportAxis> DescribeXAxes(CMyView& view);
std::vector<TextExportAxis> DescribeYAxes(CMyView& view);

// The picture print, preview and PDF take: what the view last presented, rulers and all (a
// view that has presented nothing yet renders its picture).
ArgbImage ComposedImage(CMyView& view);

// How long a series waits for one replay answer before it gives up with a path error.
void SetExportReplayTimeout(std::chrono::milliseconds timeout);

// Runs one request on the calling thread (the view's file-request thread for kinds 1-4 and 9,
// the GUI thread for kinds 5-8). Returns -1 for an unknown kind, else 0; `ok` (when given)
// tells whether the request did what it was asked.
int RunViewFileRequest(CMyView& view, const FileRequest& request, const std::atomic<bool>& cancel,
                       bool* ok = nullptr);

// The wave data file's save or load (kind 1), supplied by the wave-file code; true when it
// succeeded. Without one a kind-1 request fails. Its result is logged.
using WaveFileHandler = std::function<bool(CMyView& view, const FileRequest& request)>;
void SetWaveFileHandler(WaveFileHandler handler);

// Installs RunViewFileRequest as the views' file-request handlers.
void InstallViewExports();

// The progress window's cancel for every running export of the view.
void CancelViewExports(const CMyView& view);

} // namespace Tessaryn::UI
