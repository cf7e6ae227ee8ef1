// Row tables of the decode result lists: which packet and which field each cell shows.
#include "DecodeHarness.h"
#include "decode/DecodeChannelConfig.h"
#include "decode/DecodeRowTable.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tessaryn;
using TestKit::DecodedPacketMap;

namespace {

// MakeDecodedField takes the hex text first and the name third; this helper puts the name first
// and leaves the last text empty.
DecodedField Field(const std::string& name, const std::string& hex, const std::string& bits)
{
    return MakeDecodedField(hex, bits, name, "");
}

// Only the given channel receives packets, the others stay empty. The result is shared and const,
// so several tables can read one snapshot.
DecodeResultsSnapshot Snapshot(DecodedPacketMap packets, int channel = 0)
{
    DecodeResults results;
    results[std::size_t(channel)] = TestKit::ToPackets(packets);
    return std::make_shared<const DecodeResults>(std::move(results));
}

// Widens byte by byte, which is right for ASCII only. That is enough for the column names it is
// used on.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

// Every formatter: a packet carrying every named field shows each one in its column, by hex
// or bit text; a packet with none shows "--" there; columns the protocol does not name stay blank.
TEST(DecodeRowTable, EveryProtocolPutsEachNamedFieldInItsColumn)
{
    // columns counts every column, including column 0 with the packet number.
    struct Expect {
        int protocol;
        int columns;
        const wchar_t* list;
    };
    const Expect expects[] = {
        {1, 16, L"SerialDecodeCan"},    {2, 16, L"SerialDecodeCan"},      {3, 9, L"SerialDecodeLin"},
        {4, 19, L"SerialDecodeFlexRay"}, {5, 8, L"SerialDecodeUart"},     {6, 4, L"SerialDecodeSPI"},
        {7, 5, L"SerialDecodeI2S"},      {8, 9, L"SerialDecodeI2C"},      {9, 4, L"SerialDecode1Wire"},
        {10, 4, L"SerialDecodeSDSPI"},   {11, 8, L"SerialDecodeARINC429"}, {12, 11, L"SerialDecodeUSB"},
        {13, 10, L"SerialDecodeDMX512"}, {14, 10, L"SerialDecodeDCC"},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.protocol);
        // A protocol without a format gives nullptr, so the ASSERT must stop the test before the
        // pointer is used.
        const DecodeRowFormat* format = DecodeRowFormatOf(e.protocol);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->slot, e.protocol - 1);
        EXPECT_EQ(std::wstring(format->listName), e.list);
        ASSERT_EQ(int(format->columns.size()), e.columns);

        std::vector<DecodedField> all;
        // A null name marks a column that no field fills. The "h:" and "b:" prefixes make each
        // cell text reveal both the field it came from and which of its texts was taken.
        for (const char* name : format->columns)
            if (name)
                all.push_back(Field(name, std::string("h:") + name, std::string("b:") + name));
        all.push_back(Field("TSS", "AA", "1010"));  // a field no column names is never shown
        DecodedPacketMap packets;
        // Numbers 7 and 9 differ from rows 0 and 1, so a table that showed row indexes as packet
        // numbers would fail.
        packets[7] = all;
        packets[9] = {Field("unnamed", "00", "0")};
        for (int display : {kDisplayHex, kDisplayBinary}) {
            DecodeRowTable table(Snapshot(packets, 2), 2, e.protocol, display);
            ASSERT_EQ(table.RowCount(), 2);
            EXPECT_EQ(table.CellText(0, 0), L"7");
            EXPECT_EQ(table.CellText(1, 0), L"9");
            EXPECT_EQ(table.PacketNumber(1), 9);
            // Starts at 1 because column 0 shows the packet number and has no field.
            for (int col = 1; col < e.columns; ++col) {
                const char* name = format->columns[std::size_t(col)];
                // A column without a name is blank in both rows, whereas a named column whose
                // field is missing shows "--".
                if (!name) {
                    EXPECT_EQ(table.CellText(0, col), L"") << col;
                    EXPECT_EQ(table.CellText(1, col), L"") << col;
                    continue;
                }
                EXPECT_EQ(table.CellText(0, col), W((display == kDisplayHex ? "h:" : "b:") + std::string(name))) << col;
                EXPECT_EQ(table.CellText(1, col), L"--") << col;
            }
            EXPECT_EQ(table.CellText(0, e.columns), L"");  // beyond the last column
        }
    }
    // 0 and 15 are the ids just outside the supported 1 to 14.
    EXPECT_EQ(DecodeRowFormatOf(0), nullptr);
    EXPECT_EQ(DecodeRowFormatOf(15), nullptr);
}

// A packet without fields gets no row, so packets 0, 1 and 2 give two rows and row 1 belongs to
// packet 2.
TEST(DecodeRowTable, RowsFollowPacketsWithFieldsInOrder)
{
    DecodedPacketMap packets;
    packets[0] = {Field("Data bytes", "41", "01000001")};
    packets[1] = {};
    packets[2] = {Field("Data bytes", "42", "01000010"), Field("Data bytes", "43", "01000011")};
    const auto snapshot = Snapshot(packets);
    DecodeRowTable table(snapshot, 0, SERIAL_PROTOCOL_UART, kDisplayHex);
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.CellText(0, 0), L"0");
    EXPECT_EQ(table.CellText(1, 0), L"2");
    EXPECT_EQ(table.CellText(1, 2), L"43");  // the later of two fields of one name
    // The index counts within the packet's own fields: "43" is the second field of packet 2, hence
    // 1.
    EXPECT_EQ(table.FieldIndex(1, 2), 1);
    EXPECT_EQ(table.CellText(0, 1), L"--");  // no "Start Bits"
    EXPECT_EQ(table.CellText(2, 0), L"");    // no such row
    // -1 marks a row that does not exist, since 0 is a valid packet number.
    EXPECT_EQ(table.PacketNumber(2), -1);
}

// Each case spoils one argument of a working call and expects an empty table, not a failure: the
// display format, the channel, the protocol or the snapshot itself.
TEST(DecodeRowTable, NoRowsForEmptyResultsOrAnUnknownDisplayFormat)
{
    DecodedPacketMap packets;
    packets[0] = {Field("data", "41", "01000001")};
    const auto snapshot = Snapshot(packets);
    EXPECT_EQ(DecodeRowTable(snapshot, 0, SERIAL_PROTOCOL_SPI, 2).RowCount(), 0);
    EXPECT_EQ(DecodeRowTable(snapshot, 0, SERIAL_PROTOCOL_SPI, -1).RowCount(), 0);
    EXPECT_EQ(DecodeRowTable(snapshot, 1, SERIAL_PROTOCOL_SPI, 0).RowCount(), 0);  // channel B is empty
    EXPECT_EQ(DecodeRowTable(snapshot, 4, SERIAL_PROTOCOL_SPI, 0).RowCount(), 0);
    EXPECT_EQ(DecodeRowTable(snapshot, 0, 0, 0).RowCount(), 0);
    EXPECT_EQ(DecodeRowTable(nullptr, 0, SERIAL_PROTOCOL_SPI, 0).RowCount(), 0);
    // The same snapshot with valid arguments gives its one row, which shows that the zeros above
    // come from the arguments and not from the data.
    EXPECT_EQ(DecodeRowTable(snapshot, 0, SERIAL_PROTOCOL_SPI, 0).RowCount(), 1);
}

// One row per START: the earlier rows of a packet lack the STOP and both times.
TEST(DecodeRowTable, I2cPacketWithRepeatedStartGivesOneRowPerStart)
{
    // The second "S" field splits packet 3: its first five fields form row 0 and the remaining
    // eight form row 1. Packet 4 has one start, so there are three rows in all.
    DecodedPacketMap packets;
    packets[3] = {Field("S", "S", "S"),          Field("addr", "50", "1010000"), Field("r/w", "0", "0"),
                  Field("ack", "0", "0"),        Field("[data][ack]", "[01][0]", "[00000001][0]"),
                  Field("S", "Sr", "Sr"),        Field("addr", "50", "1010000"), Field("r/w", "1", "1"),
                  Field("ack", "0", "0"),        Field("[data][ack]", "[7F][1]", "[01111111][1]"),
                  Field("P", "P", "P"),          Field("Start Time", "100ns", "100ns"),
                  Field("End Time", "900ns", "900ns")};
    packets[4] = {Field("S", "S", "S"), Field("addr", "51", "1010001")};
    const auto snapshot = Snapshot(packets);
    DecodeRowTable hex(snapshot, 0, SERIAL_PROTOCOL_I2C, kDisplayHex);
    ASSERT_EQ(hex.RowCount(), 3);
    EXPECT_EQ(hex.CellText(0, 0), L"3");
    // Both rows of the split packet show its number.
    EXPECT_EQ(hex.CellText(1, 0), L"3");
    EXPECT_EQ(hex.CellText(2, 0), L"4");
    // The fields are told apart by row: "r/w" is 0 before the repeated start and 1 after it.
    EXPECT_EQ(hex.CellText(0, 3), L"0");
    EXPECT_EQ(hex.CellText(1, 3), L"1");
    // The stop and the two times appear once, at the packet's end, so they belong to the last row
    // and the earlier one shows them as missing.
    for (int col : {6, 7, 8})
        EXPECT_EQ(hex.CellText(0, col), L"--") << col;
    EXPECT_EQ(hex.CellText(1, 6), L"P");
    EXPECT_EQ(hex.CellText(1, 8), L"900ns");
    EXPECT_EQ(hex.CellText(1, 1), L"Sr");
    DecodeRowTable bits(snapshot, 0, SERIAL_PROTOCOL_I2C, kDisplayBinary);
    EXPECT_EQ(bits.CellText(1, 5), L"[01111111][1]");
    EXPECT_EQ(bits.CellText(2, 2), L"1010001");
}

TEST(DecodeRowTable, CellsConvertFromTheAnsiCodePageAndKeepTheSnapshotAlive)
{
    DecodedPacketMap packets;
    // The escape \xB5 ends before the "s" because "s" is not a hex digit. It is a single byte, the
    // micro sign in the Western Windows code page, and must come out as U+00B5.
    packets[1] = {Field("Start Time", "12.5\xB5s", "12.5\xB5s"), Field("Preamble", "", "1111")};
    DecodeResultsSnapshot snapshot = Snapshot(packets, 3);
    // The weak pointer watches the results without keeping them alive. Once snapshot is moved into
    // the table, the table holds the only owning reference, so the results must still exist for
    // its cells to be read.
    std::weak_ptr<const DecodeResults> watch = snapshot;
    DecodeRowTable table(std::move(snapshot), 3, SERIAL_PROTOCOL_DCC, kDisplayHex);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(table.CellText(0, 8), L"12.5\u00B5s");
    EXPECT_EQ(table.CellText(0, 1), L"--");  // an empty text shows as missing
}
