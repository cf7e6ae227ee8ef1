#pragma once
// One selected math channel (element of the store's math-channel list). Stored raw, 8 bytes,
// in wave data and settings files: int32 channel id, then a second word made of two 8-bit
// flags and two unused bytes. The math-channel dialog sets both flags to 1 when it adds an
// entry.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Tessaryn {

struct MathChannelSelection {
    std::int32_t channelId = 0;   // 6-19 fixed operations, 20 and above user formulas
    std::uint8_t enabled = 0;     // first flag of the second word
    std::uint8_t shown = 0;       // second flag of the second word
    std::uint8_t unused[2] = {0, 0};

    bool operator==(const MathChannelSelection&) const = default;
};

static_assert(sizeof(MathChannelSelection) == 8);
static_assert(std::is_trivially_copyable_v<MathChannelSelection>);
static_assert(std::is_standard_layout_v<MathChannelSelection>);
static_assert(offsetof(MathChannelSelection, channelId) == 0);
static_assert(offsetof(MathChannelSelection, enabled) == 4);
static_assert(offsetof(MathChannelSelection, shown) == 5);
static_assert(offsetof(MathChannelSelection, unused) == 6);

} // namespace Tessaryn
