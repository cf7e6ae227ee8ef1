#pragma once
// The process-wide link between the update dialog and the update service: asks for offers,
// keeps them, and downloads one file at a time on its own thread, with three attempts.
//
// A download goes to "<file>.part", at most the offer's size; only when its SHA-256 equals the
// offer's is it renamed to the final name and its digest recorded as verified. Workers post
// their messages to the sink the dialog set (never send); the dialog clears the sink under the
// manager's lock as it goes, so no message reaches a closed dialog.
//
// Answers belong to a check (BeginCheck): answers of an earlier check are dropped, and a failed
// query is reported once per check (WM_DL_FIRST_EVENT).
#include "update/NetworkInterfaces.h"
#include "update/UpdateTypes.h"
#include "update/VerifiedDigestStore.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tessaryn::Update {

class DownloadManager {
public:
    // configPath: "NetServer.config"; digests: where verified digests go (may be null).
    DownloadManager(std::filesystem::path configPath, std::shared_ptr<VerifiedDigestStore> digests);
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // The process-wide manager: NetServer.config beside the program, the default digest store.
    static DownloadManager& Instance();
    const std::shared_ptr<VerifiedDigestStore>& Digests() const { return digests_; }

    void SetSink(std::shared_ptr<IUpdateMessageSink> sink);
    void SetWindowActive(bool active);

    // Starts a new version check: empties the offer list; later answers of earlier checks are
    // dropped and a failure is reported again.
    void BeginCheck();
    // 0, or DL_ERR_NO_SERVICE (the configuration names no service), DL_ERR_NO_NET_MANAGER or
    // DL_ERR_NET_INIT (a service the configuration names but that may not be used).
    int QueryUpdateServer(int kind, const std::wstring& serial, const std::wstring& language,
                          const std::wstring& version);
    // Downloads the file to localPath (via "<localPath>.part"); 0, or DL_ERR_NO_HTTP / DL_ERR_THREAD.
    int StartDownload(const UpdateFile& file, const std::filesystem::path& localPath);
    // Aborts and joins the download, then releases both helpers.
    void StopDownloads();
    void ClearUpdateItems();
    std::vector<UpdateItem> UpdateItems() const;

    // Pure: the percent of a progress report (0 without a total, never negative or above 100).
    static int ProgressPercent(double done, double total);

private:
    void OnNetworkEvent(int type, int flags, void* data, std::uint64_t tag);
    void DownloadThread(UpdateFile file, std::filesystem::path localPath, std::uint64_t generation);
    bool AttemptDownload(const UpdateFile& file, const std::filesystem::path& localPath, int& result);
    void PostLocked(UINT message, std::uintptr_t wParam, bool onlyWhileActive);
    void Post(UINT message, std::uintptr_t wParam, bool onlyWhileActive);
    void JoinDownload();

    const std::filesystem::path configPath_;
    const std::shared_ptr<VerifiedDigestStore> digests_;
    mutable std::mutex mutex_;
    std::shared_ptr<IUpdateMessageSink> sink_;
    bool windowActive_ = true;
    std::uint64_t checkGeneration_ = 0;
    bool failureReported_ = false;
    std::vector<UpdateItem> items_;
    std::unique_ptr<ITcpManager> net_;
    std::shared_ptr<IHttpDownload> http_;
    NetServerConfig config_;
    std::thread downloadThread_;
    int lastPercent_ = -1;
};

}  // namespace Tessaryn::Update
