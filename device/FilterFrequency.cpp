/*
 * Converts cut-off frequencies between Hz and text and moves them along a ladder of decade-sized
 * steps.
 */
#include "device/FilterFrequency.h"

#include "core/NumberText.h"

#include <cmath>

namespace Tessaryn {

std::wstring FormatFrequency(float hz)
{
    if (hz > 999999.999f)
        return FixedText(hz / 1000000.0f, 3) + L" M";
    if (hz > 999.999f)
        return FixedText(hz / 1000.0f, 3) + L" k";
    return FixedText(hz, 3) + L" ";
}

float ParseFrequency(std::wstring_view text)
{
    float v = float(LeadingNumber(text));
    if (text.find_first_of(L"Mm") != std::wstring_view::npos)
        v *= 1000000.0f;
    else if (text.find_first_of(L"Kk") != std::wstring_view::npos)
        v *= 1000.0f;
    // Written as a negated comparison so that a NaN also gives the minimum.
    if (!(v >= kFilterTypedMinimum))
        return kFilterTypedMinimum;
    return v >= kFilterMaximum ? kFilterMaximum : v;
}

void StepFrequencyUp(float& hz)
{
    if (std::isnan(hz) || hz < 1000.0f) {
        hz = 1000.0f;
        return;
    }
    // A value on a decade takes the larger step: 1e4 goes to 20000, while 2500 goes to trunc(3.5)
    // * 1000 = 3000.
    const float step = hz >= 1e6f ? 1e6f : hz >= 1e5f ? 1e5f : hz >= 1e4f ? 1e4f : 1000.0f;
    hz = std::trunc(hz / step + 1.0f) * step;
}

void StepFrequencyDown(float& hz)
{
    if (std::isnan(hz)) {
        hz = 1000.0f;
        return;
    }
    if (hz > 1e7f)
        return;
    // Here a value on a decade takes the smaller step, so 1e4 goes down to 9000 and not to 0.
    const float step = hz <= 10.0f    ? 1.0f
                       : hz <= 100.0f ? 10.0f
                       : hz <= 1000.0f ? 100.0f
                       : hz <= 1e4f   ? 1000.0f
                       : hz <= 1e5f   ? 1e4f
                       : hz <= 1e6f   ? 1e5f
                                      : 1e6f;
    const float quotient = hz / step;
    const float below = quotient - 1.0f;
    // Rounding up keeps the nearest multiple below: 2500 gives ceil(1.5) * 1000 = 2000, and 3000
    // gives 2000 too.
    hz = std::ceil(below) * step;
}

float UsableCutoff(float hz) { return std::isfinite(hz) && hz > 0.0f ? hz : 1000.0f; }

}  // namespace Tessaryn
