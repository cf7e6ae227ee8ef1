/*
 * Edits wide strings in place, apart from splitting, which appends its pieces to the caller's
 * list.
 */
#include "utilities/StringTool.h"

namespace VARLO {

void StringTool::SplitString(const std::wstring& text, const std::wstring& delimiter, std::list<std::wstring>& out)
{
    size_t position = 0;
    while (true) {
        // An empty delimiter counts as not found, so the rest of the text becomes one piece.
        const size_t found = delimiter.empty() ? std::wstring::npos : text.find(delimiter, position);
        if (found == std::wstring::npos) {
            // After a trailing delimiter the position equals the size and the last piece is empty:
            // "a," split at "," gives "a" and "".
            out.push_back(position < text.size() ? text.substr(position) : std::wstring());
            return;
        }
        out.push_back(text.substr(position, found - position));
        position = found + 1;
    }
}

void StringTool::Replace(std::wstring& text, wchar_t from, wchar_t to)
{
    if (from == to) {
        return;
    }
    for (wchar_t& c : text) {
        if (c == L'\0') {
            break;
        }
        if (c == from) {
            c = to;
        }
    }
}

int StringTool::TrimLeft(std::wstring& text)
{
    const size_t first = text.find_first_not_of(L' ');
    text.erase(0, first == std::wstring::npos ? text.size() : first);
    return 0;
}

int StringTool::TrimRight(std::wstring& text)
{
    const size_t last = text.find_last_not_of(L"\r\n ");
    // Nothing to keep means erasing from 0; for "ab \r\n" last is 1 and the cut starts at 2.
    text.erase(last == std::wstring::npos ? 0 : last + 1);
    return 0;
}

int StringTool::Trim(std::wstring& text)
{
    TrimRight(text);
    return TrimLeft(text);
}

}  // namespace VARLO
