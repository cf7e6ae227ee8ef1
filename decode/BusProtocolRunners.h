#pragma once
// Runners of the bus and field-bus decoders (CAN high and low, LIN, FlexRay, ARINC 429,
// USB, DMX512, DCC), called from the runner table of RunProtocolDecoder.
#include "decode/DecodeChannelConfig.h"
#include "decode/DecodedPacket.h"
#include "decode/SignalEdges.h"

namespace Tessaryn {

// Same contract as RunProtocolDecoder, for the protocols above; false for every other id.
bool RunBusProtocolDecoder(const DecodeChannelConfig& config, const Decode::ChannelSource (&sources)[4],
                           int32_t sampleRate, DecodedPackets& out);

}  // namespace Tessaryn
