#pragma once
// LIN decoder: break, sync byte, protected identifier, response bytes and checksum, read
// from the recovered bits with a fixed parser.
#include "decode/BusProtocolDecoder.h"
#include "decode/DecodeChannelConfig.h"

#include <string>

namespace Tessaryn {

class LinProtocolDecode : public CBusProtocolDecoder {
public:
    LinProtocolDecode(const LinDecodeSettings& settings, int32_t sampleRate);

    int32_t Decode() override;
    bool IsBitUsable(int32_t bitIndex) override;
    int32_t NextUsableBit(int32_t from) override { return NextRunStart(from, 0); }

private:
    bool ParseFrameAt(int32_t start);
    // One byte: skips idle (level 1) bits, then start bit, 8 bits, stop bit. On success p is
    // on the stop bit and `byte` holds the 8 bits in transmission order.
    bool ReadByte(int32_t& p, std::string& byte) const;
    int16_t Level(int32_t i) const { return m_bits[static_cast<std::size_t>(i)].level; }

    LinDecodeSettings m_settings;  // reserved, bitOrder and invert are kept, not read
};

}  // namespace Tessaryn
