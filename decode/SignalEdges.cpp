#include "decode/SignalEdges.h"

#include "core/NumericConversions.h"

#include <algorithm>
#include <climits>
#include <cmath>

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

// Two-level edge walk shared by the single-threshold and the hysteresis detector: the level
// starts as sample 0's (so no edge is reported at index 0); becomesHigh and becomesLow tell
// when a sample changes it.
template <typename Up, typename Down>
void DetectTwoLevel(const Decode::ChannelSource& src, std::vector<EdgeRecord>& edges, int32_t sampleRate,
                    bool startLevel, Up becomesHigh, Down becomesLow)
{
    if (src.samples == nullptr || src.count <= 0 || sampleRate <= 0) {
        return;
    }
    const int32_t n = src.count;
    edges.reserve(edges.size() + 1024);
    const double dt = 1.0 / static_cast<double>(sampleRate);
    ScanLevelChanges(src.samples, n, startLevel, becomesHigh, becomesLow, [&](int32_t i, bool high) {
        edges.push_back(EdgeRecord{high ? EDGE_RISING : EDGE_FALLING, high ? ZONE_LOW : ZONE_HIGH,
                                   static_cast<float>(dt * i), i});
    });
    if (!edges.empty() && edges.back().sampleIndex < n) {
        // Closing edge: lets the last run of equal samples yield bits too.
        AppendEdge(edges, edges.back().kind != EDGE_RISING, n - 1, sampleRate);
    }
}

}  // namespace

void DetectEdges(const Decode::ChannelSource& src, std::vector<EdgeRecord>& edges, float threshold,
                 int32_t sampleRate)
{
    const bool start = src.samples != nullptr && src.count > 0 && src.samples[0] > threshold;
    DetectTwoLevel(
        src, edges, sampleRate, start, [threshold](float v) { return v > threshold; },
        [threshold](float v) { return !(v > threshold); });
}

void DetectEdgesDual(const Decode::ChannelSource& src, std::vector<EdgeRecord>& edges, float first,
                     float second, int32_t sampleRate, int32_t mode)
{
    if (mode != kThreeLevelMode) {
        // Hysteresis: the high test comes first, so with first < second a sample between
        // them that is above first still counts as high. The level starts as sample 0's, so
        // no edge is reported at index 0.
        const bool start = src.samples != nullptr && src.count > 0 && src.samples[0] > first;
        DetectTwoLevel(
            src, edges, sampleRate, start, [first](float v) { return v > first; },
            [first, second](float v) { return !(v > first) && v < second; });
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
    int32_t zone = zoneOf(src.samples[0]);
    for (int32_t i = 1; i < src.count; ++i) {
        const int32_t now = zoneOf(src.samples[i]);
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

int32_t RoundHalfAway(double x)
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

void RecoverBits(const std::vector<EdgeRecord>& edges, const Decode::ChannelSource& src, int32_t bitRate,
                 std::vector<BitRecord>& bits, int32_t mode, int32_t sampleRate)
{
    if (sampleRate <= 0 || bitRate <= 0 || bitRate > sampleRate || src.samples == nullptr ||
        src.count <= 0) {
        return;
    }
    const double p = 1.0 / bitRate;
    const double sr = sampleRate;
    const int32_t last = src.count - 1;
    // Never more bits than samples; usually about duration x bit rate.
    const double expected = static_cast<double>(src.count) * bitRate / sr + static_cast<double>(edges.size());
    bits.reserve(bits.size() + static_cast<std::size_t>(std::min<double>(expected, src.count)));
    int64_t c = 0;
    int64_t s = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const EdgeRecord& e = edges[i];
        const int32_t prevIndex = i == 0 ? 0 : edges[i - 1].sampleIndex;
        // Interval length from the sample indexes in double precision: the float edge times
        // lose whole samples on long captures.
        const int64_t diff = static_cast<int64_t>(e.sampleIndex) - prevIndex;
        const double t0 = prevIndex / sr;
        const double d = static_cast<double>(diff) / sr;
        int64_t k = RoundHalfAway(d / p);
        if (k == 0) {
            if (!(d > 0 && d > 0.5 * p)) {
                continue;
            }
            k = 1;
        }
        if (k < 0 || diff <= 0) {
            continue;
        }
        k = std::min(k, diff);  // never more bits than samples in the interval
        s = diff / k;
        int16_t level;
        if (mode == kThreeLevelMode) {
            // The level of the zone the signal left, also for a jump straight across the
            // middle band (a fast edge sampled on both sides of it).
            level = e.fromZone == ZONE_HIGH ? 1 : (e.fromZone == ZONE_MIDDLE ? 0 : -1);
        } else {
            level = e.kind == EDGE_RISING ? 0 : 1;
        }
        for (int64_t b = 0; b < k; ++b) {
            c = std::clamp<int64_t>(c, 0, last);
            bits.push_back(BitRecord{t0 + static_cast<double>(b) * p, 0, level,
                                     src.samples[c]});
            c += s;
            if (c > e.sampleIndex) {
                c -= s;
            }
        }
    }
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
    ScanLevelChanges(
        samples, count, level != 0, [threshold](float v) { return v >= threshold; },
        [threshold](float v) { return !(v >= threshold); },
        [&](int32_t i, bool high) {
            level = high ? 1 : 0;
            out.push_back(LineTransition{level, i});
        });
    if (out.back().sampleIndex != count - 1) {
        out.push_back(LineTransition{static_cast<uint8_t>(level ^ 1u), count - 1});
    }
}

}  // namespace Tessaryn
