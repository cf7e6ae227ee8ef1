#include "decode/LinProtocolDecode.h"

#include "decode/BitText.h"

namespace Tessaryn {

namespace {
constexpr int32_t kMinBreakBits = 11;
constexpr int32_t kMaxResponseBytes = 9;

// Byte value with the first transmitted bit as the least significant bit.
uint32_t LineByteValue(const std::string& bits, std::size_t at)
{
    uint32_t v = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        if (bits[at + k] == '1') {
            v |= 1u << k;
        }
    }
    return v;
}

bool ChecksumPasses(uint32_t sum)
{
    sum &= 0xFFFFu;
    return (sum >> 8) + (sum & 0xFFu) == 255u;
}
}  // namespace

LinProtocolDecode::LinProtocolDecode(const LinDecodeSettings& settings, int32_t sampleRate)
    : CBusProtocolDecoder(sampleRate), m_settings(settings)
{
}

bool LinProtocolDecode::IsBitUsable(int32_t i)
{
    return IsRunStart(i, 0);  // frames begin with a fall (the line read as the packet edge asks)
}

int32_t LinProtocolDecode::Decode()
{
    Clear();
    m_frameTypes.push_back(0);
    m_parse = BitParseState{};
    m_parse.mode = 1;
    m_parse.startLevel = m_settings.packetEdge;
    m_parse.threshold1 = m_settings.threshold1;
    m_parse.threshold2 = m_settings.threshold2;
    RecoverLineBits(m_settings.threshold1, m_settings.useThreshold2 != 0, m_settings.threshold2, m_settings.bitRate);
    ScanByPacketEdge(m_settings.packetEdge, [this](int32_t i) { return ParseFrameAt(i); });
    return 0;
}

bool LinProtocolDecode::ReadByte(int32_t& p, std::string& byte) const
{
    const int32_t n = static_cast<int32_t>(m_bits.size());
    int32_t q = p;
    while (q < n && Level(q) == 1) {
        ++q;
    }
    if (q + 10 > n || Level(q) != 0 || Level(q + 9) != 1) {
        return false;
    }
    byte.clear();
    for (int32_t k = 1; k <= 8; ++k) {
        byte.push_back(Level(q + k) != 0 ? '1' : '0');
    }
    p = q + 9;
    return true;
}

bool LinProtocolDecode::ParseFrameAt(int32_t start)
{
    const int32_t n = static_cast<int32_t>(m_bits.size());
    int32_t p = start;
    // Break: at least 11 bit times not high.
    while (p < n && Level(p) != 1) {
        ++p;
    }
    const int32_t breakBits = p - start;
    if (breakBits < kMinBreakBits) {
        return false;
    }
    // Break delimiter: at least one high bit.
    const int32_t delimiterStart = p;
    while (p < n && Level(p) == 1) {
        ++p;
    }
    if (p == delimiterStart || p + 10 > n) {
        return false;
    }
    // Sync byte 0x55: start bit, "10101010" in transmission order, stop bit.
    std::string sync;
    for (int32_t k = 1; k <= 8; ++k) {
        sync.push_back(Level(p + k) != 0 ? '1' : '0');
    }
    if (Level(p) != 0 || Level(p + 9) != 1 || sync != "10101010") {
        return false;
    }
    p += 9;
    std::string pid;
    if (!ReadByte(p, pid)) {
        return false;
    }
    std::string response;
    std::string byte;
    int32_t bytes = 0;
    int32_t end = p;
    while (bytes < kMaxResponseBytes && ReadByte(p, byte)) {
        response += byte;
        end = p;
        ++bytes;
    }
    if (bytes == 0) {
        return false;
    }
    // Classic checksum over the response, or enhanced with the protected identifier.
    uint32_t sum = 0;
    for (std::size_t at = 0; at < response.size(); at += 8) {
        sum += LineByteValue(response, at);
    }
    if (!ChecksumPasses(sum) && !ChecksumPasses(sum + LineByteValue(pid, 0))) {
        return false;
    }
    // The frame end is the stop bit of the last byte: the search resumes there.
    m_frameEnd = end;
    WriteBitField("Break", std::string(static_cast<std::size_t>(breakBits), '0'), false, 0);
    WriteBitField("Sync", sync, false, 0);
    WriteBitField("PID", pid, false, 0);
    WriteBitField("Date Bytes", response.substr(0, response.size() - 8), false, 0);
    WriteBitField("Checksum", response.substr(response.size() - 8), false, 0);
    return true;
}

}  // namespace Tessaryn
