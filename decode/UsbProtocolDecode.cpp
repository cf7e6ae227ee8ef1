#include "decode/UsbProtocolDecode.h"

#include "decode/BitText.h"
#include "decode/KeptLists.h"
#include "decode/SignalEdges.h"

#include <algorithm>
#include <cstring>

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
    TakeKeptList(m_runs);
}

USBProtocolDecode::~USBProtocolDecode()
{
    USBProtocolDecode::Clear();
    KeepList(m_states, kKeptStates);
    KeepList(m_runs, kKeptStates * sizeof(StateRun));
}

void USBProtocolDecode::Clear()
{
    m_states.clear();
    m_runs.clear();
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
    // Runs write their states 8 at a time, so the list keeps 8 spare states at its end.
    constexpr std::size_t kSpare = 8;
    const auto expected = static_cast<std::size_t>(static_cast<double>(count) * bitRate / sr) + 16;
    // Filled as local lists (moved back at the end): the compiler keeps their ends in
    // registers instead of reloading the members after every run.
    std::vector<LineState> states;
    std::vector<StateRun> stateRuns;
    states.swap(m_states);
    stateRuns.swap(m_runs);
    states.resize(expected + kSpare);
    stateRuns.reserve(expected);
    std::size_t written = 0;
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
    // Inlined in both scan loops: a call per run costs more than its body.
    const auto emit = [&](int32_t end, uint8_t next) __attribute__((always_inline)) {
        const int32_t k = runs.Of(static_cast<int64_t>(end) - runStart).bits;
        if (k > 0) {
            const auto bits = static_cast<std::size_t>(k);
            if (written + bits + kSpare > states.size()) {
                states.resize(std::max(2 * states.size(), written + bits + kSpare));
            }
            stateRuns.push_back(StateRun{runStart, static_cast<int32_t>(written)});
            // Eight states at a time (one store): the last block runs into the spare states.
            LineState* to = states.data() + written;
            const auto s = static_cast<LineState>(state);
            for (std::size_t j = 0; j < bits; j += kSpare) {
                for (std::size_t q = 0; q < kSpare; ++q) {
                    to[j + q] = s;
                }
            }
            written += bits;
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
    states.resize(written);
    states.swap(m_states);
    stateRuns.swap(m_runs);
}

double USBProtocolDecode::BitTime(int32_t bit, std::size_t& run) const
{
    if (run >= m_runs.size() || m_runs[run].firstBit > bit) {
        run = 0;
    }
    while (run + 1 < m_runs.size() && m_runs[run + 1].firstBit <= bit) {
        ++run;
    }
    const StateRun& r = m_runs[run];
    const double t0 = r.firstSample / static_cast<double>(m_sampleRate);
    return t0 + static_cast<double>(bit - r.firstBit) * (1.0 / m_settings.bitRate);
}

bool USBProtocolDecode::ReadBits(int32_t wanted, std::string_view& bits)
{
    // The read position, the stuffing count and the text's end in locals (the text's stores
    // could reach any member), stored back on every way out.
    int32_t pos = m_pos;
    int32_t ones = m_ones;
    std::size_t length = 0;
    if (m_bitText.size() < 64) {
        m_bitText.resize(64);
    }
    char* text = m_bitText.data();
    std::size_t room = m_bitText.size();
    const auto finish = [&](bool ok) {
        m_pos = pos;
        m_ones = ones;
        bits = std::string_view(m_bitText.data(), length);
        return ok;
    };
    const LineState* states = m_states.data();
    const int32_t n = static_cast<int32_t>(m_states.size());
    const std::size_t limit = wanted < 0 ? static_cast<std::size_t>(n) : static_cast<std::size_t>(wanted);
    // NRZI: no change is a 1 (the first state counts as following a J). prevJ: the state
    // before pos is a J.
    bool prevJ = pos == 0 || states[pos - 1] == LINE_J;
    while (length < limit && pos < n) {
        if (ones == kStuffRun) {
            ones = 0;
            prevJ = states[pos] == LINE_J;
            ++pos;  // the stuffed bit
            if (pos >= n) {
                return finish(false);
            }
        }
        const LineState s = states[pos];
        if (s != LINE_J && s != LINE_K) {
            if (s == LINE_SE0) {
                break;
            }
            return finish(false);
        }
        const bool isJ = s == LINE_J;
        const int bit = isJ == prevJ ? 1 : 0;
        prevJ = isJ;
        if (length == room) {
            m_bitText.resize(2 * room);
            text = m_bitText.data();
            room = m_bitText.size();
        }
        text[length++] = static_cast<char>('0' + bit);
        ones = (ones + 1) & -bit;  // a 0 ends the count (kept free of a branch on the data)
        ++pos;
    }
    return finish(true);
}

bool USBProtocolDecode::Crc5Matches(std::string_view bits)
{
    if (bits.size() != 16) {
        return false;
    }
    // The 11 field bits as a number, the first bit highest; the first five are inverted
    // (the register starts at all ones), then divided by x^5 + x^2 + 1 one bit at a time.
    const auto value = [bits](std::size_t from, std::size_t count) {
        uint32_t v = 0;
        for (std::size_t k = from; k < from + count; ++k) {
            v = (v << 1) | (bits[k] == '1' ? 1u : 0u);
        }
        return v;
    };
    uint32_t s = value(0, 11) ^ 0x7C0u;
    for (int r = 0; r < 11; ++r) {
        const bool top = (s & 0x400u) != 0;
        s = (s << 1) & 0x7FFu;
        if (top) {
            s ^= 0x140u;  // x^2 + 1 at the register's top five bits
        }
    }
    // The CRC is the inverted remainder, sent first bit highest.
    return ((s >> 6) ^ 0x1Fu) == value(11, 5);
}

bool USBProtocolDecode::ReadPacketAt(int32_t i, int32_t& end)
{
    // SYNC: "00000001" after a J (or at the first state), that is K J K J K J K K. It ends
    // with one 1 towards a stuffed bit.
    static constexpr LineState kSync[8] = {LINE_K, LINE_J, LINE_K, LINE_J, LINE_K, LINE_J, LINE_K, LINE_K};
    const int32_t n = static_cast<int32_t>(m_states.size());
    const LineState* states = m_states.data();
    if (n - i < 8 || (i > 0 && states[i - 1] != LINE_J) || std::memcmp(states + i, kSync, sizeof(kSync)) != 0) {
        return false;
    }
    m_pos = i + 8;
    m_ones = 1;
    WriteBitField("SYNC", "00000001", false, 1);
    std::string_view pid;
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
    std::string_view rest;
    switch (type) {
    case 1:
    case 9:
    case 13:
    case 5:
        if (!ReadBits(-1, rest) || rest.size() != 16 || !Crc5Matches(rest)) {
            return false;
        }
        if (type == 5) {
            WriteBitField("Frame", rest.substr(0, 11), false, 0);
        } else {
            WriteBitField("ADDR", rest.substr(0, 7), false, 0);
            WriteBitField("EndPoint", rest.substr(7, 4), false, 0);
        }
        WriteBitField("CRC5", rest.substr(11, 5), false, 0);
        break;
    case 3:
    case 11:
    case 7:
    case 15:
        if (!ReadBits(-1, rest) || rest.size() % 8 != 0 || rest.size() < 16) {
            return false;
        }
        WriteBitField("DATA", rest.substr(0, rest.size() - 16), false, 0);
        WriteBitField("CRC16", rest.substr(rest.size() - 16), false, 0);
        break;
    default:
        break;
    }
    if (m_pos < n && states[m_pos] != LINE_SE0) {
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
    // A packet holds at least its SYNC and PID.
    m_packets.ExpectPackets(static_cast<std::size_t>(n) / 16);
    const auto* states = reinterpret_cast<const uint8_t*>(m_states.data());  // searched as bytes
    std::size_t run = 0;  // BitTime's cursor
    int32_t packet = 0;
    int32_t i = 0;
    while (i < n) {
        // A packet starts with the K of its SYNC.
        const auto* k = static_cast<const uint8_t*>(std::memchr(states + i, LINE_K, static_cast<std::size_t>(n - i)));
        if (k == nullptr) {
            break;
        }
        i = static_cast<int32_t>(k - states);
        int32_t end = i;
        if (ReadPacketAt(i, end)) {
            const int32_t last = std::clamp(end - 1, 0, n - 1);
            WriteTimeField("Start Time", BitTime(i, run));
            WriteTimeField("End Time", BitTime(last, run));
            EndPacket(packet++);
            i = std::max(end, i + 1);
            continue;
        }
        m_packets.DropPacket();  // the fields of the packet that failed
        ++i;
    }
    return 0;
}

}  // namespace Tessaryn
