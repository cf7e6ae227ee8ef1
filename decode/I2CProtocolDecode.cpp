#include "decode/I2CProtocolDecode.h"

#include "decode/BitText.h"
#include "decode/KeptLists.h"
#include "decode/SignalEdges.h"

#include <algorithm>

namespace Tessaryn {

namespace {
constexpr double kSetupNs = 4.7;  // the limits are nanoseconds
constexpr double kHoldNs = 4.0;

// Lower-case hexadecimal without leading zeros, as "%x" writes it, at out; returns the end.
char* HexDigits(char* out, uint32_t value)
{
    char buf[8];
    char* p = buf + sizeof buf;
    do {
        *--p = "0123456789abcdef"[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    return std::copy(p, buf + sizeof buf, out);
}
}  // namespace

I2CProtocolDecode::I2CProtocolDecode(int32_t sampleRate, int32_t clockChannel, int32_t dataChannel)
    : CLineProtocolDecoder(sampleRate), m_clockChannel(clockChannel), m_dataChannel(dataChannel)
{
    TakeKeptList(m_pulses);
    TakeKeptList(m_sda);
}

I2CProtocolDecode::~I2CProtocolDecode()
{
    KeepList(m_pulses, kKeptListBytes);
    KeepList(m_sda, kKeptListBytes);
}

void I2CProtocolDecode::SetTwoSources(Decode::ChannelSource* clock, Decode::ChannelSource* data)
{
    SetChannelSource(m_clockChannel, clock);
    SetChannelSource(m_dataChannel, data);
}

void I2CProtocolDecode::SetThresholds(double clock, double data)
{
    m_clockThreshold = static_cast<float>(clock);
    m_dataThreshold = static_cast<float>(data);
}

// START (newLevel 0) or STOP (newLevel 1) at SDA change `change` inside the current pulse.
bool I2CProtocolDecode::ConditionTest(uint8_t newLevel, std::size_t change, int32_t previous,
                                      int32_t next) const
{
    if (change >= m_sda.size()) {
        return false;
    }
    const Pulse& p = m_pulses[static_cast<std::size_t>(m_pulse)];
    const int32_t at = m_sda[change].sampleIndex;
    if (m_sda[change].level != newLevel || !(at > p.rise && at < p.fall)) {
        return false;
    }
    const double ns = m_nsPerSample;
    const double before = newLevel == 0 ? kSetupNs : kHoldNs;
    const double after = newLevel == 0 ? kHoldNs : kSetupNs;
    const bool timed = ns * (at - p.rise) > before && ns * (at - previous) > before &&
                       ns * (p.fall - at) > after && ns * (next - at) > after;
    const bool structural = p.rise >= previous && next >= p.fall;
    return timed || structural;
}

bool I2CProtocolDecode::StartTest() const
{
    return !m_stable && ConditionTest(0, m_change, PreviousChange(m_change), NextChange(m_change));
}

bool I2CProtocolDecode::StopTest() const
{
    return !m_stable && ConditionTest(1, m_change, PreviousChange(m_change), NextChange(m_change));
}

bool I2CProtocolDecode::StartAfterStop()
{
    const Pulse& p = m_pulses[static_cast<std::size_t>(m_pulse)];
    // The last SDA change before the clock falls: a change on the sample where SCL falls
    // already belongs to the clock's low time (the next bit's data).
    std::size_t last = m_sda.size();
    std::size_t j = m_change;
    for (; j < m_sda.size() && m_sda[j].sampleIndex < p.fall; ++j) {
        last = j;
    }
    if (last == m_sda.size()) {
        return false;
    }
    const int32_t next = j < m_sda.size() ? m_sda[j].sampleIndex : m_count - 1;
    if (!ConditionTest(0, last, PreviousChange(last), next)) {
        return false;
    }
    m_change = last;
    return true;
}

bool I2CProtocolDecode::ReadByte(uint8_t& byte, uint8_t& ack, bool& endOfCapture)
{
    uint32_t value = 0;
    for (int bit = 0; bit < 9; ++bit) {
        if (bit > 0 && !NextPulse()) {
            endOfCapture = true;
            return false;
        }
        const Pulse& p = m_pulses[static_cast<std::size_t>(m_pulse)];
        const int32_t previous = PreviousChange(m_change);
        const int32_t next = m_sda[m_change].sampleIndex;
        if (!m_stable || p.rise < previous || p.rise >= p.fall || p.fall > next ||
            !(m_nsPerSample * (p.fall - p.rise) > kHoldNs)) {
            return false;
        }
        const uint8_t level = m_sda[m_change - 1].level;
        value = (value << 1) | level;
    }
    byte = static_cast<uint8_t>(value >> 1);
    ack = static_cast<uint8_t>(value & 1u);
    return true;
}

void I2CProtocolDecode::BeginPacket()
{
    ++m_packetNumber;
    m_startText = NsTimeText(m_sda[m_change].sampleIndex);
}

void I2CProtocolDecode::AppendAddress(uint8_t byte, uint8_t ack)
{
    const uint32_t addr = byte >> 1;
    char bits[7];
    char inverted[7];
    char hex[8];
    WriteBitDigits(bits, addr, 7);
    WriteBitDigits(inverted, ~addr, 7);
    m_packets.AddField("addr", std::string_view(bits, 7), std::string_view(inverted, 7),
                       std::string_view(hex, static_cast<std::size_t>(HexDigits(hex, addr) - hex)));
    // One-bit fields: the bit as all texts but the inverted one.
    const auto addBit = [this](const char* name, bool one) {
        m_packets.AddField(name, one ? "1" : "0", one ? "0" : "1", one ? "1" : "0");
    };
    addBit("r/w", (byte & 1u) != 0);
    addBit("ack", ack != 0);
}

void I2CProtocolDecode::FlushData()
{
    if (m_dataOpen) {
        m_packets.AddField("[data][ack]", m_data.bitText, m_data.invertedText, m_data.hexText);
        m_dataOpen = false;
    }
}

void I2CProtocolDecode::DropPacket()
{
    m_dataOpen = false;
    m_packets.DropPacket();
}

void I2CProtocolDecode::AppendData(uint8_t byte, uint8_t ack)
{
    DecodedField& f = m_data;
    if (!m_dataOpen) {
        f.bitText.clear();
        f.invertedText.clear();
        f.hexText.clear();
        m_dataOpen = true;
    }
    const char ak = ack ? '1' : '0';
    const char inverseAk = ack ? '0' : '1';
    // "[bits][ack]" in each text, appended in one piece.
    char buf[16];
    const auto append = [&buf](std::string& text, char* end, char a) {
        end = std::copy_n("][", 2, end);
        *end++ = a;
        *end++ = ']';
        text.append(buf, static_cast<std::size_t>(end - buf));
    };
    buf[0] = '[';
    append(f.bitText, WriteBitDigits(buf + 1, byte, 8), ak);
    append(f.invertedText, WriteBitDigits(buf + 1, static_cast<uint8_t>(~byte), 8), inverseAk);
    append(f.hexText, HexDigits(buf + 1, byte), ak);
}

int32_t I2CProtocolDecode::Decode()
{
    Clear();
    const int32_t n = CommonSampleCount({m_clockChannel, m_dataChannel});
    if (n < 0) {
        return -1;
    }
    m_count = n;
    m_pulses.clear();
    m_sda.clear();
    if (n == 0) {
        return 0;
    }
    const float* scl = Samples(m_clockChannel);
    const float* sda = Samples(m_dataChannel);
    // SCL high pulses {rise, fall}; a pulse still high at the end ends at the last sample.
    int32_t rise = 0;
    bool sclEndHigh = scl[0] >= m_clockThreshold;
    ForEachLevelChange(scl, n, m_clockThreshold, [&](int32_t i, bool high) {
        sclEndHigh = high;
        if (high) {
            rise = i;
        } else {
            m_pulses.push_back(Pulse{rise, i});
        }
    });
    if (sclEndHigh) {
        m_pulses.push_back(Pulse{rise, n - 1});
    }
    // SDA: the level at sample 0, then its changes, closed at the last sample. (A line
    // without changes gets a closing record too; like a change on the last sample, it can
    // start no transfer.)
    BuildLineTransitions(sda, n, m_dataThreshold, m_sda);
    if (m_sda.size() < 2) {
        return 0;
    }

    // A transfer takes at least ten clock pulses (address byte, acknowledge and STOP).
    m_packets.ExpectPackets(m_pulses.size() / 10 + 1);
    m_packetNumber = 0;
    m_pulse = -1;
    m_change = 1;  // the first change
    m_dataOpen = false;

    enum class State { Search, Address, AfterAddress, Data, Stop };
    State state = State::Search;
    if (!NextPulse()) {
        return 0;
    }
    uint8_t byte = 0;
    uint8_t ack = 0;
    bool end = false;
    const auto dropAndSearch = [&]() {
        DropPacket();
        state = State::Search;
        return NextPulse();
    };
    for (;;) {
        switch (state) {
        case State::Search:
            // A START that follows a STOP in the same SCL high time is the last SDA change
            // before its pulse's fall: look for it too, or a bus that idles with SCL high
            // would never be found again after a dropped transfer.
            if (StartTest() || StartAfterStop()) {
                BeginPacket();
                state = State::Address;
            } else if (!NextPulse()) {
                return 0;
            }
            break;
        case State::Address:
            FlushData();
            m_packets.AddTextField("S", "dec");
            if (!NextPulse()) {
                return 0;
            }
            if (!ReadByte(byte, ack, end)) {
                if (end || !dropAndSearch()) {
                    return 0;
                }
                break;
            }
            AppendAddress(byte, ack);
            if (!NextPulse()) {
                return 0;
            }
            state = State::AfterAddress;
            break;
        case State::AfterAddress:
            if (StopTest()) {
                state = State::Stop;
                break;
            }
            if (!ReadByte(byte, ack, end)) {
                if (end || !dropAndSearch()) {
                    return 0;
                }
                break;
            }
            state = State::Data;
            break;
        case State::Data:
            AppendData(byte, ack);
            if (!NextPulse()) {
                return 0;
            }
            if (StartTest()) {
                state = State::Address;  // repeated START: same packet
                break;
            }
            if (StopTest()) {
                state = State::Stop;
                break;
            }
            if (!ReadByte(byte, ack, end)) {
                if (end || !dropAndSearch()) {
                    return 0;
                }
            }
            break;
        case State::Stop:
            FlushData();
            m_packets.AddTextField("P", "asc");
            m_packets.AddTextField("Start Time", m_startText);
            m_packets.AddTextField("End Time", NsTimeText(m_sda[m_change].sampleIndex));
            m_packets.EndPacket(m_packetNumber);
            if (StartAfterStop()) {
                BeginPacket();
                state = State::Address;
            } else if (!NextPulse()) {
                return 0;
            } else {
                state = State::Search;
            }
            break;
        }
    }
}

}  // namespace Tessaryn
