#pragma once
// Text conversion between the ANSI code page and wide text, and number formatting with
// SI prefixes for readouts, axes and measurement texts.
#include <string>

namespace Tessaryn {

// 8-bit text in the current ANSI code page <-> wide text. Null or empty gives empty; a
// failure inside gives empty; never throws. Characters the code page lacks become '?', except
// the micro sign, which becomes the Greek mu where the code page has only that, else "u".
std::wstring AnsiToWide(const char* text);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const wchar_t* text);
std::string WideToAnsi(const std::wstring& text);

// "µs" in the current ANSI code page: the micro sign of CP1252 (0xB5) or the Greek mu of
// CP936 (0xA6 0xCC), whichever the code page has ("us" when neither), for 8-bit texts.
std::string AnsiMicroSecondsText();

// The period of one cycle of `rate` hertz: "%.2f s", "%.02f ms", "%.02f µs" or "%.02f ns".
void FormatPeriod(double rate, std::wstring& out);
// The value with a prefix letter ("1.50 K"); the caller appends the unit.
std::wstring FormatScaled(double value);
// A sample or point count: "2 M", "1.50 K", "999 ".
std::wstring FormatCount(int count);
// Chooses the SI prefix for |value|: exponent e (displayed = value * 10^e) and the prefixed
// unit. A value that is not a number changes neither output.
void PickSiPrefix(float value, const std::wstring& unit, float& exponent, std::wstring& displayUnit);
// value * 10^e with prefix and unit, three decimals when `precise`, else one ("12.3 mV").
// A value that is not a number gives an empty text.
std::wstring FormatWithSiPrefix(float value, const std::wstring& unit, bool precise);

} // namespace Tessaryn
