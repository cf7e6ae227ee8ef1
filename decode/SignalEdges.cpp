#include "decode/SignalEdges.h"

#include "core/NumericConversions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tessaryn {

namespace {

// (1 / rate) x index; double precision is ample for a result stored as a 32-bit float.
float EdgeTime(int32_t index, int32_t sampleRate)
{
    return static_cast<float>((1.0 / static_cast<double>(sampleRate)) * index);
}

void AppendEdge(std::vector<EdgeRecord>& edges, bool high, int32_t index, int32_t sampleRate)
{
    edges.push_back(EdgeRecord{high ? EDGE_RISING : EDGE_FALLING, high ? ZONE_LOW : ZONE_HIGH,
                               EdgeTime(index, sampleRate), index});
}

// Bit k of the result is set when test(p[k]) holds, for k < len (len <= 64).
template <typename Test>
inline uint64_t ScalarMask(const float* p, int32_t len, Test test)
{
    uint64_t m = 0;
    for (int32_t k = 0; k < len; ++k) {
        m |= static_cast<uint64_t>(test(p[k]) ? 1u : 0u) << k;
    }
    return m;
}

// Calls onChange(index, newLevel) for every change of a two-level line after sample 0,
// 64 samples at a time: masks(p, len, up, down) sets bit k of `up` when sample p[k] turns a
// low line high and of `down` when it turns a high line low.
template <typename Masks, typename OnChange>
inline void ScanMaskedChanges(const float* s, int32_t n, bool level, Masks masks, OnChange onChange)
{
    for (int32_t base = 0; base < n; base += 64) {
        const int32_t len = std::min<int32_t>(64, n - base);
        uint64_t up = 0;
        uint64_t down = 0;
        masks(s + base, len, up, down);
        // Sample 0 gives the start level and is never a change.
        uint64_t open = base == 0 ? ~uint64_t{1} : ~uint64_t{0};
        for (;;) {
            const uint64_t hit = (level ? down : up) & open;
            if (hit == 0) {
                break;
            }
            const int k = __builtin_ctzll(hit);
            level = !level;
            onChange(base + k, level);
            open = k == 63 ? 0 : ~uint64_t{0} << (k + 1);
        }
    }
}

// The masks of a single threshold (see ScanMaskedChanges): high strictly above it.
struct SingleThresholdMasks {
    float threshold;
    void operator()(const float* p, int32_t len, uint64_t& up, uint64_t& down) const
    {
        const uint64_t all = len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1;
        up = HighMask(p, len, threshold, false);
        down = ~up & all;
    }
};

// The masks of the hysteresis: the high test comes first, so with first < second a sample
// between them that is above first still counts as high.
struct HysteresisMasks {
    float first;
    float second;
    void operator()(const float* p, int32_t len, uint64_t& up, uint64_t& down) const
    {
#if defined(__SSE2__)
        if (len == 64) {
            up = VectorMask(p, first, [](__m128 v, __m128 t) { return _mm_cmpgt_ps(v, t); });
            down = ~up & VectorMask(p, second, [](__m128 v, __m128 t) { return _mm_cmplt_ps(v, t); });
            return;
        }
#endif
        const float a = first;
        const float b = second;
        up = ScalarMask(p, len, [a](float v) { return v > a; });
        down = ScalarMask(p, len, [a, b](float v) { return !(v > a) && v < b; });
    }
};

// Two-level edge walk shared by the single-threshold and the hysteresis detector: the level
// starts as sample 0's (so no edge is reported at index 0); masks tells which samples
// change it (see ScanMaskedChanges).
template <typename Masks>
void DetectTwoLevel(const Decode::ChannelSource& src, std::vector<EdgeRecord>& edges, int32_t sampleRate,
                    bool startLevel, Masks masks)
{
    if (src.samples == nullptr || src.count <= 0 || sampleRate <= 0) {
        return;
    }
    const int32_t n = src.count;
    edges.reserve(edges.size() + 1024);
    const double dt = 1.0 / static_cast<double>(sampleRate);
    ScanMaskedChanges(src.samples, n, startLevel, masks, [&](int32_t i, bool high) {
        edges.push_back(EdgeRecord{high ? EDGE_RISING : EDGE_FALLING, high ? ZONE_LOW : ZONE_HIGH,
                                   static_cast<float>(dt * i), i});
    });
    if (!edges.empty() && edges.back().sampleIndex < n) {
        // Closing edge: lets the last run of equal samples yield bits too.
        AppendEdge(edges, edges.back().kind != EDGE_RISING, n - 1, sampleRate);
    }
}

// Rounds on the first decimal digit (see RoundHalfAway), inlined into the bit loop.
inline int32_t RoundOnFirstDecimal(double x)
{
    if (std::isnan(x)) {
        return 0;
    }
    const double a = std::fabs(x);
    if (a >= 2147483648.0) {
        return x < 0 ? INT32_MIN : INT32_MAX;
    }
    const double whole = std::floor(a);
    int64_t n = static_cast<int64_t>(whole);
    if (static_cast<int>((a - whole) * 10.0) >= 5) {  // first decimal digit, 0-9
        ++n;
    }
    n = x < 0 ? -n : n;
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

}  // namespace

void DetectEdges(const Decode::ChannelSource& src, std::vector<EdgeRecord>& edges, float threshold,
                 int32_t sampleRate)
{
    DetectTwoLevel(src, edges, sampleRate, LineStartsHigh(src, threshold), SingleThresholdMasks(threshold));
}

void DetectEdgesDual(const Decode::ChannelSource& src, std::vector<EdgeRecord>& edges, float first,
                     float second, int32_t sampleRate, int32_t mode)
{
    if (mode != kThreeLevelMode) {
        DetectTwoLevel(src, edges, sampleRate, LineStartsHigh(src, first), HysteresisMasks(first, second));
        return;
    }
    if (src.samples == nullptr || src.count <= 0 || sampleRate <= 0) {
        return;
    }
    const auto zoneOf = [first, second](float v) {
        if (v < first) {
            return ZONE_LOW;
        }
        return v < second ? ZONE_MIDDLE : ZONE_HIGH;
    };
    const float* s = src.samples;
    const int32_t n = src.count;
    int32_t zone = zoneOf(s[0]);
    for (int32_t base = 0; base < n; base += 64) {
        const int32_t len = std::min<int32_t>(64, n - base);
        // A block wholly inside the current zone has no edge: the low zone is below `first`,
        // the middle band below `second` only, the high zone below neither.
        const uint64_t all = len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1;
        uint64_t belowFirst = 0;
        uint64_t belowSecond = 0;
#if defined(__SSE2__)
        if (len == 64) {
            const auto lt = [](__m128 v, __m128 t) { return _mm_cmplt_ps(v, t); };
            belowFirst = VectorMask(s + base, first, lt);
            belowSecond = VectorMask(s + base, second, lt);
        } else
#endif
        {
            belowFirst = ScalarMask(s + base, len, [first](float v) { return v < first; });
            belowSecond = ScalarMask(s + base, len, [second](float v) { return v < second; });
        }
        const bool quiet = zone == ZONE_LOW      ? belowFirst == all
                           : zone == ZONE_MIDDLE ? (belowFirst == 0 && belowSecond == all)
                                                 : (belowFirst | belowSecond) == 0;
        if (quiet) {
            continue;
        }
        for (int32_t i = std::max(base, 1); i < base + len; ++i) {
            const int32_t now = zoneOf(s[i]);
            if (now == zone) {
                continue;
            }
            int32_t kind = EDGE_ACROSS;
            if ((zone == ZONE_MIDDLE && now == ZONE_LOW) || (zone == ZONE_HIGH && now == ZONE_MIDDLE)) {
                kind = EDGE_FALLING;
            } else if ((zone == ZONE_MIDDLE && now == ZONE_HIGH) || (zone == ZONE_LOW && now == ZONE_MIDDLE)) {
                kind = EDGE_RISING;
            }
            edges.push_back(EdgeRecord{kind, zone, EdgeTime(i, sampleRate), i});
            zone = now;
        }
    }
}

bool LineStartsHigh(const Decode::ChannelSource& src, float threshold)
{
    return src.samples != nullptr && src.count > 0 && src.samples[0] > threshold;
}

int32_t RoundHalfAway(double x)
{
    return RoundOnFirstDecimal(x);
}

RunBitCounts::RunBitCounts(double bitPeriod, double sampleRate, int32_t remembered)
    : m_period(bitPeriod), m_rate(sampleRate), m_known(static_cast<std::size_t>(std::max(remembered, 0)))
{
}

RunBitCounts::Run RunBitCounts::Compute(int64_t samples) const
{
    // The length in seconds from the sample count in double precision: the float edge times
    // lose whole samples on long captures.
    const double d = static_cast<double>(samples) / m_rate;
    int64_t k = RoundOnFirstDecimal(d / m_period);
    if (k == 0) {
        if (!(d > 0 && d > 0.5 * m_period)) {
            return Run{0, 0};
        }
        k = 1;
    }
    if (k < 0 || samples <= 0) {
        return Run{0, 0};
    }
    k = std::min(k, samples);  // never more bits than samples in the run
    return Run{static_cast<int32_t>(k), samples / k};
}

namespace {

// The bit records of the runs between level changes, run after run (RecoverBits' loop body):
// a run's bits share its level and start one bit period apart from the run's start.
class RunBitWriter {
public:
    RunBitWriter(const Decode::ChannelSource& src, int32_t bitRate, int32_t sampleRate, std::size_t edgeCount,
                 std::vector<BitRecord>& bits)
        : m_p(1.0 / bitRate),
          m_sr(sampleRate),
          m_last(src.count - 1),
          m_runs(m_p, m_sr, std::min(src.count, RunBitCounts::kRemembered)),
          m_bits(bits)
    {
        // Never more bits than samples; usually about duration x bit rate.
        const double expected = static_cast<double>(src.count) * bitRate / m_sr + static_cast<double>(edgeCount);
        bits.reserve(bits.size() + static_cast<std::size_t>(std::min<double>(expected, src.count)));
        // Filled as a local list: the compiler then keeps its end in a register instead of
        // reloading the caller's list after every record.
        m_out.swap(bits);
    }
    RunBitWriter(const RunBitWriter&) = delete;
    RunBitWriter& operator=(const RunBitWriter&) = delete;
    ~RunBitWriter() { m_out.swap(m_bits); }

    int32_t Last() const { return m_last; }

    // The run from the end of the previous one to sample `index` (0 to Last()) at `level`.
    // Inlined into the scans: it is called for every run.
    [[gnu::always_inline]] void Run(int32_t index, int16_t level)
    {
        const int32_t runStart = std::exchange(m_prevIndex, index);
        const RunBitCounts::Run run = m_runs.Of(static_cast<int64_t>(index) - runStart);
        if (run.bits == 0) {
            return;
        }
        const double t0 = runStart / m_sr;
        for (int32_t b = 0; b < run.bits; ++b) {
            m_out.push_back(BitRecord{t0 + static_cast<double>(b) * m_p, 0, level});
        }
    }

private:
    const double m_p;
    const double m_sr;
    const int32_t m_last;
    RunBitCounts m_runs;
    std::vector<BitRecord>& m_bits;
    std::vector<BitRecord> m_out;
    int32_t m_prevIndex = 0;
};

// The same runs as RunBitWriter, each kept as one LevelRun instead of a record per bit.
class RunListWriter {
public:
    RunListWriter(const Decode::ChannelSource& src, int32_t bitRate, int32_t sampleRate, std::vector<LevelRun>& runs)
        : m_last(src.count - 1),
          m_counts(1.0 / bitRate, static_cast<double>(sampleRate), std::min(src.count, RunBitCounts::kRemembered)),
          m_runs(runs)
    {
        m_out.swap(runs);
    }
    RunListWriter(const RunListWriter&) = delete;
    RunListWriter& operator=(const RunListWriter&) = delete;
    ~RunListWriter() { m_out.swap(m_runs); }

    int32_t Last() const { return m_last; }

    [[gnu::always_inline]] void Run(int32_t index, int16_t level)
    {
        const int32_t runStart = std::exchange(m_prevIndex, index);
        const RunBitCounts::Run run = m_counts.Of(static_cast<int64_t>(index) - runStart);
        if (run.bits == 0) {
            return;
        }
        m_out.push_back(LevelRun{m_nextBit, run.bits, runStart, level});
        m_nextBit += run.bits;
    }

private:
    const int32_t m_last;
    RunBitCounts m_counts;
    std::vector<LevelRun>& m_runs;
    std::vector<LevelRun> m_out;
    int32_t m_prevIndex = 0;
    int32_t m_nextBit = 0;
};

// Feeds a run writer the runs of a two-level line (RecoverBits' runs for the edges of the
// detectors): each change ends the run of the level before it; the last run ends at the last
// sample (the detectors' closing edge), and a line without changes yields no runs. The change
// handler is inlined into the scan (the compiler would call it for every change).
template <typename Writer>
void WriteTwoLevelRuns(const Decode::ChannelSource& src, float threshold1, bool useThreshold2, float threshold2,
                       Writer& writer)
{
    bool changed = false;
    bool high = LineStartsHigh(src, threshold1);
    const auto onChange = [&](int32_t i, bool nowHigh) __attribute__((always_inline)) {
        writer.Run(i, nowHigh ? 0 : 1);
        changed = true;
        high = nowHigh;
    };
    if (useThreshold2) {
        ScanMaskedChanges(src.samples, src.count, high, HysteresisMasks{threshold1, threshold2}, onChange);
    } else {
        ScanMaskedChanges(src.samples, src.count, high, SingleThresholdMasks{threshold1}, onChange);
    }
    if (changed) {
        writer.Run(writer.Last(), high ? 1 : 0);
    }
}

bool CanRecoverBits(const Decode::ChannelSource& src, int32_t bitRate, int32_t sampleRate)
{
    return sampleRate > 0 && bitRate > 0 && bitRate <= sampleRate && src.samples != nullptr && src.count > 0;
}

}  // namespace

void RecoverBits(const std::vector<EdgeRecord>& edges, const Decode::ChannelSource& src, int32_t bitRate,
                 std::vector<BitRecord>& bits, int32_t mode, int32_t sampleRate)
{
    if (!CanRecoverBits(src, bitRate, sampleRate)) {
        return;
    }
    RunBitWriter writer(src, bitRate, sampleRate, edges.size(), bits);
    for (const EdgeRecord& e : edges) {
        int16_t level;
        if (mode == kThreeLevelMode) {
            // The level of the zone the signal left, also for a jump straight across the
            // middle band (a fast edge sampled on both sides of it).
            level = e.fromZone == ZONE_HIGH ? 1 : (e.fromZone == ZONE_MIDDLE ? 0 : -1);
        } else {
            level = e.kind == EDGE_RISING ? 0 : 1;
        }
        // Indexes are held inside the record, so even a list not made by the detectors
        // cannot ask for more bits than there are samples.
        writer.Run(std::clamp(e.sampleIndex, 0, writer.Last()), level);
    }
}

void RecoverTwoLevelBits(const Decode::ChannelSource& src, float threshold1, bool useThreshold2, float threshold2,
                         int32_t bitRate, std::vector<BitRecord>& bits, int32_t sampleRate)
{
    if (!CanRecoverBits(src, bitRate, sampleRate)) {
        return;
    }
    RunBitWriter writer(src, bitRate, sampleRate, 0, bits);
    WriteTwoLevelRuns(src, threshold1, useThreshold2, threshold2, writer);
}

void RecoverTwoLevelRuns(const Decode::ChannelSource& src, float threshold1, bool useThreshold2, float threshold2,
                         int32_t bitRate, std::vector<LevelRun>& runs, int32_t sampleRate)
{
    if (!CanRecoverBits(src, bitRate, sampleRate)) {
        return;
    }
    RunListWriter writer(src, bitRate, sampleRate, runs);
    WriteTwoLevelRuns(src, threshold1, useThreshold2, threshold2, writer);
}

void BuildLineTransitions(const float* samples, int32_t count, float threshold,
                          std::vector<LineTransition>& out)
{
    out.clear();
    if (samples == nullptr || count <= 0) {
        return;
    }
    uint8_t level = samples[0] >= threshold ? 1 : 0;
    out.push_back(LineTransition{level, 0});
    ForEachLevelChange(samples, count, threshold, [&](int32_t i, bool high) {
        level = high ? 1 : 0;
        out.push_back(LineTransition{level, i});
    });
    if (out.back().sampleIndex != count - 1) {
        out.push_back(LineTransition{static_cast<uint8_t>(level ^ 1u), count - 1});
    }
}

}  // namespace Tessaryn
