// Every decoder's complete output on fixed-seed random captures, held as a digest. The
// digests were taken from the straightforward per-bit and per-field loops the decoders had
// before their fast paths: a fast path must give the same packets byte for byte, so any
// change here is a change of output (intended changes update the digest with the reason).
#include "BusEncoders.h"
#include "BusHarness.h"
#include "DecodeHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace Tessaryn::TestKit {
namespace {

// Builds a reproducible capture for a bus, runs the decoder on it and compares the packet count
// and a hash of the output with stored values. Each builder seeds its own generator, fills frames
// with random content, encodes them to line levels, stores the decoder settings and renders the
// lines to noisy samples. The test calls the builders one after another and passes their Capture
// to RunBusConfig, then to Digest. All draws of a builder come from one generator, so adding,
// removing or moving a draw changes everything drawn after it, and with it the digest.
constexpr int64_t kSamples = 400'000;

// FNV-1a over the packet numbers and every field's four texts, each text ended by its length.
uint64_t Digest(const DecodedPacketMap& packets)
{
    // The start value enters every stored digest, so changing it invalidates all of them, as does
    // changing the multiplier below.
    uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h = (h ^ b[i]) * 1099511628211ull;
        }
    };
    for (const auto& [number, fields] : packets) {
        // Hashes the number's bytes as they lie in memory, so the digest depends on the type's
        // width and the machine's byte order. Packets are hashed in the map's iteration order.
        add(&number, sizeof number);
        for (const DecodedField& f : fields) {
            for (const std::string* s : {&f.name, &f.bitText, &f.invertedText, &f.hexText}) {
                add(s->data(), s->size());
                // Without the length, text could move between neighbouring fields unseen: "ab"
                // then "c" would hash like "a" then "bc". Widening it to 64 bits keeps the hashed
                // byte count independent of the size of size_t.
                const uint64_t n = s->size();
                add(&n, sizeof n);
            }
        }
    }
    return h;
}

struct Capture {
    Lines lines;
    int32_t rate = 0;
    DecodeChannelConfig config;
};

// The member pointer selects the settings group that receives s, and Group is deduced from both,
// so the types must agree. Nothing ties the protocol number to the group: the caller must pass a
// matching pair.
template <typename Group>
void Configure(Capture& c, int32_t protocol, Group DecodeProtocolSettings::*group, const Group& s)
{
    c.config.enabled = 1;
    c.config.protocolId = protocol;
    c.config.settings.*group = s;
}

// Noisy, jittered rendering with occasional glitches, so that damaged frames and resyncs are
// part of the output too.
void RenderNoisy(Capture& c, std::initializer_list<LevelTrack*> tracks, std::mt19937& rng, double noise)
{
    // Lines get channel numbers in list order, so the caller's order must match the channel
    // numbers in its settings.
    int ch = 0;
    for (LevelTrack* t : tracks) {
        for (int g = 0; g < 12; ++g) {
            // Places a glitch at a whole thousandth of the track's length, from 0 to 0.999 of it.
            // The 1.5 sample periods are 1.5 us at 1 MS/s, long enough to reach at least one
            // sample instant. The track itself is changed, so this has to come before Render.
            const double at = t->End() * static_cast<double>(rng() % 1000) / 1000.0;
            t->AddGlitch(at, 1.5 / c.rate);
        }
        RenderOptions r = RenderAt(c.rate, 0, noise);
        r.jitterRms = 0.05 / c.rate;
        // A fresh seed for each line keeps the noise on the lines of one bus from being identical.
        r.seed = rng();
        c.lines.ch[ch++] = Render(*t, r, kSamples);
    }
}

// Raw mt19937 outputs are fixed by the C++ standard, while the results of the standard
// distributions are not. Masks and remainders therefore give the same traffic with any standard
// library.
uint8_t Byte(std::mt19937& rng) { return static_cast<uint8_t>(rng() & 0xFF); }

// Parity 0 is none, 1 even and 2 odd, as the case names 8N1, 7E2 and 5O1 show.
Capture Uart(uint32_t seed, int parity, int stopBits, bool idleHigh, int dataBits)
{
    std::mt19937 rng(seed);
    Capture c;
    // At 115200 baud this gives about 8.68 samples per bit, so bit edges fall at shifting places
    // between samples.
    c.rate = 1'000'000;
    UartFormat f{115200, dataBits, parity, stopBits, idleHigh};
    std::vector<uint32_t> values(4000);
    for (auto& v : values) {
        // Keeps the low dataBits bits: for 5 bits the mask is 32 - 1 = 31.
        v = rng() & ((1u << dataBits) - 1);
    }
    UartSignal sig = EncodeUart(f, values, 3, 1.0 + (rng() % 3));
    UartDecodeSettings s = UartSettingsFor(f, 1.65f);
    // The order is drawn for the decoder only and the encoder is not told. That does no harm here,
    // since the output is compared with a digest and not with the values sent.
    s.bitOrder = static_cast<int32_t>(rng() % 2);
    Configure(c, SERIAL_PROTOCOL_UART, &DecodeProtocolSettings::uart, s);
    RenderNoisy(c, {&sig.line}, rng, 0.3);
    return c;
}

Capture Spi(uint32_t seed, bool msbFirst)
{
    std::mt19937 rng(seed);
    Capture c;
    c.rate = 10'000'000;
    SpiFormat f{1e6, true, false, msbFirst};
    std::vector<SpiWord> words(4000);
    for (auto& w : words) {
        w = {(static_cast<uint64_t>(rng()) << 32) | rng(), 1 + static_cast<int>(rng() % 40)};
    }
    SpiSignal sig = EncodeSpi(f, words, 1.5);
    SpiDecodeSettings s;
    // Channels 0, 1 and 2 are data, clock and select, the order in which the tracks go to
    // RenderNoisy below.
    s.data = {0, 1.65f, 0, {}, 0.0f};
    s.clock = {1, 1.65f, 0, {}, 0.0f};
    s.selectSourceChannel = 2;
    s.selectThreshold1 = 1.65f;
    s.bitOrder = msbFirst ? 1 : 0;
    Configure(c, SERIAL_PROTOCOL_SPI, &DecodeProtocolSettings::spi, s);
    RenderNoisy(c, {&sig.data, &sig.clock, &sig.select}, rng, 0.3);
    return c;
}

Capture I2c(uint32_t seed, double clockHz)
{
    std::mt19937 rng(seed);
    Capture c;
    c.rate = 4'000'000;
    std::vector<I2cTransfer> traffic(300);
    for (auto& t : traffic) {
        const int segments = 1 + static_cast<int>(rng() % 2);
        for (int k = 0; k < segments; ++k) {
            I2cSegment seg;
            seg.address = Byte(rng) & 0x7F;
            seg.read = rng() % 2 != 0;
            seg.addressNack = rng() % 10 == 0;
            seg.bytes.resize(rng() % 5);
            for (auto& b : seg.bytes) {
                b = Byte(rng);
                // One entry is added per data byte, so nacks stays as long as bytes, also when
                // both are empty.
                seg.nacks.push_back(rng() % 8 == 0);
            }
            t.segments.push_back(seg);
        }
    }
    I2cSignal sig = EncodeI2c(clockHz, traffic, 2);
    I2cDecodeSettings s;
    s.data = {0, 1.65f, 0, {}, 0.0f};
    s.clock = {1, 1.65f, 0, {}, 0.0f};
    Configure(c, SERIAL_PROTOCOL_I2C, &DecodeProtocolSettings::i2c, s);
    RenderNoisy(c, {&sig.sda, &sig.scl}, rng, 0.3);
    return c;
}

Capture Can(uint32_t seed, bool highWire)
{
    std::mt19937 rng(seed);
    Capture c;
    c.rate = 4'000'000;
    std::vector<CanFrame> frames(800);
    for (auto& f : frames) {
        f.extended = rng() % 3 == 0;
        // Needs extended to be drawn first: it chooses between a 29-bit and an 11-bit identifier.
        // Either branch takes exactly one draw, so later draws do not shift.
        f.id = f.extended ? rng() & 0x1FFFFFFF : rng() & 0x7FF;
        f.remote = rng() % 10 == 0;
        f.data.resize(rng() % 9);
        for (auto& b : f.data) {
            b = Byte(rng);
        }
        f.badCrc = rng() % 20 == 0;
        // About one frame in 25 gets an error position from 0 to 59; the others keep the field's
        // default.
        if (rng() % 25 == 0) {
            f.errorAfterBits = static_cast<int>(rng() % 60);
        }
    }
    CanSignal sig = EncodeCan(500e3, highWire, frames, std::vector<double>(frames.size(), 3.0));
    CanDecodeSettings s;
    s.threshold1 = 1.65f;
    // High and low wire have separate protocol numbers and settings groups, so both choices must
    // follow the same flag.
    Configure(c, highWire ? SERIAL_PROTOCOL_CAN_HIGH : SERIAL_PROTOCOL_CAN_LOW,
              highWire ? &DecodeProtocolSettings::canHigh : &DecodeProtocolSettings::canLow, s);
    RenderNoisy(c, {&sig.line}, rng, 0.3);
    return c;
}

Capture FlexRay(uint32_t seed)
{
    std::mt19937 rng(seed);
    Capture c;
    c.rate = 80'000'000;
    std::vector<FlexRayFrame> frames(300);
    for (auto& f : frames) {
        // Gives 1 to 2047, which fills the 11-bit frame ID and leaves out 0.
        f.frameId = static_cast<uint16_t>(1 + rng() % 2047);
        f.nullFrame = rng() % 2 != 0;
        // The length is always even, 0 to 14 bytes, because FlexRay counts its payload in two-byte
        // words.
        f.payload.resize(2 * (rng() % 8));
        for (auto& b : f.payload) {
            b = Byte(rng);
        }
    }
    FlexRaySignal sig = EncodeFlexRay(10e6, frames, 20);
    FlexRayDecodeSettings s;
    s.threshold1 = 1.65f;
    Configure(c, SERIAL_PROTOCOL_FLEXRAY, &DecodeProtocolSettings::flexRay, s);
    RenderNoisy(c, {&sig.line}, rng, 0.3);
    return c;
}

Capture Usb(uint32_t seed)
{
    std::mt19937 rng(seed);
    Capture c;
    c.rate = 96'000'000;
    std::vector<UsbPacket> packets(500);
    std::vector<double> gaps;
    const uint8_t pids[] = {0x69, 0xC3, 0xD2, 0xA5, 0x4B, 0xE1, 0x5A};
    for (auto& p : packets) {
        // The 7 must equal the number of entries in pids.
        p.pid = pids[rng() % 7];
        // Address, frame number and data are drawn whatever the pid is, so the draws a packet uses
        // do not depend on its kind.
        p.address = Byte(rng) & 0x7F;
        p.frame = static_cast<uint16_t>(rng() & 0x7FF);
        p.data.resize(rng() % 16);
        for (auto& b : p.data) {
            b = Byte(rng);
        }
        // Gaps run from 3.0 to 5.22 in steps of 0.37, so packets start at varying offsets from the
        // sample grid.
        gaps.push_back(3.0 + (rng() % 7) * 0.37);
    }
    UsbSignal sig = EncodeUsb(12e6, false, packets, gaps);
    UsbDecodeSettings s;
    s.lineA = {0, 1.65f, 0, {}, 0.0f};
    s.lineB = {1, 1.65f, 0, {}, 0.0f};
    Configure(c, SERIAL_PROTOCOL_USB, &DecodeProtocolSettings::usb, s);
    RenderNoisy(c, {&sig.dPlus, &sig.dMinus}, rng, 0.3);
    return c;
}

Capture Lin(uint32_t seed)
{
    std::mt19937 rng(seed);
    Capture c;
    c.rate = 200'000;
    std::vector<LinFrame> frames(200);
    for (auto& f : frames) {
        f.id = Byte(rng) & 0x3F;
        f.data.resize(1 + rng() % 8);
        for (auto& b : f.data) {
            b = Byte(rng);
        }
        f.enhanced = rng() % 2 != 0;
        f.badSync = rng() % 20 == 0;
    }
    LinSignal sig = EncodeLin(19200, frames, 4);
    LinDecodeSettings s;
    s.threshold1 = 1.65f;
    Configure(c, SERIAL_PROTOCOL_LIN, &DecodeProtocolSettings::lin, s);
    RenderNoisy(c, {&sig.line}, rng, 0.3);
    return c;
}

Capture Dmx(uint32_t seed)
{
    std::mt19937 rng(seed);
    Capture c;
    c.rate = 1'000'000;
    std::vector<DmxPacket> packets(12);
    for (auto& p : packets) {
        p = DmxPacket{0, std::vector<uint8_t>(1 + rng() % 512), 100, 12};
        for (auto& b : p.slots) {
            b = Byte(rng);
        }
        // A mark of 1 to 3 us is shorter than the 4 us bit, so successive slots start off the bit
        // grid of the slot before.
        p.markBetweenSlotsUs = 1 + rng() % 3;
    }
    DmxSignal sig = EncodeDmx(packets, 40);
    Dmx512DecodeSettings s;
    s.threshold1 = 1.65f;
    Configure(c, SERIAL_PROTOCOL_DMX512, &DecodeProtocolSettings::dmx512, s);
    RenderNoisy(c, {&sig.line}, rng, 0.3);
    return c;
}

Capture Arinc(uint32_t seed)
{
    std::mt19937 rng(seed);
    Capture c;
    c.rate = 1'000'000;
    std::vector<ArincWord> words(120);
    for (auto& w : words) {
        // A braced list is evaluated from left to right, so these draws have a fixed order; plain
        // function arguments would not guarantee that.
        w = {Byte(rng), static_cast<uint8_t>(rng() % 4), static_cast<uint32_t>(rng() & 0x7FFFF), static_cast<uint8_t>(rng() % 4), rng() % 2 != 0};
    }
    const ArincSignal sig = EncodeArinc(100e3, words, 4);
    Arinc429DecodeSettings s;
    // ARINC 429 has three levels, so two thresholds are needed, at -5 V and +5 V, with the idle
    // level of 0 V between them.
    s.line = {0, -5.0f, 1, {}, 5.0f};
    Configure(c, SERIAL_PROTOCOL_ARINC429, &DecodeProtocolSettings::arinc429, s);
    // This line is rendered by RenderArinc and not through RenderNoisy, so it gets noise but none
    // of the added glitches or jitter.
    RenderOptions r = RenderAt(c.rate, 0, 0.3);
    r.seed = rng();
    c.lines.ch[0] = RenderArinc(sig, r);
    // Cuts a longer rendering and pads a shorter one with 0.0, which reads as an idle line.
    c.lines.ch[0].resize(kSamples);
    return c;
}

Capture Dcc(uint32_t seed)
{
    std::mt19937 rng(seed);
    Capture c;
    c.rate = 1'000'000;
    std::vector<DccPacket> packets(70);
    for (auto& p : packets) {
        const uint8_t a = Byte(rng);
        const uint8_t d = Byte(rng);
        // The last byte is normally the XOR of the two before it: 0x03 and 0x50 give 0x53. In
        // about one packet in ten it repeats d, which is a wrong check byte unless a is 0.
        p = {14, a, {d, static_cast<uint8_t>(rng() % 10 == 0 ? d : a ^ d)}};
    }
    DccSignal sig = EncodeDcc(packets);
    DccDecodeSettings s;
    s.line.threshold1 = 1.65f;
    Configure(c, SERIAL_PROTOCOL_DCC, &DecodeProtocolSettings::dcc, s);
    RenderNoisy(c, {&sig.line}, rng, 0.3);
    return c;
}

Capture OneWire(uint32_t seed)
{
    std::mt19937 rng(seed);
    Capture c;
    c.rate = 1'000'000;
    std::vector<OneWireSequence> seqs(80);
    for (auto& q : seqs) {
        q.reset = rng() % 4 != 0;
        // Drawn even when there is no reset, so the number of draws per sequence does not depend
        // on it.
        q.presence = rng() % 5 != 0;
        q.bytes.resize(1 + rng() % 8);
        for (auto& b : q.bytes) {
            b = Byte(rng);
        }
    }
    OneWireSignal sig = EncodeOneWire(seqs);
    OneWireDecodeSettings s;
    s.line.threshold1 = 1.65f;
    Configure(c, SERIAL_PROTOCOL_ONE_WIRE, &DecodeProtocolSettings::oneWire, s);
    RenderNoisy(c, {&sig.line}, rng, 0.3);
    return c;
}

struct Case {
    const char* name;
    // Holding a function instead of a finished capture means that samples are made only when the
    // case runs and freed before the next one.
    std::function<Capture()> make;
    std::size_t packets;
    uint64_t digest;
};

TEST(DecoderOutputDigest, SameOutputAsThePerBitDecoders)
{
    // Counts can be below the number of frames encoded, for example 3837 of 4000 for the first
    // case, because captures have a fixed length and contain damage. They record what the decoders
    // give, not what was sent.
    const Case cases[] = {
        {"uart 8N1", [] { return Uart(11, 0, 1, true, 8); }, 3837, 0x4a495566b8afcbacull},
        {"uart 7E2 idle low", [] { return Uart(12, 1, 2, false, 7); }, 3542, 0x1bc2debb383ad0deull},
        {"uart 5O1", [] { return Uart(13, 2, 1, true, 5); }, 3999, 0xee0a4d3e2fd98acfull},
        {"spi msb first", [] { return Spi(21, true); }, 1754, 0x94aff16ff0f772a0ull},
        {"spi lsb first", [] { return Spi(22, false); }, 1733, 0xe63e18bc8b08a1e8ull},
        {"i2c 100k", [] { return I2c(31, 100e3); }, 190, 0xd13a35ae47cba7c4ull},
        {"i2c 400k", [] { return I2c(32, 400e3); }, 256, 0x5f4fe009fba1d246ull},
        {"can high", [] { return Can(41, true); }, 462, 0x077725dba0fbaf2cull},
        {"can low", [] { return Can(42, false); }, 458, 0x457f73f349af13a2ull},
        {"flexray", [] { return FlexRay(51); }, 278, 0xbe1aa6fb091474bbull},
        {"usb", [] { return Usb(61); }, 497, 0xc68d86d92a0d365cull},
        {"lin", [] { return Lin(71); }, 189, 0x259d3af1e9dc65b5ull},
        {"dmx512", [] { return Dmx(81); }, 12, 0x153f7c5c000574ddull},
        {"arinc429", [] { return Arinc(91); }, 120, 0x30b4943d32f95fdfull},
        {"dcc", [] { return Dcc(101); }, 57, 0x1cbbbdae0388c393ull},
        {"1-wire", [] { return OneWire(111); }, 61, 0x0cd6809e84a90835ull},
    };
    for (const Case& k : cases) {
        const Capture c = k.make();
        const DecodedPacketMap out = RunBusConfig(c.lines, c.rate, c.config);
        // The separate count tells lost or extra packets from changed contents. EXPECT lets the
        // loop go on, so one run reports all cases that differ.
        EXPECT_EQ(out.size(), k.packets) << k.name;
        EXPECT_EQ(Digest(out), k.digest) << k.name;
    }
}

}  // namespace
}  // namespace Tessaryn::TestKit
