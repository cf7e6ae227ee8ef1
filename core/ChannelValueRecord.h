#pragma once
// Per-channel settings and the record length, as the channel panel, the acquisition stage,
// the views and both file formats exchange them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace Tessaryn {

// Channels A-D are indexed 0-3 in every per-channel array of the store.
inline constexpr int kChannelCount = 4;

// One analogue channel's settings. Files store it field by field, so the layout below is
// only an in-memory contract; it is kept fixed so that every copy is a plain byte copy.
struct ChannelValueRecord {
    static constexpr std::size_t kUnitCapacity = 16; // at most 15 characters and the NUL

    int32_t timeBaseIndex = 14; // TimeBaseIndex 0-30; channel A's governs the acquisition
    int32_t rangeCode = 0;      // RangeCode: 0/34 off, 1/35 automatic, 2-33 volts, 36-46 amperes
    uint8_t coupling = 0;       // 1 when the coupling combo shows its first entry (AC), 0 (DC)
    uint8_t padding0[3] = {};
    int32_t probeIndex = 3;     // 0-11 built-in probes (3 is 1:1), 12 and above user probes
    char unit[kUnitCapacity] = {'V'}; // 8-bit unit text, NUL-terminated
    uint8_t reserved[12] = {};  // keeps the record at its 48-byte size
    int32_t spare = 0;          // carried with the channel and saved in both files

    // The unit text up to its terminator.
    std::string_view Unit() const noexcept
    {
        return std::string_view(unit, strnlen(unit, kUnitCapacity - 1));
    }

    // Replaces the unit text; anything beyond 15 characters is cut off.
    void SetUnit(std::string_view text) noexcept
    {
        const std::size_t n = text.size() < kUnitCapacity - 1 ? text.size() : kUnitCapacity - 1;
        std::memset(unit, 0, sizeof unit);
        std::memcpy(unit, text.data(), n);
    }

    friend bool operator==(const ChannelValueRecord& a, const ChannelValueRecord& b) noexcept
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

static_assert(sizeof(ChannelValueRecord) == 48);
static_assert(offsetof(ChannelValueRecord, timeBaseIndex) == 0);
static_assert(offsetof(ChannelValueRecord, rangeCode) == 4);
static_assert(offsetof(ChannelValueRecord, coupling) == 8);
static_assert(offsetof(ChannelValueRecord, probeIndex) == 12);
static_assert(offsetof(ChannelValueRecord, unit) == 16);
static_assert(offsetof(ChannelValueRecord, spare) == 44);

using ChannelSettings = std::array<ChannelValueRecord, kChannelCount>;

// Record length chosen in the time-base panel: count x 1, 1000, 1e6 or 1e9 samples for the
// unit texts "S", "KS", "MS" and "GS" (RecordLengthToSamples).
struct RecordLength {
    int32_t count = 1;
    std::wstring unit = L"MS";

    friend bool operator==(const RecordLength&, const RecordLength&) = default;
};

} // namespace Tessaryn
