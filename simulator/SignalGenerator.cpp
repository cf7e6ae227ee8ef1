#include "simulator/SignalGenerator.h"

#include "core/ProcessorFeatures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace Tessaryn::Simulator {

namespace {

struct KindName {
    SignalKind kind;
    const char* name;
};

constexpr KindName kKindNames[] = {
    {SignalKind::Off, "off"},          {SignalKind::Dc, "dc"},
    {SignalKind::Sine, "sine"},        {SignalKind::Square, "square"},
    {SignalKind::Triangle, "triangle"}, {SignalKind::Noise, "noise"},
    {SignalKind::Uart, "uart"},        {SignalKind::SpiClock, "spi-clock"},
    {SignalKind::SpiData, "spi-data"}, {SignalKind::SpiSelect, "spi-select"},
    {SignalKind::I2cScl, "i2c-scl"},   {SignalKind::I2cSda, "i2c-sda"},
    {SignalKind::CanHigh, "can-high"}, {SignalKind::CanLow, "can-low"},
};

constexpr double kCanRecessive = 2.5;
constexpr double kCanSwing = 1.0;

[[gnu::always_inline]] inline uint64_t SplitMix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A 32-bit mixing function (xor-shifts and two odd multipliers, a bijection of its input),
// which vectorises eight lanes at a time where a 64-bit multiply does not vectorise at all.
[[gnu::always_inline]] inline uint32_t Mix32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x21F0AAADu;
    x ^= x >> 15;
    x *= 0xD35A2D97u;
    return x ^ (x >> 15);
}

// Standard normal value drawn from the seed and the time (in steps of 10 ps). The sum of the
// four bytes of one hash (Irwin-Hall), centred and scaled to unit variance: close enough to a
// normal distribution for a noisy input (in steps of 1/148 of a deviation, bounded at +-3.45),
// and without the logarithm, root and cosine per sample of the exact transform. The key's low
// half goes through the last mix, so neighbouring steps never share a value.
// Each byte is uniform on 0..255 (mean 127.5, variance (256^2 - 1) / 12).
constexpr double kByteSumMean = 4.0 * 127.5;
constexpr double kByteSumScale = 1.0 / 147.8005; // 1 / sqrt(4 (256^2 - 1) / 12)

// The sum of the four bytes of a hash.
[[gnu::always_inline]] inline int32_t ByteSum(uint32_t h)
{
    // Pairs of bytes summed in 16-bit fields, then the two fields: below 2^11.
    const uint32_t pairs = (h & 0x00FF00FFu) + ((h >> 8) & 0x00FF00FFu);
    return static_cast<int32_t>((pairs & 0xFFFFu) + (pairs >> 16));
}

[[gnu::always_inline]] inline double GaussianOfHash(uint32_t h)
{
    return (static_cast<double>(ByteSum(h)) - kByteSumMean) * kByteSumScale;
}

// The key's high half, mixed with the seed's: the same for the 43 ms of one high half.
[[gnu::always_inline]] inline uint32_t HighMix(uint64_t seed, uint64_t key)
{
    return Mix32(static_cast<uint32_t>(key >> 32) ^ static_cast<uint32_t>(seed >> 32));
}

[[gnu::always_inline]] inline double GaussianOfKey(uint64_t seed, uint64_t key)
{
    return GaussianOfHash(Mix32(static_cast<uint32_t>(key) ^ static_cast<uint32_t>(seed) ^ HighMix(seed, key)));
}

// The time in 10 ps steps, rounded to the nearest step without a library call (halves away
// from zero), before the conversion to an integer.
[[gnu::always_inline]] inline double NoiseSteps(double t)
{
    const double steps = t * 1e11;
    return steps + (steps < 0.0 ? -0.5 : 0.5);
}

double GaussianAt(uint64_t seed, double t)
{
    return GaussianOfKey(seed, static_cast<uint64_t>(static_cast<int64_t>(NoiseSteps(t))));
}

// Whole doubles below 2^51 in magnitude and 64-bit integers converted through the bits of
// 1.5 * 2^52 plus the value: exact, and vectorisable where the conversion instructions are not.
constexpr double kIntMagic = 6755399441055744.0;
constexpr double kExactIntLimit = 2e15; // below 2^51

[[gnu::always_inline]] inline int64_t IntOfWhole(double whole)
{
    return std::bit_cast<int64_t>(whole + kIntMagic) - std::bit_cast<int64_t>(kIntMagic);
}

[[gnu::always_inline]] inline double DoubleOfInt(int64_t k)
{
    return std::bit_cast<double>(k + std::bit_cast<int64_t>(kIntMagic)) - kIntMagic;
}

// std::round (halves away from zero) from a truncation, which vectorises.
[[gnu::always_inline]] inline double RoundHalfAway(double x)
{
    const double whole = std::trunc(x);
    return whole + (std::fabs(x - whole) >= 0.5 ? std::copysign(1.0, x) : 0.0);
}

// sin(2 pi p) for p in [0, 1), folded onto a quarter period first so that the library's sine
// sees a small argument: good to the last bits.
inline double SineOfCycle(double p)
{
    double x = p - std::floor(p + 0.5); // [-0.5, 0.5)
    x = x > 0.25 ? 0.5 - x : (x < -0.25 ? -0.5 - x : x);
    return std::sin(2.0 * std::numbers::pi * x);
}

// The sine and cosine of 2 pi i step for the samples i of a chunk, for a sine whose phase
// advances by step cycles a sample: the chunk's values are then sums of two products with the
// sine and cosine of its first sample's phase. Kept per thread for the last step asked.
struct StepTurns {
    double step = -1.0;
    double sine[256];
    double cosine[256];
};

const StepTurns& TurnsOfStep(double step, int count)
{
    thread_local StepTurns turns;
    if (turns.step != step) {
        for (int i = 0; i < count; ++i) {
            const double cycles = static_cast<double>(i) * step;
            const double p = cycles - std::floor(cycles);
            turns.sine[i] = SineOfCycle(p);
            turns.cosine[i] = SineOfCycle(p + 0.25 - std::floor(p + 0.25));
        }
        turns.step = step;
    }
    return turns;
}

bool IsSerial(SignalKind kind) { return kind >= SignalKind::Uart; }

void AppendBits(std::vector<uint8_t>& bits, unsigned value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        bits.push_back(static_cast<uint8_t>((value >> i) & 1u));
    }
}

} // namespace

bool ParseSignalKind(std::string_view name, SignalKind& kind)
{
    for (const KindName& k : kKindNames) {
        if (name == k.name) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

const char* SignalKindName(SignalKind kind)
{
    for (const KindName& k : kKindNames) {
        if (k.kind == kind) {
            return k.name;
        }
    }
    return "off";
}

uint16_t CanCrc15(const std::vector<uint8_t>& bits)
{
    uint16_t crc = 0;
    for (uint8_t bit : bits) {
        const bool next = (bit & 1u) ^ ((crc >> 14) & 1u);
        crc = static_cast<uint16_t>((crc << 1) & 0x7FFF);
        if (next) {
            crc ^= 0x4599;
        }
    }
    return crc;
}

std::vector<uint8_t> CanFrameBits(int identifier, const std::vector<uint8_t>& data)
{
    const size_t dlc = std::min<size_t>(data.size(), 8);
    std::vector<uint8_t> raw;
    raw.push_back(0); // start of frame
    AppendBits(raw, static_cast<unsigned>(identifier) & 0x7FFu, 11);
    raw.push_back(0); // RTR: data frame
    raw.push_back(0); // IDE: standard identifier
    raw.push_back(0); // r0
    AppendBits(raw, static_cast<unsigned>(dlc), 4);
    for (size_t i = 0; i < dlc; ++i) {
        AppendBits(raw, data[i], 8);
    }
    AppendBits(raw, CanCrc15(raw), 15);

    std::vector<uint8_t> out;
    int run = 0;
    uint8_t last = 2;
    for (uint8_t bit : raw) {
        out.push_back(bit);
        run = bit == last ? run + 1 : 1;
        last = bit;
        if (run == 5) {
            const uint8_t stuff = static_cast<uint8_t>(bit ^ 1u);
            out.push_back(stuff);
            last = stuff;
            run = 1;
        }
    }
    out.push_back(1); // CRC delimiter
    out.push_back(0); // ACK slot, driven by a receiver
    out.push_back(1); // ACK delimiter
    out.insert(out.end(), 7 + 3, 1); // end of frame and intermission
    return out;
}

SignalGenerator::SignalGenerator(const SignalSpec& signalSpec) : m_spec(signalSpec)
{
    if (!(m_spec.bitRate > 0.0)) {
        m_spec.bitRate = 9600.0;
    }
    m_spec.gapBits = std::max(m_spec.gapBits, 1);
    if (IsSerial(m_spec.kind)) {
        BuildSchedule();
    }
}

void SignalGenerator::BuildSchedule()
{
    const SignalSpec& s = m_spec;
    std::vector<uint8_t>& lv = m_levels;
    const SignalKind k = s.kind;
    int ticksPerBit = 1;
    switch (k) {
    case SignalKind::Uart:
        for (uint8_t byte : s.payload) {
            lv.push_back(0);
            for (int i = 0; i < 8; ++i) {
                lv.push_back(static_cast<uint8_t>((byte >> i) & 1u));
            }
            lv.push_back(1);
        }
        lv.insert(lv.end(), static_cast<size_t>(s.gapBits), 1);
        break;
    case SignalKind::SpiClock:
    case SignalKind::SpiData:
    case SignalKind::SpiSelect: {
        ticksPerBit = 2;
        // tick pairs: select falls one bit before the first clock and rises one bit after.
        auto put = [&](int clk, int data, int select) {
            lv.push_back(static_cast<uint8_t>(k == SignalKind::SpiClock ? clk
                                               : k == SignalKind::SpiData ? data : select));
        };
        put(0, 0, 0);
        put(0, 0, 0);
        for (uint8_t byte : s.payload) {
            for (int i = 7; i >= 0; --i) {
                const int bit = (byte >> i) & 1;
                put(0, bit, 0);
                put(1, bit, 0);
            }
        }
        put(0, 0, 0);
        put(0, 0, 0);
        for (int i = 0; i < 2 * s.gapBits; ++i) {
            put(0, 0, 1);
        }
        break;
    }
    case SignalKind::I2cScl:
    case SignalKind::I2cSda: {
        ticksPerBit = 4;
        const bool scl = k == SignalKind::I2cScl;
        int sda = 1;
        auto put = [&](int c, int d) { lv.push_back(static_cast<uint8_t>(scl ? c : d)); sda = d; };
        for (int i = 0; i < 4; ++i) put(1, 1);              // idle
        put(1, 1); put(1, 0); put(1, 0); put(0, 0);         // start
        auto bit = [&](int b) { put(0, sda); put(0, b); put(1, b); put(1, b); };
        auto byte = [&](unsigned v) {
            for (int i = 7; i >= 0; --i) bit(static_cast<int>((v >> i) & 1u));
            bit(0); // ACK from the addressed device
        };
        byte((static_cast<unsigned>(s.address) & 0x7Fu) << 1); // address, write
        for (uint8_t v : s.payload) byte(v);
        put(0, sda); put(0, 0); put(1, 0); put(1, 1);       // stop
        for (int i = 0; i < 4 * s.gapBits; ++i) put(1, 1);
        break;
    }
    case SignalKind::CanHigh:
    case SignalKind::CanLow:
        lv = CanFrameBits(s.address, s.payload);
        lv.insert(lv.end(), static_cast<size_t>(s.gapBits), 1);
        break;
    default:
        break;
    }
    m_tick = 1.0 / (s.bitRate * ticksPerBit);
}

double SignalGenerator::MessagePeriod() const
{
    return m_levels.empty() ? 0.0 : m_tick * static_cast<double>(m_levels.size());
}

int SignalGenerator::LineLevelAt(double t) const
{
    if (m_levels.empty()) {
        return -1;
    }
    const double n = static_cast<double>(m_levels.size());
    double tick = TickOf(t);
    tick -= n * std::floor(tick / n);
    const auto i = std::clamp<size_t>(static_cast<size_t>(tick), 0, m_levels.size() - 1);
    return m_levels[i];
}

double SignalGenerator::Shape(double t) const
{
    const SignalSpec& s = m_spec;
    const double cycles = s.frequency * t + s.phaseDegrees / 360.0;
    const double whole = std::floor(cycles);
    const double p = cycles - whole;
    double amplitude = s.amplitude;
    double duty = s.duty;
    if (!s.amplitudes.empty() || !s.duties.empty()) {
        const auto period = static_cast<long long>(whole);
        const auto pick = [period](const std::vector<double>& list, double otherwise) {
            if (list.empty()) {
                return otherwise;
            }
            const auto n = static_cast<long long>(list.size());
            return list[static_cast<size_t>(((period % n) + n) % n)];
        };
        amplitude = pick(s.amplitudes, amplitude);
        duty = pick(s.duties, duty);
    }
    switch (s.kind) {
    case SignalKind::Off:
        return 0.0;
    case SignalKind::Dc:
        return s.offset;
    case SignalKind::Sine:
        return s.offset + amplitude * SineOfCycle(p);
    case SignalKind::Square:
        return s.offset + (p < duty ? amplitude : -amplitude);
    case SignalKind::Triangle:
        return s.offset + amplitude * (1.0 - 4.0 * std::fabs(p - 0.5));
    case SignalKind::Noise:
        return s.offset + s.amplitude * GaussianAt(s.seed ^ 0x5A5A5A5Aull, t);
    case SignalKind::CanHigh:
        return LineLevelAt(t) ? kCanRecessive : kCanRecessive + kCanSwing;
    case SignalKind::CanLow:
        return LineLevelAt(t) ? kCanRecessive : kCanRecessive - kCanSwing;
    default:
        return LineLevelAt(t) ? s.highLevel : s.lowLevel;
    }
}

double SignalGenerator::ValueAt(double t) const
{
    if (m_spec.kind == SignalKind::Off) {
        return 0.0;
    }
    double v = Shape(t);
    if (m_spec.noise > 0.0) {
        v += m_spec.noise * GaussianAt(m_spec.seed, t);
    }
    return v;
}

// Samples are made a chunk at a time: times, shapes, noise and codes each in a loop of its
// own over the chunk, which the compiler vectorises (with AVX2 where the processor has it).
namespace {
constexpr int kChunk = 256;
static_assert(kChunk <= static_cast<int>(std::size(StepTurns{}.sine)));
} // namespace

bool SignalGenerator::Runs(CodeKernel kernel)
{
    if (kernel == CodeKernel::Portable) {
        return true;
    }
    return ProcessorHasAvx2(); // false where no AVX2 loops are built
}

CodeKernel SignalGenerator::BestCodeKernel()
{
    static const CodeKernel best = Runs(CodeKernel::Avx2) ? CodeKernel::Avx2 : CodeKernel::Portable;
    return best;
}

void SignalGenerator::FillCodes(double start, double dt, long long first, int count, double countsPerVolt,
                                int codeMin, int codeMax, int16_t* out, CodeKernel kernel) const
{
    const auto chunk = kernel == CodeKernel::Avx2 && Runs(kernel) ? &SignalGenerator::GenerateChunkAvx2
                                                                  : &SignalGenerator::GenerateChunkPortable;
    // Chunks begin at whole multiples of the chunk in sample numbers, whatever part of the
    // record is asked for: a sample's code does not depend on how a record is cut up.
    alignas(64) int16_t codes[kChunk];
    const long long end = first + count;
    for (long long c = first - (((first % kChunk) + kChunk) % kChunk); c < end; c += kChunk) {
        const long long from = std::max(c, first);
        const long long to = std::min(c + kChunk, end);
        if (from == c && to == c + kChunk) {
            (this->*chunk)(start, dt, c, countsPerVolt, codeMin, codeMax, out + (c - first));
        } else {
            (this->*chunk)(start, dt, c, countsPerVolt, codeMin, codeMax, codes);
            std::copy(codes + (from - c), codes + (to - c), out + (from - first));
        }
    }
}

[[gnu::always_inline]] inline void SignalGenerator::GenerateChunk(double start, double dt, long long first,
                                                                  double countsPerVolt, double codeMin,
                                                                  double codeMax, int16_t* codes) const
{
    const SignalSpec& s = m_spec;
    alignas(64) double t[kChunk];
    alignas(64) double v[kChunk];
    // The conversions through the bits need sample numbers and noise steps (10 ps) below 2^51;
    // past that (after six hours) a chunk goes sample by sample.
    const double last = start + static_cast<double>(first + kChunk - 1) * dt;
    if (!(std::fabs(static_cast<double>(first)) < kExactIntLimit && std::fabs(start * 1e11) < kExactIntLimit &&
          std::fabs(last * 1e11) < kExactIntLimit)) {
        for (int i = 0; i < kChunk; ++i) {
            const double raw = std::round(ValueAt(start + static_cast<double>(first + i) * dt) * countsPerVolt);
            codes[i] = static_cast<int16_t>(std::clamp(raw, codeMin, codeMax));
        }
        return;
    }
    for (int i = 0; i < kChunk; ++i) {
        t[i] = start + DoubleOfInt(first + i) * dt;
    }
    const bool lists = !s.amplitudes.empty() || !s.duties.empty();
    const double phase = s.phaseDegrees / 360.0;
    alignas(64) int64_t keys[kChunk];
    const auto gaussians = [&](uint64_t seed, double* out, double scale, double offset) {
        for (int i = 0; i < kChunk; ++i) {
            keys[i] = IntOfWhole(std::trunc(NoiseSteps(t[i])));
        }
        // Within a chunk the key's high half rarely changes: then its mix is made once.
        const bool oneHigh = (keys[0] >> 32) == (keys[kChunk - 1] >> 32);
        if (oneHigh) {
            // offset + scale (sum - mean) kScale as one product and one sum.
            const uint32_t low = static_cast<uint32_t>(seed) ^ HighMix(seed, static_cast<uint64_t>(keys[0]));
            const double perCount = scale * kByteSumScale;
            const double base = offset - kByteSumMean * perCount;
            for (int i = 0; i < kChunk; ++i)
                out[i] += base + perCount * static_cast<double>(ByteSum(Mix32(static_cast<uint32_t>(keys[i]) ^ low)));
        } else {
            for (int i = 0; i < kChunk; ++i)
                out[i] += offset + scale * GaussianOfKey(seed, static_cast<uint64_t>(keys[i]));
        }
    };
    if (s.kind == SignalKind::Off) {
        std::fill_n(v, kChunk, 0.0);
    } else if (IsSerial(s.kind)) {
        FillLineShapes(t, start, dt, first, v);
    } else if (lists) {
        for (int i = 0; i < kChunk; ++i) v[i] = Shape(t[i]);
    } else if (s.kind == SignalKind::Sine) {
        // sin(a + b) = sin a cos b + cos a sin b, a the first sample's phase.
        const double cycles = s.frequency * t[0] + phase;
        const double p = cycles - std::floor(cycles);
        const double sine = s.amplitude * SineOfCycle(p);
        const double cosine = s.amplitude * SineOfCycle(p + 0.25 - std::floor(p + 0.25));
        const StepTurns& turns = TurnsOfStep(s.frequency * dt, kChunk);
        for (int i = 0; i < kChunk; ++i) {
            v[i] = s.offset + (sine * turns.cosine[i] + cosine * turns.sine[i]);
        }
    } else if (s.kind == SignalKind::Square) {
        for (int i = 0; i < kChunk; ++i) {
            const double cycles = s.frequency * t[i] + phase;
            v[i] = s.offset + (cycles - std::floor(cycles) < s.duty ? s.amplitude : -s.amplitude);
        }
    } else if (s.kind == SignalKind::Triangle) {
        for (int i = 0; i < kChunk; ++i) {
            const double cycles = s.frequency * t[i] + phase;
            v[i] = s.offset + s.amplitude * (1.0 - 4.0 * std::fabs(cycles - std::floor(cycles) - 0.5));
        }
    } else if (s.kind == SignalKind::Dc) {
        std::fill_n(v, kChunk, s.offset);
    } else if (s.kind == SignalKind::Noise) {
        std::fill_n(v, kChunk, 0.0);
        gaussians(s.seed ^ 0x5A5A5A5Aull, v, s.amplitude, s.offset);
    } else {
        for (int i = 0; i < kChunk; ++i) v[i] = Shape(t[i]);
    }
    if (s.kind != SignalKind::Off && s.noise > 0.0) {
        gaussians(s.seed, v, s.noise, 0.0);
    }
    for (int i = 0; i < kChunk; ++i) {
        const double raw = std::clamp(RoundHalfAway(v[i] * countsPerVolt), codeMin, codeMax);
        codes[i] = static_cast<int16_t>(static_cast<int32_t>(raw));
    }
}

// The two builds of the chunk: the same code, compiled for each instruction set.
void SignalGenerator::GenerateChunkPortable(double start, double dt, long long first, double countsPerVolt,
                                            double codeMin, double codeMax, int16_t* codes) const
{
    GenerateChunk(start, dt, first, countsPerVolt, codeMin, codeMax, codes);
}

#if TESSARYN_X86_KERNELS
__attribute__((target("avx2")))
#endif
void SignalGenerator::GenerateChunkAvx2(double start, double dt, long long first, double countsPerVolt,
                                        double codeMin, double codeMax, int16_t* codes) const
{
    GenerateChunk(start, dt, first, countsPerVolt, codeMin, codeMax, codes);
}

// Serial lines hold their level for a whole tick, usually many samples: each run of samples in
// one tick is filled with the value of its first sample. The tick of a sample never decreases
// along the chunk, so a run ends where the estimate says, corrected by the exact test.
void SignalGenerator::FillLineShapes(const double* t, double start, double dt, long long first, double* v) const
{
    const auto timeOf = [&](int i) { return start + static_cast<double>(first + i) * dt; };
    int i = 0;
    while (i < kChunk) {
        const double tick = TickOf(t[i]);
        const double value = Shape(t[i]);
        const double estimate = std::ceil(((tick + 1.0) * m_tick - start) / dt) - static_cast<double>(first);
        int end = estimate > i + 1 ? static_cast<int>(std::min<double>(estimate, kChunk)) : i + 1;
        while (end > i + 1 && TickOf(timeOf(end - 1)) != tick) --end;
        while (end < kChunk && TickOf(timeOf(end)) == tick) ++end;
        std::fill(v + i, v + end, value);
        i = end;
    }
}

} // namespace Tessaryn::Simulator
