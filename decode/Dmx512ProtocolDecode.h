#pragma once
// DMX512 decoder: break, mark after break, start code and the data slots of each packet.
#include "decode/BaseProtocolDecoder.h"
#include "decode/DecodeChannelConfig.h"

#include <string>

namespace Tessaryn {

class DMX512ProtocolDecode : public CBaseProtocolDecoder {
public:
    DMX512ProtocolDecode(const Dmx512DecodeSettings& settings, int32_t sampleRate);
    ~DMX512ProtocolDecode() override;

    int32_t Decode() override;
    void Clear() override;
    void SetSource(Decode::ChannelSource* source) override;
    bool IsBitUsable(int32_t bitIndex) override;
    void BuildFrameFormat(int32_t frameType) override;
    bool MatchPacketAt(int32_t frameType, int32_t start);

private:
    bool ReadRun(const FrameFieldDef& def, std::string& text);
    bool ReadFixed(const FrameFieldDef& def, std::string& text);
    void ReadSlots(const FrameFieldDef& def, std::string& text);

    Dmx512DecodeSettings m_settings;  // bitOrder is kept, not read
    int32_t m_sampleRate;
    Decode::ChannelSource m_source{};
    int32_t m_readPos = 0;
};

}  // namespace Tessaryn
