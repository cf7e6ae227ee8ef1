#include "analysis/SimpleMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

using namespace Tessaryn;

namespace {

// Runs the three passes the measurement stage runs, with wide limits.
struct Measured {
    SimpleMeasure m;
    std::vector<float> v;

    Measured(std::vector<float> samples, float screenMs, float limit = 1e6f) : v(std::move(samples))
    {
        m.SetLimits(-limit, limit);
        m.SampleStatistics(v.data(), static_cast<int>(v.size()), screenMs);
        m.FindLevelCrossings(v.data(), static_cast<int>(v.size()));
        m.FindEdgeCrossings(v.data(), static_cast<int>(v.size()));
    }
    std::optional<float> Get(int type)
    {
        float out = 0.0f;
        if (!m.MeasureValue(v.data(), static_cast<int>(v.size()), type, out)) {
            return std::nullopt;
        }
        return out;
    }
};

// 100 samples, period 20, starting with the high phase: 8 x 1, 2/3, 1/3, 8 x 0, 1/3, 2/3.
std::vector<float> Trapezoid()
{
    std::vector<float> v;
    for (int p = 0; p < 5; ++p) {
        v.insert(v.end(), 8, 1.0f);
        v.push_back(2.0f / 3);
        v.push_back(1.0f / 3);
        v.insert(v.end(), 8, 0.0f);
        v.push_back(1.0f / 3);
        v.push_back(2.0f / 3);
    }
    return v;
}

// Pulse train between `low` and `high` with linear edges of `edge` samples, `highLength`
// samples at the top per period (plus edges), starting low.
std::vector<float> PulseTrain(int count, int period, int highLength, int edge, float low, float high)
{
    std::vector<float> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int t = i % period;
        float f = 0.0f;
        if (t < edge) {
            f = static_cast<float>(t) / edge;
        } else if (t < edge + highLength) {
            f = 1.0f;
        } else if (t < 2 * edge + highLength) {
            f = 1.0f - static_cast<float>(t - edge - highLength) / edge;
        }
        v[i] = low + f * (high - low);
    }
    return v;
}

} // namespace

TEST(SimpleMeasure, TrapezoidGivesTheReferenceCrossings)
{
    Measured t(Trapezoid(), 10.0f);
    EXPECT_EQ(t.m.Period(), 20.0f);
    EXPECT_EQ(t.m.GetResult(MEASURE_TOP), (SimpleMeasure::Result{20.0f, 1.0f}));
    EXPECT_EQ(t.m.GetResult(MEASURE_BASE), (SimpleMeasure::Result{30.0f, 0.0f}));
    EXPECT_EQ(t.m.GetResult(MEASURE_RISE_SCAN_END), (SimpleMeasure::Result{40.0f, 1.0f}));
    const std::pair<int, float> crossings[] = {
        {MEASURE_FALL_90, 27}, {MEASURE_FALL_80, 27}, {MEASURE_FALL_50, 28}, {MEASURE_FALL_20, 29},
        {MEASURE_FALL_10, 29}, {MEASURE_RISE_10, 37}, {MEASURE_RISE_20, 37}, {MEASURE_RISE_50, 38},
        {MEASURE_RISE_80, 39}, {MEASURE_RISE_90, 39},
    };
    for (const auto& [id, position] : crossings) {
        EXPECT_EQ(t.m.GetResult(id).first, position) << id;
    }
}

// The crossing search takes quiet stretches of samples whole: wherever the edges fall within
// those stretches, the crossings are the ones found sample by sample. Samples equal to the
// first one put in front shift every crossing by their number and change nothing else.
TEST(SimpleMeasure, CrossingsMoveWithTheSignalWhereverTheEdgesFall)
{
    std::vector<float> wave;
    for (int k = 0; k < 12; ++k) {
        const std::vector<float> t = Trapezoid();
        wave.insert(wave.end(), t.begin(), t.end());
    }
    const int ids[] = {MEASURE_TOP, MEASURE_BASE, MEASURE_RISE_SCAN_END, MEASURE_FALL_90, MEASURE_FALL_50,
                       MEASURE_FALL_10, MEASURE_RISE_10, MEASURE_RISE_50, MEASURE_RISE_90};
    Measured reference(wave, 10.0f);
    ASSERT_EQ(reference.m.Period(), 20.0f);
    for (int pad = 1; pad <= 40; ++pad) {
        SCOPED_TRACE(pad);
        std::vector<float> shifted(static_cast<std::size_t>(pad), wave.front());
        shifted.insert(shifted.end(), wave.begin(), wave.end());
        Measured t(shifted, 10.0f);
        EXPECT_EQ(t.m.Period(), 20.0f);
        for (int id : ids) {
            const SimpleMeasure::Result r = reference.m.GetResult(id);
            EXPECT_EQ(t.m.GetResult(id), (SimpleMeasure::Result{r.first + float(pad), r.second})) << id;
        }
    }
}

// The extremes and their times are those of the first sample holding each, NaN samples aside.
TEST(SimpleMeasure, ExtremesAreTheFirstSamplesHoldingThem)
{
    std::vector<float> v(100, 0.5f);
    v[7] = 2.0f;
    v[40] = 2.0f;
    v[13] = -1.0f;
    v[90] = -1.0f;
    v[20] = std::nanf("");
    Measured t(v, 10.0f); // 0.1 ms per sample
    EXPECT_EQ(t.Get(MEASURE_MAX), 2.0f);
    EXPECT_EQ(t.Get(MEASURE_MIN), -1.0f);
    EXPECT_FLOAT_EQ(*t.Get(MEASURE_MAX_TIME), 0.7f);
    EXPECT_FLOAT_EQ(*t.Get(MEASURE_MIN_TIME), 1.3f);
}

TEST(SimpleMeasure, TrapezoidValuesOfAllThirtyKinds)
{
    Measured t(Trapezoid(), 10.0f);  // 100 samples over 10 ms: 0.1 ms per sample
    const double meanSquare = (8.0 + 10.0 / 9.0) / 20.0;
    struct Case {
        int type;
        std::optional<double> value;
    };
    const Case cases[] = {
        {MEASURE_MAX, 1.0},
        {MEASURE_MIN, 0.0},
        {MEASURE_PEAK_TO_PEAK, 1.0},
        {MEASURE_MIN_TIME, 1.0},  // first minimum at sample 10
        {MEASURE_MAX_TIME, 0.0},
        {MEASURE_MEAN, 0.5},
        {MEASURE_STD_DEV, std::sqrt(100.0 * (meanSquare - 0.25) / 99.0)},
        {MEASURE_RMS, std::sqrt(meanSquare)},
        {MEASURE_AC_RMS, std::sqrt(meanSquare - 0.25)},
        {MEASURE_NEGATIVE_AREA, 0.0},  // zero pairs add nothing
        {MEASURE_POSITIVE_AREA, (50.0 - (1.0 + 2.0 / 3) / 2) * 0.1},
        {MEASURE_AREA, (50.0 - (1.0 + 2.0 / 3) / 2) * 0.1},
        {MEASURE_AMPLITUDE, 1.0},
        {MEASURE_PERIOD, 20.0},
        {MEASURE_FREQUENCY, 0.05},
        {MEASURE_FALL_TIME, 2.0},
        {MEASURE_RISE_TIME, 2.0},
        {MEASURE_NEGATIVE_WIDTH, 10.0},
        {MEASURE_POSITIVE_WIDTH, 10.0},
        {MEASURE_DUTY, 0.5},
        {MEASURE_NEGATIVE_DUTY, 0.5},
        {MEASURE_POSITIVE_DUTY, 0.5},
        {MEASURE_FALL_SLOPE, 1.0 / 3},  // 80 % to 20 % crossings: (1 - 1/3) over 2 samples
        {MEASURE_RISE_SLOPE, 1.0 / 3},  // 10 % to 90 %: (2/3 - 0) over 2 samples
        {MEASURE_TOP, 1.0},
        {MEASURE_BASE, 0.0},
        {MEASURE_PRESHOOT_A, 0.0},
        {MEASURE_OVERSHOOT_A, 0.0},
        {MEASURE_OVERSHOOT_B, 0.0},
        {MEASURE_PRESHOOT_B, 0.0},
    };
    static_assert(std::size(cases) == MEASURE_TIME_DOMAIN_COUNT);
    for (const Case& c : cases) {
        const auto got = t.Get(c.type);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << "type " << c.type;
        EXPECT_NEAR(*got, *c.value, 1e-5) << "type " << c.type;
    }
    EXPECT_FALSE(t.Get(30).has_value());
    EXPECT_FALSE(t.Get(-1).has_value());
}

TEST(SimpleMeasure, SquareStartingInItsTopSkipsTheFirstPlateau)
{
    // 0..9 high, 10..19 low, 20..29 high, 30..39 low, 40..49 high: the first high phase is not
    // entered from below, so the top is the first sample of the second one and the base the
    // first low sample after it.
    std::vector<float> v(50);
    for (int i = 0; i < 50; ++i) {
        v[i] = (i / 10) % 2 == 0 ? 2.0f : -2.0f;
    }
    Measured t(v, 5.0f);
    EXPECT_EQ(t.m.GetResult(MEASURE_TOP), (SimpleMeasure::Result{20.0f, 2.0f}));
    EXPECT_EQ(t.m.GetResult(MEASURE_BASE), (SimpleMeasure::Result{30.0f, -2.0f}));
    EXPECT_EQ(t.m.Period(), 20.0f);
    // The falling crossings come from the edge between 29 and 30 (tested at i with its
    // neighbours): every level is crossed at 29 first.
    for (int id : {MEASURE_FALL_90, MEASURE_FALL_50, MEASURE_FALL_10}) {
        EXPECT_EQ(t.m.GetResult(id).first, 29.0f) << id;
    }
    EXPECT_EQ(t.Get(MEASURE_AMPLITUDE), 4.0f);
    EXPECT_EQ(t.Get(MEASURE_PEAK_TO_PEAK), 4.0f);
}

TEST(SimpleMeasure, ConstantSignal)
{
    Measured t(std::vector<float>(50, 0.25f), 1.0f);
    EXPECT_EQ(t.m.Period(), 0.0f);
    for (int type : {MEASURE_MAX, MEASURE_MIN, MEASURE_MEAN, MEASURE_RMS}) {
        ASSERT_TRUE(t.Get(type)) << type;
        EXPECT_FLOAT_EQ(*t.Get(type), 0.25f) << type;
    }
    EXPECT_EQ(t.Get(MEASURE_PEAK_TO_PEAK), 0.0f);
    EXPECT_EQ(t.Get(MEASURE_STD_DEV), 1e-7f);
    for (int type : {MEASURE_AMPLITUDE, MEASURE_PERIOD, MEASURE_FREQUENCY, MEASURE_TOP, MEASURE_BASE,
                     MEASURE_RISE_TIME, MEASURE_FALL_TIME, MEASURE_DUTY, MEASURE_OVERSHOOT_A}) {
        EXPECT_FALSE(t.Get(type)) << type;
    }
}

TEST(SimpleMeasure, SignalOutsideTheRangeMakesEverythingInvalid)
{
    for (float limit : {0.9f, 0.5f}) {
        std::vector<float> v = Trapezoid();
        if (limit == 0.5f) {
            for (float& x : v) {
                x -= 0.55f;  // minimum -0.55 below -0.5
            }
        }
        Measured t(v, 10.0f, limit);
        for (int type = 0; type < MEASURE_TIME_DOMAIN_COUNT; ++type) {
            EXPECT_FALSE(t.Get(type)) << type << " limit " << limit;
        }
    }
}

TEST(SimpleMeasure, FewerThanTwoSamplesGiveNoResult)
{
    for (int count : {0, 1}) {
        std::vector<float> v(1, 3.0f);
        SimpleMeasure m;
        m.SetLimits(-10.0f, 10.0f);
        m.SampleStatistics(v.data(), count, 10.0f);
        m.FindLevelCrossings(v.data(), count);
        EXPECT_EQ(m.FindEdgeCrossings(v.data(), count), -1);
        float out = 0.0f;
        for (int type = 0; type < MEASURE_TIME_DOMAIN_COUNT; ++type) {
            EXPECT_FALSE(m.MeasureValue(v.data(), count, type, out)) << type;
        }
    }
    SimpleMeasure m;
    m.SampleStatistics(nullptr, 10, 10.0f);
    float out = 0.0f;
    EXPECT_FALSE(m.MeasureValue(nullptr, 10, MEASURE_STD_DEV, out));
}

TEST(SimpleMeasure, SmallVectorsMeanAreasAndDeviation)
{
    // The mean covers every sample, the last one included.
    Measured a({1.0f, 2.0f, 3.0f, 6.0f}, 4.0f);  // 1 ms per sample
    EXPECT_FLOAT_EQ(*a.Get(MEASURE_MEAN), 3.0f);
    EXPECT_FLOAT_EQ(*a.Get(MEASURE_STD_DEV), std::sqrt(14.0f / 3.0f));
    EXPECT_FLOAT_EQ(*a.Get(MEASURE_AC_RMS), std::sqrt(14.0f / 4.0f));
    EXPECT_FLOAT_EQ(*a.Get(MEASURE_RMS), std::sqrt(50.0f / 4.0f));
    EXPECT_FLOAT_EQ(*a.Get(MEASURE_POSITIVE_AREA), 1.5f + 2.5f + 4.5f);

    // A pair straddling zero adds to neither area; two negatives add their magnitude.
    Measured b({1.0f, -1.0f, -1.0f, 2.0f}, 4.0f);
    EXPECT_FLOAT_EQ(*b.Get(MEASURE_NEGATIVE_AREA), 1.0f);
    EXPECT_FLOAT_EQ(*b.Get(MEASURE_POSITIVE_AREA), 0.0f);
    EXPECT_FLOAT_EQ(*b.Get(MEASURE_AREA), 1.0f);

    // Two samples: the deviation needs three.
    Measured c({1.0f, 2.0f}, 1.0f);
    EXPECT_EQ(c.Get(MEASURE_STD_DEV), 1e-7f);
    EXPECT_FLOAT_EQ(*c.Get(MEASURE_MEAN), 1.5f);
}

TEST(SimpleMeasure, TimeOfTheExtremesIsTheSampleTimeWithinTheScreen)
{
    // One frame holds one screen: the acquisition hands over the record length, which is the
    // time base's point count per screen, so sample i lies at i * T / count. A sine of one
    // period per 10 ms screen peaks at 2.5 ms and dips at 7.5 ms.
    const int n = 1000;
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) {
        v[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / n));
    }
    Measured t(v, 10.0f);
    EXPECT_NEAR(*t.Get(MEASURE_MAX_TIME), 2.5f, 0.011f);
    EXPECT_NEAR(*t.Get(MEASURE_MIN_TIME), 7.5f, 0.011f);
}

TEST(SimpleMeasure, SimulatedSignalsOfKnownShape)
{
    // Sine of amplitude 1.5 with 8 whole periods of 250 samples.
    {
        std::vector<float> v(2000);
        for (int i = 0; i < 2000; ++i) {
            v[i] = static_cast<float>(1.5 * std::sin(2.0 * std::numbers::pi * i / 250.0));
        }
        Measured t(v, 20.0f);
        EXPECT_NEAR(*t.Get(MEASURE_PEAK_TO_PEAK), 3.0f, 1e-3f);
        EXPECT_NEAR(*t.Get(MEASURE_RMS), 1.5 / std::sqrt(2.0), 1e-3);
        EXPECT_NEAR(*t.Get(MEASURE_MEAN), 0.0f, 1e-4f);
        EXPECT_NEAR(*t.Get(MEASURE_PERIOD), 250.0f, 1.0f);
        EXPECT_NEAR(*t.Get(MEASURE_FREQUENCY), 1.0 / 250, 1e-5);
    }
    // Pulses from -1 to 2 V: period 100, 10-sample linear edges, 25 samples high, so a 10-90 %
    // rise of 8 samples and a slope of 0.3 V per sample.
    {
        const auto v = PulseTrain(1000, 100, 25, 10, -1.0f, 2.0f);
        Measured t(v, 10.0f);
        EXPECT_NEAR(*t.Get(MEASURE_PERIOD), 100.0f, 1.0f);
        EXPECT_NEAR(*t.Get(MEASURE_RISE_TIME), 8.0f, 1.0f);
        EXPECT_NEAR(*t.Get(MEASURE_FALL_TIME), 8.0f, 1.0f);
        EXPECT_NEAR(*t.Get(MEASURE_RISE_SLOPE), 0.3f, 0.05f);
        EXPECT_NEAR(*t.Get(MEASURE_FALL_SLOPE), 0.3f, 0.05f);
        EXPECT_NEAR(*t.Get(MEASURE_TOP), 2.0f, 1e-5f);
        EXPECT_NEAR(*t.Get(MEASURE_BASE), -1.0f, 1e-5f);
        EXPECT_NEAR(*t.Get(MEASURE_AMPLITUDE), 3.0f, 1e-5f);
        // High between the 50 % points: 25 + 10 samples of edges / 2 * 2 = 35.
        EXPECT_NEAR(*t.Get(MEASURE_POSITIVE_WIDTH), 35.0f, 1.0f);
        EXPECT_NEAR(*t.Get(MEASURE_NEGATIVE_WIDTH), 65.0f, 1.0f);
        EXPECT_NEAR(*t.Get(MEASURE_DUTY), 0.35f, 0.011f);
        EXPECT_NEAR(*t.Get(MEASURE_POSITIVE_DUTY), 0.35f, 0.011f);
        EXPECT_NEAR(*t.Get(MEASURE_NEGATIVE_DUTY), 0.65f, 0.011f);
    }
    // Overshoot and preshoot: a square from 0 to 1 with one spike of 4 % above the top and one
    // dip of 3 % below the base (the top and base levels sit above 95 % and below 5 % of the
    // whole span, so only small over- and preshoots are measured).
    {
        auto v = PulseTrain(400, 100, 40, 1, 0.0f, 1.0f);
        v[150] = 1.04f;   // well inside a high phase
        v[390] = -0.03f;  // inside a low phase
        Measured t(v, 10.0f);
        for (int type : {MEASURE_OVERSHOOT_A, MEASURE_OVERSHOOT_B, MEASURE_PRESHOOT_A, MEASURE_PRESHOOT_B}) {
            ASSERT_TRUE(t.Get(type)) << type;
        }
        EXPECT_NEAR(*t.Get(MEASURE_OVERSHOOT_A), 0.04f, 1e-5f);
        EXPECT_NEAR(*t.Get(MEASURE_OVERSHOOT_B), 0.04f, 1e-5f);
        EXPECT_NEAR(*t.Get(MEASURE_PRESHOOT_A), 0.03f, 1e-5f);
        EXPECT_NEAR(*t.Get(MEASURE_PRESHOOT_B), 0.03f, 1e-5f);
    }
}

TEST(SimpleMeasure, UnsteadyPeriodIsRejected)
{
    // Square of period 20 whose first high phase dips to 0.3 (below 90 %, above 10 %): the
    // entries into the top come 4 and 16 apart while the rising 50 % crossings come 20 apart,
    // a difference of max(P1/20, 2) or more, so there is no period. The falling edge is still
    // measured.
    std::vector<float> v;
    for (int p = 0; p < 4; ++p) {
        v.insert(v.end(), 10, 0.0f);
        v.insert(v.end(), 10, 1.0f);
    }
    v[13] = 0.3f;
    Measured t(v, 10.0f);
    EXPECT_EQ(t.m.Period(), 0.0f);
    EXPECT_FALSE(t.Get(MEASURE_PERIOD));
    EXPECT_FALSE(t.Get(MEASURE_FREQUENCY));
    EXPECT_FALSE(t.Get(MEASURE_POSITIVE_WIDTH));
    EXPECT_FALSE(t.Get(MEASURE_DUTY));
    EXPECT_TRUE(t.Get(MEASURE_FALL_TIME));

    v[13] = 1.0f;  // without the dip the period is found
    Measured steady(v, 10.0f);
    EXPECT_EQ(steady.m.Period(), 20.0f);
}
