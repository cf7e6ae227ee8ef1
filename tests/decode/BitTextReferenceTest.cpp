// The bit-text helpers against plain character-by-character versions on fixed-seed random
// texts, including characters other than '0'/'1' and every length around the group sizes.
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <random>

namespace Tessaryn {
namespace {

// Pads on the left to whole groups of four, then turns each group into a digit: "10110" becomes
// "00010110" and gives "16". A group with any other character adds no digit at all.
std::string ReferenceHex(const std::string& bits)
{
    // The outer modulo turns a padding of 4 into 0 when the length is already a multiple of four,
    // or zero.
    std::string padded(static_cast<std::size_t>((4 - bits.size() % 4) % 4), '0');
    padded += bits;
    std::string out;
    for (std::size_t g = 0; g < padded.size(); g += 4) {
        int value = 0;
        bool valid = true;
        for (std::size_t k = g; k < g + 4; ++k) {
            valid = valid && (padded[k] == '0' || padded[k] == '1');
            value = value * 2 + (padded[k] == '1' ? 1 : 0);
        }
        if (valid) {
            out += "0123456789ABCDEF"[value];
        }
    }
    return out;
}

std::string ReferenceInvert(std::string bits)
{
    for (char& c : bits) {
        c = c == '1' ? '0' : (c == '0' ? '1' : c);
    }
    return bits;
}

TEST(BitTextReference, HexInversionAndDigitsMatchPlainLoops)
{
    std::mt19937 rng(7);
    const char alphabet[] = {'0', '1', '0', '1', '0', '1', 'x', '[', '/', '2'};
    for (int round = 0; round < 4000; ++round) {
        const std::size_t length = rng() % 70;
        const bool clean = round % 2 == 0;  // half of the texts hold '0'/'1' only
        std::string bits;
        for (std::size_t i = 0; i < length; ++i) {
            // The first six entries of the alphabet are only '0' and '1', so drawing below 6 gives
            // a clean text.
            bits += alphabet[rng() % (clean ? 6 : 10)];
        }
        ASSERT_EQ(BitsToHex(bits), ReferenceHex(bits)) << bits;
        ASSERT_EQ(InvertBits(bits), ReferenceInvert(bits)) << bits;

        const uint32_t value = static_cast<uint32_t>(rng());
        // Counts run from 0 to 33, so both sides of the valid range 1 to 32 are met; outside it
        // the expected text is empty.
        const uint32_t count = static_cast<uint32_t>(rng() % 34);
        std::string digits;
        for (uint32_t i = 0; count >= 1 && count <= 32 && i < count; ++i) {
            // Most significant bit first, with leading zeros kept: value 5 with count 4 gives
            // "0101".
            digits += ((value >> (count - 1 - i)) & 1u) != 0 ? '1' : '0';
        }
        ASSERT_EQ(ValueToBitText(value, count), digits) << value << " " << count;
    }
}

TEST(BitTextReference, NumberTextWithASuffix)
{
    EXPECT_EQ(DoubleToString(250.0, "ns"), "250ns");
    // Six significant digits are kept, so larger numbers change to exponent form.
    EXPECT_EQ(DoubleToString(1234567.0, "ns"), "1.23457e+06ns");
    EXPECT_EQ(DoubleToString(0.5), "0.5");
}

}  // namespace
}  // namespace Tessaryn
