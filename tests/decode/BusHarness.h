#pragma once
// Runs the bus decoders through the decoding stage's runner table on rendered test lines.
#include "DecodeHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Tessaryn::TestKit {

DecodedPacketMap RunBusConfig(const Lines& lines, int32_t sampleRate, const DecodeChannelConfig& cfg);

template <typename Group>
DecodedPacketMap RunBus(const Lines& lines, int32_t sampleRate, int32_t protocol, Group DecodeProtocolSettings::*group,
                        const Group& s)
{
    DecodeChannelConfig cfg;
    cfg.enabled = 1;
    cfg.protocolId = protocol;
    cfg.settings.*group = s;
    return RunBusConfig(lines, sampleRate, cfg);
}

inline Lines OnChannel(std::vector<float> samples, int channel = 0)
{
    Lines l;
    l.ch[channel & 3] = std::move(samples);
    return l;
}

// The hex text a decoder shows for bits received in line order with each 8-bit group
// reversed (bit order 0).
std::string HexOfReversedGroups(const std::string& lineBits);
// The precision of a decoder time text's two decimals (0.01 of its unit).
inline double TimeTextResolution(const std::string& text)
{
    const double v = ParseTimeText(text);
    const double unit = ParseTimeText("1" + text.substr(std::min(text.size(), text.find_first_not_of("0123456789.-+e"))));
    return std::isnan(v) || std::isnan(unit) ? 0.0 : 0.01 * unit;
}

// |time of text - want| <= tolerance + the text's precision. (Inline: the benchmark links
// this kit without GoogleTest.)
inline ::testing::AssertionResult TimeTextNear(const std::string& text, double want, double tolerance)
{
    const double v = ParseTimeText(text);
    const double limit = tolerance + TimeTextResolution(text);
    if (!std::isnan(v) && std::fabs(v - want) <= limit) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "time text \"" << text << "\" is not within " << limit << " s of " << want;
}

// Upper-case hex of bytes, two digits each.
std::string BytesHex(const std::vector<uint8_t>& bytes);

}  // namespace Tessaryn::TestKit
