/*
 * Picks a decoder by the configured protocol id, gives it the settings, the sample rate and the
 * channel source, runs it and hands its packets to the caller. Each decoder is local to its case
 * and gets its source before Decode is called. A false result means that the id has no case here
 * or that a needed line has no data; the output list is then left as it was.
 */
#include "decode/BusProtocolRunners.h"

#include "decode/Arinc429ProtocolDecode.h"
#include "decode/CanProtocolDecode.h"
#include "decode/DccProtocolDecode.h"
#include "decode/Dmx512ProtocolDecode.h"
#include "decode/FlexRayProtocolDecode.h"
#include "decode/LinProtocolDecode.h"
#include "decode/ProtocolRunners.h"
#include "decode/UsbProtocolDecode.h"

namespace Tessaryn {

namespace {

template <typename Decoder>
bool Finish(Decoder& d, DecodedPackets& out)
{
    // The return value of Decode is dropped: true tells the caller that the decoder ran, even if
    // it found no packet.
    d.Decode();
    out = d.ReleasePackets();
    return true;
}

// Decoders that take a copy of one channel's source.
template <typename Decoder>
bool RunSingle(Decoder& d, const Decode::ChannelSource (&src)[4], int32_t channel, DecodedPackets& out)
{
    // Tested before src[channel] is indexed.
    if (!SourceHasData(src, channel)) {
        return false;
    }
    Decode::ChannelSource copy = src[channel];
    d.SetSource(&copy);
    return Finish(d, out);
}

}  // namespace

bool RunBusProtocolDecoder(const DecodeChannelConfig& config, const Decode::ChannelSource (&sources)[4],
                           int32_t sampleRate, DecodedPackets& out)
{
    const DecodeProtocolSettings& s = config.settings;
    switch (config.protocolId) {
    case SERIAL_PROTOCOL_CAN_HIGH: {
        CanHighProtocolDecode d(sampleRate, s.canHigh);
        return RunSingle(d, sources, s.canHigh.sourceChannel, out);
    }
    case SERIAL_PROTOCOL_CAN_LOW: {
        CanLowProtocolDecode d(sampleRate, s.canLow);
        return RunSingle(d, sources, s.canLow.sourceChannel, out);
    }
    case SERIAL_PROTOCOL_LIN: {
        // Argument order differs between decoders: CAN and ARINC 429 take the sample rate first;
        // LIN, FlexRay and DMX512 take the settings first.
        LinProtocolDecode d(s.lin, sampleRate);
        return RunSingle(d, sources, s.lin.sourceChannel, out);
    }
    case SERIAL_PROTOCOL_FLEXRAY: {
        FlexRayProtocolDecode d(s.flexRay, sampleRate);
        return RunSingle(d, sources, s.flexRay.sourceChannel, out);
    }
    case SERIAL_PROTOCOL_ARINC429: {
        ARINC429ProtocolDecode d(sampleRate, s.arinc429);
        return RunSingle(d, sources, s.arinc429.line.sourceChannel, out);
    }
    case SERIAL_PROTOCOL_DMX512: {
        DMX512ProtocolDecode d(s.dmx512, sampleRate);
        return RunSingle(d, sources, s.dmx512.sourceChannel, out);
    }
    case SERIAL_PROTOCOL_USB: {
        const int32_t a = s.usb.lineA.sourceChannel;
        const int32_t b = s.usb.lineB.sourceChannel;
        // USB is decoded from two wires together, so one wire without data ends the run before a
        // decoder is built.
        if (!SourceHasData(sources, a) || !SourceHasData(sources, b)) {
            return false;
        }
        USBProtocolDecode d(sampleRate, s.usb);
        Decode::ChannelSource dPlus = sources[a];
        Decode::ChannelSource dMinus = sources[b];
        d.SetTwoSources(&dPlus, &dMinus);
        return Finish(d, out);
    }
    case SERIAL_PROTOCOL_DCC: {
        const int32_t c = s.dcc.line.sourceChannel;
        if (!SourceHasData(sources, c)) {
            return false;
        }
        DCCProtocolDecode d(sampleRate, c);
        // The decoder stores a pointer to this copy, so it must live until Finish returns.
        Decode::ChannelSource copy = sources[c];
        d.SetSource(&copy);
        // The second threshold, its flag and the bit order of the DCC settings are not passed on.
        d.SetThresholds(s.dcc.line.threshold1, s.dcc.line.threshold1);
        return Finish(d, out);
    }
    default:
        return false;
    }
}

}  // namespace Tessaryn
