#pragma once
// ARINC 429 decoder: 32-bit words of a bipolar return-to-zero line (high, null and low
// levels), read as label, SDI, data, SSM and parity.
#include "decode/BusProtocolDecoder.h"
#include "decode/DecodeChannelConfig.h"

namespace Tessaryn {

class ARINC429ProtocolDecode : public CBusProtocolDecoder {
public:
    ARINC429ProtocolDecode(int32_t sampleRate, const Arinc429DecodeSettings& settings);

    int32_t Decode() override;
    bool IsBitUsable(int32_t bitIndex) override;
    bool MatchWordAt(int32_t frameType, int32_t start);

    // Bit records per second: one per half bit of the fixed 100 kbit/s line rate, so that a
    // word reads as data records each followed by one null record.
    static constexpr int32_t kHalfBitRate = 200000;

private:
    void BuildWordFormat();

    Arinc429DecodeSettings m_settings;  // useThreshold2, bitOrder, packetEdge are kept, not read
};

}  // namespace Tessaryn
