#pragma once
// The rules of the time-base and trigger panel without a window: the record-length list, the
// reading and stepping of a typed record length, and the trigger position's steps and text.
#include "core/ChannelValueRecord.h"
#include "core/TriggerRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace Tessaryn {

// The display modes whose capture takes the record length: the scope and digital modes (the
// frequency mode's span sets its own).
bool ModeTakesRecordLength(int mode);

// The 51 record lengths offered, "50 S" ... "10 MS"; entry 41 is the default "1 MS".
const std::vector<std::wstring>& RecordLengthList();
inline constexpr int kDefaultRecordLengthEntry = 41;
// The longest record the list offers, in samples.
inline constexpr int kMaxRecordSamples = 10000000;

// The leading integer of the text (0 without one) and the unit "GS", "MS", "KS" or "S" that
// the upper-cased text contains.
RecordLength ParseRecordLength(const std::wstring& text);
// A length as users type it, case-insensitive, blanks allowed around the number and unit:
// "50000", "600K", "600 k", "600KS", "2M", "2 MS", "1.5 MS". The unit is S, K/KS, M/MS or G/GS.
// Accepted are whole numbers of samples from 1 to kMaxRecordSamples; the result is written
// the way the list writes lengths: in the largest unit that holds it whole ("600 KS", "1 MS",
// "1500 KS", "75 S"). Anything else gives nothing.
std::optional<RecordLength> AcceptRecordLength(const std::wstring& text);
// "%d %s" of count and unit.
std::wstring RecordLengthText(const RecordLength& length);
// The list entry equal to the text (case-insensitive), or -1.
int FindRecordLengthEntry(const std::wstring& text);
// The entry one step down (direction < 0) or up from the text: the neighbour of a list
// entry, else the nearest entry below or above the typed length by samples; -1 past the end.
int StepRecordLength(const std::wstring& text, int direction);

// The trigger position one step up or down: 0.01 steps below 0.101, else 0.1; within 0-1.
float StepTriggerPosition(float position, bool up);
// The typed per cent text as a fraction clamped to 0-1 (0 for a text that is not a number).
float ParseTriggerPercent(const std::wstring& text);
// "%.2f%%" of the position in per cent.
std::wstring TriggerPercentText(float position);

// The trigger-settings button's image: the symbol of the trigger set (the edge by its direction,
// the pulse by its polarity, a window, a dropout), blue when the button can be used, grey when
// not. A kind with no symbol of its own shows the rising edge.
std::wstring TriggerSettingImage(const TriggerRecord& trigger, bool enabled);

} // namespace Tessaryn
