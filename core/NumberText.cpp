/*
 * Turns the start of a text into a double, and a double into fixed-point text.
 */
#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cwctype>

namespace Tessaryn {

double LeadingNumber(std::wstring_view text)
{
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(wint_t(text[at])))
        ++at;
    // from_chars accepts no leading plus, so one is skipped here.
    if (at < text.size() && text[at] == L'+')
        ++at;
    // May collect more than the number; from_chars stops where the syntax ends, so "1.5-2" gives
    // 1.5.
    std::string run;
    for (; at < text.size(); ++at) {
        const wchar_t c = text[at];
        if (!((c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'+' || c == L'e' || c == L'E'))
            break;
        run.push_back(char(c));
    }
    double value = 0.0;
    const auto result = std::from_chars(run.data(), run.data() + run.size(), value);
    return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

std::wstring FixedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? L"nan" : value < 0 ? L"-inf" : L"inf";
    // The largest double has 309 integer digits; with sign and point, 89 decimals still fit. A
    // longer text gives an empty result.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    return std::wstring(buffer, result.ptr);
}

}  // namespace Tessaryn
