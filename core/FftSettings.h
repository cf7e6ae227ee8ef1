#pragma once
// Spectrum settings of the frequency mode; written raw (40 bytes) to the settings file and to
// wave data files, so the byte layout below is a file format.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tessaryn {

struct FftSettings {
    int32_t rangeIndex = 3;       // frequency span 0-16; selects the row of TimeBaseTableFixed
    int32_t points = 128;         // a power of two from 128; the transform length is twice this
    int32_t window = 1;           // FftWindowType 0-7
    int32_t yShowMode = 0;        // vertical display mode
    int32_t yScale = 0;           // vertical scale
    int32_t yUnit = 0;            // SpectrumUnit 0-3
    int32_t xScale = 0;           // horizontal scale
    float impedance = 600.0f;     // reference impedance in ohms for dBm
    float referenceLevel = 774.6f; // reference level of the relative dB unit
    uint8_t flag = 0;             // set while the current mode's views need the FFT stage
    uint8_t padding0[3] = {};

    friend bool operator==(const FftSettings& a, const FftSettings& b) noexcept
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

static_assert(sizeof(FftSettings) == 40);
static_assert(offsetof(FftSettings, rangeIndex) == 0);
static_assert(offsetof(FftSettings, points) == 4);
static_assert(offsetof(FftSettings, window) == 8);
static_assert(offsetof(FftSettings, yShowMode) == 12);
static_assert(offsetof(FftSettings, yScale) == 16);
static_assert(offsetof(FftSettings, yUnit) == 20);
static_assert(offsetof(FftSettings, xScale) == 24);
static_assert(offsetof(FftSettings, impedance) == 28);
static_assert(offsetof(FftSettings, referenceLevel) == 32);
static_assert(offsetof(FftSettings, flag) == 36);

} // namespace Tessaryn
