#pragma once
// The two network helpers the download manager drives: ITcpManager answers version queries with
// offers, IHttpDownload fetches one file. Both run on libcurl under NetServer.config's rules.
#include "update/NetServerConfig.h"
#include "update/UpdateTypes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tessaryn::Update {

// (event type, flags, data, tag of the request the event answers). Flags: low byte set, the
// event carries data; second byte set, it is the last event of the answer. Data of
// NET_EVENT_ITEM_LIST is a std::vector<UpdateItem>*, valid during the call.
using NetEventCallback = std::function<void(int type, int flags, void* data, std::uint64_t tag)>;

class ITcpManager {
public:
    virtual ~ITcpManager() = default;
    static std::unique_ptr<ITcpManager> CreateIntance();
    // False when the configuration names no usable service.
    virtual bool Initialize(const std::filesystem::path& configPath, NetEventCallback callback) = 0;
    // Queues one query; its answer arrives as events on the manager's thread: one
    // NET_EVENT_ITEM_LIST (flags 0x0101 with offers, 0 without), or a NET_EVENT_STATUS with
    // flags 0 when it failed (its data points to an int 1 when no answer came in time).
    virtual void SendRequest(int kind, const std::wstring& serial, const std::wstring& language,
                             const std::wstring& version, std::uint64_t tag) = 0;
};

// (flag 0: progress, file name, {done, total, rate})
using DownloadProgressCallback = std::function<void(int flag, const std::string& fileName, const double values[3])>;

class IHttpDownload {
public:
    virtual ~IHttpDownload() = default;
    static std::unique_ptr<IHttpDownload> CreateIntance(const NetServerConfig& config);
    virtual void SetProgressCallback(DownloadProgressCallback callback) = 0;
    // Fetches the URL into the file (UTF-8 path), at most maxBytes; blocks until the transfer
    // ends; true when a result is available.
    virtual bool Download(const std::string& url, const std::string& localPath, std::uint64_t maxBytes) = 0;
    // 0 success, 42 aborted, anything else a failure.
    virtual int GetResult() = 0;
    // SHA-256 of the bytes written by the last successful Download.
    virtual std::string GetSha256() = 0;
    // Ends a running transfer (and the next one, until ResetAbort).
    virtual void Abort() = 0;
    virtual void ResetAbort() = 0;
};

// Reads the update service's answer:
//   <updates><item type="2" name="Tessaryn_V1_10" version="V1.10">
//     <file url="https://..." sha256="<64 hex>" size="123"/></item>...</updates>
// Offers with a name that is not a plain file name, a version that is not a short printable
// text, or a file without a valid digest and a size in 1..maxBytes are dropped (and logged);
// at most 16 offers are kept. nullopt when the answer is not such a document.
std::optional<std::vector<UpdateItem>> ParseOfferAnswer(const std::string& xml, std::uint64_t maxBytes);

}  // namespace Tessaryn::Update
