#pragma once
// The passes of the time-domain measurements over a frame's samples. Each is built for two
// instruction sets, chosen at run time; both give the same results to the bit, since they add
// in the same order (four running double sums, lane k taking samples 4j + k, as a plain loop
// with four partial sums does).
#include <cstdint>

namespace Tessaryn {

enum class MeasureKernel { Portable, Avx2 };

// Whether the kernel runs on this processor (the portable one always does).
bool MeasureKernelRuns(MeasureKernel kernel);
// The fastest kernel that runs here.
MeasureKernel BestMeasureKernel();

// Samples per stretch of the block extremes.
inline constexpr int kExtremesBlock = 64;
inline constexpr int ExtremesBlocks(int count) { return count <= 0 ? 0 : (count + kExtremesBlock - 1) / kExtremesBlock; }

// The largest and smallest sample of every stretch of kExtremesBlock samples (the last one may
// be shorter) into maxima[b] and minima[b], ExtremesBlocks(count) of each. NaN samples change
// nothing: a stretch of NaN alone has maximum -inf and minimum +inf.
void BlockExtremes(const float* v, int count, float* maxima, float* minima, MeasureKernel kernel);

// Sums over a frame, in double.
struct FrameSums {
    double sum = 0.0;      // of (v[i] - offset)
    double squares = 0.0;  // of (v[i] - offset)^2
    // Of v[i] + v[i+1] over the neighbour pairs with both samples <= 0 (negative) or both
    // >= 0 (positive); pair k in running sum k % 2, the two added at the end.
    double negativePairs = 0.0;
    double positivePairs = 0.0;
};
// BlockExtremes and SumAndSquares(v, count, 0) in one pass.
FrameSums ExtremesAndSums(const float* v, int count, float* maxima, float* minima, MeasureKernel kernel);
// Sum and squares of (v[i] - offset); the pair sums stay 0.
FrameSums SumAndSquares(const float* v, int count, double offset, MeasureKernel kernel);
// Sum and squares of the samples and the pair sums, in one pass.
FrameSums SumsAndPairs(const float* v, int count, MeasureKernel kernel);

} // namespace Tessaryn
