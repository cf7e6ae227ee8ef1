// The bit digits written into a buffer against the plain bit text, for every width and
// fixed-seed random values: the nibble table and the odd leading bits must line up.
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace Tessaryn {
namespace {

TEST(WriteBitDigits, MatchesTheBitTextForEveryWidth)
{
    std::mt19937 rng(26);
    for (int round = 0; round < 200; ++round) {
        const uint32_t value = round < 2 ? (round == 0 ? 0u : ~0u) : static_cast<uint32_t>(rng());
        for (uint32_t width = 1; width <= 32; ++width) {
            char buf[40];
            char* end = WriteBitDigits(buf, value, width);
            ASSERT_EQ(std::string(buf, end), ValueToBitText(value, width)) << value << " " << width;
        }
    }
    char buf[1];
    EXPECT_EQ(WriteBitDigits(buf, 5, 0), buf);
}

}  // namespace
}  // namespace Tessaryn
