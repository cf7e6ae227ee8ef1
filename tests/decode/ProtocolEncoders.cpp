/*
 * Turns words, transfers and pulse sequences into logic-level tracks for UART, SPI, I2C, I2S and
 * 1-Wire, and records beside them what was sent and when, as the reference for decoder tests. The
 * UART, SPI, I2C and 1-Wire encoders advance a running time t in seconds and set levels as they
 * go, so the order of their steps is the waveform; I2S computes each time from a slot number.
 * Tracks are finished with HoldUntil, which puts idle time after the last event. Two text helpers
 * format hex values and read decoded times back into seconds.
 */
#include "ProtocolEncoders.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Tessaryn::TestKit {

UartSignal EncodeUart(const UartFormat& f, const std::vector<uint32_t>& values, double leadBits,
                      double gapBits)
{
    UartSignal s;
    const double T = 1.0 / f.baud;
    // Logical levels: idle 1, start 0; an idle-low line inverts everything.
    auto line = [&f](bool logical) { return f.idleHigh ? logical : !logical; };
    s.line = LevelTrack(line(true));
    double t = leadBits * T;
    s.line.HoldUntil(t);
    for (uint32_t v : values) {
        UartSent sent;
        // Records what the line can carry, not what was asked for: 0x1FF with 8 data bits becomes
        // 0xFF. The shift needs dataBits below 32.
        sent.value = v & ((1u << f.dataBits) - 1u);
        sent.startTime = t;
        s.line.Set(t, line(false));
        t += T;
        int ones = 0;
        // Least significant bit first: 0x41 with 8 data bits goes out as 1,0,0,0,0,0,1,0.
        for (int b = 0; b < f.dataBits; ++b) {
            const bool bit = (sent.value >> b) & 1u;
            ones += bit ? 1 : 0;
            s.line.Set(t, line(bit));
            t += T;
        }
        if (f.parity != 0) {
            int p = 0;
            // Mode 1 makes the total number of ones even and mode 2 odd: 0x07 has three ones,
            // giving a parity bit of 1 or 0. Mode 3 is constantly 1, other nonzero modes
            // constantly 0.
            switch (f.parity) {
            case 1: p = ones % 2; break;
            case 2: p = 1 - ones % 2; break;
            case 3: p = 1; break;
            default: p = 0; break;
            }
            sent.parityBit = p;
            s.line.Set(t, line(p != 0));
            t += T;
        }
        for (int k = 0; k < f.stopBits; ++k) {
            sent.lastStopTime = t;
            s.line.Set(t, line(true));
            t += T;
        }
        t += gapBits * T;
        s.line.HoldUntil(t);
        s.sent.push_back(sent);
    }
    s.line.HoldUntil(t + 2 * T);
    return s;
}

SpiSignal EncodeSpi(const SpiFormat& f, const std::vector<SpiWord>& words, double gapPeriods)
{
    SpiSignal s;
    const double T = 1.0 / f.clockHz;
    const bool inactive = !f.selectActiveHigh;
    // The clock rests opposite to its sampling level, so the first edge of each bit is the
    // sampling edge, half a period after the data was set.
    const bool clockIdle = !f.sampleOnRising;
    s.select = LevelTrack(inactive);
    s.clock = LevelTrack(clockIdle);
    s.data = LevelTrack(false);
    double t = gapPeriods * T;
    for (const SpiWord& w : words) {
        SpiSent sent;
        sent.word = w;
        s.select.Set(t, !inactive);
        t += 0.5 * T;
        for (int b = 0; b < w.bits; ++b) {
            const int pos = f.msbFirst ? w.bits - 1 - b : b;
            s.data.Set(t, (w.value >> pos) & 1u);
            t += 0.5 * T;
            s.clock.Set(t, !clockIdle);  // sampling edge
            if (b == 0) {
                sent.firstSampleTime = t;
            }
            // Overwritten on each bit, so it ends up as the time of the word's last sampling edge.
            sent.lastSampleTime = t;
            t += 0.5 * T;
            s.clock.Set(t, clockIdle);
        }
        t += 0.5 * T;
        s.select.Set(t, inactive);
        t += gapPeriods * T;
        s.sent.push_back(sent);
    }
    s.select.HoldUntil(t);
    s.clock.HoldUntil(t);
    s.data.HoldUntil(t);
    return s;
}

I2cSignal EncodeI2c(double clockHz, const std::vector<I2cTransfer>& transfers, double gapPeriods, double dataDelay)
{
    I2cSignal s;
    const double T = 1.0 / clockHz;
    double t = gapPeriods * T;
    // SCL is low here (it fell at t): set SDA after the delay, raise SCL half a period after
    // the fall.
    auto setData = [&](bool level) {
        // The two steps add up to half a period whatever the delay, which must lie between 0 and
        // 0.5 to keep the SDA change ahead of the SCL rise. At 100 kHz and 0.1, SDA changes 1 us
        // after the fall and SCL rises at 5 us.
        t += dataDelay * T;
        s.sda.Set(t, level);
        t += (0.5 - dataDelay) * T;
    };
    auto bit = [&](bool level) {
        setData(level);
        s.scl.Set(t, true);
        t += 0.5 * T;
        s.scl.Set(t, false);
    };
    for (const I2cTransfer& tr : transfers) {
        I2cSent sent;
        sent.transfer = tr;
        for (std::size_t seg = 0; seg < tr.segments.size(); ++seg) {
            const I2cSegment& g = tr.segments[seg];
            if (seg > 0) {
                // Repeated START: release SDA while SCL is low, raise SCL, then pull SDA.
                setData(true);
                s.scl.Set(t, true);
            }
            t += 0.25 * T;
            s.sda.Set(t, false);  // START: SDA falls while SCL is high
            if (seg == 0) {
                sent.startTime = t;
            }
            t += 0.25 * T;
            s.scl.Set(t, false);
            // The 7-bit address sits above the read flag: 0x50 with read gives 0xA1.
            const uint8_t addrByte = static_cast<uint8_t>((g.address << 1) | (g.read ? 1 : 0));
            for (int b = 7; b >= 0; --b) {
                bit((addrByte >> b) & 1u);
            }
            // The ninth bit is high for a NACK. The bytes that follow are sent either way.
            bit(g.addressNack);
            for (std::size_t k = 0; k < g.bytes.size(); ++k) {
                for (int b = 7; b >= 0; --b) {
                    bit((g.bytes[k] >> b) & 1u);
                }
                // A byte without an entry in nacks is acknowledged, so the list may be shorter
                // than bytes.
                bit(k < g.nacks.size() && g.nacks[k]);
            }
        }
        if (tr.stop) {
            // SDA has to be low before SCL rises, or releasing it would make no STOP edge.
            setData(false);
            s.scl.Set(t, true);
            t += 0.25 * T;
            s.sda.Set(t, true);  // STOP: SDA rises while SCL is high
            sent.stopTime = t;
        }
        t += gapPeriods * T;
        s.sent.push_back(sent);
    }
    s.scl.HoldUntil(t);
    s.sda.HoldUntil(t);
    return s;
}

I2sSignal EncodeI2s(double clockHz, int bits, const std::vector<I2sWord>& words)
{
    I2sSignal s;
    const double T = 1.0 / clockHz;
    std::vector<I2sWord> all = words;
    // The filler takes the opposite channel, so word select also changes after the last real word.
    // It is not recorded in sent.
    all.push_back(I2sWord{0, words.empty() ? false : !words.back().right});  // filler
    s.wordSelect = LevelTrack(all.front().right);
    s.clock = LevelTrack(true);
    s.data = LevelTrack(false);
    // Slot j: clock falls at j*T (data and word select change), rises at j*T + T/2.
    const std::size_t slots = all.size() * static_cast<std::size_t>(bits) + 2;
    for (std::size_t j = 0; j < slots; ++j) {
        // The quarter period shifts the whole pattern: the clock falls at (j + 0.25) T and rises
        // at (j + 0.75) T.
        const double t = static_cast<double>(j) * T + 0.25 * T;
        const std::size_t wsWord = std::min(j / static_cast<std::size_t>(bits), all.size() - 1);
        s.wordSelect.Set(t, all[wsWord].right);
        // Data is one slot behind word select.
        bool d = false;
        if (j >= 1) {
            // With 8 bits, word select changes at slot 8, but slot 8 still carries bit 0 of word
            // 0; slot 9 gives k = 1, pos = 7, the top bit of word 1.
            const std::size_t k = (j - 1) / static_cast<std::size_t>(bits);
            const int pos = bits - 1 - static_cast<int>((j - 1) % static_cast<std::size_t>(bits));
            if (k < all.size()) {
                d = (all[k].value >> pos) & 1u;
                if (k < words.size()) {
                    if (pos == bits - 1) {
                        s.sent.push_back(I2sSent{all[k], t + 0.5 * T, 0.0});
                    }
                    if (pos == 0) {
                        // The top bit comes first and has already pushed this word's entry, so
                        // back() is the right one.
                        s.sent.back().lsbTime = t + 0.5 * T;
                    }
                }
            }
        }
        s.data.Set(t, d);
        s.clock.Set(t, false);
        s.clock.Set(t + 0.5 * T, true);
    }
    const double end = static_cast<double>(slots) * T + 0.25 * T;
    s.wordSelect.HoldUntil(end);
    s.clock.HoldUntil(end);
    s.data.HoldUntil(end);
    return s;
}

OneWireTiming OneWireOverdriveTiming()
{
    OneWireTiming t;
    t.resetLow = 70e-6;
    t.presenceWait = 2.5e-6;
    t.presenceLow = 10e-6;
    t.afterReset = 40e-6;
    t.oneLow = 1e-6;
    t.zeroLow = 7.5e-6;
    t.slot = 8e-6;
    t.recovery = 2.5e-6;
    return t;
}

OneWireSignal EncodeOneWire(const std::vector<OneWireSequence>& seqs, const OneWireTiming& standard,
                            const OneWireTiming& overdrive)
{
    OneWireSignal s;
    double t = 50e-6;
    for (const OneWireSequence& q : seqs) {
        const OneWireTiming& tm = q.overdrive ? overdrive : standard;
        OneWireSent sent;
        sent.seq = q;
        sent.resetTime = t;
        if (q.reset) {
            sent.resetLow = tm.resetLow;
            s.line.Set(t, false);
            t += tm.resetLow;
            s.line.Set(t, true);
            sent.endTime = t;
            if (q.presence) {
                t += tm.presenceWait;
                s.line.Set(t, false);
                t += tm.presenceLow;
                s.line.Set(t, true);
                sent.endTime = t;
            }
            t += tm.afterReset;
        }
        for (uint8_t byte : q.bytes) {
            for (int b = 0; b < 8; ++b) {
                const bool one = (byte >> b) & 1u;
                s.line.Set(t, false);
                const double low = one ? tm.oneLow : tm.zeroLow;
                s.line.Set(t + low, true);
                sent.endTime = t + low;
                // A dip is a second low pulse after the release, and it moves the recorded end to
                // its own rising edge.
                if (tm.dipLow > 0) {
                    s.line.Set(t + low + tm.dipGap, false);
                    sent.endTime = t + low + tm.dipGap + tm.dipLow;
                    s.line.Set(sent.endTime, true);
                }
                // The step ignores the low time, so low, gap and dip together must fit in slot
                // plus recovery, 10.5 us in overdrive.
                t += tm.slot + tm.recovery;
            }
        }
        s.sent.push_back(sent);
    }
    s.line.HoldUntil(t + 100e-6);
    return s;
}

// digits is a minimum width: 5 with 2 digits gives "05", while 0x123 stays "123".
std::string UpperHex(uint64_t value, int digits)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

// Text without a number or with an unknown unit gives NaN, which fails any EXPECT_NEAR instead of
// passing as zero. "1.25 ms" gives 0.00125.
double ParseTimeText(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::string unit(end);
    while (!unit.empty() && unit.front() == ' ') {
        unit.erase(unit.begin());
    }
    if (unit == "s") return v;
    if (unit == "ms") return v * 1e-3;
    if (unit == "us") return v * 1e-6;
    if (unit == "ns") return v * 1e-9;
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace Tessaryn::TestKit
