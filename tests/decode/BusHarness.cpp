/*
 * Turns rendered lines into decoded packets for one channel configuration, and writes bits and
 * bytes as hex text in the form that tests compare with packet fields.
 */
#include "BusHarness.h"

#include "decode/BitText.h"

namespace Tessaryn::TestKit {

DecodedPacketMap RunBusConfig(const Lines& lines, int32_t sampleRate, const DecodeChannelConfig& cfg)
{
    return ToPacketMap(DecodeLines(lines, sampleRate, cfg));
}

std::string HexOfReversedGroups(const std::string& lineBits)
{
    return BitsToHex(ReverseBitsPerByte(lineBits));
}

std::string BytesHex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (uint8_t b : bytes) {
        out += UpperHex(b, 2);
    }
    return out;
}

}  // namespace Tessaryn::TestKit
