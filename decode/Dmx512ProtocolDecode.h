#pragma once
// DMX512 decoder: break, mark after break, start code and the data slots of each packet.
#include "decode/BusProtocolDecoder.h"
#include "decode/DecodeChannelConfig.h"

#include <string>

namespace Tessaryn {

class DMX512ProtocolDecode : public CBusProtocolDecoder {
public:
    DMX512ProtocolDecode(const Dmx512DecodeSettings& settings, int32_t sampleRate);

    int32_t Decode() override;
    bool IsBitUsable(int32_t bitIndex) override;
    int32_t NextUsableBit(int32_t from) override { return NextRunStart(from, 0); }
    void BuildFrameFormat(int32_t frameType) override;
    bool MatchPacketAt(int32_t frameType, int32_t start);

private:
    bool ReadRun(const FrameFieldDef& def, std::string& text);
    bool ReadFixed(const FrameFieldDef& def, std::string& text);
    void ReadSlots(const FrameFieldDef& def, std::string& text);

    Dmx512DecodeSettings m_settings;  // bitOrder is kept, not read
    int32_t m_readPos = 0;  // next bit to read; the packet's end after a match
};

}  // namespace Tessaryn
