#pragma once
// Logic-mode options: sample rate, sample limit and the per-channel thresholds that turn an
// analogue channel into logic levels. Written raw (112 bytes) to the settings file and to wave
// data files, so the byte layout below is a file format.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tessaryn {

// One channel's logic thresholds (24 bytes).
struct DigitalChannelThreshold {
    double threshold = 1.0;        // volts; the level between logic 0 and 1
    double secondThreshold = -1.0;
    int32_t spareA = 7;
    int32_t spareB = 0;
};

static_assert(sizeof(DigitalChannelThreshold) == 24);
static_assert(offsetof(DigitalChannelThreshold, threshold) == 0);
static_assert(offsetof(DigitalChannelThreshold, secondThreshold) == 8);
static_assert(offsetof(DigitalChannelThreshold, spareA) == 16);
static_assert(offsetof(DigitalChannelThreshold, spareB) == 20);

struct DigitalOptions {
    int32_t sampleRateIndex = 0;   // logic sample-rate index 0-5 (DigitalSampleRate)
    int32_t sampleLimit = 1000000; // samples per logic capture
    std::array<DigitalChannelThreshold, 4> channels{}; // channels A-D
    int32_t spare = 0;
    uint8_t padding0[4] = {};      // up to the record's 8-byte alignment

    friend bool operator==(const DigitalOptions& a, const DigitalOptions& b) noexcept
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

static_assert(sizeof(DigitalOptions) == 112);
static_assert(alignof(DigitalOptions) == 8);
static_assert(offsetof(DigitalOptions, sampleRateIndex) == 0);
static_assert(offsetof(DigitalOptions, sampleLimit) == 4);
static_assert(offsetof(DigitalOptions, channels) == 8);
static_assert(offsetof(DigitalOptions, spare) == 104);

} // namespace Tessaryn
