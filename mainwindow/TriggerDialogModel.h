#pragma once
// The trigger dialog's rules without a window: the pages of the trigger kinds, the level limits
// of the source channel and the unit levels are shown in, the level, hysteresis and time edits
// with their step buttons and focus-loss normalisation, and the commit of the edits into the
// trigger record. CTriggerDialog drives it; the main window's silent pass uses it alone.
#include "core/ChannelValueRecord.h"
#include "core/NumberText.h"
#include "core/TriggerRecord.h"
#include "files/UserProbeEntry.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaryn {

// A value of an edit with the unit it is shown in.
struct DialogValue {
    double value = 0.0;
    std::wstring unit;

    friend bool operator==(const DialogValue&, const DialogValue&) = default;
};
using TimeEntry = DialogValue;

// The kind buttons, in kind order (the index of a name is its kind).
inline constexpr std::array<const wchar_t*, 10> TriggerKindNames = {
    L"border", L"AdvanceBorder", L"Wicket", L"PulseWidth", L"Gap", L"WinPulseWidth", L"LevelDis", L"WickeDis",
    L"ShortPulse", L"Logic"};
// The language text of each kind button.
inline constexpr std::array<int, 10> TriggerKindTexts = {2300, 2301, 2302, 2303, 2304, 2305, 2306, 2307, 2308, 2339};

// What the page of a kind 0-8 shows.
struct TriggerKindPage {
    std::vector<int> directionTexts;  // the direction items; empty: the direction list is hidden
    int directionOffset = -1;         // added to the item index to give the stored direction code
    bool twoLevels = false;
    bool hysteresis = false;
    bool condition = false;           // the time condition list
    bool firstTime = false;
    bool secondTime = false;          // shown while the condition is above 1
};
// The page of a kind 0-8; nullptr for any other kind (the logic kind has no page).
const TriggerKindPage* KindPage(int kind);
// The offset of a kind's direction codes; -1 for a kind without a direction list.
int DirectionOffset(int kind);
// The groups of edits OK commits for a kind (see TriggerDialogModel::CommitField).
std::vector<int> CommittedGroups(int kind);

// "%.2f" without locale.
std::wstring FixedTwo(double value);

// Hysteresis edits, in per cent of the record's fraction: focus loss (0-50), one step up or
// down, and the text shown ("1.50 %").
double HysteresisAfterFocusLoss(std::wstring_view text);
double HysteresisStepUp(std::wstring_view text);
double HysteresisStepDown(std::wstring_view text);
std::wstring HysteresisText(double percent);

// Time edits. The units shown are "s", "ms", "µs" and "ns" ("us" is read as "µs"); a time stays
// within 0-60 s.
TimeEntry NormaliseTime(double value, TimeUnit unit);
TimeEntry TimeAfterFocusLoss(std::wstring_view text);
TimeEntry StepTimeUp(std::wstring_view text);
TimeEntry StepTimeDown(std::wstring_view text);
std::wstring TimeEntryText(const TimeEntry& entry);
// A stored time with its unit code as the page shows it ("1.50ms").
std::wstring StoredTimeText(float value, int unitCode);
// The unit code of an edit's time text: "ns" 3, "µs" (or "us") 2, "ms" 1, else 0 (any case).
int TimeUnitCode(std::wstring_view text);

// The texts of the dialog's edits, as OK reads them.
struct TriggerEditTexts {
    std::wstring level;       // EditValue
    std::wstring levelEnd;    // EditValueEnd
    std::wstring hysteresis;  // ComboZhiValue
    std::wstring time;        // ComboTime
    std::wstring time2;       // ComboTime2
};

// What the record holds once per trigger set-up but each kind page sets for itself: the
// direction item and the time condition last chosen on each kind's page (-1: not yet).
struct TriggerKindMemory {
    std::array<int, 9> directionItem{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int, 9> timeCondition{-1, -1, -1, -1, -1, -1, -1, -1, -1};

    friend bool operator==(const TriggerKindMemory&, const TriggerKindMemory&) = default;
};

class TriggerDialogModel {
public:
    using ProbeMap = std::map<int32_t, UserProbeEntry>;

    ChannelSettings channels{};
    TriggerRecord trigger{};
    ProbeMap probes;  // the user probes the source channel may use
    // The direction and condition each kind's page had; a kind page opened again by its button
    // shows them. The caller keeps it from one dialog to the next.
    TriggerKindMemory kindMemory;

    // Level limits in the base unit and in the display unit, the power of ten between them and
    // the display unit. No limits are known until a range with a full scale was seen.
    float levelMinBase = 0.0f;
    float levelMaxBase = 0.0f;
    float levelMin = 0.0f;
    float levelMax = 0.0f;
    float levelExponent = 0.0f;
    std::wstring levelUnit;
    bool limitsKnown = false;

    // The limits of a range on a probe. Every range that is on has its full scale; the off and
    // automatic codes keep the limits there were. A user probe the map holds (with a base kind
    // 0-11) converts them to its unit, lower limit first; one it does not hold keeps the
    // range's own limits and unit.
    void UpdateLevelLimits(int rangeCode, int probe);
    // Clamps a level in the base unit into the limits (no limits known: unchanged).
    void ClampLevel(float& level) const;
    // Limits of the source channel, then the levels of the kind clamped into them.
    void PrepareRecord();

    // The level in an edit's text (only its leading "-0123456789." run counts), clamped, in the
    // display unit; a typed unit is ignored.
    void ParseLevelText(std::wstring_view text, DialogValue& entry) const;
    void StepLevelUp(std::wstring_view text, DialogValue& entry) const;
    void StepLevelDown(std::wstring_view text, DialogValue& entry) const;
    // "%.2f %s" of an entry, and of a stored level in the base unit.
    static std::wstring LevelText(const DialogValue& entry);
    std::wstring StoredLevelText(float level) const;

    // Opens the page of a kind: -1 becomes the edge kind; the direction item comes from the
    // record, or (a kind button) is the one the kind's page had before in this or an earlier
    // dialog, else stays at the item selected before when the new list has it, else 0; the
    // direction code follows it. A kind button brings the page's remembered condition back. The time condition is -1 on a page without it
    // and at least 0 on one with it. Returns the direction item to select (-1: no list). The
    // logic kind and unknown kinds change nothing.
    int EnterKindPage(int kind, bool directionFromRecord, int selectedItem);
    // The record's kind page as the dialog opens or refills it.
    int ShowRecordKind();
    // A direction item chosen: the code is the item plus the kind's offset (-1 without one).
    void SelectDirection(int item);

    // Copies one group of edits into the record: 0 the single level, 1 and 2 the two window
    // levels, 3 the hysteresis, 4 the times.
    void CommitField(int group, const TriggerEditTexts& edits);
    // OK: the groups of the kind, then the limits once more; the page's direction and condition
    // are remembered for its kind.
    void Commit(const TriggerEditTexts& edits);
    // Another kind's page is about to open: what the page shows is kept in the record (as OK
    // would keep it) and in the kind memory, so coming back shows it again.
    void LeaveKindPage(const TriggerEditTexts& edits) { Commit(edits); }

private:
    double Scale() const;
    double ClampDisplay(double value) const;

    float rangeMin_ = 0.0f;  // the last range's limits before a user probe's conversion
    float rangeMax_ = 0.0f;
};

}  // namespace Tessaryn
