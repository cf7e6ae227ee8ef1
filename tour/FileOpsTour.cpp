#include "tour/FileOpsTour.h"

#include "mainwindow/FileOpDialog.h"

#include <atomic>
#include <memory>
#include <thread>

namespace Tessaryn {

namespace {

using QtKit::TourContext;

// The file progress dialog over the main window, brought into a state by `drive` before it
// runs; a wave-file request works until the tour has grabbed it.
QtKit::TourEntry FileOpEntry(std::string name, FileRequest request, std::function<void(FileOpDialog&)> drive)
{
    // Held by shared pointer because the lambdas below use it long after this function has
    // returned.
    auto release = std::make_shared<std::atomic<bool>>(false);
    QtKit::TourEntry entry;
    entry.name = std::move(name);
    entry.grabMainWindow = false;
    entry.prepare = [request, drive, release](TourContext& context) {
        // An earlier run leaves the flag set, and the wave-file request would then finish at once.
        release->store(false);
        FileOpServices services;
        services.hasView = [](int) { return true; };
        services.sendRequest = [](const FileRequest&) {};
        services.waveFile = [release](const FileRequest&, FileError&) {
            while (!release->load())
                std::this_thread::yield();
            return true;
        };
        FileOpDialog dialog(std::move(services));
        dialog.Create(context.MainWindow().GetHWND(), L"", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        dialog.SetRequest(request);
        // The loading entry passes an empty function and relies on its request alone for its
        // state.
        if (drive)
            drive(dialog);
        dialog.CenterWindow();
        dialog.ShowModal();
        return true;
    };
    entry.answer = [release](Kit::CWindowWnd& dialog, int) {
        // The flag goes up before Close, so a wave-file request still waiting on it can return.
        release->store(true);
        dialog.Close(Kit::IDCANCEL);
    };
    return entry;
}

FileRequest Request(int kind, const char* path, bool load = false)
{
    FileRequest request;
    request.kind = kind;
    request.path = path;
    request.load = load ? 1 : 0;
    return request;
}

}  // namespace

void AddFileOpTourEntries(QtKit::ScreenshotTour& tour)
{
    tour.Add(FileOpEntry("file-progress-loading",
                         Request(FILE_REQ_WAVE_FILE, "/home/user/Messungen/2024-3-5-9-7-3.TQData", true), {}));
    tour.Add(FileOpEntry("file-progress-export-42", Request(FILE_REQ_CSV, "/home/user/Messungen/Motor Ω-Test.csv"),
                         [](FileOpDialog& d) {
                             // The start comes first, then the progress: 42 of 100.
                             d.SendMessage(WM_SAVE_STARTED, 0, 0);
                             d.SendMessage(WM_SAVE_PROGRESS, 42, 100);
                         }));
    tour.Add(FileOpEntry("file-progress-finished", Request(FILE_REQ_TXT, "/home/user/Messungen/run1.txt"),
                         [](FileOpDialog& d) {
                             d.SendMessage(WM_SAVE_STARTED, 0, 0);
                             d.SendMessage(WM_SAVE_DONE, 1, 1);
                         }));
    tour.Add(FileOpEntry("file-progress-path-error", Request(FILE_REQ_BMP, "/read-only/run1.BMP"),
                         [](FileOpDialog& d) { d.SendMessage(WM_SAVE_PATH_ERROR, 0, 0); }));
}

}  // namespace Tessaryn
