#pragma once
// "NetServer.config" beside the program: where the update service is and how the transfers to
// it are bounded.
//   [Server]
//   BaseUrl=https://updates.example/tessaryn   (empty: no service; a check reports it)
//   ConnectTimeoutMs=10000
//   AnswerTimeoutMs=30000      a version query's whole answer
//   TransferTimeoutMs=600000   one download attempt
//   MaxDownloadBytes=268435456 the largest file an offer may name
//   AllowHttp=0                1: plain HTTP to a loopback host (tests only)
#include <cstdint>
#include <filesystem>
#include <string>

namespace Tessaryn::Update {

struct NetServerConfig {
    std::string baseUrl;
    long connectTimeoutMs = 10000;
    long answerTimeoutMs = 30000;
    long transferTimeoutMs = 600000;
    std::uint64_t maxDownloadBytes = std::uint64_t(256) << 20;
    bool allowHttp = false;

    static constexpr std::uint64_t kMaxAnswerBytes = 64 * 1024;
    static constexpr int kMaxOffers = 16;

    // Reads the file; missing keys keep their defaults (a missing file: no service).
    static NetServerConfig Load(const std::filesystem::path& file);
};

// True when the URL may be fetched: https, or http to a loopback host when allowHttp is set.
// Every other scheme (file, ftp, ...) and every malformed URL is refused.
bool IsUrlAllowed(const std::string& url, bool allowHttp);

}  // namespace Tessaryn::Update
