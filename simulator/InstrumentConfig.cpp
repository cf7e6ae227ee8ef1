/*
 * Reads a settings file into an InstrumentConfig, keeping the lines that can be used and gathering
 * a problem for those that cannot. ReadSettingsText fetches the text, and ParseInstrumentSettings
 * walks its lines and hands each key to the handler of its section. Checks that depend on several
 * lines run once the whole text is read. ReadSimulatorSettings chains these steps and adds a
 * comparison of channels that share a bus. Text from the file goes through Shown before it enters
 * a message built for display.
 */
#include "simulator/InstrumentConfig.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tessaryn::Simulator {

namespace {

// What a key's value may be; the numbers are also said in the message for a value outside.
constexpr double kMaxVolts = 1e6;       // 100 V full scale behind a x10000 probe
constexpr double kMaxFrequency = 1e8;   // Hz
constexpr double kMaxBitRate = 40e6;    // two samples a bit at the fastest clock
// The widest address the Address key takes. An I2C channel is held to the smaller limit below
// after the whole text is read, when its signal kind is known.
constexpr long long kMaxAddress = 0x7FF; // a CAN identifier
constexpr long long kMaxI2cAddress = 0x7F;
constexpr long long kMaxGapBits = 100000;
// Limits Payload in bytes and Text in characters, where a character means one byte of the file.
constexpr size_t kMaxPayload = 1024;
constexpr size_t kMaxCanPayload = 8;
constexpr size_t kMaxListLength = 1024; // values of a per-period list
constexpr double kMaxProbe = 10000.0;
constexpr double kMaxFailureSeconds = 86400.0;
// Stays below 2147483647, as ApplyFailureKey narrows the parsed count to int.
constexpr long long kMaxTransferCount = 1000000000;
// No settings file needs more; a larger one (or a device such as /dev/zero) is not read.
constexpr long long kMaxSettingsBytes = 1 << 20;
// The problems said one by one, and how much of a line and of a reason is shown.
constexpr size_t kMaxProblemsShown = 20;
constexpr size_t kMaxLineShown = 80;
constexpr size_t kMaxReasonShown = 160;

// The result points into the caller's text and lives no longer than it. A carriage return counts
// as space, so lines ending in CR LF need no other care. The casts are needed because isspace is
// undefined for negative char values.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Sections, keys and word values are compared in this form, which makes them case-insensitive.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whole numbers are written out in full, so a limit reads 1000000 and not 1e+06. The 1e15 bound
// keeps the cast within long long; other values get the shortest text that reads back the same.
std::string Number(double v)
{
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        return std::to_string(static_cast<long long>(v));
    }
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

// A key's value that cannot be used: why (empty: it was taken).
using Verdict = std::string;

Verdict RangeText(double low, double high)
{
    return "out of range (" + Number(low) + " to " + Number(high) + ")";
}

// A decimal number, locale-free; an optional leading '+'.
bool ParseDouble(std::string_view text, double& out)
{
    if (!text.empty() && text.front() == '+') {
        // from_chars does not take a leading plus, so it is removed here. Without the next check
        // "+-5" would then pass as -5.
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return false;
    }
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Trailing text such as the V in "5V" leaves end short of the text and is refused. from_chars
    // also reads "inf" and "nan", which isfinite keeps out.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A whole number, decimal or hexadecimal with 0x.
bool ParseInteger(std::string_view text, long long& out)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        // The sign is taken off first so that "-0x10" works too. A second sign is refused, because
        // from_chars accepts none for an unsigned type.
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short for this branch; it is read as decimal, stops at the x and is
    // refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    unsigned long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // Holding the magnitude to the largest long long makes the cast and the negation below free of
    // overflow. The price is that the most negative long long is refused.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > 0x7FFFFFFFFFFFFFFFull) return false;
    out = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    return true;
}

Verdict Real(std::string_view text, double low, double high, double& out)
{
    double v = 0.0;
    if (!ParseDouble(text, v)) return "not a number";
    // Both ends are allowed. The caller's variable is written only after this check, so a refused
    // value leaves it as it was.
    if (v < low || v > high) return RangeText(low, high);
    out = v;
    return {};
}

Verdict Whole(std::string_view text, long long low, long long high, long long& out)
{
    long long v = 0;
    if (!ParseInteger(text, v)) return "not a whole number";
    if (v < low || v > high) return RangeText(static_cast<double>(low), static_cast<double>(high));
    out = v;
    return {};
}

// One number, or a list of them separated by spaces (a value for each period in turn).
Verdict RealList(std::string_view text, double low, double high, std::vector<double>& out)
{
    std::vector<double> values;
    std::istringstream in{std::string(text)};
    std::string item;
    while (in >> item) {
        double v = 0.0;
        if (const Verdict bad = Real(item, low, high, v); !bad.empty()) {
            // The item is named only when it is one of several: "5 x" gives "x": not a number,
            // while a lone x gives just the reason, as the line is shown anyway.
            return item.size() == text.size() ? bad : "\"" + item + "\": " + bad;
        }
        values.push_back(v);
    }
    if (values.size() > kMaxListLength) return "more than " + std::to_string(kMaxListLength) + " values";
    // The list is handed over only when every item passed. A text without items gives an empty
    // list and no complaint, so callers that need a value must check for it.
    out = std::move(values);
    return {};
}

// Bytes must be separated by spaces, with or without 0x: "0x48 65" gives two bytes, while "4865"
// is one item above 0xFF and is refused. One bad item refuses the whole list and leaves the old
// bytes in place.
Verdict HexBytes(std::string_view text, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> bytes;
    std::istringstream in{std::string(text)};
    std::string item;
    while (in >> item) {
        unsigned v = 0;
        std::string_view sv = item;
        if (sv.size() > 2 && sv[0] == '0' && (sv[1] == 'x' || sv[1] == 'X')) sv.remove_prefix(2);
        auto [end, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), v, 16);
        if (ec != std::errc() || end != sv.data() + sv.size() || v > 0xFF) return "\"" + item + "\" is not a hex byte";
        bytes.push_back(static_cast<uint8_t>(v));
    }
    if (bytes.size() > kMaxPayload) return "more than " + std::to_string(kMaxPayload) + " bytes";
    out = std::move(bytes);
    return {};
}

// Fixed-width hexadecimal digits.
bool HexDigits(std::string_view text, size_t digits, unsigned& out)
{
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // The width must match exactly, so leading zeros have to be written. A 0x prefix is refused,
    // because from_chars stops at the x.
    if (text.size() != digits || ec != std::errc() || end != text.data() + text.size()) return false;
    out = v;
    return true;
}

// The result of a key: taken, or why not; unknown keys are told apart.
struct KeyResult {
    // The defaults mean "known and taken", which is why the handlers return {} for success. A key
    // the section does not have returns {false, {}}.
    bool known = true;
    Verdict bad;
};

KeyResult ApplyInstrumentKey(InstrumentConfig& c, const std::string& key, std::string_view value)
{
    if (key == "pacing") {
        const std::string v = Lower(value);
        if (v == "wallclock") c.pacing = Pacing::WallClock;
        else if (v == "free") c.pacing = Pacing::FreeRunning;
        else return {true, "not \"wallclock\" or \"free\""};
        return {};
    }
    if (key == "firmwareversion") {
        unsigned v = 0;
        if (!HexDigits(value, 8, v)) return {true, "not eight hex digits"};
        // Stores the number lowest byte first: "01020304" becomes the bytes 04, 03, 02, 01.
        for (int i = 0; i < 4; ++i) {
            c.firmwareVersion[static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i)); // text is byte 111 first
        }
        return {};
    }
    if (key == "hardwareid") {
        unsigned v = 0;
        if (!HexDigits(value, 4, v)) return {true, "not four hex digits"};
        c.hardwareId = static_cast<uint16_t>(v);
        return {};
    }
    if (key == "devicename") {
        c.deviceName = std::string(value);
        return {};
    }
    if (key == "seed") {
        long long v = 0;
        // The upper limit is the largest long long, since ParseInteger returns a signed number.
        if (const Verdict bad = Whole(value, 0, 0x7FFFFFFFFFFFFFFFll, v); !bad.empty()) return {true, bad};
        // Writes the seed of every channel, including one that set its own earlier;
        // ParseInstrumentSettings puts those back at the end.
        for (auto& ch : c.channels) ch.signal.seed = static_cast<uint64_t>(v);
        return {};
    }
    return {false, {}};
}

KeyResult ApplyFailureKey(FailureSetup& f, const std::string& key, std::string_view value)
{
    double d = 0.0;
    long long n = 0;
    if (key == "stopansweringafter" || key == "unplugafter") {
        // Real bounds the seconds to 0 through 86400, which is one day; fractions are allowed.
        if (const Verdict bad = Real(value, 0.0, kMaxFailureSeconds, d); !bad.empty()) return {true, bad};
        (key == "unplugafter" ? f.unplugAfter : f.stopAnsweringAfter) = d;
        return {};
    }
    if (key == "failtransfers" || key == "failskip") {
        if (const Verdict bad = Whole(value, 0, kMaxTransferCount, n); !bad.empty()) return {true, bad};
        (key == "failtransfers" ? f.failTransfers : f.failSkip) = static_cast<int>(n);
        return {};
    }
    if (key == "failendpoint") {
        // The value is compared as a number, so 134 is as good as 0x86. The accepted values fit
        // the uint8_t they are cast to.
        if (!ParseInteger(value, n) || (n != 0 && n != 0x02 && n != 0x84 && n != 0x86)) {
            return {true, "not 0 (any), 0x02, 0x84 or 0x86"};
        }
        f.failEndpoint = static_cast<uint8_t>(n);
        return {};
    }
    if (key == "failmode") {
        const std::string v = Lower(value);
        if (v == "error") f.failMode = TransferFailure::Error;
        else if (v == "timeout") f.failMode = TransferFailure::Timeout;
        else return {true, "not \"error\" or \"timeout\""};
        return {};
    }
    if (key == "stuck") {
        if (!ParseInteger(value, n) || (n != 0 && n != 1)) return {true, "not 0 or 1"};
        f.stuck = n == 1;
        return {};
    }
    return {false, {}};
}

// Keys may come in any order, so nothing here looks at the channel's signal kind. Limits that
// depend on it are left to the end of ParseInstrumentSettings.
KeyResult ApplyChannelKey(ChannelSetup& ch, const std::string& key, std::string_view value)
{
    SignalSpec& s = ch.signal;
    long long n = 0;
    if (key == "signal") {
        if (!ParseSignalKind(Lower(value), s.kind)) return {true, "not a signal kind"};
        return {};
    }
    // Payload and Text fill the same bytes, so the later usable line of the two wins.
    if (key == "payload") return {true, HexBytes(value, s.payload)};
    if (key == "text") {
        // Quotes around the whole text keep its leading and trailing spaces.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Counted after the quotes are gone. Two quotes with nothing between them give an empty
        // payload, while a single quote is kept as an ordinary character.
        if (value.size() > kMaxPayload) return {true, "more than " + std::to_string(kMaxPayload) + " characters"};
        s.payload.assign(value.begin(), value.end());
        return {};
    }
    if (key == "seed") {
        Verdict bad = Whole(value, 0, 0x7FFFFFFFFFFFFFFFll, n);
        if (bad.empty()) s.seed = static_cast<uint64_t>(n);
        return {true, bad};
    }
    if (key == "address") {
        Verdict bad = Whole(value, 0, kMaxAddress, n);
        if (bad.empty()) s.address = static_cast<int>(n);
        return {true, bad};
    }
    if (key == "gapbits") {
        Verdict bad = Whole(value, 1, kMaxGapBits, n);
        if (bad.empty()) s.gapBits = static_cast<int>(n);
        return {true, bad};
    }
    if (key == "amplitude" || key == "duty") {
        const bool amplitude = key == "amplitude";
        std::vector<double> list;
        Verdict bad = RealList(value, 0.0, amplitude ? kMaxVolts : 1.0, list);
        // RealList accepts a text without items, but list.front() below needs at least one.
        if (bad.empty() && list.empty()) bad = "no number";
        // The first value goes to the single field, and the list is filled only for two or more.
        // "1 2 3" sets amplitude 1 and amplitudes 1, 2, 3; a later "5" sets amplitude 5 and
        // empties the list again.
        if (bad.empty()) {
            (amplitude ? s.amplitude : s.duty) = list.front();
            (amplitude ? s.amplitudes : s.duties) = list.size() > 1 ? list : std::vector<double>{};
        }
        return {true, bad};
    }
    // The plain number keys differ only in target and range, so a new one needs just a row here.
    // Names must be in lower case, because the key has already been lowered.
    struct Field {
        const char* name;
        double* target;
        double low, high;
        bool aboveLow; // the low end itself is refused
    } fields[] = {
        {"offset", &s.offset, -kMaxVolts, kMaxVolts, false},
        {"frequency", &s.frequency, 0.0, kMaxFrequency, true},
        {"phase", &s.phaseDegrees, -360.0, 360.0, false},
        {"noise", &s.noise, 0.0, kMaxVolts, false},
        {"bitrate", &s.bitRate, 1.0, kMaxBitRate, false},
        {"low", &s.lowLevel, -kMaxVolts, kMaxVolts, false},
        {"high", &s.highLevel, -kMaxVolts, kMaxVolts, false},
        {"probe", &ch.probeFactor, 0.0, kMaxProbe, true},
    };
    for (const Field& f : fields) {
        if (key != f.name) continue;
        double d = 0.0;
        if (!ParseDouble(value, d)) return {true, "not a number"};
        // Frequency and probe refuse their low end, so 0 is out of range for them, while an offset
        // of exactly -1000000 is taken.
        if (d < f.low || d > f.high || (f.aboveLow && d == f.low)) {
            return {true, f.aboveLow ? "out of range (above " + Number(f.low) + ", at most " + Number(f.high) + ")"
                                     : RangeText(f.low, f.high)};
        }
        *f.target = d;
        return {};
    }
    return {false, {}};
}

// The three bus tests share one signature so that BusDisagreements can loop over their addresses.
bool IsI2c(SignalKind kind) { return kind == SignalKind::I2cScl || kind == SignalKind::I2cSda; }
bool IsCan(SignalKind kind) { return kind == SignalKind::CanHigh || kind == SignalKind::CanLow; }
bool IsSpi(SignalKind kind)
{
    return kind == SignalKind::SpiClock || kind == SignalKind::SpiData || kind == SignalKind::SpiSelect;
}

// The length of the UTF-8 sequence that starts `text` and its code point; 0 when it is not one.
size_t Utf8Sequence(std::string_view text, char32_t& point)
{
    // Reads the first byte without a check, so the text must not be empty. The cast keeps bytes
    // from 0x80 up from turning negative.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(0);
    size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // The lead byte gives the length and the first bits of the code point. 0xC0 and 0xC1 are left
    // out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, point = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        // Each following byte adds six bits: C3 A9 starts as 3, becomes 0xC0 after the shift, and
        // ends as 0xE9.
        point = (point << 6) | (byte(i) & 0x3Fu);
    }
    // Refuses code points written longer than needed, such as E0 80 80 for zero, along with
    // surrogates and values past the Unicode range.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

// Writes exactly the given number of digits, padded with zeros: 0x7F with three digits is 07F.
// Higher bits that do not fit are dropped.
std::string Hex(unsigned value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = digits - 1; i >= 0; --i) out += kDigits[(value >> (4 * i)) & 0xFu];
    return out;
}

// Text of the file as it may go to a terminal: control characters (C0, DEL, C1) written as
// \xNN or \uNNNN and bytes that are no UTF-8 as \xNN, so that nothing in the file drives the
// terminal; at most `limit` characters, then "...".
std::string Shown(std::string_view text, size_t limit)
{
    std::string out;
    size_t shown = 0;
    while (!text.empty()) {
        char32_t point = 0;
        const size_t length = Utf8Sequence(text, point);
        std::string piece;
        if (length == 0) {
            piece = "\\x" + Hex(static_cast<unsigned char>(text.front()), 2);
        } else if (point < 0x20 || point == 0x7F) {
            piece = "\\x" + Hex(point, 2);
        } else if (point >= 0x80 && point <= 0x9F) {
            piece = "\\u" + Hex(point, 4);
        } else {
            piece = std::string(text.substr(0, length));
        }
        // A multi-byte character passed through unchanged counts as one, while an escape counts
        // every character it prints, so the byte 0x1B counts as four.
        const size_t width = length > 1 && piece.size() == length ? 1 : piece.size();
        // Checked before adding, so an escape or a character is never cut in half. The three dots
        // come on top of the limit, and npos as the limit means no shortening.
        if (shown + width > limit) {
            out += "...";
            break;
        }
        out += piece;
        shown += width;
        // A byte that starts no valid sequence has length 0; stepping over one byte keeps the loop
        // moving.
        text.remove_prefix(std::max<size_t>(length, 1));
    }
    return out;
}

std::string ChannelName(size_t channel)
{
    return std::string("Channel") + static_cast<char>('A' + channel);
}

// Lines of one bus whose settings do not let them line up, one sentence each. The lines of a
// bus are the channels of its kinds; each is compared with the first of them. What a line's
// timing depends on: SPI and I2C lines the bit rate, the gap and the number of bytes sent;
// the two CAN lines carry the same frame, so also its identifier and bytes.
std::vector<std::string> BusDisagreements(const InstrumentConfig& config)
{
    std::vector<std::string> said;
    // Going through the buses one by one resets first for each, so lines are compared only within
    // their own bus.
    for (const auto bus : {&IsSpi, &IsI2c, &IsCan}) {
        const bool can = bus == &IsCan;
        std::optional<size_t> first;
        for (size_t c = 0; c < config.channels.size(); ++c) {
            const SignalSpec& s = config.channels[c].signal;
            if (!bus(s.kind)) continue;
            if (!first) {
                first = c;
                continue;
            }
            // Comparing with the first line alone gives three SPI lines at most two sentences, not
            // one for each pair.
            const SignalSpec& f = config.channels[*first].signal;
            std::vector<std::string> differ;
            if (s.bitRate != f.bitRate) differ.push_back("BitRate (" + Number(f.bitRate) + " and " + Number(s.bitRate) + ")");
            if (s.gapBits != f.gapBits) {
                differ.push_back("GapBits (" + std::to_string(f.gapBits) + " and " + std::to_string(s.gapBits) + ")");
            }
            if (can && s.address != f.address) {
                differ.push_back("Address (0x" + Hex(static_cast<unsigned>(f.address), 3) + " and 0x" +
                                 Hex(static_cast<unsigned>(s.address), 3) + ")");
            }
            // For CAN the bytes themselves must match. For SPI and I2C only their number counts,
            // so a clock and a data line may hold different bytes of equal length.
            if (can ? s.payload != f.payload : s.payload.size() != f.payload.size()) {
                differ.push_back(can ? std::string("Payload")
                                     : "the number of bytes of Payload or Text (" + std::to_string(f.payload.size()) +
                                           " and " + std::to_string(s.payload.size()) + ")");
            }
            if (differ.empty()) continue;
            std::string text = ChannelName(*first) + " (" + SignalKindName(f.kind) + ") and " + ChannelName(c) + " (" +
                               SignalKindName(s.kind) + "), lines of one bus, differ in ";
            for (size_t i = 0; i < differ.size(); ++i) {
                // Joins the parts as in a sentence: one alone, "a and b", or "a, b and c".
                text += (i == 0 ? "" : i + 1 == differ.size() ? " and " : ", ") + differ[i];
            }
            said.push_back(text + ": they do not line up; give the lines of a bus the same values");
        }
    }
    return said;
}

std::string SectionName(std::string_view section)
{
    return "[" + std::string(section) + "]";
}

} // namespace

// Fields not set here keep the defaults of InstrumentConfig and SignalSpec, so changing those
// defaults changes the demo too.
InstrumentConfig InstrumentConfig::Demo()
{
    InstrumentConfig c;
    c.pacing = Pacing::WallClock;
    c.channels[0].signal = SignalSpec{};
    c.channels[0].signal.noise = 0.005;
    c.channels[1].signal.kind = SignalKind::Square;
    c.channels[1].signal.amplitude = 2.0;
    c.channels[1].signal.frequency = 500.0;
    c.channels[2].signal.kind = SignalKind::Uart;
    c.channels[2].signal.payload = {'H', 'e', 'l', 'l', 'o'};
    c.channels[3].signal.kind = SignalKind::Triangle;
    c.channels[3].signal.amplitude = 0.5;
    c.channels[3].signal.frequency = 2000.0;
    c.channels[3].signal.noise = 0.01;
    return c;
}

std::string SettingsProblemsText(const std::vector<SettingsProblem>& problems, const std::string& file)
{
    std::string out;
    const std::string where = file.empty() ? std::string("line ") : Shown(file, std::string::npos) + ":";
    for (size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i) {
        const SettingsProblem& p = problems[i];
        if (!out.empty()) out += '\n';
        out += where + std::to_string(p.line) + ": " + Shown(p.text, kMaxLineShown) + ": " + Shown(p.reason, kMaxReasonShown);
    }
    // With 25 problems, 20 are written out and the last line says "and 5 more".
    if (problems.size() > kMaxProblemsShown) {
        out += "\nand " + std::to_string(problems.size() - kMaxProblemsShown) + " more";
    }
    return out;
}

// Changes config in place and keeps the good lines even when problems are returned, so a caller
// that wants all or nothing must pass a copy. When a key is repeated, the last usable line wins.
std::vector<SettingsProblem> ParseInstrumentSettings(std::string_view text, InstrumentConfig& config)
{
    std::vector<SettingsProblem> problems;
    // The checks after the loop go back to these values. That is what the caller passed in, not an
    // earlier valid line of the same text.
    const InstrumentConfig before = config;
    // Where each channel's keys that depend on its signal kind were set.
    std::array<int, 4> addressLine{}, payloadLine{};
    // Lines are numbered from 1, so a 0 in the line arrays means that no usable line set the key.
    std::array<std::string, 4> addressText, payloadText;
    // A channel's own Seed comes before the instrument's, wherever either stands.
    std::array<std::optional<uint64_t>, 4> ownSeed;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3); // a UTF-8 byte-order mark
    std::string section;     // lower case; empty before the first section
    bool sectionKnown = false;
    std::string sectionShown; // as written
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        const std::string_view line = Trim(text.substr(0, eol));
        // A last line without a newline is still handled: find gives npos, substr takes the rest,
        // and the empty view ends the loop.
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        ++lineNumber;
        // A comment must start its line. In "Seed=5 ; note" the note is part of the value, and the
        // line is refused as not a whole number.
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        const auto problem = [&](std::string reason) {
            problems.push_back({lineNumber, std::string(line), std::move(reason)});
        };
        if (line.front() == '[') {
            // Drops the opening bracket, and the closing one only if it is there, so "[ChannelA]"
            // and "[ChannelA" both show as ChannelA in messages.
            sectionShown = std::string(Trim(line.substr(1, line.size() - (line.back() == ']' ? 2 : 1))));
            section = Lower(sectionShown);
            // The length test comes before section[7] is read, and exactly one letter from a to d
            // may follow "channel".
            sectionKnown = line.back() == ']' &&
                           (section == "instrument" || section == "failures" ||
                            (section.size() == 8 && section.rfind("channel", 0) == 0 && section[7] >= 'a' && section[7] <= 'd'));
            if (line.back() != ']') problem("a section name without its closing \"]\"");
            else if (!sectionKnown) problem("not a section of these settings ([Instrument], [ChannelA] to [ChannelD], [Failures])");
            // The marker is not empty, so keys that follow are reported as belonging to an unknown
            // section and not as standing before any section.
            if (!sectionKnown) section = "?";
            continue;
        }
        // The first equals sign splits the line, so the value may contain more of them: "Text=a=b"
        // gives the text a=b.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            problem("not a key=value line, a [section] or a comment");
            continue;
        }
        const std::string_view keyText = Trim(line.substr(0, eq));
        const std::string key = Lower(keyText);
        const std::string_view value = Trim(line.substr(eq + 1));
        if (section.empty()) {
            problem("a key before any section");
            continue;
        }
        // Each key under an unknown section gets its own problem, because none of them is used.
        if (!sectionKnown) {
            problem("in " + SectionName(sectionShown) + ", which is not a section of these settings");
            continue;
        }
        if (key.empty()) {
            problem("no key before \"=\"");
            continue;
        }
        if (value.empty()) {
            problem("no value");
            continue;
        }
        KeyResult result;
        int channel = -1;
        if (section == "instrument") {
            result = ApplyInstrumentKey(config, key, value);
        } else if (section == "failures") {
            result = ApplyFailureKey(config.failures, key, value);
        } else {
            // The last letter of the section name gives the index: "channelc" is channel 2.
            channel = section[7] - 'a';
            result = ApplyChannelKey(config.channels[static_cast<size_t>(channel)], key, value);
        }
        if (!result.known) {
            problem("\"" + std::string(keyText) + "\" is not a key of " + SectionName(sectionShown));
        } else if (!result.bad.empty()) {
            problem(result.bad);
        } else if (channel >= 0 && key == "address") {
            // Remembered so that a later complaint about an I2C address can point to the line that
            // set it.
            addressLine[static_cast<size_t>(channel)] = lineNumber;
            addressText[static_cast<size_t>(channel)] = std::string(line);
        } else if (channel >= 0 && (key == "payload" || key == "text")) {
            // Kept for the CAN length check; Payload and Text share the entry because they fill
            // the same bytes.
            payloadLine[static_cast<size_t>(channel)] = lineNumber;
            payloadText[static_cast<size_t>(channel)] = std::string(line);
        } else if (channel >= 0 && key == "seed") {
            ownSeed[static_cast<size_t>(channel)] = config.channels[static_cast<size_t>(channel)].signal.seed;
        }
    }
    // With Seed=7 under [ChannelB] and a later Seed=3 under [Instrument], all four channels hold 3
    // after the loop, and this returns channel B to 7.
    for (size_t c = 0; c < config.channels.size(); ++c) {
        if (ownSeed[c]) config.channels[c].signal.seed = *ownSeed[c];
    }
    // What a key may hold that depends on the channel's signal, known once the file is read.
    for (size_t c = 0; c < config.channels.size(); ++c) {
        SignalSpec& s = config.channels[c].signal;
        // Only an address set by this text is checked, since one already in config has no line to
        // report. On an I2C channel 0x100 passes the key's own limit but is refused here.
        if (addressLine[c] && IsI2c(s.kind) && s.address > kMaxI2cAddress) {
            problems.push_back({addressLine[c], addressText[c], "an I2C address is 0 to 0x7F"});
            s.address = before.channels[c].signal.address;
        }
        // The payload is restored whole, not cut to eight bytes.
        if (payloadLine[c] && IsCan(s.kind) && s.payload.size() > kMaxCanPayload) {
            problems.push_back({payloadLine[c], payloadText[c], "a CAN frame carries at most 8 bytes"});
            s.payload = before.channels[c].signal.payload;
        }
    }
    // The checks above add their problems at the end, so sorting puts them back in file order; the
    // stable sort keeps the order within a line.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const SettingsProblem& a, const SettingsProblem& b) { return a.line < b.line; });
    return problems;
}

// False means at least one line was not used, yet config holds the others. On success the error
// text is set to empty.
bool ParseInstrumentConfig(std::string_view text, InstrumentConfig& config, std::string* error)
{
    const std::vector<SettingsProblem> problems = ParseInstrumentSettings(text, config);
    if (error) *error = SettingsProblemsText(problems, {});
    return problems.empty();
}

bool LoadInstrumentConfig(const std::filesystem::path& path, InstrumentConfig& config, std::string* error)
{
    std::string text;
    // If the text cannot be read, config is left untouched and error holds the reason without the
    // file name.
    if (!ReadSettingsText(path, text, error)) return false;
    return ParseInstrumentConfig(text, config, error);
}

// Writes text only on success. The reasons are worded to follow a file name, as in "is a folder,
// not a settings file", so the caller puts the name in front.
bool ReadSettingsText(const std::filesystem::path& path, std::string& text, std::string* error)
{
    const auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // What stands there is looked at before it is opened, and opened without waiting, so that
    // a pipe nobody writes or a device never holds up the start.
    const auto notRegular = [](mode_t mode) -> std::string {
        if (S_ISDIR(mode)) return "is a folder, not a settings file";
        if (S_ISFIFO(mode)) return "is a pipe (FIFO), not a settings file";
        if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a settings file";
        if (S_ISSOCK(mode)) return "is a socket, not a settings file";
        return S_ISREG(mode) ? std::string() : "is not a regular file";
    };
    const auto tooLarge = [](long long size) {
        return "is " + std::to_string(size) + " bytes long, larger than any settings file (at most " +
               std::to_string(kMaxSettingsBytes) + ")";
    };
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &status) != 0) return fail("cannot be read");
    if (std::string why = notRegular(status.st_mode); !why.empty()) return fail(why);
    if (status.st_size > kMaxSettingsBytes) return fail(tooLarge(status.st_size));
    // O_NONBLOCK lets the open of a pipe without a writer return at once. O_NOCTTY stops a
    // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail("cannot be read");
    std::string content;
    std::string why;
    // The path may have come to name something else between stat and open, so the opened
    // descriptor is examined again. From here on failures only set why, so that every path reaches
    // the close.
    if (::fstat(fd, &status) != 0) {
        why = "cannot be read";
    } else if (why = notRegular(status.st_mode); why.empty()) {
        // Up to one byte past the limit, so that a file grown since it was looked at shows.
        content.resize(static_cast<size_t>(kMaxSettingsBytes) + 1);
        size_t filled = 0;
        while (filled < content.size()) {
            const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
            // A read broken off by a signal has moved nothing and is simply tried again.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                why = "cannot be read";
                break;
            }
            // Zero bytes means the end of the file. Reads may also return less than asked, which
            // is why the loop goes on until then or until the buffer is full.
            if (got == 0) break;
            filled += static_cast<size_t>(got);
        }
        // Cuts off the unread rest of the buffer, which would otherwise reach the parser as zero
        // bytes.
        content.resize(filled);
        if (why.empty() && filled > static_cast<size_t>(kMaxSettingsBytes)) why = tooLarge(static_cast<long long>(filled));
    }
    ::close(fd);
    if (!why.empty()) return fail(why);
    text = std::move(content);
    return true;
}

// Returns settings in every case and tells of trouble through error. A filled error does not mean
// that the file was ignored: unused lines and bus warnings land there too.
SimulatorSettings ReadSimulatorSettings(const std::filesystem::path& path)
{
    SimulatorSettings settings;
    std::string text, why;
    const std::string file = Shown(path.string(), std::string::npos);
    if (!ReadSettingsText(path, text, &why)) {
        settings.error = file + ": " + why + "; the demo signals are used";
        return settings;
    }
    const std::vector<SettingsProblem> problems = ParseInstrumentSettings(text, settings.config);
    if (!problems.empty()) {
        // SettingsProblemsText escapes the name itself, so it gets the plain path and not the text
        // in file.
        settings.error = file + ": " +
                         (problems.size() == 1 ? std::string("a line is") : std::to_string(problems.size()) + " lines are") +
                         " not used, the rest is:\n" + SettingsProblemsText(problems, path.string());
    }
    // These are warnings: the channel settings stay as read. They follow any line problems on
    // lines of their own.
    for (const std::string& said : BusDisagreements(settings.config)) {
        settings.error += (settings.error.empty() ? "" : "\n") + file + ": " + said;
    }
    return settings;
}

} // namespace Tessaryn::Simulator
