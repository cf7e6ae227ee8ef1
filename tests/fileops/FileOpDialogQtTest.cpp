// The file progress dialog on real widgets (offscreen): what its worker and animation threads
// set reaches the widgets.
#include "core/ResourceConfig.h"
#include "mainwindow/FileOpDialog.h"
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/QtKitBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace Tessaryn {
namespace {

// Runs this thread's event loop in slices of up to 5 ms until the predicate holds or ten seconds
// have passed. Changes made by the dialog's other threads need a running event loop here to show
// in the widgets, so sleeping instead would not do. The last check after the loop counts a
// condition that came true just at the deadline.
bool ProcessUntil(const std::function<bool()>& pred)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pred())
            return true;
    }
    return pred();
}

// Searches the whole widget tree for a label with exactly this text. isVisibleTo(top) asks whether
// the label would show if top did, so a label hidden by itself or by a parent below top does not
// count.
bool LabelShows(QWidget* top, const std::wstring& text)
{
    for (QLabel* label : top->findChildren<QLabel*>())
        if (label->text() == QString::fromStdWString(text) && label->isVisibleTo(top))
            return true;
    return false;
}

TEST(FileOpDialogQt, TheWorkersBarAndTextsReachTheWidgets)
{
    auto& backend = QtKit::QtKitBackend::Install();
    Kit::IWindowBackend* previous = Kit::GetWindowBackend();
    Kit::SetWindowBackend(&backend);
    Kit::SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
    {
        // Declared before the dialog, and so destroyed after it, because the service below reads
        // it by reference from the worker thread.
        std::atomic<bool> release{false};
        FileOpServices services;
        // Holds the load open until the test sets release, so the loading state can be looked at
        // without racing a load that ends at once.
        services.waveFile = [&](const FileRequest&, FileError&) {
            while (!release)
                std::this_thread::yield();
            return true;
        };
        FileOpDialog dialog(std::move(services));
        ASSERT_TRUE(dialog.Create(nullptr, L"", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE));
        QWidget* top = QtKit::QtKitBackend::WidgetOf(dialog);
        ASSERT_NE(top, nullptr);
        top->show();
        FileRequest request;
        request.kind = FILE_REQ_WAVE_FILE;
        request.load = 1;
        request.path = "/data/run1.TQData";
        dialog.SetRequest(request);
        QProgressBar* bar = top->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(ProcessUntil([&] { return bar->isVisibleTo(top) && bar->maximum() == 100; }))
            << "the animation thread's bar";
        EXPECT_TRUE(LabelShows(top, GetResourceConfig().GetPromptText(kTextLoading)));
        // Just the last part of the path is shown: "/data/run1.TQData" gives "run1.TQData".
        EXPECT_TRUE(LabelShows(top, L"run1.TQData"));
        release = true;
        EXPECT_TRUE(ProcessUntil([&] { return LabelShows(top, GetResourceConfig().GetPromptText(kTextLoaded)); }));
        // The loaded text, the hidden bar and the close button are each waited for separately, as
        // they need not arrive in the same pass of the event loop.
        EXPECT_TRUE(ProcessUntil([&] { return !bar->isVisibleTo(top); }));
        QPushButton* button = top->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(ProcessUntil([&] {
            return button->isVisibleTo(top) && button->text() == QString::fromStdWString(GetResourceConfig().GetPromptText(kTextCloseButton));
        }));
        // Events posted by the close run while the dialog still exists; the call after the block
        // runs what its destruction leaves behind, before the backend is put back.
        dialog.Close(Kit::IDCANCEL);
        QApplication::processEvents();
    }
    QApplication::processEvents();
    Kit::SetWindowBackend(previous);
}

// The box that says a file was opened, saved or exported has one button, reading "OK": Enter
// takes it and closes the box, as Escape does.
TEST(FileOpDialogQt, EnterOrEscapeClosesTheDoneBox)
{
    auto& backend = QtKit::QtKitBackend::Install();
    Kit::IWindowBackend* previous = Kit::GetWindowBackend();
    Kit::SetWindowBackend(&backend);
    // ShowModal below needs a runner with a real Qt loop; the one replaced is kept and restored at
    // the end.
    auto previousRunner = Kit::SetDialogRunner(std::make_shared<QtKit::QtDialogRunner>());
    Kit::SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
    struct Case {
        int kind;
        bool load;
        Qt::Key key;
    };
    for (const Case c : {Case{FILE_REQ_WAVE_FILE, true, Qt::Key_Return}, Case{FILE_REQ_WAVE_FILE, false, Qt::Key_Return},
                         Case{FILE_REQ_CSV, false, Qt::Key_Return}, Case{FILE_REQ_CSV, false, Qt::Key_Escape}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.load ? " load" : "") << " key " << c.key);
        FileOpServices services;
        services.waveFile = [](const FileRequest&, FileError&) { return true; };
        services.hasView = [](int) { return true; };
        services.restoreLayout = [] {};
        // The view's export, on the dialog's worker: done at once.
        services.sendRequest = [](const FileRequest& r) { Kit::SendMessage(static_cast<Kit::HWND>(r.progressWindow), WM_SAVE_DONE, 1, 1); };
        FileOpDialog dialog(std::move(services));
        ASSERT_TRUE(dialog.Create(nullptr, L"", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE));
        FileRequest request;
        request.kind = c.kind;
        request.load = c.load ? 1 : 0;
        request.path = c.kind == FILE_REQ_CSV ? "/data/run1.csv" : "/data/run1.TQData";
        dialog.SetRequest(request);
        bool closedByKey = false;
        // Polls from inside the modal loop, rearming itself every 5 ms until the request has
        // succeeded and btnCancel carries the closing text. A key pressed earlier would meet the
        // same button in its earlier role. It captures itself by reference, so it must outlive
        // ShowModal.
        std::function<void()> pressWhenDone = [&] {
            Kit::CControlUI* button = dialog.FindControl(L"btnCancel");
            if (!dialog.Succeeded() || !button->IsVisible() || button->GetText() != GetResourceConfig().GetPromptText(kTextCloseButton)) {
                QTimer::singleShot(5, pressWhenDone);
                return;
            }
            // The key goes to the window and not to the button, so the window's own key handling
            // is what is tested.
            QTest::keyClick(QtKit::QtKitBackend::WidgetOf(dialog), c.key);
            closedByKey = dialog.IsClosed();
            // Ends the modal loop when the key did not, so the test fails instead of hanging.
            // IDCLOSE also differs from the IDCANCEL expected below.
            if (!closedByKey)
                dialog.Close(Kit::IDCLOSE);
        };
        // Queued beforehand, because ShowModal does not return until the box is closed.
        QTimer::singleShot(0, pressWhenDone);
        EXPECT_EQ(dialog.ShowModal(), Kit::IDCANCEL);
        EXPECT_TRUE(closedByKey);
    }
    QApplication::processEvents();
    Kit::SetDialogRunner(previousRunner);
    Kit::SetWindowBackend(previous);
}

}  // namespace
}  // namespace Tessaryn
