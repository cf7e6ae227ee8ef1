#pragma once
// Protocol encoders of the test kit: each turns values into level tracks and remembers
// what it sent (the oracle the decoder's packets are compared with).
#include "SignalSynth.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tessaryn::TestKit {

// ---- UART ----
struct UartFormat {
    double baud = 115200;
    int dataBits = 8;
    int parity = 0;    // as UartDecodeSettings::parity: 0 none, 1 even, 2 odd, 3 idle, 4 start
    int stopBits = 1;  // 1 or 2
    bool idleHigh = true;  // false: the whole line inverted (idles low)
};
struct UartSent {
    uint32_t value = 0;
    int parityBit = -1;      // logical parity bit, -1 when none
    double startTime = 0.0;  // start of the start bit
    double lastStopTime = 0.0;  // start of the last stop bit
};
struct UartSignal {
    LevelTrack line;
    std::vector<UartSent> sent;
};
// Idle for `leadBits`, then every value followed by `gapBits` of idle (fractions allowed).
UartSignal EncodeUart(const UartFormat& f, const std::vector<uint32_t>& values, double leadBits = 3,
                      double gapBits = 1.5);

// ---- SPI ----
struct SpiFormat {
    double clockHz = 1e6;
    bool sampleOnRising = true;  // the clock idles at the other level
    bool selectActiveHigh = false;
    bool msbFirst = true;
};
struct SpiWord {
    uint64_t value = 0;
    int bits = 8;
};
struct SpiSent {
    SpiWord word;
    double firstSampleTime = 0.0;  // first sampling clock edge
    double lastSampleTime = 0.0;
};
struct SpiSignal {
    LevelTrack select, clock, data;
    std::vector<SpiSent> sent;
};
// One chip-select period per word, separated by `gapPeriods` clock periods.
SpiSignal EncodeSpi(const SpiFormat& f, const std::vector<SpiWord>& words, double gapPeriods = 2);

// ---- I2C ----
struct I2cSegment {  // one START (or repeated START) with its address and data bytes
    uint8_t address = 0x50;
    bool read = false;
    bool addressNack = false;
    std::vector<uint8_t> bytes;
    std::vector<bool> nacks;  // per data byte; missing entries acknowledge
};
struct I2cTransfer {
    std::vector<I2cSegment> segments;
    bool stop = true;  // false: the capture ends before the STOP
};
struct I2cSent {
    I2cTransfer transfer;
    double startTime = 0.0;  // SDA fall of the START
    double stopTime = 0.0;   // SDA rise of the STOP
};
struct I2cSignal {
    LevelTrack scl{true}, sda{true};
    std::vector<I2cSent> sent;
};
// SDA changes `dataDelay` periods after SCL falls (0: at the same instant, as a capture
// at a sample rate near the bus clock often shows it); SCL stays high from a STOP to the
// next START.
I2cSignal EncodeI2c(double clockHz, const std::vector<I2cTransfer>& transfers, double gapPeriods = 3,
                    double dataDelay = 0.25);

// ---- I2S ----
struct I2sWord {
    uint32_t value = 0;
    bool right = false;  // word-select level 1
};
struct I2sSent {
    I2sWord word;
    double msbTime = 0.0;  // rising clock edge of the first bit
    double lsbTime = 0.0;  // rising clock edge of the last bit
};
struct I2sSignal {
    LevelTrack wordSelect, clock, data;
    std::vector<I2sSent> sent;  // every word, including the two the decoder drops
};
// Words of `bits` bits, MSB first, data one clock behind word select; a filler word of the
// other channel follows so that the last real word is complete.
I2sSignal EncodeI2s(double clockHz, int bits, const std::vector<I2sWord>& words);

// ---- 1-Wire ----
struct OneWireSequence {
    bool reset = true;
    bool presence = true;
    std::vector<uint8_t> bytes;  // sent least significant bit first
    bool overdrive = false;      // sent with the overdrive timing
};
struct OneWireTiming {
    double resetLow = 500e-6, presenceWait = 30e-6, presenceLow = 120e-6, afterReset = 300e-6;
    double oneLow = 6e-6, zeroLow = 60e-6, slot = 70e-6, recovery = 5e-6;
    // A short low dip `dipGap` after the line is released at the end of each slot's low
    // (ringing on a real bus); none when dipLow is 0.
    double dipGap = 0.0, dipLow = 0.0;
};
// Overdrive speed: about a tenth of the standard times.
OneWireTiming OneWireOverdriveTiming();
struct OneWireSent {
    OneWireSequence seq;
    double resetTime = 0.0;  // falling edge of the reset (or of the first data slot)
    double resetLow = 0.0;   // length of the reset, 0 without one
    double endTime = 0.0;    // rising edge that ends the last low pulse
};
struct OneWireSignal {
    LevelTrack line{true};
    std::vector<OneWireSent> sent;
};
OneWireSignal EncodeOneWire(const std::vector<OneWireSequence>& seqs, const OneWireTiming& t = {},
                            const OneWireTiming& overdrive = OneWireOverdriveTiming());

// Hex text helpers for oracle comparisons.
std::string UpperHex(uint64_t value, int digits);
// Parses a decoder time text ("12.50 us", "1.5e+06ns", "500.00 ms") to seconds; NaN if not.
double ParseTimeText(const std::string& text);

}  // namespace Tessaryn::TestKit
