#pragma once
// The rows of a decode result list: one row per decoded packet that has fields (for I2C one
// row per START of a packet), made over a shared, immutable snapshot of a decode pass without
// copying a packet. A cell's text is made when the list shows it: column 0 the packet number,
// a named column the hex or bit text of the row's last field of that name ("--" when the row
// has none), a column the protocol does not name stays blank.
#include "decode/DecodedPacket.h"
#include "platform/kit/Controls.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaryn {

// The list a protocol's packets go to and the field name behind each column.
struct DecodeRowFormat {
    int protocolId;
    int slot;                           // protocol id - 1; CAN high and CAN low share one list
    const wchar_t* listName;            // the list control of the result window
    std::vector<const char*> columns;   // index = column; nullptr: not written (column 0 too)
    bool splitAtStart;                  // I2C: a field named "S" after the first starts a row
};

// The formats of protocols 1-14; nullptr for any other id.
const DecodeRowFormat* DecodeRowFormatOf(int protocolId);

// A display format shows hex texts (0) or bit texts (1); anything else shows no rows.
inline constexpr int kDisplayHex = 0;
inline constexpr int kDisplayBinary = 1;

class DecodeRowTable : public Kit::IListRowSource {
public:
    // The rows of channel `channel` of the snapshot for the protocol and display format. A
    // protocol without a format, a channel outside 0-3, a missing snapshot or a display
    // format other than 0 and 1 give no rows.
    DecodeRowTable(DecodeResultsSnapshot results, int channel, int protocolId, int displayFormat);

    int RowCount() const override { return int(rows_.size()); }
    int ColumnCount() const override;
    std::wstring CellText(int row, int column) const override;

    // The packet number shown in the row; -1 for a row that does not exist.
    int32_t PacketNumber(int row) const;
    // The index (in its packet) of the field the cell shows, -1 for none.
    int FieldIndex(int row, int column) const;
    const DecodeRowFormat* Format() const { return format_; }

private:
    struct Row {
        DecodedPackets::Packet fields;
        int32_t packet;
        uint32_t begin;  // the row's share of the packet's fields
        uint32_t end;
    };

    DecodeResultsSnapshot results_;  // keeps the packets the rows point into
    const DecodeRowFormat* format_ = nullptr;
    bool binary_ = false;
    std::vector<Row> rows_;
};

// The text of a field as a cell shows it: the 8-bit text in the ANSI code page made wide.
std::wstring DecodeCellText(std::string_view text);

}  // namespace Tessaryn
