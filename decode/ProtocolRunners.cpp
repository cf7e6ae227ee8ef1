/*
 * Turns a protocol id into a decoder run: a runner checks the source channels, builds the decoder
 * as a local object, gives it its sources and settings and takes its packets. UART, SPI, I2S, I2C
 * and 1-Wire are run here, and other ids go on to the bus runner. The five runners check before
 * they build, so when they return false the output has not been touched. The line decoders store
 * pointers to the sources, which must therefore live until decoding ends.
 */
#include "decode/ProtocolRunners.h"

#include "decode/BusProtocolRunners.h"
#include "decode/I2CProtocolDecode.h"
#include "decode/I2SProtocolDecode.h"
#include "decode/SPIProtocolDecode.h"
#include "decode/UartProtocolDecode.h"
#include "decode/WireProtocolDecode.h"

namespace Tessaryn {

bool SourceHasData(const Decode::ChannelSource (&sources)[4], int32_t channel)
{
    // Channel numbers come from settings files: anything outside 0-3 has no data.
    return channel >= 0 && channel < 4 && sources[channel].samples != nullptr;
}

namespace {

template <typename Decoder>
void Finish(Decoder& d, DecodedPackets& out)
{
    // The result of Decode is not looked at: SPI returns -1 for lines of different length, and the
    // runner still hands over the packets and returns true.
    d.Decode();
    out = d.ReleasePackets();
}

bool RunUart(const UartDecodeSettings& s, const Decode::ChannelSource (&src)[4], int32_t rate, DecodedPackets& out)
{
    if (!SourceHasData(src, s.sourceChannel)) {
        return false;
    }
    UartProtocolDecode d(rate, s);
    // src is const, so SetSource gets the address of a local copy. It holds the same sample
    // pointer; no samples are duplicated.
    Decode::ChannelSource copy = src[s.sourceChannel];
    d.SetSource(&copy);
    Finish(d, out);
    return true;
}

bool RunSpi(const SpiDecodeSettings& s, const Decode::ChannelSource (&src)[4], int32_t rate, DecodedPackets& out)
{
    const int32_t sel = s.selectSourceChannel;
    const int32_t clk = s.clock.sourceChannel;
    const int32_t dat = s.data.sourceChannel;
    // Must come before src is indexed below: a channel number of 4 ends here instead of reading
    // past the array.
    if (!SourceHasData(src, sel) || !SourceHasData(src, clk) || !SourceHasData(src, dat)) {
        return false;
    }
    // Only the value 1 picks rising edge, active high and most significant bit first; any other
    // value picks the opposite.
    SPIProtocolDecode d(rate, s.sampleEdge == 1, s.selectActiveState == 1, s.bitOrder == 1, sel, clk, dat);
    // Each source goes into the slot of its own channel number, the number the decoder was built
    // with. Lines that share a channel file the same pointer twice.
    d.SetChannelSource(sel, &src[sel]);
    d.SetChannelSource(clk, &src[clk]);
    d.SetChannelSource(dat, &src[dat]);
    d.SetThresholds(s.selectThreshold1, s.clock.threshold1, s.data.threshold1);
    Finish(d, out);
    return true;
}

bool RunI2s(const I2sDecodeSettings& s, const Decode::ChannelSource (&src)[4], int32_t rate, DecodedPackets& out)
{
    const int32_t ws = s.wordSelect.sourceChannel;
    const int32_t clk = s.clock.sourceChannel;
    const int32_t dat = s.data.sourceChannel;
    if (!SourceHasData(src, ws) || !SourceHasData(src, clk) || !SourceHasData(src, dat)) {
        return false;
    }
    I2SProtocolDecode d(rate, ws, clk, dat);
    d.SetChannelSource(ws, &src[ws]);
    d.SetChannelSource(clk, &src[clk]);
    d.SetChannelSource(dat, &src[dat]);
    d.SetThresholds(s.wordSelect.threshold1, s.clock.threshold1, s.data.threshold1);
    Finish(d, out);
    return true;
}

bool RunI2c(const I2cDecodeSettings& s, const Decode::ChannelSource (&src)[4], int32_t rate, DecodedPackets& out)
{
    const int32_t clk = s.clock.sourceChannel;
    const int32_t dat = s.data.sourceChannel;
    if (!SourceHasData(src, clk) || !SourceHasData(src, dat)) {
        return false;
    }
    I2CProtocolDecode d(rate, clk, dat);
    d.SetChannelSource(clk, &src[clk]);
    d.SetChannelSource(dat, &src[dat]);
    d.SetThresholds(s.clock.threshold1, s.data.threshold1);
    Finish(d, out);
    return true;
}

bool RunOneWire(const OneWireDecodeSettings& s, const Decode::ChannelSource (&src)[4], int32_t rate, DecodedPackets& out)
{
    if (!SourceHasData(src, s.line.sourceChannel)) {
        return false;
    }
    // The settings come before the rate here, unlike in the UART decoder.
    WireProtocolDecode d(s, rate);
    Decode::ChannelSource copy = src[s.line.sourceChannel];
    d.SetSource(&copy);
    Finish(d, out);
    return true;
}

}  // namespace

bool RunProtocolDecoder(const DecodeChannelConfig& config, const Decode::ChannelSource (&sources)[4],
                        int32_t sampleRate, DecodedPackets& out)
{
    const DecodeProtocolSettings& s = config.settings;
    switch (config.protocolId) {
    case SERIAL_PROTOCOL_UART:
        return RunUart(s.uart, sources, sampleRate, out);
    case SERIAL_PROTOCOL_SPI:
        return RunSpi(s.spi, sources, sampleRate, out);
    case SERIAL_PROTOCOL_I2S:
        return RunI2s(s.i2s, sources, sampleRate, out);
    case SERIAL_PROTOCOL_I2C:
        return RunI2c(s.i2c, sources, sampleRate, out);
    case SERIAL_PROTOCOL_ONE_WIRE:
        return RunOneWire(s.oneWire, sources, sampleRate, out);
    default:
        // CAN, LIN, FlexRay, ARINC 429, USB, DMX512 and DCC; no decoder for none, SD_SPI
        // and unknown ids.
        return RunBusProtocolDecoder(config, sources, sampleRate, out);
    }
}

}  // namespace Tessaryn
