#pragma once
// Text helpers of the decoders: bit texts ('0'/'1' strings), hexadecimal and time texts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tessaryn {

// Upper-case hex of a bit text, left-padded with '0' to whole nibbles; a group of four that
// holds anything but '0'/'1' yields no digit. "101" -> "5", "111111111" -> "1FF".
std::string BitsToHex(const char* bits, int32_t length);
inline std::string BitsToHex(std::string_view bits)
{
    return BitsToHex(bits.data(), static_cast<int32_t>(bits.size()));
}
// The same into `out` (its memory reused).
void BitsToHex(std::string_view bits, std::string& out);
// The same written at `out`, which has room for bits.size() / 4 + 1 characters: the count of
// digits written.
std::size_t WriteBitsToHex(std::string_view bits, char* out);
// Value of characters first..last (msbFirst: read first to last, else last down to first);
// other characters than '0'/'1' are skipped. -1 when the range is outside the text.
int32_t BitsToInt(int32_t first, int32_t last, const char* bits, int32_t length, bool msbFirst);
// Reverses each successive group of 8 characters; a shorter last group on its own.
std::string ReverseBitsPerByte(std::string_view bits);
void ReverseBitsPerByteInPlace(std::string& bits);
// The same written at `out` (bits.size() characters, not overlapping bits).
void WriteBitsReversedPerByte(std::string_view bits, char* out);
// '1' <-> '0'; other characters stay.
std::string InvertBits(std::string_view bits);
void InvertBitsInPlace(std::string& bits);
// The same written at `out` (bits.size() characters; `out` may be bits itself).
void WriteBitsInverted(std::string_view bits, char* out);
// "%.02f s", "ms", "us" or "ns" by the integer part of the scaled value; empty below 1 ns,
// for zero and for negative values.
std::string FormatTimeText(double seconds);
// The same text made in `buffer`, without a string of its own: valid while the buffer lives.
// The longest text is that of the largest double in seconds.
using TimeTextBuffer = std::array<char, 400>;
std::string_view FormatTimeText(double seconds, TimeTextBuffer& buffer);
// The same text written at `out`, where there is room for `room` characters: its size. A text
// larger than room is not written. kTimeTextRoom holds the text of any time below 10^13 s.
inline constexpr std::size_t kTimeTextRoom = 32;
std::size_t WriteTimeText(double seconds, char* out, std::size_t room);

std::string IntToDecimalText(int32_t value);
// Lower-case hex without prefix or leading zeros; negative values as 32-bit two's complement.
std::string IntToHexText(int32_t value);
// Lower-case hex of the low min(bitCount, 32) bits; empty for bitCount 0.
std::string IntToMaskedHexText(int32_t value, uint32_t bitCount);
// Exactly bitCount binary digits (1-32) of the low bits, most significant first; else empty.
std::string ValueToBitText(uint32_t value, uint32_t bitCount);
// bitCount (0-32) binary digits of the low bits of value at out, most significant first;
// returns the end.
char* WriteBitDigits(char* out, uint32_t value, uint32_t bitCount);
// Standard stream output in default format (6 significant digits), followed by suffix.
std::string DoubleToString(double value, std::string_view suffix = {});
// The same number text (no suffix) at out, which has room for kNumberTextSize characters;
// returns the end.
inline constexpr std::size_t kNumberTextSize = 32;
char* WriteNumberText(char* out, double value);

}  // namespace Tessaryn
