#pragma once

#include "utilities/VarloExport.h"

#include <list>
#include <string>

namespace VARLO {

// Small operations on wide texts.
class VARLO_API StringTool {
public:
    // Appends the pieces of `text` between occurrences of `delimiter` to `out` (not cleared first;
    // empty pieces included; an empty text gives one empty piece). After a found delimiter the
    // search goes on one character after its start.
    static void SplitString(const std::wstring& text, const std::wstring& delimiter, std::list<std::wstring>& out);
    // Replaces every `from` before the first zero character by `to`.
    static void Replace(std::wstring& text, wchar_t from, wchar_t to);
    // Trim removes leading spaces and trailing spaces, line feeds and carriage returns.
    static int Trim(std::wstring& text);
    static int TrimLeft(std::wstring& text);
    static int TrimRight(std::wstring& text);
};

}  // namespace VARLO
