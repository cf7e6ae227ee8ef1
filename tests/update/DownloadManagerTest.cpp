/*
 * Exercises update queries and file downloads against a scripted HTTP server on the loopback
 * interface. The fixture writes a configuration file, creates the manager on first use and
 * collects its messages in a recording sink. Queries and downloads return at once with 0 when
 * accepted, and their outcome comes later as a message; tests therefore wait on the sink before
 * they look at offers, files or recorded digests. Two further tests check the URL and file name
 * rules, the percent calculation and the digest store directly.
 */
#include "update/DownloadManager.h"
#include "update/HttpTransfer.h"

#include "tour/LoopbackUpdateService.h"
#include "UpdateTestSupport.h"
#include "../qt/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace Tessaryn;
using namespace Tessaryn::Update;
using namespace Tessaryn::Update::Testing;

namespace {

// Binary mode keeps the bytes unchanged for the comparison. A file that cannot be opened reads as
// an empty string.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Members are destroyed in reverse order: the manager goes first, while the sink, the server and
// the folder it uses still exist. Keep manager_ last.
class DownloadManagerTest : public ::testing::Test {
protected:
    // Must run before the first call of Manager, which passes the file to the constructor. Lines
    // given in extra land at the end of the [Server] section.
    void WriteConfig(const std::string& baseUrl, const std::string& extra = "", bool allowHttp = true)
    {
        folder_.Write("NetServer.config", "[Server]\nBaseUrl=" + baseUrl + "\nAllowHttp=" + (allowHttp ? "1" : "0") +
                                              "\nAnswerTimeoutMs=3000\nTransferTimeoutMs=5000\n" + extra);
    }
    DownloadManager& Manager()
    {
        // Created once; later calls return the same manager with its state. A test that replaces
        // sink_ has to call SetSink itself.
        if (!manager_) {
            digests_ = std::make_shared<VerifiedDigestStore>(folder_.Path() / "data" / "digests.txt");
            manager_ = std::make_unique<DownloadManager>(folder_.Path() / "NetServer.config", digests_);
            manager_->SetSink(sink_);
        }
        return *manager_;
    }
    // An offer that agrees with the content: its digest and size are computed from the same bytes
    // the test lets the server send. The path object serves only to widen the URL.
    UpdateFile File(const std::string& path, const std::string& content)
    {
        return {std::filesystem::path(server_.Url(path)).wstring(), Sha256Hex(content), content.size()};
    }

    TestSupport::TempFolder folder_;
    LoopbackHttpServer server_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    std::shared_ptr<VerifiedDigestStore> digests_;
    std::unique_ptr<DownloadManager> manager_;
};

// Of six offers two survive. Dropped are a name that leads out of the folder, a hidden name, a
// version with a control character and a digest that is only "1234". The third answer offers
// nothing, yet it still counts as an answer.
TEST_F(DownloadManagerTest, ThreeQueriesCollectTheOffersAndDropUnsafeNames)
{
    WriteConfig(server_.Url("/svc"));
    server_.Script("/svc/query", {
        HttpReply{200, OfferXml({{2, "Tessaryn_V1_10", "V1.10", server_.Url("/sw.zip"), "zip"},
                                 {2, "../x", "V9", server_.Url("/evil.zip"), "evil"},
                                 {2, ".hidden", "V9", server_.Url("/evil.zip"), "evil"}})},
        HttpReply{200, OfferXml({{0, "Scope_FW", "V2.0", server_.Url("/fw.bin"), "bin"},
                                 {0, "Bad_Version", "V\x01", server_.Url("/fw.bin"), "bin"},
                                 {0, "No_Digest", "V3", server_.Url("/fw.bin"), "bin", "1234"}})},
        HttpReply{200, "<updates/>"},
    });
    auto& m = Manager();
    m.BeginCheck();
    EXPECT_EQ(m.QueryUpdateServer(UPDATE_QUERY_SOFTWARE, L"SW1", L"en", L"V1.00"), 0);
    EXPECT_EQ(m.QueryUpdateServer(UPDATE_QUERY_FIRMWARE, L"HW 1&2", L"en", L"V1.0"), 0);
    EXPECT_EQ(m.QueryUpdateServer(UPDATE_QUERY_FIRMWARE, L"USB1", L"en", L"U1"), 0);
    // One message for each query, so after the third the item list is complete.
    ASSERT_TRUE(sink_->WaitFor(WM_DL_INFO_READY, 3));
    const auto items = m.UpdateItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, L"Tessaryn_V1_10");
    EXPECT_EQ(items[0].type, UPDATE_ITEM_SOFTWARE);
    EXPECT_EQ(items[1].name, L"Scope_FW");
    EXPECT_EQ(items[1].files.at(0).sha256, Sha256Hex("bin"));
    EXPECT_EQ(server_.Hits("/svc/query"), 3);
    // The third query arrived last, which shows that the queries are sent in the order they were
    // made.
    EXPECT_EQ(server_.LastTarget(), "/svc/query?kind=4&serial=USB1&lang=en&version=U1");
    EXPECT_EQ(sink_->Count(WM_DL_FIRST_EVENT), 0);
}

// Two kinds of refusal are told apart: no base URL at all, and a base URL that is present but not
// permitted. Both come back directly from the call, without a message.
TEST_F(DownloadManagerTest, NoServiceConfiguredRefusesEveryQuery)
{
    const struct {
        const char* config;
        int result;
    } cases[] = {{"", DL_ERR_NO_SERVICE},
                 {"[Server]\nBaseUrl=\n", DL_ERR_NO_SERVICE},
                 {"[Server]\nBaseUrl=http://192.0.2.1/x\n", DL_ERR_NET_INIT},
                 {"[Server]\nBaseUrl=file:///etc\nAllowHttp=1\n", DL_ERR_NET_INIT}};
    for (const auto& c : cases) {
        folder_.Write("NetServer.config", c.config);
        DownloadManager m(folder_.Path() / "NetServer.config", nullptr);
        EXPECT_EQ(m.QueryUpdateServer(UPDATE_QUERY_SOFTWARE, L"", L"en", L"V1.00"), c.result) << c.config;
        // Asked a second time because the refusal must last and not only greet the first query.
        EXPECT_EQ(m.QueryUpdateServer(UPDATE_QUERY_SOFTWARE, L"", L"en", L"V1.00"), c.result) << c.config;
    }
}

TEST_F(DownloadManagerTest, AFailedCheckIsReportedOncePerCheck)
{
    // A port nobody listens on: take one from a server that is gone.
    int deadPort;
    {
        LoopbackHttpServer gone;
        deadPort = gone.Port();
    }
    WriteConfig("http://127.0.0.1:" + std::to_string(deadPort));
    auto& m = Manager();
    // Both queries of a check fail but only one message may come out, so two rounds give a count
    // of 2 and not 4. The count waited for is cumulative, hence the loop variable.
    for (int check = 1; check <= 2; ++check) {
        m.BeginCheck();
        ASSERT_EQ(m.QueryUpdateServer(UPDATE_QUERY_SOFTWARE, L"", L"en", L"V1.00"), 0);
        ASSERT_EQ(m.QueryUpdateServer(UPDATE_QUERY_FIRMWARE, L"", L"en", L"V1.00"), 0);
        ASSERT_TRUE(sink_->WaitFor(WM_DL_FIRST_EVENT, check));
    }
    m.StopDownloads();  // joins the query thread: every answer is in
    EXPECT_EQ(sink_->Count(WM_DL_FIRST_EVENT), 2);
    EXPECT_EQ(sink_->Count(WM_DL_INFO_READY), 0);
    for (auto [msg, w] : sink_->Messages())
        EXPECT_EQ(w, 0u);  // refused, not timed out
}

TEST_F(DownloadManagerTest, AnUnansweredQueryTimesOut)
{
    // Written directly because WriteConfig sets 3000 ms; 150 ms keeps the wait short.
    folder_.Write("NetServer.config", "[Server]\nBaseUrl=" + server_.Url("") + "\nAllowHttp=1\nAnswerTimeoutMs=150\n");
    HttpReply hold;
    hold.holdUntilStopped = true;
    server_.Set("/query", hold);
    auto& m = Manager();
    m.BeginCheck();
    ASSERT_EQ(m.QueryUpdateServer(UPDATE_QUERY_SOFTWARE, L"", L"en", L"V1.00"), 0);
    ASSERT_TRUE(sink_->WaitFor(WM_DL_FIRST_EVENT));
    // The value 1 marks a time-out, where a refused connection gives 0.
    EXPECT_EQ(sink_->Messages().back(), std::make_pair(WM_DL_FIRST_EVENT, std::uintptr_t(1)));
}

// The first answer is held back for 100 ms, so the second check normally begins while it is
// outstanding. It must then neither add its item nor send a message.
TEST_F(DownloadManagerTest, AnswersOfAnEarlierCheckAreDropped)
{
    WriteConfig(server_.Url(""));
    HttpReply late{200, OfferXml({{2, "Old", "V1", server_.Url("/old.zip"), "old"}})};
    late.delay = std::chrono::milliseconds(100);
    server_.Script("/query", {late, HttpReply{200, OfferXml({{2, "New", "V2", server_.Url("/n.zip"), "n"}})}});
    auto& m = Manager();
    m.BeginCheck();
    ASSERT_EQ(m.QueryUpdateServer(UPDATE_QUERY_SOFTWARE, L"", L"en", L"V1.00"), 0);
    m.BeginCheck();
    ASSERT_EQ(m.QueryUpdateServer(UPDATE_QUERY_SOFTWARE, L"", L"en", L"V1.00"), 0);
    ASSERT_TRUE(sink_->WaitFor(WM_DL_INFO_READY));
    EXPECT_EQ(sink_->Count(WM_DL_INFO_READY), 1);  // answers come in order: the old one went first
    ASSERT_EQ(m.UpdateItems().size(), 1u);
    EXPECT_EQ(m.UpdateItems()[0].name, L"New");
}

// Two attempts break off after 1000 of 300000 bytes and the third succeeds. The broken attempts
// stay invisible to the sink: no failure is reported, only the final success.
TEST_F(DownloadManagerTest, AVerifiedDownloadIsRenamedAndItsDigestRecorded)
{
    WriteConfig(server_.Url(""));
    const std::string content(300000, 'q');
    HttpReply cut{200, content};
    cut.closeAfter = 1000;
    // Two bodies dropped half-way, then the whole file.
    server_.Script("/sw.zip", {cut, cut, HttpReply{200, content}});
    auto& m = Manager();
    const auto target = folder_.Path() / "update" / "Tessaryn.zip";
    std::filesystem::create_directories(target.parent_path());
    ASSERT_EQ(m.StartDownload(File("/sw.zip", content), target), 0);
    ASSERT_TRUE(sink_->WaitFor(WM_DL_DONE));
    // Waits for the background work to end before the file and the digest store are examined. The
    // manager stays usable, as the second download below shows.
    m.StopDownloads();
    EXPECT_EQ(server_.Hits("/sw.zip"), 3);
    EXPECT_EQ(ReadFile(target), content);
    // Data is collected under the name with ".part" and renamed at the end, so no partial file may
    // remain.
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
    EXPECT_EQ(digests_->Lookup(target), Sha256Hex(content));
    EXPECT_EQ(sink_->Count(WM_DL_FAILED), 0);
    // Progress never goes back within the successful attempt and ends at 100.
    std::vector<int> progress;
    for (auto [msg, w] : sink_->Messages())
        if (msg == WM_DL_PROGRESS)
            progress.push_back(int(w));
    ASSERT_FALSE(progress.empty());
    // Earlier attempts may have reported progress too, so over the whole list only the last value
    // and the upper bound are checked.
    EXPECT_EQ(progress.back(), 100);
    for (int p : progress)
        EXPECT_LE(p, 100);
    // One attempt alone: its progress never goes back.
    sink_ = std::make_shared<RecordingSink>();
    m.SetSink(sink_);
    ASSERT_EQ(m.StartDownload(File("/sw.zip", content), target), 0);
    ASSERT_TRUE(sink_->WaitFor(WM_DL_DONE));
    progress.clear();
    for (auto [msg, w] : sink_->Messages())
        if (msg == WM_DL_PROGRESS)
            progress.push_back(int(w));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// Each case breaks one property of the reply. The server must see three requests per case, the
// sink one failure, and neither the target nor its ".part" file may be left behind.
TEST_F(DownloadManagerTest, FailingDownloadsEndAfterThreeAttemptsAndLeaveNoFile)
{
    const std::string content = "firmware image";
    struct Case {
        const char* name;
        HttpReply reply;
        std::string sha256;  // the offer's
        std::uint64_t size;
    };
    HttpReply longer{200, content};
    // Announces 114 bytes for a body of 14, so the transfer ends short although the content itself
    // is right.
    longer.contentLength = long(content.size()) + 100;
    const Case cases[] = {
        {"not found", HttpReply{404, "gone"}, Sha256Hex(content), content.size()},
        {"wrong digest", HttpReply{200, content}, Sha256Hex("something else"), content.size()},
        {"larger than offered", HttpReply{200, content + "tail"}, Sha256Hex(content + "tail"), content.size()},
        {"length lies", longer, Sha256Hex(content), content.size()},
    };
    WriteConfig(server_.Url(""));
    auto& m = Manager();
    const auto target = folder_.Path() / "fw.bin";
    int failures = 0;
    for (const Case& c : cases) {
        // A path of its own for each case keeps the hit counts apart. The variable failures is the
        // case index here and, once incremented below, the total number of failure messages to
        // wait for.
        const std::string path = std::string("/") + std::to_string(failures) + ".bin";
        server_.Set(path, c.reply);
        UpdateFile f{std::filesystem::path(server_.Url(path)).wstring(), c.sha256, c.size};
        ASSERT_EQ(m.StartDownload(f, target), 0) << c.name;
        ASSERT_TRUE(sink_->WaitFor(WM_DL_FAILED, ++failures)) << c.name;
        EXPECT_EQ(server_.Hits(path), 3) << c.name;
        EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(target.string() + ".part")) << c.name;
    }
    m.StopDownloads();
    EXPECT_EQ(sink_->Count(WM_DL_DONE), 0);
    // A digest may be recorded only after a successful verification.
    EXPECT_EQ(digests_->Lookup(target), std::nullopt);
}

TEST_F(DownloadManagerTest, RefusedAddressesAreNeverContacted)
{
    // With plain HTTP switched off, even the loopback server is refused.
    WriteConfig(server_.Url(""), "", false);
    server_.Set("/a.bin", HttpReply{200, "x"});
    auto& m = Manager();
    for (std::wstring url : {std::filesystem::path(server_.Url("/a.bin")).wstring(), std::wstring(L"file:///etc/hostname"),
                             std::wstring(L"ftp://127.0.0.1/a.bin")}) {
        // A new sink for each address, as otherwise the failure of the previous one would satisfy
        // the wait.
        sink_ = std::make_shared<RecordingSink>();
        m.SetSink(sink_);
        // The call itself is accepted; the refusal arrives as a failure message. The hit count of
        // 0 proves that it was decided before any connection was made.
        ASSERT_EQ(m.StartDownload({url, Sha256Hex("x"), 1}, folder_.Path() / "a.bin"), 0);
        EXPECT_TRUE(sink_->WaitFor(WM_DL_FAILED));
    }
    EXPECT_EQ(server_.Hits("/a.bin"), 0);
}

TEST_F(DownloadManagerTest, AbortEndsWith42WithoutRetry)
{
    WriteConfig(server_.Url(""));
    HttpReply hold;
    hold.holdUntilStopped = true;
    server_.Set("/big.zip", hold);
    auto& m = Manager();
    ASSERT_EQ(m.StartDownload(File("/big.zip", "whatever"), folder_.Path() / "big.zip"), 0);
    // Wait until the request is in, then stop.
    ASSERT_TRUE(server_.WaitForHits("/big.zip", 1));
    m.StopDownloads();
    // An abort has its own message, sent once. It is not a failure and is not retried, so the
    // server has seen a single request.
    EXPECT_EQ(sink_->Count(WM_DL_DONE_CODE42), 1);
    EXPECT_EQ(sink_->Count(WM_DL_FAILED), 0);
    EXPECT_EQ(server_.Hits("/big.zip"), 1);
}

TEST(DownloadPolicy, UrlsAndNames)
{
    struct UrlCase {
        const char* url;
        bool allowHttp;
        bool allowed;
    };
    // HTTPS passes without the switch. Plain HTTP needs both the switch and a loopback host, and
    // the host has to match as a whole: a name that merely begins with the loopback address is
    // refused. Other schemes and text that is no URL fail even with the switch on.
    for (const UrlCase& c : std::initializer_list<UrlCase>{
             {"https://updates.example/x.zip", false, true},
             {"http://updates.example/x.zip", false, false},
             {"http://updates.example/x.zip", true, false},
             {"http://127.0.0.1:8080/x", true, true},
             {"http://127.0.0.1:8080/x", false, false},
             {"http://localhost/x", true, true},
             {"http://[::1]/x", true, true},
             {"http://127.0.0.1.evil.example/x", true, false},
             {"file:///etc/passwd", true, false},
             {"ftp://127.0.0.1/x", true, false},
             {"not a url", true, false},
         })
        EXPECT_EQ(IsUrlAllowed(c.url, c.allowHttp), c.allowed) << c.url;
    // A single dot inside a name is fine, as versions need it. Path separators, a colon, a space,
    // a leading dot, two dots in a row and the empty name are refused.
    for (const wchar_t* good : {L"Tessaryn_V1.10", L"fw-2"})
        EXPECT_TRUE(IsPlainFileName(good)) << good;
    for (const wchar_t* bad : {L"", L"../x", L"a/b", L"a\\b", L".hidden", L"a..b", L"a b", L"C:x"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    // A total of 0 must not lead to a division, 1 of 3 gives 33, and a negative amount counts as
    // 0. In the last case the quotient overflows to infinity, which has no integer value, so 0 is
    // returned.
    EXPECT_EQ(DownloadManager::ProgressPercent(50, 0), 0);
    EXPECT_EQ(DownloadManager::ProgressPercent(1, 3), 33);
    EXPECT_EQ(DownloadManager::ProgressPercent(-1, 3), 0);
    EXPECT_EQ(DownloadManager::ProgressPercent(1e300, 1e-300), 0);
}

// The first store ends with its block, so what the second one finds must come from the file. Its
// folder "d" is not created by the test.
TEST(VerifiedDigestStore, PersistsAndClears)
{
    TestSupport::TempFolder folder;
    const auto file = folder.Path() / "d" / "digests.txt";
    {
        VerifiedDigestStore store(file);
        EXPECT_TRUE(store.Record(folder.Path() / "update" / "a.exe", Sha256Hex("a")));
        // Text that is not a digest is refused and, as the later lookup shows, leaves no entry.
        EXPECT_FALSE(store.Record(folder.Path() / "b", "not a digest"));
    }
    VerifiedDigestStore again(file);
    // The detour through ".." must lead to the same entry, so paths are compared in normalised
    // form. The test creates no a.exe, hence the lookup works without the file.
    EXPECT_EQ(again.Lookup(folder.Path() / "update" / ".." / "update" / "a.exe"), Sha256Hex("a"));
    EXPECT_EQ(again.Lookup(folder.Path() / "b"), std::nullopt);
    EXPECT_TRUE(again.Clear());
    // A third store reads the file anew, which shows that Clear emptied the stored copy and not
    // just the entries in memory.
    EXPECT_EQ(VerifiedDigestStore(file).Lookup(folder.Path() / "update" / "a.exe"), std::nullopt);
}

}  // namespace
