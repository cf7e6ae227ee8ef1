/*
 * Designs digital Butterworth filters and runs them over sample arrays. DesignPrototype scales a
 * table row by the prewarped cut-off into the polynomial p, and BilinearTransform expands p
 * through integer binomial products into the coefficients b and a, so the two must run in that
 * order with the same parameters. Filter applies such coefficients from one array to another.
 * LowPassRecord chains both design steps for order 2 and then filters in place with a recursion of
 * its own.
 */
#include "device/IIR.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace Tessaryn {
namespace {

// Coefficients a0 .. a(n-1) of the normalised Butterworth polynomials, lowest power first.
const float kButterworth[CIIR::kMaxOrder][CIIR::kMaxOrder] = {
    {1},
    {1, 1.4142137f},
    {1, 2, 2},
    {1, 2.6131258f, 3.4142137f, 2.6131258f},
    {1, 3.236068f, 5.236068f, 5.236068f, 3.236068f},
    {1, 3.8637033f, 7.464102f, 9.141621f, 7.464102f, 3.8637033f},
    {1, 4.4939594f, 10.097835f, 14.591794f, 14.591794f, 10.097835f, 4.4939594f},
    {1, 5.125831f, 13.137072f, 21.846151f, 25.688356f, 21.846151f, 13.137072f, 5.125831f},
    {1, 5.7587705f, 16.581718f, 31.163437f, 41.986385f, 41.986385f, 31.163437f, 16.581718f, 5.7587705f},
    {1, 6.392453f, 20.431728f, 42.802063f, 64.88239f, 74.23343f, 64.88239f, 42.802063f, 20.431728f, 6.392453f},
};

constexpr long double kPi = 3.141592653589793238462643383279502884L;

bool ValidOrder(int n)
{
    return n >= 1 && n <= CIIR::kMaxOrder;
}

// The prototype's cut-off. The low-pass is prewarped so that its -3 dB point falls at fc.
long double PrototypeScale(const FilterDesignParams& prm)
{
    const long double fc = prm.cutoff;
    const long double fs = prm.sampleRate;
    // At a quarter of the sampling rate both the low-pass and the high-pass scale are tan(pi/4) =
    // 1; at an eighth they are about 0.414 and 2.414.
    switch (prm.type) {
    case 0:
        return std::fabs(std::tan(kPi * fc / fs));
    case 1:
        return std::fabs(1.0L / std::tan(kPi * fc / fs));
    case 2: {
        const long double t = 22.0L * kPi * fc / fs;
        return std::fabs((prm.bandCosine - std::cos(t)) / std::sin(t));
    }
    case 3: {
        const long double t = 22.0L * kPi * fc / fs;
        return std::fabs(std::sin(t) / (std::cos(t) - prm.bandCosine));
    }
    default:
        return 0.0L;
    }
}

} // namespace

bool CIIR::DesignPrototype(const FilterDesignParams& params, double* p) const
{
    const int n = params.order;
    if (!ValidOrder(n) || !p) {
        return false;
    }
    const long double d = PrototypeScale(params);
    // Each coefficient is scaled by d^(n - i), which moves the cut-off from 1 to d. For order 2
    // and d = 0.5, p becomes {0.25, 0.7071, 1}; p needs room for n + 1 values.
    for (int i = 0; i < n; ++i) {
        long double power = 1.0L;
        for (int k = 0; k < n - i; ++k) {
            power *= d;
        }
        p[i] = static_cast<double>(kButterworth[n - 1][i] * power);
    }
    p[n] = 1.0;
    return true;
}

void CIIR::BinomialCoefficients(int k, bool negative, long long* out) const
{
    out[0] = 1;
    for (int row = 1; row <= k; ++row) {
        out[row] = 1;
        // Pascal's triangle is built in place, so i runs downwards: out[i - 1] must still hold the
        // previous row. Row 2, {1, 2, 1}, becomes {1, 3, 3, 1}.
        for (int i = row - 1; i > 0; --i) {
            out[i] += out[i - 1];
        }
    }
    if (negative) {
        for (int i = 0; i <= k; ++i) {
            if ((k - i) % 2 == 1) {
                out[i] = -out[i];
            }
        }
    }
}

void CIIR::PolyMultiply(long long* p, int m, const long long* q, int qCount) const
{
    // The product needs its own buffer because p is read until the last term is added. {-1, 1}
    // times {1, 1} gives {-1, 0, 1}.
    std::vector<long long> product(static_cast<size_t>(m + qCount - 1), 0);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < qCount; ++j) {
            product[i + j] += p[i] * q[j];
        }
    }
    for (size_t i = 0; i < product.size(); ++i) {
        p[i] = product[i];
    }
}

bool CIIR::BilinearTransform(const FilterDesignParams& params, const double* p, double* b, double* a) const
{
    const int n = params.order;
    if (!ValidOrder(n) || !p || !b || !a) {
        return false;
    }
    const bool lowPass = params.type == 0;
    for (int k = 0; k <= n; ++k) {
        a[k] = 0.0;
        b[k] = 0.0;
    }
    long long q[2 * kMaxOrder + 1];
    long long r[kMaxOrder + 1];
    for (int i = 0; i <= n; ++i) {
        // Q = (x - 1)^i (x + 1)^(n - i) for the low-pass, mirrored for the other types.
        BinomialCoefficients(i, lowPass, q);
        BinomialCoefficients(n - i, !lowPass, r);
        PolyMultiply(q, i + 1, r, n - i + 1);
        // The index is reversed because q has its lowest power first, while a[k] belongs to the
        // sample k steps back, so a[0] takes the highest power.
        for (int k = 0; k <= n; ++k) {
            a[k] += p[i] * static_cast<double>(q[n - k]);
        }
        // The numerator depends on p[0] alone, so it is built once. It is p[0] * (x + 1)^n for the
        // low-pass, which blocks half the sampling rate. Reusing r is fine here, as its product is
        // already in q.
        if (i == 0) {
            BinomialCoefficients(n, !lowPass, r);
            for (int k = 0; k <= n; ++k) {
                b[k] = p[0] * static_cast<double>(r[n - k]);
            }
        }
    }
    // Dividing both sets by the same value keeps the response and makes a[0] equal 1. For an order
    // 2 low-pass with d = 1, a is about {1, 0, 0.1716} and b about {0.2929, 0.5858, 0.2929}; both
    // sum to 1.1716, a gain of 1 for a constant signal.
    const double a0 = a[0];
    for (int k = n; k >= 0; --k) {
        b[k] /= a0;
    }
    for (int k = n; k >= 0; --k) {
        a[k] /= a0;
    }
    return true;
}

bool CIIR::Filter(double* y, const double* b, const double* a, const double* x, int count, int order,
                  int coefficientCount) const
{
    if (order > kMaxOrder) {
        std::puts("失败！滤波器的阶数不能大于10");
        return false;
    }
    if (count <= 0) {
        return true;
    }
    // The output is cleared before the input is read, so x and y must be separate arrays.
    for (int i = 0; i < count; ++i) {
        y[i] = 0.0;
    }
    for (int i = 0; i < count; ++i) {
        double acc = b[0] * x[i];
        // Early samples use only the terms that exist, as if zeros came before the record. The
        // number of terms comes from coefficientCount; order serves only for the check above.
        const int taps = std::min(i, coefficientCount - 1);
        for (int j = 1; j <= taps; ++j) {
            acc += b[j] * x[i - j] - a[j] * y[i - j];
        }
        y[i] = acc / a[0];
    }
    return true;
}

bool CIIR::LowPassRecord(float* samples, int count, double cutoff, double sampleRate)
{
    // The negated comparisons reject NaN as well as zero and negative values. With a rate of
    // 1000000, cut-offs from 450000 upwards leave the samples untouched.
    if (!samples || count <= 0 || !(cutoff > 0.0) || !(sampleRate > 0.0) || !std::isfinite(cutoff) ||
        !std::isfinite(sampleRate) || cutoff >= kPassThroughFraction * sampleRate) {
        return false;
    }
    CIIR iir;
    FilterDesignParams prm;
    prm.order = 2;
    prm.type = 0;
    prm.cutoff = static_cast<float>(cutoff);
    prm.sampleRate = static_cast<float>(sampleRate);
    double p[3], b[3], a[3];
    iir.DesignPrototype(prm, p);
    iir.BilinearTransform(prm, p, b, a);
    // Filter from the end of the record towards its start. This is Filter() over the reversed
    // record with the same arithmetic in the same order, kept in two double-precision states
    // instead of two record-sized arrays.
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    // The design leaves a[0] at exactly 1, and x / 1 == x: skip the division on the hot path.
    const bool unitA0 = a[0] == 1.0;
    // The zero starting state makes the filter settle at the end of the record, away from its
    // first samples.
    for (int k = count - 1, i = 0; k >= 0; --k, ++i) {
        const double x0 = samples[k];
        double acc = b[0] * x0;
        if (i >= 1) {
            acc += b[1] * x1 - a[1] * y1;
        }
        if (i >= 2) {
            acc += b[2] * x2 - a[2] * y2;
        }
        const double y0 = unitA0 ? acc : acc / a[0];
        // The sample was copied to x0 before being overwritten, and the recursion goes on with the
        // unrounded double y0, not the stored float.
        samples[k] = static_cast<float>(y0);
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y0;
    }
    return true;
}

} // namespace Tessaryn
