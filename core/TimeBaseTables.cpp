/*
 * Looks up the acquisition and FFT settings behind small index codes, and works out the record
 * length and sample rate that a capture uses. The lookups check their index and answer a fixed
 * fallback for one outside the table. CaptureTimeBaseRow ties the capture side together: it picks
 * a row from the channel states, turns the chosen record length into samples and lets
 * FitTimeBaseToRecordLength fill the row's effective points and rate. The FFT side rests on
 * FftSpanHz, whose 0 for an unknown index its callers must handle.
 */
#include "core/TimeBaseTables.h"

#include <limits>
#include <string_view>

#include "core/ChannelRangeTable.h"
#include "core/NumericConversions.h"

namespace Tessaryn {

namespace {

// Time per division in ms for indexes 0-30, each the 32-bit float of its decimal.
constexpr std::array<float, kTimeBaseCount> kMsPerDivision = {
    0.0001f, 0.0002f, 0.0005f, 0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f,
    0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f,
    5000.0f, 10000.0f, 20000.0f, 50000.0f, 100000.0f, 200000.0f, 500000.0f, 1000000.0f,
};

// The factors are neither sorted nor unique: 10, 100 and 1000 each occur twice, so an index cannot
// be recovered from its factor.
constexpr std::array<float, 12> kProbeFactors = {
    0.01f, 0.05f, 0.1f, 1.0f, 10.0f, 20.0f, 1000.0f, 10000.0f, 10.0f, 100.0f, 100.0f, 1000.0f,
};

constexpr std::array<int32_t, 6> kDigitalRates = {5000000, 2000000, 1000000, 500000, 200000, 100000};

// Full scale by range code 0-46; the off and automatic codes 0, 1, 34, 35 give 1.
constexpr std::array<float, 47> kFullScale = {
    1.0f,    1.0f,    0.0005f, 0.001f,  0.002f,   0.005f,   0.01f,    0.02f,     0.05f,
    0.1f,    0.2f,    0.5f,    1.0f,    2.0f,     4.0f,     5.0f,     10.0f,     20.0f,
    40.0f,   50.0f,   100.0f,  200.0f,  400.0f,   500.0f,   1000.0f,  2000.0f,   5000.0f,
    10000.0f, 20000.0f, 50000.0f, 100000.0f, 200000.0f, 500000.0f, 1000000.0f,
    1.0f,    1.0f,                                                   // 34, 35
    0.5f,    1.0f,    2.0f,    5.0f,    10.0f,    20.0f,    50.0f,    100.0f,    200.0f,
    500.0f,  1000.0f,                                                // 36-46
};

// Nyquist frequency in MHz for time-base indexes 13-30.
constexpr std::array<float, 18> kNyquistFrom13 = {
    20.0f, 10.0f, 5.0f, 2.5f, 1.0f, 0.5f, 0.25f, 0.1f, 0.05f, 0.025f, 0.01f, 0.005f,
    0.0025f, 0.001f, 0.0005f, 0.00025f, 0.0001f, 0.00005f,
};

// Half the rates of TimeBaseTableFixed.
constexpr std::array<int32_t, kFftRangeCount> kHalfFixedRates = {
    20000000, 10000000, 5000000, 2000000, 1000000, 500000, 200000, 100000, 50000,
    20000, 10000, 5000, 2000, 1000, 500, 200, 100,
};

constexpr bool InRange(int index, std::size_t size) noexcept
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// The wanted-length floor of the slow time bases.
constexpr int SlowFloor(int timeBaseIndex) noexcept
{
    // Meaningful for slow time bases only; every index other than 29 and 30 gets 20000, so the
    // caller checks for slow first.
    return timeBaseIndex == 29 ? 50000 : (timeBaseIndex == 30 ? 100000 : 20000);
}

// The largest power of ten not above value (value >= 1).
constexpr int32_t PowerOfTenBelow(int32_t value) noexcept
{
    int32_t step = 1;
    // Comparing with value / 10 keeps step * 10 from passing value, so it cannot overflow. For
    // 2500 the step goes 1, 10, 100, 1000 and stops, as 1000 > 250.
    while (step <= value / 10) {
        step *= 10;
    }
    return step;
}

} // namespace

TimeBaseRecord SelectTimeBaseRow(int timeBaseIndex, bool paired) noexcept
{
    const int i = ClampIndex(timeBaseIndex, kTimeBaseCount);
    return paired ? TimeBaseTablePaired[i] : TimeBaseTableSingle[i];
}

float TimePerScreenMs(int timeBaseIndex) noexcept
{
    if (!InRange(timeBaseIndex, kMsPerDivision.size())) {
        return 100.0f;
    }
    // Ten divisions make a screen: index 15 is 10 ms per division and gives 100 ms, the same as
    // the fallback above.
    return 10.0f * kMsPerDivision[timeBaseIndex];
}

float ProbeFactor(int probeIndex) noexcept
{
    return InRange(probeIndex, kProbeFactors.size()) ? kProbeFactors[probeIndex] : 1.0f;
}

int32_t DigitalSampleRate(int rateIndex) noexcept
{
    return InRange(rateIndex, kDigitalRates.size()) ? kDigitalRates[rateIndex] : 10000000;
}

float RangeCodeToFullScale(int rangeCode) noexcept
{
    return InRange(rangeCode, kFullScale.size()) ? kFullScale[rangeCode] : 1.0f;
}

float NyquistFrequencyMHz(int timeBaseIndex, bool paired) noexcept
{
    // Paired channels stay at their top value for two more indexes: at index 13 the result is 20
    // single but 10 paired, and from 15 on both read the same entry. Indexes outside the time
    // bases also get the top value.
    const int first = paired ? 15 : 13;
    if (timeBaseIndex < first || timeBaseIndex >= kTimeBaseCount) {
        return paired ? 10.0f : 40.0f;
    }
    return kNyquistFrom13[timeBaseIndex - 13];
}

int32_t FftSpanHz(int fftRangeIndex) noexcept
{
    // The 0 for an unknown index becomes an empty text in FftSpanText and a 20 MHz span in
    // TimeBaseScaleValue.
    return InRange(fftRangeIndex, kHalfFixedRates.size()) ? kHalfFixedRates[fftRangeIndex] : 0;
}

FrequencyInUnit SplitFrequency(int32_t hertz) noexcept
{
    if (hertz >= 1000000) {
        return {static_cast<float>(hertz / 1e6), L"MHz"};
    }
    if (hertz >= 1000) {
        return {static_cast<float>(hertz / 1e3), L"kHz"};
    }
    return {static_cast<float>(hertz), L"Hz"};
}

std::wstring FftSpanText(int fftRangeIndex)
{
    const int32_t hertz = FftSpanHz(fftRangeIndex);
    if (hertz <= 0) {
        return std::wstring();
    }
    const FrequencyInUnit f = SplitFrequency(hertz);
    // The spans are whole numbers in their units.
    return std::to_wstring(static_cast<long long>(f.value)) + L" " + f.unit;
}

float TimeBaseScaleValue(int fftRangeIndex, int points) noexcept
{
    const int32_t span = FftSpanHz(fftRangeIndex);
    const int32_t rate = span > 0 ? span : 20000000;
    // Worked in double before narrowing: index 0 has a span of 20000000, so 1000 points give
    // 0.0001.
    return static_cast<float>(2.0 * static_cast<double>(points) / rate);
}

int32_t RecordLengthToSamples(const RecordLength& length) noexcept
{
    // An unknown unit leaves the multiplier at 0 and yields 0 samples, which
    // FitTimeBaseToRecordLength takes as a request for the unchanged base row.
    int64_t multiplier = 0;
    const std::wstring_view unit = length.unit;
    if (unit == L"S") {
        multiplier = 1;
    } else if (unit == L"KS") {
        multiplier = 1000;
    } else if (unit == L"MS") {
        multiplier = 1000000;
    } else if (unit == L"GS") {
        multiplier = 1000000000;
    }
    // |count| < 2^31 and multiplier <= 1e9, so the product fits in 64 bits.
    const int64_t samples = static_cast<int64_t>(length.count) * multiplier;
    // Saturates instead of wrapping: 3 GS is 3000000000 samples, which does not fit in 32 bits and
    // becomes 2147483647.
    if (samples > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (samples < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(samples);
}

void FitTimeBaseToRecordLength(int timeBaseIndex, int wantedPoints, TimeBaseRecord& row) noexcept
{
    const int32_t baseRate = row.baseRate;
    const int32_t basePoints = row.basePoints;
    const bool slow = timeBaseIndex >= kFirstSlowTimeBase && timeBaseIndex < kTimeBaseCount;
    const auto keepBase = [&] {
        row.effectivePoints = basePoints;
        row.effectiveRate = baseRate;
    };

    int32_t n = wantedPoints;
    // Zero keeps the base row on every time base. A negative length does so only on the fast ones;
    // on a slow one it goes on and is raised to the floor below.
    if ((slow && n == 0) || (!slow && n <= 0)) {
        keepBase();
        return;
    }
    if (slow && n <= SlowFloor(timeBaseIndex)) {
        n = SlowFloor(timeBaseIndex);
    } else if (n > 1000000) {
        n = 1000000;
    }
    // Beyond this point 0 < n < basePoints holds, which the division and the loop below rely on.
    // The record is never stretched past its base length.
    if (n >= basePoints) {
        keepBase();
        return;
    }
    // Lower n until it divides the base points. Each step is the largest power of ten not
    // above the remainder d; since d < n, n stays positive, and n = 1 divides everything,
    // so the loop always ends (remainders below 10 step by 1).
    while (basePoints % n != 0) {
        n -= PowerOfTenBelow(basePoints % n);
    }
    // Points and rate shrink by the same factor, so the time covered stays the same apart from
    // integer rounding of the rate. With 10000 base points and 3000 wanted on a fast time base,
    // the remainder 1000 lowers n to 2000, the factor is 5, and the rate drops to a fifth.
    const int32_t factor = basePoints / n;
    row.effectivePoints = basePoints / factor;
    row.effectiveRate = baseRate / factor;
}

TimeBaseRecord CaptureTimeBaseRow(const ChannelSettings& channels, const RecordLength& length) noexcept
{
    const auto on = [&channels](std::size_t c) { return !IsRangeOff(channels[c].rangeCode); };
    const int timeBase = channels[0].timeBaseIndex;
    // The paired table applies as soon as both channels of 0 and 1, or both of 2 and 3, are on;
    // channels 0 and 2 together still count as single. The time base is read from channel 0 alone.
    // The row is a copy, so fitting it leaves the tables as they are.
    TimeBaseRecord row = SelectTimeBaseRow(timeBase, (on(0) && on(1)) || (on(2) && on(3)));
    FitTimeBaseToRecordLength(timeBase, RecordLengthToSamples(length), row);
    return row;
}

} // namespace Tessaryn
