#pragma once
// The numeric core of the spectrum analysis: window functions, the in-place radix-2
// transform, the power spectrum built on it, and the conversion of amplitudes into the
// logarithmic units. Free functions without shared mutable state; they work in place on
// caller-owned float arrays. A window cache keeps a caller's window tables between frames.
#include <cstdint>
#include <map>
#include <vector>

namespace Tessaryn {

// Window index of FftSettings (0-7); any index outside 1-7 is the rectangle.
using FftWindowType = int;
inline constexpr FftWindowType FFT_WINDOW_RECTANGLE = 0;
inline constexpr FftWindowType FFT_WINDOW_BLACKMAN = 1;
inline constexpr FftWindowType FFT_WINDOW_BLACKMAN_HARRIS = 2;
inline constexpr FftWindowType FFT_WINDOW_FLAT_TOP = 3;
inline constexpr FftWindowType FFT_WINDOW_GAUSSIAN = 4;
inline constexpr FftWindowType FFT_WINDOW_HAMMING = 5;
inline constexpr FftWindowType FFT_WINDOW_HANNING = 6;
inline constexpr FftWindowType FFT_WINDOW_TRIANGLE = 7;
inline constexpr int kFftWindowCount = 8;
// The number of the text that names a window, wherever it is named (the options list, the
// readout): the texts 2212-2219 stand in the order of the indices above. 0 outside 0-7.
constexpr int FftWindowTextKey(int window)
{
    return window >= 0 && window < kFftWindowCount ? 2212 + window : 0;
}

// Vertical unit index of FftSettings (0-3); any other value leaves amplitudes linear.
using SpectrumUnit = int;
inline constexpr SpectrumUnit SPECTRUM_UNIT_DBV = 0;
inline constexpr SpectrumUnit SPECTRUM_UNIT_DBU = 1;
inline constexpr SpectrumUnit SPECTRUM_UNIT_DBM = 2;
inline constexpr SpectrumUnit SPECTRUM_UNIT_DB_REF = 3;

// The transform's work record.
struct ComplexSample {
    float real = 0.0f;
    float imag = 0.0f;
};
static_assert(sizeof(ComplexSample) == 8);

// Transform lengths: powers of two from 2 to 2^24. The FFT settings hold half the length
// ("bins"): a power of two from 64 to 2^22.
inline constexpr int kMinFftLength = 2;
inline constexpr int kMaxFftLength = 1 << 24;
inline constexpr int kMinFftBins = 64;
inline constexpr int kMaxFftBins = 1 << 22;
inline constexpr int kDefaultFftBins = 128;

// floor(log2(value)) for value >= 1, exactly (no floating point); -1 for 0.
constexpr int IntegerLog2(std::uint32_t value)
{
    int log = -1;
    while (value != 0) {
        value >>= 1;
        ++log;
    }
    return log;
}
constexpr bool IsPowerOfTwo(std::int64_t value) { return value > 0 && (value & (value - 1)) == 0; }
// True for a length the transform accepts.
constexpr bool IsValidFftLength(std::int64_t count)
{
    return IsPowerOfTwo(count) && count >= kMinFftLength && count <= kMaxFftLength;
}
// True for a bins value (half the transform length) that settings may hold.
constexpr bool IsValidFftBins(std::int64_t bins)
{
    return IsPowerOfTwo(bins) && bins >= kMinFftBins && bins <= kMaxFftBins;
}
// A bins value read from settings or a file: itself when valid, else the default 128.
constexpr int SanitizeFftBins(std::int64_t bins)
{
    return IsValidFftBins(bins) ? static_cast<int>(bins) : kDefaultFftBins;
}

// Fills coefficients[0..count-1] with the window of that index. 0, or -1 (nothing written)
// when the array is null or the count is below the window's minimum.
int MakeWindow(int window, float* coefficients, int count);
// How many bins on each side of a line on a bin the window's main lobe puts a share of the
// line's power into that counts (0 for the rectangle and any unknown index).
int WindowLobeHalfWidth(int window);
// Multiplies the samples in place by the window; a count below the window's minimum
// (possible only for a single sample) multiplies by 1.
void ApplyWindow(int count, float* samples, int window);

// The window coefficients of one kind, kept per length, for a caller that windows frame after
// frame: ApplyWindow's result without computing the window again. Tables of the last kind
// used are kept (lengths are powers of two in practice, so they take at most twice the
// largest one); a change of kind drops them. Not shared between threads: one per user.
class FftWindowCache {
public:
    // The same as ApplyWindow(count, samples, window).
    void Apply(int count, float* samples, int window);
    // The coefficients for the kind and length, or nullptr where the window is a factor of 1
    // (the rectangle, an unknown kind, a count below the window's minimum).
    const float* Coefficients(int window, int count);
    // The window's coherent gain, the mean of its coefficients (1 where it is a factor of 1):
    // the share of a sine's amplitude that a windowed spectrum shows at the sine's bin.
    double CoherentGain(int window, int count);
    // The window's noise factor: the mean square of its coefficients over the square of their
    // mean (1 where it is a factor of 1). Once the coherent gain is taken out, the bins of a
    // windowed spectrum sum to the signal's power times this factor.
    double NoiseFactor(int window, int count);

private:
    struct Table {
        std::vector<float> coefficients;
        double gain = 1.0;
        double meanSquare = 1.0;
    };
    const Table* Find(int window, int count);

    int window_ = -1;
    std::map<int, Table> tables_;  // by length
};
// Forward transform X[k] = sum x[n] e^(-2 pi i k n / N) in place, unscaled. 0, or -1 (data
// untouched) when the data is null or the count is not a valid length.
int RadixTwoFft(int count, ComplexSample* data);
// Replaces count real samples by the squared magnitudes of their transform (all count bins).
// 0, or -1 (samples untouched) for a null array or an invalid length.
int PowerSpectrum(float* samples, int count);
// The one-sided amplitude of bin k of an n-point power spectrum: 2 sqrt(P) / n for a bin that
// has a mirror image, sqrt(P) / n for bin 0 (the constant part) and bin n / 2 (the highest
// frequency), which have none. A constant c reads c and a sine of amplitude V on its bin V.
float BinAmplitude(float power, int bin, int n);
// BinAmplitude of every bin of values[0..n-1], in place.
void PowerToAmplitude(float* values, int n);
// Converts linear amplitudes in place into the unit; values <= 0 and NaN stay as they are.
void ConvertSpectrumUnit(int unit, int count, float* values, float impedance, float reference);

} // namespace Tessaryn
