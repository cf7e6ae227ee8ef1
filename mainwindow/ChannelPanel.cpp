/*
 * Turns range codes and probe numbers into what the channel controls show: a list position, an
 * image, a scale label, a range text and trigger level limits. A probe number is first reduced to
 * a built-in kind by ProbeListKind, and that kind's code list then serves the position, lookup and
 * on/off rules. User probes also rescale the values by their gradient over the base kind's factor.
 * Nothing is kept between calls; the caller passes the probe map, and the probe pointer
 * LevelLimitsOnProbe returns points into that map.
 */
#include "mainwindow/ChannelPanel.h"

#include "core/TextFormat.h"
#include "core/TimeBaseTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tessaryn {

namespace {

const std::vector<int>& NoCodes()
{
    // A static empty list lets ProbeListCodes return a reference in the no-list case as well.
    static const std::vector<int> none;
    return none;
}

bool IsAmpereKind(int kind) { return kind >= 8 && kind < kBuiltinProbeKinds; }

} // namespace

bool ChannelIsOn(const ChannelValueRecord& channel) { return !IsRangeOff(channel.rangeCode); }

bool ChannelPairActive(const ChannelSettings& channels)
{
    return (ChannelIsOn(channels[0]) && ChannelIsOn(channels[1])) ||
           (ChannelIsOn(channels[2]) && ChannelIsOn(channels[3]));
}

int ProbeListKind(int probe, const ProbeRangeMap& map)
{
    if (probe >= 0 && probe < kBuiltinProbeKinds)
        return probe;
    const auto it = map.find(probe);
    // Finding the probe is not enough: its base kind selects a built-in list, so a stored kind out
    // of range counts as having no list.
    if (it == map.end() || it->second.baseKind < 0 || it->second.baseKind >= kBuiltinProbeKinds)
        return -1;
    return it->second.baseKind;
}

const std::vector<int>& ProbeListCodes(int probe, const ProbeRangeMap& map)
{
    const int kind = ProbeListKind(probe, map);
    return kind < 0 ? NoCodes() : ProbeRangeCodes(kind);
}

int RangeListPosition(int code, int probe, const ProbeRangeMap& map)
{
    if (IsRangeOff(code))
        return 0;
    const std::vector<int>& codes = ProbeListCodes(probe, map);
    if (codes.empty())
        return 0;
    const auto found = std::find(codes.begin(), codes.end(), code);
    if (found != codes.end())
        return int(found - codes.begin());
    // An automatic code of the other unit ends here too, at position 1 of the probe's own list.
    if (!IsValidRangeCode(code) || IsRangeAuto(code))
        return 1;
    // The smallest range of the list that holds the code's limit, in the same unit.
    const ChannelRangeEntry& wanted = ChannelRangeRow(code);
    // Positions 0 and 1 are off and automatic, so the search starts at the first fixed range.
    // Taking the first match gives the smallest range as long as the list ascends.
    for (std::size_t p = 2; p < codes.size(); ++p) {
        const ChannelRangeEntry& row = ChannelRangeRow(codes[p]);
        if (row.unit == wanted.unit && row.max >= wanted.max)
            return int(p);
    }
    return 1;
}

std::optional<int> RangeCodeAt(int position, int probe, const ProbeRangeMap& map)
{
    const std::vector<int>& codes = ProbeListCodes(probe, map);
    if (position < 0 || position >= int(codes.size()))
        return std::nullopt;
    return codes[std::size_t(position)];
}

int ToggledRangeCode(int code, int probe, const ProbeRangeMap& map)
{
    // The unit comes from the probe's list and not from the old code: RANGE_OFF on a probe of kind
    // 8 switches to RANGE_AUTO_AMPS.
    const bool amps = IsAmpereKind(ProbeListKind(probe, map));
    if (!IsRangeOff(code))
        return amps ? RANGE_OFF_AMPS : RANGE_OFF;
    return amps ? RANGE_AUTO_AMPS : RANGE_AUTO;
}

std::wstring RangeStateImage(int code, int kind)
{
    int number = 0;
    if (IsRangeOff(code)) {
        number = 1;
    } else if (IsRangeAuto(code)) {
        number = 13;
    } else if (kind >= 0 && kind < 8) {
        const std::vector<int>& codes = ProbeRangeCodes(kind);
        // Skipping two entries needs a list that holds at least off and automatic. The image
        // number is the list position, so the first fixed range gives RangeState02.png.
        const auto it = std::find(codes.begin() + 2, codes.end(), code);
        if (it != codes.end())
            number = int(it - codes.begin());
    } else if (IsAmpereKind(kind)) {
        struct Pair {
            int code;
            int image;
        };
        // One row per ampere kind, 8 to 11. The image depends on the kind as well as the code:
        // code 42 has image 9 for kind 9, 8 for kind 10 and 3 for kind 11.
        static const std::vector<Pair> ampere[4] = {
            {{36, 3}, {37, 5}, {38, 7}, {39, 8}, {40, 10}, {41, 12}},
            {{39, 3}, {40, 5}, {41, 7}, {42, 9}, {43, 11}},
            {{39, 3}, {40, 5}, {41, 7}, {42, 8}, {43, 9}, {44, 11}},
            {{42, 3}, {43, 5}, {44, 7}, {45, 9}, {46, 11}},
        };
        for (const Pair& p : ampere[kind - 8])
            if (p.code == code)
                number = p.image;
    }
    if (number == 0)
        return {};
    wchar_t text[40];
    std::swprintf(text, 40, L"images/RangeState%02d.png", number);
    return text;
}

std::optional<std::wstring> ScaleLabelText(int code, int probe, const ProbeRangeMap& map)
{
    if (IsRangeOff(code))
        return std::wstring(L"1V / \n div");
    const ChannelRangeEntry& row = ChannelRangeRow(code);
    float perDivision = std::fabs(row.max - row.min) / 10.0f;
    std::wstring unit = row.unit;
    if (probe >= kBuiltinProbeKinds) {
        const auto it = map.find(probe);
        if (it == map.end())
            return std::nullopt;
        // The offset is left out because it cancels in a difference. With a span of 2, a gradient
        // of 5 and a factor of 10 the result is 5 * 2 / (10 * 10) = 0.1 per division.
        perDivision = it->second.gradient * std::fabs(row.max - row.min) / (ProbeFactor(it->second.baseKind) * 10.0f);
        unit = it->second.unit;
    }
    float exponent = 0.0f;
    std::wstring prefixed = unit;
    PickSiPrefix(perDivision, unit, exponent, prefixed);
    wchar_t text[64];
    std::swprintf(text, 64, L"%.1f %ls/\n div", double(perDivision) * std::pow(10.0, double(exponent)), prefixed.c_str());
    return std::wstring(text);
}

std::wstring UserProbeRangeText(const ChannelRangeEntry& row, const UserProbeEntry& probe)
{
    const float factor = ProbeFactor(probe.baseKind);
    // A row of -10 to 10 with gradient 2, factor 10 and offset 1 gives -1 and 3. The ends keep the
    // row's order, so a negative gradient puts the larger value first.
    const float lo = row.min * probe.gradient / factor + probe.offset;
    const float hi = row.max * probe.gradient / factor + probe.offset;
    return FormatWithSiPrefix(lo, probe.unit, false) + L"..." + FormatWithSiPrefix(hi, probe.unit, false);
}

std::optional<std::wstring> ChannelRangeText(int code, int probe, const ProbeRangeMap& map)
{
    const ChannelRangeEntry& row = ChannelRangeRow(code);
    if (probe < kBuiltinProbeKinds)
        return row.label;
    const auto it = map.find(probe);
    if (it == map.end())
        return std::nullopt;
    return UserProbeRangeText(row, it->second);
}

int TriggerSourceChannel(const ChannelSettings& channels, int source)
{
    // The bounds are tested first, since a source outside the channels must not index the
    // settings.
    if (source >= 0 && source < kChannelCount && ChannelIsOn(channels[std::size_t(source)]))
        return source;
    for (int c = 0; c < kChannelCount; ++c)
        if (ChannelIsOn(channels[std::size_t(c)]))
            return c;
    return source;
}

ProbeLevelLimits LevelLimitsOnProbe(LevelLimits range, int probe, const ProbeRangeMap& map)
{
    if (probe < kBuiltinProbeKinds)
        return {range};
    const auto it = map.find(probe);
    if (it == map.end() || it->second.baseKind < 0 || it->second.baseKind >= kBuiltinProbeKinds)
        return {range};
    const UserProbeEntry& p = it->second;
    const float factor = ProbeFactor(p.baseKind);
    const float a = range.lo * p.gradient / factor + p.offset;
    const float b = range.hi * p.gradient / factor + p.offset;
    return {{std::min(a, b), std::max(a, b)}, &p};
}

LevelLimits TriggerLevelLimits(int code, int probe, const ProbeRangeMap& map)
{
    const float full = RangeCodeToFullScale(code);
    return LevelLimitsOnProbe({-full, full}, probe, map).limits;
}

void ClampTriggerLevels(TriggerRecord& trigger, LevelLimits limits)
{
    const auto clamp = [&](float& level) {
        if (level > limits.hi)
            level = limits.hi;
        else if (level < limits.lo)
            level = limits.lo;
    };
    switch (trigger.kind) {
    case TRIG_EDGE:
    case TRIG_ADVANCED_EDGE:
    case TRIG_PULSE_WIDTH:
    case TRIG_INTERVAL:
    case TRIG_LEVEL_DROPOUT:
        clamp(trigger.level);
        break;
    case TRIG_WINDOW:
    case TRIG_WINDOW_PULSE_WIDTH:
    case TRIG_WINDOW_DROPOUT:
    case TRIG_SHORT_PULSE:
        // The two levels are clamped one by one, so both end on the same limit when both lay
        // beyond it.
        clamp(trigger.windowLevel1);
        clamp(trigger.windowLevel2);
        break;
    default:
        break;
    }
}

} // namespace Tessaryn
