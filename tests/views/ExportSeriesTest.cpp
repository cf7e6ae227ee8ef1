// Text and bitmap series of a time-domain view against a stub replay: one file per stored frame,
// newest as 01, waits that only the replay answer releases, cancel, failures, the position
// restored; plus the PDF and the series names.
#include "ScopeViewTestSupport.h"

#include "core/Subscriber.h"
#include "views/ViewExports.h"

#include <QImageReader>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace Tessaryn::UI::Testing {
namespace {

namespace fs = std::filesystem;

// Answers MSG_REPLAY_FOR_EXPORT like the acquisition stage: the stored frame at the history
// index becomes channel A's newest frame (every sample = the index), then the answer.
class StubReplay : public CSubscriber {
public:
    StubReplay(ScopeStateStore& s, COscControl& h) : store(s), hub(h) {}
    int OnMessage(const OscMessage* message) override
    {
        if (!IsMessage(*message, MSG_CAT_UI, MSG_REPLAY_FOR_EXPORT)) {
            return 0;
        }
        const HistoryPosition position = store.GetSection<STORE_HISTORY>();
        replayed.push_back(position.index);
        if (!answer) {
            return 0;
        }
        // A redraw before the answer must not release the export.
        const OscMessage redraw = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
        hub.OnMessage(&redraw);
        const std::vector<float> samples(rows, float(position.index));
        store.PushChannelPiece(0, samples.data(), rows, rows, true);
        const OscMessage done = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED_FOR_EXPORT);
        hub.OnMessage(&done);
        return 0;
    }
    ScopeStateStore& store;
    COscControl& hub;
    std::vector<int> replayed;
    bool answer = true;
    int rows = 3;
};

// A progress window that keeps every message it hears.
struct ProgressRecorder : Kit::IMessageTarget {
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM w, Kit::LPARAM l) override
    {
        seen.push_back({msg, int64_t(w), int64_t(l)});
        return 0;
    }
    std::vector<std::tuple<Kit::UINT, int64_t, int64_t>> seen;
};

class ExportSeriesTest : public ScopeViewFixture {
protected:
    void SetUp() override
    {
        ScopeViewFixture::SetUp();
        char pattern[] = "/tmp/export-series-XXXXXX";
        folder = ::mkdtemp(pattern);
        MakeView();
        {
            std::lock_guard lock(view->ViewLock());
            view->UpdateAxesAndMarker();
        }
        hub.Subscribe(view.get(), true);
        hub.Subscribe(&stub, true);
    }
    void TearDown() override
    {
        hub.Unsubscribe(&stub, true);
        hub.Unsubscribe(view.get(), true);
        ScopeViewFixture::TearDown();
        std::error_code ec;
        fs::permissions(folder, fs::perms::owner_all, ec);
        fs::remove_all(folder, ec);
        SetExportReplayTimeout(std::chrono::seconds(10));
    }
    void SetHistory(int index, int count) { store.SetSection<STORE_HISTORY>(HistoryPosition{index, count}); }
    bool Run(int kind, const fs::path& path)
    {
        FileRequest request;
        request.kind = kind;
        request.path = path.string();
        bool ok = false;
        EXPECT_EQ(RunViewFileRequest(*view, request, cancel, &ok), 0);
        return ok;
    }
    std::vector<std::string> Files(const fs::path& dir) const
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path folder;
    StubReplay stub{store, hub};
    std::atomic<bool> cancel{false};
};

// Each stored frame once, newest (the last index) as 01, whichever frame is shown; the position
// comes back and is shown again; names run past 99.
TEST_F(ExportSeriesTest, WritesEveryStoredFrameOnceNewestFirstAndRestoresThePosition)
{
    SetHistory(2, 3);
    ASSERT_TRUE(Run(FILE_REQ_CSV, folder / "run.csv"));
    EXPECT_EQ(Files(folder / "run"), (std::vector<std::string>{"run_01.csv", "run_02.csv", "run_03.csv"}));
    EXPECT_EQ(stub.replayed, (std::vector<int>{3, 2, 1, 2}));
    EXPECT_EQ(store.GetSection<STORE_HISTORY>().index, 2);
    EXPECT_NE(Read(folder / "run" / "run_01.csv").find(",3.00000000\r\n"), std::string::npos);
    EXPECT_NE(Read(folder / "run" / "run_03.csv").find(",1.00000000\r\n"), std::string::npos);

    // The progress window hears the start, progress over all frames' rows, and the end.
    ProgressRecorder progress;
    const Kit::HWND window = Kit::MessageDispatcher::Instance().Register(&progress);
    SetHistory(2, 2);
    FileRequest request;
    request.kind = FILE_REQ_TXT;
    request.path = (folder / "p.txt").string();
    request.progressWindow = window;
    ASSERT_EQ(RunViewFileRequest(*view, request, cancel), 0);
    Kit::MessageDispatcher::Instance().Unregister(window);
    ASSERT_GE(progress.seen.size(), 3u);
    EXPECT_EQ(std::get<0>(progress.seen.front()), WM_SAVE_STARTED);
    EXPECT_EQ(progress.seen.back(), std::make_tuple(WM_SAVE_DONE, int64_t(1), int64_t(1)));
    EXPECT_EQ(progress.seen[progress.seen.size() - 2], std::make_tuple(WM_SAVE_PROGRESS, int64_t(6), int64_t(6)));

    stub.replayed.clear();
    SetHistory(1, 101);
    stub.rows = 1;
    ASSERT_TRUE(Run(FILE_REQ_TXT, folder / "many.txt"));
    EXPECT_EQ(Files(folder / "many").size(), 101u);
    EXPECT_TRUE(fs::exists(folder / "many" / "many_100.txt"));
    EXPECT_TRUE(fs::exists(folder / "many" / "many_101.txt"));
}

// No answer ends the series with a failure instead of hanging; a cancel ends it too; a file that
// cannot be written ends it without shifting the names.
TEST_F(ExportSeriesTest, NoAnswerCancelAndUnwritableFilesEndTheSeries)
{
    SetHistory(1, 2);
    stub.answer = false;
    SetExportReplayTimeout(std::chrono::milliseconds(50));
    EXPECT_FALSE(Run(FILE_REQ_CSV, folder / "silent.csv"));
    EXPECT_TRUE(Files(folder / "silent").empty());
    EXPECT_EQ(store.GetSection<STORE_HISTORY>().index, 1);

    stub.answer = true;
    cancel = true;
    EXPECT_FALSE(Run(FILE_REQ_CSV, folder / "cancelled.csv"));
    EXPECT_TRUE(Files(folder / "cancelled").empty());
    cancel = false;

    EXPECT_FALSE(Run(FILE_REQ_CSV, folder / "missing" / "x.csv"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_FALSE(Run(FILE_REQ_CSV, folder / (std::string(300, 'n') + ".csv")));

    if (::geteuid() != 0) {
        fs::create_directory(folder / "locked");
        fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(Run(FILE_REQ_BMP, folder / "locked.BMP"));
        fs::permissions(folder / "locked", fs::perms::owner_all);
        EXPECT_TRUE(Files(folder / "locked").empty());
    }
    EXPECT_EQ(store.GetSection<STORE_HISTORY>().index, 1);
}

// With no stored frame a series has nothing to write: no file, no replay, and the progress
// window hears the start and the end.
TEST_F(ExportSeriesTest, NoStoredFrameWritesNoFile)
{
    ProgressRecorder progress;
    const Kit::HWND window = Kit::MessageDispatcher::Instance().Register(&progress);
    SetHistory(0, 0);
    for (const int kind : {FILE_REQ_CSV, FILE_REQ_TXT, FILE_REQ_BMP}) {
        progress.seen.clear();
        FileRequest request;
        request.kind = kind;
        request.path = (folder / "empty.out").string();
        request.progressWindow = window;
        ASSERT_EQ(RunViewFileRequest(*view, request, cancel), 0);
        EXPECT_TRUE(Files(folder / "empty").empty()) << kind;
        ASSERT_EQ(progress.seen.size(), 2u) << kind;
        EXPECT_EQ(std::get<0>(progress.seen.front()), WM_SAVE_STARTED);
        EXPECT_EQ(progress.seen.back(), std::make_tuple(WM_SAVE_DONE, int64_t(1), int64_t(1)));
    }
    Kit::MessageDispatcher::Instance().Unregister(window);
    EXPECT_TRUE(stub.replayed.empty());
    EXPECT_EQ(store.GetSection<STORE_HISTORY>().count, 0);
}

// The folder and base come from the file name only; a dotted folder stays whole.
TEST_F(ExportSeriesTest, SeriesNamesComeFromTheFileName)
{
    const auto target = MakeSeriesTarget("/data/my.run/shot.v2.BMP");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->folder, fs::path("/data/my.run/shot.v2"));
    EXPECT_EQ(target->FileName(7, ".BMP"), fs::path("/data/my.run/shot.v2/shot.v2_07.BMP"));
    EXPECT_EQ(target->FileName(120, ".csv").filename(), "shot.v2_120.csv");
    EXPECT_FALSE(MakeSeriesTarget("/data/"));

    SetHistory(1, 1);
    fs::create_directory(folder / "my.data");
    ASSERT_TRUE(Run(FILE_REQ_BMP, folder / "my.data" / "shot.BMP"));
    QImageReader reader(QString::fromStdString((folder / "my.data" / "shot" / "shot_01.BMP").string()));
    reader.setDecideFormatFromContent(true);
    EXPECT_EQ(reader.format(), "bmp");
    EXPECT_EQ(reader.size(), QSize(800, 400));
}

// The PDF of the view: its picture on one page; an unwritable path is a failure.
TEST_F(ExportSeriesTest, PdfOfTheView)
{
    ASSERT_TRUE(Run(FILE_REQ_PDF, folder / "view.pdf"));
    EXPECT_EQ(Read(folder / "view.pdf").rfind("%PDF", 0), 0u);
    EXPECT_FALSE(Run(FILE_REQ_PDF, folder / "missing" / "view.pdf"));
    FileRequest unknown;
    unknown.kind = 10;
    EXPECT_EQ(RunViewFileRequest(*view, unknown, cancel), -1);

    // The wave data file goes to the wave-file code; its failure is a failure.
    EXPECT_FALSE(Run(FILE_REQ_WAVE_FILE, folder / "w.tqdata"));
    SetWaveFileHandler([](CMyView&, const FileRequest& request) { return request.path.ends_with("good.tqdata"); });
    EXPECT_TRUE(Run(FILE_REQ_WAVE_FILE, folder / "good.tqdata"));
    EXPECT_FALSE(Run(FILE_REQ_WAVE_FILE, folder / "bad.tqdata"));
    SetWaveFileHandler({});
}

// Through the hub: the request runs on the view's own thread while the stub answers the replays
// in hub deliveries; removing the view afterwards joins nothing left running.
TEST_F(ExportSeriesTest, RequestThroughTheHubRunsOnTheViewsThread)
{
    InstallViewExports();
    SetHistory(2, 2);
    FileRequest request;
    request.kind = FILE_REQ_TXT;
    request.path = (folder / "hub.txt").string();
    request.viewId = 1;
    const OscMessage message = MakeMessage(MSG_CAT_UI, MSG_FILE_REQUEST, &request);
    hub.OnMessage(&message);
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (!fs::exists(folder / "hub" / "hub_02.txt") || view->RunningFileRequests() != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
    }
    EXPECT_EQ(Files(folder / "hub"), (std::vector<std::string>{"hub_01.txt", "hub_02.txt"}));
    EXPECT_EQ(store.GetSection<STORE_HISTORY>().index, 2);
    CMyView::SetFileRequestHandler({});
    CMyView::SetGuiFileRequestHandler({});
}

} // namespace
} // namespace Tessaryn::UI::Testing
