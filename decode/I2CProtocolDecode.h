#pragma once
// I2C decoder: one packet per transfer from START to STOP (repeated STARTs stay inside).
#include "decode/LineProtocolDecoder.h"

#include <vector>

namespace Tessaryn {

class I2CProtocolDecode : public CLineProtocolDecoder {
public:
    I2CProtocolDecode(int32_t sampleRate, int32_t clockChannel, int32_t dataChannel);
    ~I2CProtocolDecode() override;

    // Returns -1 without decoding when the lines are missing or of different length.
    int32_t Decode() override;
    void SetTwoSources(Decode::ChannelSource* clock, Decode::ChannelSource* data) override;
    void SetThresholds(double clock, double data);

private:
    struct Pulse {
        int32_t rise = 0;
        int32_t fall = 0;
    };
    // Moves to the next SCL pulse and the first SDA change after its rise (inline: called
    // for every clock pulse).
    bool NextPulse()
    {
        ++m_pulse;
        if (m_pulse >= static_cast<int64_t>(m_pulses.size())) {
            return false;
        }
        const Pulse& p = m_pulses[static_cast<std::size_t>(m_pulse)];
        // SDA changes at most once per clock period as a rule, whether it does depending on
        // the data: that step is taken without a branch, any further ones walked.
        if (m_change < m_sda.size()) {
            m_change += m_sda[m_change].sampleIndex <= p.rise ? 1 : 0;
        }
        while (m_change < m_sda.size() && m_sda[m_change].sampleIndex <= p.rise) {
            ++m_change;
        }
        if (m_change >= m_sda.size()) {
            return false;
        }
        m_stable = m_sda[m_change].sampleIndex >= p.fall;
        return true;
    }
    bool ConditionTest(uint8_t newLevel, std::size_t change, int32_t previous, int32_t next) const;
    bool StartTest() const;
    bool StopTest() const;
    bool StartAfterStop();
    bool ReadByte(uint8_t& byte, uint8_t& ack, bool& endOfCapture);
    void BeginPacket();
    void AppendAddress(uint8_t byte, uint8_t ack);
    void AppendData(uint8_t byte, uint8_t ack);
    // Writes the open "[data][ack]" field into the packet.
    void FlushData();
    // Drops the packet being written, its open data field too.
    void DropPacket();
    // The change before `change` (at least 1: record 0 is the level at sample 0, at index 0).
    int32_t PreviousChange(std::size_t change) const { return m_sda[change - 1].sampleIndex; }
    int32_t NextChange(std::size_t change) const
    {
        return change + 1 < m_sda.size() ? m_sda[change + 1].sampleIndex : m_count - 1;
    }

    int32_t m_clockChannel;
    int32_t m_dataChannel;
    float m_clockThreshold = 0.0f;
    float m_dataThreshold = 0.0f;
    int32_t m_count = 0;
    std::vector<Pulse> m_pulses;
    std::vector<LineTransition> m_sda;  // the level at sample 0, then the changes
    int64_t m_pulse = -1;
    std::size_t m_change = 0;
    bool m_stable = false;
    int32_t m_packetNumber = 0;
    // The texts of the "[data][ack]" field being appended to, byte by byte; it is the
    // packet's last field until the next one is written (FlushData).
    DecodedField m_data;
    bool m_dataOpen = false;
    TimeText m_startText{};
};

}  // namespace Tessaryn
