#pragma once
// One stored reference trace of the reference-wave library: a copy of one channel's raw
// samples with the settings needed to convert and draw it again. The store keeps the library
// as a map from id (10000 and above) to ReferenceWave.
#include <cstdint>
#include <string>
#include <vector>

namespace Tessaryn {

struct ReferenceWave {
    int32_t number = 0;         // the library item's number; the views label it when >= 2
    uint32_t colour = 0;        // ARGB, blue in the lowest byte
    uint8_t shown = 0;          // the trace is displayed
    std::wstring name;          // display name
    int32_t timeBaseIndex = 0;  // TimeBaseIndex of the source channel at capture
    int32_t rangeCode = 0;      // RangeCode of the source channel (automatic codes replaced)
    int32_t probeIndex = 0;     // probe index of the source channel
    uint8_t modeFlag = 0;       // the source channel record's mode byte
    int32_t byteCount = 0;      // valid sample bytes
    int32_t bufferSize = 0;     // size of the sample buffer in bytes, at least byteCount
    std::vector<uint8_t> samples; // raw signed 16-bit little-endian samples, owned by the wave
    float calibration1 = 0.0f;  // the source channel's calibration values at capture
    float calibration2 = 0.0f;
    double probeFactor = 1.0;
    double probeOffset = 0.0;
    std::wstring unit;          // "V", "A" or a user probe's unit

    // Frees the sample buffer.
    void FreeSamples() noexcept
    {
        std::vector<uint8_t>().swap(samples);
        byteCount = 0;
        bufferSize = 0;
    }

    friend bool operator==(const ReferenceWave&, const ReferenceWave&) = default;
};

// Library ids are given by the reference-wave dialog and start here.
inline constexpr int32_t kFirstReferenceWaveId = 10000;

} // namespace Tessaryn
