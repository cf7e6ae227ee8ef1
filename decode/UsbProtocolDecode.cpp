#include "decode/UsbProtocolDecode.h"

#include "decode/BitText.h"
#include "decode/KeptLists.h"
#include "decode/SignalEdges.h"

#include <algorithm>

namespace Tessaryn {

namespace {
constexpr int32_t kStuffRun = 6;

// The level of one line after a sample, with its threshold rule (single threshold: high
// when strictly above; two thresholds: hysteresis, high above the first, low below the
// second, else unchanged).
inline uint8_t NextLevel(const DecodeLineSettings& line, float v, uint8_t level)
{
    if (line.useThreshold2 == 0) {
        return v > line.threshold1 ? 1 : 0;
    }
    if (v > line.threshold1) {
        return 1;
    }
    return v < line.threshold2 ? 0 : level;
}

// Larger line-state lists (and their time lists) are given back after a run.
constexpr std::size_t kKeptStates = 16u << 20;
}  // namespace

USBProtocolDecode::USBProtocolDecode(int32_t sampleRate, const UsbDecodeSettings& settings)
    : m_sampleRate(sampleRate), m_settings(settings)
{
    TakeKeptList(m_states);
    TakeKeptList(m_times);
}

USBProtocolDecode::~USBProtocolDecode()
{
    USBProtocolDecode::Clear();
    KeepList(m_states, kKeptStates);
    KeepList(m_times, kKeptStates * sizeof(double));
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
    const double p = 1.0 / bitRate;
    const double sr = m_sampleRate;
    const auto expected = static_cast<std::size_t>(static_cast<double>(count) * bitRate / sr) + 16;
    // Filled as local lists (moved back at the end): the compiler keeps their ends in
    // registers instead of reloading the members after every bit.
    std::vector<uint8_t> states;
    std::vector<double> times;
    states.swap(m_states);
    times.swap(m_times);
    states.reserve(expected);
    times.reserve(expected);
    const float* a = m_dPlus.samples;
    const float* b = m_dMinus.samples;
    const DecodeLineSettings& lineA = m_settings.lineA;
    const DecodeLineSettings& lineB = m_settings.lineB;
    uint8_t levelA = a[0] > lineA.threshold1 ? 1 : 0;
    uint8_t levelB = b[0] > lineB.threshold1 ? 1 : 0;
    uint8_t state = static_cast<uint8_t>((levelA << 1) | levelB);
    int32_t runStart = 0;
    RunBitCounts runs(p, sr);
    // Emits the bits of the run of `state` from runStart to `end`, then starts a run of `next`.
    const auto emit = [&](int32_t end, uint8_t next) {
        const int32_t k = runs.Of(static_cast<int64_t>(end) - runStart).bits;
        const double t0 = runStart / sr;
        for (int32_t bit = 0; bit < k; ++bit) {
            states.push_back(state);
            times.push_back(t0 + static_cast<double>(bit) * p);
        }
        runStart = end;
        state = next;
    };
    if (lineA.useThreshold2 == 0 && lineB.useThreshold2 == 0) {
        // Both lines on single thresholds: 64 samples at a time, a bit set where a line's
        // level differs from the sample before.
        uint64_t lastA = levelA;
        uint64_t lastB = levelB;
        for (int32_t base = 0; base < count; base += 64) {
            const int32_t len = std::min<int32_t>(64, count - base);
            const uint64_t highA = HighMask(a + base, len, lineA.threshold1, false);
            const uint64_t highB = HighMask(b + base, len, lineB.threshold1, false);
            const uint64_t inBlock = len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1;
            uint64_t changes = ((highA ^ ((highA << 1) | lastA)) | (highB ^ ((highB << 1) | lastB))) & inBlock;
            while (changes != 0) {
                const int k = __builtin_ctzll(changes);
                changes &= changes - 1;
                emit(base + k, static_cast<uint8_t>((((highA >> k) & 1u) << 1) | ((highB >> k) & 1u)));
            }
            lastA = (highA >> (len - 1)) & 1u;
            lastB = (highB >> (len - 1)) & 1u;
        }
    } else {
        for (int32_t i = 1; i < count; ++i) {
            levelA = NextLevel(lineA, a[i], levelA);
            levelB = NextLevel(lineB, b[i], levelB);
            const auto now = static_cast<uint8_t>((levelA << 1) | levelB);
            if (now != state) {
                emit(i, now);
            }
        }
    }
    emit(count - 1, state);  // the last run ends at the last sample
    states.swap(m_states);
    times.swap(m_times);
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
    // The read position and the stuffing run in locals, stored back on every way out.
    int32_t pos = m_pos;
    int32_t run = m_run;
    int runBit = m_runBit;
    const auto finish = [&](bool ok) {
        m_pos = pos;
        m_run = run;
        m_runBit = runBit;
        return ok;
    };
    const int32_t n = static_cast<int32_t>(m_states.size());
    while ((wanted < 0 || static_cast<int32_t>(out.size()) < wanted) && pos < n) {
        if (run == kStuffRun) {
            const bool ones = runBit == 1;
            run = 0;
            if (ones) {
                ++pos;  // the stuffed bit
                if (pos >= n) {
                    return finish(false);
                }
            }
        }
        if (m_states[static_cast<std::size_t>(pos)] == LINE_SE0) {
            break;
        }
        const int bit = DecodeBit(pos);
        if (bit < 0) {
            return finish(false);
        }
        out.push_back(bit == 1 ? '1' : '0');
        run = run > 0 && bit == runBit ? run + 1 : 1;
        runBit = bit;
        ++pos;
    }
    return finish(true);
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
    WriteBitField("SYNC", sync, false, 1);
    std::string pid;
    if (!ReadBits(8, pid) || pid.size() != 8) {
        return false;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        if (pid[k] == pid[k + 4]) {
            return false;
        }
    }
    WriteBitField("PID", pid, false, 0);
    const int type = (pid[0] == '1' ? 1 : 0) | (pid[1] == '1' ? 2 : 0) | (pid[2] == '1' ? 4 : 0) |
                     (pid[3] == '1' ? 8 : 0);
    const int32_t n = static_cast<int32_t>(m_states.size());
    std::string& rest = m_rest;
    switch (type) {
    case 1:
    case 9:
    case 13:
    case 5:
        if (!ReadBits(-1, rest) || rest.size() != 16 || !Crc5Matches(rest)) {
            return false;
        }
        if (type == 5) {
            WriteBitField("Frame", std::string_view(rest).substr(0, 11), false, 0);
        } else {
            WriteBitField("ADDR", std::string_view(rest).substr(0, 7), false, 0);
            WriteBitField("EndPoint", std::string_view(rest).substr(7, 4), false, 0);
        }
        WriteBitField("CRC5", std::string_view(rest).substr(11, 5), false, 0);
        break;
    case 3:
    case 11:
    case 7:
    case 15:
        if (!ReadBits(-1, rest) || rest.size() % 8 != 0 || rest.size() < 16) {
            return false;
        }
        WriteBitField("DATA", std::string_view(rest).substr(0, rest.size() - 16), false, 0);
        WriteBitField("CRC16", std::string_view(rest).substr(rest.size() - 16), false, 0);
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
        int32_t end = i;
        if (m_states[static_cast<std::size_t>(i)] == LINE_K) {
            m_run = 0;
            const double start = m_times[static_cast<std::size_t>(i)];
            if (ReadPacketAt(i, end)) {
                const int32_t last = std::clamp(end - 1, 0, n - 1);
                WriteTextField("Start Time", FormatTimeText(start));
                WriteTextField("End Time", FormatTimeText(m_times[static_cast<std::size_t>(last)]));
                EndPacket(packet++);
                i = std::max(end, i + 1);
                continue;
            }
            m_packets.DropPacket();  // the fields of the packet that failed
        }
        ++i;
    }
    return 0;
}

}  // namespace Tessaryn
