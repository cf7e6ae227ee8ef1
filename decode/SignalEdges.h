#pragma once
// From float samples to level changes (edges) and from edges to bit records at a bit rate.
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tessaryn {

namespace Decode {
// One channel buffer handed to a decoder. The samples are not owned; null means no data.
// (In its own namespace: the spectrum frames have a record of the same name.)
struct ChannelSource {
    const float* samples = nullptr;
    int32_t count = 0;
    int32_t reserved = 1;  // kept at 1 by the decoding stage, read by no decoder
    int32_t capacity = 0;  // capacity of the frame block the samples come from
};
}  // namespace Decode

enum EdgeKind : int32_t { EDGE_ACROSS = 0, EDGE_RISING = 2, EDGE_FALLING = 3 };
enum EdgeZone : int32_t { ZONE_HIGH = 1, ZONE_MIDDLE = 2, ZONE_LOW = 3 };

struct EdgeRecord {
    int32_t kind = 0;         // EdgeKind
    int32_t fromZone = 0;     // EdgeZone the signal left
    float time = 0.0f;        // seconds from the first sample
    int32_t sampleIndex = 0;  // first sample of the new level
};

// Sixteen bytes: a capture's bit list is written and read in full on every decode. (No
// decoder reads a bit's sample value, so none is kept.)
struct BitRecord {
    double time = 0.0;  // start of the bit, seconds from the first sample
    int16_t reserved = 0;
    int16_t level = -1;  // 0 or 1; -1 in the three-level mode or for no level
};
static_assert(sizeof(BitRecord) == 16);

inline constexpr int32_t kThreeLevelMode = 2;

// Single threshold: high when a sample is strictly above it. Appends a closing edge at the
// last sample when any edge was found.
void DetectEdges(const Decode::ChannelSource& src, std::vector<EdgeRecord>& edges, float threshold,
                 int32_t sampleRate);
// mode 2: three zones split at `first` and `second`, no closing edge. Any other mode:
// hysteresis, high above `first`, low below `second`, closing edge as DetectEdges.
void DetectEdgesDual(const Decode::ChannelSource& src, std::vector<EdgeRecord>& edges, float first,
                     float second, int32_t sampleRate, int32_t mode);
// Bit records for the intervals between edges. Nothing when either rate is not positive or
// the bit rate exceeds the sample rate; an interval never yields more bits than samples, so
// the output is bounded by the sample count.
void RecoverBits(const std::vector<EdgeRecord>& edges, const Decode::ChannelSource& src, int32_t bitRate,
                 std::vector<BitRecord>& bits, int32_t mode, int32_t sampleRate);
// The bits RecoverBits (two-level mode) makes of the edges of DetectEdges (threshold1 alone)
// or of DetectEdgesDual's hysteresis (threshold1 and threshold2), made in one pass over the
// samples without an edge list: the decoders that need no edges beyond their bits.
void RecoverTwoLevelBits(const Decode::ChannelSource& src, float threshold1, bool useThreshold2, float threshold2,
                         int32_t bitRate, std::vector<BitRecord>& bits, int32_t sampleRate);
// A run of bits of one level as RecoverTwoLevelBits makes it, without a record per bit: `bits`
// bits from bit index `firstBit` on; bit k of the run starts at startSample / sampleRate +
// k / bitRate (RunBitTime), the time RecoverTwoLevelBits gives it.
struct LevelRun {
    int32_t firstBit = 0;
    int32_t bits = 0;
    int32_t startSample = 0;
    int16_t level = 0;
};
// The runs of RecoverTwoLevelBits' bits, in order; runs that yield no bit are left out, so two
// neighbouring runs may have the same level.
void RecoverTwoLevelRuns(const Decode::ChannelSource& src, float threshold1, bool useThreshold2, float threshold2,
                         int32_t bitRate, std::vector<LevelRun>& runs, int32_t sampleRate);
inline double RunBitTime(const LevelRun& run, int32_t bitIndex, double sampleRate, double bitPeriod)
{
    return run.startSample / sampleRate + static_cast<double>(bitIndex - run.firstBit) * bitPeriod;
}

// Whether a two-level line starts high: sample 0 strictly above the (first) threshold.
bool LineStartsHigh(const Decode::ChannelSource& src, float threshold);
// Rounds on the first decimal digit: 2.5 -> 3, -2.5 -> -3, 0.49 -> 0. Saturates.
int32_t RoundHalfAway(double x);

// The bits of a run of equal level between two changes and the sample cursor's step through
// it, by the run's length in samples: the length in bit periods rounded on its first decimal
// digit, at least one bit for a run longer than half a period, never more bits than samples.
// A capture has few distinct run lengths, and the rounding (two divisions and a digit test)
// is most of the cost of a run: the lengths below `remembered` are worked out once.
class RunBitCounts {
public:
    static constexpr int32_t kRemembered = 4096;
    struct Run {
        int32_t bits = -1;  // 0: the run yields no bit; -1: not worked out yet
        int64_t step = 0;
    };

    RunBitCounts(double bitPeriod, double sampleRate, int32_t remembered = kRemembered);

    Run Of(int64_t samples)
    {
        if (samples >= 0 && samples < static_cast<int64_t>(m_known.size())) {
            Run& r = m_known[static_cast<std::size_t>(samples)];
            if (r.bits < 0) {
                r = Compute(samples);
            }
            return r;
        }
        return Compute(samples);
    }

private:
    Run Compute(int64_t samples) const;

    double m_period;
    double m_rate;
    std::vector<Run> m_known;
};

#if defined(__SSE2__)
// Bit k of the result is set where cmp(v, t) holds for sample p[k] of a full block of 64;
// cmp is an SSE compare giving all ones where its scalar test holds (the ordered compares
// are false for NaN, as the scalar ones).
template <typename Cmp>
inline uint64_t VectorMask(const float* p, float threshold, Cmp cmp)
{
    // Sixteen samples per mask: the four compares' lanes (all ones or none) are packed to
    // bytes in sample order, and one byte mask takes them all.
    const __m128 t = _mm_set1_ps(threshold);
    const auto lanes = [&](int32_t at) { return _mm_castps_si128(cmp(_mm_loadu_ps(p + at), t)); };
    uint64_t m = 0;
    for (int32_t q = 0; q < 4; ++q) {
        const int32_t at = 16 * q;
        const __m128i low = _mm_packs_epi32(lanes(at), lanes(at + 4));
        const __m128i high = _mm_packs_epi32(lanes(at + 8), lanes(at + 12));
        m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)))) << at;
    }
    return m;
}
#endif

// Bit k of the result is set when sample p[k] is high, for k < len (at most 64): strictly
// above the threshold, or at or above it when atLeast. NaN is never high.
inline uint64_t HighMask(const float* p, int32_t len, float threshold, bool atLeast)
{
#if defined(__SSE2__)
    if (len == 64) {
        return atLeast ? VectorMask(p, threshold, [](__m128 v, __m128 t) { return _mm_cmpge_ps(v, t); })
                       : VectorMask(p, threshold, [](__m128 v, __m128 t) { return _mm_cmpgt_ps(v, t); });
    }
#endif
    uint64_t m = 0;
    for (int32_t k = 0; k < len; ++k) {
        const bool high = atLeast ? p[k] >= threshold : p[k] > threshold;
        m |= static_cast<uint64_t>(high ? 1u : 0u) << k;
    }
    return m;
}

// Calls onChange(index, high) for every change of a line's level (high at or above the
// threshold, NaN low) after sample 0, in order. The samples are turned into 64-sample level
// masks and the changes picked out of them bit by bit, so that the cost does not depend on
// how often the line toggles.
template <typename OnChange>
inline void ForEachLevelChange(const float* samples, int32_t count, float threshold, OnChange onChange)
{
    if (samples == nullptr || count <= 0) {
        return;
    }
    uint64_t before = samples[0] >= threshold ? 1u : 0u;  // level of the sample before the block
    for (int32_t base = 0; base < count; base += 64) {
        const int32_t len = count - base < 64 ? count - base : 64;
        const uint64_t inBlock = len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1;
        const uint64_t high = HighMask(samples + base, len, threshold, true);
        for (uint64_t changes = (high ^ ((high << 1) | before)) & inBlock; changes != 0; changes &= changes - 1) {
            const int k = __builtin_ctzll(changes);
            onChange(base + k, ((high >> k) & 1u) != 0);
        }
        before = (high >> (len - 1)) & 1u;
    }
}

// A line thresholded per sample (level 1 at or above the threshold) as a list of changes:
// the first record is the level at sample 0, each further record a change, and a closing
// record of the opposite level at the last sample when the last change lies before it.
struct LineTransition {
    uint8_t level = 0;
    int32_t sampleIndex = 0;
};
void BuildLineTransitions(const float* samples, int32_t count, float threshold,
                          std::vector<LineTransition>& out);

}  // namespace Tessaryn
