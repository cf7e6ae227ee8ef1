// The measurement passes against a plain sample-by-sample calculation of the same quantities
// (running extremes, four running double sums, the crossing rules tested on every sample), on
// signals that stress the stretches and lanes: odd lengths, flat and clipped signals, NaN
// samples, infinite and largest values, signed zeros, noise.
#include "analysis/MeasureKernels.h"
#include "analysis/SimpleMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Tessaryn;

namespace {

// A NaN makes every ordered comparison false. The reference loops rely on this to pass over such
// samples without a test of their own.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kLargest = std::numeric_limits<float>::max();

// The name serves as the trace text, so a failed check tells which signal it came from.
struct Signal {
    std::string name;
    std::vector<float> v;
};

// Starts with the high half. With a period of 6, samples 0 to 2 are high and 3 to 5 low, so the
// first rise comes only at sample 6.
std::vector<float> Square(int n, int period, float low, float high)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[i] = (i % period) < period / 2 ? high : low;
    }
    return v;
}

std::vector<float> NoisySine(int n, double period, float amplitude, float offset, float noise, unsigned seed)
{
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss(0.0f, noise);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[i] = offset + amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * i / period)) + gauss(rng);
    }
    return v;
}

std::vector<Signal> Signals()
{
    std::vector<Signal> s;
    // The lengths lie just below, at and just above powers of two, such as 63, 64 and 65, so that
    // full lanes, full stretches and leftover samples all occur.
    for (int n : {2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 128, 129, 1003}) {
        s.push_back({"sine " + std::to_string(n), NoisySine(n, 37.0, 1.5f, 0.25f, 0.01f, 7u + unsigned(n))});
    }
    // Maximum and minimum coincide here, so the crossing levels collapse onto one value. The rules
    // compare strictly, hence no crossing may be found.
    s.push_back({"flat", std::vector<float>(301, 0.75f)});
    s.push_back({"flat zero", std::vector<float>(130, 0.0f)});
    s.push_back({"flat negative", std::vector<float>(67, -2.0f)});
    {
        // Clipped: a sine well beyond the range, held at the two rails for long stretches.
        std::vector<float> v = NoisySine(5000, 800.0, 10.0f, 0.0f, 0.0f, 1u);
        // Long runs share the same extreme value, which tests that the time reported for it is
        // that of the first such sample.
        for (float& x : v) {
            x = std::clamp(x, -4.0f, 4.0f);
        }
        s.push_back({"clipped", v});
    }
    s.push_back({"square", Square(4099, 200, -1.0f, 3.0f)});
    s.push_back({"fast square", Square(1001, 6, 0.0f, 1.0f)});
    // Floats near 1000 are about 0.00006 apart, so the whole step of 0.001 spans some 16
    // representable values and the levels between are coarsely rounded.
    s.push_back({"square on a large offset", Square(2050, 100, 1000.0f, 1000.001f)});
    {
        std::vector<float> v = Square(999, 90, -1.0f, 1.0f);
        // Includes two neighbours, 64 and 65, and the very last sample, 998.
        for (int i : {3, 64, 65, 200, 511, 998}) {
            v[static_cast<std::size_t>(i)] = kNaN;  // NaN samples among the others
        }
        s.push_back({"square with NaN", v});
    }
    {
        std::vector<float> v(200, kNaN);
        // The first sample must be a number, since a leading NaN would become both extremes. That
        // case has a signal of its own below.
        v[0] = 1.0f;
        v[150] = 2.0f;
        v[151] = -2.0f;
        s.push_back({"mostly NaN", v});  // stretches of NaN alone
    }
    {
        std::vector<float> v = Square(300, 40, -1.0f, 1.0f);
        v[0] = kNaN;
        s.push_back({"leading NaN", v});
    }
    {
        std::vector<float> v = Square(260, 50, -1.0f, 1.0f);
        // With both infinities present, the middle level is inf - inf, which is NaN. The levels
        // derived from it are NaN too, so no crossing may be reported.
        v[77] = kInf;
        v[190] = -kInf;
        s.push_back({"infinite samples", v});
    }
    // The difference of the two values overflows to infinity in float, while their squares still
    // fit into a double.
    s.push_back({"largest values", Square(333, 30, -kLargest, kLargest)});
    {
        std::vector<float> v(140);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Zeros of both signs count as not above and not below 0, so they take part in the
            // negative and in the positive pairs. Among the other samples, those at multiples of 7
            // are -1, for example sample 14.
            v[i] = (i % 3 == 0) ? -0.0f : (i % 3 == 1 ? 0.0f : (i % 7 == 0 ? -1.0f : 1.0f));
        }
        s.push_back({"signed zeros", v});
    }
    {
        std::mt19937 rng(3u);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<float> v(4096);
        for (float& x : v) {
            x = uniform(rng);
        }
        s.push_back({"uniform noise", v});  // crossings in nearly every stretch
    }
    for (unsigned seed : {5u, 6u, 7u, 8u}) {
        // Magnitudes from 1e-3 to 1e9 of both signs in random order: the sums' rounding depends
        // on the order of the additions.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> exponent(-3.0f, 9.0f);
        std::bernoulli_distribution negative(0.5);
        std::vector<float> v(1029);
        for (float& x : v) {
            x = (negative(rng) ? -1.0f : 1.0f) * std::pow(10.0f, exponent(rng));
        }
        s.push_back({"wide magnitudes " + std::to_string(seed), v});
    }
    {
        // A square whose periods grow, and pulses of which only some reach the top: the lists of
        // the crossing search fill at different paces.
        std::vector<float> v;
        for (int period : {400, 600, 900, 1300, 1800}) {
            // One turn is half a period low, 200 samples of rise, half a period high and 200
            // samples of fall, so a period of 400 makes a turn of 800 samples.
            v.insert(v.end(), static_cast<std::size_t>(period / 2), 0.0f);
            for (int k = 0; k < 200; ++k) {
                v.push_back(k / 200.0f);
            }
            v.insert(v.end(), static_cast<std::size_t>(period / 2), 1.0f);
            for (int k = 0; k < 200; ++k) {
                v.push_back(1.0f - k / 200.0f);
            }
        }
        s.push_back({"growing periods", v});
        for (std::size_t i = 0; i + 20 < v.size(); ++i) {
            // Both ends of a stretch of 21 samples must be at the top before its middle is
            // lowered. Positions 50 to 99 of each 200 are used. A lowered sample fails the test
            // when the loop reaches it, so the dips come in runs of at most ten samples.
            if (v[i] == 1.0f && v[i + 20] == 1.0f && (i / 50) % 4 == 1) {
                v[i + 10] = 0.5f;  // dips inside the tops: entries into the top without a rise
            }
        }
        s.push_back({"growing periods with dips", v});
        v.clear();
        for (int k = 0; k < 12; ++k) {
            v.insert(v.end(), 90, 0.0f);
            // Pulses of 0.6 pass the 50% level but not the 95% level. The middle is crossed at 90,
            // 250 and 410, a gap of 160, and the top at 410 and 890, a gap of 480. The two
            // disagree, so no period results.
            v.insert(v.end(), 70, k % 3 == 2 ? 1.0f : 0.6f);
        }
        s.push_back({"some pulses reach the top", v});
    }
    {
        // A triangle slow enough that every level is passed in a stretch of its own.
        std::vector<float> v(30001);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // A full rise takes 3000 samples, so the 5% between two neighbouring levels takes 150.
            const int t = int(i % 6000);
            v[i] = (t < 3000 ? t : 6000 - t) / 3000.0f;
        }
        s.push_back({"slow triangle", v});
    }
    {
        // Pulses with slow edges and a spike and a dip, long enough for many stretches.
        std::vector<float> v(20011);
        for (int i = 0; i < int(v.size()); ++i) {
            const int t = i % 2500;
            const float f = t < 300 ? t / 300.0f : (t < 1200 ? 1.0f : (t < 1500 ? 1.0f - (t - 1200) / 300.0f : 0.0f));
            v[static_cast<std::size_t>(i)] = -0.5f + 2.0f * f;
        }
        // The spike lies on the first top and the dip in the first base. They alone set the
        // maximum of 1.6 and the minimum of -0.6, so the levels are not derived from the flat
        // parts at 1.5 and -0.5.
        v[700] = 1.6f;
        v[2000] = -0.6f;
        s.push_back({"pulses", v});
    }
    return s;
}

// --- The plain calculation the passes must equal ---------------------------------------------

struct Reference {
    std::map<int, std::pair<float, float>> results;
    float period = 0.0f;

    // emplace leaves an existing entry alone, so the first result stored for an id stays. The edge
    // loops below depend on this to keep the first matching sample.
    void Set(int id, float position, float value) { results.emplace(id, std::make_pair(position, value)); }
    float ValueOr0(int id) const
    {
        const auto it = results.find(id);
        return it == results.end() ? 0.0f : it->second.second;
    }
};

// Adds in a fixed order, because rounding in double depends on it and the kernels must match to
// the bit. Samples go in turn to four running sums, and the leftover ones all go to the first.
// With 6 samples, numbers 0, 4 and 5 land in sum 0.
FrameSums PlainSums(const float* v, int n, double offset)
{
    double s[4] = {}, q[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const double x = v[i + k] - offset;
            s[k] += x;
            q[k] += x * x;
        }
    }
    for (; i < n; ++i) {
        const double x = v[i] - offset;
        s[0] += x;
        q[0] += x * x;
    }
    double negative[2] = {}, positive[2] = {};
    // Neighbours count only when both lie on the same side of zero, so a pair that changes sign
    // adds nothing, and neither does one with a NaN. Pairs starting at even and odd samples are
    // summed apart, again to fix the order of the additions.
    for (int k = 0; k + 1 < n; ++k) {
        const float a = v[k], b = v[k + 1];
        negative[k % 2] += a <= 0.0f && b <= 0.0f ? static_cast<double>(a) + b : 0.0;
        positive[k % 2] += a >= 0.0f && b >= 0.0f ? static_cast<double>(a) + b : 0.0;
    }
    // The grouping of the four sums is part of the result: adding them from left to right could
    // round differently.
    return FrameSums{(s[0] + s[1]) + (s[2] + s[3]), (q[0] + q[1]) + (q[2] + q[3]), negative[0] + negative[1],
                     positive[0] + positive[1]};
}

// Needs at least two entries and looks at no more than three. For {100, 250, 420} the gaps are 150
// and 170, and 170 is returned.
int LargerFirstGap(const std::vector<int>& list)
{
    int gap = list[1] - list[0];
    if (list.size() >= 3 && list[2] - list[1] >= gap) {
        gap = list[2] - list[1];
    }
    return gap;
}

// Calculates every expected result with simple loops: extremes, sums, level crossings, then the
// edges. The order is fixed, since the crossing levels come from the extremes and the edges lie
// between the top, base and scan end that the crossings give.
Reference PlainMeasure(const std::vector<float>& samples, float screenMs)
{
    Reference r;
    const float* v = samples.data();
    const int n = static_cast<int>(samples.size());
    // Milliseconds per sample: 5000 samples on a 10 ms screen give 0.002.
    const double step = static_cast<double>(screenMs) / n;
    // Running extremes from the first sample; NaN samples change nothing.
    float hi = v[0], lo = v[0];
    int hiAt = 0, loAt = 0;
    // When the first sample is NaN, both extremes stay NaN at position 0.
    if (!std::isnan(v[0])) {
        for (int i = 1; i < n; ++i) {
            // The strict comparison keeps the earliest position when the same extreme occurs
            // again.
            if (v[i] > hi) {
                hi = v[i];
                hiAt = i;
            }
            if (v[i] < lo) {
                lo = v[i];
                loAt = i;
            }
        }
    }
    const FrameSums sums = PlainSums(v, n, 0.0);
    const double mean = sums.sum / n;
    // A second pass over the samples, possible only once the mean is known, sums the squares of
    // the deviations from it.
    const double ac = PlainSums(v, n, mean).squares;
    r.Set(MEASURE_MAX, 0.0f, hi);
    r.Set(MEASURE_MIN, 0.0f, lo);
    r.Set(MEASURE_MAX_TIME, 0.0f, static_cast<float>(hiAt * step));
    r.Set(MEASURE_MIN_TIME, 0.0f, static_cast<float>(loAt * step));
    r.Set(MEASURE_PEAK_TO_PEAK, 0.0f, hi - lo);
    r.Set(MEASURE_MEAN, 0.0f, static_cast<float>(mean));
    r.Set(MEASURE_RMS, 0.0f, static_cast<float>(std::sqrt(sums.squares / n)));
    r.Set(MEASURE_AC_RMS, 0.0f, static_cast<float>(std::sqrt(ac / n)));
    // Trapezoid rule: each pair adds the mean of its two samples times the step. The negative
    // pairs add up to at most 0, so the sign is turned and the total area is the sum of two
    // amounts that are not negative.
    const double negativeArea = -sums.negativePairs * step / 2.0;
    const double positiveArea = sums.positivePairs * step / 2.0;
    r.Set(MEASURE_POSITIVE_AREA, 0.0f, static_cast<float>(positiveArea));
    r.Set(MEASURE_NEGATIVE_AREA, 0.0f, static_cast<float>(negativeArea));
    r.Set(MEASURE_AREA, 0.0f, static_cast<float>(negativeArea + positiveArea));

    // The crossing rules on every sample.
    const float M = r.ValueOr0(MEASURE_MAX), m = r.ValueOr0(MEASURE_MIN);
    const float d = M - m, c = (M + m) / 2.0f;
    // Nine twentieths of the height above the middle is the 95% level. For a square between -1 and
    // 3 the middle is 1, the upper levels are 2.8 and 2.6, and the lower ones -0.6 and -0.8.
    const float L95 = c + 9.0f * d / 20.0f, L90 = c + 8.0f * d / 20.0f, L50 = c, L10 = c - 8.0f * d / 20.0f,
                L05 = c - 9.0f * d / 20.0f;
    // Each flag remembers that the signal has been beyond a level since the flag was last cleared.
    // A crossing counts only with its flag set, so small wiggles around one level are not counted
    // twice.
    bool A = false, B = false, C = false, D = false, E = false;
    std::vector<int> R50, T95, T90, B10, B05;
    for (int i = 0; i < n; ++i) {
        const float x = v[i];
        A = A || x < L10;
        B = B || x < L90;
        C = C || x > L95;
        D = D || x > L90;
        E = E || x < L05;
        // For the square of period 200 the signal starts high, so no rise is seen at 0. Sample 100
        // sets A, and the first entries of R50 and T95 are both 200, the next ones 400.
        if (x > L50 && A) {
            R50.push_back(i);
            A = false;
        }
        if (x > L95 && B) {
            T95.push_back(i);
            B = false;
        }
        // A fall below 90% needs a newer entry into the top, so the fall at 100 of that square is
        // skipped and the first one recorded is 300.
        if (x < L90 && C && T95.size() > T90.size()) {
            T90.push_back(i);
            C = false;
        }
        if (x < L10 && D && !T90.empty()) {
            B10.push_back(i);
            D = false;
            // Clearing E drops the visit below 5% made by this same sample. The base can be left
            // only after a later sample has gone below that level again.
            E = false;
        }
        // At most one exit is recorded per entry into the base. In the square, entry 300 is
        // followed by exit 400.
        if (x > L10 && E && B10.size() > B05.size()) {
            B05.push_back(i);
            E = false;
        }
    }
    if (R50.size() >= 2 && T95.size() >= 2) {
        const int P1 = LargerFirstGap(R50), P2 = LargerFirstGap(T95);
        // The two gaps may differ by less than 5%, or by less than 2 samples for short periods:
        // 200 allows differences under 10, while 6 / 20 gives 0 and is raised to 2.
        const int tolerance = std::max(P1 / 20, 2);
        if (std::abs(P1 - P2) < tolerance && R50[1] - R50[0] > 0) {
            // The period is the first gap between middle crossings, even when the comparison above
            // used the second, larger one.
            r.period = static_cast<float>(R50[1] - R50[0]);
        }
    }
    if (!T95.empty() && !T90.empty()) {
        // Takes the higher of the two samples as the top; for the square that is sample 200 with
        // value 3. The base below takes the lower one, sample 300 with -1.
        const int k = v[T95[0]] > v[T90[0]] ? T95[0] : T90[0];
        r.Set(MEASURE_TOP, static_cast<float>(k), v[k]);
    }
    if (!B10.empty() && !B05.empty()) {
        const int k = v[B10[0]] < v[B05[0]] ? B10[0] : B05[0];
        r.Set(MEASURE_BASE, static_cast<float>(k), v[k]);
    }
    if (T95.size() >= 2 && B10.size() >= 2 && B10[1] > T95[1] && T95[1] < n) {
        int k = T95[1];
        for (int i = T95[1]; i < B10[1] && i < n; ++i) {
            // Compares with the sample at the entry and not with the highest so far, so the scan
            // ends on the last sample above the entry value. If none is above it, the entry itself
            // stays.
            if (v[i] > v[T95[1]]) {
                k = i;
            }
        }
        r.Set(MEASURE_RISE_SCAN_END, static_cast<float>(k), v[k]);
    }

    // Every sample between the top and the base, and between the base and the scan's end.
    const auto at = [&](int id) {
        const auto it = r.results.find(id);
        // Absent results read as -1, so the position tests below reject them without a separate
        // check.
        return it == r.results.end() ? std::make_pair(-1.0f, -1.0f) : it->second;
    };
    const auto top = at(MEASURE_TOP), base = at(MEASURE_BASE);
    const float scanEnd = at(MEASURE_RISE_SCAN_END).first;
    // Positions must be above 0, which also makes v[i - 1] readable in both loops.
    if (top.first > 0.0f && base.first > 0.0f && base.first - top.first >= 2.0f) {
        const float span = top.second - base.second;
        const float fall[] = {0.9f, 0.8f, 0.5f, 0.2f, 0.1f};
        const int fallIds[] = {MEASURE_FALL_90, MEASURE_FALL_80, MEASURE_FALL_50, MEASURE_FALL_20, MEASURE_FALL_10};
        const float rise[] = {0.1f, 0.2f, 0.5f, 0.8f, 0.9f};
        const int riseIds[] = {MEASURE_RISE_10, MEASURE_RISE_20, MEASURE_RISE_50, MEASURE_RISE_80, MEASURE_RISE_90};
        for (int i = static_cast<int>(top.first); i < base.first && i + 1 < n; ++i) {
            for (int k = 0; k < 5; ++k) {
                const float level = base.second + fall[k] * span;
                // A sample matches when its two neighbours enclose the level. In the square,
                // samples 298 and 300 hold 3 and -1, so the five falling levels are all found at
                // 299.
                if (v[i - 1] >= level && level >= v[i + 1]) {
                    r.Set(fallIds[k], static_cast<float>(i), v[i]);
                }
            }
        }
        // With no scan end the limit is -1 and the loop does not run. In the square it covers 300
        // to 399 and finds the five rising levels at 399.
        for (int i = static_cast<int>(base.first); i + 1 < n && i < scanEnd; ++i) {
            for (int k = 0; k < 5; ++k) {
                const float level = base.second + rise[k] * span;
                if (v[i - 1] <= level && level <= v[i + 1]) {
                    r.Set(riseIds[k], static_cast<float>(i), v[i]);
                }
            }
        }
    }
    return r;
}

// Equal to the bit (NaN equals NaN).
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }
// Comparing bytes tells -0.0f from 0.0f, which == would not. NaN values match whatever their bits.
bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

std::vector<MeasureKernel> RunnableKernels()
{
    std::vector<MeasureKernel> kernels{MeasureKernel::Portable};
    // The AVX2 kernel is tested only where the processor can run it; elsewhere the portable one is
    // tested alone.
    if (MeasureKernelRuns(MeasureKernel::Avx2)) {
        kernels.push_back(MeasureKernel::Avx2);
    }
    return kernels;
}

} // namespace

TEST(MeasureKernels, SumsAndExtremesEqualThePlainLoopsOnEveryKernel)
{
    for (const Signal& s : Signals()) {
        SCOPED_TRACE(s.name);
        const int n = static_cast<int>(s.v.size());
        const FrameSums plain = PlainSums(s.v.data(), n, 0.0);
        // For signals with NaN samples the mean is NaN as well, and the sums around it are then
        // expected to be NaN.
        const double mean = plain.sum / n;
        const FrameSums plainAc = PlainSums(s.v.data(), n, mean);
        for (MeasureKernel kernel : RunnableKernels()) {
            SCOPED_TRACE(kernel == MeasureKernel::Avx2 ? "avx2" : "portable");
            const FrameSums both = SumsAndPairs(s.v.data(), n, kernel);
            EXPECT_TRUE(Same(both.sum, plain.sum)) << both.sum << " " << plain.sum;
            EXPECT_TRUE(Same(both.squares, plain.squares));
            EXPECT_TRUE(Same(both.negativePairs, plain.negativePairs));
            EXPECT_TRUE(Same(both.positivePairs, plain.positivePairs));
            const FrameSums sums = SumAndSquares(s.v.data(), n, 0.0, kernel);
            EXPECT_TRUE(Same(sums.sum, plain.sum));
            EXPECT_TRUE(Same(sums.squares, plain.squares));
            const FrameSums ac = SumAndSquares(s.v.data(), n, mean, kernel);
            EXPECT_TRUE(Same(ac.sum, plainAc.sum));
            EXPECT_TRUE(Same(ac.squares, plainAc.squares));

            const int blocks = ExtremesBlocks(n);
            // The fill value 7 gives away a stretch the kernel leaves unwritten, as it would
            // differ from the extremes calculated below.
            std::vector<float> maxima(static_cast<std::size_t>(blocks), 7.0f), minima = maxima;
            BlockExtremes(s.v.data(), n, maxima.data(), minima.data(), kernel);
            std::vector<float> fusedMaxima(maxima.size(), 7.0f), fusedMinima = fusedMaxima;
            const FrameSums fused = ExtremesAndSums(s.v.data(), n, fusedMaxima.data(), fusedMinima.data(), kernel);
            EXPECT_TRUE(Same(fused.sum, plain.sum));
            EXPECT_TRUE(Same(fused.squares, plain.squares));
            EXPECT_EQ(fusedMaxima, maxima);
            EXPECT_EQ(fusedMinima, minima);
            for (int b = 0; b < blocks; ++b) {
                // A stretch of NaN alone changes neither start value, so it must report -inf as
                // its maximum and +inf as its minimum.
                float hi = -kInf, lo = kInf;
                // The last stretch may be shorter than the others and ends at n.
                for (int i = b * kExtremesBlock; i < std::min(n, (b + 1) * kExtremesBlock); ++i) {
                    hi = s.v[i] > hi ? s.v[i] : hi;
                    lo = s.v[i] < lo ? s.v[i] : lo;
                }
                // Signed zeros compare equal: which one a stretch reports does not matter.
                EXPECT_EQ(maxima[static_cast<std::size_t>(b)], hi) << b;
                EXPECT_EQ(minima[static_cast<std::size_t>(b)], lo) << b;
            }
        }
    }
}

// Every result equals the plain calculation's, to the bit: from the three passes called one by
// one and from Measure, which lets the stretches' extremes of its first pass spare the later
// ones.
TEST(MeasureKernels, MeasurementsEqualThePlainCalculation)
{
    for (const Signal& s : Signals()) {
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(s.name + (whole ? " (Measure)" : " (passes)"));
            const int n = static_cast<int>(s.v.size());
            const Reference expected = PlainMeasure(s.v, 10.0f);
            SimpleMeasure m;
            // Infinite limits keep the largest and the infinite samples of the signals within
            // range.
            m.SetLimits(-kInf, kInf);
            if (whole) {
                m.Measure(s.v.data(), n, 10.0f, MEASURE_NEEDS_ALL);
            } else {
                // The passes are called in the order in which they build on each other, as in the
                // reference: the extremes first, then the levels, then the edges.
                m.SampleStatistics(s.v.data(), n, 10.0f);
                m.FindLevelCrossings(s.v.data(), n);
                m.FindEdgeCrossings(s.v.data(), n);
            }
            EXPECT_TRUE(Same(m.Period(), expected.period)) << m.Period() << " " << expected.period;
            // Ids without an expected result are checked too: they must give -1 for position and
            // value, so a result reported by mistake is noticed.
            for (int id = 0; id <= MEASURE_RISE_SCAN_END; ++id) {
                const auto it = expected.results.find(id);
                const SimpleMeasure::Result want =
                    it == expected.results.end() ? SimpleMeasure::Result{-1.0f, -1.0f} : it->second;
                const SimpleMeasure::Result got = m.GetResult(id);
                EXPECT_TRUE(Same(got.first, want.first) && Same(got.second, want.second))
                    << "id " << id << ": " << got.first << ", " << got.second << " instead of " << want.first << ", "
                    << want.second;
            }
        }
    }
}

// Measuring only what a measurement needs gives what measuring everything gives, for each kind
// alone and for a few sets.
TEST(MeasureKernels, OnlyTheNeededPassesGiveTheSameValues)
{
    // Sets that mix different kinds of measurement, to test that their needs combine.
    const std::vector<std::vector<int>> sets = {
        {MEASURE_FREQUENCY, MEASURE_PEAK_TO_PEAK}, {MEASURE_AC_RMS, MEASURE_AREA}, {MEASURE_STD_DEV, MEASURE_DUTY}};
    for (const Signal& s : Signals()) {
        SCOPED_TRACE(s.name);
        const int n = static_cast<int>(s.v.size());
        SimpleMeasure all;
        all.SetLimits(-kInf, kInf);
        all.Measure(s.v.data(), n, 10.0f, MEASURE_NEEDS_ALL);
        std::vector<std::vector<int>> chosen = sets;
        // Adds each time domain type as a set of its own, which asks for the fewest passes.
        for (int type = 0; type < MEASURE_TIME_DOMAIN_COUNT; ++type) {
            chosen.push_back({type});
        }
        SimpleMeasure some;  // one calculator for every set, as the stage keeps one
        some.SetLimits(-kInf, kInf);
        for (const std::vector<int>& types : chosen) {
            unsigned needs = 0;
            // The needs are bits, so the set asks for the union of what its types require.
            for (int type : types) {
                needs |= MeasureNeeds(type);
            }
            some.Measure(s.v.data(), n, 10.0f, needs);
            for (int type : types) {
                float want = 0.0f, got = 0.0f;
                const bool valid = all.MeasureValue(s.v.data(), n, type, want);
                // Both calculators must agree on whether a value exists at all. The values are
                // compared only if it does, since otherwise there is nothing defined to compare.
                ASSERT_EQ(some.MeasureValue(s.v.data(), n, type, got), valid) << "type " << type;
                if (valid) {
                    EXPECT_TRUE(Same(got, want)) << "type " << type << ": " << got << " instead of " << want;
                }
            }
        }
    }
}
