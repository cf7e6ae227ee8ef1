#pragma once
// I2S decoder: one packet per audio word; the first and the last word of a capture are
// dropped because they are usually cut by the capture's ends.
#include "decode/LineProtocolDecoder.h"

#include <vector>

namespace Tessaryn {

class I2SProtocolDecode : public CLineProtocolDecoder {
public:
    I2SProtocolDecode(int32_t sampleRate, int32_t wordSelectChannel, int32_t clockChannel,
                      int32_t dataChannel);
    ~I2SProtocolDecode() override;

    // Returns -1 without decoding when the lines are missing or of different length.
    int32_t Decode() override;
    void SetThreeSources(Decode::ChannelSource* wordSelect, Decode::ChannelSource* clock, Decode::ChannelSource* data) override;
    void SetThresholds(double wordSelect, double clock, double data);

private:
    struct Word {
        uint32_t value = 0;
        int32_t bits = 0;
    };
    void HandlePeriod(std::size_t cursor);
    void EmitPending(std::size_t cursor);
    void EmitCurrent(std::size_t cursor);
    void EmitWord(const Word& word, bool right);
    uint8_t WordSelectLevelAt(std::size_t cursor) const;

    int32_t m_wordSelectChannel;
    int32_t m_clockChannel;
    int32_t m_dataChannel;
    float m_wordSelectThreshold[2] = {0.0f, 0.0f};
    float m_clockThreshold[2] = {0.0f, 0.0f};
    float m_dataThreshold[2] = {0.0f, 0.0f};
    std::vector<LineTransition> m_ws;
    std::vector<LineTransition> m_clock;
    std::vector<LineTransition> m_data;
    std::size_t m_clk = 0;
    std::size_t m_dat = 0;
    int32_t m_periods = 0;
    Word m_pending;
    Word m_current;
    bool m_pendingFlag = false;
    std::string m_startText;
    std::string m_endText;
    std::vector<std::vector<DecodedField>> m_finished;
};

}  // namespace Tessaryn
