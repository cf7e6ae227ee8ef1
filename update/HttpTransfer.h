#pragma once
// One HTTP(S) GET on libcurl with the update paths' rules: only URLs IsUrlAllowed accepts (the
// check runs before any connection, and again for every redirect: redirects go to https only),
// certificate and host checks on, bounded size and time, and an abort flag polled by the
// progress callback (an aborted transfer ends with 42).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace Tessaryn::Update {

struct HttpTransferOptions {
    bool allowHttp = false;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    std::uint64_t maxBytes = 0;  // 0: no limit
    const std::atomic<bool>* abort = nullptr;
    // (bytes so far, total or 0 when unknown)
    std::function<void(std::uint64_t, std::uint64_t)> progress;
};

struct HttpTransferResult {
    int code = 0;  // 0 success, 42 aborted, another libcurl code otherwise
    long httpStatus = 0;
    std::string error;
    bool refused = false;  // the URL was refused before connecting
};

// Gives the body to the sink piece by piece; a sink returning false ends the transfer (failure).
HttpTransferResult HttpGet(const std::string& url, const HttpTransferOptions& options,
                           const std::function<bool(const char*, std::size_t)>& sink);

// Percent-escapes a query value.
std::string UrlEscape(const std::string& text);

}  // namespace Tessaryn::Update
