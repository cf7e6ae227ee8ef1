#pragma once
// Runs the decoders on rendered test signals the way the decoding stage does.
#include "ProtocolEncoders.h"
#include "decode/DecodeChannelConfig.h"
#include "decode/DecodedPacket.h"
#include "decode/SignalEdges.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace Tessaryn::TestKit {

// Owned copies of a decoder run's packets by number, for comparisons.
using DecodedPacketMap = std::map<int32_t, std::vector<DecodedField>>;
DecodedPacketMap ToPacketMap(const DecodedPackets& packets);
DecodedPackets ToPackets(const DecodedPacketMap& map);

struct Lines {
    std::vector<float> ch[4];
};

// The default UART group with the given line format, threshold and bit rate.
UartDecodeSettings UartSettingsFor(const UartFormat& f, float threshold);

// Runs the decoding stage's runner for `cfg` on the lines (in place, no copies).
DecodedPackets DecodeLines(const Lines& lines, int32_t sampleRate, const DecodeChannelConfig& cfg);

DecodedPacketMap RunUart(const std::vector<float>& samples, int32_t sampleRate, const UartDecodeSettings& s);
DecodedPacketMap RunSpi(const Lines& lines, int32_t sampleRate, const SpiDecodeSettings& s);
DecodedPacketMap RunI2s(const Lines& lines, int32_t sampleRate, const I2sDecodeSettings& s);
DecodedPacketMap RunI2c(const Lines& lines, int32_t sampleRate, const I2cDecodeSettings& s);
DecodedPacketMap RunOneWire(const std::vector<float>& samples, int32_t sampleRate, const OneWireDecodeSettings& s);

// Renders tracks onto channels 0, 1, 2 ... with one common length and per-line noise seeds.
Lines RenderLines(std::initializer_list<const LevelTrack*> tracks, const RenderOptions& r);

// Lines written as '0'/'1' characters, one sample each (levels 0.0 and 1.0), with their
// sources for a decoder.
struct CharacterLines {
    explicit CharacterLines(std::initializer_list<const std::string*> texts);
    std::vector<std::vector<float>> samples;
    std::vector<Decode::ChannelSource> sources;
};

// The text of the named field of a packet ("" and a test failure when it is missing).
const DecodedField* FindField(const std::vector<DecodedField>& packet, const std::string& name);
std::vector<std::string> FieldNames(const std::vector<DecodedField>& packet);

}  // namespace Tessaryn::TestKit
