/*
 * Checks the transform, the window tables, the window cache and the unit conversions against
 * double-precision references and values worked out by hand. Random inputs come from fixed seeds,
 * so a failure repeats. Accuracy tests run the float code on a copy of the input and give the
 * original to ReferenceDft, because the transforms overwrite their data. Refused calls are checked
 * for the return value and, in several places, for leaving the data unchanged. The tests share no
 * state and can run in any order.
 */
#include "analysis/FftCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

using namespace Tessaryn;

namespace {

// Double-precision DFT: directly for short inputs, by an exact-twiddle recursive FFT (same
// sums, O(n log n)) for long ones.
void ReferenceFft(std::vector<std::complex<double>>& a)
{
    // The length must be a power of two: halving has to arrive at 1, and an odd length on the way
    // would drop its last element.
    const std::size_t n = a.size();
    if (n == 1) {
        return;
    }
    std::vector<std::complex<double>> even(n / 2), odd(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) {
        even[i] = a[2 * i];
        odd[i] = a[2 * i + 1];
    }
    ReferenceFft(even);
    ReferenceFft(odd);
    for (std::size_t k = 0; k < n / 2; ++k) {
        // Each factor is computed directly from k instead of from the one before, so rounding does
        // not build up. For n = 4 and k = 1 the angle is -pi/2 and the factor is -i.
        const auto t = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n)) * odd[k];
        a[k] = even[k] + t;
        a[k + n / 2] = even[k] - t;
    }
}

std::vector<std::complex<double>> ReferenceDft(const std::vector<ComplexSample>& x)
{
    const std::size_t n = x.size();
    // The direct sum costs n * n terms, about a million at 1024, so longer inputs take the
    // recursive way. Those must have a power of two as their length.
    if (n > 1024) {
        std::vector<std::complex<double>> a(n);
        for (std::size_t i = 0; i < n; ++i) {
            a[i] = {x[i].real, x[i].imag};
        }
        ReferenceFft(a);
        return a;
    }
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            // Reducing k * j modulo n keeps the angle within one turn, where it loses no
            // precision. For k = j = 1000 and n = 1024 the product 1000000 becomes 576, the same
            // point on the circle.
            const double angle = -2.0 * std::numbers::pi * static_cast<double>((k * j) % n) / static_cast<double>(n);
            sum += std::complex<double>(x[j].real, x[j].imag) * std::polar(1.0, angle);
        }
        out[k] = sum;
    }
    return out;
}

// Largest error of the transform against a double-precision DFT, relative to the RMS size of
// the spectrum.
double RelativeError(int n, const std::vector<ComplexSample>& input)
{
    std::vector<ComplexSample> data = input;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(RadixTwoFft(n, data.data()), 0);
    const auto reference = ReferenceDft(input);
    double maxError = 0.0;
    double energy = 0.0;
    for (int k = 0; k < n; ++k) {
        const std::complex<double> got(data[k].real, data[k].imag);
        maxError = std::max(maxError, std::abs(got - reference[k]));
        energy += std::norm(reference[k]);
    }
    // The divisor is the root of the mean bin power, so the input must not be all zeros.
    return maxError / std::sqrt(energy / n);
}

std::vector<ComplexSample> RandomSignal(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<ComplexSample> x(static_cast<std::size_t>(n));
    for (auto& v : x) {
        v.real = dist(rng);
        v.imag = dist(rng);
    }
    return x;
}

} // namespace

TEST(FftCore, TransformMatchesDoubleDftForEveryLength)
{
    // Float rounding grows with log2(n); 1e-6 relative is a few float ulps per stage, far below
    // what a recurrence-advanced twiddle gives at larger lengths.
    for (int logN = 1; logN <= 18; ++logN) {
        // Lengths run from 2 to 262144; from 2048 on the reference is the recursive transform.
        const int n = 1 << logN;
        const double error = RelativeError(n, RandomSignal(n, 7u + logN));
        EXPECT_LT(error, 1e-6) << "n = " << n;
    }
}

TEST(FftCore, LargeTransformHasNoSpuriousPeaks)
{
    // A pure tone on an exact bin: every other bin must stay near float rounding (about -140 dB
    // relative to the tone), not at the -80 to -100 dB of an inaccurate twiddle.
    const int n = 1 << 16;
    std::vector<ComplexSample> x(n);
    for (int i = 0; i < n; ++i) {
        // The positive angle matches the transform's negative exponent, so all n terms add up in
        // bin 1234 and its magnitude is n, here 65536.
        const double angle = 2.0 * std::numbers::pi * 1234.0 * i / n;
        x[i].real = static_cast<float>(std::cos(angle));
        x[i].imag = static_cast<float>(std::sin(angle));
    }
    ASSERT_EQ(RadixTwoFft(n, x.data()), 0);
    const double peak = std::hypot(x[1234].real, x[1234].imag);
    EXPECT_NEAR(peak, n, n * 1e-5);
    double worst = 0.0;
    for (int k = 0; k < n; ++k) {
        if (k != 1234) {
            worst = std::max(worst, std::hypot(double(x[k].real), double(x[k].imag)));
        }
    }
    // -120 dB is a ratio of 1e-6, so no other bin may exceed about 0.066 beside the peak of 65536.
    // If all the others were exactly 0, the logarithm would be minus infinity and the check would
    // still pass.
    EXPECT_LT(20.0 * std::log10(worst / peak), -120.0);
}

TEST(FftCore, RejectsLengthsThatAreNotPowersOfTwo)
{
    std::vector<ComplexSample> x(12, ComplexSample{1.0f, 0.0f});
    // Length 1 is refused as well, although it is 2 to the power 0.
    for (int n : {0, 1, 3, 6, 12, -4}) {
        EXPECT_EQ(RadixTwoFft(n, x.data()), -1) << n;
    }
    EXPECT_EQ(RadixTwoFft(4, nullptr), -1);
    EXPECT_EQ(x[0].real, 1.0f);  // untouched
    std::vector<float> s(12, 1.0f);
    EXPECT_EQ(PowerSpectrum(s.data(), 12), -1);
    EXPECT_EQ(s[3], 1.0f);

    EXPECT_EQ(IntegerLog2(8192), 13);  // a float logarithm gives 12.999999 here
    EXPECT_EQ(IntegerLog2(1), 0);
    EXPECT_EQ(IntegerLog2(0), -1);
    // These pin both ends of the accepted range: 64 and 4194304 pass, while the powers of two just
    // outside, 32 and 8388608, do not.
    EXPECT_TRUE(IsValidFftBins(64));
    EXPECT_TRUE(IsValidFftBins(1 << 22));
    EXPECT_FALSE(IsValidFftBins(100));
    EXPECT_FALSE(IsValidFftBins(32));
    EXPECT_FALSE(IsValidFftBins(1LL << 23));
    // An unusable count is replaced by the default, not rounded to a neighbouring power of two:
    // 1000 does not become 1024.
    EXPECT_EQ(SanitizeFftBins(1000), kDefaultFftBins);
    EXPECT_EQ(SanitizeFftBins(-128), kDefaultFftBins);
    EXPECT_EQ(SanitizeFftBins(4096), 4096);
}

TEST(FftCore, PowerSpectrumOfConstantAndZeros)
{
    std::vector<float> ones(16, 1.0f);
    ASSERT_EQ(PowerSpectrum(ones.data(), 16), 0);
    // The spectrum is the squared magnitude without scaling: sixteen ones add up to 16, and 16
    // squared is 256.
    EXPECT_FLOAT_EQ(ones[0], 256.0f);
    for (int k = 1; k < 16; ++k) {
        EXPECT_NEAR(ones[k], 0.0f, 1e-9f) << k;
    }
    std::vector<float> zeros(32, 0.0f);
    ASSERT_EQ(PowerSpectrum(zeros.data(), 32), 0);
    for (float v : zeros) {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST(FftCore, SineOnExactBinGivesItsAmplitude)
{
    const int n = 1024;
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) {
        x[i] = static_cast<float>(0.75 * std::sin(2.0 * std::numbers::pi * 37 * i / n));
    }
    ASSERT_EQ(PowerSpectrum(x.data(), n), 0);
    // A real sine splits evenly between its bin and the mirrored one. Amplitude 0.75 gives each a
    // magnitude of 0.75 * 1024 / 2 = 384, and 2 * 384 / 1024 brings back 0.75.
    EXPECT_NEAR(2.0 * std::sqrt(x[37]) / n, 0.75, 1e-6);
    EXPECT_NEAR(2.0 * std::sqrt(x[n - 37]) / n, 0.75, 1e-6);  // the mirrored bin is kept too
}

// Only bins with a mirror image are doubled: the constant part and the highest frequency
// read their own level beside a sine.
TEST(FftCore, AmplitudesOfEveryKindOfBin)
{
    const int n = 1024;
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) {
        // The alternating term is the highest frequency, bin 512. The magnitudes are 256 for the
        // constant, 384 for the sine and 512 for the alternation, so only the sine needs the
        // factor of two.
        x[i] = static_cast<float>(0.25 + 0.75 * std::sin(2.0 * std::numbers::pi * 37 * i / n) + (i % 2 ? -0.5 : 0.5));
    }
    ASSERT_EQ(PowerSpectrum(x.data(), n), 0);
    // PowerToAmplitude works in place, so the powers are kept to check that BinAmplitude gives
    // exactly the same value for a single bin.
    const std::vector<float> power = x;
    PowerToAmplitude(x.data(), n);
    const std::pair<int, double> levels[] = {{0, 0.25}, {37, 0.75}, {n - 37, 0.75}, {n / 2, 0.5}};
    for (auto [bin, level] : levels) {
        EXPECT_NEAR(x[bin], level, 1e-5) << bin;
        EXPECT_EQ(BinAmplitude(power[bin], bin, n), x[bin]) << bin;
    }
}

TEST(FftCore, WindowTablesArePinned)
{
    struct Case {
        int window;
        int n;
        std::vector<float> expected;
    };
    // Short lengths show how each window treats its ends. A triangle of 5 points reaches 1 in the
    // middle, one of 4 stops at 0.75 in its two middle points; Hanning does not start at zero,
    // whereas Blackman does.
    const std::vector<Case> cases = {
        {FFT_WINDOW_TRIANGLE, 4, {0.25f, 0.75f, 0.75f, 0.25f}},
        {FFT_WINDOW_TRIANGLE, 5, {1.0f / 3, 2.0f / 3, 1.0f, 2.0f / 3, 1.0f / 3}},
        {FFT_WINDOW_TRIANGLE, 1, {1.0f}},
        {FFT_WINDOW_HANNING, 1, {1.0f}},
        {FFT_WINDOW_HANNING, 3, {0.5f, 1.0f, 0.5f}},
        {FFT_WINDOW_HAMMING, 3, {0.08f, 1.0f, 0.08f}},
        {FFT_WINDOW_BLACKMAN, 2, {0.0f, 0.0f}},
        {FFT_WINDOW_BLACKMAN, 3, {0.0f, 1.0f, 0.0f}},
        {FFT_WINDOW_BLACKMAN_HARRIS, 2, {0.00006f, 1.0f}},
        {FFT_WINDOW_FLAT_TOP, 3, {-0.000421051f, 1.000000003f, -0.000421051f}},
        // Gaussian, even n: 1 at n/2, index 0 one step further out than index n-1.
        {FFT_WINDOW_GAUSSIAN, 4, {static_cast<float>(std::exp(-0.5 * (10.0 / 3) * (10.0 / 3))),
                                  static_cast<float>(std::exp(-0.5 * (5.0 / 3) * (5.0 / 3))), 1.0f,
                                  static_cast<float>(std::exp(-0.5 * (5.0 / 3) * (5.0 / 3)))}},
        {FFT_WINDOW_RECTANGLE, 3, {1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        // The fill value -9 lies far outside every table, so an entry that was not written fails
        // the comparison.
        std::vector<float> w(c.n, -9.0f);
        ASSERT_EQ(MakeWindow(c.window, w.data(), c.n), 0) << c.window;
        for (int i = 0; i < c.n; ++i) {
            EXPECT_NEAR(w[i], c.expected[i], 1e-6f) << "window " << c.window << " n " << c.n << " i " << i;
        }
    }
    // Windows that need two points refuse one and write nothing.
    for (int window : {FFT_WINDOW_BLACKMAN, FFT_WINDOW_FLAT_TOP, FFT_WINDOW_GAUSSIAN, FFT_WINDOW_HAMMING}) {
        float w = -9.0f;
        EXPECT_EQ(MakeWindow(window, &w, 1), -1);
        EXPECT_EQ(w, -9.0f);
    }
    EXPECT_EQ(MakeWindow(FFT_WINDOW_HANNING, nullptr, 4), -1);
}

TEST(FftCore, ApplyWindowWithoutWindowMultipliesByOne)
{
    for (int window : {0, 8, -1}) {
        std::vector<float> x = {1.5f, -2.0f, 3.25f, 4.0f};
        ApplyWindow(4, x.data(), window);
        // Exact comparison is right here, since multiplying by 1 changes no float.
        EXPECT_EQ(x, (std::vector<float>{1.5f, -2.0f, 3.25f, 4.0f}));
    }
    // A single sample with a window that needs two: left as it is.
    float one = 2.5f;
    ApplyWindow(1, &one, FFT_WINDOW_BLACKMAN);
    EXPECT_EQ(one, 2.5f);
    std::vector<float> x = {2.0f, 2.0f, 2.0f};
    ApplyWindow(3, x.data(), FFT_WINDOW_HAMMING);
    // The outer Hamming coefficient is 0.08, so 2 becomes 0.16, while the middle sample keeps its
    // value.
    EXPECT_NEAR(x[0], 0.16f, 1e-6f);
    EXPECT_NEAR(x[1], 2.0f, 1e-6f);
}

// The cache must give what computing the window each time gives, bit for bit, while kinds
// and lengths change from call to call (a table of another kind or length would show).
TEST(FftCore, CachedWindowsEqualTheWindowComputedEachTime)
{
    const int kinds[] = {FFT_WINDOW_HANNING, FFT_WINDOW_BLACKMAN, FFT_WINDOW_RECTANGLE, FFT_WINDOW_BLACKMAN_HARRIS,
                         FFT_WINDOW_FLAT_TOP, FFT_WINDOW_GAUSSIAN, FFT_WINDOW_HAMMING, FFT_WINDOW_TRIANGLE, 9, -1};
    // Going back to 2 and 1 after 1024 would expose a cache that kept using the longer table.
    const int lengths[] = {1, 2, 3, 5, 1024, 2, 1};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-4.0f, 4.0f);
    FftWindowCache cache;
    for (int round = 0; round < 2; ++round) {  // the second round reuses kept tables
        for (int window : kinds) {
            for (int n : lengths) {
                std::vector<float> x(static_cast<std::size_t>(n));
                for (float& v : x) {
                    v = dist(rng);
                }
                std::vector<float> expected = x;
                ApplyWindow(n, expected.data(), window);
                cache.Apply(n, x.data(), window);
                for (int i = 0; i < n; ++i) {
                    // Comparing bits is stricter than ==, which treats 0 and -0 as equal.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(x[i]), std::bit_cast<std::uint32_t>(expected[i]))
                        << "window " << window << " n " << n << " i " << i;
                }
            }
        }
    }
    // The same table while the kind and length stay; none for a factor of 1.
    const float* hanning = cache.Coefficients(FFT_WINDOW_HANNING, 64);
    ASSERT_NE(hanning, nullptr);
    // An equal pointer shows that the second request reused the table instead of placing a new one
    // elsewhere.
    EXPECT_EQ(cache.Coefficients(FFT_WINDOW_HANNING, 64), hanning);
    std::vector<float> direct(64);
    ASSERT_EQ(MakeWindow(FFT_WINDOW_HANNING, direct.data(), 64), 0);
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), hanning));
    EXPECT_EQ(cache.Coefficients(FFT_WINDOW_RECTANGLE, 64), nullptr);
    // Hamming needs two points, so for one there is no table, just as MakeWindow refuses that
    // length.
    EXPECT_EQ(cache.Coefficients(FFT_WINDOW_HAMMING, 1), nullptr);
    EXPECT_EQ(cache.Coefficients(FFT_WINDOW_HANNING, 0), nullptr);
    cache.Apply(4, nullptr, FFT_WINDOW_HANNING);  // nothing to window: no effect
}

TEST(FftCore, UnitConversions)
{
    struct Case {
        int unit;
        float value;
        float impedance;
        float reference;
        float expected;
    };
    // In the dBm case 1 V across 50 ohms is 0.02 W, or 20 mW, and 10 * log10(20) is 13.0103. In
    // the case with its own reference, 2 / 0.2 is a ratio of 10, hence 20 dB.
    const Case cases[] = {
        {SPECTRUM_UNIT_DBV, 1.0f, 600.0f, 774.6f, 0.0f},
        {SPECTRUM_UNIT_DBV, 0.1f, 600.0f, 774.6f, -20.0f},
        {SPECTRUM_UNIT_DBU, 0.7746f, 600.0f, 774.6f, 0.0f},
        {SPECTRUM_UNIT_DBM, 1.0f, 50.0f, 774.6f, 13.0103f},
        {SPECTRUM_UNIT_DB_REF, 2.0f, 600.0f, 0.2f, 20.0f},
        {7, 0.5f, 600.0f, 774.6f, 0.5f},  // no unit: linear
    };
    for (const Case& c : cases) {
        float v = c.value;
        ConvertSpectrumUnit(c.unit, 1, &v, c.impedance, c.reference);
        EXPECT_NEAR(v, c.expected, 1e-4f) << "unit " << c.unit;
    }
    for (int unit = 0; unit <= 3; ++unit) {
        // Zero, negative numbers and NaN have no usable logarithm, so they must come through
        // unchanged.
        std::vector<float> v = {0.0f, -1.0f, NAN};
        ConvertSpectrumUnit(unit, 3, v.data(), 600.0f, 774.6f);
        EXPECT_EQ(v[0], 0.0f);
        EXPECT_EQ(v[1], -1.0f);
        EXPECT_TRUE(std::isnan(v[2]));
    }
}

TEST(FftCore, WindowedPowerSpectrumMatchesDoubleDftForEveryWindow)
{
    for (int window = 0; window < kFftWindowCount; ++window) {
        for (int n : {2, 16, 32, 64, 4096}) {
            // The seed depends on window and length, so each combination has its own repeatable
            // data.
            std::mt19937 rng(static_cast<unsigned>(window * 100 + n));
            std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
            std::vector<float> x(n);
            for (float& v : x) {
                v = dist(rng);
            }
            // The window is applied before the reference is computed, so both sides see the same
            // samples and only the transform is judged, not the window table.
            ApplyWindow(n, x.data(), window);
            std::vector<ComplexSample> input(n);
            for (int i = 0; i < n; ++i) {
                // The samples have to be copied before PowerSpectrum replaces them with powers.
                input[i].real = x[i];
            }
            const auto reference = ReferenceDft(input);
            ASSERT_EQ(PowerSpectrum(x.data(), n), 0);
            double energy = 0.0;
            for (const auto& r : reference) {
                energy += std::norm(r);
            }
            const double scale = energy / n;  // mean power
            for (int k = 0; k < n; ++k) {
                // The tolerance has a part from the mean power and a part from the bin itself.
                // Without the first, a bin whose true power is nearly 0 would be allowed almost no
                // rounding error.
                EXPECT_NEAR(x[k], std::norm(reference[k]), scale * 1e-5 + std::norm(reference[k]) * 1e-5)
                    << "window " << window << " n " << n << " bin " << k;
            }
        }
    }
}
