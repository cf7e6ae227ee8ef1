// The time texts against printf's "%.2f": the fast rounding to hundredths must give the same
// digits everywhere, also right beside and exactly on a halfway point.
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace Tessaryn {
namespace {

std::string Printf(double seconds)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f s", seconds);
    return buf;
}

TEST(TimeText, HundredthsMatchPrintf)
{
    std::vector<double> values;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> any(1.0, 100000.0);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(any(rng));
    }
    // Exact halfway points (x.125 and the like: x * 100 ends in .5), their neighbours, and
    // decimal fractions that are not exact in binary.
    for (int whole : {1, 2, 7, 99, 1000, 65535}) {
        for (double frac : {0.125, 0.375, 0.625, 0.875, 0.005, 0.015, 0.675, 0.995}) {
            const double x = whole + frac;
            values.insert(values.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, 1e9)});
        }
    }
    for (double x : values) {
        EXPECT_EQ(FormatTimeText(x), Printf(x)) << std::hexfloat << x;
    }
}

}  // namespace
}  // namespace Tessaryn
