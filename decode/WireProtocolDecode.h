#pragma once
// 1-Wire decoder: resets and presence responses by the length of their low pulses, data bits
// by time slots read at the master's sampling point, at standard speed or in overdrive (after
// an overdrive ROM command); one packet runs from a reset to the next.
#include "decode/BaseProtocolDecoder.h"
#include "decode/DecodeChannelConfig.h"

namespace Tessaryn {

class WireProtocolDecode : public CBaseProtocolDecoder {
public:
    WireProtocolDecode(int32_t sourceChannel, float threshold1, uint8_t useThreshold2, float threshold2,
                       int32_t bitOrder, int32_t sampleRate);
    WireProtocolDecode(const OneWireDecodeSettings& s, int32_t sampleRate)
        : WireProtocolDecode(s.line.sourceChannel, s.line.threshold1, s.line.useThreshold2,
                             s.line.threshold2, s.bitOrder, sampleRate)
    {
    }
    ~WireProtocolDecode() override;

    int32_t Decode() override;
    void Clear() override;
    void SetSource(Decode::ChannelSource* source) override;

private:
    void FinishPacket(const std::string& dataBits, double startTime, double endTime, int32_t& counter);

    int32_t m_sourceChannel;
    float m_threshold1;
    uint8_t m_useThreshold2;
    float m_threshold2;
    int32_t m_bitOrder;  // stored, not read: data is always shown most significant bit first
    int32_t m_sampleRate;
    Decode::ChannelSource m_source{};
};

}  // namespace Tessaryn
