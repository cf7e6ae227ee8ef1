#pragma once

#include <string>

// Conversions between wide text and 8-bit code pages (Windows code-page numbers), shared by the
// exported conversion class, the configuration helper and the zip reader. Internal to the library.
namespace VARLO::detail {

// Code-page number used for "the ANSI code page" (0): the 8-bit code page of the texts that the
// program stores. CP1252 unless set otherwise.
unsigned AnsiCodePage();
void SetAnsiCodePage(unsigned codePage);

// Wide text -> code page. Characters the code page cannot show become '?'.
std::string WideToCodePage(const std::wstring& text, unsigned codePage);
// Code page -> wide text. Byte sequences invalid in the code page become U+FFFD.
std::wstring CodePageToWide(const std::string& text, unsigned codePage);

inline std::string WideToUtf8(const std::wstring& text) { return WideToCodePage(text, 65001); }
inline std::wstring Utf8ToWide(const std::string& text) { return CodePageToWide(text, 65001); }

}  // namespace VARLO::detail
