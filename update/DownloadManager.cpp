/*
 * Asks the update service for offers, collects them, and downloads a chosen file on a worker
 * thread with size and digest checks. Three sides meet here: the dialog's calls, the network
 * helper's events and the download thread, and one mutex guards the state they share. Messages are
 * posted under that mutex, while threads are joined outside it because they need it to finish. A
 * check runs from BeginCheck through QueryUpdateServer to OnNetworkEvent; a download runs from
 * StartDownload through DownloadThread to one final message.
 */
#include "update/DownloadManager.h"

#include "core/ResourceConfig.h"

#include <glog/logging.h>

#include <cmath>

namespace Tessaryn::Update {

DownloadManager::DownloadManager(std::filesystem::path configPath, std::shared_ptr<VerifiedDigestStore> digests)
    : configPath_(std::move(configPath)), digests_(std::move(digests))
{
}

// Destroying a std::thread that is still joinable ends the program, so the worker must be stopped
// and joined first.
DownloadManager::~DownloadManager() { StopDownloads(); }

DownloadManager& DownloadManager::Instance()
{
    static DownloadManager manager(CResourceConfig::RunningProgramFolder() / "NetServer.config",
                                   std::make_shared<VerifiedDigestStore>(VerifiedDigestStore::DefaultFile()));
    return manager;
}

void DownloadManager::SetSink(std::shared_ptr<IUpdateMessageSink> sink)
{
    // Posts happen under the same lock, so once this returns no post to the previous sink is still
    // under way.
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void DownloadManager::SetWindowActive(bool active)
{
    std::lock_guard lock(mutex_);
    windowActive_ = active;
}

void DownloadManager::BeginCheck()
{
    std::lock_guard lock(mutex_);
    ++checkGeneration_;
    failureReported_ = false;
    items_.clear();
}

// The caller must hold the mutex, which is not recursive; code that already holds it must use this
// and not Post. Offers, query failures and progress are sent only while the window is active, but
// a download's final message is sent regardless.
void DownloadManager::PostLocked(UINT message, std::uintptr_t wParam, bool onlyWhileActive)
{
    if (sink_ && (!onlyWhileActive || windowActive_))
        sink_->Post(message, wParam);
}

void DownloadManager::Post(UINT message, std::uintptr_t wParam, bool onlyWhileActive)
{
    std::lock_guard lock(mutex_);
    PostLocked(message, wParam, onlyWhileActive);
}

int DownloadManager::QueryUpdateServer(int kind, const std::wstring& serial, const std::wstring& language,
                                       const std::wstring& version)
{
    // The lock is held through Initialize and SendRequest, and the event callback takes it too, so
    // the helper must deliver its events from another thread and not from inside these calls.
    std::lock_guard lock(mutex_);
    if (!net_) {
        // No service at all is not one that cannot be reached.
        if (NetServerConfig::Load(configPath_).baseUrl.empty())
            return DL_ERR_NO_SERVICE;
        auto net = ITcpManager::CreateIntance();
        if (!net)
            return DL_ERR_NO_NET_MANAGER;
        if (!net->Initialize(configPath_, [this](int type, int flags, void* data, std::uint64_t tag) {
                OnNetworkEvent(type, flags, data, tag);
            }))
            return DL_ERR_NET_INIT;
        // The helper is kept only after it initialised, so a failed start is tried afresh at the
        // next query, with the configuration read again.
        net_ = std::move(net);
    }
    // The current check's number travels with the request and comes back as the event's tag. If
    // check 5 has begun meanwhile, an answer tagged 4 is dropped.
    net_->SendRequest(kind, serial, language, version, checkGeneration_);
    return 0;
}

void DownloadManager::OnNetworkEvent(int type, int flags, void* data, std::uint64_t tag)
{
    LOG(INFO) << "Download\\DownloadManager: type : " << type << " wParem : " << flags;
    std::lock_guard lock(mutex_);
    if (tag != checkGeneration_)
        return;  // an answer to an earlier check
    switch (type) {
    case NET_EVENT_STATUS:
        // Flags of 0 mean the query failed. Several requests of one check may fail, but only the
        // first is posted, with 1 when the event's data holds 1 and 0 otherwise.
        if (flags == 0 && !failureReported_) {
            failureReported_ = true;
            PostLocked(WM_DL_FIRST_EVENT, data && *static_cast<const int*>(data) == 1 ? 1 : 0, true);
        }
        break;
    case NET_EVENT_ITEM:
    case NET_EVENT_ITEM_LIST:
        // The low byte says that the event carries offers, the second byte that the list is
        // complete. 0x0001 adds offers silently, 0x0101 adds and announces them, and 0 announces
        // what has been collected, possibly nothing.
        if (flags & 0xFF) {
            if (type == NET_EVENT_ITEM && data) {
                items_.push_back(*static_cast<const UpdateItem*>(data));
            } else if (data) {
                for (const UpdateItem& item : *static_cast<const std::vector<UpdateItem>*>(data))
                    items_.push_back(item);
            }
            if (flags & 0xFF00)
                PostLocked(WM_DL_INFO_READY, 0, true);
        } else {
            PostLocked(WM_DL_INFO_READY, 0, true);
        }
        break;
    default:
        break;
    }
}

int DownloadManager::ProgressPercent(double done, double total)
{
    // Written as a negation so that a NaN total gives 0 as well as zero and negative ones.
    if (!(total > 0.0))
        return 0;
    // Truncation keeps 100 for a complete file: 999 of 1000 gives 99. The range checks come before
    // the cast because converting NaN or an oversized double to int is undefined.
    const double p = std::trunc(done / total * 100.0);
    if (!std::isfinite(p) || p < 0.0)
        return 0;
    return p > 100.0 ? 100 : int(p);
}

void DownloadManager::JoinDownload()
{
    if (downloadThread_.joinable())
        downloadThread_.join();
}

int DownloadManager::StartDownload(const UpdateFile& file, const std::filesystem::path& localPath)
{
    // A finished thread from the previous download is joined first.
    std::thread previous;
    {
        std::lock_guard lock(mutex_);
        // The thread is moved out under the lock but joined without it, since a worker about to
        // end still needs the lock to post its result. A download that is still running is waited
        // for here, not aborted.
        previous = std::move(downloadThread_);
    }
    if (previous.joinable())
        previous.join();

    std::lock_guard lock(mutex_);
    config_ = NetServerConfig::Load(configPath_);
    if (!http_) {
        http_ = IHttpDownload::CreateIntance(config_);
        if (!http_) {
            net_.reset();
            return DL_ERR_NO_HTTP;
        }
        http_->SetProgressCallback([this](int flag, const std::string&, const double values[3]) {
            if (flag != 0)
                return;
            const int percent = ProgressPercent(values[0], values[1]);
            std::lock_guard lock(mutex_);
            // The helper may report far more often than the percentage changes; comparing with the
            // last value keeps the window's queue from filling with repeats.
            if (percent != lastPercent_) {  // one message per step
                lastPercent_ = percent;
                PostLocked(WM_DL_PROGRESS, std::uintptr_t(percent), true);
            }
        });
    }
    // The abort state is cleared before the thread starts. Doing it in the worker could wipe out
    // an abort requested in between.
    http_->ResetAbort();
    // No real percentage equals -1, so the first report is posted even when it is 0.
    lastPercent_ = -1;
    try {
        // The file and path are captured by value because the worker outlives this call and the
        // caller's references.
        downloadThread_ = std::thread([this, file, localPath] { DownloadThread(file, localPath, 0); });
    } catch (const std::system_error&) {
        http_.reset();
        net_.reset();
        return DL_ERR_THREAD;
    }
    return 0;
}

bool DownloadManager::AttemptDownload(const UpdateFile& file, const std::filesystem::path& localPath, int& result)
{
    std::shared_ptr<IHttpDownload> http;
    std::uint64_t maxBytes;
    {
        std::lock_guard lock(mutex_);
        // The shared pointer is copied so that the helper stays alive during the transfer, which
        // runs without the lock; an abort can then get in.
        http = http_;
        maxBytes = std::min<std::uint64_t>(file.size, config_.maxDownloadBytes);
    }
    // -1 stands for a failure worth another attempt. Only the abort code makes the calling loop
    // give up early.
    result = -1;
    if (!http)
        return false;
    auto part = localPath;
    part += ".part";
    std::error_code ec;
    std::filesystem::remove(part, ec);
    const std::string url = std::filesystem::path(file.url).string();
    if (!http->Download(url, part.string(), maxBytes))
        return false;
    result = http->GetResult();
    if (result != 0) {
        std::filesystem::remove(part, ec);
        return false;
    }
    const auto size = std::filesystem::file_size(part, ec);
    const std::string digest = http->GetSha256();
    // The digests are compared as plain text, so both must use the same letter case. A file of the
    // right size with another digest is discarded like a short one.
    if (ec || size != file.size || digest != file.sha256) {
        LOG(WARNING) << "download of " << url << ": " << size << " bytes with SHA-256 " << digest << ", the offer says "
                     << file.size << " bytes with " << file.sha256 << "; discarded";
        std::filesystem::remove(part, ec);
        result = -1;
        return false;
    }
    // The final name appears only after the checks have passed, so a file found under it is not a
    // half-finished download of this run.
    std::filesystem::rename(part, localPath, ec);
    if (ec) {
        LOG(WARNING) << "download: cannot rename " << part.string() << ": " << ec.message();
        std::filesystem::remove(part, ec);
        result = -1;
        return false;
    }
    // A digest that cannot be recorded is only logged; the download itself still counts as done.
    if (digests_ && !digests_->Record(localPath, digest)) {
        LOG(WARNING) << "download: the digest of " << localPath.string() << " could not be recorded";
    }
    return true;
}

void DownloadManager::DownloadThread(UpdateFile file, std::filesystem::path localPath, std::uint64_t)
{
    // Up to three attempts follow one another without a pause, each starting from an empty partial
    // file. Whatever happens, exactly one of the three final messages is posted.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int result = -1;
        if (AttemptDownload(file, localPath, result)) {
            Post(WM_DL_DONE, 0, false);
            return;
        }
        if (result == DL_RESULT_ABORTED) {
            Post(WM_DL_DONE_CODE42, 0, false);
            return;
        }
    }
    Post(WM_DL_FAILED, 0, false);
}

// Abort comes first, under the lock, so that the join below does not wait for a whole transfer. A
// second call finds nothing to join and does no harm.
void DownloadManager::StopDownloads()
{
    std::shared_ptr<IHttpDownload> http;
    std::unique_ptr<ITcpManager> net;
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        http = http_;
        if (http)
            http->Abort();
        thread = std::move(downloadThread_);
    }
    if (thread.joinable())
        thread.join();
    {
        std::lock_guard lock(mutex_);
        // The lock was free during the join, so the helper is released only if it is still the one
        // that was aborted.
        if (http_ == http)
            http_.reset();
        net = std::move(net_);
    }
    net.reset();  // joins its thread outside the lock (its events take the lock)
}

// Unlike BeginCheck this keeps the check's number, so answers still on their way for the current
// check can fill the list again.
void DownloadManager::ClearUpdateItems()
{
    std::lock_guard lock(mutex_);
    items_.clear();
}

// Returns a copy, so the caller can walk through the offers without the lock while new ones
// arrive.
std::vector<UpdateItem> DownloadManager::UpdateItems() const
{
    std::lock_guard lock(mutex_);
    return items_;
}

}  // namespace Tessaryn::Update
