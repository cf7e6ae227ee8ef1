/*
 * Converts text between the current ANSI code page and wide strings, and turns numbers into short
 * readout texts. The code page is asked for on each conversion and not kept. WideToAnsi handles
 * the micro sign apart from the rest of the text, because code pages differ in which mu they have.
 * The number formatters build on two printf helpers with fixed buffers, and the two SI functions
 * share one range table, so a unit from PickSiPrefix agrees with a text from FormatWithSiPrefix.
 */
#include "core/TextFormat.h"

#include "platform/CodePage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace Tessaryn {
namespace {

// Formats one double with a printf format that holds exactly one conversion, and widens the
// result (the formats produce only ASCII).
std::wstring Printf(const char* format, double value)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < 0) {
        return {};
    }
    // snprintf returns the length the full text would have had, which can exceed the buffer; the
    // clamp keeps the copy inside what was written, less the terminator.
    const size_t len = std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1);
    return std::wstring(buffer, buffer + len);
}

std::wstring PrintfInt(const char* format, int value)
{
    char buffer[32];
    // An int takes at most 11 characters with its sign, which leaves ample room for the short
    // suffixes used here.
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    return n < 0 ? std::wstring() : std::wstring(buffer, buffer + std::min<size_t>(static_cast<size_t>(n), 31));
}

struct SiRange {
    double lower;   // inclusive lower bound of |value|
    int exponent;   // displayed = value * 10^exponent
    const wchar_t* prefix;
};

// Every value shown with the micro prefix uses this one sign (the micro sign, U+00B5).
constexpr const wchar_t* kMicro = L"\u00B5";

// Highest range first; below 1e-24 (zero included) no prefix.
constexpr SiRange kSiRanges[] = {
    {1e24, -24, L"Y"}, {1e21, -21, L"Z"}, {1e18, -18, L"E"}, {1e15, -15, L"P"}, {1e12, -12, L"T"},
    {1e9, -9, L"G"},   {1e6, -6, L"M"},   {1e3, -3, L"k"},   {1.0, 0, L""},     {1e-3, 3, L"m"},
    {1e-6, 6, kMicro},   {1e-9, 9, L"n"},   {1e-12, 12, L"p"}, {1e-15, 15, L"f"}, {1e-18, 18, L"a"},
    {1e-21, 21, L"z"}, {1e-24, 24, L"y"},
};

// Returns the first row whose lower bound |value| reaches, so the table must stay sorted from high
// to low. For 0.0123 that is the 1e-3 row: exponent 3, prefix "m". The result refers to static
// data and stays valid.
const SiRange& SiRangeFor(float value)
{
    static constexpr SiRange kNone{0.0, 0, L""};
    const double a = std::fabs(static_cast<double>(value));
    for (const SiRange& r : kSiRanges) {
        if (a >= r.lower) {
            return r;
        }
    }
    return kNone;
}

} // namespace

std::wstring AnsiToWide(const char* text)
{
    return text ? Platform::CodePageToWide(text, Platform::GetAnsiCodePage()) : std::wstring();
}

std::wstring AnsiToWide(const std::string& text)
{
    return Platform::CodePageToWide(text, Platform::GetAnsiCodePage());
}

namespace {

// The micro sign in the code page: its own (0xB5 in CP1252), the Greek mu where it lacks one
// (CP936), else "u".
std::string AnsiMicroSign(int codePage)
{
    // A '?' in the converted text means the code page lacks the candidate, so the order here is
    // the order of preference.
    for (const wchar_t* candidate : {L"\u00B5", L"\u03BC"}) {
        std::string text = Platform::WideToCodePage(candidate, codePage);
        if (text.find('?') == std::string::npos)
            return text;
    }
    return "u";
}

} // namespace

std::string WideToAnsi(const wchar_t* text)
{
    return text ? WideToAnsi(std::wstring(text)) : std::string();
}

std::string WideToAnsi(const std::wstring& text)
{
    const int cp = Platform::GetAnsiCodePage();
    std::string out;
    std::size_t start = 0;
    // Only the pieces between micro signs go through the general conversion: "5 µs" is converted
    // as "5 ", then the code page's own sign, then "s". The piece after the last sign is added
    // below the loop.
    for (std::size_t micro = text.find(L'\u00B5'); micro != std::wstring::npos; micro = text.find(L'\u00B5', start)) {
        out += Platform::WideToCodePage(std::wstring_view(text).substr(start, micro - start), cp);
        out += AnsiMicroSign(cp);
        start = micro + 1;
    }
    out += Platform::WideToCodePage(std::wstring_view(text).substr(start), cp);
    return out;
}

std::string AnsiMicroSecondsText()
{
    return AnsiMicroSign(Platform::GetAnsiCodePage()) + "s";
}

void FormatPeriod(double rate, std::wstring& out)
{
    // The period in nanoseconds. Its magnitude alone picks the unit, so a negative rate keeps its
    // sign in the text; a rate of 50 gives 2e7 and "20.00 ms".
    const double a = 1e9 / rate;
    const double m = std::fabs(a);
    if (m >= 1e9) {
        out = Printf("%.2f s", a / 1e9);
    } else if (m >= 1e6) {
        out = Printf("%.02f ms", a / 1e6);
    } else if (m >= 1000) {
        out = Printf("%.02f ", a / 1000) + L"\u00B5s";
    } else {
        out = Printf("%.02f ns", a);
    }
}

std::wstring FormatScaled(double v)
{
    // Tries the units from large to small, and the first that leaves at least 1 wins. Zero passes
    // every test and comes out as "0.00 n".
    if (std::fabs(v / 1e6) >= 1) {
        return Printf("%.2f M", v / 1e6);
    }
    if (std::fabs(v / 1000) >= 1) {
        return Printf("%.2f K", v / 1000);
    }
    if (std::fabs(v) >= 1) {
        return Printf("%.2f ", v);
    }
    if (std::fabs(v / 0.001) >= 1) {
        return Printf("%.2f m", v / 0.001);
    }
    if (std::fabs(v / 1e-6) >= 1) {
        return Printf("%.2f ", v / 1e-6) + kMicro;
    }
    return Printf("%.2f n", v / 1e-9);
}

std::wstring FormatCount(int n)
{
    // Whole multiples drop the decimals: 2000000 gives "2 M", 1500 gives "1.50 K". Negative counts
    // fail both tests and print in full, -5000 as "-5000 ".
    if (n / 1000000 >= 1) {
        return n % 1000000 == 0 ? PrintfInt("%d M", n / 1000000) : Printf("%.2f M", n / 1e6);
    }
    if (n / 1000 >= 1) {
        return n % 1000 == 0 ? PrintfInt("%d K", n / 1000) : Printf("%.2f K", n / 1000.0);
    }
    return PrintfInt("%d ", n);
}

void PickSiPrefix(float value, const std::wstring& unit, float& exponent, std::wstring& displayUnit)
{
    if (std::isnan(value)) {
        return;
    }
    const SiRange& r = SiRangeFor(value);
    exponent = static_cast<float>(r.exponent);
    displayUnit = r.prefix + unit;
}

std::wstring FormatWithSiPrefix(float value, const std::wstring& unit, bool precise)
{
    if (std::isnan(value)) {
        return {};
    }
    const SiRange& r = SiRangeFor(value);
    // The scaling is done in double; 0.0123 with exponent 3 becomes 12.3. Zero matches no range
    // and is shown unscaled without a prefix.
    const double shown = static_cast<double>(value) * std::pow(10.0, r.exponent);
    std::wstring text = Printf(precise ? "%.3f " : "%.1f ", shown);
    text += r.prefix;
    text += unit;
    return text;
}

} // namespace Tessaryn
