/*
 * Holds the fixed tables and small conversions that tie a protocol id to its names, its combo
 * item, its panel rows and the record fields behind them. PanelFieldsOf gives byte offsets into a
 * DecodeChannelConfig, PanelLayoutOf tells which of the three rows are shown, and both number the
 * rows alike. ClampPanelThresholds joins the two with the range table and edits the record through
 * the offset accessors at the end. The functions keep no state between calls; number texts go
 * through to_chars and from_chars, so the locale has no effect on digits or decimal point.
 */
#include "decode/DecodePanelTables.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <limits>

namespace Tessaryn {

namespace {

struct ProtocolName {
    int id;
    const wchar_t* name;
    const wchar_t* prefix;
};

// The name is matched and shown as a combo text, while the prefix goes before the channel letter
// in captions. The two can differ beyond the dash, as for id 14.
constexpr ProtocolName kNames[] = {
    {1, L"Can-High", L"Can High - "}, {2, L"Can-Low", L"Can Low - "},    {3, L"Lin", L"Lin - "},
    {4, L"FlexRay", L"FlexRay - "},   {5, L"RS232/UART", L"RS232/UART - "}, {6, L"SPI", L"SPI - "},
    {7, L"I2S", L"I2S - "},           {8, L"I2C", L"I2C - "},          {9, L"1-Wire", L"1-Wire - "},
    {10, L"SD_SPI", L"SD_SPI - "},    {11, L"ARINC429", L"ARINC429 - "}, {12, L"USB", L"USB - "},
    {13, L"DMX512", L"DMX512 - "},    {14, L"Digital Command Control", L"DCC - "},
};

// The protocol combos keep the ten items none, CAN high ... I2C, USB; the protocols with a
// decoder but no such item follow. SD_SPI has no decoder and no item.
constexpr int kItemProtocols[kProtocolItemCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 9, 11, 13, 14};

// Four adjacent 4-byte fields in the order source, first threshold, second threshold's switch,
// second threshold: Line(168) gives 168, 172, 176 and 180.
constexpr PanelLineFields Line(int source) { return {source, source + 4, source + 8, source + 12}; }

std::wstring Chars(const char* begin, const char* end) { return std::wstring(begin, end); }

// The buffer is large enough because callers pass widened floats: at most 39 digits before the
// point, plus sign, point and a few decimals. A much larger double would not fit.
std::wstring FormatFixed(double value, int precision)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    return Chars(buf, r.ptr);
}

std::wstring FormatScientific(double value, int precision)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision);
    return Chars(buf, r.ptr);
}

// The leading part of the text that may be a number, as narrow characters, white space and a
// plus sign skipped.
std::string LeadingNumber(const std::wstring& text)
{
    // from_chars accepts neither leading white space nor a plus sign, so both are dropped here.
    // Copying ends at the next white space or non-ASCII character: " +12.5 V" gives "12.5".
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    if (i < text.size() && text[i] == L'+')
        ++i;
    std::string out;
    for (; i < text.size() && text[i] < 0x80 && !std::iswspace(text[i]); ++i)
        out.push_back(char(text[i]));
    return out;
}

}  // namespace

int ProtocolIdFromName(const std::wstring& text)
{
    if (text == L"None Slected")
        return 0;
    for (const ProtocolName& n : kNames)
        if (text == n.name)
            return n.id;
    return 0;
}

// Each part is left out when its argument is unknown: channel 2 with id 8 gives "I2C - C", an
// unknown id gives just the letter, and a channel outside 0-3 gives just the prefix.
std::wstring ProtocolCaption(int channel, int protocolId)
{
    std::wstring caption;
    for (const ProtocolName& n : kNames)
        if (n.id == protocolId)
            caption = n.prefix;
    if (channel >= 0 && channel <= 3)
        caption += wchar_t(L'A' + channel);
    return caption;
}

// Items and ids part ways from item 9 on: item 9 is id 12 and item 10 is id 9. An item outside the
// list gives -1, which differs from id 0, the "none" item.
int ProtocolOfItem(int item) { return item >= 0 && item < kProtocolItemCount ? kItemProtocols[item] : -1; }

int ProtocolItemIndex(int protocolId)
{
    for (int i = 0; i < kProtocolItemCount; ++i)
        if (kItemProtocols[i] == protocolId)
            return i;
    return -1;
}

// Searches the names, not the items, so id 10 has a text although ProtocolItemIndex gives -1 for
// it. Id 0 and unknown ids give an empty string.
std::wstring ProtocolItemText(int protocolId)
{
    for (const ProtocolName& n : kNames)
        if (n.id == protocolId)
            return n.name;
    return {};
}

// The tables are indexed by the code less their first code, so entries must stay in code order:
// code 12 reads volts[4], -1.0, and code 36 reads amperes[0], -0.5. Codes in neither table, other
// than 1, fall back to -5000.
float RangeFullScaleLimit(int rangeCode)
{
    static constexpr float volts[] = {-0.05f, -0.1f, -0.2f, -0.5f,  -1.0f,   -2.0f,   -4.0f,    -5.0f,   -10.0f,
                                      -20.0f, -40.0f, -50.0f, -100.0f, -200.0f, -400.0f, -500.0f, -1000.0f,
                                      -2000.0f, -5000.0f, -10000.0f, -20000.0f, -50000.0f, -100000.0f,
                                      -200000.0f, -500000.0f, -1000000.0f};  // codes 8-33
    static constexpr float amperes[] = {-0.5f,  -1.0f,   -2.0f,   -5.0f,   -10.0f,  -20.0f,
                                        -50.0f, -100.0f, -200.0f, -500.0f, -1000.0f};  // codes 36-46
    if (rangeCode == 1)
        return -10000.0f;
    if (rangeCode >= 8 && rangeCode <= 33)
        return volts[rangeCode - 8];
    if (rangeCode >= 36 && rangeCode <= 46)
        return amperes[rangeCode - 36];
    return -5000.0f;
}

PanelFields PanelFieldsOf(int protocolId)
{
    // Every offset starts at -1, which the accessors ignore, so rows a protocol lacks stay
    // harmless.
    PanelFields f;
    switch (protocolId) {
    case 1: case 2: case 3: case 4: case 5: {
        static constexpr int sources[] = {8, 32, 56, 92, 120};
        const int s = sources[protocolId - 1];
        f.bitRate = s + 4;
        // The bit rate lies between the source and the thresholds, so Line does not fit here. For
        // id 1 the source is at 8, the bit rate at 12 and the threshold fields at 16, 20 and 24.
        f.rows[1] = {s, s + 8, s + 12, s + 16};
        break;
    }
    case 6:
    case 10: {
        const int base = protocolId == 6 ? 168 : 352;
        f.rows[0] = Line(base);
        f.rows[1] = Line(base + 16);
        // The select row's switch sits right after its source and pushes the thresholds on by four
        // bytes: for SPI the source is at 200, the switch at 204 and the thresholds start at 208.
        f.rows[2] = {base + 32, base + 40, base + 44, base + 48};
        f.selectLineEnabled = base + 36;
        break;
    }
    case 7:
        f.rows = {Line(236), Line(252), Line(268)};
        break;
    case 8:
        f.rows[0] = Line(292);
        f.rows[1] = Line(308);
        break;
    case 9: f.rows[0] = Line(332); break;
    case 11: f.rows[0] = Line(420); break;
    case 12:
        f.bitRate = 444;
        f.rows[1] = Line(448);
        f.rows[2] = Line(464);
        break;
    case 13:
        f.bitRate = 484;
        f.rows[1] = Line(488);
        break;
    case 14: f.rows[0] = Line(512); break;
    default: break;
    }
    return f;
}

PanelLayout PanelLayoutOf(int protocolId)
{
    // A row set to true here needs offsets in the same row of PanelFieldsOf; change both together,
    // or a shown row would read zeros and lose its edits.
    PanelLayout l;
    switch (protocolId) {
    case 1: case 2: case 3: case 4: case 5: case 13:
        l.bitRateRow = true;
        l.rows = {false, true, false};
        break;
    case 6:
    case 10:
    case 7:
        l.rows = {true, true, true};
        l.rowLabels = {L"I/O(V)", L"CLK(V)", L"SEL(V)"};
        l.selectCheck = protocolId != 7;
        break;
    case 8:
        l.rows = {true, true, false};
        l.rowLabels = {nullptr, L"CLK(V)", nullptr};
        break;
    case 9: case 11: case 14:
        l.rows = {true, false, false};
        break;
    case 12:
        l.bitRateRow = true;
        l.rows = {false, true, true};
        l.rowLabels = {nullptr, L"A(V)", L"B(V)"};
        break;
    default: break;
    }
    return l;
}

bool IsClampedProtocol(int protocolId)
{
    return protocolId == 9 || protocolId == 10 || protocolId == 11 || protocolId == 13 || protocolId == 14;
}

void ClampPanelThresholds(DecodeChannelConfig& config, int channel, int protocolId,
                          const std::array<int, 4>& rangeCodes)
{
    if (!IsClampedProtocol(protocolId))
        return;
    const PanelFields fields = PanelFieldsOf(protocolId);
    const PanelLayout layout = PanelLayoutOf(protocolId);
    for (int row = 0; row < 3; ++row) {
        if (!layout.rows[std::size_t(row)])
            continue;
        const PanelLineFields& f = fields.rows[std::size_t(row)];
        // SD_SPI's clock and select rows follow their own source's range; a source outside
        // A-D has none.
        int rangeChannel = channel;
        if (protocolId == SERIAL_PROTOCOL_SD_SPI && row > 0)
            rangeChannel = ConfigInt(config, f.source);
        // A source outside A-D becomes code 0, which the next line turns into a limit of 5000.
        const int code = rangeChannel >= 0 && rangeChannel <= 3 ? rangeCodes[std::size_t(rangeChannel)] : 0;
        // The table holds negative full-scale values, so the magnitude is taken: code 12 gives a
        // limit of 1.0, and a second threshold of -3.0 then becomes -1.0.
        const float limit = std::fabs(code >= 1 && code <= 46 ? RangeFullScaleLimit(code) : -5000.0f);
        if (ConfigFloat(config, f.threshold1) > limit)
            SetConfigFloat(config, f.threshold1, limit);
        const float t2 = ConfigFloat(config, f.threshold2);
        if (std::fabs(t2) > limit)
            SetConfigFloat(config, f.threshold2, std::copysign(limit, t2));
    }
}

std::wstring FormatThreshold(float value)
{
    // The comparison is made in double. The float 0.001 widens to slightly more than 0.001 and so
    // prints as "0.001", while 0.0005 prints as "5.000e-04".
    const double v = value;
    const double a = std::fabs(v);
    if (v == 0.0 || (a > 0.001 && a <= 10000.0))
        return FormatFixed(v, 3);
    return FormatScientific(v, 3);
}

std::wstring FormatClampedThreshold(float value)
{
    // Decimals shrink as the magnitude grows: 2.5 gives "2.500000", 2500 gives "2500.000" and
    // 250000 gives "250000.0".
    const double v = value;
    const double a = std::fabs(v);
    if (a < 1000.0)
        return FormatFixed(v, 6);
    if (a < 100000.0)
        return FormatFixed(v, 3);
    return FormatFixed(v, 1);
}

std::wstring FormatInteger(int64_t value)
{
    // The longest int64 text, the minimum value with its sign, takes 20 characters.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return Chars(buf, r.ptr);
}

std::optional<int32_t> ParseBitRate(const std::wstring& text)
{
    const std::string s = LeadingNumber(text);
    // Parsed in 64 bits so that 2147483648 is read whole and then refused by the int32 limit;
    // longer numbers fail in from_chars itself. Reading stops at the first non-digit, so "9600bd"
    // gives 9600.
    int64_t value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (r.ec != std::errc() || value <= 0 || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(value);
}

float ParseThreshold(const std::wstring& text)
{
    const std::string s = LeadingNumber(text);
    float value = 0.0f;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number outside the float range, such as "1e60", also gives 0.
    return r.ec == std::errc() ? value : 0.0f;
}

namespace {

template <class T>
T Read(const DecodeChannelConfig& config, int offset)
{
    T value{};
    // The sign test must come first: -1 cast to size_t plus 4 wraps round to 3 and would pass the
    // size test. A field that does not lie wholly inside the record reads as zero.
    if (offset >= 0 && std::size_t(offset) + sizeof(T) <= sizeof(DecodeChannelConfig))
        std::memcpy(&value, reinterpret_cast<const unsigned char*>(&config) + offset, sizeof(T));
    return value;
}

template <class T>
void Write(DecodeChannelConfig& config, int offset, T value)
{
    // Writes outside the record are dropped, so an absent field (-1) needs no check by the caller.
    // memcpy puts no alignment demand on the offset.
    if (offset >= 0 && std::size_t(offset) + sizeof(T) <= sizeof(DecodeChannelConfig))
        std::memcpy(reinterpret_cast<unsigned char*>(&config) + offset, &value, sizeof(T));
}

}  // namespace

// The accessor chosen fixes how many bytes are touched and how they are read, four for int and
// float and one for byte; nothing checks that it suits the field at that offset.
int32_t ConfigInt(const DecodeChannelConfig& config, int offset) { return Read<int32_t>(config, offset); }
void SetConfigInt(DecodeChannelConfig& config, int offset, int32_t value) { Write(config, offset, value); }
float ConfigFloat(const DecodeChannelConfig& config, int offset) { return Read<float>(config, offset); }
void SetConfigFloat(DecodeChannelConfig& config, int offset, float value) { Write(config, offset, value); }
uint8_t ConfigByte(const DecodeChannelConfig& config, int offset) { return Read<uint8_t>(config, offset); }
void SetConfigByte(DecodeChannelConfig& config, int offset, uint8_t value) { Write(config, offset, value); }

}  // namespace Tessaryn
