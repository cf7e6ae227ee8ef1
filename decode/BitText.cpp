#include "decode/BitText.h"

#include "core/NumericConversions.h"
#include "core/TextFormat.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tessaryn {

std::size_t WriteBitsToHex(std::string_view bits, char* out)
{
    const std::size_t length = bits.size();
    std::size_t used = 0;
    // One group of four characters as a word, the first in the low byte: its digit, or none
    // when a character is not '0'/'1'. '0' and '1' differ in the low bit only; the
    // multiplication gathers the four low bits (one per byte) into bits 24-27 without carries.
    const auto group = [out, &used](uint32_t chars) {
        if (((chars & 0xFEFEFEFEu) ^ 0x30303030u) == 0) {
            out[used++] = "0123456789ABCDEF"[((chars & 0x01010101u) * 0x08040201u) >> 24];
        }
    };
    // A short first group is padded with leading '0's.
    const std::size_t head = length % 4;
    if (head != 0) {
        uint32_t chars = 0x30303030u >> (8 * head);
        for (std::size_t k = 0; k < head; ++k) {
            chars |= static_cast<uint32_t>(static_cast<unsigned char>(bits[k])) << (8 * (4 - head + k));
        }
        group(chars);
    }
    for (std::size_t i = head; i < length; i += 4) {
        uint32_t chars;
        std::memcpy(&chars, bits.data() + i, 4);
        if constexpr (std::endian::native == std::endian::big) {
            chars = __builtin_bswap32(chars);  // the first character in the low byte
        }
        group(chars);
    }
    return used;
}

void BitsToHex(std::string_view bits, std::string& out)
{
    out.resize(bits.size() / 4 + 1);
    out.resize(WriteBitsToHex(bits, out.data()));
}

std::string BitsToHex(const char* bits, int32_t length)
{
    std::string out;
    if (bits != nullptr && length > 0) {
        BitsToHex(std::string_view(bits, static_cast<std::size_t>(length)), out);
    }
    return out;
}

int32_t BitsToInt(int32_t first, int32_t last, const char* bits, int32_t length, bool msbFirst)
{
    if (bits == nullptr || last >= length || first < 0 || last < 0) {
        return -1;
    }
    uint32_t value = 0;  // wraps like a 32-bit register for over-long ranges
    auto take = [&value](char c) {
        if (c == '1') {
            value = value * 2 + 1;
        } else if (c == '0') {
            value = value * 2;
        }
    };
    if (msbFirst) {
        for (int32_t i = first; i <= last; ++i) {
            take(bits[i]);
        }
    } else {
        for (int32_t i = last; i >= first; --i) {
            take(bits[i]);
        }
    }
    return static_cast<int32_t>(value);
}

void ReverseBitsPerByteInPlace(std::string& bits)
{
    for (std::size_t start = 0; start < bits.size(); start += 8) {
        const std::size_t end = std::min(bits.size(), start + 8);
        std::reverse(bits.begin() + static_cast<std::ptrdiff_t>(start),
                     bits.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

void WriteBitsReversedPerByte(std::string_view bits, char* out)
{
    // A whole group of eight characters is one word with its bytes swapped.
    std::size_t start = 0;
    for (; start + 8 <= bits.size(); start += 8) {
        uint64_t chars;
        std::memcpy(&chars, bits.data() + start, 8);
        chars = __builtin_bswap64(chars);
        std::memcpy(out + start, &chars, 8);
    }
    std::reverse_copy(bits.data() + start, bits.data() + bits.size(), out + start);
}

std::string ReverseBitsPerByte(std::string_view bits)
{
    std::string out(bits);
    ReverseBitsPerByteInPlace(out);
    return out;
}

void WriteBitsInverted(std::string_view bits, char* out)
{
    // '0' (0x30) and '1' (0x31) differ in the low bit only; other characters stay. Eight
    // characters at a time: a byte of `x` is zero exactly where the character is '0' or '1',
    // and the zero bytes are found without carries between bytes.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    std::size_t i = 0;
    for (; i + 8 <= bits.size(); i += 8) {
        uint64_t chars;
        std::memcpy(&chars, bits.data() + i, 8);
        const uint64_t x = (chars & 0xFEFEFEFEFEFEFEFEu) ^ 0x3030303030303030u;
        const uint64_t nonzero = ((x & kLow7) + kLow7) | x;  // the high bit of each nonzero byte
        chars ^= (~nonzero & 0x8080808080808080u) >> 7;
        std::memcpy(out + i, &chars, 8);
    }
    for (; i < bits.size(); ++i) {
        const char c = bits[i];
        out[i] = static_cast<char>(c ^ ((c & 0xFE) == '0' ? 1 : 0));
    }
}

void InvertBitsInPlace(std::string& bits)
{
    WriteBitsInverted(bits, bits.data());  // character by character: in place is fine
}

std::string InvertBits(std::string_view bits)
{
    std::string out(bits);
    InvertBitsInPlace(out);
    return out;
}

namespace {
// value rounded to whole hundredths when that is decided exactly, else -1. value x 100 is
// held as p + r exactly, so the comparison with the halfway point is exact; a value exactly
// halfway is left to the general path.
int64_t Hundredths(double value)
{
    // From 2^-900 on no partial product below underflows.
    if (!(value >= 0x1p-900 && value < 1e13)) {
        return -1;
    }
    const double p = value * 100.0;
    // r = value x 100 - p exactly, without a fused multiply-add: value is split into a head of
    // at most 26 significant bits (its low 27 mantissa bits cleared) and the rest, whose
    // products with 100 are exact; the head's product lies within a factor of two of p, so
    // their difference is exact, and the sum is the rounding error of p, which a double holds.
    const double head = std::bit_cast<double>(std::bit_cast<uint64_t>(value) & ~((uint64_t{1} << 27) - 1));
    const double tail = value - head;
    const double r = (head * 100.0 - p) + tail * 100.0;
    const double whole = static_cast<double>(static_cast<int64_t>(p));  // p >= 0: its floor
    const double aboveHalf = ((p - whole) - 0.5) + r;  // both terms exact: the sign is right
    if (aboveHalf == 0.0) {
        return -1;
    }
    // |r| is far below a half, so the exact value rounds to `whole` or the number above it,
    // also when p and the exact value lie on either side of a whole number.
    auto n = static_cast<int64_t>(whole);
    if (aboveHalf > 0.0) {
        ++n;
    }
    return n;
}

// "%.02f <unit>" at `out` (room for the text of any double): the digits of the correctly
// rounded hundredths, or to_chars (the same correctly rounded digits as printf) when the
// rounding is not decided exactly above. Returns the end of the text.
char* Printf2(double value, const char* unit, char* out, char* outEnd)
{
    char* end = nullptr;
    if (const int64_t n = Hundredths(value); n >= 0) {
        end = std::to_chars(out, out + 32, n / 100).ptr;
        *end++ = '.';
        *end++ = static_cast<char>('0' + n % 100 / 10);
        *end++ = static_cast<char>('0' + n % 10);
    } else {
        auto r = std::to_chars(out, outEnd - 8, value, std::chars_format::fixed, 2);
        if (r.ec != std::errc()) {
            const int written = std::snprintf(out, static_cast<std::size_t>(outEnd - out), "%.02f %s", value, unit);
            return out + std::clamp(written, 0, static_cast<int>(outEnd - out) - 1);
        }
        end = r.ptr;
    }
    *end++ = ' ';
    while (*unit != '\0') {
        *end++ = *unit++;
    }
    return end;
}
}  // namespace

std::size_t WriteTimeText(double t, char* out, std::size_t room)
{
    // A scaled value below 10^13 makes at most 20 characters: written in place when there is
    // room for them; any other text is made apart and copied when it fits.
    const auto write = [out, room](double scaled, const char* unit) -> std::size_t {
        if (scaled < 1e13 && room >= kTimeTextRoom) {
            return static_cast<std::size_t>(Printf2(scaled, unit, out, out + room) - out);
        }
        TimeTextBuffer wide;
        const auto size = static_cast<std::size_t>(Printf2(scaled, unit, wide.data(), wide.data() + wide.size()) -
                                                   wide.data());
        if (size <= room) {
            std::copy(wide.data(), wide.data() + size, out);
        }
        return size;
    };
    // The unit is chosen by the integer part (NaN has none): 1 <= trunc(x) <= 999 is
    // 1 <= x < 1000.
    if (t >= 1.0) {
        return write(t, "s");
    }
    const auto inRange = [](double scaled) { return scaled >= 1.0 && scaled < 1000.0; };
    if (inRange(t * 1000.0)) {
        return write(t * 1000.0, "ms");
    }
    if (inRange(t * 1e6)) {
        return write(t * 1e6, "us");
    }
    if (inRange(t * 1e9)) {
        return write(t * 1e9, "ns");
    }
    return 0;
}

std::string_view FormatTimeText(double t, TimeTextBuffer& buffer)
{
    return std::string_view(buffer.data(), WriteTimeText(t, buffer.data(), buffer.size()));
}

std::string FormatTimeText(double t)
{
    TimeTextBuffer buffer;
    return std::string(FormatTimeText(t, buffer));
}

std::string IntToDecimalText(int32_t value)
{
    return std::to_string(value);
}

std::string IntToHexText(int32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<uint32_t>(value));
    return buf;
}

std::string IntToMaskedHexText(int32_t value, uint32_t bitCount)
{
    if (bitCount == 0) {
        return {};
    }
    const uint32_t n = std::min<uint32_t>(bitCount, 32);
    const uint32_t mask = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1u);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<uint32_t>(value) & mask);
    return buf;
}

std::string ValueToBitText(uint32_t value, uint32_t bitCount)
{
    if (bitCount < 1 || bitCount > 32) {
        return {};
    }
    char digits[32];
    for (uint32_t i = 0; i < bitCount; ++i) {
        digits[i] = static_cast<char>('0' + ((value >> (bitCount - 1 - i)) & 1u));
    }
    return std::string(digits, bitCount);
}

namespace {
// "00" to "99", for writing decimal digits two at a time.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// "%g" (6 significant digits) of a whole number below 2^53 at out, or nullptr when the
// number lies exactly halfway between two 6-digit roundings (left to the general path, which
// rounds such ties as printf does). The decoders' time texts are mostly whole nanoseconds.
char* WholeNumberG6(char* out, uint64_t v)
{
    constexpr uint64_t kSixDigits = 1000000;
    if (v < kSixDigits) {
        return std::to_chars(out, out + 8, v).ptr;  // six digits or fewer: printed whole
    }
    // Rounded to six significant digits: mantissa q (100000-999999) times 10^exponent.
    int exponent = 6;
    uint64_t scale = 10;
    while (v >= scale * kSixDigits) {
        scale *= 10;
        ++exponent;
    }
    uint64_t q = v / scale;
    const uint64_t twiceRest = 2 * (v - q * scale);
    if (twiceRest == scale) {
        return nullptr;
    }
    if (twiceRest > scale && ++q == kSixDigits) {
        q /= 10;
        ++exponent;
    }
    // d.ddddde+XX without trailing zeros in the fraction (and no point when none is left).
    // The six digits two at a time, the three pairs independent of one another.
    const auto six = static_cast<uint32_t>(q);
    char digits[6];
    std::memcpy(digits, &kDigitPairs[2 * (six / 10000)], 2);
    std::memcpy(digits + 2, &kDigitPairs[2 * (six / 100 % 100)], 2);
    std::memcpy(digits + 4, &kDigitPairs[2 * (six % 100)], 2);
    int used = 6;
    while (used > 1 && digits[used - 1] == '0') {
        --used;
    }
    *out++ = digits[0];
    if (used > 1) {
        *out++ = '.';
        out = std::copy(digits + 1, digits + used, out);
    }
    *out++ = 'e';
    *out++ = '+';
    *out++ = static_cast<char>('0' + exponent / 10);  // below 2^53 the exponent is 6-15
    *out++ = static_cast<char>('0' + exponent % 10);
    return out;
}
}  // namespace

char* WriteNumberText(char* out, double value)
{
    // The default stream format is printf's "%g" with 6 significant digits; to_chars in
    // general format with that precision writes the same text (13 characters at most), the
    // whole-number path the same text faster.
    if (value >= 0.0 && value < 9007199254740992.0 && !std::signbit(value)) {
        const auto whole = static_cast<int64_t>(value);
        char* end = static_cast<double>(whole) == value ? WholeNumberG6(out, static_cast<uint64_t>(whole)) : nullptr;
        if (end != nullptr) {
            return end;
        }
    }
    return std::to_chars(out, out + kNumberTextSize, value, std::chars_format::general, 6).ptr;
}

char* WriteBitDigits(char* out, uint32_t value, uint32_t bitCount)
{
    // The odd leading bits one by one, then four digits per nibble from a table.
    static constexpr char kNibbles[16][4] = {
        {'0', '0', '0', '0'}, {'0', '0', '0', '1'}, {'0', '0', '1', '0'}, {'0', '0', '1', '1'},
        {'0', '1', '0', '0'}, {'0', '1', '0', '1'}, {'0', '1', '1', '0'}, {'0', '1', '1', '1'},
        {'1', '0', '0', '0'}, {'1', '0', '0', '1'}, {'1', '0', '1', '0'}, {'1', '0', '1', '1'},
        {'1', '1', '0', '0'}, {'1', '1', '0', '1'}, {'1', '1', '1', '0'}, {'1', '1', '1', '1'}};
    uint32_t left = bitCount;
    for (; left % 4 != 0; --left) {
        *out++ = static_cast<char>('0' + ((value >> (left - 1)) & 1u));
    }
    for (; left > 0; left -= 4, out += 4) {
        std::memcpy(out, kNibbles[(value >> (left - 4)) & 0xFu], 4);
    }
    return out;
}

std::string DoubleToString(double value, std::string_view suffix)
{
    char buf[kNumberTextSize];
    std::string text(buf, WriteNumberText(buf, value));
    text += suffix;
    return text;
}

}  // namespace Tessaryn
