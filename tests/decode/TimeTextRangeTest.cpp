// The time texts over every unit and far beyond, against the plain rule: the unit by the
// integer part of the scaled value, then printf's "%.2f". Fixed-seed values spread evenly
// over the magnitudes, and the halfway points of each unit with their neighbours.
#include "decode/BitText.h"
#include "decode/DecodedPacket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace Tessaryn {
namespace {

std::string PlainTimeText(double t)
{
    char buf[400];
    const auto units = {std::make_pair(1.0, "s"), std::make_pair(1e3, "ms"), std::make_pair(1e6, "us"),
                        std::make_pair(1e9, "ns")};
    for (const auto& [scale, unit] : units) {
        const double scaled = t * scale;
        const double whole = std::trunc(scaled);
        if (whole >= 1 && (scale == 1.0 || whole <= 999)) {
            std::snprintf(buf, sizeof buf, "%.2f %s", scaled, unit);
            return buf;
        }
    }
    return {};
}

TEST(TimeTextRange, EveryUnitMatchesThePlainRule)
{
    std::vector<double> values = {0.0, -1.0, 1e-12, 0.999e-9, 1e-9, 999.995e-9, 1e-3, 0.999999, 1.0, 1e13, 3e17, 1e40, 1.7e308};
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> exponent(-10.5, 17.5);
    for (int i = 0; i < 40000; ++i) {
        values.push_back(std::pow(10.0, exponent(rng)));
    }
    // Halfway points in every unit (x * 100 ends in .5 exactly in the scaled value only where
    // the scaling is exact) and the nearest doubles on either side.
    for (double scale : {1.0, 1e-3, 1e-6, 1e-9}) {
        for (double x : {1.125, 2.375, 99.625, 999.875, 0.005 + 1, 512.015, 1e12 + 0.125}) {
            const double t = x * scale;
            values.insert(values.end(), {t, std::nextafter(t, 0.0), std::nextafter(t, 1e30)});
        }
    }
    for (const double t : values) {
        const std::string want = PlainTimeText(t);
        ASSERT_EQ(FormatTimeText(t), want) << std::hexfloat << t;
        TimeTextBuffer buffer;
        ASSERT_EQ(FormatTimeText(t, buffer), want) << std::hexfloat << t;
    }
}

// Written in place: into a list's text, with a second pass for a text longer than the room
// first made (only absurd times), and never into too little room.
TEST(TimeTextRange, WrittenInPlaceAsMade)
{
    const std::vector<double> values = {0.0, 0.5e-6, 12.345, 9.999999e12, 1e13, 1e40, 1.7e308};
    DecodedPackets list;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double t = values[i];
        list.AddTextFieldWrittenBy("Start Time", kTimeTextRoom,
                                   [t](char* out, std::size_t room) { return WriteTimeText(t, out, room); });
        list.AddTextField("next", "x");
        list.EndPacket(static_cast<int32_t>(i));

        const std::string want = FormatTimeText(t);
        const DecodedFieldView time = list.at(static_cast<int32_t>(i))[0];
        EXPECT_EQ(time.name, "Start Time");
        EXPECT_EQ(time.bitText, want);
        EXPECT_EQ(time.hexText, want);
        EXPECT_EQ(list.at(static_cast<int32_t>(i))[1].bitText, "x");

        char small[5] = "####";
        EXPECT_EQ(WriteTimeText(t, small, 4), want.size());
        if (want.size() > 4) {
            EXPECT_EQ(std::string(small), "####");
        }
    }
}

}  // namespace
}  // namespace Tessaryn
