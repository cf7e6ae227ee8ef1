/*
 * Orders two version texts by trimming blanks, splitting both at the dots and comparing part by
 * part until a pair differs. Pairs of digits go through CompareNumbers, other pairs through
 * CompareTexts, and the first difference decides the result.
 */
#include "core/Versions.h"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace Tessaryn {

namespace {

std::vector<std::wstring> SplitDots(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : text) {
        if (c == L'.') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    // The last part is added even when empty, so "1." gives "1" and an empty part.
    parts.push_back(part);
    return parts;
}

bool AllDigits(const std::wstring& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Compares digit strings without converting them, so long numbers cannot overflow. Once leading
// zeros are gone, the longer string is the larger number: "010" against "9" becomes "10" against
// "9" and gives 1.
int CompareNumbers(std::wstring a, std::wstring b)
{
    // For a string of zeros the search returns npos; min limits it to the size, leaving an empty
    // string.
    a.erase(0, std::min(a.find_first_not_of(L'0'), a.size()));
    b.erase(0, std::min(b.find_first_not_of(L'0'), b.size()));
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int CompareTexts(const std::wstring& a, const std::wstring& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const wint_t x = std::towlower(a[i]);
        const wint_t y = std::towlower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::wstring Trim(const std::wstring& s)
{
    const auto first = s.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return s.substr(first, s.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

int CompareVersions(const std::wstring& a, const std::wstring& b)
{
    const auto pa = SplitDots(Trim(a));
    const auto pb = SplitDots(Trim(b));
    const std::size_t n = std::max(pa.size(), pb.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::wstring x = i < pa.size() ? pa[i] : std::wstring();
        std::wstring y = i < pb.size() ? pb[i] : std::wstring();
        // A missing part is 0 next to a number.
        if (x.empty() && AllDigits(y))
            x = L"0";
        if (y.empty() && AllDigits(x))
            y = L"0";
        // A missing part facing a non-number stays empty and sorts first, so "1.2" comes before
        // "1.2.beta".
        const int r = AllDigits(x) && AllDigits(y) ? CompareNumbers(x, y) : CompareTexts(x, y);
        if (r != 0)
            return r;
    }
    return 0;
}

}  // namespace Tessaryn
