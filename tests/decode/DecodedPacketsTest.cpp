// The packet list every decoder fills: numbering, order and every text of every field kept.
#include "DecodeHarness.h"
#include "decode/BitText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>

namespace Tessaryn::TestKit {
namespace {

// Fields whose texts share in every way the list may store them: all four different, the
// three texts equal (a time), inverted equal to bits only, hex equal to bits only, empty
// texts, and bytes outside ASCII.
const std::vector<DecodedField> kFields = {
    {"Data bytes", "01000001", "10111110", "BE"},
    {"Start Time", "12.5\xB5s", "12.5\xB5s", "12.5\xB5s"},
    {"odd", "01", "01", "1"},
    {"same hex", "1", "", "1"},
    {"", "", "", ""},
    {"P", "P", "P", "P"},
};

TEST(DecodedPackets, KeepEveryTextOfEveryFieldInNumberOrder)
{
    DecodedPacketMap want;
    DecodedPackets list;
    // Increasing numbers as the decoders commit them, then late and repeated ones.
    for (const int32_t n : {2, 5, 9, -3, 7, 5, 9, 0}) {
        std::vector<DecodedField> fields(kFields.begin(), kFields.begin() + (n + 3) % 7);
        if (!fields.empty()) {
            fields[0].hexText = std::to_string(n);  // tells a repeated number's packets apart
        }
        list.Add(n, fields);
        want.emplace(n, fields);  // an existing number keeps its packet, as in the list
    }
    EXPECT_EQ(ToPacketMap(list), want);
    ASSERT_EQ(list.size(), want.size());
    EXPECT_EQ((*list.begin()).first, -3);
    EXPECT_TRUE(list.contains(7));
    EXPECT_FALSE(list.contains(8));
    EXPECT_EQ(list.find(8), list.end());
    EXPECT_EQ(list.at(9).at(0).hexText, "9");
    EXPECT_THROW(list.at(8), std::out_of_range);
    EXPECT_THROW(list.at(0).at(list.at(0).size()), std::out_of_range);
    EXPECT_EQ(ToPackets(want), list);

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
}

// Room made for an expected count (none, too few, plenty, absurdly many) changes no packet,
// also when the first packet's number is a repeat and packets come out of order.
TEST(DecodedPackets, AnExpectedPacketCountChangesNoPacket)
{
    const auto fill = [](std::size_t expected) {
        DecodedPackets list;
        list.Add(3, {kFields[0]});
        list.ExpectPackets(expected);
        list.Add(3, kFields);  // a repeat: dropped
        for (const int32_t n : {4, 8, 6, 5}) {
            for (const DecodedField& f : kFields) {
                list.AddField(f.name, f.bitText, f.invertedText, f.hexText);
            }
            list.AddTextField("End Time", std::string(static_cast<std::size_t>(n) * 10, '9'));  // outgrows the slack
            list.EndPacket(n);
        }
        return list;
    };
    const DecodedPackets want = fill(0);
    ASSERT_EQ(want.size(), 5u);
    for (const std::size_t expected : {std::size_t{1}, std::size_t{2}, std::size_t{1000}, SIZE_MAX}) {
        EXPECT_EQ(fill(expected), want) << expected;
    }
}

// The list's views stay valid in a moved list and in a published snapshot: a copy of the
// list holds its own texts, and a moved-from list starts again empty.
TEST(DecodedPackets, CopiesAndMovesKeepTheTexts)
{
    DecodedPackets list;
    list.Add(1, kFields);
    DecodedPackets copy = list;
    DecodedPackets moved = std::move(list);
    list.Add(1, {DecodedField{"other", "0", "1", "0"}});
    EXPECT_EQ(copy, moved);
    EXPECT_EQ(moved.at(1).Copy(), kFields);
    EXPECT_FALSE(list == moved);
    EXPECT_EQ(list.at(1).at(0).name, "other");
}

// A packet written in place that fails half-way leaves nothing behind.
TEST(DecodedPackets, ADroppedOpenPacketLeavesNothing)
{
    DecodedPackets list;
    list.AddField("SYNC", "00000001", "", "01");
    list.EndPacket(0);
    list.AddField("PID", "1001", "", "9");
    list.AddTextField("Start Time", "1.00us");
    list.DropPacket();
    list.AddTextField("Start Time", "2.00us");
    list.EndPacket(1);
    DecodedPacketMap want;
    want[0] = {{"SYNC", "00000001", "", "01"}};
    want[1] = {{"Start Time", "2.00us", "2.00us", "2.00us"}};
    EXPECT_EQ(ToPacketMap(list), want);
}

// A bit field made in place has the texts of the plain helpers: bits reversed per byte or
// not, inverted or not, on fixed-seed texts of every length around the byte and nibble
// sizes, some with characters other than '0'/'1'.
TEST(DecodedPackets, BitFieldsMadeInPlaceMatchThePlainTexts)
{
    std::mt19937 rng(11);
    const char alphabet[] = {'0', '1', '0', '1', 'x', '2'};
    DecodedPackets made;
    DecodedPackets plain;
    for (int round = 0; round < 600; ++round) {
        const std::size_t length = static_cast<std::size_t>(round % 40);
        std::string bits;
        for (std::size_t i = 0; i < length; ++i) {
            bits += alphabet[rng() % (round % 3 == 0 ? 6 : 4)];
        }
        const bool invert = round % 2 == 1;
        const bool reverse = round % 4 >= 2;
        const std::string shown = reverse ? ReverseBitsPerByte(bits) : bits;
        const std::string inverted = invert ? InvertBits(shown) : std::string();
        made.AddBitField("f", bits, invert, reverse);
        plain.AddField("f", shown, inverted, BitsToHex(invert ? inverted : shown));
        made.AddTextField("Start Time", "1.00us");  // a neighbour the field must not spill into
        plain.AddTextField("Start Time", "1.00us");
        made.EndPacket(round);
        plain.EndPacket(round);
    }
    EXPECT_EQ(ToPacketMap(made), ToPacketMap(plain));
}

}  // namespace
}  // namespace Tessaryn::TestKit
