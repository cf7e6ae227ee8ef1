#pragma once
// Numbers in the texts of edits, read and written without the C library's locale: the number
// a text begins with, and fixed-point texts.
#include <string>
#include <string_view>

namespace Tessaryn {

// The number at the start of a text (blanks skipped, an optional sign, decimals, an exponent);
// 0 when the text does not begin with a finite number ("nan", "inf" and overflow give 0).
double LeadingNumber(std::wstring_view text);
// The value with the given number of decimals ("%.2f"); "nan" or "inf" for a non-finite value.
std::wstring FixedText(double value, int decimals);

}  // namespace Tessaryn
