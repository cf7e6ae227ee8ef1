#pragma once
// The cut-off frequency texts and steps of the low-pass filter dialog.
#include <string>
#include <string_view>

namespace Tessaryn {

// Lowest and highest cut-off a typed text gives, in Hz.
inline constexpr float kFilterTypedMinimum = 1000.0f;
inline constexpr float kFilterMaximum = 1e7f;

// "2.500 M", "1.000 K", "500.000 " (the caller appends "Hz").
std::wstring FormatFrequency(float hz);
// The number a text begins with, times 1e6 when the text holds "M" or "m" anywhere, else times
// 1000 for "K" or "k"; then kept within 1000 to 1e7. A text that does not begin with a finite
// number reads as 1000.
float ParseFrequency(std::wstring_view text);
// The next multiple of the value's decade step above it (1000 for anything below 1000).
void StepFrequencyUp(float& hz);
// The largest multiple of the decade step below it; above 1e7 the value stays.
void StepFrequencyDown(float& hz);
// A stored cut-off that is not a positive finite number opens as 1000.
float UsableCutoff(float hz);

}  // namespace Tessaryn
