// The file progress dialog on the kit without a display: an export reported by a stand-in
// view thread with the WM_SAVE_* messages, cancelling at each stage, and the wave-file load
// and save on the dialog's own worker.
#include "core/ResourceConfig.h"
#include "mainwindow/FileOpDialog.h"
#include "platform/kit/MessageDispatcher.h"
#include "tests/support/PumpMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Tessaryn {
namespace {

using namespace std::chrono_literals;

using Tessaryn::Testing::PumpUntil;

// Plays both partners of FileOpDialog, the services it calls and the view that reports to it.
// FileOp::Start supplies recording lambdas as services and hands over a request; an export then
// goes to sendRequest, while a wave file runs in the waveFile service on the dialog's worker.
// Report acts as the view's thread and sends the WM_SAVE_* messages, and a cancel travels back to
// StandInView. The test thread owns the windows, so it waits with PumpUntil, which keeps messages
// moving, and the values shared between threads are atomic or read only after an atomic or the
// dialog's end has announced them.
const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

// The exporting view's window: a cancel from the dialog sets its flag, as a view's does.
class StandInView : public Kit::CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"StandInView"; }
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM w, Kit::LPARAM l) override
    {
        // The count goes up before the flag, so an exporter thread that has seen the flag can rely
        // on the cancel being counted.
        if (msg == WM_SAVE_CANCELLED) {
            ++cancels;
            cancel = true;
            return 0;
        }
        return CWindowWnd::HandleMessage(msg, w, l);
    }
    std::atomic<int> cancels{0};
    std::atomic<bool> cancel{false};
};

// Holds one dialog, one exporting thread and the gate that blocks wave-file work. Start may be
// called again within a test once the previous dialog has been reset.
class FileOp : public ::testing::Test {
protected:
    void SetUp() override { view.Create(nullptr, L"", 0, 0); }
    void TearDown() override
    {
        // The gate opens first: a worker still spinning in waveFile would otherwise keep the join
        // in the next step waiting for ever.
        gate = true;
        dialog.reset();  // joins the dialog's threads with its window gone
        // Releases an exporter that is still waiting for a cancel which will not come. It is
        // joined before the view is destroyed, because its messages carry the view's handle.
        stopExporter = true;
        if (exporter.joinable())
            exporter.join();
        view.DestroyWindow();
        // The fault switch is static and would carry over into the next test.
        FileOpDialog::SetAnimationStartFault(false);
    }

    // Starts a request of the kind; exports go to `sent` (the hub's part), the view is there
    // unless told otherwise.
    void Start(int kind, const std::string& path, bool load = false, bool viewThere = true)
    {
        FileOpServices services;
        // Only id 3 counts as a view, the same id the request below carries.
        services.hasView = [viewThere](int id) { return viewThere && id == 3; };
        // The request is stored before the counter is raised, so a test that has seen requests ==
        // 1 may read sent.
        services.sendRequest = [this](const FileRequest& r) {
            sent = r;
            ++requests;
        };
        services.waveFile = [this](const FileRequest& r, FileError& error) {
            // Counted before the wait at the gate, so a test can tell that the work has begun
            // while it is still held up.
            waveCalls++;
            while (!gate)
                std::this_thread::yield();
            waveLoad = r.load != 0;
            wavePath = r.path;
            // The error is filled in only on failure; the failure test expects its kind and both
            // numbers to show up in the dialog's text.
            if (!waveOk)
                error = FileError{FileErrorKind::Damaged, 5, 77, "test"};
            return waveOk.load();
        };
        services.restoreLayout = [this] { ++restores; };
        dialog = std::make_unique<FileOpDialog>(std::move(services));
        ASSERT_TRUE(dialog->Create(nullptr, L"", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE));
        ASSERT_TRUE(dialog->IsLayoutLoaded());
        FileRequest request;
        request.kind = kind;
        request.path = path;
        request.load = load ? 1 : 0;
        request.viewId = 3;
        // Comes last because it sets the operation going; window, layout and services have to be
        // ready by then.
        dialog->SetRequest(request);
    }
    Kit::HWND Dialog() const { return dialog->GetHWND(); }
    // A view thread: sends the messages in order, then (when asked) waits for the cancel and
    // confirms it.
    void Report(std::vector<std::tuple<Kit::UINT, Kit::WPARAM, Kit::LPARAM>> messages, bool confirmCancel = false)
    {
        // Taken on the test thread, so the exporter works with a plain handle and does not touch
        // the dialog pointer, which a test may reset meanwhile.
        const Kit::HWND to = Dialog();
        // Cleared before the thread starts; a true left from an earlier Report would end the next
        // wait too soon.
        reported = false;
        // Assigning to a std::thread that is still joinable terminates the program, so a test
        // joins the exporter before it calls Report a second time.
        exporter = std::thread([this, to, messages, confirmCancel] {
            // For WM_SAVE_STARTED the WPARAM from the list is replaced by the view's handle, which
            // is how the dialog learns where to send a cancel.
            for (auto [m, w, l] : messages)
                Kit::SendMessage(to, m, m == WM_SAVE_STARTED ? reinterpret_cast<Kit::WPARAM>(view.GetHWND()) : w, l);
            if (confirmCancel) {
                // The second condition lets TearDown end the wait when a test fails before its
                // cancel arrives.
                while (!view.cancel && !stopExporter)
                    std::this_thread::yield();
                Kit::SendMessage(to, WM_SAVE_CANCELLED, 0, 0);
            }
            // Set after the confirmation too, so with confirmCancel it stays false until the
            // cancel has been answered.
            reported = true;
        });
    }
    std::wstring TextOf(const wchar_t* name) { return dialog->FindControl(name)->GetText(); }
    int Bar() { return dialog->FindControlAs<Kit::CProgressUI>(L"flashFileProgress")->GetValue(); }
    bool Shown(const wchar_t* name) { return dialog->FindControl(name)->IsVisible(); }
    bool Click() { return dialog->ClickControl(L"btnCancel"); }

    StandInView view;
    std::unique_ptr<FileOpDialog> dialog;
    std::thread exporter;
    std::atomic<bool> reported{false};
    std::atomic<bool> stopExporter{false};
    FileRequest sent;
    std::atomic<int> requests{0};
    std::atomic<int> waveCalls{0};
    std::atomic<bool> waveOk{true};
    std::atomic<bool> gate{true};  // the wave file's work ends when it opens
    std::atomic<bool> waveLoad{false};
    std::string wavePath;
    int restores = 0;
};

// The bar value is done * 1000 / total, cut off and limited to 1000: 3 of 7 gives 428, 9 of 7
// gives 1000. A total of zero or less counts as full. One short of 2^40 must still give 999, which
// needs 64-bit arithmetic.
TEST(FileOpValues, BarAndPathLabel)
{
    struct Bar {
        long long done, total;
        int value;
    };
    for (const Bar& b : {Bar{3, 7, 428}, Bar{0, 7, 0}, Bar{7, 7, 1000}, Bar{9, 7, 1000}, Bar{5, 0, 1000},
                         Bar{1, -1, 1000}, Bar{(1LL << 40) - 1, 1LL << 40, 999}})
        EXPECT_EQ(ExportBarValue(b.done, b.total), b.value) << b.done << " of " << b.total;

    // The label is the part after the last '/', without its extension except for wave files. The
    // dot in the directory a.b must not cut anything off, and UTF-8 names must come out as proper
    // wide text.
    struct Label {
        const char* path;
        int kind;
        const wchar_t* label;
    };
    for (const Label& l : {Label{"/data/runs/run1.csv", FILE_REQ_CSV, L"run1"},
                           Label{"/data/runs/run1.TQData", FILE_REQ_WAVE_FILE, L"run1.TQData"},
                           Label{"/data/a.b/run", FILE_REQ_BMP, L"run"},
                           Label{"/data/x\\y.txt", FILE_REQ_TXT, L"x\\y"},  // only '/' separates
                           Label{"/data/Ωmega €/größe 测试.pdf", FILE_REQ_PDF, L"größe 测试"}})
        EXPECT_EQ(FileOpPathLabel(l.path, l.kind), l.label) << l.path;
}

TEST_F(FileOp, ExportProgressDoneAndTheTitle)
{
    Start(FILE_REQ_CSV, "/data/runs/run1.csv");
    EXPECT_EQ(TextOf(L"LabelTitle"), Text(1324));
    EXPECT_EQ(TextOf(L"LabFileOpInfo"), Text(kTextSaving));
    EXPECT_EQ(TextOf(L"LabFilePath"), L"run1");
    EXPECT_EQ(TextOf(L"btnCancel"), Text(kTextCancelButton));
    EXPECT_FALSE(Shown(L"flashFileProgress")) << "the bar waits for the view";
    ASSERT_TRUE(PumpUntil([&] { return requests == 1; }));
    // Start leaves this field unset, so the dialog itself has put in its handle, where the view is
    // to send its progress.
    EXPECT_EQ(sent.progressWindow, Dialog());
    EXPECT_EQ(sent.path, "/data/runs/run1.csv");

    Report({{WM_SAVE_STARTED, 0, 0}, {WM_SAVE_PROGRESS, 3, 7}});
    ASSERT_TRUE(PumpUntil([&] { return reported.load(); }));
    EXPECT_TRUE(Shown(L"flashFileProgress"));
    EXPECT_EQ(Bar(), 428);
    EXPECT_FALSE(dialog->Succeeded());
    // The second Report needs the thread object free again.
    exporter.join();

    // A done without the last progress ends at 1000.
    Report({{WM_SAVE_DONE, 1, 1}});
    ASSERT_TRUE(PumpUntil([&] { return reported.load(); }));
    EXPECT_EQ(Bar(), 1000);
    EXPECT_TRUE(dialog->Succeeded());
    EXPECT_EQ(TextOf(L"LabFileOpInfo"), Text(kTextDone));
    EXPECT_EQ(TextOf(L"btnCancel"), Text(kTextCloseButton));
    EXPECT_TRUE(Click());
    EXPECT_TRUE(dialog->IsClosed());
    // The button now means close, so pressing it must not send the view a cancel.
    EXPECT_EQ(view.cancels, 0);
}

// 0 of 0 gives a bar of 1000, and a full bar ends the export as a success even without
// WM_SAVE_DONE.
TEST_F(FileOp, ProgressWithATotalOfZeroIsDone)
{
    Start(FILE_REQ_BMP, "/data/p.BMP");
    EXPECT_EQ(TextOf(L"LabelTitle"), Text(1327));
    Report({{WM_SAVE_STARTED, 0, 0}, {WM_SAVE_PROGRESS, 0, 0}});
    ASSERT_TRUE(PumpUntil([&] { return reported.load(); }));
    EXPECT_EQ(Bar(), 1000);
    EXPECT_TRUE(dialog->Succeeded());
}

TEST_F(FileOp, PathErrorShowsTheFailureAndTheButtonCloses)
{
    Start(FILE_REQ_TXT, "/nowhere/t.txt");
    // The error arrives without a WM_SAVE_STARTED, so the dialog has no view to cancel and the
    // button can close at once.
    Report({{WM_SAVE_PATH_ERROR, 0, 0}});
    ASSERT_TRUE(PumpUntil([&] { return reported.load(); }));
    EXPECT_TRUE(dialog->PathError());
    EXPECT_EQ(TextOf(L"LabFileOpInfo"), Text(kTextSaveFailed));
    EXPECT_EQ(TextOf(L"LabFilePath"), L"");
    EXPECT_EQ(TextOf(L"btnCancel"), Text(kTextCloseButton));
    EXPECT_TRUE(Click());
    EXPECT_TRUE(dialog->IsClosed());
    EXPECT_EQ(view.cancels, 0) << "nothing runs that could be cancelled";
}

TEST_F(FileOp, CancelDuringASeriesClosesOnlyOnTheViewsConfirmation)
{
    Start(FILE_REQ_CSV, "/data/s.csv");
    Report({{WM_SAVE_STARTED, 0, 0}, {WM_SAVE_PROGRESS, 1, 4}}, /*confirmCancel=*/true);
    // Waits for the bar, 1 * 1000 / 4 = 250, and not for reported, which stays false until the
    // cancel below is confirmed.
    ASSERT_TRUE(PumpUntil([&] { return Bar() == 250; }));
    EXPECT_TRUE(Click());
    // The press reaches the view before ClickControl returns; closing is left to the message the
    // exporter sends back.
    EXPECT_EQ(view.cancels, 1);
    EXPECT_FALSE(dialog->IsClosed()) << "open until the view confirms";
    EXPECT_FALSE(Click()) << "the button is disabled after the first press";
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsClosed(); }));
    EXPECT_EQ(dialog->GetResult(), Kit::IDCANCEL);
    EXPECT_EQ(view.cancels, 1);
}

// Until WM_SAVE_STARTED brings the view's handle there is nobody to send the cancel to. The dialog
// has to remember it, stay open and pass it on once when the view reports.
TEST_F(FileOp, CancelBeforeTheViewStartedReachesItWhenItDoes)
{
    Start(FILE_REQ_CSV, "/data/early.csv");
    ASSERT_TRUE(PumpUntil([&] { return requests == 1; }));
    EXPECT_TRUE(Click());
    EXPECT_EQ(view.cancels, 0);
    EXPECT_FALSE(dialog->IsClosed());
    Report({{WM_SAVE_STARTED, 0, 0}}, /*confirmCancel=*/true);
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsClosed(); }));
    EXPECT_EQ(view.cancels, 1);
}

TEST_F(FileOp, ACancelAnsweredByTheEndOfTheExportCloses)
{
    Start(FILE_REQ_TXT, "/data/race.txt");
    Report({{WM_SAVE_STARTED, 0, 0}});
    ASSERT_TRUE(PumpUntil([&] { return reported.load(); }));
    exporter.join();
    // The dialog now waits for an answer, but this exporter has gone and will send no
    // confirmation.
    EXPECT_TRUE(Click());
    // The view had already finished: its done answers the cancel.
    Report({{WM_SAVE_DONE, 1, 1}});
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsClosed(); }));
}

TEST_F(FileOp, ARequestNoViewTakesEndsAtOnce)
{
    // hasView answers false, so the request is not sent and the dialog shows the failure straight
    // away instead of waiting for a view.
    Start(FILE_REQ_CSV, "/data/none.csv", false, /*viewThere=*/false);
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(TextOf(L"LabFileOpInfo"), Text(kTextSaveFailed));
    EXPECT_EQ(TextOf(L"btnCancel"), Text(kTextCloseButton));
    EXPECT_TRUE(Click());
    EXPECT_TRUE(dialog->IsClosed());
}

TEST_F(FileOp, PdfKeepsTheLayoutTitleAndCancelClosesWhileTheViewStillReports)
{
    // For a PDF the dialog closes on the press itself without waiting for a confirmation, unlike
    // the other exports here.
    Start(FILE_REQ_PDF, "/data/v.pdf");
    const std::wstring title = TextOf(L"LabelTitle");
    EXPECT_FALSE(title.empty());
    ASSERT_TRUE(PumpUntil([&] { return requests == 1; }));
    EXPECT_TRUE(Click());
    EXPECT_TRUE(dialog->IsClosed());
    EXPECT_EQ(TextOf(L"LabelTitle"), title);
    // The handle is kept on its own because the dialog object is destroyed before it is used
    // again.
    const Kit::HWND gone = Dialog();
    // The wait is limited to two seconds and its result is not checked; the reset that follows
    // removes the window in either case.
    PumpUntil([&] { return !Kit::IsWindow(gone); }, 2s);
    dialog.reset();
    // The export ends later and reports to a window that has gone.
    EXPECT_EQ(Kit::SendMessage(gone, WM_SAVE_DONE, 1, 1), 0);
}

TEST_F(FileOp, WaveFileLoadHidesTheButtonUntilTheEndAndRestoresOnClose)
{
    // Closed before Start, since the worker may enter waveFile as soon as the request is set.
    gate = false;
    Start(FILE_REQ_WAVE_FILE, "/data/Ωmega/run1.TQData", /*load=*/true);
    EXPECT_EQ(TextOf(L"LabelTitle"), Text(1311));
    EXPECT_EQ(TextOf(L"LabFilePath"), L"run1.TQData");
    EXPECT_EQ(TextOf(L"LabFileOpInfo"), Text(kTextLoading));
    ASSERT_TRUE(PumpUntil([&] { return waveCalls == 1; }));
    EXPECT_FALSE(Shown(L"btnCancel")) << "a load cannot be cancelled";
    EXPECT_TRUE(PumpUntil([&] { return Shown(L"flashFileProgress"); })) << "the activity bar runs meanwhile";
    // The return value does not matter here; what counts is that the press leaves the dialog open.
    Click();
    EXPECT_FALSE(dialog->IsClosed());
    gate = true;
    ASSERT_TRUE(PumpUntil([&] { return dialog->Finished(); }));
    // A plain string written by the worker, so it is read only once Finished has been seen.
    EXPECT_EQ(wavePath, "/data/Ωmega/run1.TQData") << "the UTF-8 path reaches the file code unchanged";
    EXPECT_TRUE(waveLoad);
    EXPECT_TRUE(Shown(L"btnCancel"));
    EXPECT_EQ(TextOf(L"LabFileOpInfo"), Text(kTextLoaded));
    EXPECT_EQ(TextOf(L"btnCancel"), Text(kTextCloseButton));
    EXPECT_TRUE(Click());
    EXPECT_TRUE(dialog->IsClosed());
    // The layout is rebuilt once, after a load that succeeded.
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(requests, 0);
}

TEST_F(FileOp, WaveFileFailuresAndAnAnimationThatCannotStart)
{
    struct Case {
        bool load;
        bool animationFault;
        int title;
        int text;
    };
    // The first case is a load that fails with the animation running, the second a save that fails
    // when the animation cannot start. In both the worker's result must still end the operation.
    for (const Case& c : {Case{true, false, 1311, kTextLoadFailed}, Case{false, true, 1312, kTextSaveFailed}}) {
        // Set before Start, because the animation is started while the request runs.
        FileOpDialog::SetAnimationStartFault(c.animationFault);
        waveOk = false;
        Start(FILE_REQ_WAVE_FILE, "/data/bad.TQData", c.load);
        ASSERT_TRUE(PumpUntil([&] { return dialog->Finished(); })) << "the end comes without the animation too";
        EXPECT_EQ(TextOf(L"LabelTitle"), Text(c.title));
        const std::wstring info = TextOf(L"LabFileOpInfo");
        // rfind from position 0 finds the text only at the very start, so 0 means that info begins
        // with it.
        EXPECT_EQ(info.rfind(Text(c.text), 0), 0u) << "state text first";
        // The service set "test" as the last field and this error leaves it empty, so only the
        // text made from the kind and the numbers 5 and 77 has to appear.
        EXPECT_NE(info.find(FileErrorText(FileError{FileErrorKind::Damaged, 5, 77, ""})), std::wstring::npos)
            << "then why";
        EXPECT_TRUE(Click());
        EXPECT_TRUE(dialog->IsClosed());
        EXPECT_EQ(restores, 0) << "a failed load rebuilds nothing";
        // Ends this dialog and joins its threads before the next pass changes the fault switch.
        dialog.reset();
    }
}

}  // namespace
}  // namespace Tessaryn
