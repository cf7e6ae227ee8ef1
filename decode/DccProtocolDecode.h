#pragma once
// DCC (model railway track signal) decoder: tells one-bits from zero-bits by the duration of
// each pair of half bits and reads preamble, address, data bytes and the packet end bit.
#include "decode/BaseProtocolDecoder.h"

#include <array>
#include <string>
#include <vector>

namespace Tessaryn {

class DCCProtocolDecode : public CBaseProtocolDecoder {
public:
    DCCProtocolDecode(int32_t sampleRate, int32_t sourceChannel);
    ~DCCProtocolDecode() override;

    int32_t Decode() override;
    // Files the source under the decoder's source channel (0-3).
    void SetSource(Decode::ChannelSource* source) override;
    // The caller writes the line's threshold into both; only the first is read.
    void SetThresholds(float first, float second)
    {
        m_threshold[0] = first;
        m_threshold[1] = second;
    }

private:
    enum BitKind { BIT_NONE, BIT_ONE, BIT_ZERO };
    BitKind Classify(std::size_t p) const;
    bool ReadByte(std::size_t& p, uint32_t& byte) const;
    std::string TimeText(std::size_t entry) const;
    void ParsePackets();

    int32_t m_sampleRate;
    double m_usPerSample;
    int32_t m_sourceIndex;
    std::array<const Decode::ChannelSource*, 4> m_sources{};
    std::array<float, 2> m_threshold{};
    std::vector<LineTransition> m_transitions;
    std::string m_unit;  // "µs" in the ANSI code page
};

}  // namespace Tessaryn
