/*
 * Turns records into file bytes and back by walking constexpr field tables. Small tables are
 * shifted, repeated and joined into larger ones inside RecordTables; RecordFields then ties each
 * finished table to its type and checks its order and extent. PutRecord and GetRecord look at
 * nothing but that table, so a new record member needs an entry too: without one it is written as
 * zeros and read back as its default. Legacy triggers are read through their own table and then go
 * to ConvertLegacyTrigger.
 */
#pragma once
// The fixed-size records that the wave data file and the settings file store byte for byte.
// Each record is described once, as a table of its fields (offset, width) at the offsets the
// file format gives; every offset is checked against the C++ member at compile time. One
// encoder walks a table and writes the fields with zero padding between them; one decoder
// walks it and fills a default-built record. No record is ever copied as a memory image.
#include "analysis/MeasureItem.h"
#include "core/DigitalOptions.h"
#include "core/FftSettings.h"
#include "core/StoreSectionRecords.h"
#include "core/TriggerRecord.h"
#include "decode/DecodeChannelConfig.h"
#include "files/ByteStream.h"
#include "math/MathChannelSelection.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace Tessaryn {

// Offset and width in bytes, the same in the C++ object as in the file. Both hold 16 bits and the
// helpers narrow to that without a check, so a record has to stay below 65536 bytes; the decode
// record takes 540.
struct FieldSpan {
    uint16_t offset = 0;
    uint16_t width = 0;
};

// A field whose stated offset differs from the member's fails to compile.
constexpr FieldSpan CheckedField(std::size_t stated, std::size_t actual, std::size_t width)
{
    // The tables are constexpr, so reaching this throw stops the build instead of raising an
    // exception at run time. If mode in LogicChannelSetting moved from 8 to 12, its table entry
    // would no longer compile.
    if (stated != actual) {
        throw std::logic_error("field offset differs from the file layout");
    }
    return FieldSpan{static_cast<uint16_t>(stated), static_cast<uint16_t>(width)};
}

// The leading :: lets the macro work from inside nested namespaces. The declval operand is never
// evaluated, so no T is built, and the width follows the member's type, arrays included: words in
// LegacyTriggerChannel gives 28.
#define TESSARYN_FIELD(T, member, off) \
    ::Tessaryn::CheckedField((off), offsetof(T, member), sizeof(std::declval<T&>().member))

// Appends b after a without sorting. The part with the lower offsets has to come first, because
// FieldsAreSound rejects a table that steps backwards.
template <std::size_t A, std::size_t B>
constexpr std::array<FieldSpan, A + B> JoinFields(const std::array<FieldSpan, A>& a, const std::array<FieldSpan, B>& b)
{
    std::array<FieldSpan, A + B> out{};
    for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
    for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
    return out;
}

// The fields of a nested record placed at base.
template <std::size_t N>
constexpr std::array<FieldSpan, N> ShiftFields(const std::array<FieldSpan, N>& fields, std::size_t base)
{
    std::array<FieldSpan, N> out = fields;
    // Only the offset moves. The base is not compared with a member of the outer type, so a nested
    // group that changes place needs its base changed in the table as well.
    for (FieldSpan& f : out) f.offset = static_cast<uint16_t>(f.offset + base);
    return out;
}

// K copies of a nested record at base, base + stride, ...
template <std::size_t K, std::size_t N>
constexpr std::array<FieldSpan, K * N> RepeatFields(const std::array<FieldSpan, N>& fields, std::size_t base,
                                                    std::size_t stride)
{
    std::array<FieldSpan, K * N> out{};
    // The copies form the outer loop so that offsets keep rising. For the trigger channels, with
    // base 76 and stride 40, the mode field (offset 8) of copy 2 lands at 8 + 76 + 80 = 164.
    for (std::size_t k = 0; k < K; ++k)
        for (std::size_t i = 0; i < N; ++i) out[k * N + i] = {static_cast<uint16_t>(fields[i].offset + base + k * stride), fields[i].width};
    return out;
}

// Ascending, non-overlapping and inside the record.
template <std::size_t N>
constexpr bool FieldsAreSound(const std::array<FieldSpan, N>& fields, std::size_t size)
{
    // end is the first byte after the previous field. Gaps are allowed: a one-byte flag at 4 gives
    // end 5, and a next field at 8 passes. After a field covering 4-7, one at offset 6 fails
    // because 6 < 8.
    std::size_t end = 0;
    for (const FieldSpan& f : fields) {
        if (f.width == 0 || f.offset < end) return false;
        end = std::size_t{f.offset} + f.width;
    }
    // Offsets rise without overlap, so the last end is the highest and one comparison covers the
    // whole table.
    return end <= size;
}

// The field table of each stored record (specialised below).
template <typename T>
struct RecordFields;

// The 248-byte trigger record of file versions 3 and 4 (read only, converted on reading).
struct LegacyTriggerChannel {
    int32_t channel = 0;
    uint8_t flag = 0;
    // Spelled-out padding that keeps mode at offset 8. It has no table entry, so bytes 5-7 of an
    // entry in the file are ignored on reading.
    uint8_t padding0[3] = {};
    int32_t mode = 0;
    // One 28-byte block, because ConvertLegacyTrigger copies it unsplit onto LogicChannelSetting
    // from levelCondition (12) through windowHysteresis (36). The default 3 is word 3, at offset
    // 24, which lands in windowCondition.
    int32_t words[7] = {0, 0, 0, 3, 0, 0, 0}; // offsets 12-39
    int32_t extra = 0;
};
// 4 + 1 + 3 + 4 + 28 + 4 = 44, the stride kLegacyTrigger uses for the channel entries.
static_assert(sizeof(LegacyTriggerChannel) == 44);

struct LegacyTriggerRecord {
    // Raw bytes, so the kTriggerHeader entries below offset 72 can address it directly.
    uint8_t header[72] = {}; // words 0-17, as in TriggerRecord
    std::array<LegacyTriggerChannel, 4> channels{};
};
static_assert(sizeof(LegacyTriggerRecord) == 248);

// The current record from a legacy one: header words 0-17 as they are, word 18 from channel
// entry A's extra word, each entry's index, flag, mode and seven words; the other extras go.
TriggerRecord ConvertLegacyTrigger(const LegacyTriggerRecord& legacy);

// clang-format off
namespace RecordTables {
using TR = TriggerRecord;
using LC = LogicChannelSetting;
// Offsets are relative to one 40-byte channel entry. The fields from 12 on must keep their order
// and places, since the seven legacy words are copied over them as they are.
inline constexpr std::array kLogicChannel = {
    TESSARYN_FIELD(LC, channel, 0), TESSARYN_FIELD(LC, enabled, 4), TESSARYN_FIELD(LC, mode, 8),
    TESSARYN_FIELD(LC, levelCondition, 12), TESSARYN_FIELD(LC, levelThreshold, 16), TESSARYN_FIELD(LC, levelHysteresis, 20),
    TESSARYN_FIELD(LC, windowCondition, 24), TESSARYN_FIELD(LC, windowThreshold1, 28), TESSARYN_FIELD(LC, windowThreshold2, 32),
    TESSARYN_FIELD(LC, windowHysteresis, 36)};
// The first 18 entries match the legacy header. logicOperator at 72 lies beyond it, and
// ConvertLegacyTrigger relies on that boundary.
inline constexpr std::array kTriggerHeader = {
    TESSARYN_FIELD(TR, source, 0), TESSARYN_FIELD(TR, sweepMode, 4), TESSARYN_FIELD(TR, kind, 8), TESSARYN_FIELD(TR, level, 12),
    TESSARYN_FIELD(TR, windowLevel1, 16), TESSARYN_FIELD(TR, windowLevel2, 20), TESSARYN_FIELD(TR, levelUnit, 24),
    TESSARYN_FIELD(TR, endLevelUnit, 28), TESSARYN_FIELD(TR, hysteresis, 32), TESSARYN_FIELD(TR, time1, 36),
    TESSARYN_FIELD(TR, time2, 40), TESSARYN_FIELD(TR, spare44, 44), TESSARYN_FIELD(TR, spare48, 48),
    TESSARYN_FIELD(TR, time1Unit, 52), TESSARYN_FIELD(TR, time2Unit, 56), TESSARYN_FIELD(TR, timeCondition, 60),
    TESSARYN_FIELD(TR, direction, 64), TESSARYN_FIELD(TR, position, 68), TESSARYN_FIELD(TR, logicOperator, 72)};
// The channel entries start at 76, 116, 156 and 196, so the last one ends at 236.
inline constexpr auto kTrigger = JoinFields(kTriggerHeader, RepeatFields<4>(kLogicChannel, 76, 40));

using LTC = LegacyTriggerChannel;
inline constexpr std::array kLegacyChannel = {
    TESSARYN_FIELD(LTC, channel, 0), TESSARYN_FIELD(LTC, flag, 4), TESSARYN_FIELD(LTC, mode, 8),
    TESSARYN_FIELD(LTC, words, 12), TESSARYN_FIELD(LTC, extra, 40)};
// The header is a single 72-byte field; the entries follow at 72, 116, 160 and 204 and end at 248.
inline constexpr auto kLegacyTrigger = JoinFields(std::array{TESSARYN_FIELD(LegacyTriggerRecord, header, 0)},
                                                  RepeatFields<4>(kLegacyChannel, 72, 44));

inline constexpr std::array kMathSelection = {
    TESSARYN_FIELD(MathChannelSelection, channelId, 0), TESSARYN_FIELD(MathChannelSelection, enabled, 4),
    TESSARYN_FIELD(MathChannelSelection, shown, 5), TESSARYN_FIELD(MathChannelSelection, unused, 6)};
inline constexpr std::array kMeasureItem = {
    TESSARYN_FIELD(MeasureItem, viewId, 0), TESSARYN_FIELD(MeasureItem, itemNumber, 4), TESSARYN_FIELD(MeasureItem, channel, 8),
    TESSARYN_FIELD(MeasureItem, type, 12), TESSARYN_FIELD(MeasureItem, part, 16)};
inline constexpr std::array kFft = {
    TESSARYN_FIELD(FftSettings, rangeIndex, 0), TESSARYN_FIELD(FftSettings, points, 4), TESSARYN_FIELD(FftSettings, window, 8),
    TESSARYN_FIELD(FftSettings, yShowMode, 12), TESSARYN_FIELD(FftSettings, yScale, 16), TESSARYN_FIELD(FftSettings, yUnit, 20),
    TESSARYN_FIELD(FftSettings, xScale, 24), TESSARYN_FIELD(FftSettings, impedance, 28),
    TESSARYN_FIELD(FftSettings, referenceLevel, 32), TESSARYN_FIELD(FftSettings, flag, 36)};
inline constexpr std::array kAutoRangeOne = {
    TESSARYN_FIELD(AutoRangeResult, rangeCode, 0), TESSARYN_FIELD(AutoRangeResult, timeBaseIndex, 4),
    TESSARYN_FIELD(AutoRangeResult, third, 8), TESSARYN_FIELD(AutoRangeResult, timeBaseChosen, 12)};
// Four results at 0, 16, 32 and 48. Bytes not covered by a field before the next result are
// written as zeros.
inline constexpr auto kAutoRange = RepeatFields<4>(kAutoRangeOne, 0, 16);
inline constexpr std::array kViewState = {
    TESSARYN_FIELD(ViewStateRecord, viewKind, 0), TESSARYN_FIELD(ViewStateRecord, requestFlag, 4),
    TESSARYN_FIELD(ViewStateRecord, zoomShown, 5), TESSARYN_FIELD(ViewStateRecord, viewId, 8),
    TESSARYN_FIELD(ViewStateRecord, displayNumber, 12), TESSARYN_FIELD(ViewStateRecord, x0, 16),
    TESSARYN_FIELD(ViewStateRecord, x1, 20)};
inline constexpr std::array kHistory = {TESSARYN_FIELD(HistoryPosition, index, 0), TESSARYN_FIELD(HistoryPosition, count, 4)};
inline constexpr std::array kFilterOne = {TESSARYN_FIELD(ChannelFilter, cutoff, 0), TESSARYN_FIELD(ChannelFilter, enabled, 4)};
inline constexpr auto kFilters = RepeatFields<4>(kFilterOne, 0, 8);
using DCT = DigitalChannelThreshold;
inline constexpr std::array kDigitalChannel = {
    TESSARYN_FIELD(DCT, threshold, 0), TESSARYN_FIELD(DCT, secondThreshold, 8), TESSARYN_FIELD(DCT, spareA, 16),
    TESSARYN_FIELD(DCT, spareB, 20)};
// The two leading fields lie in bytes 0-7, the four channels start at 8, 32, 56 and 80, and spare
// follows at 104.
inline constexpr auto kDigital = JoinFields(
    JoinFields(std::array{TESSARYN_FIELD(DigitalOptions, sampleRateIndex, 0), TESSARYN_FIELD(DigitalOptions, sampleLimit, 4)},
               RepeatFields<4>(kDigitalChannel, 8, 24)),
    std::array{TESSARYN_FIELD(DigitalOptions, spare, 104)});

// Decode settings: one table per group, placed at the group's offset in the 540-byte record.
using DL = DecodeLineSettings;
// One input line of 16 bytes, placed at several bases by the groups below. A change here therefore
// moves bytes in each group built on it.
inline constexpr std::array kLine = {TESSARYN_FIELD(DL, sourceChannel, 0), TESSARYN_FIELD(DL, threshold1, 4),
                                     TESSARYN_FIELD(DL, useThreshold2, 8), TESSARYN_FIELD(DL, threshold2, 12)};
// bitRate stands between the source channel and the thresholds, so kLine does not fit. The CAN,
// LIN, FlexRay and UART tables list their fields in full for that reason.
inline constexpr auto kCan = JoinFields(
    std::array{TESSARYN_FIELD(CanDecodeSettings, sourceChannel, 0), TESSARYN_FIELD(CanDecodeSettings, bitRate, 4),
               TESSARYN_FIELD(CanDecodeSettings, threshold1, 8), TESSARYN_FIELD(CanDecodeSettings, useThreshold2, 12),
               TESSARYN_FIELD(CanDecodeSettings, threshold2, 16)},
    std::array{TESSARYN_FIELD(CanDecodeSettings, bitOrder, 20)});
inline constexpr std::array kLin = {
    TESSARYN_FIELD(LinDecodeSettings, sourceChannel, 0), TESSARYN_FIELD(LinDecodeSettings, bitRate, 4),
    TESSARYN_FIELD(LinDecodeSettings, threshold1, 8), TESSARYN_FIELD(LinDecodeSettings, useThreshold2, 12),
    TESSARYN_FIELD(LinDecodeSettings, threshold2, 16), TESSARYN_FIELD(LinDecodeSettings, reserved, 20),
    TESSARYN_FIELD(LinDecodeSettings, bitOrder, 24), TESSARYN_FIELD(LinDecodeSettings, invert, 28),
    TESSARYN_FIELD(LinDecodeSettings, packetEdge, 32)};
inline constexpr std::array kFlexRay = {
    TESSARYN_FIELD(FlexRayDecodeSettings, sourceChannel, 0), TESSARYN_FIELD(FlexRayDecodeSettings, bitRate, 4),
    TESSARYN_FIELD(FlexRayDecodeSettings, threshold1, 8), TESSARYN_FIELD(FlexRayDecodeSettings, useThreshold2, 12),
    TESSARYN_FIELD(FlexRayDecodeSettings, threshold2, 16), TESSARYN_FIELD(FlexRayDecodeSettings, bitOrder, 20),
    TESSARYN_FIELD(FlexRayDecodeSettings, invert, 24)};
inline constexpr std::array kUart = {
    TESSARYN_FIELD(UartDecodeSettings, sourceChannel, 0), TESSARYN_FIELD(UartDecodeSettings, bitRate, 4),
    TESSARYN_FIELD(UartDecodeSettings, threshold1, 8), TESSARYN_FIELD(UartDecodeSettings, useThreshold2, 12),
    TESSARYN_FIELD(UartDecodeSettings, threshold2, 16), TESSARYN_FIELD(UartDecodeSettings, reserved, 20),
    TESSARYN_FIELD(UartDecodeSettings, bitOrder, 24), TESSARYN_FIELD(UartDecodeSettings, invert, 28),
    TESSARYN_FIELD(UartDecodeSettings, packetEdge, 32), TESSARYN_FIELD(UartDecodeSettings, dataBits, 36),
    TESSARYN_FIELD(UartDecodeSettings, parity, 40), TESSARYN_FIELD(UartDecodeSettings, stopBits, 44)};
// Two lines at 0 and 16, then the select line. That one has its own members in SpiDecodeSettings,
// with an enable flag between channel and threshold, so it is listed field by field.
inline constexpr auto kSpi = JoinFields(
    JoinFields(ShiftFields(kLine, 0), ShiftFields(kLine, 16)),
    std::array{TESSARYN_FIELD(SpiDecodeSettings, selectSourceChannel, 32), TESSARYN_FIELD(SpiDecodeSettings, selectLineEnabled, 36),
               TESSARYN_FIELD(SpiDecodeSettings, selectThreshold1, 40), TESSARYN_FIELD(SpiDecodeSettings, selectUseThreshold2, 44),
               TESSARYN_FIELD(SpiDecodeSettings, selectThreshold2, 48), TESSARYN_FIELD(SpiDecodeSettings, bitOrder, 52),
               TESSARYN_FIELD(SpiDecodeSettings, sampleEdge, 56), TESSARYN_FIELD(SpiDecodeSettings, selectActiveState, 60),
               TESSARYN_FIELD(SpiDecodeSettings, dataBits, 64)});
// Three lines at 0, 16 and 32 reach up to 48, where bitOrder follows.
inline constexpr auto kI2s = JoinFields(RepeatFields<3>(kLine, 0, 16),
    std::array{TESSARYN_FIELD(I2sDecodeSettings, bitOrder, 48), TESSARYN_FIELD(I2sDecodeSettings, sampleEdge, 52)});
inline constexpr auto kI2c = JoinFields(RepeatFields<2>(kLine, 0, 16),
    std::array{TESSARYN_FIELD(I2cDecodeSettings, bitOrder, 32), TESSARYN_FIELD(I2cDecodeSettings, sampleEdge, 36)});
inline constexpr auto kOneWire = JoinFields(kLine, std::array{TESSARYN_FIELD(OneWireDecodeSettings, bitOrder, 16)});
inline constexpr auto kArinc = JoinFields(kLine,
    std::array{TESSARYN_FIELD(Arinc429DecodeSettings, bitOrder, 16), TESSARYN_FIELD(Arinc429DecodeSettings, packetEdge, 20)});
// bitRate comes first here, which puts the two lines at 4 and 20 instead of 0 and 16.
inline constexpr auto kUsb = JoinFields(
    JoinFields(std::array{TESSARYN_FIELD(UsbDecodeSettings, bitRate, 0)}, RepeatFields<2>(kLine, 4, 16)),
    std::array{TESSARYN_FIELD(UsbDecodeSettings, bitOrder, 36)});
inline constexpr std::array kDmx = {
    TESSARYN_FIELD(Dmx512DecodeSettings, bitRate, 0), TESSARYN_FIELD(Dmx512DecodeSettings, sourceChannel, 4),
    TESSARYN_FIELD(Dmx512DecodeSettings, threshold1, 8), TESSARYN_FIELD(Dmx512DecodeSettings, useThreshold2, 12),
    TESSARYN_FIELD(Dmx512DecodeSettings, threshold2, 16), TESSARYN_FIELD(Dmx512DecodeSettings, bitOrder, 20),
    TESSARYN_FIELD(Dmx512DecodeSettings, packetEdge, 24)};
inline constexpr auto kDcc = JoinFields(kLine, std::array{TESSARYN_FIELD(DccDecodeSettings, bitOrder, 16)});

using DCC = DecodeChannelConfig;
// JoinFields takes two tables, so the fourteen groups need thirteen nested calls, the innermost
// joining the first pair. Each base is the previous base plus that group's span: 8 + 24 = 32 for
// the second CAN group, 32 + 24 = 56 for LIN, and so on until DCC at 512. A group that grows
// shifts all bases after it.
inline constexpr auto kDecodeGroups = JoinFields(JoinFields(JoinFields(JoinFields(JoinFields(JoinFields(JoinFields(
    JoinFields(JoinFields(JoinFields(JoinFields(JoinFields(JoinFields(
    ShiftFields(kCan, 8), ShiftFields(kCan, 32)), ShiftFields(kLin, 56)), ShiftFields(kFlexRay, 92)),
    ShiftFields(kUart, 120)), ShiftFields(kSpi, 168)), ShiftFields(kI2s, 236)), ShiftFields(kI2c, 292)),
    ShiftFields(kOneWire, 332)), ShiftFields(kSpi, 352)), ShiftFields(kArinc, 420)), ShiftFields(kUsb, 444)),
    ShiftFields(kDmx, 484)), ShiftFields(kDcc, 512));
// The leading pair occupies bytes 0-7 and the trailing pair starts at 532, where the DCC group
// ends.
inline constexpr auto kDecodeConfig = JoinFields(JoinFields(
    std::array{TESSARYN_FIELD(DCC, enabled, 0), TESSARYN_FIELD(DCC, protocolId, 4)}, kDecodeGroups),
    std::array{TESSARYN_FIELD(DCC, showTable, 532), TESSARYN_FIELD(DCC, displayFormat, 536)});
} // namespace RecordTables
// clang-format on

#define TESSARYN_RECORD_FIELDS(T, table)                                                  \
    template <>                                                                           \
    struct RecordFields<T> {                                                              \
        static constexpr auto kFields = RecordTables::table;                              \
        static_assert(FieldsAreSound(kFields, sizeof(T)), #T " fields overlap or overrun"); \
    }
// Each use defines a RecordFields specialisation, and its static_assert fires here when a table is
// out of order or longer than the type. The primary template has no body, so PutRecord or
// GetRecord on an unlisted type does not compile.
TESSARYN_RECORD_FIELDS(TriggerRecord, kTrigger);
TESSARYN_RECORD_FIELDS(LegacyTriggerRecord, kLegacyTrigger);
TESSARYN_RECORD_FIELDS(MathChannelSelection, kMathSelection);
TESSARYN_RECORD_FIELDS(MeasureItem, kMeasureItem);
TESSARYN_RECORD_FIELDS(FftSettings, kFft);
TESSARYN_RECORD_FIELDS(AutoRangeResults, kAutoRange);
TESSARYN_RECORD_FIELDS(ViewStateRecord, kViewState);
TESSARYN_RECORD_FIELDS(HistoryPosition, kHistory);
TESSARYN_RECORD_FIELDS(FilterSettings, kFilters);
TESSARYN_RECORD_FIELDS(DigitalOptions, kDigital);
TESSARYN_RECORD_FIELDS(DecodeChannelConfig, kDecodeConfig);
#undef TESSARYN_RECORD_FIELDS

// Bytes a record takes in a file.
template <typename T>
inline constexpr std::size_t kRecordBytes = sizeof(T);

// Writes the record's fields at their offsets, zeros between them.
template <typename T>
void PutRecord(ByteWriter& out, const T& record)
{
    std::vector<uint8_t>& bytes = out.Bytes();
    const std::size_t base = bytes.size();
    // Growing the buffer may move it, so data() is taken only afterwards. The zeros stay wherever
    // no field is copied, so whatever the object's own padding holds does not reach the file.
    bytes.resize(base + sizeof(T), 0);
    const auto* src = reinterpret_cast<const uint8_t*>(&record);
    // Fields are copied bytewise, in the machine's own byte order.
    for (const FieldSpan& f : RecordFields<T>::kFields) {
        std::memcpy(bytes.data() + base + f.offset, src + f.offset, f.width);
    }
}

// Reads a record: a default-built one (zero padding) with every field from the file.
template <typename T>
bool GetRecord(ByteReader& in, T& record)
{
    const std::span<const uint8_t> bytes = in.Take(sizeof(T));
    // This check has to come before bytes is used. When the data cannot be taken, the caller's
    // record is left unchanged.
    if (!in.Good()) {
        return false;
    }
    T value{};
    auto* dst = reinterpret_cast<uint8_t*>(&value);
    for (const FieldSpan& f : RecordFields<T>::kFields) {
        std::memcpy(dst + f.offset, bytes.data() + f.offset, f.width);
    }
    // Assigned only once all fields are in, so the caller never sees a half-filled record.
    record = value;
    return true;
}

// The four decode records of the store section, back to back.
template <std::size_t N>
void PutRecords(ByteWriter& out, const std::array<DecodeChannelConfig, N>& records)
{
    // No count is written, so the reader has to use the same N.
    for (const DecodeChannelConfig& r : records) PutRecord(out, r);
}
template <std::size_t N>
bool GetRecords(ByteReader& in, std::array<DecodeChannelConfig, N>& records)
{
    // Stops at the first record that fails. Those before it already hold new values, so after
    // false the array can be a mix of old and new.
    for (DecodeChannelConfig& r : records) {
        if (!GetRecord(in, r)) return false;
    }
    return true;
}

} // namespace Tessaryn
