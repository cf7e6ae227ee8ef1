/*
 * Keeps the trigger record in step with the texts of the edits, in both directions.
 * UpdateLevelLimits derives the limits, the display unit and the power of ten between base and
 * display values from the source channel's range and probe. Level parsing, stepping, clamping and
 * display rest on these, so PrepareRecord has to run before them. EnterKindPage switches the
 * record to a kind by the KindPage table; Commit writes the edits back by the CommittedGroups
 * table and remembers the page's choices. The time and hysteresis functions hold no state and work
 * from their arguments alone.
 */
#include "mainwindow/TriggerDialogModel.h"

#include "mainwindow/ChannelPanel.h"

#include "core/NumberText.h"
#include "core/TextFormat.h"
#include "core/TimeBaseTables.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace Tessaryn {
namespace {

std::wstring_view Trimmed(std::wstring_view text)
{
    while (!text.empty() && std::iswspace(wint_t(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(wint_t(text.back())))
        text.remove_suffix(1);
    return text;
}

// The micro sign (and the Greek mu) read as the 'u' of "us".
std::wstring MicroAsU(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        if (c == L'\u00B5' || c == L'\u03BC')
            c = L'u';
    return out;
}

std::wstring Lower(std::wstring_view text)
{
    // The fold comes before the case change, so both micro characters are a plain u whatever
    // towlower would make of them.
    std::wstring out = MicroAsU(text);
    for (wchar_t& c : out)
        c = wchar_t(std::towlower(wint_t(c)));
    return out;
}

constexpr const wchar_t* kMicroseconds = L"\u00B5s";

TimeEntry Seconds(double value) { return {value, L"s"}; }

bool OneLevelKind(int kind)
{
    return kind == TRIG_EDGE || kind == TRIG_ADVANCED_EDGE || kind == TRIG_PULSE_WIDTH || kind == TRIG_INTERVAL ||
           kind == TRIG_LEVEL_DROPOUT;
}

// These kinds must match the twoLevels pages of KindPage and the kinds with groups 1 and 2 in
// CommittedGroups; otherwise PrepareRecord would clamp a level other than the one the page edits.
bool TwoLevelKind(int kind)
{
    return kind == TRIG_WINDOW || kind == TRIG_WINDOW_PULSE_WIDTH || kind == TRIG_WINDOW_DROPOUT ||
           kind == TRIG_SHORT_PULSE;
}

// The range codes that select nothing to measure against: off and automatic.
bool RangeWithoutScale(int code) { return code == 0 || code == 1 || code == 34 || code == 35 || code < 0 || code > 46; }

}  // namespace

const TriggerKindPage* KindPage(int kind)
{
    // The position in the table is the kind, so the rows must stay in the order of the kind codes.
    // The offsets keep the direction codes of the list families apart: item 1 of the window page
    // is stored as 4, item 1 of the pulse width page as 7. Pages with the same list share an
    // offset.
    static const std::array<TriggerKindPage, 9> pages = {{
        {{2322, 2323}, 0, false, false, false, false, false},        // edge
        {{2322, 2323, 2324}, 0, false, true, false, false, false},   // advanced edge
        {{2325, 2326, 2327}, 3, true, true, false, false, false},    // window
        {{2329, 2330}, 6, false, true, true, true, true},            // pulse width
        {{2322, 2323}, 0, false, true, true, true, true},            // interval
        {{2332, 2333}, 8, true, true, true, true, true},             // window pulse width
        {{}, -1, false, true, false, true, false},                   // level dropout
        {{}, -1, true, true, false, true, false},                    // window dropout
        {{2329, 2330}, 6, true, true, false, false, false},          // short pulse
    }};
    return kind >= 0 && kind < int(pages.size()) ? &pages[std::size_t(kind)] : nullptr;
}

int DirectionOffset(int kind)
{
    const TriggerKindPage* page = KindPage(kind);
    return page && !page->directionTexts.empty() ? page->directionOffset : -1;
}

// A group left out here keeps its old value in the record even if its edit holds text. The logic
// kind and unknown kinds get an empty list, so Commit writes no edit for them.
std::vector<int> CommittedGroups(int kind)
{
    switch (kind) {
    case TRIG_EDGE: return {0};
    case TRIG_ADVANCED_EDGE: return {0, 3};
    case TRIG_WINDOW:
    case TRIG_SHORT_PULSE: return {1, 2, 3};
    case TRIG_PULSE_WIDTH:
    case TRIG_INTERVAL:
    case TRIG_LEVEL_DROPOUT: return {0, 3, 4};
    case TRIG_WINDOW_PULSE_WIDTH:
    case TRIG_WINDOW_DROPOUT: return {1, 2, 3, 4};
    default: return {};
    }
}

std::wstring FixedTwo(double value) { return FixedText(value, 2); }

double HysteresisAfterFocusLoss(std::wstring_view text)
{
    return std::clamp(LeadingNumber(text), 0.0, 50.0);
}

double HysteresisStepUp(std::wstring_view text) { return std::clamp(LeadingNumber(text) + 1.0, 0.0, 50.0); }

double HysteresisStepDown(std::wstring_view text) { return std::clamp(LeadingNumber(text) - 1.0, 0.0, 50.0); }

std::wstring HysteresisText(double percent) { return FixedTwo(percent) + L" %"; }

// Each case tests from the largest unit down, and the first match wins: 0.25 s becomes 250 ms, and
// 1500 us becomes 1.5 ms. A negative value passes no test and ends as 0 s, as does anything too
// small for nanoseconds.
TimeEntry NormaliseTime(double x, TimeUnit unit)
{
    switch (unit) {
    case TIME_UNIT_S:
        if (x >= 60) return Seconds(60);
        if (x >= 1) return Seconds(x);
        if (1000 * x >= 1) return {1000 * x, L"ms"};
        // The bound is 0.99, not 1, because the caller's value went through a float: 0.000001 s
        // arrives slightly below one microsecond and would otherwise be shown in nanoseconds.
        if (1e6 * x >= 0.99) return {1e6 * x, kMicroseconds};
        if (1e9 * x >= 0.99) return {1e9 * x, L"ns"};
        return Seconds(0);
    case TIME_UNIT_MS:
        if (x >= 60000) return Seconds(60);
        if (x >= 1000) return Seconds(x / 1000);
        if (x >= 1) return {x, L"ms"};
        if (x >= 0.001) return {1000 * x, kMicroseconds};
        if (x >= 9.9e-7) return {1e6 * x, L"ns"};
        return Seconds(0);
    case TIME_UNIT_US:
        if (x >= 1e6) return Seconds(std::min(x / 1e6, 60.0));
        if (x >= 1000) return {x / 1000, L"ms"};
        if (x >= 1) return {x, kMicroseconds};
        if (x >= 0.001) return {1000 * x, L"ns"};
        return Seconds(0);
    case TIME_UNIT_NS:
    default:
        if (x >= 1e9) return Seconds(std::min(x / 1e9, 60.0));
        if (x >= 1e6) return {x / 1e6, L"ms"};
        if (x >= 1000) return {x / 1000, kMicroseconds};
        if (x >= 1) return {x, L"ns"};
        return Seconds(0);
    }
}

// Finds the unit by its letter alone, so "1.5m" is enough for 1.5 ms, then lets NormaliseTime
// choose the unit to show: "1500 ms" comes back as 1.5 s.
TimeEntry TimeAfterFocusLoss(std::wstring_view text)
{
    const std::wstring lower = Lower(Trimmed(text));
    if (lower.empty())
        return Seconds(0);
    struct Letter {
        wchar_t letter;
        TimeUnit unit;
    };
    static constexpr Letter letters[] = {{L'm', TIME_UNIT_MS}, {L'u', TIME_UNIT_US}, {L'n', TIME_UNIT_NS}};
    const Letter* found = nullptr;
    int kinds = 0;
    for (const Letter& l : letters)
        if (lower.find(l.letter) != std::wstring::npos) {
            found = &l;
            ++kinds;
        }
    // Exactly one of the letters names the unit; none or several: the text is in seconds.
    TimeUnit unit = TIME_UNIT_S;
    std::wstring_view number = lower;
    if (kinds == 1) {
        unit = found->unit;
        number = number.substr(0, lower.find(found->letter));
    }
    const double value = double(float(LeadingNumber(number)));
    return NormaliseTime(value, unit);
}

// The step follows the size of the old value: 9 goes to 10, 10 to 20, and 100 to 200. The unit
// stays until the result reaches 1000, then it becomes 1 of the next larger unit, so 950 ms steps
// to 1 s and not to 1.05 s. Seconds stop at 60.
TimeEntry StepTimeUp(std::wstring_view text)
{
    const std::wstring lower = Lower(Trimmed(text));
    if (lower.empty())
        return Seconds(1);
    double v = LeadingNumber(lower);
    v += v >= 100 ? 100 : v >= 10 ? 10 : 1;
    v = std::max(v, 0.0);
    // The search starts at the second character, so a unit letter counts only when something
    // stands before it.
    const auto after = [&](wchar_t c) { return lower.find(c, 1) != std::wstring::npos; };
    if (after(L'm'))
        return v >= 1000 ? Seconds(1) : TimeEntry{v, L"ms"};
    if (after(L'u'))
        return v >= 1000 ? TimeEntry{1, L"ms"} : TimeEntry{v, kMicroseconds};
    if (after(L'n'))
        return v >= 1000 ? TimeEntry{1, kMicroseconds} : TimeEntry{v, L"ns"};
    return Seconds(std::min(v, 60.0));
}

TimeEntry StepTimeDown(std::wstring_view text)
{
    const std::wstring folded = MicroAsU(Trimmed(text));
    // The view now points into the local copy, which has to live as long as text is read.
    text = folded;
    if (text.empty())
        return Seconds(0);
    double v = LeadingNumber(text);
    if (v <= 0)
        return Seconds(0);
    // The bounds are exclusive, unlike those of StepTimeUp, so that round values step into the
    // smaller decade: 100 goes to 90 and 10 to 9, not to 0.
    if (v > 100)
        v -= 100;
    else if (v > 10)
        v -= 10;
    else if (v >= 1)
        v -= 1;
    // Below one unit the next smaller unit takes over; nothing is below nanoseconds.
    struct Rule {
        wchar_t letter;
        TimeEntry zero;
        const wchar_t* unit;
    };
    static const Rule rules[] = {{L'm', {900, kMicroseconds}, L"ms"}, {L'u', {900, L"ns"}, kMicroseconds}, {L'n', {0, L"s"}, L"ns"}};
    const Rule seconds{0, {900, L"ms"}, L"s"};
    const Rule* rule = &seconds;
    for (const Rule& r : rules)
        if (text.find(r.letter) != std::wstring_view::npos) {
            rule = &r;
            break;
        }
    // Reaching zero crosses into the next unit: 1 s becomes 900 ms, 1 ms becomes 900 µs, and 1 ns
    // ends at 0 s.
    if (v == 0)
        return rule->zero;
    // A rest below one stops at 1 of the same unit first: 1.5 ms gives 1 ms, and the step after
    // that gives 900 µs.
    if (v < 1)
        return {1, rule->unit};
    return {v, rule->unit};
}

std::wstring TimeEntryText(const TimeEntry& entry) { return FixedTwo(entry.value) + entry.unit; }

std::wstring StoredTimeText(float value, int unitCode)
{
    static constexpr const wchar_t* units[] = {L"s", L"ms", kMicroseconds};
    return FixedTwo(value) + (unitCode >= 0 && unitCode < 3 ? units[unitCode] : L"ns");
}

int TimeUnitCode(std::wstring_view text)
{
    // Folding has to precede the upper-casing, or the micro sign might no longer be found as the U
    // of "US". Both letters are needed for a unit, so a bare number or one with a plain "s" counts
    // as seconds.
    std::wstring upper = MicroAsU(text);
    for (wchar_t& c : upper)
        c = wchar_t(std::towupper(wint_t(c)));
    if (upper.find(L"NS") != std::wstring::npos)
        return TIME_UNIT_NS;
    if (upper.find(L"US") != std::wstring::npos)
        return TIME_UNIT_US;
    if (upper.find(L"MS") != std::wstring::npos)
        return TIME_UNIT_MS;
    return TIME_UNIT_S;
}

// ---- the model

double TriggerDialogModel::Scale() const { return std::pow(10.0, double(levelExponent)); }

double TriggerDialogModel::ClampDisplay(double value) const
{
    if (!limitsKnown)
        return value;
    if (value > levelMax)
        value = levelMax;
    if (value < levelMin)
        value = levelMin;
    return value;
}

// Changes the limits, exponent and unit together. A display value or text made before the call may
// not fit the new scale.
void TriggerDialogModel::UpdateLevelLimits(int rangeCode, int probe)
{
    // Ranges that are on give +- their full scale; the off and automatic codes keep the last.
    if (!RangeWithoutScale(rangeCode)) {
        // The range is stored as it was before the probe conversion, so a later call with an off
        // or automatic code can convert it afresh for another probe.
        const float full = RangeCodeToFullScale(rangeCode);
        rangeMin_ = -full;
        rangeMax_ = full;
        limitsKnown = true;
    }
    // Current is shown for the built-in clamps, or for a range code of 36 to 46 when the probe
    // index names no built-in probe. A user probe found in the map overrides this with its own
    // unit below.
    const bool amperes = (probe >= 8 && probe < kFirstUserProbeIndex) ||
                         ((probe < 0 || probe >= kFirstUserProbeIndex) && rangeCode >= 36 && rangeCode <= 46);
    std::wstring unit = amperes ? L"A" : L"V";
    const ProbeLevelLimits onProbe = LevelLimitsOnProbe({rangeMin_, rangeMax_}, probe, probes);
    if (onProbe.userProbe)
        unit = onProbe.userProbe->unit;
    levelMinBase = onProbe.limits.lo;
    levelMaxBase = onProbe.limits.hi;
    const float m = std::max(std::fabs(levelMinBase), std::fabs(levelMaxBase));
    // The plain unit and exponent 0 are set first, so they stand wherever PickSiPrefix leaves them
    // alone. Scale() reads the exponent, so the display limits can only be worked out after that
    // call.
    levelExponent = 0.0f;
    levelUnit = unit;
    PickSiPrefix(m, unit, levelExponent, levelUnit);
    levelMax = float(double(levelMaxBase) * Scale());
    levelMin = float(double(levelMinBase) * Scale());
}

void TriggerDialogModel::ClampLevel(float& level) const
{
    if (!limitsKnown)
        return;
    // The comparison is made in display units, but a level within the limits is not written back,
    // so repeated calls cannot make it drift by rounding.
    const double v = double(level) * Scale();
    if (v > levelMax)
        level = float(levelMax / Scale());
    else if (v < levelMin)
        level = float(levelMin / Scale());
}

void TriggerDialogModel::PrepareRecord()
{
    // Without a valid source there is no channel to index; the limits and levels then stay as they
    // are.
    if (trigger.source < 0 || trigger.source >= kChannelCount)
        return;
    const ChannelValueRecord& channel = channels[std::size_t(trigger.source)];
    UpdateLevelLimits(channel.rangeCode, channel.probeIndex);
    if (TwoLevelKind(trigger.kind)) {
        ClampLevel(trigger.windowLevel1);
        ClampLevel(trigger.windowLevel2);
    } else if (OneLevelKind(trigger.kind)) {
        ClampLevel(trigger.level);
    }
}

void TriggerDialogModel::ParseLevelText(std::wstring_view text, DialogValue& entry) const
{
    std::size_t run = 0;
    // The run ends at the first other character, so "1.5e3" is read as 1.5 and the exponent is
    // ignored.
    while (run < text.size() && ((text[run] >= L'0' && text[run] <= L'9') || text[run] == L'-' || text[run] == L'.'))
        ++run;
    entry.value = ClampDisplay(LeadingNumber(text.substr(0, run)));
    entry.unit = levelUnit;
}

void TriggerDialogModel::StepLevelUp(std::wstring_view text, DialogValue& entry) const
{
    ParseLevelText(text, entry);
    const double v = entry.value;
    const double a = std::fabs(v);
    // The step is the decade of the magnitude, at least 0.01 and at most 1000: 0.5 goes to 0.6, 12
    // to 22, and -250 to -150.
    const double step = a >= 1000 ? 1000 : a >= 100 ? 100 : a >= 10 ? 10 : a >= 1 ? 1 : a >= 0.1 ? 0.1 : 0.01;
    entry.value = ClampDisplay(v + step);
}

void TriggerDialogModel::StepLevelDown(std::wstring_view text, DialogValue& entry) const
{
    ParseLevelText(text, entry);
    double v = entry.value;
    if (v > -0.01 && v <= 0.01) {
        v = 0;
    } else {
        // The two signs are treated differently at a decade bound, because moving down shrinks a
        // positive value and grows a negative one: 10 steps by 1 to 9, while -10 steps by 10 to
        // -20.
        const auto beyond = [v](double s) { return v > s || v <= -s; };
        const double step = beyond(1000) ? 1000 : beyond(100) ? 100 : beyond(10) ? 10 : beyond(1) ? 1 : beyond(0.1) ? 0.1 : 0.01;
        v -= step;
    }
    entry.value = ClampDisplay(v);
}

std::wstring TriggerDialogModel::LevelText(const DialogValue& entry) { return FixedTwo(entry.value) + L" " + entry.unit; }

std::wstring TriggerDialogModel::StoredLevelText(float level) const
{
    return LevelText({double(level) * Scale(), levelUnit});
}

// Replaces trigger.kind, which Commit goes by, so the edits of the page being left must be
// committed before this call.
int TriggerDialogModel::EnterKindPage(int kind, bool directionFromRecord, int selectedItem)
{
    if (kind == TRIG_NONE)
        kind = TRIG_EDGE;
    const TriggerKindPage* page = KindPage(kind);
    if (!page)
        return -1;
    trigger.kind = kind;
    const std::size_t k = std::size_t(kind);
    int item = -1;
    if (!page->directionTexts.empty()) {
        item = directionFromRecord             ? trigger.direction - page->directionOffset
               : kindMemory.directionItem[k] >= 0 ? kindMemory.directionItem[k]
                                                  : selectedItem;
        // Covers a record code outside this kind's list and an item carried over from a longer
        // one: item 2 of the window page becomes item 0 on the pulse width page, stored as code 6.
        if (item < 0 || item >= int(page->directionTexts.size()))
            item = 0;
        trigger.direction = item + page->directionOffset;
    }
    if (!directionFromRecord && page->condition && kindMemory.timeCondition[k] >= 0)
        trigger.timeCondition = kindMemory.timeCondition[k];
    if (!page->condition)
        trigger.timeCondition = -1;
    else if (trigger.timeCondition < 0 || trigger.timeCondition > 3)
        trigger.timeCondition = 0;
    return item;
}

int TriggerDialogModel::ShowRecordKind() { return EnterKindPage(trigger.kind, true, 0); }

void TriggerDialogModel::SelectDirection(int item)
{
    const int offset = DirectionOffset(trigger.kind);
    trigger.direction = offset < 0 ? -1 : item + offset;
}

void TriggerDialogModel::CommitField(int group, const TriggerEditTexts& edits)
{
    // The edits hold display values, so levels are divided back to the base unit: "500.00 mV" at
    // exponent 3 is stored as 0.5. No level is clamped here; Commit does that afterwards.
    const double scale = Scale();
    switch (group) {
    // Each kind's levels stay as they are while another kind's are set: the instrument takes
    // the levels of the kind it triggers on, and the others are there when the user comes back.
    case 0:
        trigger.level = float(LeadingNumber(edits.level) / scale);
        trigger.levelUnit = 1;
        break;
    case 1:
        trigger.windowLevel1 = float(LeadingNumber(edits.level) / scale);
        trigger.levelUnit = 1;
        break;
    case 2:
        trigger.windowLevel2 = float(LeadingNumber(edits.levelEnd) / scale);
        trigger.endLevelUnit = 1;
        break;
    case 3:
        // The edit is in per cent and the record holds a fraction: "1.50 %" is stored as 0.015,
        // and 50 % is the most.
        trigger.hysteresis = float(std::clamp(LeadingNumber(edits.hysteresis) * 0.01, 0.0, 0.5));
        break;
    case 4:
        trigger.time1Unit = TimeUnitCode(edits.time);
        trigger.time1 = float(LeadingNumber(edits.time));
        // The second time is taken only while its edit is in use; otherwise the record keeps the
        // earlier value.
        if ((trigger.kind == TRIG_PULSE_WIDTH || trigger.kind == TRIG_INTERVAL ||
             trigger.kind == TRIG_WINDOW_PULSE_WIDTH) &&
            trigger.timeCondition > 1) {
            trigger.time2Unit = TimeUnitCode(edits.time2);
            trigger.time2 = float(LeadingNumber(edits.time2));
        }
        break;
    default:
        break;
    }
}

void TriggerDialogModel::Commit(const TriggerEditTexts& edits)
{
    // The fields go in before PrepareRecord, because that call may change the exponent, and the
    // texts must be divided by the scale they were shown in.
    for (const int group : CommittedGroups(trigger.kind))
        CommitField(group, edits);
    PrepareRecord();
    if (const TriggerKindPage* page = KindPage(trigger.kind)) {
        const std::size_t k = std::size_t(trigger.kind);
        // A direction code below the kind's offset gives a negative item, which EnterKindPage
        // treats as nothing remembered.
        if (!page->directionTexts.empty())
            kindMemory.directionItem[k] = trigger.direction - page->directionOffset;
        if (page->condition)
            kindMemory.timeCondition[k] = trigger.timeCondition;
    }
}

}  // namespace Tessaryn
