#pragma once
// FlexRay decoder: transmission and frame start sequences, header, payload, payload CRC and
// frame end sequence; the byte start sequence in front of every byte is removed.
#include "decode/BusProtocolDecoder.h"
#include "decode/DecodeChannelConfig.h"

#include <string>

namespace Tessaryn {

class FlexRayProtocolDecode : public CBusProtocolDecoder {
public:
    FlexRayProtocolDecode(const FlexRayDecodeSettings& settings, int32_t sampleRate);

    int32_t Decode() override;
    bool IsBitUsable(int32_t bitIndex) override;
    int32_t NextUsableBit(int32_t from) override { return NextRunStart(from, 0); }
    void BuildFrameFormat(int32_t frameType) override;
    bool MatchFlexRayFrame(int32_t frameType, int32_t start);

private:
    FlexRayDecodeSettings m_settings;
};

}  // namespace Tessaryn
