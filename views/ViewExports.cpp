/*
 * Carries out a view's file, print and clipboard requests. RunViewFileRequest chooses the branch
 * by request kind. A series moves the store's history position to each stored frame in turn,
 * publishes a replay request and waits for the view's answer before it writes that frame's file.
 * Shared between views are the wave-file handler and the map of cancel flags, each under its own
 * mutex; CancelViewExports reaches a running series through that map. InstallViewExports connects
 * the views to this code.
 */
#include "views/ViewExports.h"

#include <cstdio>
#include <glog/logging.h>
#include <iostream>
#include <map>
#include <mutex>

#include "core/OscMessage.h"
#include "core/ResourceConfig.h"
#include "core/StoreSectionRecords.h"
#include "core/TextFormat.h"
#include "platform/kit/MessageDispatcher.h"
#include "platform/qt/AppShell.h"
#include "platform/qt/RasterCanvas.h"
#include "platform/qt/WindowPicture.h"
#include "views/MyView.h"

namespace Tessaryn::UI {

namespace {

// Also the spacing of the cancel checks: after a cancel at most one more batch of rows is written.
constexpr int64_t kRowBatch = 100;

// Atomic because it can be set while a series runs; the series reads it anew for each frame, so a
// change applies from the next wait on.
std::atomic<int64_t> g_replayTimeoutMs{10000};

std::mutex g_waveFileMutex;
WaveFileHandler g_waveFileHandler;

// Cancel flags of the running exports, by view.
std::mutex g_cancelMutex;
// A multimap, since one view can have several exports running. The flags are locals of RunSeries,
// so an entry must be gone before its flag is.
std::multimap<const CMyView*, std::atomic<bool>*> g_cancelFlags;

// Keeps a flag in the map for exactly one scope, so that each way out of RunSeries removes it.
// Declare it after the flag: it is then destroyed first.
class CancelRegistration {
public:
    CancelRegistration(const CMyView& view, std::atomic<bool>& flag) : view_(&view), flag_(&flag)
    {
        std::lock_guard lock(g_cancelMutex);
        g_cancelFlags.emplace(view_, flag_);
    }
    ~CancelRegistration()
    {
        std::lock_guard lock(g_cancelMutex);
        auto [first, last] = g_cancelFlags.equal_range(view_);
        for (auto it = first; it != last; ++it) {
            // Entries of the same view differ only by the flag's address. The loop must stop after
            // the erase, which invalidates the iterator.
            if (it->second == flag_) {
                g_cancelFlags.erase(it);
                break;
            }
        }
    }

private:
    const CMyView* view_;
    std::atomic<bool>* flag_;
};

void Notify(const FileRequest& request, Kit::UINT message, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    // A request without a progress window runs the same way, just without reports.
    if (request.progressWindow != nullptr) {
        Kit::SendMessage(static_cast<Kit::HWND>(request.progressWindow), message, wParam, lParam);
    }
}

TextExportAxis Describe(const CAxis& axis)
{
    TextExportAxis out;
    out.channelId = axis.sourceId;
    out.name = axis.GetSourceName();
    out.unit = axis.unit;
    out.minimum = axis.rangeMin;
    out.maximum = axis.rangeMax;
    const FloatRange shown = axis.GetVisibleRange();
    out.visibleMinimum = shown.lo;
    out.visibleMaximum = shown.hi;
    out.visible = axis.visible;
    return out;
}

void Publish(CMyView& view, int category, int type)
{
    const OscMessage message = MakeMessage(category, type);
    view.Hub().OnMessage(&message);
}

// The bitmap series' picture of the frame the view holds now.
QImage Picture(CMyView& view) { return QtKit::ToQImage(view.RenderToBitmap()); }

QImage ComposedPicture(CMyView& view) { return QtKit::ToQImage(ComposedImage(view)); }

// The window's pixels, with whatever lies on it (the readout, the result panel), where the
// window can be pictured on this thread; else the composed picture.
QImage WindowPixels(CMyView& view)
{
    if (view.GetHWND() && Kit::MessageDispatcher::Instance().IsGuiThread()) {
        const QImage grabbed = QtKit::GrabWindow(view);
        if (!grabbed.isNull()) {
            return grabbed;
        }
    }
    return ComposedPicture(view);
}

// Writes the text table of the frame the view holds now. False when the file could not be
// written (nothing is left under its name then).
// Progress: done rows of all frames, total = frames x this frame's rows.
bool WriteTextFrame(CMyView& view, const std::filesystem::path& path, TextFileFormat format,
                    const std::atomic<bool>& cancel, const FileRequest& request, int number, int frames)
{
    std::vector<TextExportAxis> xs, ys;
    {
        // The lock covers only the copying of the axis values; the slow file writing below works
        // on the copies and does not hold up the view.
        std::lock_guard lock(view.ViewLock());
        xs = DescribeXAxes(view);
        ys = DescribeYAxes(view);
    }
    WaveTextWriter writer(view.GetViewKind() == VIEW_KIND_SPECTRUM ? WaveTextWriter::kViewKindSpectrum
                                                                    : WaveTextWriter::kViewKindScope);
    writer.CollectColumns(ys, view.Store());
    // The header is not tried when the open failed; either failure abandons the file.
    if (!writer.OpenFile(path, format) || !writer.WriteHeader(xs, ys)) {
        writer.AbandonFile();
        return false;
    }
    const int64_t rows = writer.RowCount();
    const int64_t total = rows * frames;
    // Progress runs on across frames. With 250 rows, 4 frames and number 2, total is 1000 and done
    // starts at 250, then goes to 350, 450 and 500; the last batch counts only its 50 rows.
    int64_t done = rows * (number - 1);
    for (int64_t first = 0; first < rows; first += kRowBatch) {
        // A cancel returns false just as a write error does; RunSeries tells them apart by looking
        // at the flags again.
        if (cancel.load()) {
            writer.AbandonFile();
            return false;
        }
        if (!writer.WriteRows(first, kRowBatch, xs)) {
            writer.AbandonFile();
            return false;
        }
        done += std::min(kRowBatch, rows - first);
        Notify(request, WM_SAVE_PROGRESS, static_cast<Kit::WPARAM>(done), static_cast<Kit::LPARAM>(total));
    }
    if (!writer.CloseFile()) {
        return false;
    }
    // For a table without rows this is the only progress message, as the loop sends none.
    Notify(request, WM_SAVE_PROGRESS, static_cast<Kit::WPARAM>(rows * number), static_cast<Kit::LPARAM>(total));
    return true;
}

enum class SeriesEnd { Done, Cancelled, PathError };

// One file per stored frame, newest as 01.
bool RunSeries(CMyView& view, const FileRequest& request, const std::atomic<bool>& viewCancel)
{
    const bool bitmap = request.kind == FILE_REQ_BMP;
    const char* extension = request.kind == FILE_REQ_CSV ? ".csv" : request.kind == FILE_REQ_TXT ? ".txt" : ".BMP";
    const std::optional<SeriesTarget> target = MakeSeriesTarget(request.path);
    std::error_code ec;
    // An existing folder is accepted: create_directory then returns false without setting an
    // error. It makes one level only, so a missing parent ends as a path error.
    if (!target || (!std::filesystem::create_directory(target->folder, ec) && ec) ||
        !std::filesystem::is_directory(target->folder, ec)) {
        Notify(request, WM_SAVE_PATH_ERROR, 0, 0);
        return false;
    }

    // This flag is set through CancelViewExports, viewCancel by the caller; either one stops the
    // series between frames.
    std::atomic<bool> cancel{false};
    CancelRegistration registration(view, cancel);
    auto cancelled = [&] { return cancel.load() || viewCancel.load(); };

    ScopeStateStore& store = view.Store();
    // Kept unchanged as the position to restore, and its count fixes the number of files even if
    // the history changes meanwhile.
    const HistoryPosition start = store.GetSection<STORE_HISTORY>();
    // One file per stored frame: with none stored there is nothing to write.
    const int frames = std::max(start.count, 0);
    Notify(request, WM_SAVE_STARTED, reinterpret_cast<Kit::WPARAM>(view.GetHWND()), 0);

    SeriesEnd end = SeriesEnd::Done;
    for (int number = 1; number <= frames; ++number) {
        if (cancelled()) {
            end = SeriesEnd::Cancelled;
            break;
        }
        // The newest stored frame is the last in the history.
        HistoryPosition position = start;
        // The index counts from 1. With 5 stored frames, file 01 takes index 5 and file 05 takes
        // index 1.
        position.index = start.count - number + 1;
        store.SetSection<STORE_HISTORY>(position);
        // Must be read before the replay is published. Read later, it could already include the
        // answer, and the wait would run into its timeout.
        const std::uint64_t seen = view.ExportReplayAnswers();
        Publish(view, MSG_CAT_UI, MSG_REPLAY_FOR_EXPORT);
        if (!view.WaitForExportReplay(seen, cancel, std::chrono::milliseconds(g_replayTimeoutMs.load()))) {
            // The wait also fails on a timeout, which is reported as a path error; a set flag
            // means the user stopped it.
            end = cancelled() ? SeriesEnd::Cancelled : SeriesEnd::PathError;
            break;
        }
        const std::filesystem::path file = target->FileName(number, extension);
        bool written;
        if (bitmap) {
            written = QtKit::SaveImageByExtension(file.string(), Picture(view));
            // Bitmap progress counts frames, whereas text progress counts rows.
            Notify(request, WM_SAVE_PROGRESS, static_cast<Kit::WPARAM>(number), static_cast<Kit::LPARAM>(frames));
        } else {
            written = WriteTextFrame(view, file,
                                     request.kind == FILE_REQ_CSV ? TextFileFormat::Csv : TextFileFormat::Txt,
                                     cancel, request, number, frames);
        }
        if (!written) {
            end = cancelled() ? SeriesEnd::Cancelled : SeriesEnd::PathError;
            break;
        }
    }

    // Runs after a cancel or an error too, since the loop has moved the history position by then.
    // With no stored frames nothing was moved and no replay is needed.
    if (start.count > 0) {
        // Show the frame the user saw before.
        store.SetSection<STORE_HISTORY>(start);
        Publish(view, MSG_CAT_UI, MSG_REPLAY_FOR_EXPORT);
    }
    switch (end) {
    case SeriesEnd::Done:
        // Also reached with no stored frames: the loop is skipped and the series counts as done.
        Notify(request, WM_SAVE_DONE, 1, 1);
        return true;
    case SeriesEnd::Cancelled:
        Notify(request, WM_SAVE_STOPPED, 0, 0);
        return false;
    case SeriesEnd::PathError:
        break;
    }
    Notify(request, WM_SAVE_PATH_ERROR, 0, 0);
    return false;
}

bool ExportPdf(CMyView& view, const FileRequest& request)
{
    const bool ok = QtKit::SaveImagePdf(request.path, ComposedPicture(view));
    Notify(request, ok ? WM_SAVE_DONE : WM_SAVE_PATH_ERROR, ok ? 1 : 0, ok ? 1 : 0);
    return ok;
}

// Copies the frame the view holds now, without a replay. Unlike the file table, which treats any
// kind but spectrum as scope, it refuses other view kinds.
bool CopyText(CMyView& view)
{
    const int kind = view.GetViewKind();
    if (kind != VIEW_KIND_SCOPE && kind != VIEW_KIND_SPECTRUM) {
        return false;
    }
    std::vector<TextExportAxis> xs, ys;
    {
        std::lock_guard lock(view.ViewLock());
        xs = DescribeXAxes(view);
        ys = DescribeYAxes(view);
    }
    WaveTextWriter writer(kind == VIEW_KIND_SPECTRUM ? WaveTextWriter::kViewKindSpectrum
                                                     : WaveTextWriter::kViewKindScope);
    writer.CollectColumns(ys, view.Store());
    const std::optional<std::string> text = writer.ExportText(xs, ys, "   ");
    if (!text) {
        return false;
    }
    QtKit::SetClipboardText(AnsiToWide(*text));
    return true;
}

void ReportPrintFailure(CMyView& view)
{
    Kit::MessageBox(view.GetHWND(), GetResourceConfig().GetPromptText(kTextPrintFailed), L"", Kit::MB_OK);
}

} // namespace

ArgbImage ComposedImage(CMyView& view)
{
    ArgbImage shown = view.GetFrontBuffer().Copy();
    // A null copy means that the front buffer holds no picture yet, so one is rendered.
    return shown.IsNull() ? view.RenderToBitmap() : shown;
}

std::filesystem::path SeriesTarget::FileName(int number, const char* extension) const
{
    char digits[16];
    // Two digits are a minimum: 7 gives 07 and 100 stays 100. The buffer has room for any int.
    std::snprintf(digits, sizeof digits, "%02d", number);
    return folder / (base + "_" + digits + extension);
}

std::optional<SeriesTarget> MakeSeriesTarget(const std::string& utf8Path)
{
    const std::filesystem::path path(utf8Path);
    if (!path.has_filename() || path.stem().empty()) {
        return std::nullopt;
    }
    SeriesTarget target;
    target.base = path.stem().string();
    // For out/run.csv the base is run and the folder out/run, so the first CSV file is
    // out/run/run_01.csv. Only the last extension is dropped: a.b.csv gives a.b.
    target.folder = path.parent_path() / path.stem();
    return target;
}

std::vector<TextExportAxis> DescribeXAxes(CMyView& view)
{
    std::vector<TextExportAxis> out;
    for (const auto& axis : view.XAxes()) {
        out.push_back(Describe(*axis));
    }
    return out;
}

std::vector<TextExportAxis> DescribeYAxes(CMyView& view)
{
    std::vector<TextExportAxis> out;
    for (const auto& axis : view.YAxes()) {
        out.push_back(Describe(*axis));
    }
    return out;
}

void SetWaveFileHandler(WaveFileHandler handler)
{
    std::lock_guard lock(g_waveFileMutex);
    // A request that is already running keeps the copy of the handler it took.
    g_waveFileHandler = std::move(handler);
}

void SetExportReplayTimeout(std::chrono::milliseconds timeout) { g_replayTimeoutMs.store(timeout.count()); }

int RunViewFileRequest(CMyView& view, const FileRequest& request, const std::atomic<bool>& cancel, bool* ok)
{
    bool result = false;
    switch (request.kind) {
    case FILE_REQ_CSV:
    case FILE_REQ_TXT:
    case FILE_REQ_BMP:
        result = RunSeries(view, request, cancel);
        break;
    case FILE_REQ_PDF:
        result = ExportPdf(view, request);
        break;
    case FILE_REQ_PREVIEW:
        result = QtKit::PreviewImages({ComposedPicture(view)}, GetResourceConfig().GetPromptText(kTextPrintPreviewTitle));
        if (!result) {
            ReportPrintFailure(view);
        }
        break;
    case FILE_REQ_PRINT: {
        const QtKit::PrintOutcome outcome = QtKit::PrintImagesWithDialog({ComposedPicture(view)}, L"Tessaryn");
        result = outcome == QtKit::PrintOutcome::Printed;
        // Any other outcome that is not Printed gives a false result without a message box.
        if (outcome == QtKit::PrintOutcome::Failed) {
            ReportPrintFailure(view);
        }
        break;
    }
    case FILE_REQ_COPY_TEXT:
        result = CopyText(view);
        break;
    case FILE_REQ_COPY_BITMAP: {
        const QImage image = WindowPixels(view);
        // With a null image the clipboard is left as it was and the result stays false.
        if (!image.isNull()) {
            QtKit::SetClipboardImage(image);
            result = true;
        }
        break;
    }
    case FILE_REQ_WAVE_FILE: {
        WaveFileHandler handler;
        {
            // The handler is copied under the lock and called outside it, so a long load or save
            // does not block SetWaveFileHandler. An empty handler makes the result false.
            std::lock_guard lock(g_waveFileMutex);
            handler = g_waveFileHandler;
        }
        result = handler && handler(view, request);
        if (result) {
            LOG(INFO) << "Wave file " << (request.load ? "loaded from " : "saved to ") << request.path;
        } else {
            LOG(WARNING) << "Wave file could not be " << (request.load ? "loaded from " : "saved to ") << request.path;
        }
        break;
    }
    default:
        if (ok) {
            *ok = false;
        }
        return -1;
    }
    if (ok) {
        *ok = result;
    }
    return 0;
}

void InstallViewExports()
{
    // One handler serves both slots. It passes no ok pointer, so its caller learns only whether
    // the kind was known; success or failure shows through messages and the log.
    auto handler = [](CMyView& view, const FileRequest& request, const std::atomic<bool>& cancel) {
        return RunViewFileRequest(view, request, cancel);
    };
    CMyView::SetFileRequestHandler(handler);
    CMyView::SetGuiFileRequestHandler(handler);
}

void CancelViewExports(const CMyView& view)
{
    // Held while the flags are set: CancelRegistration's destructor needs the same mutex, so no
    // flag can go out of scope in the middle of the loop. A view with no running series has an
    // empty range.
    std::lock_guard lock(g_cancelMutex);
    auto [first, last] = g_cancelFlags.equal_range(&view);
    for (auto it = first; it != last; ++it) {
        it->second->store(true);
    }
}

} // namespace Tessaryn::UI
