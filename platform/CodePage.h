#pragma once
// Conversion between wide text (UTF-32 wchar_t here) and 8-bit text in a Windows code page.
//
// The program keeps 8-bit texts (file names inside records, settings, decoded fields) in the
// "ANSI code page": CP936 (GBK) when the user interface language is Chinese, CP1252 otherwise.
// The current ANSI code page is a process-wide setting, changed when the language is chosen.
#include <string>
#include <string_view>

namespace Tessaryn::Platform {

constexpr int kCodePageGbk = 936;
constexpr int kCodePageWestern = 1252;
constexpr int kCodePageUtf8 = 65001;

// The ANSI code page used by AnsiToWide/WideToAnsi without an explicit code page.
int GetAnsiCodePage() noexcept;
// Accepts 936, 1252 and 65001; any other value is ignored (returns false).
bool SetAnsiCodePage(int codePage) noexcept;
// The code page that goes with a language index of the language table (0 is CN).
int AnsiCodePageForLanguage(int languageIndex) noexcept;

// Characters the code page lacks become '?'; undecodable bytes become '?'. Never throws.
std::wstring CodePageToWide(std::string_view text, int codePage);
std::string WideToCodePage(std::wstring_view text, int codePage);

} // namespace Tessaryn::Platform
