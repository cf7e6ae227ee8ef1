#pragma once
// CAN 2.0 data frame decoders (standard and extended identifiers) for a channel on the
// CAN-high or the CAN-low wire. The two classes differ only in the wire's polarity: the
// dominant level thresholds to 1 on CAN high and to 0 on CAN low.
#include "decode/BusProtocolDecoder.h"
#include "decode/DecodeChannelConfig.h"

#include <string>
#include <string_view>

namespace Tessaryn {

class CCanProtocolDecode : public CBusProtocolDecoder {
public:
    ~CCanProtocolDecode() override;

    int32_t Decode() override;
    void Clear() override;
    bool IsBitUsable(int32_t bitIndex) override;
    int32_t NextUsableBit(int32_t from) override { return NextLevelStart(from, StartLevelOf(m_parse.startLevel)); }
    void BuildFrameFormat(int32_t frameType) override;
    bool CheckFrame(int32_t frameType) override;
    // The fields as read, the identifier with the extended identifier appended when there is one.
    void WriteFrameFields() override;

    // CRC-15 of CAN over a bit text in logical levels (dominant '0').
    static uint32_t Crc15(const std::string& logicalBits);
    // The same over a text of '0' and '1' whose character `one` stands for a logical 1, eight
    // bits at a time.
    static uint32_t Crc15OfBits(std::string_view bits, char one);

protected:
    CCanProtocolDecode(bool highWire, int32_t sampleRate, const CanDecodeSettings& settings);

private:
    bool m_highWire;
    CanDecodeSettings m_settings;  // bitOrder is kept but bits are always shown as received
    std::string m_mergedId;  // the merged identifier's bits, their memory reused
};

class CanHighProtocolDecode : public CCanProtocolDecode {
public:
    CanHighProtocolDecode(int32_t sampleRate, const CanDecodeSettings& settings)
        : CCanProtocolDecode(true, sampleRate, settings)
    {
    }
};

class CanLowProtocolDecode : public CCanProtocolDecode {
public:
    CanLowProtocolDecode(int32_t sampleRate, const CanDecodeSettings& settings)
        : CCanProtocolDecode(false, sampleRate, settings)
    {
    }
};

}  // namespace Tessaryn
