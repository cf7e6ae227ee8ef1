/*
 * Reads the update server's settings and decides which URLs may be fetched. Load turns the
 * [Server] section into a NetServerConfig and replaces values the transfers could not work with.
 * IsUrlAllowed parses a URL with libcurl and accepts https, or http to a host that IsLoopbackHost
 * recognises when the caller permits it.
 */
#include "update/NetServerConfig.h"

#include "core/ResourceConfig.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace Tessaryn::Update {

NetServerConfig NetServerConfig::Load(const std::filesystem::path& file)
{
    NetServerConfig c;
    c.baseUrl = std::filesystem::path(ReadIniString(file, L"Server", L"BaseUrl")).string();
    // Paths such as "/query" are appended later, so trailing slashes are removed to avoid a double
    // one.
    while (!c.baseUrl.empty() && c.baseUrl.back() == '/')
        c.baseUrl.pop_back();
    // The lower bound is 1 ms because libcurl takes 0 as no limit or as its own default, not as a
    // short time.
    c.connectTimeoutMs = std::max(1, ReadIniInt(file, L"Server", L"ConnectTimeoutMs", int(c.connectTimeoutMs)));
    c.answerTimeoutMs = std::max(1, ReadIniInt(file, L"Server", L"AnswerTimeoutMs", int(c.answerTimeoutMs)));
    c.transferTimeoutMs = std::max(1, ReadIniInt(file, L"Server", L"TransferTimeoutMs", int(c.transferTimeoutMs)));
    // The key counts MiB: the default 268435456 >> 20 gives 256, and 256 << 20 restores it. Zero
    // or a negative value keeps the default.
    const int maxMiB = ReadIniInt(file, L"Server", L"MaxDownloadMiB", int(c.maxDownloadBytes >> 20));
    if (maxMiB > 0)
        c.maxDownloadBytes = std::uint64_t(maxMiB) << 20;
    c.allowHttp = ReadIniInt(file, L"Server", L"AllowHttp", 0) == 1;
    return c;
}

namespace {

bool IsLoopbackHost(std::string host)
{
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (host == "localhost" || host == "[::1]" || host == "::1")
        return true;
    // 127.0.0.0/8 written as a dotted quad.
    int parts = 0, value = -1;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (value < 0 || value > 255 || (parts == 0 && value != 127))
                return false;
            ++parts;
            value = -1;
        } else if (host[i] >= '0' && host[i] <= '9') {
            value = (value < 0 ? 0 : value * 10) + (host[i] - '0');
            if (value > 255)
                return false;
        } else {
            return false;
        }
    }
    return parts == 4;
}

}  // namespace

bool IsUrlAllowed(const std::string& url, bool allowHttp)
{
    CURLU* u = curl_url();
    if (!u)
        return false;
    bool ok = false;
    char* scheme = nullptr;
    char* host = nullptr;
    // Flags 0 make a URL without a scheme fail instead of having one guessed. Both pointers start
    // as null, which curl_free accepts, so the cleanup below fits whichever step failed.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string s = scheme;
        ok = s == "https" || (s == "http" && allowHttp && IsLoopbackHost(host));
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    return ok;
}

}  // namespace Tessaryn::Update
