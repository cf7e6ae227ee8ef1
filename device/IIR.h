#pragma once
// Butterworth low-pass filter of the channel records: an analogue prototype mapped by the
// bilinear transform, run in direct form over double-precision samples. Holds no state.

namespace Tessaryn {

struct FilterDesignParams {
    int order = 2;            // 1 to 10
    int type = 0;             // 0 low-pass, 1 high-pass, 2 and 3 band types
    float cutoff = 0.0f;      // fc in Hz
    float bandCosine = 0.0f;  // c, read by the band types only
    float sampleRate = 0.0f;  // fs in Hz
};

class CIIR {
public:
    static constexpr int kMaxOrder = 10;
    // At or above this fraction of the sampling rate the low-pass passes the record unfiltered.
    static constexpr double kPassThroughFraction = 0.45;

    virtual ~CIIR() = default;

    // p[0..n]: the denominator of the Butterworth prototype with cut-off d, lowest power first.
    // False (p untouched) for an order outside 1..10.
    bool DesignPrototype(const FilterDesignParams& params, double* p) const;
    // Coefficients of (x + 1)^k, or (x - 1)^k when `negative`, lowest power first; k <= 20.
    void BinomialCoefficients(int k, bool negative, long long* out) const;
    // P := P * Q; P holds m coefficients and has room for m + q - 1.
    void PolyMultiply(long long* p, int m, const long long* q, int q_count) const;
    // b[0..n], a[0..n] of the digital filter, a[0] = 1. False for an order outside 1..10.
    bool BilinearTransform(const FilterDesignParams& params, const double* p, double* b, double* a) const;
    // Direct form with zero initial state. False (y untouched) when the order exceeds 10.
    bool Filter(double* y, const double* b, const double* a, const double* x, int count, int order,
                int coefficientCount) const;

    // The low-pass of one channel record, as the acquisition stage runs it: order 2 with the
    // -3 dB point at `cutoff`, run from the end of the record towards its start. The record is
    // left unfiltered when the cut-off is not below 0.45 of the sampling rate, or when either
    // value is not a positive number. Returns true when the record was filtered.
    static bool LowPassRecord(float* samples, int count, double cutoff, double sampleRate);
};

} // namespace Tessaryn
