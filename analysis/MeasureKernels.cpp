#include "analysis/MeasureKernels.h"

#include "core/ProcessorFeatures.h"

#include <cstring>
#include <limits>

namespace Tessaryn {

namespace {

// GCC vector types: the portable build makes two SSE2 operations of each eight-float or
// four-double one, the AVX2 build one. Neither may fuse a multiply with an add (FMA is not
// enabled), so both round alike.
typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef double D4 __attribute__((vector_size(32)));

constexpr float kInf = std::numeric_limits<float>::infinity();

template <typename V>
[[gnu::always_inline]] inline V Load(const float* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline D4 Wide(const float* p) { return __builtin_convertvector(Load<F4>(p), D4); }

// `x > m ? x : m` keeps m for a NaN x; the lanes of m are never NaN, so the order in which
// they are folded does not matter.
template <typename V>
[[gnu::always_inline]] inline float FoldMax(V m)
{
    float r = m[0];
    for (unsigned k = 1; k < sizeof(V) / sizeof(float); ++k) {
        r = m[k] > r ? m[k] : r;
    }
    return r;
}

template <typename V>
[[gnu::always_inline]] inline float FoldMin(V m)
{
    float r = m[0];
    for (unsigned k = 1; k < sizeof(V) / sizeof(float); ++k) {
        r = m[k] < r ? m[k] : r;
    }
    return r;
}

// The sums of BlockExtremesBody: none, or sum and squares of the samples added stretch by
// stretch in the lanes of the running sums (see FinishSums). Plain doubles: four running sums
// keep pace with a vector of four, whose additions wait on each other just the same.
struct NoStretchSums {
    [[gnu::always_inline]] void Add(const float*) {}
};

struct PlainStretchSums {
    double sl[4] = {};
    double ql[4] = {};
    [[gnu::always_inline]] void Add(const float* p)
    {
        for (int g = 0; g < kExtremesBlock; g += 4) {
            for (int k = 0; k < 4; ++k) {
                const double x = p[g + k];
                sl[k] += x;
                ql[k] += x * x;
            }
        }
    }
};

// V is the widest float vector of the instruction set: four lanes (SSE2) or eight (AVX2). The
// whole stretches also go to `sums`.
template <typename V, typename Sums>
[[gnu::always_inline]] inline void BlockExtremesBody(const float* v, int count, float* maxima, float* minima,
                                                     Sums& sums)
{
    constexpr int kLanes = sizeof(V) / sizeof(float);
    static_assert(kExtremesBlock % (2 * kLanes) == 0);
    const int whole = count / kExtremesBlock;
    V low;
    for (int k = 0; k < kLanes; ++k) {
        low[k] = -kInf;
    }
    const V high = -low;
    for (int b = 0; b < whole; ++b) {
        const float* p = v + static_cast<long>(b) * kExtremesBlock;
        V hi0 = low, hi1 = low, lo0 = high, lo1 = high;
        for (int k = 0; k < kExtremesBlock; k += 2 * kLanes) {
            const V x0 = Load<V>(p + k);
            const V x1 = Load<V>(p + k + kLanes);
            hi0 = x0 > hi0 ? x0 : hi0;
            lo0 = x0 < lo0 ? x0 : lo0;
            hi1 = x1 > hi1 ? x1 : hi1;
            lo1 = x1 < lo1 ? x1 : lo1;
        }
        maxima[b] = FoldMax(hi1 > hi0 ? hi1 : hi0);
        minima[b] = FoldMin(lo1 < lo0 ? lo1 : lo0);
        sums.Add(p);
    }
    if (whole * kExtremesBlock < count) {
        float hi = -kInf;
        float lo = kInf;
        for (int i = whole * kExtremesBlock; i < count; ++i) {
            hi = v[i] > hi ? v[i] : hi;
            lo = v[i] < lo ? v[i] : lo;
        }
        maxima[whole] = hi;
        minima[whole] = lo;
    }
}

// Lane k of the sums takes samples 4j + k, the samples after the last whole group go to lane 0,
// and the lanes are added as (0 + 1) + (2 + 3). Pair k (samples k and k + 1) goes to pair sum
// k % 2 in order. `i` is where the caller's vector loop stopped (a multiple of four); its
// running sums come in `sl`, `ql`, `neg` and `pos`.
template <bool kPairs>
[[gnu::always_inline]] inline FrameSums FinishSums(const float* v, int n, double offset, int i, double* sl,
                                                   double* ql, double* neg, double* pos)
{
    if constexpr (kPairs) {
        for (int k = i; k + 1 < n; ++k) {
            const float a = v[k];
            const float b = v[k + 1];
            const double both = static_cast<double>(a) + b;
            neg[k % 2] += a <= 0.0f && b <= 0.0f ? both : 0.0;
            pos[k % 2] += a >= 0.0f && b >= 0.0f ? both : 0.0;
        }
    }
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const double x = v[i + k] - offset;
            sl[k] += x;
            ql[k] += x * x;
        }
    }
    for (; i < n; ++i) {
        const double x = v[i] - offset;
        sl[0] += x;
        ql[0] += x * x;
    }
    FrameSums out;
    out.sum = (sl[0] + sl[1]) + (sl[2] + sl[3]);
    out.squares = (ql[0] + ql[1]) + (ql[2] + ql[3]);
    out.negativePairs = neg[0] + neg[1];
    out.positivePairs = pos[0] + pos[1];
    return out;
}

// The plain loops (the portable build).
template <bool kPairs>
[[gnu::always_inline]] inline FrameSums PlainSumsBody(const float* v, int n, double offset)
{
    double sl[4] = {}, ql[4] = {}, neg[2] = {}, pos[2] = {};
    return FinishSums<kPairs>(v, n, offset, 0, sl, ql, neg, pos);
}

// The four lanes in one vector of four doubles (the AVX2 build of the pair sums: the two pairs'
// tests and sums take fewer instructions in vectors).
[[gnu::always_inline]] inline FrameSums VectorPairsBody(const float* v, int n)
{
    const D4 zero = {0.0, 0.0, 0.0, 0.0};
    D4 s = zero, q = zero;
    D4 pairs = zero;  // negative 0, negative 1, positive 0, positive 1
    int i = 0;
    // Pairs need the sample after the group.
    for (; i + 4 < n; i += 4) {
        const D4 a = Wide(v + i);
        const D4 b = Wide(v + i + 1);
        s += a;
        q += a * a;
        const D4 both = a + b;
        const D4 negative = (a <= zero) & (b <= zero) ? both : zero;
        const D4 positive = (a >= zero) & (b >= zero) ? both : zero;
        pairs += __builtin_shufflevector(negative, positive, 0, 1, 4, 5);
        pairs += __builtin_shufflevector(negative, positive, 2, 3, 6, 7);
    }
    double sl[4] = {s[0], s[1], s[2], s[3]};
    double ql[4] = {q[0], q[1], q[2], q[3]};
    double neg[2] = {pairs[0], pairs[1]};
    double pos[2] = {pairs[2], pairs[3]};
    return FinishSums<true>(v, n, 0.0, i, sl, ql, neg, pos);
}

void BlockExtremesPortable(const float* v, int count, float* maxima, float* minima)
{
    NoStretchSums none;
    BlockExtremesBody<F4>(v, count, maxima, minima, none);
}
FrameSums ExtremesAndSumsPortable(const float* v, int count, float* maxima, float* minima)
{
    PlainStretchSums sums;
    BlockExtremesBody<F4>(v, count, maxima, minima, sums);
    double neg[2] = {}, pos[2] = {};
    return FinishSums<false>(v, count, 0.0, count / kExtremesBlock * kExtremesBlock, sums.sl, sums.ql, neg, pos);
}
FrameSums SumsPortable(const float* v, int n, double offset) { return PlainSumsBody<false>(v, n, offset); }
FrameSums PairsPortable(const float* v, int n) { return PlainSumsBody<true>(v, n, 0.0); }

#if TESSARYN_X86_KERNELS
__attribute__((target("avx2"))) void BlockExtremesAvx2(const float* v, int count, float* maxima, float* minima)
{
    NoStretchSums none;
    BlockExtremesBody<F8>(v, count, maxima, minima, none);
}
__attribute__((target("avx2"))) FrameSums ExtremesAndSumsAvx2(const float* v, int count, float* maxima,
                                                              float* minima)
{
    PlainStretchSums sums;
    BlockExtremesBody<F8>(v, count, maxima, minima, sums);
    double neg[2] = {}, pos[2] = {};
    return FinishSums<false>(v, count, 0.0, count / kExtremesBlock * kExtremesBlock, sums.sl, sums.ql, neg, pos);
}
__attribute__((target("avx2"))) FrameSums SumsAvx2(const float* v, int n, double offset)
{
    return PlainSumsBody<false>(v, n, offset);
}
__attribute__((target("avx2"))) FrameSums PairsAvx2(const float* v, int n)
{
    return VectorPairsBody(v, n);
}
#endif

bool UseAvx2(MeasureKernel kernel) { return kernel == MeasureKernel::Avx2 && MeasureKernelRuns(kernel); }

} // namespace

bool MeasureKernelRuns(MeasureKernel kernel)
{
    if (kernel == MeasureKernel::Portable) {
        return true;
    }
    return ProcessorHasAvx2(); // false where no AVX2 loops are built
}

MeasureKernel BestMeasureKernel()
{
    return MeasureKernelRuns(MeasureKernel::Avx2) ? MeasureKernel::Avx2 : MeasureKernel::Portable;
}

void BlockExtremes(const float* v, int count, float* maxima, float* minima, MeasureKernel kernel)
{
    if (v == nullptr || count <= 0 || maxima == nullptr || minima == nullptr) {
        return;
    }
#if TESSARYN_X86_KERNELS
    if (UseAvx2(kernel)) {
        BlockExtremesAvx2(v, count, maxima, minima);
        return;
    }
#endif
    BlockExtremesPortable(v, count, maxima, minima);
}

FrameSums ExtremesAndSums(const float* v, int count, float* maxima, float* minima, MeasureKernel kernel)
{
    if (v == nullptr || count <= 0 || maxima == nullptr || minima == nullptr) {
        return FrameSums{};
    }
#if TESSARYN_X86_KERNELS
    if (UseAvx2(kernel)) {
        return ExtremesAndSumsAvx2(v, count, maxima, minima);
    }
#endif
    return ExtremesAndSumsPortable(v, count, maxima, minima);
}

FrameSums SumAndSquares(const float* v, int count, double offset, MeasureKernel kernel)
{
    if (v == nullptr || count <= 0) {
        return FrameSums{};
    }
#if TESSARYN_X86_KERNELS
    if (UseAvx2(kernel)) {
        return SumsAvx2(v, count, offset);
    }
#endif
    return SumsPortable(v, count, offset);
}

FrameSums SumsAndPairs(const float* v, int count, MeasureKernel kernel)
{
    if (v == nullptr || count <= 0) {
        return FrameSums{};
    }
#if TESSARYN_X86_KERNELS
    if (UseAvx2(kernel)) {
        return PairsAvx2(v, count);
    }
#endif
    return PairsPortable(v, count);
}

} // namespace Tessaryn
