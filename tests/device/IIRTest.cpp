/*
 * Checks CIIR from designed coefficients to filtered records. DesignOrder2 runs DesignPrototype
 * and hands the prototype it filled to BilinearTransform, which yields the b and a arrays of a
 * second-order low-pass. Those coefficients are then compared with closed-form numbers, measured
 * through the frequency response in GainDb, or run through Filter. The last test ties the two ways
 * of filtering together by comparing LowPassRecord with Filter on the reversed record. The tests
 * share no state.
 */
#include "device/IIR.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <vector>

using Tessaryn::CIIR;
using Tessaryn::FilterDesignParams;

namespace {

// b is the numerator and a the denominator of the transfer function; index k belongs to a delay of
// k samples, as GainDb applies them.
struct Coefficients {
    double b[3];
    double a[3];
};

// The checks are EXPECT and not ASSERT because a gtest ASSERT can't be used in a function that
// returns a value. After a refused design the test is marked failed but still goes on with
// whatever c holds.
Coefficients DesignOrder2(float fc, float fs)
{
    CIIR iir;
    FilterDesignParams prm;
    prm.order = 2;
    prm.cutoff = fc;
    prm.sampleRate = fs;
    // Left uninitialised: DesignPrototype has to fill it before BilinearTransform reads it.
    double p[3];
    Coefficients c{};
    EXPECT_TRUE(iir.DesignPrototype(prm, p));
    EXPECT_TRUE(iir.BilinearTransform(prm, p, c.b, c.a));
    return c;
}

// |H(f)| in dB of the designed filter.
double GainDb(const Coefficients& c, double f, double fs)
{
    // Angle per sample: f = fs / 2 gives pi, where z1 is -1 and z2 is 1; at f = 0 both are 1, so
    // the gain is the sum of b over the sum of a.
    const double w = 2 * M_PI * f / fs;
    std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    const auto num = c.b[0] + c.b[1] * z1 + c.b[2] * z2;
    const auto den = c.a[0] + c.a[1] * z1 + c.a[2] * z2;
    return 20 * std::log10(std::abs(num / den));
}

} // namespace

TEST(IIR, SecondOrderCoefficientsMatchTheClosedForm)
{
    // fs = 2.5 fc: the prototype scale is tan(0.4 pi) = 3.077684.
    const Coefficients slow = DesignOrder2(1000, 2500);
    // The b values stand as 1 : 2 : 1 and add up to 2.555782, the same as 1 + 1.142980 +
    // 0.4128016, which is unit gain at 0 Hz.
    EXPECT_NEAR(slow.b[0], 0.6389455, 1e-6);
    EXPECT_NEAR(slow.b[1], 1.277891, 1e-6);
    EXPECT_NEAR(slow.b[2], 0.6389455, 1e-6);
    EXPECT_DOUBLE_EQ(slow.a[0], 1.0);
    EXPECT_NEAR(slow.a[1], 1.142980, 1e-6);
    EXPECT_NEAR(slow.a[2], 0.4128016, 1e-6);

    // fs = 1000 fc: K = tan(pi fc / fs), the textbook bilinear Butterworth.
    const Coefficients c = DesignOrder2(1000, 1e6);
    const double k = std::tan(M_PI * 1000 / 1e6);
    const double norm = 1 / (1 + std::sqrt(2.0) * k + k * k);
    // Compared as ratios because b[0] is only about 9.8e-6 here; an absolute tolerance of 1e-6
    // would let an error of ten percent pass.
    EXPECT_NEAR(c.b[0] / (k * k * norm), 1.0, 1e-6);
    EXPECT_NEAR(c.a[1] / (2 * (k * k - 1) * norm), 1.0, 1e-6);
    EXPECT_NEAR(c.a[2] / ((1 - std::sqrt(2.0) * k + k * k) * norm), 1.0, 1e-6);
}

TEST(IIR, MinusThreeDecibelsFallAtTheCutoff)
{
    struct Case { double fc, fs; };
    // Cut-offs at 0.001, 0.01, 0.2, 0.29 and 0.4 of the sample rate. These numbers fit a float
    // exactly, so the casts below lose nothing.
    const Case cases[] = {{1000, 1e6}, {1e6, 1e8}, {2e5, 1e6}, {2.9e5, 1e6}, {4e5, 1e6}};
    for (const Case& cs : cases) {
        const Coefficients c = DesignOrder2(static_cast<float>(cs.fc), static_cast<float>(cs.fs));
        EXPECT_NEAR(GainDb(c, 0, cs.fs), 0.0, 1e-9) << cs.fc;
        // -3.0103 dB is 20 log10(1 / sqrt 2).
        EXPECT_NEAR(GainDb(c, cs.fc, cs.fs), -3.0103, 0.01) << cs.fc;
        EXPECT_GT(GainDb(c, cs.fc * 0.1, cs.fs), -0.01) << "pass band " << cs.fc;
        // Falling monotonically above the cut-off: 40 dB per decade for order 2.
        double previous = GainDb(c, cs.fc, cs.fs);
        // Stops below fs / 2, where the numerator of the low-pass reaches zero and the logarithm
        // has no finite value. For the 4e5 cut-off this leaves four steps, 4.2e5 to about 4.86e5.
        for (double f = cs.fc * 1.05; f < cs.fs / 2; f *= 1.05) {
            const double g = GainDb(c, f, cs.fs);
            EXPECT_LT(g, previous) << cs.fc << " at " << f;
            previous = g;
        }
    }
    const Coefficients c = DesignOrder2(1000, 1e6);
    EXPECT_NEAR(GainDb(c, 10000, 1e6), -40.0, 0.2);
}

TEST(IIR, FilterRunsDirectFormFromZeroState)
{
    CIIR iir;
    const double b[3] = {0.5, 0.25, 0.25};
    // The feedback terms are subtracted, so a[1] = -0.5 adds half of the previous output.
    const double a[3] = {1, -0.5, 0.1};
    const double x[4] = {1, 2, 3, 4};
    double y[4] = {9, 9, 9, 9};
    EXPECT_TRUE(iir.Filter(y, b, a, x, 0, 2, 3));
    EXPECT_EQ(y[0], 9); // N = 0 leaves the output alone
    EXPECT_TRUE(iir.Filter(y, b, a, x, 1, 2, 3));
    EXPECT_EQ(y[0], 0.5);
    // The same object runs again from the first sample. Nothing is carried over from the call
    // before: y[0] is 0.5 again, then y[1] = 1.5 and y[2] = 2.95.
    EXPECT_TRUE(iir.Filter(y, b, a, x, 4, 2, 3));
    EXPECT_DOUBLE_EQ(y[1], 0.5 * 2 + 0.25 * 1 + 0.5 * 0.5);
    EXPECT_DOUBLE_EQ(y[2], 0.5 * 3 + 0.25 * 2 + 0.25 * 1 + 0.5 * y[1] - 0.1 * y[0]);

    double keep[4] = {7, 7, 7, 7};
    // b and a hold three entries, so order 11 has to be refused before any coefficient is read.
    EXPECT_FALSE(iir.Filter(keep, b, a, x, 4, 11, 12));
    EXPECT_EQ(keep[3], 7);
    // A leading 1 followed by zeros passes the input through, so the highest accepted order must
    // give y = x.
    double b10[11] = {1}, a10[11] = {1};
    EXPECT_TRUE(iir.Filter(keep, b10, a10, x, 4, 10, 11));
    EXPECT_EQ(keep[3], 4);
}

TEST(IIR, DesignRefusesOrdersWithoutATableRow)
{
    CIIR iir;
    FilterDesignParams prm;
    prm.cutoff = 1000;
    prm.sampleRate = 1e6;
    double p[12] = {}, b[12] = {}, a[12] = {};
    prm.order = 0;
    EXPECT_FALSE(iir.DesignPrototype(prm, p));
    prm.order = 11;
    EXPECT_FALSE(iir.DesignPrototype(prm, p));
    // The order is still 11: BilinearTransform has to refuse it by itself, not rely on
    // DesignPrototype having done so.
    EXPECT_FALSE(iir.BilinearTransform(prm, p, b, a));
    // High orders in direct form need a cut-off well away from 0 to stay well conditioned.
    prm.cutoff = 1e5;
    for (int order = 1; order <= 10; ++order) {
        prm.order = order;
        ASSERT_TRUE(iir.DesignPrototype(prm, p));
        ASSERT_TRUE(iir.BilinearTransform(prm, p, b, a));
        // At 0 Hz each delay term is 1, so the gain is simply the ratio of the two sums.
        double sumB = 0, sumA = 0;
        for (int k = 0; k <= order; ++k) {
            sumB += b[k];
            sumA += a[k];
        }
        EXPECT_NEAR(sumB / sumA, 1.0, 1e-6) << "unit gain at 0 Hz, order " << order;
    }
}

TEST(IIR, BinomialRows)
{
    CIIR iir;
    long long row[6];
    iir.BinomialCoefficients(5, false, row);
    EXPECT_EQ(std::vector<long long>(row, row + 6), (std::vector<long long>{1, 5, 10, 10, 5, 1}));
    // With the flag set the row is that of (x - 1)^3, lowest power first, so the signs alternate
    // and the last entry is +1.
    iir.BinomialCoefficients(3, true, row);
    EXPECT_EQ(std::vector<long long>(row, row + 4), (std::vector<long long>{-1, 3, -3, 1}));
    // PolyMultiply writes the product over p, so p needs room for 2 + 3 - 1 = 4 entries: (1 + x)(1
    // + x)^2 gives 1, 3, 3, 1.
    long long p[4] = {1, 1};
    const long long q[3] = {1, 2, 1};
    iir.PolyMultiply(p, 2, q, 3);
    EXPECT_EQ(std::vector<long long>(p, p + 4), (std::vector<long long>{1, 3, 3, 1}));
}

TEST(IIR, LowPassRecordKeepsConstantsAndPassesHighCutoffs)
{
    std::vector<float> dc(5000, 2.5f);
    EXPECT_TRUE(CIIR::LowPassRecord(dc.data(), 5000, 1000, 1e6));
    EXPECT_NEAR(dc[0], 2.5f, 1e-4f); // the record's start has settled: the filter runs backwards
    EXPECT_NEAR(dc[2500], 2.5f, 1e-4f);

    std::vector<float> v = {1, -1, 1, -1};
    // Cut-offs from 0.45 of the sample rate up, zero, negative and NaN are refused, and the record
    // must stay as it was.
    for (double fc : {0.45e6, 0.5e6, 1e7, 0.0, -5.0, std::nan("")}) {
        EXPECT_FALSE(CIIR::LowPassRecord(v.data(), 4, fc, 1e6)) << fc;
    }
    EXPECT_FALSE(CIIR::LowPassRecord(v.data(), 4, 1000, 0));
    EXPECT_EQ(v, (std::vector<float>{1, -1, 1, -1}));

    // A tone far above the cut-off is strongly attenuated.
    std::vector<float> tone(20000);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<float>(std::sin(2 * M_PI * 100000.0 * i / 1e6));
    }
    EXPECT_TRUE(CIIR::LowPassRecord(tone.data(), 20000, 1000, 1e6));
    float peak = 0;
    // Only the first half is searched: the filter runs from the end of the record, so its start-up
    // transient sits there. At 100 times the cut-off the tone drops by about 80 dB, to near 1e-4.
    for (size_t i = 0; i < 10000; ++i) {
        peak = std::max(peak, std::fabs(tone[i]));
    }
    EXPECT_LT(peak, 2e-4f);
}

TEST(IIR, LowPassRecordEqualsFilterOverTheReversedRecord)
{
    std::vector<float> record(3000);
    for (size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<float>(std::sin(i * 0.05) + 0.3 * std::cos(i * 1.7));
    }
    const int n = static_cast<int>(record.size());
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = record[n - 1 - i];
    }
    const Coefficients c = DesignOrder2(20000, 1e6);
    CIIR().Filter(y.data(), c.b, c.a, x.data(), n, 2, 3);
    ASSERT_TRUE(CIIR::LowPassRecord(record.data(), n, 20000, 1e6));
    for (int i = 0; i < n; ++i) {
        // Exact equality: LowPassRecord may round to float only where the double result of Filter
        // rounds to the same value.
        ASSERT_EQ(record[n - 1 - i], static_cast<float>(y[i])) << i;
    }
}
