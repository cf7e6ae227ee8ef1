#include "decode/BitText.h"

#include "core/NumericConversions.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tessaryn {

void BitsToHex(std::string_view bits, std::string& out)
{
    const auto length = static_cast<int32_t>(bits.size());
    out.resize(static_cast<std::size_t>(length / 4 + 1));
    std::size_t used = 0;
    // One group of four characters: its digit, or none when a character is not '0'/'1'.
    const auto group = [&out, &used](const char* g) {
        unsigned value = 0;
        unsigned bad = 0;
        for (int k = 0; k < 4; ++k) {
            const auto c = static_cast<unsigned char>(g[k]);
            bad |= (c & 0xFEu) ^ static_cast<unsigned char>('0');
            value = value * 2 + (c & 1u);
        }
        if (bad == 0) {
            out[used++] = "0123456789ABCDEF"[value];
        }
    };
    // A short first group is padded with leading '0's.
    const int32_t head = length % 4;
    if (head != 0) {
        char first[4] = {'0', '0', '0', '0'};
        std::copy(bits.data(), bits.data() + head, first + (4 - head));
        group(first);
    }
    for (int32_t i = head; i < length; i += 4) {
        group(bits.data() + i);
    }
    out.resize(used);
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

std::string ReverseBitsPerByte(std::string_view bits)
{
    std::string out(bits);
    ReverseBitsPerByteInPlace(out);
    return out;
}

void InvertBitsInPlace(std::string& bits)
{
    for (char& c : bits) {
        // '0' (0x30) and '1' (0x31) differ in the low bit only; other characters stay.
        c = static_cast<char>(c ^ ((c & 0xFE) == '0' ? 1 : 0));
    }
}

std::string InvertBits(std::string_view bits)
{
    std::string out(bits);
    InvertBitsInPlace(out);
    return out;
}

namespace {
// value rounded to whole hundredths when that is decided exactly, else -1. value x 100 is
// held as p + r exactly (r from a fused multiply-add), so the comparison with the halfway
// point is exact; a value exactly halfway is left to the general path.
int64_t Hundredths(double value)
{
    if (!(value >= 0.0 && value < 1e13)) {
        return -1;
    }
    const double p = value * 100.0;
    const double r = std::fma(value, 100.0, -p);
    const double whole = std::floor(p);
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

// "%.02f <unit>": the digits of the correctly rounded hundredths, or to_chars (the same
// correctly rounded digits as printf) when the rounding is not decided exactly above.
std::string Printf2(double value, const char* unit)
{
    char buf[400];
    char* end = nullptr;
    if (const int64_t n = Hundredths(value); n >= 0) {
        end = std::to_chars(buf, buf + 32, n / 100).ptr;
        *end++ = '.';
        *end++ = static_cast<char>('0' + n % 100 / 10);
        *end++ = static_cast<char>('0' + n % 10);
    } else {
        auto r = std::to_chars(buf, buf + sizeof buf - 8, value, std::chars_format::fixed, 2);
        if (r.ec != std::errc()) {
            std::snprintf(buf, sizeof buf, "%.02f %s", value, unit);
            return buf;
        }
        end = r.ptr;
    }
    *end++ = ' ';
    while (*unit != '\0') {
        *end++ = *unit++;
    }
    return std::string(buf, end);
}
}  // namespace

std::string FormatTimeText(double t)
{
    if (TruncateSaturate<int64_t>(t) >= 1) {
        return Printf2(t, "s");
    }
    const auto inRange = [](double scaled) {
        const int64_t n = TruncateSaturate<int64_t>(scaled);
        return n >= 1 && n <= 999;
    };
    if (inRange(t * 1000.0)) {
        return Printf2(t * 1000.0, "ms");
    }
    if (inRange(t * 1e6)) {
        return Printf2(t * 1e6, "us");
    }
    if (inRange(t * 1e9)) {
        return Printf2(t * 1e9, "ns");
    }
    return {};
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

std::string MicroSecondsUnitText()
{
    const int cp = Platform::GetAnsiCodePage();
    for (const wchar_t* candidate : {L"\u00B5s", L"\u03BCs"}) {
        std::string text = Platform::WideToCodePage(candidate, cp);
        if (text.find('?') == std::string::npos) {
            return text;
        }
    }
    return "us";
}

}  // namespace Tessaryn
