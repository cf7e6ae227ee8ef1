/*
 * Feeds test signals to the protocol runner and turns its packets into maps that tests can
 * compare. RenderLines and CharacterLines make the samples. Each protocol's Run function hands its
 * settings to RunGroup, which places them in an otherwise default config; DecodeLines then points
 * channel sources at the samples and runs the decoder, and ToPacketMap copies the packets out. The
 * sources never own samples, so the lines must outlive the run.
 */
#include "DecodeHarness.h"

#include "decode/ProtocolRunners.h"

#include <algorithm>

namespace Tessaryn::TestKit {

// An empty line keeps a default source, which is how a test leaves a channel unconnected. The
// runner's return value is dropped, so callers see only the packets.
DecodedPackets DecodeLines(const Lines& lines, int32_t sampleRate, const DecodeChannelConfig& cfg)
{
    Decode::ChannelSource sources[4];
    for (int c = 0; c < 4; ++c) {
        if (!lines.ch[c].empty()) {
            const auto n = static_cast<int32_t>(lines.ch[c].size());
            sources[c] = Decode::ChannelSource{lines.ch[c].data(), n, 1, n};
        }
    }
    DecodedPackets out;
    RunProtocolDecoder(cfg, sources, sampleRate, out);
    return out;
}

// The list is walked in ascending number, so the end hint is always right and each insertion is
// cheap. Copy() gives fields that own their texts, so the map may outlive the list.
DecodedPacketMap ToPacketMap(const DecodedPackets& packets)
{
    DecodedPacketMap map;
    for (const auto& [number, fields] : packets) {
        map.emplace_hint(map.end(), number, fields.Copy());
    }
    return map;
}

DecodedPackets ToPackets(const DecodedPacketMap& map)
{
    DecodedPackets packets;
    for (const auto& [number, fields] : map) {
        packets.Add(number, fields);
    }
    return packets;
}

UartDecodeSettings UartSettingsFor(const UartFormat& f, float threshold)
{
    UartDecodeSettings s;
    s.bitRate = static_cast<int32_t>(f.baud);
    s.threshold1 = threshold;
    // A character on an idle-high line starts with a fall, which takes edge value 2; an idle-low
    // line starts with a rise and takes 1.
    s.packetEdge = f.idleHigh ? 2 : 1;
    s.invert = f.idleHigh ? 0 : 1;  // an idle-low line shows the character inverted
    s.bitOrder = 0;
    s.dataBits = f.dataBits;
    s.parity = f.parity;
    // The setting is a code, not a count: 2 stop bits become 3 and everything else becomes 1.
    s.stopBits = f.stopBits == 2 ? 3 : 1;
    return s;
}

// The member pointer selects which settings group to replace, and its type must match that of s,
// so settings cannot end up in another protocol's group.
template <typename Group>
DecodedPacketMap RunGroup(const Lines& lines, int32_t sampleRate, int32_t protocol, Group DecodeProtocolSettings::*group,
                          const Group& s)
{
    DecodeChannelConfig cfg;
    cfg.enabled = 1;
    cfg.protocolId = protocol;
    cfg.settings.*group = s;
    return ToPacketMap(DecodeLines(lines, sampleRate, cfg));
}

// Masking keeps the index inside the four lines, so channel 6 lands on 2. The other lines stay
// empty.
Lines OneLine(const std::vector<float>& samples, int32_t channel)
{
    Lines l;
    l.ch[channel & 3] = samples;
    return l;
}

DecodedPacketMap RunUart(const std::vector<float>& samples, int32_t sampleRate, const UartDecodeSettings& s)
{
    return RunGroup(OneLine(samples, s.sourceChannel), sampleRate, SERIAL_PROTOCOL_UART, &DecodeProtocolSettings::uart, s);
}

DecodedPacketMap RunSpi(const Lines& lines, int32_t sampleRate, const SpiDecodeSettings& s)
{
    return RunGroup(lines, sampleRate, SERIAL_PROTOCOL_SPI, &DecodeProtocolSettings::spi, s);
}

DecodedPacketMap RunI2s(const Lines& lines, int32_t sampleRate, const I2sDecodeSettings& s)
{
    return RunGroup(lines, sampleRate, SERIAL_PROTOCOL_I2S, &DecodeProtocolSettings::i2s, s);
}

DecodedPacketMap RunI2c(const Lines& lines, int32_t sampleRate, const I2cDecodeSettings& s)
{
    return RunGroup(lines, sampleRate, SERIAL_PROTOCOL_I2C, &DecodeProtocolSettings::i2c, s);
}

DecodedPacketMap RunOneWire(const std::vector<float>& samples, int32_t sampleRate, const OneWireDecodeSettings& s)
{
    return RunGroup(OneLine(samples, s.line.sourceChannel), sampleRate, SERIAL_PROTOCOL_ONE_WIRE,
                    &DecodeProtocolSettings::oneWire, s);
}

Lines RenderLines(std::initializer_list<const LevelTrack*> tracks, const RenderOptions& r)
{
    Lines l;
    double end = 0;
    for (const LevelTrack* t : tracks) {
        end = std::max(end, t->End());
    }
    // The longest track sets the length for all, since clocked decoders refuse unequal lines. An
    // end of 0.5 s at 1000 samples per second gives 501 samples. There is room for four tracks at
    // most.
    const int64_t n = static_cast<int64_t>(end * r.sampleRate) + 1;
    int c = 0;
    for (const LevelTrack* t : tracks) {
        RenderOptions o = r;
        o.seed = r.seed + static_cast<uint32_t>(c);  // independent noise per line
        l.ch[c++] = Render(*t, o, n);
    }
    return l;
}

// Any character other than '1' becomes 0.0. The sources point into samples, so samples must not
// change while they are in use.
CharacterLines::CharacterLines(std::initializer_list<const std::string*> texts)
{
    for (const std::string* t : texts) {
        std::vector<float> v;
        for (char ch : *t) {
            v.push_back(ch == '1' ? 1.0f : 0.0f);
        }
        samples.push_back(std::move(v));
    }
    for (const auto& v : samples) {
        sources.push_back(Decode::ChannelSource{v.data(), static_cast<int32_t>(v.size()), 1, 0});
    }
}

// Returns the first field of that name, or nullptr when there is none. The pointer is valid only
// as long as the packet is.
const DecodedField* FindField(const std::vector<DecodedField>& packet, const std::string& name)
{
    for (const DecodedField& f : packet) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

// Keeps order and duplicates, so tests can check the whole sequence.
std::vector<std::string> FieldNames(const std::vector<DecodedField>& packet)
{
    std::vector<std::string> out;
    for (const DecodedField& f : packet) {
        out.push_back(f.name);
    }
    return out;
}

}  // namespace Tessaryn::TestKit
