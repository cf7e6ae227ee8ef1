#pragma once
// Measurement set-ups and result rows shared by the measurement stage, the spectrum
// measurements, the views and the main window.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Tessaryn {

// What one measurement computes. 0-29 are the time-domain kinds, 42-52 the spectrum
// kinds; -1 means none.
using MeasureType = int;

inline constexpr MeasureType MEASURE_NONE = -1;

// Time-domain measurements (the kinds a user can choose).
inline constexpr MeasureType MEASURE_MAX = 0;
inline constexpr MeasureType MEASURE_MIN = 1;
inline constexpr MeasureType MEASURE_PEAK_TO_PEAK = 2;
inline constexpr MeasureType MEASURE_MIN_TIME = 3;
inline constexpr MeasureType MEASURE_MAX_TIME = 4;
inline constexpr MeasureType MEASURE_MEAN = 5;
inline constexpr MeasureType MEASURE_STD_DEV = 6;
inline constexpr MeasureType MEASURE_RMS = 7;
inline constexpr MeasureType MEASURE_AC_RMS = 8;
inline constexpr MeasureType MEASURE_NEGATIVE_AREA = 9;
inline constexpr MeasureType MEASURE_POSITIVE_AREA = 10;
inline constexpr MeasureType MEASURE_AREA = 11;
inline constexpr MeasureType MEASURE_AMPLITUDE = 12;
inline constexpr MeasureType MEASURE_PERIOD = 13;
inline constexpr MeasureType MEASURE_FREQUENCY = 14;
inline constexpr MeasureType MEASURE_FALL_TIME = 15;
inline constexpr MeasureType MEASURE_RISE_TIME = 16;
inline constexpr MeasureType MEASURE_NEGATIVE_WIDTH = 17;
inline constexpr MeasureType MEASURE_POSITIVE_WIDTH = 18;
inline constexpr MeasureType MEASURE_DUTY = 19;
inline constexpr MeasureType MEASURE_NEGATIVE_DUTY = 20;
inline constexpr MeasureType MEASURE_POSITIVE_DUTY = 21;
inline constexpr MeasureType MEASURE_FALL_SLOPE = 22;
inline constexpr MeasureType MEASURE_RISE_SLOPE = 23;
inline constexpr MeasureType MEASURE_TOP = 24;
inline constexpr MeasureType MEASURE_BASE = 25;
inline constexpr MeasureType MEASURE_PRESHOOT_A = 26;
inline constexpr MeasureType MEASURE_OVERSHOOT_A = 27;
inline constexpr MeasureType MEASURE_OVERSHOOT_B = 28;
inline constexpr MeasureType MEASURE_PRESHOOT_B = 29;
inline constexpr int MEASURE_TIME_DOMAIN_COUNT = 30;

// Intermediate results of the time-domain calculator (edge crossings and the end of the
// rising-edge scan); never offered to the user.
inline constexpr int MEASURE_RISE_10 = 30;
inline constexpr int MEASURE_RISE_20 = 31;
inline constexpr int MEASURE_RISE_50 = 32;
inline constexpr int MEASURE_RISE_80 = 33;
inline constexpr int MEASURE_RISE_90 = 34;
inline constexpr int MEASURE_FALL_10 = 35;
inline constexpr int MEASURE_FALL_20 = 36;
inline constexpr int MEASURE_FALL_50 = 37;
inline constexpr int MEASURE_FALL_80 = 38;
inline constexpr int MEASURE_FALL_90 = 39;
inline constexpr int MEASURE_RISE_SCAN_END = 40;

// Spectrum measurements.
inline constexpr MeasureType SPECTRUM_PEAK_FREQUENCY = 42;
inline constexpr MeasureType SPECTRUM_PEAK_LEVEL = 43;
inline constexpr MeasureType SPECTRUM_PEAK_AMPLITUDE = 44;
inline constexpr MeasureType SPECTRUM_TOTAL_POWER = 45;
inline constexpr MeasureType SPECTRUM_THD = 46;
inline constexpr MeasureType SPECTRUM_THD_DB = 47;
inline constexpr MeasureType SPECTRUM_THD_N_DB = 48;
inline constexpr MeasureType SPECTRUM_SFDR_DB = 49;
inline constexpr MeasureType SPECTRUM_SINAD_DB = 50;
inline constexpr MeasureType SPECTRUM_SNR_DB = 51;
inline constexpr MeasureType SPECTRUM_PEAK_PAIR_RATIO = 52;
inline constexpr MeasureType SPECTRUM_FIRST = SPECTRUM_PEAK_FREQUENCY;
inline constexpr MeasureType SPECTRUM_LAST = SPECTRUM_PEAK_PAIR_RATIO;

// One measurement set-up: the element of the stored measurement lists and the payload of
// the add, edit and remove messages. Copied whole.
struct MeasureItem {
    std::int32_t viewId = 0;      // view that owns the measurement
    std::int32_t itemNumber = 0;  // number the owning view gave the item
    std::int32_t channel = 0;     // 0-3 channels A-D; for spectrum items the FFT source id
    std::int32_t type = 0;        // a MeasureType
    std::int32_t part = 0;        // measured part of the record (0)

    friend bool operator==(const MeasureItem&, const MeasureItem&) = default;
};
static_assert(sizeof(MeasureItem) == 20);
static_assert(offsetof(MeasureItem, viewId) == 0);
static_assert(offsetof(MeasureItem, itemNumber) == 4);
static_assert(offsetof(MeasureItem, channel) == 8);
static_assert(offsetof(MeasureItem, type) == 12);
static_assert(offsetof(MeasureItem, part) == 16);

// One result row of a measurement. Texts are 8-bit, in the ANSI code page. A fresh row has
// view id, item number, channel and part 0, type -1 and six empty texts.
struct MeasureResult {
    int viewId = 0;
    int itemNumber = 0;
    std::string countText;  // number of values the statistics cover, "%d"
    int channel = 0;
    int type = MEASURE_NONE;
    int part = 0;
    std::string valueText;
    std::string minText;
    std::string maxText;
    std::string meanText;
    std::string deviationText;
};

} // namespace Tessaryn
