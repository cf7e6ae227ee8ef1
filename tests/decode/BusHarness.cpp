#include "BusHarness.h"

#include "decode/BitText.h"
#include "decode/ProtocolRunners.h"

namespace Tessaryn::TestKit {

DecodedPacketMap RunBusConfig(const Lines& lines, int32_t sampleRate, const DecodeChannelConfig& cfg)
{
    Decode::ChannelSource sources[4];
    for (int c = 0; c < 4; ++c) {
        if (!lines.ch[c].empty()) {
            const auto n = static_cast<int32_t>(lines.ch[c].size());
            sources[c] = Decode::ChannelSource{lines.ch[c].data(), n, 1, n};
        }
    }
    DecodedPacketMap out;
    RunProtocolDecoder(cfg, sources, sampleRate, out);
    return out;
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
