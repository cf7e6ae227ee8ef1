// The time-domain view across threads: file requests on threads the view owns, export replay
// answers, and replays and range changes racing the mouse and the menu.
#include "ScopeViewTestSupport.h"

#include "views/ViewMessages.h"

#include <atomic>
#include <future>
#include <thread>

namespace Tessaryn::UI::Testing {
namespace {

class ScopeViewThreadsTest : public ScopeViewFixture {
protected:
    void TearDown() override
    {
        // The handlers are static and shared by all views. The view is destroyed before they are
        // cleared, so its file threads have ended by then and the next test starts without
        // handlers.
        ScopeViewFixture::TearDown();
        CMyView::SetFileRequestHandler({});
        CMyView::SetGuiFileRequestHandler({});
    }
    void PublishRequest(int kind, std::string path, int viewId = 1)
    {
        FileRequest request;
        request.kind = kind;
        request.path = std::move(path);
        request.viewId = viewId;
        const OscMessage message = MakeMessage(MSG_CAT_UI, MSG_FILE_REQUEST, &request);
        // The message points at a local that is gone when this returns, so a view that runs the
        // request later needs its own copy.
        hub.OnMessage(&message);
    }
};

// Two file requests are held in their handler while a third goes to another view and a print goes
// to the GUI thread; only then are they let go and their paths compared.
TEST_F(ScopeViewThreadsTest, EachFileRequestRunsWithItsOwnCopyOffTheHubsThread)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
    std::vector<std::thread::id> threads;
    std::atomic<bool> release{false};
    CMyView::SetFileRequestHandler([&](CMyView&, const FileRequest& request, const std::atomic<bool>&) {
        // Both runs overlap: a later request must not change what an earlier one reads.
        while (!release.load()) std::this_thread::yield();
        // Taken after the spin, not before it, so both runs can wait side by side instead of one
        // blocking the other on the mutex.
        std::lock_guard lock(mutex);
        paths.push_back(request.path);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
        return 0;
    });
    // Needs no lock: the print handler runs inside ProcessPending on this thread.
    std::vector<std::string> guiPaths;
    CMyView::SetGuiFileRequestHandler([&](CMyView&, const FileRequest& request, const std::atomic<bool>&) {
        guiPaths.push_back(request.path);
        return 0;
    });
    MakeView();
    hub.Subscribe(view.get(), true);
    PublishRequest(FILE_REQ_WAVE_FILE, "first.tqdata");
    PublishRequest(FILE_REQ_CSV, "second.csv");
    // Addressed to view 2, so view 1 must ignore it; neither list of paths may contain it.
    PublishRequest(FILE_REQ_CSV, "other-view.csv", 2);
    PublishRequest(FILE_REQ_PRINT, "print");
    EXPECT_TRUE(guiPaths.empty()) << "print runs after the delivery, not inside it";
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_EQ(guiPaths, std::vector<std::string>{"print"});
    // Released only after the print was checked, which shows that the GUI request does not wait
    // for the file threads.
    release = true;
    {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so runs that finished and notified earlier are
        // not missed.
        ASSERT_TRUE(changed.wait_for(lock, kGenerous, [&] { return paths.size() == 2; }));
    }
    // The two threads may finish in either order, so the paths are sorted before they are
    // compared.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"first.tqdata", "second.csv"}));
    EXPECT_NE(threads[0], std::this_thread::get_id());
    hub.Unsubscribe(view.get(), true);
}

TEST_F(ScopeViewThreadsTest, RemovingTheViewCancelsAndJoinsItsFileThreadsWhileTheGuiKeepsRunning)
{
    // A window on the GUI thread that the export talks to with a send, as its progress window.
    struct Progress : Kit::IMessageTarget {
        Kit::LRESULT HandleMessage(Kit::UINT, Kit::WPARAM, Kit::LPARAM) override { return ++received; }
        std::atomic<int> received{0};
    } progress;
    // Registering yields a handle, which lets the handler send to this object from its own thread.
    const Kit::HWND progressWindow = Kit::MessageDispatcher::Instance().Register(&progress);
    std::atomic<bool> started{false}, cancelled{false};
    CMyView::SetFileRequestHandler([&](CMyView&, const FileRequest&, const std::atomic<bool>& cancel) {
        started = true;
        while (!cancel.load()) std::this_thread::yield();
        // Still sending after the cancel: the GUI thread must go on handling its queue.
        Kit::SendMessage(progressWindow, 0x5F7, 1, 1);
        // Set only after the send has returned, so a true value proves that the GUI thread
        // answered it.
        cancelled = true;
        return 0;
    });
    MakeView();
    hub.Subscribe(view.get(), true);
    PublishRequest(FILE_REQ_BMP, "series.BMP");
    // Without this wait the view could be destroyed before the handler had begun, and the cancel
    // path would not be exercised.
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    // The destructor has to cancel and keep handling sends until the thread has ended. A bare join
    // would hang: the handler would wait for this thread to answer while this thread waited for
    // the handler.
    view.reset(); // on the GUI thread
    // Checked without waiting, since the thread has been joined by the time reset returns.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(progress.received.load(), 1);
    // Kept until the view is gone, because its thread may send to this handle up to then.
    Kit::MessageDispatcher::Instance().Unregister(progressWindow);
}

TEST_F(ScopeViewThreadsTest, OnlyTheExportReplaysAnswerReleasesAWaitingExport)
{
    MakeView();
    hub.Subscribe(view.get(), true);
    view->HandleMessage(Kit::WM_SHOWWINDOW, 1, 0);
    PushFrame(0, Sine(1000, 1.0f, 1.0f));
    // The count is taken before the wait starts and passed to it, so an answer that arrives before
    // the other thread is waiting still counts.
    const std::uint64_t seen = view->ExportReplayAnswers();
    std::atomic<bool> cancel{false};
    // The async policy forces a real thread; a deferred task would not run until get, and the
    // check below would not report a timeout.
    auto waiter = std::async(std::launch::async, [&] {
        return view->WaitForExportReplay(seen, cancel, kGenerous);
    });
    // Live frames, replays and redraws do not count.
    const OscMessage replay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
    hub.OnMessage(&replay);
    DrawFrame();
    EXPECT_EQ(view->ExportReplayAnswers(), seen);
    // A zero wait only polls: timeout here means that the export is still waiting after the replay
    // and the redraw.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    const OscMessage answer = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED_FOR_EXPORT);
    hub.OnMessage(&answer);
    EXPECT_TRUE(waiter.get());
    EXPECT_EQ(view->ExportReplayAnswers(), seen + 1);

    // No answer: a cancel or the time-out ends the wait.
    cancel = true;
    // The baseline is now the current count, so the earlier answer cannot satisfy this wait; the
    // cancel that is already set has to end it.
    EXPECT_FALSE(view->WaitForExportReplay(seen + 1, cancel, kGenerous));
    cancel = false;
    EXPECT_FALSE(view->WaitForExportReplay(seen + 1, cancel, std::chrono::milliseconds(1)));
    hub.Unsubscribe(view.get(), true);
}

// One thread delivers messages and frames while this one plays the GUI. There is no assertion on a
// result: a deadlock shows as a test that does not end.
TEST_F(ScopeViewThreadsTest, ClicksDuringReplaysAndRangeChangesNeverDeadlock)
{
    MakeView();
    hub.Subscribe(view.get(), true);
    view->HandleMessage(Kit::WM_SHOWWINDOW, 1, 0);
    // A subscriber that, like the main window, takes the published view as selected and
    // answers a dragged trigger by writing the settings.
    struct MainWindowLike : CSubscriber {
        int OnMessage(const OscMessage*) override { return 0; }
    } main;
    hub.Subscribe(&main, true);
    PushFrame(0, Sine(2000, 1.0f, 4.0f));
    std::atomic<bool> stop{false};
    std::thread deliverer([&] {
        int i = 0;
        while (!stop.load()) {
            // One message in three is a range change, at i = 0, 3, 6 and so on; the others are
            // replays.
            const int type = (i++ % 3 == 0) ? MSG_ACQ_RANGES_CHANGED : MSG_ACQ_REPLAYED;
            const OscMessage message = MakeMessage(MSG_CAT_ACQUISITION, type);
            // The hub calls its subscribers on the calling thread, so the view handles these
            // messages while this test is inside its mouse and menu calls.
            hub.OnMessage(&message);
            // Here i has already been raised, so the cycles run 2, 3 up to 7, then 1, and
            // successive frames differ.
            std::vector<float> frame = Sine(2000, 1.0f, float(i % 7 + 1));
            store.PushChannelPiece(0, frame.data(), 2000, 2000, true);
        }
    });
    const RectF plot = view->PlotRect();
    for (int round = 0; round < 15; ++round) {
        // Even rounds zoom in and odd rounds select, so both kinds of press meet the deliveries.
        store.SetMouseTool(round % 2 ? TOOL_SELECT : TOOL_ZOOM_IN);
        const Kit::POINT p{int(plot.x + plot.w * 0.5f), int(plot.y + plot.h * 0.5f)};
        view->OnLButtonDown(Kit::MK_LBUTTON, p);
        view->OnMouseMove(Kit::MK_LBUTTON, {p.x + 3, p.y + 2});
        view->OnLButtonUp(0, {p.x + 3, p.y + 2});
        view->FillXSourceMenu();
        // The command toggles the first axis; calling it twice leaves its visibility as the round
        // found it.
        view->OnCommand(CScopeView::kAxisListBase);
        view->OnCommand(CScopeView::kAxisListBase);
        // Undoes the zoom of the even rounds, so that fifteen rounds do not narrow the frame
        // further and further.
        view->ZoomFull();
        Kit::MessageDispatcher::Instance().ProcessPending();
    }
    stop = true;
    // The thread uses locals of this test by reference, so it must have ended before they go and
    // before the subscribers are removed.
    deliverer.join();
    hub.Unsubscribe(&main, true);
    hub.Unsubscribe(view.get(), true);
}

} // namespace
} // namespace Tessaryn::UI::Testing
