/*
 * Checks the way from raw 16-bit samples to float values and on into the frame lists.
 * SamplesToValues and ConvertSamples are held against worked numbers and against
 * PlainSamplesToValues and PlainPeak, simple loops that define the right result to the bit. The
 * tests on the Conversion fixture add the device and the store, which supply probe entries,
 * calibration and ring slots. Random samples come from fixed seeds, so a failing case can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "SimulatorFixture.h"
#include "device/SampleConversion.h"

using namespace Tessaryn;
using namespace Tessaryn::Testing;

namespace {

// Writes each sample low byte first, the order the conversion reads: -1000 becomes 0x18, 0xFC.
std::vector<uint8_t> Raw(std::initializer_list<int16_t> samples)
{
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    return out;
}

} // namespace

TEST(SamplesToValues, ScalesByTheInstrumentStepProbeAndDivisor)
{
    // The value is sample x factor x 0.000488 / divisor + offset. The second case gives -1 x 10 x
    // 0.000488 / 2 = -0.00244; the last divides by 0.5 and so doubles -0.999424.
    struct Case {
        int16_t sample;
        float divisor, factor, offset, expected;
    } cases[] = {
        {2048, 1.0f, 1.0f, 0.0f, 0.999424f},  // 2048 x 0.000488, not 1.0
        {-1, 2.0f, 10.0f, 0.0f, -0.00244f},
        {100, 1.0f, 1.0f, 0.5f, 0.5488f},      // the offset is added after the quotient
        {-2048, 0.5f, 1.0f, 0.0f, -1.998848f},
    };
    for (const Case& c : cases) {
        const auto raw = Raw({c.sample});
        float out = 123.0f;
        // The first argument counts bytes, not samples: 2 bytes are one sample.
        SamplesToValues(2, c.divisor, c.factor, c.offset, raw.data(), &out);
        EXPECT_NEAR(out, c.expected, 1e-6f) << c.sample;
    }
}

TEST(SamplesToValues, UnusableDivisorGivesZerosNeverInfOrNaN)
{
    const auto raw = Raw({1000, -1000, 7});
    // Each of these would go wrong in its own way: zero gives infinities, infinity leaves the bare
    // offset of 0.25, and NaN spreads to all values. The rule is plain zeros, without the offset.
    for (float divisor : {0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        std::vector<float> out(3, 9.0f);
        SamplesToValues(6, divisor, 1.0f, 0.25f, raw.data(), out.data());
        for (float v : out) EXPECT_EQ(v, 0.0f) << divisor;
    }
}

TEST(SamplesToValues, MissingInputLeavesTheOutput)
{
    const auto raw = Raw({1000});
    float out = 5.0f;
    // No bytes or no source leaves the old output in place, unlike a bad divisor, which overwrites
    // it with zeros.
    SamplesToValues(0, 1.0f, 1.0f, 0.0f, raw.data(), &out);
    SamplesToValues(2, 1.0f, 1.0f, 0.0f, nullptr, &out);
    EXPECT_EQ(out, 5.0f);
    SamplesToValues(2, 1.0f, 1.0f, 0.0f, raw.data(), nullptr); // must not crash
}

TEST(DecimateSamplePairs, CopiesWholePairsSpreadEvenly)
{
    const std::vector<uint8_t> src = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<uint8_t> dst(4, 0xEE);
    ASSERT_TRUE(DecimateSamplePairs(dst.data(), src.data(), 10, 4));
    EXPECT_EQ(dst, (std::vector<uint8_t>{0, 1, 4, 5})); // j = 0 and trunc(2 x 2.5) = 5 lowered to 4

    std::vector<uint8_t> same(10, 0);
    // The target holds only 10 bytes, so without the lowering the copy would run past it.
    ASSERT_TRUE(DecimateSamplePairs(same.data(), src.data(), 10, 20)); // lowered to the source length
    EXPECT_EQ(same, src);

    // An odd source length never reads past its end.
    const std::vector<uint8_t> odd = {1, 2, 3, 4, 5};
    std::vector<uint8_t> out(4, 0);
    ASSERT_TRUE(DecimateSamplePairs(out.data(), odd.data(), 5, 4));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);

    // An empty or negative source length and an empty target are refused.
    EXPECT_FALSE(DecimateSamplePairs(dst.data(), src.data(), 0, 4));
    EXPECT_FALSE(DecimateSamplePairs(dst.data(), src.data(), 10, 0));
    EXPECT_FALSE(DecimateSamplePairs(dst.data(), src.data(), -2, 4));
}

class Conversion : public SimulatorFixture {};

TEST_F(Conversion, UserProbeUsesItsEntryAndAMissingEntryGivesZeros)
{
    const auto raw = Raw({2048, -2048});
    SetChannel(0, 16, 12);
    // The second field acts as the factor and the third as the offset, as the expected value below
    // uses them.
    store.ProbeLibrary()[12] = UserProbeEntry{3, 2.0f, 1.0f, L"A"};
    std::vector<float> out(2, 0.0f);
    ConvertChannelSamples(*device, 0, 16, raw.data(), 4, out.data(), false);
    const float divisor = store.CalibrationB(0);
    // The factor is multiplied by the sample step and rounded to float before it meets the sample.
    // With a divisor of 1 the result would be 1.998848 + 1 = 2.998848.
    EXPECT_NEAR(out[0], static_cast<float>(2048 * static_cast<float>(2.0 * kSampleStep) / divisor) + 1.0f, 1e-5f);

    // Without its entry a user probe has no known scale, so the samples become zeros; the 7s show
    // that the output really is written.
    store.ProbeLibrary().erase(12);
    std::vector<float> zeros(2, 7.0f);
    ConvertChannelSamples(*device, 0, 16, raw.data(), 4, zeros.data(), false);
    EXPECT_EQ(zeros, (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(Conversion, StoredCalibrationIsUsedForReplays)
{
    const auto raw = Raw({1000});
    SetChannel(1, 12);
    store.SetCalibration(1, 0.0f, 0.0f); // a corrupt saved divisor gives zeros, not inf
    float out = 1.0f;
    // The last argument selects the calibration kept in the store, set just above.
    ConvertChannelSamples(*device, 1, 12, raw.data(), 2, &out, true);
    EXPECT_EQ(out, 0.0f);
    store.SetCalibration(1, 2.0f, 0.0f);
    ConvertChannelSamples(*device, 1, 12, raw.data(), 2, &out, true);
    // 1000 x 0.000488 / 2 = 0.244.
    EXPECT_NEAR(out, 1000 * 0.000488f / 2.0f, 1e-6f);
}

TEST_F(Conversion, SlowModePiecesGoIntoRingSlotsThatExist)
{
    device->normalMode = false;
    device->ringSize = 3;
    // A ring index ahead of the list (an earlier read failed) still lands in a real record,
    // and an index beyond the ring is held inside it.
    for (int index : {2, 7}) {
        // Both the device lists and the store are emptied, so the second index doesn't find the
        // records of the first.
        FreeFrameLists(*device);
        store.ClearChannelFrames();
        device->ringIndex = index;
        std::unique_ptr<float[]> values(new float[4]{1, 2, 3, 4});
        // The sample array is moved in, so the caller no longer owns it after this call.
        ASSERT_TRUE(HandOverFrame(*device, 0, std::move(values), 4, false, 0));
        const auto& list = device->frameLists[0];
        // The list is filled up to the ring size, so slot 2 exists although no earlier piece
        // arrived. Index 7 is held at 2, the last slot.
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[2].count, 4);
        // Room for the whole ring: 3 slots of 4 samples, of which this piece fills 4.
        EXPECT_EQ(list[2].capacity, 12);
        EXPECT_EQ(list[0].newFrameFlag, 3);
        WaveBlock block;
        ASSERT_TRUE(store.GetNewestChannelBlock(0, block));
        EXPECT_EQ(block.capacity, 12);
        EXPECT_EQ(block.filled, 4);
    }
}

TEST_F(Conversion, NormalModeKeepsTheFirstFrameOfAStep)
{
    device->normalMode = true;
    std::unique_ptr<float[]> first(new float[2]{1, 2});
    std::unique_ptr<float[]> second(new float[2]{5, 6});
    ASSERT_TRUE(HandOverFrame(*device, 2, std::move(first), 2, false, 0));
    // Reports success although the frame is not kept: a second frame for the same channel in one
    // step is dropped, not treated as an error.
    ASSERT_TRUE(HandOverFrame(*device, 2, std::move(second), 2, false, 0));
    ASSERT_EQ(device->frameLists[2].size(), 1u);
    EXPECT_EQ(device->frameLists[2][0].samples[0], 1.0f);
}

namespace {

// The plain per-sample conversion and peak search, as the acquisition first did them: the
// faster loops must give the same values to the bit.
void PlainSamplesToValues(int byteCount, float divisor, float factor, float offset, const uint8_t* raw, float* out)
{
    // Rounded to float once, ahead of the loop. Working out the product anew in double for each
    // sample could change the last bit.
    const float k = static_cast<float>(factor * Tessaryn::kSampleStep);
    for (int i = 0; i < byteCount / 2; ++i) {
        int16_t s;
        // Copied bytewise because raw carries no promise of 16-bit alignment; the bytes are taken
        // in the machine's own order.
        std::memcpy(&s, raw + 2 * i, sizeof s);
        // The order of multiply, divide and add is part of the reference: each step rounds, so
        // regrouping them, for instance by a reciprocal, can change the last bit.
        out[i] = static_cast<float>(s) * k / divisor + offset;
    }
}

float PlainPeak(const float* values, int count)
{
    // Needs at least one value, since both iterators are dereferenced.
    const auto [lo, hi] = std::minmax_element(values, values + count);
    return std::max(std::fabs(*lo), std::fabs(*hi));
}

} // namespace

TEST(SamplesToValues, FastLoopsMatchThePlainOnesToTheBit)
{
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> word(-32768, 32767);
    struct Scale {
        float divisor, factor, offset;
    };
    const Scale scales[] = {{1.0f, 1.0f, 0.0f}, {0.9731f, 10.0f, 0.0f}, {1.0437f, 0.1f, -0.25f}, {-3.5f, 1000.0f, 7.0f}};
    // Lengths just below, at and above 8 and 16, and longer ones that leave a tail: 1001 is 125
    // blocks of eight and one sample, 4099 is 512 blocks and three.
    for (int n : {1, 7, 8, 9, 15, 16, 17, 1001, 4099}) {
        std::vector<uint8_t> raw;
        for (int i = 0; i < n; ++i) {
            // The first two samples are pinned to the ends of the 16-bit range, which random words
            // would rarely hit.
            const int16_t s = i == 0 ? int16_t(-32768) : i == 1 ? int16_t(32767) : static_cast<int16_t>(word(random));
            raw.push_back(static_cast<uint8_t>(s & 0xFF));
            raw.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
        for (const Scale& sc : scales) {
            SCOPED_TRACE(testing::Message() << n << " samples, divisor " << sc.divisor);
            std::vector<float> fast(static_cast<size_t>(n)), plain(static_cast<size_t>(n));
            SamplesToValues(2 * n, sc.divisor, sc.factor, sc.offset, raw.data(), fast.data());
            PlainSamplesToValues(2 * n, sc.divisor, sc.factor, sc.offset, raw.data(), plain.data());
            // Compares bytes because == would accept -0.0 for 0.0.
            ASSERT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0);
            EXPECT_EQ(PeakMagnitude(fast.data(), n), PlainPeak(fast.data(), n));
            // The peak where the largest magnitude is negative, and in the last lanes or the tail.
            fast.back() = -1e6f;
            // No converted value comes near 1e6: the steepest scale gives about 32768 x 0.000488 x
            // 1000 / 3.5 = 4569. The planted last value must therefore win by its magnitude.
            EXPECT_EQ(PeakMagnitude(fast.data(), n), 1e6f);
        }
    }
    // 13 values make one block of eight and a tail of five; NaN has to come through both and not
    // be lost in the comparisons.
    const std::vector<float> nans(13, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(PeakMagnitude(nans.data(), 13)));
}

// A sample at either converter limit marks the samples clipped, wherever it stands: in the
// eight-at-a-time part or the tail.
TEST(SamplesToValues, SamplesAtTheConverterLimitsAreClipped)
{
    // The limits themselves count as clipped, 2047 and -2048, as does anything beyond them; one
    // step inside, 2046 and -2047, does not.
    struct Case {
        int16_t sample;
        bool clipped;
    } cases[] = {{2047, true}, {-2048, true}, {32767, true}, {-32768, true}, {2046, false}, {-2047, false}, {0, false}};
    for (const Case& c : cases) {
        for (int at : {0, 7, 8, 16}) { // 17 samples: two blocks of eight and a tail of one
            // The filler of 100 is far from both limits, so the planted sample alone decides the
            // result.
            std::vector<int16_t> samples(17, 100);
            samples[static_cast<size_t>(at)] = c.sample;
            std::vector<float> out(samples.size());
            EXPECT_EQ(SamplesToValues(static_cast<int>(2 * samples.size()), 1.0f, 1.0f, 0.0f,
                                      reinterpret_cast<const uint8_t*>(samples.data()), out.data()),
                      c.clipped)
                << c.sample << " at " << at;
        }
    }
}

// Each kernel of the conversion against the plain steps, on lengths around its lane widths
// (eight and sixteen samples): the values to the bit, the range of the raw samples, the
// clipping it tells, and the peak taken from the range against the peak of the values, also
// for scales that reverse the order of the samples or are not finite.
TEST(ConvertSamples, EveryKernelMatchesThePlainStepsAndItsRangeGivesThePeak)
{
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> word(-2047, 2046); // within the converter's limits
    struct Scale {
        float divisor, factor, offset;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A factor of -2 or a divisor of -3.5 swaps which raw extreme gives the largest value. An
    // infinite factor turns sample 0 into NaN, an offset of -inf swallows the finite values, and
    // 3e38 over 1e-30 overflows for samples other than 0.
    const Scale scales[] = {{1.0f, 1.0f, 0.0f},   {0.9731f, 10.0f, 0.0f}, {1.0437f, 0.1f, -0.25f},
                            {-3.5f, 1000.0f, 7.0f}, {1.0f, -2.0f, 0.5f},    {1.0f, inf, 0.0f},
                            {1.0f, 1.0f, -inf},     {1e-30f, 3e38f, 0.0f}};
    struct Limit {
        int16_t sample;
        bool clipped;
    };
    const Limit limits[] = {{100, false}, {2047, true}, {-2048, true}, {-32768, true}, {2046, false}};
    for (ConversionKernel kernel : {ConversionKernel::Portable, ConversionKernel::Avx2}) {
        // A kernel this machine can't run is skipped, so a pass there says nothing about it.
        if (!ConversionKernelRuns(kernel)) {
            continue;
        }
        for (int n : {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 1001}) {
            for (const Limit& limit : limits) {
                // First, middle and last position, which reach the blocks as well as the tail; for
                // one sample all three are index 0.
                for (int at : {0, n / 2, n - 1}) {
                    std::vector<int16_t> samples(static_cast<size_t>(n));
                    for (int16_t& s : samples) s = static_cast<int16_t>(word(random));
                    samples[static_cast<size_t>(at)] = limit.sample;
                    const auto* raw = reinterpret_cast<const uint8_t*>(samples.data());
                    // The expected range is taken from the integers themselves, independent of the
                    // conversion.
                    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
                    for (const Scale& sc : scales) {
                        SCOPED_TRACE(testing::Message() << "kernel " << int(kernel) << ", " << n << " samples, "
                                                        << limit.sample << " at " << at << ", factor " << sc.factor);
                        std::vector<float> fast(samples.size()), plain(samples.size());
                        // ConvertSamples counts samples, while the plain loop below counts bytes,
                        // hence n here and 2 * n there.
                        const RawSampleRange range =
                            ConvertSamples(n, sc.divisor, sc.factor, sc.offset, raw, fast.data(), kernel);
                        PlainSamplesToValues(2 * n, sc.divisor, sc.factor, sc.offset, raw, plain.data());
                        ASSERT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0);
                        EXPECT_EQ(range.min, *lo);
                        EXPECT_EQ(range.max, *hi);
                        // The random samples stay inside the limits, so clipping depends on the
                        // planted one.
                        EXPECT_EQ(range.Clipped(), limit.clipped);
                        // The peak is derived from the raw range, with the converted values passed
                        // along; it must equal a full search of them.
                        const float peak = PeakOfConversion(range, sc.divisor, sc.factor, sc.offset, fast.data(), n);
                        const float expected = PeakMagnitude(fast.data(), n);
                        // NaN never equals itself, so two NaN peaks need their own condition.
                        EXPECT_TRUE(peak == expected || (std::isnan(peak) && std::isnan(expected)))
                            << peak << " against " << expected;
                    }
                }
            }
        }
    }
}
