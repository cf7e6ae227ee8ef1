/*
 * Shrinks sample records to display size, thins points that share a pixel column, and applies
 * float arithmetic element by element. ReduceSliceForDisplay and ReduceRecordForDisplay choose
 * between a plain copy, DecimateFloats and PeakDetectFloats by length and time base, so that short
 * spikes in long records stay visible. PeakDetectFloats gets its bucket extremes from FloatMinMax,
 * which runs one scan template in a four-lane or eight-lane build. The two reductions return a new
 * buffer; the other functions write into the caller's arrays.
 */
#include "core/DisplayReduction.h"

#include "core/NumericConversions.h"
#include "core/ProcessorFeatures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Tessaryn {

void DecimateFloats(float* dst, const float* src, int count, int n)
{
    if (!dst || !src || count <= 0 || n <= 0) {
        return;
    }
    // Capping n at count keeps the step at 1 or more, so no sample is taken twice. With count 10
    // and n 4 the step is 2.5 and the indices are 0, 2, 5 and 7.
    n = std::min(n, count);
    const double step = static_cast<double>(count) / n;
    for (int i = 0; i < n; ++i) {
        const int64_t k = static_cast<int64_t>(i * step);
        if (k < count) {
            dst[i] = src[k];
        }
    }
}

void PeakDetectFloats(int n, float* dst, const float* src, int count)
{
    if (!dst || !src || count <= 0 || n <= 0) {
        return;
    }
    n = std::min(n, count);
    // Maximum and minimum go in pairs, so an odd n leaves one place for the last sample. With
    // count 10 and n 5, m is 4 and the bucket 5: samples 0-4 and 5-9 give two pairs and src[9]
    // fills dst[4]. With n 1 no bucket is scanned.
    const int m = (n % 2 == 0) ? n : n - 1;
    // Buckets in double: a float bucket drifts past the end of long records.
    const double bucket = m > 0 ? 2.0 * count / m : 0.0;
    const int64_t len = static_cast<int64_t>(bucket);
    int i = 0;
    while (i < m) {
        int64_t start = static_cast<int64_t>((i / 2) * bucket);
        if (start >= count) {
            break;
        }
        const int take = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(len, count - start)));
        float hi = src[start];
        float lo = src[start];
        FloatMinMax(take, src + start, hi, lo);
        dst[i++] = hi;
        if (i >= n) {
            break;
        }
        dst[i++] = lo;
        if (i >= n) {
            break;
        }
    }
    if (n % 2 == 1) {
        dst[std::min(i, n - 1)] = src[count - 1];
    }
}

std::unique_ptr<float[]> ReduceSliceForDisplay(int& count, int timeBaseIndex, const float* src, int total,
                                               int& shown)
{
    if (total <= 0 || count <= 0 || !src) {
        return nullptr;
    }
    if (timeBaseIndex < kFirstSlowTimeBase) {
        const int b = std::min(total, count);
        const int n = std::min(b, kDisplayPoints);
        count = n;
        auto out = std::make_unique<float[]>(n);
        if (b > kDisplayPoints) {
            PeakDetectFloats(n, out.get(), src, b);
        } else {
            std::memcpy(out.get(), src, sizeof(float) * n);
        }
        shown = n;
        return out;
    }
    // At slow time bases the slice gets its share of a full screen: 2000 samples of a record of
    // 8000 become 512 points. Seven samples of 16000 come to less than one point, which the next
    // check answers with null.
    const int n = TruncateSaturate<int>(static_cast<double>(count) / total * static_cast<double>(kDisplayPoints));
    if (n <= 0) {
        count = 0;
        shown = 0;
        return nullptr;
    }
    auto out = std::make_unique<float[]>(n);
    if (total < kPeakDetectThreshold) {
        DecimateFloats(out.get(), src, count, n);
        // The share can exceed the samples there are: 500 of 1000 ask for 1024 points, but
        // DecimateFloats writes 500, so count has to follow it.
        count = std::min(count, n);
        shown = std::min(count, kDisplayPoints);
    } else {
        PeakDetectFloats(n, out.get(), src, count);
        count = n;
        // This is the full screen even when fewer points were written; count tells how many hold
        // samples.
        shown = kDisplayPoints;
    }
    return out;
}

std::unique_ptr<float[]> ReduceRecordForDisplay(int& shown, int& count, const float* src, int total)
{
    if (total < count || count < 0 || !src) {
        return nullptr;
    }
    auto out = std::make_unique<float[]>(kDisplayPoints); // value-initialised: zero-filled
    shown = kDisplayPoints;
    if (total <= kDisplayPoints) {
        // A short record keeps its own length: with total 1000 and count 400, shown is 1000 and
        // values 400-999 are the zeros of the new buffer.
        shown = total;
        std::memcpy(out.get(), src, sizeof(float) * count);
        return out;
    }
    const int n = std::min(kDisplayPoints, TruncateSaturate<int>(static_cast<double>(count) / total * 2048.0));
    if (total < kPeakDetectThreshold) {
        DecimateFloats(out.get(), src, count, n);
        count = std::min(count, n);
    } else {
        PeakDetectFloats(n, out.get(), src, count);
        count = n;
    }
    return out;
}

namespace {

// The extremes of p[i, n) and seed, seed not a number. Packed lanes (GCC vector extension) of
// Width floats, two of them at a time: `x > m ? x : m` keeps m when x is NaN, so NaN samples
// change nothing, and it compiles to packed max/min instructions. A value equal to the one
// kept never replaces it, so the lanes give what a plain scan gives.
typedef float FourLanes __attribute__((vector_size(16)));
typedef float EightLanes __attribute__((vector_size(32)));

// Inlining is forced so that the body is compiled with the instruction set of the function calling
// it; as a separate function it would not get that function's AVX2 target.
template <typename Lanes>
inline __attribute__((always_inline)) void PackedMinMax(int i, int n, const float* p, float seed, float& maximum,
                                                        float& minimum)
{
    constexpr int Width = sizeof(Lanes) / sizeof(float);
    Lanes hi0;
    for (int k = 0; k < Width; ++k) {
        hi0[k] = seed;
    }
    Lanes lo0 = hi0, hi1 = hi0, lo1 = hi0;
    // Leaves fewer than 2 * Width samples to the scalar loop below. With four lanes, i 1 and n 20,
    // two passes cover samples 1-16 and that loop takes 17-19.
    for (; i + 2 * Width <= n; i += 2 * Width) {
        Lanes x0, x1;
        std::memcpy(&x0, p + i, sizeof x0);
        std::memcpy(&x1, p + i + Width, sizeof x1);
        hi0 = x0 > hi0 ? x0 : hi0;
        lo0 = x0 < lo0 ? x0 : lo0;
        hi1 = x1 > hi1 ? x1 : hi1;
        lo1 = x1 < lo1 ? x1 : lo1;
    }
    float hi = seed, lo = seed;
    for (int k = 0; k < Width; ++k) {
        hi = hi0[k] > hi ? hi0[k] : hi;
        hi = hi1[k] > hi ? hi1[k] : hi;
        lo = lo0[k] < lo ? lo0[k] : lo;
        lo = lo1[k] < lo ? lo1[k] : lo;
    }
    for (; i < n; ++i) {
        hi = p[i] > hi ? p[i] : hi;
        lo = p[i] < lo ? p[i] : lo;
    }
    maximum = hi;
    minimum = lo;
}

// The two builds: four lanes for any x86-64 processor, eight where it has AVX2.
void MinMaxPortable(int i, int n, const float* p, float seed, float& maximum, float& minimum)
{
    PackedMinMax<FourLanes>(i, n, p, seed, maximum, minimum);
}

#if TESSARYN_X86_KERNELS
// The attribute allows AVX2 instructions in this function alone, so call it only after
// ProcessorHasAvx2 has said yes; a processor without them would fault.
__attribute__((target("avx2"))) void MinMaxAvx2(int i, int n, const float* p, float seed, float& maximum,
                                               float& minimum)
{
    PackedMinMax<EightLanes>(i, n, p, seed, maximum, minimum);
}

#endif

} // namespace

void FloatMinMax(int n, const float* p, float& maximum, float& minimum)
{
    if (!p || n <= 0) {
        return;
    }
    // Seed from the first sample that is a number, so a leading NaN does not hide the extremes.
    int i = 0;
    while (i < n && std::isnan(p[i])) {
        ++i;
    }
    if (i == n) {
        maximum = minimum = p[0];
        return;
    }
#if TESSARYN_X86_KERNELS
    if (ProcessorHasAvx2()) {
        // The seed already stands for sample i, so the scan starts one later; when no samples
        // follow, both outputs are the seed.
        MinMaxAvx2(i + 1, n, p, p[i], maximum, minimum);
        return;
    }
#endif
    MinMaxPortable(i + 1, n, p, p[i], maximum, minimum);
}

// Works in place because a run never yields more points than it had, so write never passes read.
// Three points in column 7 and six in column 8 give 3 + 4 = 7.
void CompressPixelColumns(FloatPoint* points, int count, int& newCount)
{
    newCount = 0;
    if (!points || count <= 0) {
        return;
    }
    int write = 0;
    int read = 0;
    while (read < count) {
        const int column = TruncateSaturate<int>(points[read].x);
        const int first = read;
        FloatPoint hi = points[read];
        FloatPoint lo = points[read];
        int end = read + 1;
        while (end < count && TruncateSaturate<int>(points[end].x) == column) {
            if (points[end].y > hi.y) hi = points[end];
            if (points[end].y < lo.y) lo = points[end];
            ++end;
        }
        const int run = end - first;
        if (run <= 4) {
            // Source and destination can overlap once an earlier run has shrunk, hence memmove.
            // These points keep their exact x, while a compressed run takes the whole column
            // number.
            std::memmove(points + write, points + first, sizeof(FloatPoint) * run);
            write += run;
        } else {
            const float c = static_cast<float>(column);
            const float firstY = points[first].y;
            const float lastY = points[end - 1].y;
            points[write++] = {c, firstY};
            points[write++] = {c, hi.y};
            points[write++] = {c, lo.y};
            points[write++] = {c, lastY};
        }
        read = end;
    }
    newCount = write;
}

namespace {

template <typename Op>
void Unary(int n, float* dst, const float* src, Op op)
{
    if (!dst || !src || n <= 0) {
        return;
    }
    // An element is read before its place is written, so dst may be the same array as src.
    for (int i = 0; i < n; ++i) {
        dst[i] = op(src[i]);
    }
}

template <typename Op>
void Binary(int n, const float* a, const float* b, float* dst, Op op)
{
    if (!dst || !a || !b || n <= 0) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        dst[i] = op(a[i], b[i]);
    }
}

} // namespace

void ArrayNegate(int n, float* dst, const float* src) { Unary(n, dst, src, [](float v) { return -v; }); }
void ArrayAbs(int n, float* dst, const float* src) { Unary(n, dst, src, [](float v) { return std::fabs(v); }); }
void ArraySin(int n, const float* src, float* dst)
{
    Unary(n, dst, src, [](float v) { return static_cast<float>(std::sin(static_cast<double>(v))); });
}
void ArrayCos(int n, const float* src, float* dst)
{
    Unary(n, dst, src, [](float v) { return static_cast<float>(std::cos(static_cast<double>(v))); });
}
void ArrayTan(int n, const float* src, float* dst)
{
    Unary(n, dst, src, [](float v) { return static_cast<float>(std::tan(static_cast<double>(v))); });
}
void ArraySqrt(int n, const float* src, float* dst)
{
    Unary(n, dst, src, [](float v) { return v >= 0 ? std::sqrt(v) : 0.0f; });
}
void ArrayAdd(const float* a, const float* b, float* dst, int n)
{
    Binary(n, a, b, dst, [](float x, float y) { return x + y; });
}
void ArraySubtract(const float* a, const float* b, float* dst, int n)
{
    Binary(n, a, b, dst, [](float x, float y) { return x - y; });
}
void ArrayMultiply(const float* a, const float* b, float* dst, int n)
{
    Binary(n, a, b, dst, [](float x, float y) { return x * y; });
}
void ArrayDivide(int n, const float* b, float* dst, const float* a)
{
    // The parameters come in the order b, dst, a, but a stays the dividend. Negative zero compares
    // equal to 0 and so also gives 0.
    Binary(n, a, b, dst, [](float x, float y) { return y == 0.0f ? 0.0f : x / y; });
}
void ArrayPower(int n, float* dst, const float* b, const float* a)
{
    Binary(n, a, b, dst, [](float x, float y) {
        const float r = static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
        // Overflow and undefined powers share this replacement: 10 to the 39 and -1 to the 0.5
        // both give the largest finite float, with a positive sign.
        return std::isfinite(r) ? r : 3.4028235e38f;
    });
}

} // namespace Tessaryn
