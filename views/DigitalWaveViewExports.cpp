// The logic view's exports: one text or CSV file of the current record (sample times and the
// levels of channels A-D) inside a folder named after the file, the picture on screen as an
// image file, and the record as clipboard text. Every file is written to a temporary beside
// its name and renamed when complete, so a failed or cancelled export leaves nothing under the
// name and an older file intact.
#include "views/DigitalWaveView.h"

#include "core/TextFormat.h"
#include "platform/kit/MessageDispatcher.h"
#include "platform/qt/AppShell.h"
#include "platform/qt/RasterCanvas.h"
#include "views/ViewExports.h"

#include <glog/logging.h>

#include <filesystem>
#include <system_error>

namespace Tessaryn::UI {

void CDigitalWaveView::Notify(const FileRequest& request, Kit::UINT message, Kit::WPARAM wParam, Kit::LPARAM lParam)
{
    if (request.progressWindow != nullptr) {
        Kit::SendMessage(static_cast<Kit::HWND>(request.progressWindow), message, wParam, lParam);
    }
}

LogicTable CDigitalWaveView::MakeLogicTable()
{
    LogicTable table;
    table.levels = store_.GetLevelStrings();
    std::lock_guard lock(viewLock_);
    table.timeUnit = xAxes_.empty() ? std::wstring(L"ms") : xAxes_.front()->unit;
    for (const auto& axis : yAxes_) {
        table.yChannelIds.push_back(axis->sourceId);
    }
    table.sampleLimit = options_.sampleLimit;
    table.sampleRateIndex = options_.sampleRateIndex;
    return table;
}

bool CDigitalWaveView::ExportText(const FileRequest& request, const std::atomic<bool>& cancel)
{
    exportCancel_.store(false);
    Notify(request, WM_SAVE_STARTED, reinterpret_cast<Kit::WPARAM>(GetHWND()), 0);
    // The file goes into a folder named after it: "run1.txt" into "run1/run1.txt".
    const std::optional<SeriesTarget> target = MakeSeriesTarget(request.path);
    std::error_code ec;
    const bool known = request.kind == FILE_REQ_CSV || request.kind == FILE_REQ_TXT;
    if (!known || !target || (!std::filesystem::create_directory(target->folder, ec) && ec) ||
        !std::filesystem::is_directory(target->folder, ec)) {
        LOG(WARNING) << "Logic export: no folder for " << request.path;
        Notify(request, WM_SAVE_PATH_ERROR, 0, 0);
        return false;
    }
    const std::filesystem::path file = target->folder / std::filesystem::path(request.path).filename();
    const LogicTable table = MakeLogicTable();
    bool cancelled = false;
    const bool written = WriteLogicTable(
        file, request.kind == FILE_REQ_CSV ? TextFileFormat::Csv : TextFileFormat::Txt, table,
        [&](int64_t done, int64_t total) {
            Notify(request, WM_SAVE_PROGRESS, static_cast<Kit::WPARAM>(done), static_cast<Kit::LPARAM>(total));
            cancelled = exportCancel_.load() || cancel.load();
            return !cancelled;
        });
    if (cancelled) {
        Notify(request, WM_SAVE_STOPPED, 0, 0);
        return false;
    }
    if (!written) {
        LOG(WARNING) << "Logic export could not write " << file.string();
        Notify(request, WM_SAVE_PATH_ERROR, 0, 0);
        return false;
    }
    Notify(request, WM_SAVE_DONE, 1, 1);
    return true;
}

bool CDigitalWaveView::ExportBitmap(const FileRequest& request, const std::atomic<bool>& cancel)
{
    exportCancel_.store(false);
    Notify(request, WM_SAVE_STARTED, reinterpret_cast<Kit::WPARAM>(GetHWND()), 0);
    QImage picture;
    {
        std::lock_guard lock(viewLock_);
        if (composed_.IsNull()) {
            Redraw();
        }
        picture = QtKit::ToQImage(composed_);
    }
    if (exportCancel_.load() || cancel.load()) {
        // Nothing was written: an older file stays as it was.
        Notify(request, WM_SAVE_STOPPED, 0, 0);
        return false;
    }
    if (!QtKit::SaveImageByExtension(request.path, picture)) {
        LOG(WARNING) << "Logic export could not write " << request.path;
        Notify(request, WM_SAVE_PATH_ERROR, 0, 0);
        return false;
    }
    Notify(request, WM_SAVE_DONE, 1, 1);
    return true;
}

bool CDigitalWaveView::CopyTextToClipboard()
{
    const std::string text = LogicClipboardText(MakeLogicTable());
    QtKit::SetClipboardText(AnsiToWide(text));
    return true;
}

} // namespace Tessaryn::UI
