#pragma once
// File-type filters of the file dialogs. The language tables carry them in the classic form
// "description|pattern|description|pattern|" (each part followed by a bar); the kit's file
// dialog takes "description (pattern);;description (pattern)". Patterns match file names
// regardless of case.
#include <string>

namespace Kit {

// Converts the classic form; a description that already ends with its pattern in parentheses
// keeps it once. Empty parts are skipped; a pattern without a description shows the pattern.
std::wstring ConvertClassicFilter(const std::wstring& classic);

// The default extension as the classic dialog reads a text such as "BMP|BMP": its first
// three characters.
std::wstring ClassicDefaultExtension(const std::wstring& text);

}  // namespace Kit
