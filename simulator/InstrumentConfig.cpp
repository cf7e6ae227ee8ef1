#include "simulator/InstrumentConfig.h"

#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Tessaryn::Simulator {

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool ParseDouble(std::string_view text, double& out)
{
    std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseInteger(std::string_view text, long long& out)
{
    std::string s(text);
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (s.empty() || end != s.c_str() + s.size()) return false;
    out = v;
    return true;
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> bytes;
    std::istringstream in{std::string(text)};
    std::string item;
    while (in >> item) {
        unsigned v = 0;
        std::string_view sv = item;
        if (sv.size() > 2 && sv[0] == '0' && (sv[1] == 'x' || sv[1] == 'X')) sv.remove_prefix(2);
        auto [end, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), v, 16);
        if (ec != std::errc() || end != sv.data() + sv.size() || v > 0xFF) return false;
        bytes.push_back(static_cast<uint8_t>(v));
    }
    out = std::move(bytes);
    return true;
}

bool ApplyInstrumentKey(InstrumentConfig& c, const std::string& key, std::string_view value)
{
    if (key == "pacing") {
        const std::string v = Lower(value);
        if (v == "wallclock") c.pacing = Pacing::WallClock;
        else if (v == "free") c.pacing = Pacing::FreeRunning;
        else return false;
        return true;
    }
    if (key == "firmwareversion") {
        if (value.size() != 8) return false;
        for (int i = 0; i < 4; ++i) {
            unsigned v = 0;
            auto [end, ec] = std::from_chars(value.data() + 2 * i, value.data() + 2 * i + 2, v, 16);
            if (ec != std::errc() || end != value.data() + 2 * i + 2) return false;
            c.firmwareVersion[static_cast<size_t>(3 - i)] = static_cast<uint8_t>(v); // text is byte 111 first
        }
        return true;
    }
    if (key == "hardwareid") {
        // Four hex digits: status bytes 1 and 0.
        unsigned v = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v, 16);
        if (value.size() != 4 || ec != std::errc() || end != value.data() + value.size()) return false;
        c.hardwareId = static_cast<uint16_t>(v);
        return true;
    }
    if (key == "devicename") {
        c.deviceName = std::string(value);
        return true;
    }
    if (key == "seed") {
        long long v = 0;
        if (!ParseInteger(value, v)) return false;
        for (auto& ch : c.channels) ch.signal.seed = static_cast<uint64_t>(v);
        return true;
    }
    return true;
}

bool ApplyFailureKey(FailureSetup& f, const std::string& key, std::string_view value)
{
    double d = 0.0;
    long long n = 0;
    if (key == "stopansweringafter" || key == "unplugafter") {
        if (!ParseDouble(value, d) || d < 0.0) return false;
        (key == "unplugafter" ? f.unplugAfter : f.stopAnsweringAfter) = d;
        return true;
    }
    if (key == "failtransfers" || key == "failskip") {
        if (!ParseInteger(value, n) || n < 0 || n > 1000000000) return false;
        (key == "failtransfers" ? f.failTransfers : f.failSkip) = static_cast<int>(n);
        return true;
    }
    if (key == "failendpoint") {
        if (!ParseInteger(value, n) || n < 0 || n > 0xFF) return false;
        f.failEndpoint = static_cast<uint8_t>(n);
        return true;
    }
    if (key == "failmode") {
        const std::string v = Lower(value);
        if (v == "error") f.failMode = TransferFailure::Error;
        else if (v == "timeout") f.failMode = TransferFailure::Timeout;
        else return false;
        return true;
    }
    if (key == "stuck") {
        if (!ParseInteger(value, n) || (n != 0 && n != 1)) return false;
        f.stuck = n == 1;
        return true;
    }
    return true;
}

bool ApplyChannelKey(ChannelSetup& ch, const std::string& key, std::string_view value)
{
    SignalSpec& s = ch.signal;
    double d = 0.0;
    long long n = 0;
    if (key == "signal") return ParseSignalKind(Lower(value), s.kind);
    if (key == "payload") return ParseHexBytes(value, s.payload);
    if (key == "text") {
        s.payload.assign(value.begin(), value.end());
        return true;
    }
    if (key == "seed" || key == "address" || key == "gapbits") {
        if (!ParseInteger(value, n)) return false;
        if (key == "seed") s.seed = static_cast<uint64_t>(n);
        else if (key == "address") s.address = static_cast<int>(n);
        else s.gapBits = static_cast<int>(n);
        return true;
    }
    struct Field {
        const char* name;
        double* target;
    } fields[] = {{"amplitude", &s.amplitude}, {"offset", &s.offset}, {"frequency", &s.frequency},
                  {"phase", &s.phaseDegrees}, {"duty", &s.duty},    {"noise", &s.noise},
                  {"bitrate", &s.bitRate},    {"low", &s.lowLevel}, {"high", &s.highLevel},
                  {"probe", &ch.probeFactor}};
    for (const Field& f : fields) {
        if (key == f.name) {
            if (!ParseDouble(value, d)) return false;
            *f.target = d;
            return true;
        }
    }
    return true;
}

} // namespace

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

bool ParseInstrumentConfig(std::string_view text, InstrumentConfig& config, std::string* error)
{
    bool ok = true;
    std::string section;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        ++lineNumber;
        const size_t comment = line.find_first_of(";#");
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        line = Trim(line);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const size_t eq = line.find('=');
        bool applied = eq != std::string_view::npos;
        if (applied) {
            const std::string key = Lower(Trim(line.substr(0, eq)));
            const std::string_view value = Trim(line.substr(eq + 1));
            if (section == "instrument") {
                applied = ApplyInstrumentKey(config, key, value);
            } else if (section == "failures") {
                applied = ApplyFailureKey(config.failures, key, value);
            } else if (section.size() == 8 && section.rfind("channel", 0) == 0 &&
                       section[7] >= 'a' && section[7] <= 'd') {
                applied = ApplyChannelKey(config.channels[static_cast<size_t>(section[7] - 'a')], key, value);
            }
        }
        if (!applied) {
            if (ok && error) *error = "line " + std::to_string(lineNumber) + ": " + std::string(line);
            ok = false;
        }
    }
    return ok;
}

bool LoadInstrumentConfig(const std::filesystem::path& path, InstrumentConfig& config,
                          std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "the file cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseInstrumentConfig(text.str(), config, error);
}

SimulatorSettings ReadSimulatorSettings(const std::filesystem::path& path)
{
    SimulatorSettings settings;
    InstrumentConfig config = InstrumentConfig::Demo();
    std::string error;
    if (LoadInstrumentConfig(path, config, &error)) {
        settings.config = config;
    } else {
        settings.error = path.string() + ": " + error + "; the demo signals are used";
    }
    return settings;
}

} // namespace Tessaryn::Simulator
