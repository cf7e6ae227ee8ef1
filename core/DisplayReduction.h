#pragma once
// Reduction of sample records to display points, and the element-wise float operations of
// the built-in math channels.
#include <memory>

#include "core/TimeBaseTables.h" // kFirstSlowTimeBase

namespace Tessaryn {

// Points of a whole screen of trace.
constexpr int kDisplayPoints = 2048;
// Records of this many samples or more are peak-detected by the slow and whole-record reductions.
constexpr int kPeakDetectThreshold = 16000;

struct FloatPoint {
    float x;
    float y;
};

// Takes n evenly spaced samples (index trunc(i * count / n)).
void DecimateFloats(float* dst, const float* src, int count, int n);
// Fills n values: (maximum, minimum) per bucket of about 2*count/n samples, and for odd n the
// last sample. Never reads outside src[0, count).
void PeakDetectFloats(int n, float* dst, const float* src, int count);
// Reduces the visible slice (count samples of a record of `total`) for display; updates count
// and shown. Null when there is nothing to show.
std::unique_ptr<float[]> ReduceSliceForDisplay(int& count, int timeBaseIndex, const float* src, int total,
                                               int& shown);
// Reduces a whole reference record into 2048 points (zero-filled beyond what is written).
// Null when count exceeds total.
std::unique_ptr<float[]> ReduceRecordForDisplay(int& shown, int& count, const float* src, int total);
// Extremes of p[0, n); samples that are not numbers are ignored. Outputs untouched for no data;
// NaN for both when every sample is NaN.
void FloatMinMax(int n, const float* p, float& maximum, float& minimum);
// In place: a run of 5 or more points in one pixel column becomes first, max, min, last.
void CompressPixelColumns(FloatPoint* points, int count, int& newCount);

// Element-wise operations; each does nothing when an array is null or n is not positive.
void ArrayNegate(int n, float* dst, const float* src);
void ArrayAbs(int n, float* dst, const float* src);
void ArraySin(int n, const float* src, float* dst);
void ArrayCos(int n, const float* src, float* dst);
void ArrayTan(int n, const float* src, float* dst);
void ArrayAdd(const float* a, const float* b, float* dst, int n);
void ArraySubtract(const float* a, const float* b, float* dst, int n);
void ArrayMultiply(const float* a, const float* b, float* dst, int n);
// a / b, and 0 where b is 0.
void ArrayDivide(int n, const float* b, float* dst, const float* a);
// a to the power b; a result that is not finite as a float becomes 3.4028235e38.
void ArrayPower(int n, float* dst, const float* b, const float* a);
// Square root, and 0 for a negative sample.
void ArraySqrt(int n, const float* src, float* dst);

} // namespace Tessaryn
