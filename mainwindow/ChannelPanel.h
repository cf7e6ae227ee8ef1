#pragma once
// The rules of the channel panel without a window: which range list a probe offers, where a
// range code sits in it, the scale label and range-state image of a channel, the range texts
// of a user probe, the pair and trigger-source rules and the trigger level limits.
#include "core/ChannelRangeTable.h"
#include "core/ChannelValueRecord.h"
#include "core/TriggerRecord.h"
#include "files/UserProbeEntry.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Tessaryn {

// User probes by probe index (12 and above): the window's map and the store's copy.
using ProbeRangeMap = std::map<int32_t, UserProbeEntry>;

bool ChannelIsOn(const ChannelValueRecord& channel);
// Channels A and B, or C and D, both on.
bool ChannelPairActive(const ChannelSettings& channels);

// The built-in kind whose range list a probe uses: the probe itself for 0-11, a user probe's
// base kind when the map holds it and that kind is 0-11; -1 otherwise (no list).
int ProbeListKind(int probe, const ProbeRangeMap& map);
// The range codes of that list (empty for -1).
const std::vector<int>& ProbeListCodes(int probe, const ProbeRangeMap& map);

// Where a range code sits in a probe's list: 0 for an off code. A code the list does not
// hold (a loaded or imported code, a code of the other unit) maps to the smallest range of
// the list that reaches the code's limit in the same unit, else to the automatic position 1.
// An empty list (a probe without a list) gives 0. The result is always inside the list.
int RangeListPosition(int code, int probe, const ProbeRangeMap& map);
// The code at a list position; nullopt for a position outside the list.
std::optional<int> RangeCodeAt(int position, int probe, const ProbeRangeMap& map);

// The code a channel button switches to: on -> off, off -> automatic, in the unit of the
// probe's list (amperes for kinds 8-11, also when a user probe borrows them).
int ToggledRangeCode(int code, int probe, const ProbeRangeMap& map);

// "images/RangeState01.png" ... "images/RangeState13.png" for a code of a built-in kind;
// empty for a pair without an image.
std::wstring RangeStateImage(int code, int kind);

// The scale label of a channel ("10.0 mV/\n div"); "1V / \n div" for an off code; nullopt
// for a user probe the map does not hold.
std::optional<std::wstring> ScaleLabelText(int code, int probe, const ProbeRangeMap& map);

// A user probe's text for a range row: "lo...hi" in the probe's unit, one decimal each.
std::wstring UserProbeRangeText(const ChannelRangeEntry& row, const UserProbeEntry& probe);

// The range text of a channel for the information panel: the row's label for a built-in
// probe, the user probe's "lo...hi"; nullopt for a user probe the map does not hold.
std::optional<std::wstring> ChannelRangeText(int code, int probe, const ProbeRangeMap& map);

// The channel that should trigger: the source when it is on, else the first channel that is
// on (A first), else the source unchanged.
int TriggerSourceChannel(const ChannelSettings& channels, int source);

// Trigger level limits, lower first.
struct LevelLimits {
    float lo = -1.0f;
    float hi = 1.0f;
};
// Limits in volts or amperes seen through a probe. A user probe the map holds with a base kind
// 0-11 converts them to its unit (a negative gradient swaps the ends) and is returned with
// them; any other probe (built-in, missing, or with a base kind naming no built-in probe)
// keeps the limits and their unit, and the probe comes back null.
struct ProbeLevelLimits {
    LevelLimits limits;
    const UserProbeEntry* userProbe = nullptr;
};
ProbeLevelLimits LevelLimitsOnProbe(LevelLimits range, int probe, const ProbeRangeMap& map);
// The level limits of a range code on a probe: +- the range's full scale on the probe.
LevelLimits TriggerLevelLimits(int code, int probe, const ProbeRangeMap& map);
// Clamps the levels the record's kind uses into the limits (one level for kinds 0, 1, 3, 4,
// 6; both window levels for 2, 5, 7, 8; nothing for the logic kind or none).
void ClampTriggerLevels(TriggerRecord& trigger, LevelLimits limits);

} // namespace Tessaryn
