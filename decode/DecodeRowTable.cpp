/*
 * Cuts one channel's decoded packets into list rows and makes each cell's text on request. The
 * constructor walks the snapshot once and stores only views and index ranges. CellText later maps
 * a column to a field name, has FieldIndex look it up in the row's range and widens the text
 * found. The rows point into the packet list behind results_, so that pointer has to live as long
 * as they do.
 */
#include "decode/DecodeRowTable.h"

#include "core/TextFormat.h"

#include <array>
#include <charconv>
#include <cstring>

namespace Tessaryn {

namespace {

// Column names by protocol; index 0 is the packet number.
const std::array<DecodeRowFormat, 14>& Formats()
{
    // Built on the first call and never changed afterwards, so the pointers DecodeRowFormatOf
    // hands out stay valid.
    static const std::array<DecodeRowFormat, 14> formats = [] {
        // FieldIndex compares these names with the decoder's field names byte for byte; one that
        // differs shows as "--".
        const std::vector<const char*> can = {nullptr,      "ID",           "RTR",           "SRR",      "IDE",
                                              "R0",         "R1",           "DLC",           "Data bytes",
                                              "CRC Sequence", "CRC Delimiter", "ACK Slot",   "ACK Delimiter",
                                              "Start Time", "End Time",     "Packet Time"};
        const std::vector<const char*> dataTimes = {nullptr, "Data", "Start Time", "End Time"};
        // Entries stand in order of protocol id, because the lookup goes by position: id 7 is at
        // index 6. A nullptr inside a list holds a column's place, so DCC's "Start Time" stays in
        // column 8.
        return std::array<DecodeRowFormat, 14>{{
            {1, 0, L"SerialDecodeCan", can, false},
            {2, 1, L"SerialDecodeCan", can, false},
            {3, 2, L"SerialDecodeLin",
             {nullptr, "Break", "Sync", "PID", "Date Bytes", "Checksum", "Start Time", "End Time", "Packet Time"},
             false},
            {4, 3, L"SerialDecodeFlexRay",
             {nullptr, "FSS", "BSS", "Reserved Bit", "Payload Preamble Indicator", "Null Frame Indicator",
              "Sync Frame Indicator", "Startup Frame Indicator", "Frame ID", "PayLoad Length", "Header CRC",
              "Cycle Count", "Payload", "Payload CRC", "FES", "DTS", "Start Time", "End Time", "Packet Time"},
             false},
            {5, 4, L"SerialDecodeUart",
             {nullptr, "Start Bits", "Data bytes", "Parity Bits", "Stop Bits", "Start Time", "End Time",
              "Packet Time"},
             false},
            {6, 5, L"SerialDecodeSPI", {nullptr, "data", "Start Time", "End Time"}, false},
            {7, 6, L"SerialDecodeI2S", {nullptr, "channel", "data", "Start Time", "End Time"}, false},
            {8, 7, L"SerialDecodeI2C",
             {nullptr, "S", "addr", "r/w", "ack", "[data][ack]", "P", "Start Time", "End Time"},
             true},
            {9, 8, L"SerialDecode1Wire", dataTimes, false},
            {10, 9, L"SerialDecodeSDSPI", dataTimes, false},
            {11, 10, L"SerialDecodeARINC429",
             {nullptr, "SDI", "Data", "SSM", "Parity", "Label", "Start Time", "End Time"},
             false},
            {12, 11, L"SerialDecodeUSB",
             {nullptr, "SYNC", "PID", "ADDR", "EndPoint", "Frame", "DATA", "CRC5", "CRC16", "Start Time",
              "End Time"},
             false},
            {13, 12, L"SerialDecodeDMX512",
             {nullptr, "Break", "MAB", "SC Start", "SC Data", "SC Signal", "SC Stop", "Data", "Start Time",
              "End Time"},
             false},
            {14, 13, L"SerialDecodeDCC",
             {nullptr, "Preamble", "Packet Start Bit", "Address", "[Data Start Bit][Data]", "Packet End Bit",
              nullptr, nullptr, "Start Time", "End Time"},
             false},
        }};
    }();
    return formats;
}

}  // namespace

const DecodeRowFormat* DecodeRowFormatOf(int protocolId)
{
    // The upper bound has to match the array's size; an entry added there is not found until this
    // is raised.
    if (protocolId < 1 || protocolId > 14)
        return nullptr;
    return &Formats()[std::size_t(protocolId - 1)];
}

std::wstring DecodeCellText(std::string_view text)
{
    // Decoder texts are nearly always ASCII, which every ANSI code page keeps as it is.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return AnsiToWide(std::string(text));
    return std::wstring(text.begin(), text.end());
}

DecodeRowTable::DecodeRowTable(DecodeResultsSnapshot results, int channel, int protocolId, int displayFormat)
    : results_(std::move(results)), format_(DecodeRowFormatOf(protocolId)), binary_(displayFormat == kDisplayBinary)
{
    // Tests the member because the parameter has been moved from. After this return there are no
    // rows, but ColumnCount still answers from a format that was found.
    if (!results_ || !format_ || channel < 0 || channel >= kDecodeResultChannels ||
        (displayFormat != kDisplayHex && displayFormat != kDisplayBinary))
        return;
    const DecodedPackets& packets = (*results_)[std::size_t(channel)];
    rows_.reserve(packets.size());
    for (const auto& [number, fields] : packets) {
        if (fields.empty())
            continue;  // a packet without fields has no row
        uint32_t begin = 0;
        // I2C fields S, addr, ack, S, addr, P have a later S at index 3, giving rows [0, 3) and
        // [3, 6) under one packet number. The scan starts at 1, since an S at index 0 would add an
        // empty row.
        if (format_->splitAtStart) {
            // A field named "S" after the row's first field starts the next row.
            for (uint32_t i = 1; i < fields.size(); ++i)
                if (fields[i].name == "S") {
                    rows_.push_back(Row{fields, number, begin, i});
                    begin = i;
                }
        }
        rows_.push_back(Row{fields, number, begin, uint32_t(fields.size())});
    }
}

int DecodeRowTable::ColumnCount() const { return format_ ? int(format_->columns.size()) : 0; }

int32_t DecodeRowTable::PacketNumber(int row) const
{
    return row >= 0 && row < RowCount() ? rows_[std::size_t(row)].packet : -1;
}

int DecodeRowTable::FieldIndex(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column <= 0 || column >= ColumnCount())
        return -1;
    const char* name = format_->columns[std::size_t(column)];
    if (!name)
        return -1;
    // The search runs back from the row's end, and keeping i one above the index stops the
    // unsigned count from wrapping when begin is 0. The result counts from the packet's first
    // field: a match on the second field of a row [3, 6) gives 4, not 1.
    const Row& r = rows_[std::size_t(row)];
    // A later field of the same name replaces an earlier one.
    for (uint32_t i = r.end; i > r.begin; --i)
        if (r.fields[i - 1].name == name)
            return int(i - 1);
    return -1;
}

std::wstring DecodeRowTable::CellText(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return {};
    const Row& r = rows_[std::size_t(row)];
    if (column == 0) {
        // The longest value, -2147483648, takes 11 characters, so to_chars has room; it writes no
        // terminator.
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, r.packet).ptr;
        return std::wstring(digits, end);
    }
    // Has to come before FieldIndex, which also returns -1 for an unnamed column and would turn
    // the blank into "--".
    if (!format_->columns[std::size_t(column)])
        return {};
    const int index = FieldIndex(row, column);
    if (index < 0)
        return L"--";
    const DecodedFieldView field = r.fields[std::size_t(index)];
    const std::string_view text = binary_ ? field.bitText : field.hexText;
    return text.empty() ? L"--" : DecodeCellText(text);
}

}  // namespace Tessaryn
