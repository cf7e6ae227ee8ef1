#include "analysis/SimpleMeasure.h"

#include "core/DisplayReduction.h"
#include "core/NumericConversions.h"

#include <cmath>
#include <cstring>

namespace Tessaryn {

namespace {

constexpr float kTinyDeviation = 1e-7f;

int Trunc(float v) { return TruncateSaturate<int>(v); }

// The larger of the first two gaps of an index list (the second on a tie).
int LargerFirstGap(const std::vector<int>& list)
{
    int gap = list[1] - list[0];
    if (list.size() >= 3) {
        const int second = list[2] - list[1];
        if (second >= gap) {
            gap = second;
        }
    }
    return gap;
}

struct PairSums {
    double sum = 0.0;
    double squares = 0.0;
};

// Sum of (v[i] - offset) and of its squares in double, with four independent partial sums so
// that the additions do not wait on each other.
PairSums SumAndSquares(const float* v, int n, double offset)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    double q0 = 0.0, q1 = 0.0, q2 = 0.0, q3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const double x0 = v[i] - offset, x1 = v[i + 1] - offset, x2 = v[i + 2] - offset, x3 = v[i + 3] - offset;
        s0 += x0;
        s1 += x1;
        s2 += x2;
        s3 += x3;
        q0 += x0 * x0;
        q1 += x1 * x1;
        q2 += x2 * x2;
        q3 += x3 * x3;
    }
    for (; i < n; ++i) {
        const double x = v[i] - offset;
        s0 += x;
        q0 += x * x;
    }
    return PairSums{(s0 + s1) + (s2 + s3), (q0 + q1) + (q2 + q3)};
}

// The crossing levels of FindLevelCrossings, highest first.
struct Levels {
    float l95, l90, l50, l10, l05;
};

// Which levels some sample of a stretch lies beyond (a NaN lies beyond none).
struct BlockLevels {
    bool above95, above90, above50, above10, below90, below10, below05;
};

constexpr int kQuietBlock = 16;

BlockLevels ScanBlock(const float* v, const Levels& l)
{
    typedef float Lanes __attribute__((vector_size(16)));
    typedef int Mask __attribute__((vector_size(16)));
    const Lanes l95 = {l.l95, l.l95, l.l95, l.l95}, l90 = {l.l90, l.l90, l.l90, l.l90},
                l50 = {l.l50, l.l50, l.l50, l.l50}, l10 = {l.l10, l.l10, l.l10, l.l10},
                l05 = {l.l05, l.l05, l.l05, l.l05};
    Mask a95{}, a90{}, a50{}, a10{}, b90{}, b10{}, b05{};
    for (int k = 0; k < kQuietBlock; k += 4) {
        Lanes x;
        std::memcpy(&x, v + k, sizeof x);
        a95 |= x > l95;
        a90 |= x > l90;
        a50 |= x > l50;
        a10 |= x > l10;
        b90 |= x < l90;
        b10 |= x < l10;
        b05 |= x < l05;
    }
    const auto any = [](Mask m) { return (m[0] | m[1] | m[2] | m[3]) != 0; };
    return {any(a95), any(a90), any(a50), any(a10), any(b90), any(b10), any(b05)};
}

} // namespace

void SimpleMeasure::SetResult(int id, float position, float value)
{
    results_.emplace(id, Result{position, value});
}

bool SimpleMeasure::GetResultValue(int id, float& value) const
{
    const auto it = results_.find(id);
    if (it == results_.end()) {
        return false;
    }
    value = it->second.second;
    return true;
}

SimpleMeasure::Result SimpleMeasure::GetResult(int id) const
{
    const auto it = results_.find(id);
    return it == results_.end() ? Result{-1.0f, -1.0f} : it->second;
}

float SimpleMeasure::ValueOr0(int id) const
{
    float v = 0.0f;
    GetResultValue(id, v);
    return v;
}

void SimpleMeasure::SampleStatistics(const float* v, int count, float screenMs)
{
    results_.clear();
    if (v == nullptr || count < 2) {
        return;
    }
    // One frame spans one screen, so sample i lies at i * T / count milliseconds and each
    // pair of neighbours spans T / count.
    const double T = screenMs;
    const double step = T / count;
    float maximum = v[0];
    float minimum = v[0];
    int maxIndex = 0;
    int minIndex = 0;
    if (!std::isnan(v[0])) {
        // The extremes in packed lanes (NaN samples change nothing), then the first sample of
        // each: the same values and places as a running comparison from the first sample.
        FloatMinMax(count, v, maximum, minimum);
        while (maxIndex < count && !(v[maxIndex] == maximum)) {
            ++maxIndex;
        }
        while (minIndex < count && !(v[minIndex] == minimum)) {
            ++minIndex;
        }
        maxIndex = maxIndex < count ? maxIndex : 0;
        minIndex = minIndex < count ? minIndex : 0;
        maximum = v[maxIndex];
        minimum = v[minIndex];
    }
    const PairSums sums = SumAndSquares(v, count, 0.0);
    const double mean = sums.sum / count;
    const double sumSquares = sums.squares;
    const double acSquares = SumAndSquares(v, count, mean).squares;
    double negativeSum = 0.0;
    double positiveSum = 0.0;
    {
        double n0 = 0.0, n1 = 0.0, p0 = 0.0, p1 = 0.0;
        int i = 0;
        const auto pair = [v](int k, bool wantNegative) {
            const float a = v[k];
            const float b = v[k + 1];
            const bool same = wantNegative ? (a <= 0.0f && b <= 0.0f) : (a >= 0.0f && b >= 0.0f);
            return same ? static_cast<double>(a) + b : 0.0;
        };
        for (; i + 2 < count; i += 2) {
            n0 += pair(i, true);
            p0 += pair(i, false);
            n1 += pair(i + 1, true);
            p1 += pair(i + 1, false);
        }
        for (; i + 1 < count; ++i) {
            n0 += pair(i, true);
            p0 += pair(i, false);
        }
        negativeSum = n0 + n1;
        positiveSum = p0 + p1;
    }
    const double negativeArea = -negativeSum * step / 2.0;
    const double positiveArea = positiveSum * step / 2.0;
    SetResult(MEASURE_MAX, 0.0f, maximum);
    SetResult(MEASURE_MIN, 0.0f, minimum);
    SetResult(MEASURE_MAX_TIME, 0.0f, static_cast<float>(maxIndex * step));
    SetResult(MEASURE_MIN_TIME, 0.0f, static_cast<float>(minIndex * step));
    SetResult(MEASURE_PEAK_TO_PEAK, 0.0f, maximum - minimum);
    SetResult(MEASURE_MEAN, 0.0f, static_cast<float>(mean));
    SetResult(MEASURE_RMS, 0.0f, static_cast<float>(std::sqrt(sumSquares / count)));
    SetResult(MEASURE_AC_RMS, 0.0f, static_cast<float>(std::sqrt(acSquares / count)));
    SetResult(MEASURE_POSITIVE_AREA, 0.0f, static_cast<float>(positiveArea));
    SetResult(MEASURE_NEGATIVE_AREA, 0.0f, static_cast<float>(negativeArea));
    SetResult(MEASURE_AREA, 0.0f, static_cast<float>(negativeArea + positiveArea));
}

void SimpleMeasure::FindLevelCrossings(const float* v, int count)
{
    if (v == nullptr) {
        return;
    }
    const float M = ValueOr0(MEASURE_MAX);
    const float m = ValueOr0(MEASURE_MIN);
    const float d = M - m;
    const float c = (M + m) / 2.0f;
    const float L95 = c + 9.0f * d / 20.0f;
    const float L90 = c + 8.0f * d / 20.0f;
    const float L50 = c;
    const float L10 = c - 8.0f * d / 20.0f;
    const float L05 = c - 9.0f * d / 20.0f;

    bool A = false, B = false, C = false, D = false, E = false;
    std::vector<int> R50, T95, T90, B10, B05;
    const Levels levels{L95, L90, L50, L10, L05};
    for (int i = 0; i < count; ++i) {
        if ((i & (kQuietBlock - 1)) == 0 && i + kQuietBlock <= count) {
            // Most stretches change no list: a stretch in which no sample can meet any rule,
            // whatever the flags its own samples set, only sets flags; it is taken whole.
            const BlockLevels seen = ScanBlock(v + i, levels);
            const bool a = A | seen.below10, b = B | seen.below90, c = C | seen.above95, d = D | seen.above90,
                       e = E | seen.below05;
            const bool any = (a & seen.above50) | (b & seen.above95) | (c & seen.below90) | (d & seen.below10) |
                             (e & seen.above10);
            if (!any) {
                A = a, B = b, C = c, D = d, E = e;
                i += kQuietBlock - 1;
                continue;
            }
        }
        const float x = v[i];
        A = A | (x < L10);
        B = B | (x < L90);
        C = C | (x > L95);
        D = D | (x > L90);
        E = E | (x < L05);
        // Most samples change no list: test all five rules at once before looking closer.
        const bool any = (A & (x > L50)) | (B & (x > L95)) | (C & (x < L90)) | (D & (x < L10)) | (E & (x > L10));
        if (!any) {
            continue;
        }
        if (x > L50 && A) {  // rising through the middle after being low
            R50.push_back(i);
            A = false;
        }
        if (x > L95 && B) {  // entering the top
            T95.push_back(i);
            B = false;
        }
        if (x < L90 && C && T95.size() > T90.size()) {  // leaving the top
            T90.push_back(i);
            C = false;
        }
        if (x < L10 && D && !T90.empty()) {  // entering the base
            B10.push_back(i);
            D = false;
            E = false;
        }
        if (x > L10 && E && B10.size() > B05.size()) {  // leaving the base
            B05.push_back(i);
            E = false;
        }
    }

    period_ = 0.0f;
    if (R50.size() >= 2 && T95.size() >= 2) {
        const int P1 = LargerFirstGap(R50);
        const int P2 = LargerFirstGap(T95);
        int tolerance = P1 / 20;
        if (tolerance < 2) {
            tolerance = 2;
        }
        const int first = R50[1] - R50[0];
        if (std::abs(P1 - P2) < tolerance && first > 0) {
            period_ = static_cast<float>(first);
        }
    }
    if (!T95.empty() && !T90.empty()) {
        const int a = T95[0];
        const int b = T90[0];
        const int k = v[a] > v[b] ? a : b;
        SetResult(MEASURE_TOP, static_cast<float>(k), v[k]);
    }
    if (!B10.empty() && !B05.empty()) {
        const int a = B10[0];
        const int b = B05[0];
        const int k = v[a] < v[b] ? a : b;
        SetResult(MEASURE_BASE, static_cast<float>(k), v[k]);
    }
    if (T95.size() >= 2 && B10.size() >= 2) {
        const int start = T95[1];
        const int end = B10[1];
        if (end > start && start < count) {
            int k = start;
            for (int i = start; i < end && i < count; ++i) {
                if (v[i] > v[start]) {
                    k = i;
                }
            }
            SetResult(MEASURE_RISE_SCAN_END, static_cast<float>(k), v[k]);
        }
    }
}

int SimpleMeasure::FindEdgeCrossings(const float* v, int count)
{
    const Result top = GetResult(MEASURE_TOP);
    const Result base = GetResult(MEASURE_BASE);
    const float scanEnd = Position(MEASURE_RISE_SCAN_END);
    if (v == nullptr || !(top.first > 0.0f) || !(base.first > 0.0f) || !(base.first - top.first >= 2.0f)) {
        return -1;
    }
    const float span = top.second - base.second;
    const float B = base.second;
    static constexpr float kFallFractions[] = {0.9f, 0.8f, 0.5f, 0.2f, 0.1f};
    static constexpr int kFallIds[] = {MEASURE_FALL_90, MEASURE_FALL_80, MEASURE_FALL_50, MEASURE_FALL_20,
                                       MEASURE_FALL_10};
    static constexpr float kRiseFractions[] = {0.1f, 0.2f, 0.5f, 0.8f, 0.9f};
    static constexpr int kRiseIds[] = {MEASURE_RISE_10, MEASURE_RISE_20, MEASURE_RISE_50, MEASURE_RISE_80,
                                       MEASURE_RISE_90};
    // Each test looks at the neighbours i-1 and i+1; both must lie inside the frame.
    for (int i = Trunc(top.first); i < base.first && i + 1 < count; ++i) {
        for (int k = 0; k < 5; ++k) {
            const float level = B + kFallFractions[k] * span;
            if (v[i - 1] >= level && level >= v[i + 1]) {
                SetResult(kFallIds[k], static_cast<float>(i), v[i]);
            }
        }
    }
    for (int i = Trunc(base.first); i + 1 < count && i < scanEnd; ++i) {
        for (int k = 0; k < 5; ++k) {
            const float level = B + kRiseFractions[k] * span;
            if (v[i - 1] <= level && level <= v[i + 1]) {
                SetResult(kRiseIds[k], static_cast<float>(i), v[i]);
            }
        }
    }
    return 0;
}

bool SimpleMeasure::Amplitude(float& out)
{
    if (GetResultValue(MEASURE_AMPLITUDE, out)) {
        return true;
    }
    float top = 0.0f;
    float base = 0.0f;
    if (!GetResultValue(MEASURE_TOP, top) || !GetResultValue(MEASURE_BASE, base) || !(top - base >= 0.0f)) {
        return false;
    }
    out = top - base;
    SetResult(MEASURE_AMPLITUDE, 0.0f, out);
    return true;
}

bool SimpleMeasure::MeasureValue(const float* samples, int count, int type, float& out)
{
    const float maximum = ValueOr0(MEASURE_MAX);
    const float minimum = ValueOr0(MEASURE_MIN);
    if (maximum > upperLimit_ || minimum < lowerLimit_ || type < 0 || type >= MEASURE_TIME_DOMAIN_COUNT) {
        return false;
    }
    const float P = period_;
    const int intP = Trunc(P);
    const auto pos = [this](int id) { return Position(id); };
    const auto val = [this](int id) { return GetResult(id).second; };
    // Negative width: from the 50 % falling crossing to the 50 % rising crossing.
    const float w = pos(MEASURE_RISE_50) - pos(MEASURE_FALL_50);
    const int intW = Trunc(w);
    const bool widthFound = pos(MEASURE_FALL_50) > 0.0f && pos(MEASURE_RISE_50) > 0.0f;

    switch (type) {
    case MEASURE_STD_DEV: {
        float mean = 0.0f;
        if (!GetResultValue(MEASURE_MEAN, mean)) {
            return false;
        }
        out = samples == nullptr ? kTinyDeviation : SampleStdDeviation(samples, mean, count);
        return true;
    }
    case MEASURE_AMPLITUDE:
        return Amplitude(out);
    case MEASURE_PERIOD:
        if (!(P > 0.0f)) {
            return false;
        }
        out = P;
        return true;
    case MEASURE_FREQUENCY:
        if (!(P > 0.0f)) {
            return false;
        }
        out = 1.0f / P;
        return true;
    case MEASURE_FALL_TIME: {
        const float d = pos(MEASURE_FALL_10) - pos(MEASURE_FALL_90);
        if (!(pos(MEASURE_FALL_90) > 0.0f && pos(MEASURE_FALL_10) > 0.0f && d > 0.0f)) {
            return false;
        }
        out = d;
        return true;
    }
    case MEASURE_RISE_TIME: {
        const float d = pos(MEASURE_RISE_90) - pos(MEASURE_RISE_10);
        if (!(pos(MEASURE_RISE_10) > 0.0f && pos(MEASURE_RISE_90) > 0.0f && d > 0.0f)) {
            return false;
        }
        out = d;
        return true;
    }
    case MEASURE_NEGATIVE_WIDTH:
        if (!(widthFound && w > 0.0f)) {
            return false;
        }
        out = w;
        return true;
    case MEASURE_POSITIVE_WIDTH:
    case MEASURE_POSITIVE_DUTY: {
        const int positive = intP - intW;
        if (!(pos(MEASURE_FALL_50) >= 0.0f && pos(MEASURE_RISE_50) >= 0.0f && intW > 0 && positive > 0)) {
            return false;
        }
        if (type == MEASURE_POSITIVE_WIDTH) {
            out = static_cast<float>(positive);
            return true;
        }
        if (intP <= 0) {
            return false;
        }
        out = static_cast<float>(positive) / static_cast<float>(intP);
        return true;
    }
    case MEASURE_DUTY:
        if (!(widthFound && intW > 0 && intP > 0)) {
            return false;
        }
        out = 1.0f - static_cast<float>(intW) / static_cast<float>(intP);
        return true;
    case MEASURE_NEGATIVE_DUTY:
        if (!(widthFound && w > 0.0f && P > 0.0f)) {
            return false;
        }
        out = w / P;
        return true;
    case MEASURE_FALL_SLOPE: {
        const float p80 = pos(MEASURE_FALL_80);
        const float p20 = pos(MEASURE_FALL_20);
        if (!(p80 > 0.0f && p20 > 0.0f && p20 != p80)) {
            return false;
        }
        out = (val(MEASURE_FALL_80) - val(MEASURE_FALL_20)) / (p20 - p80);
        return true;
    }
    case MEASURE_RISE_SLOPE: {
        const float p10 = pos(MEASURE_RISE_10);
        const float p90 = pos(MEASURE_RISE_90);
        if (!(p10 > 0.0f && p90 > 0.0f && p90 != p10)) {
            return false;
        }
        out = (val(MEASURE_RISE_90) - val(MEASURE_RISE_10)) / (p90 - p10);
        return true;
    }
    case MEASURE_PRESHOOT_A:
    case MEASURE_PRESHOOT_B:
    case MEASURE_OVERSHOOT_A:
    case MEASURE_OVERSHOOT_B: {
        float amplitude = 0.0f;
        if (!Amplitude(amplitude) || !(amplitude > 0.0f)) {
            return false;
        }
        const bool pre = type == MEASURE_PRESHOOT_A || type == MEASURE_PRESHOOT_B;
        float extreme = 0.0f;
        float level = 0.0f;
        if (!GetResultValue(pre ? MEASURE_MIN : MEASURE_MAX, extreme) ||
            !GetResultValue(pre ? MEASURE_BASE : MEASURE_TOP, level)) {
            return false;
        }
        out = pre ? (level - extreme) / amplitude : (extreme - level) / amplitude;
        return true;
    }
    default:  // the stored values: 0-5, 7-11, 24, 25
        return GetResultValue(type, out);
    }
}

float SimpleMeasure::SampleStdDeviation(const float* v, float mean, int n)
{
    if (v == nullptr || n <= 2) {
        return kTinyDeviation;
    }
    const PairSums sums = SumAndSquares(v, n, mean);
    const double s1 = sums.sum;
    const double s2 = sums.squares;
    const double x = n * s2 - s1 * s1;
    if (!(x > 0.0)) {
        return kTinyDeviation;
    }
    return static_cast<float>(std::sqrt(x / (static_cast<double>(n) * (n - 1))));
}

} // namespace Tessaryn
