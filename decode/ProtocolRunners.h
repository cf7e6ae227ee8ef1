#pragma once
// One runner per protocol: checks the sources a decoder needs, builds the decoder with the
// channel's settings group, decodes and hands back its packets.
#include "decode/DecodeChannelConfig.h"
#include "decode/DecodedPacket.h"
#include "decode/SignalEdges.h"

namespace Tessaryn {

// Decodes one channel's configured protocol on `sources` (channels A-D). Replaces `out` and
// returns true when a decoder ran; returns false and leaves `out` untouched when the
// protocol has no decoder (0, SD_SPI, unknown ids) or a source channel it needs is outside
// 0-3 or has no samples.
bool RunProtocolDecoder(const DecodeChannelConfig& config, const Decode::ChannelSource (&sources)[4],
                        int32_t sampleRate, DecodedPackets& out);

// Whether `channel` names one of the four sources and that source has samples.
bool SourceHasData(const Decode::ChannelSource (&sources)[4], int32_t channel);

}  // namespace Tessaryn
