/*
 * Performs one blocking HTTP GET with libcurl and hands the body to a caller's sink as it arrives.
 * HttpGet first refuses disallowed URLs and an abort already requested, then configures an easy
 * handle whose write and progress callbacks share one Context on its stack. OnWrite counts bytes
 * against the limit and feeds the sink, OnProgress polls the abort flag, and either can end the
 * transfer by its return value. UrlEscape is independent of this and prepares text for a query
 * string.
 */
#include "update/HttpTransfer.h"

#include "update/NetServerConfig.h"

#include <curl/curl.h>

#include <mutex>

namespace Tessaryn::Update {

namespace {

// HttpGet can run on several threads, so call_once lets the first caller initialise libcurl while
// the others wait for it.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Context {
    const HttpTransferOptions* options;
    const std::function<bool(const char*, std::size_t)>* sink;
    std::uint64_t received = 0;
    bool tooLarge = false;
};

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* c = static_cast<Context*>(user);
    const std::size_t n = size * count;
    // With maxBytes 100 and 90 received, a block of 20 gives 110 and is refused whole. Returning 0
    // for a non-empty block makes libcurl stop with a write error; tooLarge lets HttpGet report
    // the real reason.
    if (c->options->maxBytes != 0 && c->received + n > c->options->maxBytes) {
        c->tooLarge = true;
        return 0;
    }
    c->received += n;
    if (!(*c->sink)(data, n))
        return 0;
    return n;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* c = static_cast<Context*>(user);
    if (c->options->abort && c->options->abort->load())
        return 1;
    if (c->options->progress)
        c->options->progress(std::uint64_t(now < 0 ? 0 : now), std::uint64_t(total < 0 ? 0 : total));
    return 0;
}

}  // namespace

HttpTransferResult HttpGet(const std::string& url, const HttpTransferOptions& options,
                           const std::function<bool(const char*, std::size_t)>& sink)
{
    HttpTransferResult r;
    if (!IsUrlAllowed(url, options.allowHttp)) {
        r.code = CURLE_UNSUPPORTED_PROTOCOL;
        r.refused = true;
        r.error = "URL refused (https only; plain http only to a loopback host when allowed)";
        return r;
    }
    if (options.abort && options.abort->load()) {
        r.code = CURLE_ABORTED_BY_CALLBACK;
        r.error = "aborted";
        return r;
    }
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.code = CURLE_FAILED_INIT;
        r.error = "libcurl could not start";
        return r;
    }
    Context ctx{&options, &sink};
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, options.allowHttp ? "https,http" : "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without this a status of 400 or above would count as success and its error page would reach
    // the sink.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // This acts on a size the server announces; when none is announced, the count in OnWrite
    // enforces the limit.
    if (options.maxBytes != 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ctx);
    // libcurl runs the progress callback, and with it the abort check, only while NOPROGRESS is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ctx);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.httpStatus);
    curl_easy_cleanup(curl);
    r.code = int(rc);
    if (rc != CURLE_OK)
        r.error = ctx.tooLarge ? std::string("larger than allowed") : (error[0] ? error : curl_easy_strerror(rc));
    return r;
}

std::string UrlEscape(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // unsigned char keeps bytes from 0x80 up non-negative, so both nibbles are valid indexes into
    // hex: the UTF-8 bytes C3 A9 become %C3%A9.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace Tessaryn::Update
