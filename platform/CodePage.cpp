/*
 * Text is converted with iconv, through descriptors that each thread opens on first use and keeps
 * for later calls. Both public conversions fetch a descriptor and run the same loop, which puts a
 * question mark in place of what iconv refuses and goes on behind it. The process-wide code page
 * is a separate atomic number; the conversions here take theirs as an argument.
 */
#include "platform/CodePage.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <utility>

namespace Tessaryn::Platform {
namespace {

// Relaxed order is enough for this number because no other data is published along with it.
std::atomic<int> g_ansiCodePage{kCodePageWestern};

// A number not listed here converts as CP1252 and does not fail.
const char* IconvName(int codePage)
{
    switch (codePage) {
    case kCodePageGbk: return "CP936";
    case kCodePageUtf8: return "UTF-8";
    default: return "CP1252";
    }
}

// One converter per (direction, code page) and thread: iconv descriptors carry shift state and
// are not safe to share between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// A failed open stays in the cache as well, so later calls on this thread get the error value
// without another attempt.
iconv_t ConverterFor(bool toWide, int codePage)
{
    thread_local std::map<std::pair<bool, int>, std::unique_ptr<Converter>> cache;
    auto& slot = cache[{toWide, codePage}];
    if (!slot) {
        const char* cp = IconvName(codePage);
        slot = toWide ? std::make_unique<Converter>("WCHAR_T", cp) : std::make_unique<Converter>(cp, "WCHAR_T");
    }
    if (!slot->ok()) {
        return reinterpret_cast<iconv_t>(-1);
    }
    iconv(slot->get(), nullptr, nullptr, nullptr, nullptr); // reset shift state
    return slot->get();
}

// Runs iconv over the whole input; an unconvertible unit is replaced by `replacement` and
// skipped (`skip` bytes of input), so the conversion always ends.
std::string Convert(iconv_t cd, const char* in, size_t inBytes, std::string_view replacement, size_t skip)
{
    std::string out;
    out.resize(inBytes * 2 + 16);
    size_t used = 0;
    char* src = const_cast<char*>(in);
    size_t left = inBytes;
    while (left > 0) {
        // Taken anew on each pass, because growing `out` may move its buffer.
        char* dst = out.data() + used;
        size_t room = out.size() - used;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        // iconv advances its pointers and counts even when it reports an error, so what it
        // converted before the error is kept.
        used = out.size() - room;
        if (r != static_cast<size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: replace one unit and go on.
        if (out.size() - used < replacement.size()) {
            out.resize(out.size() * 2 + replacement.size());
        }
        std::memcpy(out.data() + used, replacement.data(), replacement.size());
        used += replacement.size();
        // The cap keeps the unsigned `left` from wrapping. With a skip of 1, a UTF-8 text that
        // ends in the incomplete character E4 BD yields two question marks, one for each byte.
        const size_t step = std::min(skip, left);
        src += step;
        left -= step;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

} // namespace

int GetAnsiCodePage() noexcept
{
    return g_ansiCodePage.load(std::memory_order_relaxed);
}

bool SetAnsiCodePage(int codePage) noexcept
{
    if (codePage != kCodePageGbk && codePage != kCodePageWestern && codePage != kCodePageUtf8) {
        return false;
    }
    g_ansiCodePage.store(codePage, std::memory_order_relaxed);
    return true;
}

int AnsiCodePageForLanguage(int languageIndex) noexcept
{
    return languageIndex == 0 ? kCodePageGbk : kCodePageWestern;
}

std::wstring CodePageToWide(std::string_view text, int codePage)
{
    if (text.empty()) {
        return {};
    }
    // A failed allocation ends here as an empty result, which the caller cannot tell from a
    // descriptor that did not open.
    try {
        iconv_t cd = ConverterFor(true, codePage);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return {};
        }
        // The replacement has to be in the target encoding. A whole wchar_t keeps the byte count
        // divisible by sizeof(wchar_t) below.
        const wchar_t q = L'?';
        const std::string bytes = Convert(cd, text.data(), text.size(),
                                          std::string_view(reinterpret_cast<const char*>(&q), sizeof q), 1);
        std::wstring out(bytes.size() / sizeof(wchar_t), L'\0');
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(wchar_t));
        return out;
    } catch (...) {
        return {};
    }
}

std::string WideToCodePage(std::wstring_view text, int codePage)
{
    if (text.empty()) {
        return {};
    }
    try {
        iconv_t cd = ConverterFor(false, codePage);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return {};
        }
        // Skipping a whole wchar_t keeps the input on a character boundary and gives one '?' per
        // refused character.
        return Convert(cd, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), "?",
                       sizeof(wchar_t));
    } catch (...) {
        return {};
    }
}

} // namespace Tessaryn::Platform
