/*
 * Rewrites classic bar-separated filter texts into the form the kit's file dialog takes. The text
 * is split at the bars into trimmed parts, which are then read in pairs of description and
 * pattern, each giving one entry. Both functions are pure and keep no state.
 */
#include "platform/kit/FileFilter.h"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace Kit {

namespace {

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return text;
}

std::wstring Trim(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    const auto last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::wstring ConvertClassicFilter(const std::wstring& classic)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : classic) {
        if (c == L'|') {
            // Empty parts are kept here, because descriptions must stay at even and patterns at
            // odd positions.
            parts.push_back(Trim(part));
            part.clear();
        } else {
            part += c;
        }
    }
    // After a closing bar nothing is left, so no extra part arises; an unclosed last part still
    // counts.
    if (!Trim(part).empty())
        parts.push_back(Trim(part));

    std::wstring out;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        std::wstring description = parts[i];
        std::wstring pattern = i + 1 < parts.size() ? parts[i + 1] : std::wstring();
        if (description.empty() && pattern.empty())
            continue;
        if (pattern.empty()) {
            // "Settings (*.cfg)||": the pattern is the one the description names, else all.
            const auto open = description.rfind(L'(');
            // Finding a bracket proves the description is not empty, so back() is valid. "Settings
            // (*.cfg)" has 16 characters with the bracket at 9, so 5 are taken from 10: "*.cfg".
            if (open != std::wstring::npos && description.back() == L')')
                pattern = Trim(description.substr(open + 1, description.size() - open - 2));
            if (pattern.empty())
                pattern = L"*";
        }
        // Several patterns are separated by ';' in the classic form and by blanks here.
        std::replace(pattern.begin(), pattern.end(), L';', L' ');
        std::wstring entry;
        const std::wstring suffix = L"(" + pattern + L")";
        if (description.empty()) {
            entry = pattern + L" " + suffix;
        } else if (Lower(description).ends_with(Lower(suffix))) {
            // The ending is replaced by the pattern's own spelling: "Bitmaps (*.BMP)" with "*.bmp"
            // becomes "Bitmaps (*.bmp)".
            entry = description.substr(0, description.size() - suffix.size()) + suffix;
        } else {
            entry = description + L" " + suffix;
        }
        if (!out.empty())
            out += L";;";
        out += entry;
    }
    return out;
}

// A shorter text comes back whole, an empty one empty.
std::wstring ClassicDefaultExtension(const std::wstring& text) { return text.substr(0, 3); }

}  // namespace Kit
