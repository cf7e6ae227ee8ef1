/*
 * Turns frame descriptions for seven serial buses into ideal level tracks timed in seconds, and
 * records what was sent so that a test can compare a decoder's output with it. An encoder forms
 * the frame's bits as '0'/'1' text or sends bytes directly, works out the check values, and lays
 * levels on the line while a running time `t` advances. The times in the records are copies of `t`
 * taken between those steps, so moving a statement changes what a record means. Sampling and noise
 * come later, when a track is rendered.
 */
#include "BusEncoders.h"

#include <algorithm>

namespace Tessaryn::TestKit {

namespace {

// Appends one level of `dur` seconds at t.
void Put(LevelTrack& tr, double& t, bool level, double dur)
{
    // The level starts at the old t, and HoldUntil gets the advanced t, so the length of the last
    // level is known even when no edge follows it.
    tr.Set(t, level);
    t += dur;
    tr.HoldUntil(t);
}

// Takes the low `bits` bits of value and drops higher ones without a check. Value 6 in 3 bits
// gives "110" with msbFirst and "011" without.
void AppendBits(std::string& out, uint32_t value, int bits, bool msbFirst)
{
    for (int k = 0; k < bits; ++k) {
        const int b = msbFirst ? bits - 1 - k : k;
        out.push_back(((value >> b) & 1u) != 0 ? '1' : '0');
    }
}

// Serial CRC over a bit text, most significant register bit first.
uint32_t CrcBits(const std::string& bits, int width, uint32_t poly, uint32_t init)
{
    // A shift of a 32-bit value by 32 is undefined, so the full width needs its own case.
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    uint32_t reg = init & mask;
    for (char ch : bits) {
        const uint32_t b = ch == '1' ? 1u : 0u;
        // The message bit meets the register's top bit before the shift, so callers need not
        // append zero bits to flush the register.
        const uint32_t fb = b ^ ((reg >> (width - 1)) & 1u);
        // The mask drops the bit shifted out at the top; `poly` is given without that highest
        // term.
        reg = (reg << 1) & mask;
        if (fb != 0) {
            reg ^= poly;
        }
    }
    return reg;
}

}  // namespace

// ---- CAN ----

uint32_t CanCrc15(const std::string& logicalBits)
{
    // With a zero start value, leading '0' bits such as the start of frame leave the register at
    // zero.
    return CrcBits(logicalBits, 15, 0x4599, 0);
}

std::string CanStuff(const std::string& logicalBits)
{
    std::string onWire;
    int run = 0;
    // Equal to neither '0' nor '1', so the first bit starts a run of one.
    char last = 0;
    for (char c : logicalBits) {
        onWire.push_back(c);
        run = c == last ? run + 1 : 1;
        last = c;
        if (run == 5) {
            const char stuff = c == '1' ? '0' : '1';
            onWire.push_back(stuff);
            // The stuff bit counts as the first bit of the next run. "000001111" becomes "00000",
            // stuff '1', "1111", stuff '0', because the stuffed '1' and the four that follow make
            // five.
            last = stuff;
            run = 1;
        }
    }
    return onWire;
}

CanSignal EncodeCan(double bitRate, bool highWire, const std::vector<CanFrame>& frames,
                    const std::vector<double>& idleBits)
{
    CanSignal sig;
    sig.line = LevelTrack(!highWire);  // recessive idle
    const double T = 1.0 / bitRate;
    double t = 0.0;
    // Logical '0' is dominant. Only this lambda knows the wire's polarity, so everything after it
    // works in logical levels.
    auto wire = [&](char logical, double dur) { Put(sig.line, t, highWire ? logical == '0' : logical == '1', dur); };
    // A CAN node needs eleven recessive bits before it treats the bus as idle, so the first start
    // of frame is a valid one.
    wire('1', 11 * T);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const CanFrame& f = frames[i];
        CanSent s;
        s.frame = f;
        std::string b = "0";
        // An explicit dlc need not match the data: missing bytes go out as zero and surplus ones
        // are left out. A dlc of 12 with 3 data bytes sends "1100" and eight bytes, the last five
        // zero.
        const int dlc = f.dlc >= 0 ? f.dlc : static_cast<int>(f.data.size());
        if (f.extended) {
            // The 29-bit identifier is split: its top 11 bits go where a standard identifier sits,
            // the other 18 after SRR and IDE.
            AppendBits(b, f.id >> 18, 11, true);
            b += "11";  // SRR, IDE
            AppendBits(b, f.id & 0x3FFFF, 18, true);
            b += f.remote ? "1" : "0";
            b += "00";  // R1, R0
        } else {
            AppendBits(b, f.id, 11, true);
            b += f.remote ? "1" : "0";
            b += "00";  // IDE, R0
        }
        AppendBits(b, static_cast<uint32_t>(dlc), 4, true);
        if (!f.remote) {
            const int bytes = std::min(dlc, 8);
            for (int k = 0; k < bytes; ++k) {
                AppendBits(b, k < static_cast<int>(f.data.size()) ? f.data[static_cast<std::size_t>(k)] : 0, 8, true);
            }
        }
        // The CRC is taken over the unstuffed bits from the start of frame on. A bad CRC differs
        // in its lowest bit, and the record keeps the value really sent.
        s.crc = CanCrc15(b) ^ (f.badCrc ? 1u : 0u);
        AppendBits(b, s.crc, 15, true);
        std::string onWire = CanStuff(b);  // stuffing covers SOF..CRC
        // CRC delimiter, a dominant ACK slot as if a receiver had answered, ACK delimiter and
        // seven end-of-frame bits. It is joined on after stuffing because these bits are never
        // stuffed.
        const std::string tail = "1011111111";
        s.logicalBits = b + tail;
        s.sofTime = t;
        if (f.errorAfterBits >= 0) {
            s.complete = false;
            // onWire has no tail yet, so an error flag starts at the latest right after the
            // stuffed CRC. The count includes stuff bits.
            const std::size_t cut = std::min<std::size_t>(static_cast<std::size_t>(f.errorAfterBits), onWire.size());
            for (std::size_t k = 0; k < cut; ++k) {
                wire(onWire[k], T);
            }
            // Stuffed data never holds six equal bits, which is how a receiver recognises the
            // flag.
            wire('0', 6 * T);  // error flag
            wire('1', 8 * T);  // error delimiter
        } else {
            onWire += tail;
            for (char c : onWire) {
                wire(c, T);
            }
            // t already stands after the last end-of-frame bit. An error frame leaves this time at
            // zero.
            s.lastEofTime = t - T;
        }
        // Three intermission bits plus the idle time; frames beyond the end of idleBits get two
        // idle bits, five in total.
        wire('1', (3 + (i < idleBits.size() ? idleBits[i] : 2.0)) * T);  // intermission and idle
        sig.sent.push_back(s);
    }
    return sig;
}

// ---- LIN ----

uint8_t LinProtectedId(uint8_t id)
{
    id &= 0x3F;
    auto bit = [id](int k) { return (id >> k) & 1; };
    // The parity bits become bits 6 and 7. For id 0x21, bits 0 and 5 are set: p0 is 1 and p1 is 1
    // ^ 1 = 0, which gives 0x61.
    const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const int p1 = 1 ^ (bit(1) ^ bit(3) ^ bit(4) ^ bit(5));
    return static_cast<uint8_t>(id | (p0 << 6) | (p1 << 7));
}

LinSignal EncodeLin(double bitRate, const std::vector<LinFrame>& frames, double gapBits)
{
    LinSignal sig;
    const double T = 1.0 / bitRate;
    double t = 0.0;
    Put(sig.line, t, true, 8 * T);
    // Ten bit times: a low start bit, eight data bits with the least significant first, and a high
    // stop bit.
    auto byte = [&](uint8_t v) {
        Put(sig.line, t, false, T);
        for (int k = 0; k < 8; ++k) {
            Put(sig.line, t, ((v >> k) & 1) != 0, T);
        }
        Put(sig.line, t, true, T);
    };
    for (const LinFrame& f : frames) {
        LinSent s;
        s.frame = f;
        s.pid = LinProtectedId(f.id);
        unsigned sum = f.enhanced ? s.pid : 0u;
        for (uint8_t d : f.data) {
            sum += d;
            // Subtracting 255 adds the carry back in: 0xF0 + 0x20 = 272 becomes 17 (0x11). The sum
            // therefore stays within a byte before it is inverted.
            if (sum > 255) {
                sum -= 255;
            }
        }
        s.checksum = static_cast<uint8_t>(~sum & 0xFF);
        s.breakTime = t;
        Put(sig.line, t, false, f.breakBits * T);
        Put(sig.line, t, true, T);  // break delimiter
        // 0x54 clears the first data bit sent, so the low stretch from the start bit lasts three
        // bits instead of one.
        byte(f.badSync ? 0x54 : 0x55);
        byte(s.pid);
        for (uint8_t d : f.data) {
            byte(d);
        }
        byte(s.checksum);
        // Steps back over the stop bit and the last data bit.
        s.lastDataBitTime = t - 2 * T;
        Put(sig.line, t, true, gapBits * T);
        sig.sent.push_back(s);
    }
    return sig;
}

// ---- FlexRay ----

FlexRaySignal EncodeFlexRay(double bitRate, const std::vector<FlexRayFrame>& frames, double gapBits)
{
    FlexRaySignal sig;
    const double T = 1.0 / bitRate;
    double t = 0.0;
    Put(sig.line, t, true, 12 * T);
    for (const FlexRayFrame& f : frames) {
        FlexRaySent s;
        s.frame = f;
        // The header counts two-byte words, so the payload needs an even number of bytes.
        const uint32_t words = static_cast<uint32_t>(f.payload.size() / 2);
        // The header CRC covers just these 20 bits; the indicator bits before them and the cycle
        // count stay outside it.
        std::string crcIn;
        AppendBits(crcIn, f.sync, 1, true);
        AppendBits(crcIn, f.startup, 1, true);
        AppendBits(crcIn, f.frameId, 11, true);
        AppendBits(crcIn, words, 7, true);
        s.headerCrc = static_cast<uint16_t>(CrcBits(crcIn, 11, 0x385, 0x1A));
        std::string bits = "0";
        AppendBits(bits, f.ppi, 1, true);
        AppendBits(bits, f.nullFrame, 1, true);
        bits += crcIn;
        AppendBits(bits, s.headerCrc, 11, true);
        AppendBits(bits, f.cycle, 6, true);
        for (uint8_t b : f.payload) {
            AppendBits(bits, b, 8, true);
        }
        // Runs over the whole header, its own CRC included, and the payload.
        s.frameCrc = CrcBits(bits, 24, 0x5D6DCB, 0xFEDCBA);
        AppendBits(bits, s.frameCrc, 24, true);
        s.tssTime = t;
        Put(sig.line, t, false, f.tssBits * T);
        Put(sig.line, t, true, T);  // FSS
        // The header is 40 bits, each payload byte 8 and the frame CRC 24, so the length is a
        // multiple of eight and the inner loop stays in range. With its start sequence a byte
        // takes ten bit times.
        for (std::size_t k = 0; k < bits.size(); k += 8) {
            Put(sig.line, t, true, T);  // byte start sequence
            Put(sig.line, t, false, T);
            for (std::size_t j = k; j < k + 8; ++j) {
                Put(sig.line, t, bits[j] == '1', T);
            }
        }
        Put(sig.line, t, false, T);  // FES
        // Taken between the low and the high bit of the end sequence, so it marks the rising edge.
        s.lastFesTime = t;
        Put(sig.line, t, true, T);
        Put(sig.line, t, true, gapBits * T);
        sig.sent.push_back(s);
    }
    return sig;
}

// ---- ARINC 429 ----

ArincSignal EncodeArinc(double bitRate, const std::vector<ArincWord>& words, double gapBits)
{
    ArincSignal sig;
    const double T = 1.0 / bitRate;
    double t = 4 * T;
    sig.plus.HoldUntil(t);
    sig.minus.HoldUntil(t);
    for (const ArincWord& w : words) {
        ArincSent s;
        s.word = w;
        std::string bits;
        // Label, SDI, data and SSM make 31 bits, and the parity bit completes the 32. The label
        // alone goes out most significant bit first.
        AppendBits(bits, w.label, 8, true);
        AppendBits(bits, w.sdi, 2, false);
        AppendBits(bits, w.data, 19, false);
        AppendBits(bits, w.ssm, 2, false);
        const auto ones = std::count(bits.begin(), bits.end(), '1');
        // With four ones so far, odd parity appends a '1' to make five; with oddParity false it
        // appends '0' and the total stays even.
        const bool parityOne = (ones % 2 == 0) == w.oddParity;
        bits.push_back(parityOne ? '1' : '0');
        s.lineBits = bits;
        s.startTime = t;
        for (char c : bits) {
            s.lastHalfTime = t;
            // One wire is driven for the first half of the bit, then both return to null, so equal
            // neighbouring bits still have an edge between them.
            sig.plus.Set(t, c == '1');
            sig.minus.Set(t, c == '0');
            t += T / 2;
            sig.plus.Set(t, false);
            sig.minus.Set(t, false);
            t += T / 2;
        }
        t += gapBits * T;
        sig.plus.HoldUntil(t);
        sig.minus.HoldUntil(t);
        sig.sent.push_back(s);
    }
    return sig;
}

std::vector<float> RenderArinc(const ArincSignal& sig, const RenderOptions& opt, float amplitude)
{
    RenderOptions o = opt;
    o.low = 0.0f;
    o.high = amplitude;
    // Noise is left out of both renders and added once below; otherwise the difference would carry
    // the noise of two lines.
    o.noiseRms = 0.0;
    // One sample count for all three renders keeps them aligned index by index.
    const int64_t n = static_cast<int64_t>(std::max(sig.plus.End(), sig.minus.End()) * opt.sampleRate) + 1;
    std::vector<float> plus = Render(sig.plus, o, n);
    o.jitterRms = 0.0;
    const std::vector<float> minus = Render(sig.minus, o, n);
    RenderOptions noise = opt;
    // With both levels at zero this render holds nothing but the noise.
    noise.low = noise.high = 0.0f;
    const std::vector<float> extra = Render(LevelTrack(false), noise, n);
    for (std::size_t i = 0; i < plus.size(); ++i) {
        plus[i] = plus[i] - minus[i] + extra[i];
    }
    return plus;
}

// ---- DMX512 ----

DmxSignal EncodeDmx(const std::vector<DmxPacket>& packets, double idleUs)
{
    DmxSignal sig;
    // 4 microseconds per bit, the 250 kbit/s of DMX512, so a slot of eleven bits lasts 44
    // microseconds.
    const double T = 4e-6;
    double t = 0.0;
    Put(sig.line, t, true, idleUs * 1e-6);
    auto slot = [&](uint8_t v, bool secondStop) {
        Put(sig.line, t, false, T);
        for (int k = 0; k < 8; ++k) {
            Put(sig.line, t, ((v >> k) & 1) != 0, T);
        }
        Put(sig.line, t, true, T);
        Put(sig.line, t, secondStop, T);
    };
    for (const DmxPacket& p : packets) {
        DmxSent s;
        s.packet = p;
        s.breakTime = t;
        Put(sig.line, t, false, p.breakUs * 1e-6);
        Put(sig.line, t, true, p.mabUs * 1e-6);
        slot(p.startCode, !p.badStartCodeStop);
        for (uint8_t v : p.slots) {
            // Placed before each slot, so it also separates the start code from the first slot,
            // and no extra mark follows the last one.
            Put(sig.line, t, true, p.markBetweenSlotsUs * 1e-6);
            slot(v, true);
        }
        s.lastBitTime = t - T;
        Put(sig.line, t, true, idleUs * 1e-6);
        sig.sent.push_back(s);
    }
    return sig;
}

// ---- DCC ----

DccSignal EncodeDcc(const std::vector<DccPacket>& packets, double oneHalfUs, double zeroHalfUs)
{
    DccSignal sig;
    double t = 0.0;
    bool level = true;
    // The value lies in the length of the two halves, not in the level. Two flips per bit mean
    // that each bit starts high, and the returned time is the edge in its middle.
    auto bit = [&](bool one) {
        const double half = (one ? oneHalfUs : zeroHalfUs) * 1e-6;
        Put(sig.line, t, level, half);
        level = !level;
        const double mid = t;
        Put(sig.line, t, level, half);
        level = !level;
        return mid;
    };
    bool previousEnd = false;
    for (const DccPacket& p : packets) {
        DccSent s;
        s.packet = p;
        // The end bit of the packet before is a one and runs into this preamble: 14 preamble bits
        // are seen as 15 from the second packet on.
        s.preambleSeen = p.preambleBits + (previousEnd ? 1 : 0);
        for (int k = 0; k < p.preambleBits; ++k) {
            bit(true);
        }
        s.startMidTime = bit(false);
        for (int k = 7; k >= 0; --k) {
            bit(((p.address >> k) & 1) != 0);
        }
        for (uint8_t d : p.data) {
            // A zero announces another byte; the one-bit after the loop ends the packet.
            bit(false);
            for (int k = 7; k >= 0; --k) {
                bit(((d >> k) & 1) != 0);
            }
        }
        s.endMidTime = bit(true);
        previousEnd = true;
        sig.sent.push_back(s);
    }
    for (int k = 0; k < 12; ++k) {
        bit(true);
    }
    return sig;
}

// ---- USB ----

uint8_t UsbCrc5(uint32_t value, int bits)
{
    std::string b;
    AppendBits(b, value, bits, false);
    // The inversion sets bits above the fifth, which the mask removes.
    return static_cast<uint8_t>(~CrcBits(b, 5, 0x05, 0x1F) & 0x1F);
}

uint16_t UsbCrc16(const std::vector<uint8_t>& bytes)
{
    std::string b;
    for (uint8_t v : bytes) {
        AppendBits(b, v, 8, false);
    }
    // For an empty payload the register keeps its start value 0xFFFF, so the CRC is 0.
    return static_cast<uint16_t>(~CrcBits(b, 16, 0x8005, 0xFFFF) & 0xFFFF);
}

UsbSignal EncodeUsb(double bitRate, bool lowSpeed, const std::vector<UsbPacket>& packets,
                    const std::vector<double>& idleBits)
{
    UsbSignal sig;
    sig.dPlus = LevelTrack(!lowSpeed);
    sig.dMinus = LevelTrack(lowSpeed);
    const double T = 1.0 / bitRate;
    double t = 0.0;
    // state: 'J', 'K' or '0' (SE0)
    auto line = [&](char state, double dur) {
        // State '0' matches neither branch and leaves both wires low.
        bool dp = false;
        bool dm = false;
        if (state == 'J') {
            dp = !lowSpeed;
            dm = lowSpeed;
        } else if (state == 'K') {
            dp = lowSpeed;
            dm = !lowSpeed;
        }
        sig.dPlus.Set(t, dp);
        sig.dMinus.Set(t, dm);
        t += dur;
        sig.dPlus.HoldUntil(t);
        sig.dMinus.HoldUntil(t);
    };
    line('J', 10 * T);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const UsbPacket& p = packets[i];
        UsbSent s;
        s.packet = p;
        // Starting from J, these bits come out on the wire as KJKJKJKK.
        std::string bits = "00000001";
        AppendBits(bits, p.pid, 8, false);
        const int type = p.pid & 0x0F;
        std::string fields;
        if (type == 1 || type == 9 || type == 13 || type == 4) {  // tokens and PING
            // The endpoint sits above the 7 address bits: address 5 and endpoint 2 give 5 + 256 =
            // 0x105.
            const uint32_t v = (p.address & 0x7Fu) | ((p.endpoint & 0x0Fu) << 7);
            AppendBits(fields, v, 11, false);
            AppendBits(fields, UsbCrc5(v, 11) ^ (p.badCrc5 ? 1u : 0u), 5, true);
        } else if (type == 8) {  // SPLIT: hub address, SC, port, S, E, ET, CRC5
            // Here `frame` carries the 12 bits from SC to ET, which makes 19 bits with the
            // address.
            const uint32_t v = (p.address & 0x7Fu) | ((p.frame & 0xFFFu) << 7);
            AppendBits(fields, v, 19, false);
            AppendBits(fields, UsbCrc5(v, 19), 5, true);
        } else if (type == 5) {
            AppendBits(fields, p.frame & 0x7FFu, 11, false);
            AppendBits(fields, UsbCrc5(p.frame & 0x7FFu, 11) ^ (p.badCrc5 ? 1u : 0u), 5, true);
        } else if (type == 3 || type == 11 || type == 7 || type == 15) {
            for (uint8_t v : p.data) {
                AppendBits(fields, v, 8, false);
            }
            AppendBits(fields, UsbCrc16(p.data), 16, true);
        }
        // Other PIDs, such as handshakes, match no branch and have no fields.
        s.fieldBits = fields;
        bits += fields;
        char state = 'J';
        int run = 0;
        s.syncTime = t;
        auto emit = [&](char b) {
            if (b == '0') {
                state = state == 'J' ? 'K' : 'J';
            }
            // Updated for stuff bits too, so it ends on the last bit before the end of packet even
            // if that is a stuff bit.
            s.lastBitTime = t;
            line(state, T);
        };
        for (char b : bits) {
            emit(b);
            // The closing '1' of the sync counts towards the run. After six ones, a stuffed zero
            // forces a level change that keeps a receiver's clock in step.
            run = b == '1' ? run + 1 : 0;
            if (run == 6) {
                emit('0');  // stuff bit
                run = 0;
            }
        }
        // End of packet: two bit times with both wires low, then one of J.
        line('0', 2 * T);
        line('J', T);
        line('J', (i < idleBits.size() ? idleBits[i] : 3.0) * T);
        sig.sent.push_back(s);
    }
    return sig;
}

}  // namespace Tessaryn::TestKit
