// The logic view's exports: the text and CSV file of the record, the picture, the clipboard
// text, failures and cancel, and a whole record written while the view goes on working.
#include "ScopeViewTestSupport.h"

#include "core/TextFormat.h"
#include "views/DigitalWaveView.h"
#include "views/ViewExports.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Tessaryn::UI::Testing {
namespace {

// The export's progress window: records what arrives and may press cancel.
struct ProgressWindow : Kit::IMessageTarget {
    // The callback runs with the mutex still held, so onProgress must not call Received() or
    // Kinds(): both would lock the same non-recursive mutex again on the same thread. Setting a
    // flag or cancelling the view is fine, because neither touches this record.
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM w, Kit::LPARAM l) override
    {
        std::lock_guard lock(mutex);
        received.push_back({msg, std::int64_t(w), std::int64_t(l)});
        if (msg == WM_SAVE_PROGRESS && onProgress) onProgress();
        return 0;
    }
    // Returns a copy made under the lock, so a test can walk through it while an export is still
    // sending.
    std::vector<std::tuple<Kit::UINT, std::int64_t, std::int64_t>> Received()
    {
        std::lock_guard lock(mutex);
        return received;
    }
    // Takes no lock of its own because Received() does; locking here as well would block for good.
    std::vector<Kit::UINT> Kinds()
    {
        std::vector<Kit::UINT> out;
        for (auto& r : Received()) out.push_back(std::get<0>(r));
        return out;
    }
    std::mutex mutex;
    std::vector<std::tuple<Kit::UINT, std::int64_t, std::int64_t>> received;
    // Empty means record only. It is read under the mutex but assigned by the tests without it, so
    // set it only while no export is running.
    std::function<void()> onProgress;
};

// Binary mode keeps the "\r\n" line ends that the tests compare. A missing file gives an empty
// string and no error of its own, so a test that needs the file must notice that itself.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The generator's sequence is fixed by the C++ standard, so the same seed gives the same string on
// every run. Different seeds per channel make a mix-up of columns show.
std::string Levels(std::size_t n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string out(n, '0');
    for (auto& c : out) c = (random() & 1) ? '1' : '0';
    return out;
}

// Tests reach an export in two ways. Publish() hands the request to the view as a message and
// waits for the view's own thread, while a direct call of ExportText() or ExportBitmap() runs on
// the test thread and gives back the result. The view is never subscribed to the hub, so it gets
// just the messages a test passes to OnMessage().
class DigitalWaveExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kit::MessageDispatcher::Instance().BindGuiThread();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/logic-export-XXXXXX";
        folder = ::mkdtemp(pattern);
        progressHwnd = Kit::MessageDispatcher::Instance().Register(&progress);
    }
    void TearDown() override
    {
        // The order matters: destroying the view joins a running export, then the messages still
        // queued are handled while the progress window is registered, and only then does its
        // handle go.
        view.reset();
        Kit::MessageDispatcher::Instance().ProcessPending();
        Kit::MessageDispatcher::Instance().Unregister(progressHwnd);
        std::error_code ec;
        // The error_code overloads keep a failed clean-up from throwing out of the teardown.
        fs::permissions(folder, fs::perms::owner_all, ec);
        fs::remove_all(folder, ec);
    }
    // A view showing channels on (range codes) with the options and level strings given.
    void MakeView(std::array<int, 4> codes, int limit, int rateIndex, std::array<std::string, 4> levels)
    {
        ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
        for (int c = 0; c < 4; ++c) channels[std::size_t(c)].rangeCode = codes[std::size_t(c)];
        store.SetSection<STORE_CHANNELS>(channels);
        DigitalOptions options;
        options.sampleLimit = limit;
        // The index sets the time step in the exported rows: index 0 gives 0.0002 ms per sample
        // and index 5 gives 0.01 ms, as the first rows expected below show.
        options.sampleRateIndex = rateIndex;
        store.SetSection<STORE_DIGITAL_OPTIONS>(options);
        // The strings go straight into the store, so no analogue-to-logic stage is needed. Their
        // lengths may differ from the sample limit, which some tests use on purpose.
        store.SetLevelStrings(std::move(levels));
        view = std::make_unique<CDigitalWaveView>(1, MODE_DIGITAL, store, hub);
        view->SetSurfaceFactory(RasterSurfaceFactory());
        view->BuildAxes();
        view->OnSize(400, 300);
        const OscMessage replay = MakeMessage(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED);
        view->OnMessage(&replay);
    }
    FileRequest Request(int kind, const fs::path& path)
    {
        FileRequest r;
        r.kind = kind;
        r.path = path.string();
        // The same id that MakeView() gives the view.
        r.viewId = 1;
        r.progressWindow = progressHwnd;
        return r;
    }
    // Runs a request as the hub would deliver it and waits for the view's thread to end.
    void Publish(const FileRequest& request)
    {
        const OscMessage message = MakeMessage(MSG_CAT_UI, MSG_FILE_REQUEST, &request);
        view->OnMessage(&message);
        // The GUI thread keeps handling the progress sends while it waits. A whole million-row
        // record takes seconds under the sanitizers on a busy machine: the bound only catches a
        // hang, well inside the test's own time-out.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (view->RunningFileRequests() > 0 && std::chrono::steady_clock::now() < end) {
            // Waits in slices of 5 ms, so the outer loop can check its 60-second bound between
            // them.
            Kit::MessageDispatcher::Instance().RunUntil([&] { return view->RunningFileRequests() == 0; },
                                                        std::chrono::milliseconds(5));
        }
        ASSERT_EQ(view->RunningFileRequests(), 0u);
    }

    fs::path folder;
    ProgressWindow progress;
    Kit::HWND progressHwnd = nullptr;
    ScopeStateStore store;
    COscControl hub;
    std::unique_ptr<CDigitalWaveView> view;
};

TEST_F(DigitalWaveExportTest, TextFileGoesIntoAFolderNamedAfterItWithProgress)
{
    MakeView({14, 0, 14, 0}, 2500, 0, {std::string(2500, '1'), "", std::string(2500, '0'), ""});
    Publish(Request(FILE_REQ_TXT, folder / "run1.txt"));
    const std::string text = ReadAll(folder / "run1" / "run1.txt");
    // The time column is 21 characters wide in the rows but its heading takes 23, "ms" and 21
    // spaces. "A " has a space of its own before the padding; the later channel letters have none.
    const std::string header = "ms" + std::string(21, ' ') + "A " + std::string(19, ' ') + "C" + std::string(19, ' ');
    ASSERT_GT(text.size(), header.size());
    EXPECT_EQ(text.substr(0, header.size() + 2), header + "\r\n");
    // One row is 44 bytes: the time padded to 21 (8 + 13), the levels padded to 21 (2 + 19) and
    // the line end. The first time is one sample step, not zero, and "10" is A high beside C low
    // with nothing between them.
    EXPECT_EQ(text.substr(header.size() + 2, 44), "0.000200" + std::string(13, ' ') + "10" + std::string(19, ' ') + "\r\n");
    const auto received = progress.Received();
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(std::get<0>(received[0]), WM_SAVE_STARTED);
    // Progress counts in thousandths of the record. With 2500 rows the values 0, 400 and 800 stand
    // for rows 0, 1000 and 2000; the end is told by WM_SAVE_DONE and not by a last 1000.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(received[std::size_t(i + 1)], std::make_tuple(WM_SAVE_PROGRESS, std::int64_t(400 * i), std::int64_t(1000)));
    }
    EXPECT_EQ(received[4], std::make_tuple(WM_SAVE_DONE, std::int64_t(1), std::int64_t(1)));
}

TEST_F(DigitalWaveExportTest, CsvReadsBackWithAnIndependentParser)
{
    // B is off: no column. D's string is shorter than the record: blank fields after it ends.
    const std::string a = Levels(1000, 1), c = Levels(1000, 2), d = Levels(600, 3);
    MakeView({14, 0, 14, 14}, 1000, 5, {a, "", c, d});
    // Only the last extension is dropped for the folder's name, so "shot.v2.csv" goes into
    // "shot.v2" and not into "shot".
    Publish(Request(FILE_REQ_CSV, folder / "shot.v2.csv"));
    const fs::path file = folder / "shot.v2" / "shot.v2.csv";
    ASSERT_TRUE(fs::exists(file));
    // Python's csv module: each column's fields joined, "-" for an empty field; the header and
    // the first time.
    const std::string script =
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
        "print(','.join(rows[0]))\n"
        "print(rows[1][0], len(rows)-1)\n"
        "for k in range(1,len(rows[0])): print(''.join(r[k] or '-' for r in rows[1:]))\n";
    const fs::path py = folder / "read.py";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python opens it.
    std::ofstream(py) << script;
    FILE* pipe = ::popen(("python3 " + py.string() + " " + file.string()).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // A non-zero status means that Python did not start or the script raised an error; without
    // this check the comparison below would only show odd text.
    ASSERT_EQ(::pclose(pipe), 0);
    // D holds 600 levels of a record of 1000, so its last 400 fields are empty and come back as
    // "-".
    const std::string expected =
        "ms,A,C,D\n0.010000 1000\n" + a + "\n" + c + "\n" + d + std::string(400, '-') + "\n";
    EXPECT_EQ(out, expected);
}

TEST_F(DigitalWaveExportTest, FailuresLeaveNothingUnderTheNameAndReportAPathError)
{
    MakeView({14, 0, 0, 0}, 100000, 0, {Levels(100000, 4), "", "", ""});
    fs::create_directories(folder / "older");
    // An export to "older.txt" is written to "older/older.txt", so this is the very file that the
    // last case would replace.
    std::ofstream(folder / "older" / "older.txt") << "keep";
    const std::atomic<bool> noCancel{false};

    struct Case {
        const char* what;
        int kind;
        fs::path path;
        // Largest file in bytes the process may write during the case; 0 leaves the limit as it
        // is. At 44 bytes a row the full text takes about 4.4 MB, so a limit of 100000 is hit
        // after roughly 2270 rows.
        long sizeLimit;
    } cases[] = {
        {"missing parent", FILE_REQ_TXT, folder / "missing" / "x.txt", 0},
        {"name too long", FILE_REQ_TXT, folder / (std::string(300, 'n') + ".txt"), 0},
        {"not a text kind", FILE_REQ_BMP, folder / "kind.txt", 0},
        {"write fails part-way", FILE_REQ_TXT, folder / "older.txt", 100000},
    };
    for (const Case& c : cases) {
        // Cleared without the lock, which is fine here because ExportText() runs on this thread
        // and no export is going on between the cases.
        progress.received.clear();
        bool ok;
        if (c.sizeLimit > 0) {
            struct rlimit saved {};
            ::getrlimit(RLIMIT_FSIZE, &saved);
            // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with
            // an error that the export can report, so this must come before the limit is lowered.
            auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limited = saved;
            // Only the soft limit goes down. The hard limit stays, so a process without privileges
            // can raise the soft one again afterwards.
            limited.rlim_cur = rlim_t(c.sizeLimit);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            ok = view->ExportText(Request(c.kind, c.path), noCancel);
            ::setrlimit(RLIMIT_FSIZE, &saved);
            // Put back after the limit is lifted, so no write in between can meet both the low
            // limit and the default action.
            std::signal(SIGXFSZ, oldHandler);
        } else {
            ok = view->ExportText(Request(c.kind, c.path), noCancel);
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(progress.Kinds().back(), WM_SAVE_PATH_ERROR) << c.what;
    }
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_EQ(ReadAll(folder / "older" / "older.txt"), "keep");
    // One entry means that the failed export left no partial or temporary file beside the older
    // one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "older"), fs::directory_iterator{}), 1);
    if (::geteuid() != 0) { // root writes anywhere
        fs::create_directories(folder / "locked");
        // The folder can be listed and entered but takes no new file, so the export finds its
        // target folder present and still cannot write there.
        fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(view->ExportText(Request(FILE_REQ_CSV, folder / "locked.csv"), noCancel));
        // Write access has to return before the teardown removes the tree.
        fs::permissions(folder / "locked", fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(folder / "locked"));
    }
}

TEST_F(DigitalWaveExportTest, CancelStopsAtTheNextProgressPointAndKeepsTheOlderFile)
{
    MakeView({14, 0, 0, 0}, 50000, 0, {Levels(50000, 5), "", "", ""});
    fs::create_directories(folder / "run");
    std::ofstream(folder / "run" / "run.csv") << "older";
    // The cancel arrives from inside the handling of the first progress message, so the moment is
    // fixed and does not depend on timing. The flag passed to ExportText() stays false, which
    // leaves the view's own cancel as the only cause of the stop.
    progress.onProgress = [this] { view->HandleMessage(CDigitalWaveView::WM_SAVE_CANCELLED, 0, 0); };
    const std::atomic<bool> noCancel{false};
    EXPECT_FALSE(view->ExportText(Request(FILE_REQ_CSV, folder / "run.csv"), noCancel));
    const auto kinds = progress.Kinds();
    EXPECT_EQ(kinds, (std::vector<Kit::UINT>{WM_SAVE_STARTED, WM_SAVE_PROGRESS, WM_SAVE_STOPPED}));
    EXPECT_EQ(ReadAll(folder / "run" / "run.csv"), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "run"), fs::directory_iterator{}), 1);

    // The next export starts afresh.
    progress.onProgress = nullptr;
    EXPECT_TRUE(view->ExportText(Request(FILE_REQ_CSV, folder / "run.csv"), noCancel));
    EXPECT_NE(ReadAll(folder / "run" / "run.csv"), "older");
}

TEST_F(DigitalWaveExportTest, PictureFilesReadBackInTheirFormatAndTheViewsSize)
{
    MakeView({14, 14, 0, 0}, 1000, 0, {Levels(1000, 6), Levels(1000, 7), "", ""});
    for (auto [name, format] : {std::pair{"p.png", "png"}, {"p.BMP", "bmp"}, {"p.bmp", "bmp"}, {"p.jpg", "jpeg"}}) {
        // The request kind only says that a picture is wanted; the extension picks the format, in
        // either case of letters. Unlike the text exports, the file goes directly to the given
        // path, with no folder named after it.
        Publish(Request(FILE_REQ_BMP, folder / name));
        QImageReader reader(QString::fromStdString((folder / name).string()));
        // The reader judges by the bytes and not by the suffix, so a PNG saved under the name
        // "p.jpg" would fail here.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format().toStdString(), format) << name;
        EXPECT_EQ(reader.size(), QSize(400, 300)) << name;
        EXPECT_EQ(progress.Kinds().back(), WM_SAVE_DONE);
    }
    // The PDF: one page of the picture's size.
    InstallViewExports();
    Publish(Request(FILE_REQ_PDF, folder / "p.pdf"));
    // The handlers belong to the class and not to this view, so left in place they would act in
    // later tests too.
    CMyView::SetFileRequestHandler({});
    CMyView::SetGuiFileRequestHandler({});
    const std::string pdf = ReadAll(folder / "p.pdf");
    const std::regex box("/MediaBox\\s*\\[\\s*0\\s+0\\s+400(\\.0+)?\\s+300(\\.0+)?\\s*\\]");
    // Each page's box would match once, so one match means one page of 400 by 300; the pattern
    // also accepts sizes written with zero decimals.
    EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), box), std::sregex_iterator()), 1);

    // Set before the call, so the picture export must notice the flag without waiting for a
    // message and must leave the older file as it was.
    const std::atomic<bool> cancelled{true};
    std::ofstream(folder / "old.png") << "older";
    EXPECT_FALSE(view->ExportBitmap(Request(FILE_REQ_BMP, folder / "old.png"), cancelled));
    EXPECT_EQ(ReadAll(folder / "old.png"), "older");
    EXPECT_EQ(progress.Kinds().back(), WM_SAVE_STOPPED);
    const std::atomic<bool> noCancel{false};
    EXPECT_FALSE(view->ExportBitmap(Request(FILE_REQ_BMP, folder / "missing" / "x.png"), noCancel));
    EXPECT_EQ(progress.Kinds().back(), WM_SAVE_PATH_ERROR);
}

TEST_F(DigitalWaveExportTest, ClipboardTakesTheRecordAfterTheDelivery)
{
    MakeView({14, 0, 14, 0}, 3, 5, {"101", "", "01", ""});
    QGuiApplication::clipboard()->setText("before");
    FileRequest request = Request(FILE_REQ_COPY_TEXT, "");
    const OscMessage message = MakeMessage(MSG_CAT_UI, MSG_FILE_REQUEST, &request);
    view->OnMessage(&message);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "not inside the delivery";
    // The copy waits in the GUI thread's queue until this call, which is why the clipboard still
    // holds "before" just above.
    Kit::MessageDispatcher::Instance().ProcessPending();
    // The clipboard has a layout of its own: a time field of 15 characters with eight decimals,
    // plain "\n" line ends and an empty line after the heading. C has two levels for three rows,
    // so the third row ends in a blank.
    const std::string expected = "ms" + std::string(13, ' ') + "A  C \n" + "\n0.01000000     10" + "\n0.02000000     01" +
                                 "\n0.03000000     1 " + "\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
}

TEST_F(DigitalWaveExportTest, WholeRecordWhileAnotherThreadReplaysAndRemovalJoinsTheExport)
{
    constexpr int kRows = 1000000;
    const std::string a = Levels(kRows, 8);
    MakeView({14, 14, 14, 14}, kRows, 0, {a, a, a, a});
    std::atomic<bool> done{false};
    std::thread replays([&] {
        const OscMessage replay = MakeMessage(MSG_CAT_LOGIC, MSG_LOGIC_REPLAYED);
        while (!done.load()) view->OnMessage(&replay);
    });
    Publish(Request(FILE_REQ_TXT, folder / "big.txt"));
    // A failed ASSERT inside Publish() returns from Publish() only, so the thread is still stopped
    // and joined. Destroying it unjoined would end the whole program.
    done = true;
    replays.join();
    EXPECT_EQ(progress.Kinds().back(), WM_SAVE_DONE);
    // This adds up to 106 bytes. The rows stay at 44 bytes although the time grows from 0.000200
    // to 200.000000, because the padding shrinks with it; the file is 44,000,106 bytes long.
    const std::uintmax_t header = 2 + 21 + 21 + 3 * 20 + 2; // "A " keeps its space
    EXPECT_EQ(fs::file_size(folder / "big" / "big.txt"), header + std::uintmax_t(kRows) * 44u);

    // Removing the view while it writes cancels and joins the export: nothing is left.
    std::atomic<bool> writing{false};
    // The callback refers to a local variable, so the export has to be over before the test
    // returns; view.reset() below sees to that.
    progress.onProgress = [&] { writing = true; };
    const FileRequest request = Request(FILE_REQ_CSV, folder / "gone.csv");
    const OscMessage message = MakeMessage(MSG_CAT_UI, MSG_FILE_REQUEST, &request);
    view->OnMessage(&message);
    // Waiting for a first progress message makes sure that the removal falls into a running export
    // and not before its start.
    ASSERT_TRUE(Kit::MessageDispatcher::Instance().RunUntil([&] { return writing.load(); }, kGenerous));
    view.reset();
    EXPECT_EQ(progress.Kinds().back(), WM_SAVE_STOPPED);
    EXPECT_TRUE(fs::is_empty(folder / "gone"));
}

} // namespace
} // namespace Tessaryn::UI::Testing

namespace Tessaryn::UI::Testing {
namespace {

// Pixels of lane A's colour on a row of the view's picture.
int LanePixels(const ArgbImage& image, int y)
{
    int n = 0;
    // The mask leaves out the alpha byte. Only the exact lane colour counts, so blended pixels at
    // the edges of a stroke do not.
    for (int x = 0; x < image.Width(); ++x) n += (image.Pixel(x, y) & 0xFFFFFF) == (kLogicLaneColours[0] & 0xFFFFFF);
    return n;
}

TEST_F(DigitalWaveExportTest, HoverBandsLeaveTheTracesWhole)
{
    // Four runs of four samples spend half the width on each level. A view 400 wide has a trace of
    // 370 pixels, so about 185 are expected on each row, well above the 100 asked for below.
    MakeView({14, 0, 0, 0}, 16, 0, {"1111000011110000", "", "", ""});
    const ArgbImage before = view->RenderToBitmap();
    const int high = int(view->Layout().LaneHigh(0)) + 1, low = int(view->Layout().LaneLow(0)) + 1;
    ASSERT_GT(LanePixels(before, high), 100);
    ASSERT_GT(LanePixels(before, low), 100);
    // The plot ends at 270 in a view 300 high, so y = 290 lies in the time strip. The test
    // compares whole rows and would notice bands painted over the traces.
    view->OnMouseMove(0, {200, 290}); // no lane under the pointer
    const ArgbImage after = view->RenderToBitmap();
    EXPECT_EQ(LanePixels(after, high), LanePixels(before, high));
    EXPECT_EQ(LanePixels(after, low), LanePixels(before, low));
}

} // namespace
} // namespace Tessaryn::UI::Testing
