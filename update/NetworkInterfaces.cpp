/*
 * Talks to the update service through HttpGet. CurlTcpManager queues version queries; its one
 * thread sends them in order, parses each answer with ParseOfferAnswer and reports it through the
 * callback given to Initialize. CurlHttpDownload fetches one file on the calling thread, hashing
 * the bytes while writing them. Both hold an atomic abort flag that HttpGet polls, so another
 * thread can end a running transfer. The two CreateIntance functions hand out these classes behind
 * their interfaces.
 */
#include "update/NetworkInterfaces.h"

#include "update/HttpTransfer.h"

#include "core/Sha256.h"

#include <glog/logging.h>
#include <pugixml.hpp>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace Tessaryn::Update {

namespace {

std::wstring Wide(const char* utf8) { return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8))).wstring(); }
std::string Utf8(const std::wstring& w)
{
    const auto u8 = std::filesystem::path(w).u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace

// An empty vector means a well-formed answer without usable offers, nullopt one that could not be
// read; Run reports the two as different events. A bad field drops its whole offer but not the
// others.
std::optional<std::vector<UpdateItem>> ParseOfferAnswer(const std::string& xml, std::uint64_t maxBytes)
{
    pugi::xml_document doc;
    if (xml.size() > NetServerConfig::kMaxAnswerBytes || !doc.load_buffer(xml.data(), xml.size()))
        return std::nullopt;
    pugi::xml_node root = doc.child("updates");
    if (!root)
        return std::nullopt;
    std::vector<UpdateItem> items;
    for (pugi::xml_node node : root.children("item")) {
        UpdateItem item;
        item.type = node.attribute("type").as_int(-1);
        item.name = Wide(node.attribute("name").value());
        item.version = Wide(node.attribute("version").value());
        bool ok = IsPlainFileName(item.name) && IsVersionText(item.version);
        for (pugi::xml_node f : node.children("file")) {
            UpdateFile file;
            file.url = Wide(f.attribute("url").value());
            file.sha256 = f.attribute("sha256").value();
            const std::string size = f.attribute("size").value();
            // The whole attribute must be a number: "123" passes, while "123abc" stops early and
            // an empty or overflowing text sets ec, and either drops the offer.
            const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), file.size);
            if (!IsSha256Text(file.sha256) || ec != std::errc() || end != size.data() + size.size() ||
                file.size == 0 || file.size > maxBytes || file.url.empty())
                ok = false;
            // Lower case makes later digest comparisons independent of the server's spelling.
            for (char& c : file.sha256)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            item.files.push_back(std::move(file));
        }
        if (!ok || item.files.empty()) {
            LOG(WARNING) << "update offer dropped: name \"" << node.attribute("name").value() << "\", version \""
                         << node.attribute("version").value() << "\" (a plain file name, a short version and "
                         << "files with a SHA-256 digest and a size are needed)";
            continue;
        }
        // Tested only after an offer has passed, so dropped offers do not use up the limit; the
        // warning appears when a 17th good one turns up.
        if (int(items.size()) == NetServerConfig::kMaxOffers) {
            LOG(WARNING) << "update offers beyond " << NetServerConfig::kMaxOffers << " dropped";
            break;
        }
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

class CurlTcpManager final : public ITcpManager {
public:
    ~CurlTcpManager() override
    {
        {
            // quit_ changes under the mutex so that Run cannot miss it between testing its
            // condition and going to sleep. abort_ then ends a running HttpGet at its next
            // progress poll. That interrupted query still reports a NET_EVENT_STATUS, so whatever
            // the callback uses must outlive the join.
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        abort_ = true;
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    bool Initialize(const std::filesystem::path& configPath, NetEventCallback callback) override
    {
        // config_ and callback_ are set before the thread starts and not changed by the other
        // methods, so Run reads them without the lock. After a false return no thread exists and
        // requests would just stay queued. A second successful call would assign to a joinable
        // thread, so call this once.
        config_ = NetServerConfig::Load(configPath);
        if (config_.baseUrl.empty() || !IsUrlAllowed(config_.baseUrl, config_.allowHttp)) {
            LOG(WARNING) << "update service: " << configPath.string()
                         << (config_.baseUrl.empty() ? " names no service" : " names a refused address");
            return false;
        }
        callback_ = std::move(callback);
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void SendRequest(int kind, const std::wstring& serial, const std::wstring& language, const std::wstring& version,
                     std::uint64_t tag) override
    {
        // The texts are escaped as UTF-8 so that a character such as & cannot start another
        // parameter.
        std::string url = config_.baseUrl + "/query?kind=" + std::to_string(kind) + "&serial=" +
                          UrlEscape(Utf8(serial)) + "&lang=" + UrlEscape(Utf8(language)) +
                          "&version=" + UrlEscape(Utf8(version));
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::move(url), tag});
        }
        wake_.notify_all();
    }

private:
    struct Job {
        std::string url;
        std::uint64_t tag;
    };

    void Run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || !queue_.empty(); });
                // Testing quit_ before the queue drops requests still waiting at shutdown, without
                // an event for them.
                if (quit_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            // The lock is already released here, so SendRequest can queue more while the transfer
            // runs.
            std::string body;
            HttpTransferOptions o;
            o.allowHttp = config_.allowHttp;
            o.connectTimeoutMs = config_.connectTimeoutMs;
            o.totalTimeoutMs = config_.answerTimeoutMs;
            o.maxBytes = NetServerConfig::kMaxAnswerBytes;
            o.abort = &abort_;
            const auto r = HttpGet(job.url, o, [&](const char* p, std::size_t n) {
                body.append(p, n);
                return true;
            });
            std::optional<std::vector<UpdateItem>> items;
            if (r.code == 0)
                items = ParseOfferAnswer(body, config_.maxDownloadBytes);
            if (!items) {
                LOG(WARNING) << "update query failed: " << (r.code ? r.error : std::string("malformed answer"));
                // A status event's data tells an answer that did not come in time (1) from
                // any other failure (null).
                static int timedOut = 1;
                // 28 is libcurl's time-out code; it covers the connect limit as well as the limit
                // for the whole answer.
                callback_(NET_EVENT_STATUS, 0, r.code == 28 ? &timedOut : nullptr, job.tag);
            } else if (items->empty()) {
                callback_(NET_EVENT_ITEM_LIST, 0, nullptr, job.tag);
            } else {
                callback_(NET_EVENT_ITEM_LIST, 0x0101, &*items, job.tag);
            }
        }
    }

    NetServerConfig config_;
    NetEventCallback callback_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool quit_ = false;
    std::atomic<bool> abort_{false};
    std::thread thread_;
};

// Can be used for one download after another; result_ and sha_ describe the latest. They are not
// synchronised, so read them on the thread that ran Download; Abort and ResetAbort only touch the
// atomic flag and may come from another.
class CurlHttpDownload final : public IHttpDownload {
public:
    explicit CurlHttpDownload(const NetServerConfig& config) : config_(config) {}

    void SetProgressCallback(DownloadProgressCallback callback) override { progress_ = std::move(callback); }

    // True only says that a result exists, which holds for failed transfers as well. False means
    // the file could not be opened, with result_ left at -1. A failed transfer can leave a partial
    // file, so callers have to go by GetResult.
    bool Download(const std::string& url, const std::string& localPath, std::uint64_t maxBytes) override
    {
        result_ = -1;
        sha_.clear();
        std::FILE* out = std::fopen(localPath.c_str(), "wb");
        if (!out) {
            LOG(WARNING) << "download: cannot write " << localPath;
            return false;
        }
        Sha256 sha;
        HttpTransferOptions o;
        o.allowHttp = config_.allowHttp;
        o.connectTimeoutMs = config_.connectTimeoutMs;
        o.totalTimeoutMs = config_.transferTimeoutMs;
        o.maxBytes = maxBytes;
        o.abort = &abort_;
        const std::string name = std::filesystem::path(localPath).filename().string();
        o.progress = [&](std::uint64_t done, std::uint64_t total) {
            if (progress_) {
                const double values[3] = {double(done), double(total), 0.0};
                progress_(0, name, values);
            }
        };
        bool writeFailed = false;
        const auto r = HttpGet(url, o, [&](const char* p, std::size_t n) {
            sha.Update(p, n);
            if (std::fwrite(p, 1, n, out) != n)
                writeFailed = true;
            return !writeFailed;
        });
        // fclose flushes what is still buffered, so a full disk may show only here. The result
        // then becomes 23, the code libcurl itself gives when the sink refuses data.
        const bool closed = std::fclose(out) == 0;
        result_ = r.code;
        if (r.code == 0 && (writeFailed || !closed))
            result_ = 23;  // write error
        if (result_ == 0)
            sha_ = sha.HexDigest();
        else
            LOG(WARNING) << "download of " << url << " failed: " << (r.error.empty() ? "write error" : r.error);
        return true;
    }

    int GetResult() override { return result_; }
    std::string GetSha256() override { return sha_; }
    void Abort() override { abort_ = true; }
    void ResetAbort() override { abort_ = false; }

private:
    NetServerConfig config_;
    DownloadProgressCallback progress_;
    std::atomic<bool> abort_{false};
    int result_ = -1;
    std::string sha_;
};

}  // namespace

std::unique_ptr<ITcpManager> ITcpManager::CreateIntance() { return std::make_unique<CurlTcpManager>(); }

std::unique_ptr<IHttpDownload> IHttpDownload::CreateIntance(const NetServerConfig& config)
{
    return std::make_unique<CurlHttpDownload>(config);
}

}  // namespace Tessaryn::Update
