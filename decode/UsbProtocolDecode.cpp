#include "decode/UsbProtocolDecode.h"

#include "decode/BitText.h"

#include <algorithm>

namespace Tessaryn {

namespace {
constexpr int32_t kStuffRun = 6;

// Per-sample levels of one line with its threshold rule (single threshold: high when
// strictly above; two thresholds: hysteresis, high above the first, low below the second).
void LineLevels(const Decode::ChannelSource& src, const DecodeLineSettings& line, int32_t count,
                std::vector<uint8_t>& out)
{
    out.assign(static_cast<std::size_t>(count), 0);
    const float* s = src.samples;
    if (line.useThreshold2 == 0) {
        const float t = line.threshold1;
        for (int32_t i = 0; i < count; ++i) {
            out[static_cast<std::size_t>(i)] = s[i] > t ? 1 : 0;
        }
        return;
    }
    const float hi = line.threshold1;
    const float lo = line.threshold2;
    uint8_t level = s[0] > hi ? 1 : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (s[i] > hi) {
            level = 1;
        } else if (s[i] < lo) {
            level = 0;
        }
        out[static_cast<std::size_t>(i)] = level;
    }
}
}  // namespace

USBProtocolDecode::USBProtocolDecode(int32_t sampleRate, const UsbDecodeSettings& settings)
    : m_sampleRate(sampleRate), m_settings(settings)
{
}

USBProtocolDecode::~USBProtocolDecode()
{
    USBProtocolDecode::Clear();
}

void USBProtocolDecode::Clear()
{
    m_states.clear();
    m_times.clear();
    CBaseProtocolDecoder::Clear();
}

void USBProtocolDecode::SetTwoSources(Decode::ChannelSource* dPlus, Decode::ChannelSource* dMinus)
{
    if (dPlus != nullptr) {
        m_dPlus = *dPlus;
    }
    if (dMinus != nullptr) {
        m_dMinus = *dMinus;
    }
}

void USBProtocolDecode::BuildLineStates()
{
    // Both lines on one time base: the bit clock is recovered from the changes of the
    // combined (D+, D-) state, so a gap that is not a whole number of bit times, or a
    // short intermediate state while the two lines cross, shifts nothing after it.
    const int32_t bitRate = m_settings.bitRate;
    if (m_sampleRate <= 0 || bitRate <= 0 || bitRate > m_sampleRate || m_dPlus.samples == nullptr ||
        m_dMinus.samples == nullptr) {
        return;
    }
    const int32_t count = std::min(m_dPlus.count, m_dMinus.count);
    if (count <= 1) {
        return;
    }
    std::vector<uint8_t> dp;
    std::vector<uint8_t> dm;
    LineLevels(m_dPlus, m_settings.lineA, count, dp);
    LineLevels(m_dMinus, m_settings.lineB, count, dm);
    const double p = 1.0 / bitRate;
    const double sr = m_sampleRate;
    m_states.reserve(static_cast<std::size_t>(static_cast<double>(count) * bitRate / sr) + 16);
    int32_t runStart = 0;
    auto stateAt = [&](int32_t i) {
        return static_cast<uint8_t>((dp[static_cast<std::size_t>(i)] << 1) | dm[static_cast<std::size_t>(i)]);
    };
    uint8_t state = stateAt(0);
    for (int32_t i = 1; i <= count; ++i) {
        // The run of one state ends at a change or at the last sample.
        const bool atEnd = i == count;
        if (!atEnd && stateAt(i) == state) {
            continue;
        }
        const int32_t end = atEnd ? count - 1 : i;
        const int64_t diff = static_cast<int64_t>(end) - runStart;
        const double d = static_cast<double>(diff) / sr;
        int64_t k = RoundHalfAway(d / p);
        if (k == 0 && d > 0.5 * p) {
            k = 1;
        }
        k = std::min<int64_t>(k, diff);
        const double t0 = runStart / sr;
        for (int64_t b = 0; b < k; ++b) {
            m_states.push_back(state);
            m_times.push_back(t0 + static_cast<double>(b) * p);
        }
        if (!atEnd) {
            runStart = i;
            state = stateAt(i);
        }
    }
}

int USBProtocolDecode::DecodeBit(int32_t k) const
{
    const uint8_t s = m_states[static_cast<std::size_t>(k)];
    if (s != LINE_J && s != LINE_K) {
        return -1;
    }
    const bool prevJ = k == 0 || m_states[static_cast<std::size_t>(k) - 1] == LINE_J;
    if (k == 0) {
        return s == LINE_J ? 1 : 0;
    }
    // NRZI: no change is a 1.
    if (s == LINE_J) {
        return prevJ ? 1 : 0;
    }
    return prevJ ? 0 : 1;
}

bool USBProtocolDecode::ReadBits(int32_t wanted, std::string& out)
{
    out.clear();
    const int32_t n = static_cast<int32_t>(m_states.size());
    while ((wanted < 0 || static_cast<int32_t>(out.size()) < wanted) && m_pos < n) {
        if (m_runSize == static_cast<std::size_t>(kStuffRun)) {
            const bool ones = m_runList.back().level == 1;
            ClearRunList();
            if (ones) {
                ++m_pos;  // the stuffed bit
                if (m_pos >= n) {
                    return false;
                }
            }
        }
        if (m_states[static_cast<std::size_t>(m_pos)] == LINE_SE0) {
            break;
        }
        const int bit = DecodeBit(m_pos);
        if (bit < 0) {
            return false;
        }
        out.push_back(bit == 1 ? '1' : '0');
        PushRunBit(static_cast<int16_t>(bit), true);
        ++m_pos;
    }
    return true;
}

bool USBProtocolDecode::Crc5Matches(const std::string& bits)
{
    if (bits.size() != 16) {
        return false;
    }
    uint32_t s[11];
    for (int k = 0; k < 11; ++k) {
        s[k] = bits[static_cast<std::size_t>(k)] == '1' ? 1u : 0u;
    }
    for (int k = 0; k < 5; ++k) {
        s[k] ^= 1u;
    }
    static const uint32_t kPoly[5] = {0, 0, 1, 0, 1};
    for (int r = 0; r < 11; ++r) {
        const uint32_t top = s[0];
        for (int k = 0; k < 10; ++k) {
            s[k] = s[k + 1];
        }
        s[10] = 0;
        if (top != 0) {
            for (int k = 0; k < 5; ++k) {
                s[k] ^= kPoly[k];
            }
        }
    }
    for (int k = 0; k < 5; ++k) {
        if ((s[k] ^ 1u) != (bits[static_cast<std::size_t>(11 + k)] == '1' ? 1u : 0u)) {
            return false;
        }
    }
    return true;
}

bool USBProtocolDecode::ReadPacketAt(int32_t i, int32_t& end)
{
    m_pos = i;
    std::string sync;
    if (!ReadBits(8, sync) || sync != "00000001") {
        return false;
    }
    AddBitField("SYNC", sync, false, 1);
    std::string pid;
    if (!ReadBits(8, pid) || pid.size() != 8) {
        return false;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        if (pid[k] == pid[k + 4]) {
            return false;
        }
    }
    AddBitField("PID", pid, false, 0);
    const int type = (pid[0] == '1' ? 1 : 0) | (pid[1] == '1' ? 2 : 0) | (pid[2] == '1' ? 4 : 0) |
                     (pid[3] == '1' ? 8 : 0);
    const int32_t n = static_cast<int32_t>(m_states.size());
    std::string rest;
    switch (type) {
    case 1:
    case 9:
    case 13:
    case 5:
        if (!ReadBits(-1, rest) || rest.size() != 16 || !Crc5Matches(rest)) {
            return false;
        }
        if (type == 5) {
            AddBitField("Frame", rest.substr(0, 11), false, 0);
        } else {
            AddBitField("ADDR", rest.substr(0, 7), false, 0);
            AddBitField("EndPoint", rest.substr(7, 4), false, 0);
        }
        AddBitField("CRC5", rest.substr(11, 5), false, 0);
        break;
    case 3:
    case 11:
    case 7:
    case 15:
        if (!ReadBits(-1, rest) || rest.size() % 8 != 0 || rest.size() < 16) {
            return false;
        }
        AddBitField("DATA", rest.substr(0, rest.size() - 16), false, 0);
        AddBitField("CRC16", rest.substr(rest.size() - 16), false, 0);
        break;
    default:
        if (m_pos < n && m_states[static_cast<std::size_t>(m_pos)] != LINE_SE0) {
            return false;
        }
        break;
    }
    if (m_pos < n && m_states[static_cast<std::size_t>(m_pos)] != LINE_SE0) {
        return false;
    }
    end = m_pos;
    return true;
}

int32_t USBProtocolDecode::Decode()
{
    Clear();
    m_parse = BitParseState{};
    m_parse.runLimit = kStuffRun;
    m_parse.skipLength = 1;
    m_parse.resetOnLevelChange = true;
    BuildLineStates();
    const int32_t n = static_cast<int32_t>(m_states.size());
    int32_t packet = 0;
    int32_t i = 0;
    while (i < n) {
        m_packet.clear();
        int32_t end = i;
        if (m_states[static_cast<std::size_t>(i)] == LINE_K) {
            ClearRunList();
            const double start = m_times[static_cast<std::size_t>(i)];
            if (ReadPacketAt(i, end)) {
                const int32_t last = std::clamp(end - 1, 0, n - 1);
                AddTextField("Start Time", FormatTimeText(start));
                AddTextField("End Time", FormatTimeText(m_times[static_cast<std::size_t>(last)]));
                CommitPacket(packet++);
                i = std::max(end, i + 1);
                continue;
            }
        }
        ++i;
    }
    m_packet.clear();
    return 0;
}

}  // namespace Tessaryn
