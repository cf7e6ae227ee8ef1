#pragma once
// SPI decoder: one packet per chip-select period with at least one sampled bit.
#include "decode/LineProtocolDecoder.h"

#include <vector>

namespace Tessaryn {

class SPIProtocolDecode : public CLineProtocolDecoder {
public:
    SPIProtocolDecode(int32_t sampleRate, bool sampleOnRising, bool selectActiveHigh, bool msbFirst,
                      int32_t selectChannel, int32_t clockChannel, int32_t dataChannel);
    ~SPIProtocolDecode() override;

    // Returns -1 without decoding when the lines are missing or of different length.
    int32_t Decode() override;
    void SetThreeSources(Decode::ChannelSource* select, Decode::ChannelSource* clock, Decode::ChannelSource* data) override;
    void SetThresholds(double select, double clock, double data);

private:
    uint8_t m_sampleLevel;
    uint8_t m_activeLevel;
    bool m_msbFirst;
    int32_t m_selectChannel;
    int32_t m_clockChannel;
    int32_t m_dataChannel;
    float m_selectThreshold = 0.0f;
    float m_clockThreshold = 0.0f;
    float m_dataThreshold = 0.0f;
    std::vector<LineTransition> m_select;
};

}  // namespace Tessaryn
