// The number texts against the plain stream output: the fast path for whole numbers must give
// the same bytes as the general one, also on and beside the six-digit rounding ties, where
// the rounding carries into a new exponent, and for values it leaves alone.
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace Tessaryn {
namespace {

std::string Stream(double value, const char* suffix)
{
    std::ostringstream os;
    os << value << suffix;
    return os.str();
}

TEST(DoubleToString, MatchesTheStreamOutput)
{
    std::vector<double> values = {0.0, -0.0, 1.0, 999999.0, 1000000.0, 1000005.0, 1000015.0, 1234565.0,
                                  9999995.0, 9999994.0, 9999996.0, 99999950.0, 123456500.0, 123456499.0,
                                  123456501.0, 9007199254740991.0, 9007199254740992.0, 1e17, -250.0,
                                  -1234567.0, 0.5, 2.5, 1e-5, 123456.5, 1234567.5,
                                  std::numeric_limits<double>::infinity()};
    // Whole numbers of every magnitude, the times of captures at the usual nanoseconds per
    // sample (100 at 10 MS/s, 250 at 4 MS/s, 0.8 at 1.25 GS/s, 1e9 / 3e6), and numbers
    // around them.
    std::mt19937_64 rng(26);
    for (int i = 0; i < 20000; ++i) {
        const int digits = static_cast<int>(rng() % 17);
        const auto whole = static_cast<double>(rng() % static_cast<uint64_t>(std::pow(10.0, digits) + 1));
        values.push_back(whole);
        values.push_back(std::nextafter(whole, 1e18));
    }
    for (double ns : {100.0, 250.0, 0.8, 1e9 / 3e6, 10.0, 1.0}) {
        for (int i = 0; i < 5000; ++i) {
            values.push_back(ns * (static_cast<double>(rng() % 20000000) + 1.0));
        }
    }
    // Ties at each exponent: six digits then a 5 and zeros, and its neighbours.
    for (uint64_t scale = 10; scale <= 1000000000; scale *= 10) {
        for (uint64_t q : {100000u, 123456u, 999999u, 500000u}) {
            const uint64_t tie = q * scale + scale / 2;
            for (uint64_t v : {tie - 1, tie, tie + 1}) {
                values.push_back(static_cast<double>(v));
            }
        }
    }
    for (double v : values) {
        ASSERT_EQ(DoubleToString(v, "ns"), Stream(v, "ns")) << std::hexfloat << v;
        ASSERT_EQ(DoubleToString(v), Stream(v, "")) << std::hexfloat << v;
    }
}

}  // namespace
}  // namespace Tessaryn
