#include "BusHarness.h"

#include "decode/BitText.h"
#include "decode/ProtocolRunners.h"

#include <cmath>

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

double TimeTextResolution(const std::string& text)
{
    const double v = ParseTimeText(text);
    const double unit = ParseTimeText("1" + text.substr(text.find_first_not_of("0123456789.-+e")));
    return std::isnan(v) || std::isnan(unit) ? 0.0 : 0.01 * unit;
}

::testing::AssertionResult TimeTextNear(const std::string& text, double want, double tolerance)
{
    const double v = ParseTimeText(text);
    const double limit = tolerance + TimeTextResolution(text);
    if (!std::isnan(v) && std::fabs(v - want) <= limit) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "time text \"" << text << "\" is not within " << limit << " s of " << want;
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
