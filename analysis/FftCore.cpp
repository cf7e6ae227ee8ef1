#include "analysis/FftCore.h"

#include "core/ProcessorFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSARYN_FFT_X86 1
#endif
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace Tessaryn {

// ---------------------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------------------

namespace {

// The window formulas use these short constants for 2 pi; tables are pinned to them.
constexpr double kTwoPiShort = 6.28318530716;

// Any index outside 0-7 is the rectangle.
int KnownWindow(int window) { return window < 0 || window >= kFftWindowCount ? FFT_WINDOW_RECTANGLE : window; }

int WindowMinimum(int window)
{
    switch (window) {
    case FFT_WINDOW_BLACKMAN:
    case FFT_WINDOW_FLAT_TOP:
    case FFT_WINDOW_GAUSSIAN:
    case FFT_WINDOW_HAMMING:
        return 2;
    case FFT_WINDOW_BLACKMAN_HARRIS:
    case FFT_WINDOW_HANNING:
    case FFT_WINDOW_TRIANGLE:
        return 1;
    default:
        return 0;
    }
}

double WindowCoefficient(int window, int i, int N)
{
    const double theta = kTwoPiShort;
    switch (window) {
    case FFT_WINDOW_BLACKMAN: {
        const double a = theta * i / (N - 1);
        return 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a);
    }
    case FFT_WINDOW_BLACKMAN_HARRIS: {
        const double a = theta * i / N;
        return 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    }
    case FFT_WINDOW_FLAT_TOP: {
        const double a = theta * i / (N - 1);
        return 0.21557895 - 0.41663158 * std::cos(a) + 0.277263158 * std::cos(2 * a) -
               0.083578947 * std::cos(3 * a) + 0.006947368 * std::cos(4 * a);
    }
    case FFT_WINDOW_GAUSSIAN: {
        const int offset = (N % 2 == 0) ? N / 2 : (N - 1) / 2;
        const double x = 5.0 * (i - offset) / (N - 1);
        return std::exp(-0.5 * x * x);
    }
    case FFT_WINDOW_HAMMING:
        return 0.54 - 0.46 * std::cos(theta * i / (N - 1));
    case FFT_WINDOW_HANNING:
        return 0.5 - 0.5 * std::cos(theta * (i + 1) / (N + 1));
    case FFT_WINDOW_TRIANGLE:
        if (N % 2 != 0) {
            const int h = (N - 1) / 2;
            const double s = 2.0 / (N + 1);
            return i < h ? s * (i + 1) : s * (N - i);
        }
        return i < N / 2 ? (2.0 * i + 1) / N : (2.0 * N - 2.0 * i - 1) / N;
    default:
        return 1.0;
    }
}

} // namespace

int MakeWindow(int window, float* coefficients, int count)
{
    window = KnownWindow(window);
    if (coefficients == nullptr || count < WindowMinimum(window)) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        coefficients[i] = static_cast<float>(WindowCoefficient(window, i, count));
    }
    return 0;
}

namespace {

void MultiplyBy(int count, float* samples, const float* coefficients)
{
    for (int i = 0; i < count; ++i) {
        samples[i] *= coefficients[i];
    }
}

} // namespace

void ApplyWindow(int count, float* samples, int window)
{
    if (samples == nullptr || count <= 0) {
        return;
    }
    window = KnownWindow(window);
    if (window == FFT_WINDOW_RECTANGLE) {
        return;  // a factor of 1 leaves every value as it is
    }
    std::vector<float> coefficients(static_cast<std::size_t>(count));
    if (MakeWindow(window, coefficients.data(), count) != 0) {
        return;  // below the window's minimum: factor 1
    }
    MultiplyBy(count, samples, coefficients.data());
}

const FftWindowCache::Table* FftWindowCache::Find(int window, int count)
{
    window = KnownWindow(window);
    if (window == FFT_WINDOW_RECTANGLE || count < std::max(1, WindowMinimum(window))) {
        return nullptr;
    }
    if (window != window_) {
        tables_.clear();
        window_ = window;
    }
    auto [it, added] = tables_.try_emplace(count);
    if (added) {
        Table& t = it->second;
        t.coefficients.resize(static_cast<std::size_t>(count));
        MakeWindow(window, t.coefficients.data(), count);
        double sum = 0.0;
        double squares = 0.0;
        for (float c : t.coefficients) {
            sum += c;
            squares += static_cast<double>(c) * c;
        }
        t.gain = sum / count;
        t.meanSquare = squares / count;
    }
    return &it->second;
}

double FftWindowCache::NoiseFactor(int window, int count)
{
    const Table* t = Find(window, count);
    if (!t || !(t->gain > 0.0) || !(t->meanSquare > 0.0)) {
        return 1.0;
    }
    return t->meanSquare / (t->gain * t->gain);
}

int WindowLobeHalfWidth(int window)
{
    switch (KnownWindow(window)) {
    case FFT_WINDOW_HAMMING:
    case FFT_WINDOW_HANNING:
    case FFT_WINDOW_TRIANGLE:  // its side lobes fall off too slowly for any band to hold them
        return 1;
    case FFT_WINDOW_BLACKMAN:
        return 2;
    case FFT_WINDOW_BLACKMAN_HARRIS:
    case FFT_WINDOW_GAUSSIAN:
        return 3;
    case FFT_WINDOW_FLAT_TOP:
        return 4;

    default:
        return 0;
    }
}

const float* FftWindowCache::Coefficients(int window, int count)
{
    const Table* t = Find(window, count);
    return t ? t->coefficients.data() : nullptr;
}

double FftWindowCache::CoherentGain(int window, int count)
{
    const Table* t = Find(window, count);
    return t && t->gain > 0.0 ? t->gain : 1.0;
}

void FftWindowCache::Apply(int count, float* samples, int window)
{
    if (samples == nullptr || count <= 0) {
        return;
    }
    if (const float* coefficients = Coefficients(window, count)) {
        MultiplyBy(count, samples, coefficients);
    }
}

// ---------------------------------------------------------------------------------------
// Transform
//
// Radix-4 decimation in frequency (two radix-2 stages merged, so the output comes in
// bit-reversed order like a radix-2 transform), followed by a cache-blocked bit-reversal
// permutation. Twiddle factors are computed once per stage size in double precision and
// stored as floats. Stages larger than a cache block run over the whole array; the rest run
// block by block while the block stays in cache.
// ---------------------------------------------------------------------------------------

namespace {

constexpr int kMaxLog = 24;
constexpr int kBlockLog = 12;

// Twiddles of one radix-4 stage of size L = 4q: W^k, W^2k, W^3k (W = e^(-2 pi i / L)) for
// k < q, each interleaved (re, im), one after the other.
struct StageTable {
    std::vector<float> w;  // 6q floats
};

std::array<std::once_flag, kMaxLog + 1> gStageOnce;
std::array<std::unique_ptr<StageTable>, kMaxLog + 1> gStageTables;

const float* StageTwiddles(int logL)
{
    std::call_once(gStageOnce[logL], [logL] {
        auto table = std::make_unique<StageTable>();
        const std::int64_t L = std::int64_t{1} << logL;
        const std::int64_t q = L / 4;
        table->w.resize(static_cast<std::size_t>(6 * q));
        for (int m = 1; m <= 3; ++m) {
            float* out = table->w.data() + 2 * q * (m - 1);
            for (std::int64_t k = 0; k < q; ++k) {
                // Reduce the angle exactly in integers before the trigonometry.
                const std::int64_t r = (k * m) % L;
                const double angle = -2.0 * std::numbers::pi * static_cast<double>(r) / static_cast<double>(L);
                out[2 * k] = static_cast<float>(std::cos(angle));
                out[2 * k + 1] = static_cast<float>(std::sin(angle));
            }
        }
        gStageTables[logL] = std::move(table);
    });
    return gStageTables[logL]->w.data();
}

using V8 = float __attribute__((vector_size(32)));
using V8i = int __attribute__((vector_size(32)));

#define FFT_INLINE static inline __attribute__((always_inline))

FFT_INLINE V8 Load(const float* p)
{
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
FFT_INLINE void Store(float* p, V8 v) { std::memcpy(p, &v, sizeof v); }
FFT_INLINE V8 SwapPairs(V8 x) { return __builtin_shuffle(x, V8i{1, 0, 3, 2, 5, 4, 7, 6}); }
FFT_INLINE V8 AltSign() { return V8{-1, 1, -1, 1, -1, 1, -1, 1}; }
// x * w for four complex values at once.
FFT_INLINE V8 CMul(V8 x, V8 w)
{
    const V8 re = __builtin_shuffle(w, V8i{0, 0, 2, 2, 4, 4, 6, 6});
    const V8 im = __builtin_shuffle(w, V8i{1, 1, 3, 3, 5, 5, 7, 7}) * AltSign();
    return x * re + SwapPairs(x) * im;
}
// j * t.
FFT_INLINE V8 MulJ(V8 t) { return SwapPairs(t) * AltSign(); }

// One radix-4 stage on a block of L = 4q complex values (q >= 4).
FFT_INLINE void VectorStage(float* x, std::int64_t q, const float* tw)
{
    float* x0 = x;
    float* x1 = x + 2 * q;
    float* x2 = x + 4 * q;
    float* x3 = x + 6 * q;
    const float* w1 = tw;
    const float* w2 = tw + 2 * q;
    const float* w3 = tw + 4 * q;
    for (std::int64_t k = 0; k < 2 * q; k += 8) {
        const V8 a = Load(x0 + k);
        const V8 b = Load(x1 + k);
        const V8 c = Load(x2 + k);
        const V8 d = Load(x3 + k);
        const V8 s0 = a + c;
        const V8 s1 = b + d;
        const V8 t0 = a - c;
        const V8 jt1 = MulJ(b - d);
        Store(x0 + k, s0 + s1);
        Store(x1 + k, CMul(s0 - s1, Load(w2 + k)));
        Store(x2 + k, CMul(t0 - jt1, Load(w1 + k)));
        Store(x3 + k, CMul(t0 + jt1, Load(w3 + k)));
    }
}

// Radix-4 butterfly of four scalars with twiddles (w1, w2, w3).
FFT_INLINE void ScalarButterfly(float* a, float* b, float* c, float* d, const float* w1, const float* w2,
                                const float* w3)
{
    const float s0r = a[0] + c[0], s0i = a[1] + c[1];
    const float s1r = b[0] + d[0], s1i = b[1] + d[1];
    const float t0r = a[0] - c[0], t0i = a[1] - c[1];
    const float t1r = b[0] - d[0], t1i = b[1] - d[1];
    // j * t1 = (-t1i, t1r)
    const float ur = t0r + t1i, ui = t0i - t1r;  // t0 - j t1
    const float vr = t0r - t1i, vi = t0i + t1r;  // t0 + j t1
    const float er = s0r - s1r, ei = s0i - s1i;
    a[0] = s0r + s1r;
    a[1] = s0i + s1i;
    b[0] = er * w2[0] - ei * w2[1];
    b[1] = er * w2[1] + ei * w2[0];
    c[0] = ur * w1[0] - ui * w1[1];
    c[1] = ur * w1[1] + ui * w1[0];
    d[0] = vr * w3[0] - vi * w3[1];
    d[1] = vr * w3[1] + vi * w3[0];
}

// The stages of size 8 and 4, one block of 8 values at a time: DIF of size 8 fully.
FFT_INLINE void Size4(float* x)
{
    const float a0 = x[0], a1 = x[1], b0 = x[2], b1 = x[3], c0 = x[4], c1 = x[5], d0 = x[6], d1 = x[7];
    const float s0r = a0 + c0, s0i = a1 + c1, s1r = b0 + d0, s1i = b1 + d1;
    const float t0r = a0 - c0, t0i = a1 - c1, t1r = b0 - d0, t1i = b1 - d1;
    x[0] = s0r + s1r;
    x[1] = s0i + s1i;
    x[2] = s0r - s1r;
    x[3] = s0i - s1i;
    x[4] = t0r + t1i;
    x[5] = t0i - t1r;
    x[6] = t0r - t1i;
    x[7] = t0i + t1r;
}

FFT_INLINE void Size2(float* x)
{
    const float ar = x[0], ai = x[1];
    x[0] = ar + x[2];
    x[1] = ai + x[3];
    x[2] = ar - x[2];
    x[3] = ai - x[3];
}

template <int... I>
FFT_INLINE V8 Pick(V8 a, V8 b)
{
    return __builtin_shuffle(a, b, V8i{I...});
}

// 4 x 4 transpose of complex values held in four vectors (each vector one row).
FFT_INLINE void Transpose4(V8& x0, V8& x1, V8& x2, V8& x3)
{
    const V8 t0 = Pick<0, 1, 8, 9, 4, 5, 12, 13>(x0, x1);
    const V8 t1 = Pick<2, 3, 10, 11, 6, 7, 14, 15>(x0, x1);
    const V8 t2 = Pick<0, 1, 8, 9, 4, 5, 12, 13>(x2, x3);
    const V8 t3 = Pick<2, 3, 10, 11, 6, 7, 14, 15>(x2, x3);
    x0 = Pick<0, 1, 2, 3, 8, 9, 10, 11>(t0, t2);
    x1 = Pick<0, 1, 2, 3, 8, 9, 10, 11>(t1, t3);
    x2 = Pick<4, 5, 6, 7, 12, 13, 14, 15>(t0, t2);
    x3 = Pick<4, 5, 6, 7, 12, 13, 14, 15>(t1, t3);
}

// Radix-4 butterfly on vectors; twiddles given as vectors (w1, w2, w3), or none.
FFT_INLINE void VectorButterfly(V8& a, V8& b, V8& c, V8& d, const V8* w1, const V8* w2, const V8* w3)
{
    const V8 s0 = a + c;
    const V8 s1 = b + d;
    const V8 t0 = a - c;
    const V8 jt1 = MulJ(b - d);
    a = s0 + s1;
    b = s0 - s1;
    c = t0 - jt1;
    d = t0 + jt1;
    if (w1 != nullptr) {
        b = CMul(b, *w2);
        c = CMul(c, *w1);
        d = CMul(d, *w3);
    }
}

// The last stage of size 4, sixteen values (four blocks) at a time.
FFT_INLINE void VectorSize4(float* x)
{
    V8 r0 = Load(x), r1 = Load(x + 8), r2 = Load(x + 16), r3 = Load(x + 24);
    Transpose4(r0, r1, r2, r3);
    VectorButterfly(r0, r1, r2, r3, nullptr, nullptr, nullptr);
    Transpose4(r0, r1, r2, r3);
    Store(x, r0);
    Store(x + 8, r1);
    Store(x + 16, r2);
    Store(x + 24, r3);
}

// Size-2 butterflies on the two pairs of complex values in a vector.
FFT_INLINE V8 Size2Pairs(V8 v)
{
    const V8 sign = {1, 1, -1, -1, 1, 1, -1, -1};
    return __builtin_shuffle(v, V8i{0, 1, 0, 1, 4, 5, 4, 5}) + __builtin_shuffle(v, V8i{2, 3, 2, 3, 6, 7, 6, 7}) * sign;
}

// The last two stages of sizes 8 and 2, sixteen values (two blocks of 8) at a time.
FFT_INLINE void VectorSize8And2(float* x, const V8& w1, const V8& w2, const V8& w3)
{
    const V8 r0 = Load(x), r1 = Load(x + 8), s0 = Load(x + 16), s1 = Load(x + 24);
    V8 a = Pick<0, 1, 2, 3, 8, 9, 10, 11>(r0, s0);
    V8 b = Pick<4, 5, 6, 7, 12, 13, 14, 15>(r0, s0);
    V8 c = Pick<0, 1, 2, 3, 8, 9, 10, 11>(r1, s1);
    V8 d = Pick<4, 5, 6, 7, 12, 13, 14, 15>(r1, s1);
    VectorButterfly(a, b, c, d, &w1, &w2, &w3);
    a = Size2Pairs(a);
    b = Size2Pairs(b);
    c = Size2Pairs(c);
    d = Size2Pairs(d);
    Store(x, Pick<0, 1, 2, 3, 8, 9, 10, 11>(a, b));
    Store(x + 16, Pick<4, 5, 6, 7, 12, 13, 14, 15>(a, b));
    Store(x + 8, Pick<0, 1, 2, 3, 8, 9, 10, 11>(c, d));
    Store(x + 24, Pick<4, 5, 6, 7, 12, 13, 14, 15>(c, d));
}

// Twiddle vector {1, w[1], 1, w[1]} of the size-8 stage (w: one interleaved table part).
FFT_INLINE V8 PairTwiddle(const float* w) { return V8{1.0f, 0.0f, w[2], w[3], 1.0f, 0.0f, w[2], w[3]}; }

// All stages from size 2^logL down, on one block.
FFT_INLINE void BlockStages(float* x, int logL, const float* const* tables)
{
    const std::int64_t n = std::int64_t{1} << logL;
    int lg = logL;
    for (; lg >= 4; lg -= 2) {
        const std::int64_t L = std::int64_t{1} << lg;
        for (std::int64_t s = 0; s < n; s += L) {
            VectorStage(x + 2 * s, L / 4, tables[lg]);
        }
    }
    if (n >= 16) {
        if (lg == 3) {
            const float* tw = tables[3];
            const V8 w1 = PairTwiddle(tw), w2 = PairTwiddle(tw + 4), w3 = PairTwiddle(tw + 8);
            for (std::int64_t s = 0; s < n; s += 16) {
                VectorSize8And2(x + 2 * s, w1, w2, w3);
            }
        } else if (lg == 2) {
            for (std::int64_t s = 0; s < n; s += 16) {
                VectorSize4(x + 2 * s);
            }
        }
        return;
    }
    if (lg == 3) {
        const float* tw = tables[3];
        for (std::int64_t s = 0; s < n; s += 8) {
            float* y = x + 2 * s;
            for (int k = 0; k < 2; ++k) {
                ScalarButterfly(y + 2 * k, y + 4 + 2 * k, y + 8 + 2 * k, y + 12 + 2 * k, tw + 2 * k, tw + 4 + 2 * k,
                                tw + 8 + 2 * k);
            }
        }
        lg = 1;
    } else if (lg == 2) {
        for (std::int64_t s = 0; s < n; s += 4) {
            Size4(x + 2 * s);
        }
        lg = 0;
    }
    if (lg == 1) {
        for (std::int64_t s = 0; s < n; s += 2) {
            Size2(x + 2 * s);
        }
    }
}

FFT_INLINE void DifStagesBody(float* x, int logN, const float* const* tables)
{
    const std::int64_t n = std::int64_t{1} << logN;
    int lg = logN;
    // Stages larger than a cache block sweep the whole array.
    for (; lg > kBlockLog; lg -= 2) {
        const std::int64_t L = std::int64_t{1} << lg;
        for (std::int64_t s = 0; s < n; s += L) {
            VectorStage(x + 2 * s, L / 4, tables[lg]);
        }
    }
    const std::int64_t block = std::int64_t{1} << lg;
    for (std::int64_t s = 0; s < n; s += block) {
        BlockStages(x + 2 * s, lg, tables);
    }
}

// The loops are built twice: for processors with AVX2 and FMA (wide vectors) and for any
// x86-64. The choice is made once at run time (no ifunc, so sanitizer builds start cleanly).
bool HaveWideVectors()
{
#ifdef TESSARYN_FFT_X86
    return ProcessorHasAvx2AndFma();
#else
    return false;
#endif
}

#ifdef TESSARYN_FFT_X86
#define FFT_CHOOSE(name) (HaveWideVectors() ? name##Wide : name##Base)
#else
#define FFT_CHOOSE(name) (name##Base)
#endif

void DifStagesBase(float* x, int logN, const float* const* tables) { DifStagesBody(x, logN, tables); }

#ifdef TESSARYN_FFT_X86
__attribute__((target("avx2,fma"))) void DifStagesWide(float* x, int logN, const float* const* tables)
{
    DifStagesBody(x, logN, tables);
}
#endif

void DifStages(float* x, int logN, const float* const* tables)
{
    static const auto chosen = FFT_CHOOSE(DifStages);
    chosen(x, logN, tables);
}

std::uint32_t ReverseBits(std::uint32_t value, int bits)
{
    std::uint32_t r = 0;
    for (int i = 0; i < bits; ++i) {
        r = (r << 1) | ((value >> i) & 1u);
    }
    return r;
}

// out[r][c] = tile[rev c][rev r] for a tile of 32 x 32 values (rev: 5-bit reversal), output
// rows `stride` values apart. Input rows R, R+16, R+8, R+24 (R = rev3 g) are the output
// columns 4g..4g+3 in this order, so 4 x 4 blocks move with one transpose each.
FFT_INLINE void ReverseTile32(const ComplexSample* tile, ComplexSample* out, std::size_t stride)
{
    constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    constexpr int kRev2[4] = {0, 2, 1, 3};
    // Four whole output rows at a time (rev of 4m..4m+3), written one after the other.
    for (int m = 0; m < 8; ++m) {
        float* rows[4];
        for (int j = 0; j < 4; ++j)
            rows[j] = reinterpret_cast<float*>(out + static_cast<std::size_t>(kRev2[j] * 8 + kRev3[m]) * stride);
        const float* in = reinterpret_cast<const float*>(tile) + 8 * m;
        for (int g = 0; g < 8; ++g) {
            const int R = kRev3[g];
            V8 a = Load(in + 64 * R), b = Load(in + 64 * (R + 16)), c = Load(in + 64 * (R + 8)),
               d = Load(in + 64 * (R + 24));
            Transpose4(a, b, c, d);
            Store(rows[0] + 8 * g, a);
            Store(rows[1] + 8 * g, b);
            Store(rows[2] + 8 * g, c);
            Store(rows[3] + 8 * g, d);
        }
    }
}

// In-place bit-reversal permutation. Large arrays go tile by tile: the index is split into
// [hi | mid | lo] with hi and lo of kTileBits bits; the tile of one mid value maps onto the
// tile of the reversed mid value, so both are read into small buffers and written back
// row by row.
FFT_INLINE void BitReverseBody(ComplexSample* x, int logN)
{
    const int kTileBits = std::min(5, logN / 2);
    const std::uint32_t n = 1u << logN;
    if (logN < 4) {
        std::uint32_t j = 0;
        for (std::uint32_t i = 0; i + 1 < n; ++i) {
            if (i < j) {
                std::swap(x[i], x[j]);
            }
            std::uint32_t m = n >> 1;
            while (m <= j) {
                j -= m;
                m >>= 1;
            }
            j += m;
        }
        return;
    }
    const std::uint32_t T = 1u << kTileBits;
    const int midBits = logN - 2 * kTileBits;
    const int hiShift = midBits + kTileBits;
    std::array<std::uint32_t, 32> rev{};
    for (std::uint32_t i = 0; i < T; ++i) {
        rev[i] = ReverseBits(i, kTileBits);
    }
    // Plain float storage: ComplexSample's member initialisers would zero 16 KB per call.
    alignas(64) float tileBuffers[2][2 * 1024];
    ComplexSample* t1 = reinterpret_cast<ComplexSample*>(tileBuffers[0]);
    ComplexSample* t2 = reinterpret_cast<ComplexSample*>(tileBuffers[1]);
    const std::uint32_t mids = 1u << midBits;
    for (std::uint32_t b = 0; b < mids; ++b) {
        const std::uint32_t rb = ReverseBits(b, midBits);
        if (rb < b) {
            continue;
        }
        for (std::uint32_t hi = 0; hi < T; ++hi) {
            std::memcpy(&t1[hi * T], &x[(hi << hiShift) | (b << kTileBits)], T * sizeof(ComplexSample));
            if (rb != b) {
                std::memcpy(&t2[hi * T], &x[(hi << hiShift) | (rb << kTileBits)], T * sizeof(ComplexSample));
            }
        }
        if (T == 32) {
            ReverseTile32(t1, &x[rb << kTileBits], std::size_t{1} << hiShift);
            if (rb != b) {
                ReverseTile32(t2, &x[b << kTileBits], std::size_t{1} << hiShift);
            }
            continue;
        }
        // x[r | mid' | c] = tile[rev c][rev r]
        for (std::uint32_t r = 0; r < T; ++r) {
            const std::uint32_t lo = rev[r];
            ComplexSample* rowB = &x[(r << hiShift) | (rb << kTileBits)];
            for (std::uint32_t c = 0; c < T; ++c) {
                rowB[c] = t1[rev[c] * T + lo];
            }
            if (rb != b) {
                ComplexSample* rowA = &x[(r << hiShift) | (b << kTileBits)];
                for (std::uint32_t c = 0; c < T; ++c) {
                    rowA[c] = t2[rev[c] * T + lo];
                }
            }
        }
    }
}

void BitReverseBase(ComplexSample* x, int logN) { BitReverseBody(x, logN); }

#ifdef TESSARYN_FFT_X86
__attribute__((target("avx2,fma"))) void BitReverseWide(ComplexSample* x, int logN) { BitReverseBody(x, logN); }
#endif

void BitReverse(ComplexSample* x, int logN)
{
    static const auto chosen = FFT_CHOOSE(BitReverse);
    chosen(x, logN);
}

} // namespace

int RadixTwoFft(int count, ComplexSample* data)
{
    if (data == nullptr || !IsValidFftLength(count)) {
        return -1;
    }
    const int logN = IntegerLog2(static_cast<std::uint32_t>(count));
    std::array<const float*, kMaxLog + 1> tables{};
    for (int lg = logN; lg >= 3; lg -= 2) {
        tables[lg] = StageTwiddles(lg);
    }
    DifStages(reinterpret_cast<float*>(data), logN, tables.data());
    BitReverse(data, logN);
    return 0;
}

namespace {

// |X|^2 rounded as the power spectrum rounds it: the squared magnitude, its square root and
// the square of that, each as a float.
inline float RoundedPower(float re, float im)
{
    const float s = re * re + im * im;
    const float m = std::sqrt(s);
    return m * m;
}

// Real input: the even and odd samples form one complex sequence z of half the length M,
// whose transform Z gives X[k] = E[k] + W^k O[k] with E = (Z[k] + conj Z[M-k]) / 2,
// O = -j (Z[k] - conj Z[M-k]) / 2 and W = e^(-2 pi i / N). Writes |X[k]|^2 rounded as
// RoundedPower rounds it for k < M, four bins at a time, and the same into bin N - k (k > 0);
// z holds M + 1 values (z[M] = z[0]) and w holds W^k for k < M/2.
FFT_INLINE void HalfSpectrumBody(const float* z, const float* w, int M, float* power)
{
    // conj v = v * flip; -j v = SwapPairs(v) * flip
    const V8 flip = {1, -1, 1, -1, 1, -1, 1, -1};
    const int half = M / 2;
    for (int k = 0; k < M; k += 4) {
        const V8 a = Load(z + 2 * k);
        // conj Z[M-k], conj Z[M-k-1], conj Z[M-k-2], conj Z[M-k-3]
        const V8 b = __builtin_shuffle(Load(z + 2 * (M - k - 3)), V8i{6, 7, 4, 5, 2, 3, 0, 1}) * flip;
        // W^k = -j W^(k - N/4) in the upper half
        const V8 twiddle = k < half ? Load(w + 2 * k) : SwapPairs(Load(w + 2 * (k - half))) * flip;
        const V8 e = 0.5f * (a + b);
        const V8 o = 0.5f * (SwapPairs(a - b) * flip);
        const V8 x = e + CMul(o, twiddle);
        const V8 sq = x * x;
        const V8 sum = sq + SwapPairs(sq);
        auto bins = __builtin_shufflevector(sum, sum, 0, 2, 4, 6);
#ifdef TESSARYN_FFT_X86
        __m128 root;
        std::memcpy(&root, &bins, sizeof root);
        root = _mm_sqrt_ps(root);
        root = _mm_mul_ps(root, root);
        std::memcpy(&bins, &root, sizeof bins);
#else
        for (int j = 0; j < 4; ++j) {
            const float m = std::sqrt(bins[j]);
            bins[j] = m * m;
        }
#endif
        std::memcpy(power + k, &bins, sizeof bins);
        if (k > 0) {
            const auto mirrored = __builtin_shufflevector(bins, bins, 3, 2, 1, 0);
            std::memcpy(power + 2 * M - k - 3, &mirrored, sizeof mirrored);
        } else {
            for (int j = 1; j < 4; ++j)
                power[2 * M - j] = bins[j];
        }
    }
}

void HalfSpectrumBase(const float* z, const float* w, int M, float* power) { HalfSpectrumBody(z, w, M, power); }

#ifdef TESSARYN_FFT_X86
__attribute__((target("avx2,fma"))) void HalfSpectrumWide(const float* z, const float* w, int M, float* power)
{
    HalfSpectrumBody(z, w, M, power);
}
#endif

void HalfSpectrum(const float* z, const float* w, int M, float* power)
{
    static const auto chosen = FFT_CHOOSE(HalfSpectrum);
    chosen(z, w, M, power);
}

} // namespace

int PowerSpectrum(float* samples, int count)
{
    if (samples == nullptr || !IsValidFftLength(count)) {
        return -1;
    }
    if (count < 16) {
        std::vector<ComplexSample> work(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            work[k].real = samples[k];
        }
        RadixTwoFft(count, work.data());
        for (int k = 0; k < count; ++k) {
            samples[k] = RoundedPower(work[k].real, work[k].imag);
        }
        return 0;
    }
    // The spectrum of real samples is symmetric (X[N-k] = conj X[k]): bins 0 to M are computed
    // from the transform of half the length, the others mirrored.
    const int M = count / 2;
    std::unique_ptr<float[]> z(new float[static_cast<std::size_t>(count) + 2]);  // M + 1 complex values
    std::memcpy(z.get(), samples, static_cast<std::size_t>(count) * sizeof(float));
    RadixTwoFft(M, reinterpret_cast<ComplexSample*>(z.get()));
    z[2 * M] = z[0];
    z[2 * M + 1] = z[1];
    const int logN = IntegerLog2(static_cast<std::uint32_t>(count));
    HalfSpectrum(z.get(), StageTwiddles(logN), M, samples);  // StageTwiddles: W^k for k < N/4
    const float nyquist = z[0] - z[1];  // X[M] = E[0] - O[0] = Re Z[0] - Im Z[0]
    samples[M] = RoundedPower(nyquist, 0.0f);
    return 0;
}

float BinAmplitude(float power, int bin, int n)
{
    const float scale = (bin == 0 || 2 * static_cast<long long>(bin) == n) ? 1.0f : 2.0f;
    return scale * std::sqrt(power) / static_cast<float>(n);
}

void PowerToAmplitude(float* values, int n)
{
    if (values == nullptr || n <= 0) {
        return;
    }
    for (int k = 0; k < n; ++k) {
        values[k] = 2.0f * std::sqrt(values[k]) / static_cast<float>(n);
    }
    // The bins without a mirror image carry their whole level already.
    values[0] *= 0.5f;
    if (n % 2 == 0) {
        values[n / 2] *= 0.5f;
    }
}

void ConvertSpectrumUnit(int unit, int count, float* values, float impedance, float reference)
{
    if (values == nullptr || count <= 0 || unit < SPECTRUM_UNIT_DBV || unit > SPECTRUM_UNIT_DB_REF) {
        return;
    }
    const float dbmDivisor = static_cast<float>(1000.0 * std::sqrt(static_cast<double>(impedance) / 1000.0));
    for (int k = 0; k < count; ++k) {
        const float v = values[k];
        if (!(v > 0.0f)) {
            continue;
        }
        float argument = v;
        switch (unit) {
        case SPECTRUM_UNIT_DBU:
            argument = static_cast<float>(v * 1000.0f / 774.6f);
            break;
        case SPECTRUM_UNIT_DBM:
            argument = static_cast<float>(v * 1000.0f / dbmDivisor);
            break;
        case SPECTRUM_UNIT_DB_REF:
            argument = static_cast<float>(v / reference);
            break;
        default:
            break;
        }
        const float logarithm = static_cast<float>(std::log10(argument));
        values[k] = 20.0f * logarithm;
    }
}

} // namespace Tessaryn
