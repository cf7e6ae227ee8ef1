#pragma once
// The plain logic behind the decode settings dialog: protocol names and captions, the protocol
// combo's items, which field of a DecodeChannelConfig each panel control shows and writes,
// which rows a protocol's panel shows, the range clamp of thresholds and the locale-free
// number texts of the panel's edits.
#include "decode/DecodeChannelConfig.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Tessaryn {

// "RS232/UART" -> 5; exact and case-sensitive; any other text gives 0.
int ProtocolIdFromName(const std::wstring& text);
// "Can High - A": the protocol's prefix and the channel's letter.
std::wstring ProtocolCaption(int channel, int protocolId);

// The protocol combos: item index -> protocol id, and back (-1 for an id with no item).
inline constexpr int kProtocolItemCount = 14;
int ProtocolOfItem(int item);
int ProtocolItemIndex(int protocolId);
// The text of a protocol's item (the texts ProtocolIdFromName reads); item 0 is the
// language's "none" text and is not given here.
std::wstring ProtocolItemText(int protocolId);

// The negative full-scale value of a range (volts or amperes).
float RangeFullScaleLimit(int rangeCode);
// Range codes of a channel that is switched off.
inline bool IsRangeOff(int rangeCode) { return rangeCode == 0 || rangeCode == 34; }

// Offsets inside a DecodeChannelConfig of the fields a panel control edits (-1: none).
struct PanelLineFields {
    int source = -1, threshold1 = -1, useThreshold2 = -1, threshold2 = -1;
};
struct PanelFields {
    int bitRate = -1;
    std::array<PanelLineFields, 3> rows;
    int selectLineEnabled = -1;  // "CheckBoxThreshold31"
};
// The fields of protocols 1-14; an empty set for any other id.
PanelFields PanelFieldsOf(int protocolId);

// What a protocol's panel shows.
struct PanelLayout {
    bool bitRateRow = false;
    std::array<bool, 3> rows{};
    std::array<const wchar_t*, 3> rowLabels{};  // nullptr: the language's line text (1921)
    bool selectCheck = false;
};
PanelLayout PanelLayoutOf(int protocolId);

// Protocols whose thresholds are clamped to the source channel's range when the panel is shown.
bool IsClampedProtocol(int protocolId);
// Clamps the shown rows' thresholds of the record to the range of the channel edited (or, for
// SD_SPI's second and third rows, of the row's source): a first threshold above |L| becomes
// |L|; a second threshold beyond ±|L| becomes ±|L| with its sign kept.
void ClampPanelThresholds(DecodeChannelConfig& config, int channel, int protocolId,
                          const std::array<int, 4>& rangeCodes);

// Threshold texts: "%.3f" when 0.001 < |v| <= 10000 or v = 0, else "%.3e"; the clamped
// protocols: "%.6f" below 1000, "%.3f" below 100000, else "%.1f". Never the process locale.
std::wstring FormatThreshold(float value);
std::wstring FormatClampedThreshold(float value);
std::wstring FormatInteger(int64_t value);
// A bit rate typed by the user: a positive int32 in decimal (white space around allowed).
std::optional<int32_t> ParseBitRate(const std::wstring& text);
// A threshold typed by the user: leading white space, then the longest leading number; 0 when
// there is none.
float ParseThreshold(const std::wstring& text);

// Fields of a record by offset.
int32_t ConfigInt(const DecodeChannelConfig& config, int offset);
void SetConfigInt(DecodeChannelConfig& config, int offset, int32_t value);
float ConfigFloat(const DecodeChannelConfig& config, int offset);
void SetConfigFloat(DecodeChannelConfig& config, int offset, float value);
uint8_t ConfigByte(const DecodeChannelConfig& config, int offset);
void SetConfigByte(DecodeChannelConfig& config, int offset, uint8_t value);

}  // namespace Tessaryn
