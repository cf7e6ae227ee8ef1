/*
 * Ties the list of user probes to the probe indexes that channels hold. An index is
 * kFirstUserProbeIndex plus the position in the list, so after a change to the list the map has to
 * be built again and each held index passed through RemapProbeIndex.
 */
#include "mainwindow/UserProbeList.h"

#include <algorithm>

namespace Tessaryn {

std::wstring ShownProbeUnit(const ProbeRecord& probe)
{
    if (!probe.shortUnit.empty())
        return probe.shortUnit;
    // No symbol given: the one of the probe's base kind (the current clamps measure amperes).
    return probe.kind >= 8 && probe.kind <= 11 ? L"A" : L"V";
}

ProbeRangeMap BuildProbeRangeMap(const ProbeList& probes)
{
    ProbeRangeMap map;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const ProbeRecord& p = probes[i];
        map[kFirstUserProbeIndex + int32_t(i)] =
            UserProbeEntry{p.kind, float(p.gradient), float(p.offset), ShownProbeUnit(p)};
    }
    return map;
}

int RemapProbeIndex(int probe, const ProbeList& before, const ProbeList& after)
{
    if (probe < kFirstUserProbeIndex)
        return probe;
    const std::size_t old = std::size_t(probe - kFirstUserProbeIndex);
    if (old >= before.size())
        return kDefaultProbeKind;
    // With ids 7 and 9 before and only 9 after, index 13 finds id 9 and becomes 12.
    const int32_t id = before[old].id;
    const auto it = std::find_if(after.begin(), after.end(), [id](const ProbeRecord& p) { return p.id == id; });
    if (it == after.end())
        return kDefaultProbeKind;
    return kFirstUserProbeIndex + int(it - after.begin());
}

} // namespace Tessaryn
