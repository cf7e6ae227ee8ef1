#pragma once
// Float-to-integer conversions with defined results for every input.
//
// The instrument's arithmetic truncates toward zero. A value outside the target range
// saturates at the nearest end, and NaN becomes 0, so no conversion is undefined behaviour.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Tessaryn {

// Truncates toward zero and saturates to the range of Int; NaN gives 0.
template <typename Int = int, typename Float>
constexpr Int TruncateSaturate(Float value) noexcept
{
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    if (value != value) {
        return 0;
    }
    constexpr Int lo = std::numeric_limits<Int>::min();
    constexpr Int hi = std::numeric_limits<Int>::max();
    // Compare in long double so that the bounds of 64-bit types are exact.
    const long double v = static_cast<long double>(value);
    if (v <= static_cast<long double>(lo)) {
        return lo;
    }
    if (v >= static_cast<long double>(hi)) {
        return hi;
    }
    return static_cast<Int>(v);
}

// Rounds half away from zero, then saturates like TruncateSaturate.
template <typename Int = int, typename Float>
Int RoundSaturate(Float value) noexcept
{
    return TruncateSaturate<Int>(std::round(static_cast<long double>(value)));
}

// Clamps an index read from settings or files to [0, count-1]; count must be positive.
constexpr int ClampIndex(int index, int count) noexcept
{
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

} // namespace Tessaryn
