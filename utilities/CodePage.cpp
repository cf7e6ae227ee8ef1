#include "utilities/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace VARLO::detail {
namespace {

std::atomic<unsigned> g_ansiCodePage{1252};

std::string IconvName(unsigned codePage)
{
    if (codePage == 0) {
        codePage = g_ansiCodePage.load();
        if (codePage == 0) {
            codePage = 1252;
        }
    }
    switch (codePage) {
    case 1: return "CP437";  // the OEM code page
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "ASCII";
    case 20932: return "EUC-JP";
    case 20936: return "GB2312";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 65000: return "UTF-7";
    case 65001: return "UTF-8";
    default: break;
    }
    if (codePage >= 28591 && codePage <= 28599) {
        return "ISO-8859-" + std::to_string(codePage - 28590);
    }
    if (codePage == 28603 || codePage == 28605) {
        return "ISO-8859-" + std::to_string(codePage - 28590);
    }
    return "CP" + std::to_string(codePage);
}

// iconv descriptors are not thread-safe; each thread keeps its own, opened on first use.
class ConverterCache {
public:
    ~ConverterCache()
    {
        for (auto& entry : m_open) {
            if (entry.second != reinterpret_cast<iconv_t>(-1)) {
                iconv_close(entry.second);
            }
        }
    }

    // toWide: code page -> wchar_t; otherwise wchar_t -> code page. Returns (iconv_t)-1 for a
    // code page iconv does not know.
    iconv_t Get(unsigned codePage, bool toWide)
    {
        const std::string name = IconvName(codePage);
        auto key = std::make_pair(name, toWide);
        auto it = m_open.find(key);
        if (it == m_open.end()) {
            iconv_t cd = toWide ? iconv_open("WCHAR_T", name.c_str()) : iconv_open(name.c_str(), "WCHAR_T");
            it = m_open.emplace(std::move(key), cd).first;
        }
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
        return it->second;
    }

private:
    std::map<std::pair<std::string, bool>, iconv_t> m_open;
};

ConverterCache& Cache()
{
    thread_local ConverterCache cache;
    return cache;
}

// Runs one conversion; an invalid input unit is replaced by `replacement` (bytes in the output
// encoding) and skipped (`skip` bytes), so that a bad byte never ends or loses the whole text.
std::string Run(iconv_t cd, const char* input, size_t inputBytes, const std::string& replacement, size_t skip)
{
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1) || inputBytes == 0) {
        return out;
    }
    out.resize(inputBytes * 2 + 16);
    char* in = const_cast<char*>(input);
    size_t inLeft = inputBytes;
    size_t used = 0;
    while (true) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        const size_t rc = inLeft > 0 ? iconv(cd, &in, &inLeft, &dst, &dstLeft) : iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) {
                // Flush any pending shift sequence.
                dst = out.data() + used;
                dstLeft = out.size() - used;
                if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1)) {
                    used = out.size() - dstLeft;
                    break;
                }
                if (errno != E2BIG) {
                    break;
                }
                out.resize(out.size() * 2);
                continue;
            }
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL (an incomplete sequence at the end): replace one unit and go on.
        out.resize(std::max(out.size(), used + replacement.size() + 16));
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
        const size_t step = std::min(skip, inLeft);
        in += step;
        inLeft -= step;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (inLeft == 0) {
            break;
        }
    }
    out.resize(used);
    return out;
}

}  // namespace

unsigned AnsiCodePage() { return g_ansiCodePage.load(); }

void SetAnsiCodePage(unsigned codePage)
{
    if (codePage != 0) {
        g_ansiCodePage.store(codePage);
    }
}

std::string WideToCodePage(const std::wstring& text, unsigned codePage)
{
    return Run(Cache().Get(codePage, false), reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t),
               "?", sizeof(wchar_t));
}

std::wstring CodePageToWide(const std::string& text, unsigned codePage)
{
    const wchar_t replacementChar = 0xFFFD;
    const std::string replacement(reinterpret_cast<const char*>(&replacementChar), sizeof(wchar_t));
    const std::string bytes = Run(Cache().Get(codePage, true), text.data(), text.size(), replacement, 1);
    std::wstring out(bytes.size() / sizeof(wchar_t), L'\0');
    if (!out.empty()) {
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(wchar_t));
    }
    return out;
}

}  // namespace VARLO::detail
