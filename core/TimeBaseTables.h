#pragma once
// The fixed lists that acquisition settings are chosen from (time base, record length, range,
// probe, logic sample rate, FFT span) and the small conversions that turn those choices into
// sample rates, point counts, full-scale values and screen times.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ChannelValueRecord.h"

namespace Tessaryn {

// Time-base choices 0-30; 19 and above are the slow (rolling) time bases.
inline constexpr int kTimeBaseCount = 31;
inline constexpr int kFirstSlowTimeBase = 19;
// Rows of TimeBaseTableFixed, indexed by the FFT span (FftSettings::rangeIndex).
inline constexpr int kFftRangeCount = 17;

// One row of the time-base tables; seven 32-bit words in this order.
struct TimeBaseRecord {
    int32_t baseRate = 0;        // converter sample rate, samples per second
    int32_t basePoints = 0;      // samples of one screen at the base rate
    int32_t blockFactor = 0;     // 32 for the short records, halving to 1 as the record grows
    int32_t recordBlocks = 0;    // record length in 2048-byte blocks, as sent to the device
    int32_t slowFlag = 0;        // 1 for the slow time bases
    int32_t effectiveRate = 0;   // sample rate after decimation
    int32_t effectivePoints = 0; // points after decimation

    friend bool operator==(const TimeBaseRecord&, const TimeBaseRecord&) = default;
};
static_assert(sizeof(TimeBaseRecord) == 28);
static_assert(offsetof(TimeBaseRecord, baseRate) == 0);
static_assert(offsetof(TimeBaseRecord, basePoints) == 4);
static_assert(offsetof(TimeBaseRecord, blockFactor) == 8);
static_assert(offsetof(TimeBaseRecord, recordBlocks) == 12);
static_assert(offsetof(TimeBaseRecord, slowFlag) == 16);
static_assert(offsetof(TimeBaseRecord, effectiveRate) == 20);
static_assert(offsetof(TimeBaseRecord, effectivePoints) == 24);

namespace detail {
constexpr TimeBaseRecord FixedRow(int32_t rate)
{
    return {rate, 4000000, 1, 3097, 0, rate, 4000000};
}
} // namespace detail

// Frequency mode, indexed by the FFT span.
inline constexpr std::array<TimeBaseRecord, kFftRangeCount> TimeBaseTableFixed = {
    detail::FixedRow(40000000), detail::FixedRow(20000000), detail::FixedRow(10000000),
    detail::FixedRow(4000000),  detail::FixedRow(2000000),  detail::FixedRow(1000000),
    detail::FixedRow(400000),   detail::FixedRow(200000),   detail::FixedRow(100000),
    detail::FixedRow(40000),    detail::FixedRow(20000),    detail::FixedRow(10000),
    detail::FixedRow(4000),     detail::FixedRow(2000),     detail::FixedRow(1000),
    detail::FixedRow(400),      detail::FixedRow(200),
};

// While at most one channel of each pair (A/B, C/D) is on.
inline constexpr std::array<TimeBaseRecord, kTimeBaseCount> TimeBaseTableSingle = {{
    {80000000, 80, 32, 3, 0, 80000000, 80},
    {80000000, 160, 32, 5, 0, 80000000, 160},
    {80000000, 400, 32, 13, 0, 80000000, 400},
    {80000000, 800, 32, 25, 0, 80000000, 800},
    {80000000, 1600, 32, 50, 0, 80000000, 1600},
    {80000000, 4000, 32, 125, 0, 80000000, 4000},
    {80000000, 8000, 32, 250, 0, 80000000, 8000},
    {80000000, 16000, 32, 500, 0, 80000000, 16000},
    {80000000, 40000, 32, 1250, 0, 80000000, 40000},
    {80000000, 80000, 32, 2500, 0, 80000000, 80000},
    {80000000, 160000, 16, 2500, 0, 80000000, 160000},
    {80000000, 400000, 8, 3125, 0, 80000000, 400000},
    {80000000, 800000, 4, 3125, 0, 80000000, 800000},
    {80000000, 1600000, 2, 1563, 0, 40000000, 800000},
    {80000000, 4000000, 1, 977, 0, 20000000, 1000000},
    {80000000, 8000000, 1, 977, 0, 10000000, 1000000},
    {80000000, 16000000, 1, 977, 0, 5000000, 1000000},
    {80000000, 40000000, 1, 977, 0, 2000000, 1000000},
    {80000000, 80000000, 1, 1085, 0, 1000000, 1000000},
    {20000000, 40000000, 1, 16384, 1, 500000, 1000000},
    {20000000, 100000000, 1, 16384, 1, 200000, 1000000},
    {20000000, 200000000, 1, 16384, 1, 100000, 1000000},
    {20000000, 400000000, 1, 16384, 1, 50000, 1000000},
    {20000000, 1000000000, 1, 16384, 1, 20000, 1000000},
    {20000000, 2000000000, 1, 16384, 1, 10000, 1000000},
    {10000000, 2000000000, 1, 16384, 1, 5000, 1000000},
    {1000000, 500000000, 1, 16384, 1, 2000, 1000000},
    {100000, 100000000, 1, 16384, 1, 1000, 1000000},
    {100000, 200000000, 1, 16384, 1, 500, 1000000},
    {100000, 500000000, 1, 16384, 1, 200, 1000000},
    {100000, 1000000000, 1, 16384, 1, 100, 1000000},
}};

// While both channels of a pair are on (the converter then runs at 20 MS/s). The slow rows
// 19-30 are those of TimeBaseTableSingle.
inline constexpr std::array<TimeBaseRecord, kTimeBaseCount> TimeBaseTablePaired = {{
    {20000000, 20, 32, 1, 0, 20000000, 20},
    {20000000, 40, 32, 2, 0, 20000000, 40},
    {20000000, 100, 32, 4, 0, 20000000, 100},
    {20000000, 200, 32, 7, 0, 20000000, 200},
    {20000000, 400, 32, 13, 0, 20000000, 400},
    {20000000, 1000, 32, 32, 0, 20000000, 1000},
    {20000000, 2000, 32, 63, 0, 20000000, 2000},
    {20000000, 4000, 32, 125, 0, 20000000, 4000},
    {20000000, 10000, 32, 313, 0, 20000000, 10000},
    {20000000, 20000, 32, 625, 0, 20000000, 20000},
    {20000000, 40000, 16, 625, 0, 20000000, 40000},
    {20000000, 100000, 8, 782, 0, 20000000, 100000},
    {20000000, 200000, 4, 782, 0, 20000000, 200000},
    {20000000, 400000, 2, 782, 0, 20000000, 400000},
    {20000000, 1000000, 1, 977, 0, 20000000, 1000000},
    {20000000, 2000000, 1, 1954, 0, 10000000, 1000000},
    {20000000, 4000000, 1, 3908, 0, 5000000, 1000000},
    {20000000, 10000000, 1, 2442, 0, 2000000, 1000000},
    {20000000, 20000000, 1, 1085, 0, 1000000, 1000000},
    TimeBaseTableSingle[19], TimeBaseTableSingle[20], TimeBaseTableSingle[21],
    TimeBaseTableSingle[22], TimeBaseTableSingle[23], TimeBaseTableSingle[24],
    TimeBaseTableSingle[25], TimeBaseTableSingle[26], TimeBaseTableSingle[27],
    TimeBaseTableSingle[28], TimeBaseTableSingle[29], TimeBaseTableSingle[30],
}};

// A copy of the row for a time-base index (clamped to 0-30) from the paired table when both
// channels of a pair are on, else from the single table.
TimeBaseRecord SelectTimeBaseRow(int timeBaseIndex, bool paired) noexcept;

// Time of one screen (ten divisions) in milliseconds; 100 for an index outside 0-30.
float TimePerScreenMs(int timeBaseIndex) noexcept;

// Factor of a built-in probe 0-11; 1 for any other index (user probes are looked up in the
// store's probe library instead).
float ProbeFactor(int probeIndex) noexcept;

// Samples per second of a logic sample-rate choice 0-5; 10000000 for any other.
int32_t DigitalSampleRate(int rateIndex) noexcept;

// Full-scale amplitude of a range (volts for 2-33, amperes for 36-46); 1 for the off and
// automatic codes and for codes outside 0-46.
float RangeCodeToFullScale(int rangeCode) noexcept;

// Half the effective sample rate of a time base in MHz: the top of the frequency axis.
float NyquistFrequencyMHz(int timeBaseIndex, bool paired) noexcept;

// The same figure under the name the main window's readouts use for it.
inline float TimeBaseSpanValue(int timeBaseIndex, bool paired) noexcept
{
    return NyquistFrequencyMHz(timeBaseIndex, paired);
}

// The frequency span of the frequency mode (the top of its frequency axis, half the sample
// rate of TimeBaseTableFixed's row) for an FFT span index 0-16, in hertz; 0 for any other.
// The span choice box, the frequency axis and the FFT stage all read it from here.
int32_t FftSpanHz(int fftRangeIndex) noexcept;

// A span in hertz split into a number and its unit ("MHz", "kHz" or "Hz"): the largest unit
// that keeps the number at 1 or above.
struct FrequencyInUnit {
    float value = 0.0f;
    const wchar_t* unit = L"Hz";
};
FrequencyInUnit SplitFrequency(int32_t hertz) noexcept;

// The text of a span choice, such as "2 MHz" or "500 Hz"; empty for an index outside 0-16.
std::wstring FftSpanText(int fftRangeIndex);

// 2 n / R for the FFT span index (R is half the rate of TimeBaseTableFixed's row; index
// outside 0-16 uses 20000000): the time span of the frequency mode's input.
float TimeBaseScaleValue(int fftRangeIndex, int points) noexcept;

// count x 1, 1e3, 1e6 or 1e9 for the unit texts "S", "KS", "MS", "GS" (compared exactly);
// 0 for any other text. The product is computed in 64 bits and saturates at the int32 range.
int32_t RecordLengthToSamples(const RecordLength& length) noexcept;

// Sets the copy's effective rate and effective points for a wanted record length: both are
// the base words divided by one integer decimation factor. Always returns.
void FitTimeBaseToRecordLength(int timeBaseIndex, int wantedPoints, TimeBaseRecord& row) noexcept;

// The row a scope frame of these settings is captured with: channel A's time base, the
// paired table when both channels of a pair are on, fitted to the record length.
TimeBaseRecord CaptureTimeBaseRow(const ChannelSettings& channels, const RecordLength& length) noexcept;

} // namespace Tessaryn
