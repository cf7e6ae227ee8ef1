#pragma once
// The signals the simulated instrument puts on its channels, in volts at the probe tip as a
// function of time. The menu:
//   off, dc, sine, square, triangle, noise       analogue shapes (amplitude, offset, frequency,
//                                                phase in degrees, duty for square); sine,
//                                                square and triangle can take the amplitude
//                                                and the duty of each period in turn from a
//                                                list (a pulse train with one longer pulse, a
//                                                sine with one higher period)
//   uart                                          8N1, LSB first, idle high, at bitRate baud
//   spi-clock, spi-data, spi-select              mode 0 (clock idles low, data valid on the
//                                                rising edge), MSB first, select active low
//   i2c-scl, i2c-sda                              start, 7-bit address + write, each byte with
//                                                ACK, stop, at bitRate
//   can-high, can-low                             CAN 2.0A data frame (11-bit id = address,
//                                                stuffed, CRC-15, acknowledged), recessive 2.5 V,
//                                                dominant 3.5 V (high) / 1.5 V (low)
// Serial kinds repeat their payload after a gap of idle bits; lines of one bus that share
// bitRate, payload and address line up (give each line to its own channel). Logic levels
// are lowLevel and highLevel. Every kind adds Gaussian noise of the given standard deviation,
// drawn from the seed and the time only, so a signal is fully reproducible.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaryn::Simulator {

enum class SignalKind {
    Off, Dc, Sine, Square, Triangle, Noise,
    Uart, SpiClock, SpiData, SpiSelect, I2cScl, I2cSda, CanHigh, CanLow,
};

// The builds of the block generator: one for any x86-64 (or other) processor, one for AVX2.
enum class CodeKernel { Portable, Avx2 };

// Name as the INI file writes it ("sine", "spi-clock", ...); false for an unknown name.
bool ParseSignalKind(std::string_view name, SignalKind& kind);
const char* SignalKindName(SignalKind kind);

// "Hi", the serial kinds' default payload.
inline const std::vector<uint8_t> kDefaultPayload = {0x48, 0x69};

struct SignalSpec {
    SignalKind kind = SignalKind::Sine;
    double amplitude = 1.0;   // volts, peak
    double offset = 0.0;      // volts
    double frequency = 1000.0; // Hz
    double phaseDegrees = 0.0;
    double duty = 0.5;        // square: fraction of the period at the high level
    double noise = 0.0;       // volts, standard deviation
    uint64_t seed = 1;
    double bitRate = 9600.0;  // serial kinds: bits per second
    std::vector<uint8_t> payload = kDefaultPayload; // serial kinds: the bytes sent
    int address = 0x50;       // I2C address / CAN identifier
    double lowLevel = 0.0;    // serial logic levels in volts
    double highLevel = 3.3;
    int gapBits = 16;         // idle bits between two messages
    // Periodic shapes: when not empty, period k (counted from time 0) has amplitude
    // amplitudes[k mod size] and duty duties[k mod size] instead of amplitude and duty.
    std::vector<double> amplitudes = {};
    std::vector<double> duties = {};
};

class SignalGenerator {
public:
    SignalGenerator() : SignalGenerator(SignalSpec{}) {}
    explicit SignalGenerator(const SignalSpec& signalSpec);

    const SignalSpec& Spec() const noexcept { return m_spec; }
    // The value at time t in seconds.
    double ValueAt(double t) const;
    // For serial kinds, the line level (0/1) at time t; -1 for analogue kinds.
    int LineLevelAt(double t) const;
    // Duration of one message and its gap (serial kinds), in seconds; 0 for analogue kinds.
    double MessagePeriod() const;
    // Converter codes of `count` samples at times start + (first + i) * dt: code i is
    // ValueAt(t) * countsPerVolt rounded half away from zero and clamped to [codeMin, codeMax],
    // the very codes of a sample-by-sample loop, generated a block at a time, by the given
    // build of the generator (one the processor runs) or the best one it runs.
    void FillCodes(double start, double dt, long long first, int count, double countsPerVolt, int codeMin,
                   int codeMax, int16_t* out, CodeKernel kernel = BestCodeKernel()) const;
    // Whether this processor (and this build of the program) runs a build of the generator;
    // the best one, chosen once (by a plain test of the processor, not by a resolver the
    // loader runs, which the thread sanitizer's start-up cannot).
    static bool Runs(CodeKernel kernel);
    static CodeKernel BestCodeKernel();

private:
    double Shape(double t) const;
    // One chunk of codes; the body is inlined into each build.
    inline void GenerateChunk(double start, double dt, long long first, double countsPerVolt, double codeMin,
                              double codeMax, int16_t* codes) const;
    void GenerateChunkPortable(double start, double dt, long long first, double countsPerVolt, double codeMin,
                               double codeMax, int16_t* codes) const;
    void GenerateChunkAvx2(double start, double dt, long long first, double countsPerVolt, double codeMin,
                           double codeMax, int16_t* codes) const;
    void FillLineShapes(const double* t, double start, double dt, long long first, double* v) const;
    double TickOf(double t) const { return std::floor(t / m_tick); }
    void BuildSchedule();

    SignalSpec m_spec;
    std::vector<uint8_t> m_levels; // serial kinds: line level per tick, one message and its gap
    double m_tick = 0.0;           // seconds per tick
};

// The bits of a CAN 2.0A data frame from SOF to the end of the intermission, stuffed where
// the protocol stuffs (exposed for tests).
std::vector<uint8_t> CanFrameBits(int identifier, const std::vector<uint8_t>& data);
uint16_t CanCrc15(const std::vector<uint8_t>& bits);

} // namespace Tessaryn::Simulator
