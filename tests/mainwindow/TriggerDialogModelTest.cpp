// The trigger dialog's value rules without a window: limits and units, level, hysteresis and
// time edits, kind pages and the commit.
#include "mainwindow/TriggerDialogModel.h"

#include <gtest/gtest.h>

namespace Tessaryn {
namespace {

// Turns each wide character into one char. It serves failure messages only; a character beyond
// ASCII, such as the micro sign, does not come through readably.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Builds an edge trigger on channel A with its limits already worked out. With the default probe
// index 3 the range keeps its plain volt limits: code 15 gives +-5 V.
TriggerDialogModel ModelOn(int rangeCode, int probe = 3)
{
    TriggerDialogModel m;
    m.channels[0].rangeCode = rangeCode;
    m.channels[0].probeIndex = probe;
    m.trigger.kind = TRIG_EDGE;
    // Has to come last, because it derives the limits from the kind, range and probe set above.
    m.PrepareRecord();
    return m;
}

TEST(TriggerLevelLimits, RangesProbesAndUnits)
{
    struct Case {
        int code;
        int probe;
        // Limits in the display unit, not in base units: code 11 is +-0.5 V and appears as -500 to
        // 500 with the unit mV.
        float lo, hi;
        const wchar_t* unit;
        // Power of ten from the base unit to the display unit: 0.5 V times 10^3 is 500 mV, and
        // 1000 V times 10^-3 is 1 kV.
        float exponent;
    } cases[] = {
        {15, 3, -5, 5, L"V", 0},          {11, 3, -500, 500, L"mV", 3},  {8, 0, -50, 50, L"mV", 3},
        {24, 3, -1, 1, L"kV", -3},        {39, 9, -5, 5, L"A", 0},       {36, 8, -500, 500, L"mA", 3},
        // Codes without an entry in the old table still have their full scale.
        {2, 3, -500, 500, L"\u00B5V", 6},      {14, 3, -4, 4, L"V", 0},       {18, 3, -40, 40, L"V", 0},
        {22, 3, -400, 400, L"V", 0},
        // A user probe the map does not hold keeps the range's limits and unit.
        {15, 20, -5, 5, L"V", 0},         {40, 20, -10, 10, L"A", 0},
    };
    for (const Case& c : cases) {
        TriggerDialogModel m = ModelOn(c.code, c.probe);
        // A tolerance is used because the limits are scaled floating point values.
        EXPECT_NEAR(m.levelMin, c.lo, 1e-3) << c.code << "/" << c.probe;
        EXPECT_NEAR(m.levelMax, c.hi, 1e-3) << c.code << "/" << c.probe;
        EXPECT_EQ(m.levelUnit, c.unit) << c.code << "/" << c.probe;
        EXPECT_EQ(m.levelExponent, c.exponent) << c.code << "/" << c.probe;
    }
}

TEST(TriggerLevelLimits, UserProbesConvertAndOrderTheLimits)
{
    TriggerDialogModel m;
    // The second and third values are gradient and offset. The +-5 V of code 15 become -5 * 2 + 1
    // = -9 and 5 * 2 + 1 = 11.
    m.probes[12] = {3, 2.0f, 1.0f, L"Pa"};
    // A negative gradient turns the limits round: -5 V gives 20 and 5 V gives -20, so they have to
    // be put back in order.
    m.probes[13] = {3, -4.0f, 0.0f, L"N"};
    m.probes[14] = {99, 2.0f, 0.0f, L"X"};  // base kind from a bad file: like a missing probe
    m.UpdateLevelLimits(15, 12);
    EXPECT_FLOAT_EQ(m.levelMinBase, -9);
    EXPECT_FLOAT_EQ(m.levelMaxBase, 11);
    EXPECT_EQ(m.levelUnit, L"Pa");
    m.UpdateLevelLimits(15, 13);
    EXPECT_FLOAT_EQ(m.levelMinBase, -20);
    EXPECT_FLOAT_EQ(m.levelMaxBase, 20);
    EXPECT_EQ(m.levelUnit, L"N");
    // The limits before this call were +-20, so a 5 shows that the range's own limits were worked
    // out again and not just left standing.
    m.UpdateLevelLimits(15, 14);
    EXPECT_FLOAT_EQ(m.levelMaxBase, 5);
    EXPECT_EQ(m.levelUnit, L"V");
    // A valid level of a negative-gradient probe is not moved.
    m.trigger.kind = TRIG_EDGE;
    // Lies between -20 and 20. With the limits left in the order 20, -20, a clamp would move it.
    m.trigger.level = -15.0f;
    m.channels[0] = {};
    m.channels[0].rangeCode = 15;
    m.channels[0].probeIndex = 13;
    m.PrepareRecord();
    EXPECT_FLOAT_EQ(m.trigger.level, -15.0f);
}

TEST(TriggerLevelLimits, OffAndAutomaticCodesKeepTheLastLimitsAndANewDialogClampsNothing)
{
    TriggerDialogModel m;
    m.trigger.kind = TRIG_WINDOW;
    m.trigger.windowLevel1 = 3.0f;
    m.trigger.windowLevel2 = -7.0f;
    // Code 0 has no full scale. A new model knows no earlier limits either, so -7 must pass
    // through unchanged.
    m.channels[0].rangeCode = 0;
    m.PrepareRecord();
    EXPECT_FALSE(m.limitsKnown);
    EXPECT_FLOAT_EQ(m.trigger.windowLevel1, 3.0f);
    EXPECT_FLOAT_EQ(m.trigger.windowLevel2, -7.0f);
    // Now the limits are known as +-5 V: -7 is raised to -5, while 3 already fits.
    m.channels[0].rangeCode = 15;
    m.PrepareRecord();
    EXPECT_FLOAT_EQ(m.trigger.windowLevel2, -5.0f);
    // Code 35 brings no limits of its own, so the +-5 V of code 15 stay in force and cut 9 to 5.
    m.channels[0].rangeCode = 35;
    m.trigger.windowLevel1 = 9.0f;
    m.PrepareRecord();
    EXPECT_FLOAT_EQ(m.trigger.windowLevel1, 5.0f);
}

TEST(TriggerLevelEdits, FocusLossAndSteps)
{
    TriggerDialogModel volts = ModelOn(15);
    DialogValue e;
    // Text is read in the display unit and clamped, so 7 becomes 5. Text without a number counts
    // as zero.
    volts.ParseLevelText(L"7", e);
    EXPECT_EQ(TriggerDialogModel::LevelText(e), L"5.00 V");
    volts.ParseLevelText(L"abc", e);
    EXPECT_EQ(TriggerDialogModel::LevelText(e), L"0.00 V");
    TriggerDialogModel milli = ModelOn(11);
    milli.ParseLevelText(L"2 V", e);
    EXPECT_EQ(TriggerDialogModel::LevelText(e), L"2.00 mV") << "a typed unit is ignored";

    TriggerDialogModel wide = ModelOn(15);
    // The limits are widened by hand after the preparation, so that one model can walk through
    // several decades.
    wide.levelMin = -1000, wide.levelMax = 1000;  // steps are clamped to the display limits
    // The step follows the decade of the value: 0.05 rises by 0.01 and 0.1 by 0.1. At the edge of
    // a decade the step towards zero is one decade finer, as in 1000 down to 900, but -1000 up
    // goes straight to 0. From 999 a step of 100 would reach 1099, which the limit cuts to 1000.
    struct Step {
        const wchar_t* from;
        bool up;
        const wchar_t* to;
    } steps[] = {
        {L"0.05", true, L"0.06"},    {L"0.1", true, L"0.20"},    {L"-1000", true, L"0.00"},
        {L"-0.5", true, L"-0.40"},   {L"1000", false, L"900.00"}, {L"0.02", false, L"0.01"},
        {L"0.005", false, L"0.00"},  {L"0", false, L"0.00"},      {L"-0.01", false, L"-0.02"},
        {L"999", true, L"1000.00"},  {L"-1000", false, L"-1000.00"},
    };
    for (const Step& s : steps) {
        if (s.up)
            wide.StepLevelUp(s.from, e);
        else
            wide.StepLevelDown(s.from, e);
        EXPECT_EQ(FixedTwo(e.value), s.to) << Narrow(s.from) << (s.up ? " up" : " down");
    }
}

TEST(TriggerHysteresisEdits, FocusLossStepsAndCommit)
{
    EXPECT_EQ(HysteresisText(HysteresisAfterFocusLoss(L"60")), L"50.00 %");
    EXPECT_EQ(HysteresisText(HysteresisAfterFocusLoss(L"-3")), L"0.00 %");
    // NaN compares false with both bounds, so a plain clamp would let it through. It has to end as
    // 0.
    EXPECT_EQ(HysteresisText(HysteresisAfterFocusLoss(L"nan")), L"0.00 %");
    // The step is one percent: 0.5 would go to -0.5 and 49.5 to 50.5, and both stop at the bounds.
    EXPECT_EQ(HysteresisText(HysteresisStepDown(L"0.50 %")), L"0.00 %");
    EXPECT_EQ(HysteresisText(HysteresisStepUp(L"49.5 %")), L"50.00 %");
    TriggerDialogModel m = ModelOn(15);
    // Field 3 is the hysteresis and takes the third text. The percent value is stored as a
    // fraction, so 1.50 % becomes 0.015, and 60 is cut to 50 % before it becomes 0.5.
    m.CommitField(3, {L"", L"", L"1.50 %", L"", L""});
    EXPECT_FLOAT_EQ(m.trigger.hysteresis, 0.015f);
    m.CommitField(3, {L"", L"", L"60", L"", L""});
    EXPECT_FLOAT_EQ(m.trigger.hysteresis, 0.5f);
}

TEST(TriggerTimeEdits, StepsAndFocusLoss)
{
    // Results move to the unit that suits them and stay between 0 and 60 s. Going down from 1 of a
    // unit gives 900 of the next smaller one, while 0.5s goes down to 1.00s. A number without a
    // unit, or with an unknown one as in 2mn, is taken as seconds.
    struct Case {
        const wchar_t* text;
        int op;  // 0 up, 1 down, 2 focus loss
        const wchar_t* shown;
    } cases[] = {
        {L"", 0, L"1.00s"},        {L"900ms", 0, L"1.00s"},    {L"59s", 0, L"60.00s"},     {L"5us", 0, L"6.00\u00B5s"}, {L"5\u00B5s", 0, L"6.00\u00B5s"},
        {L"995ns", 0, L"1.00\u00B5s"},  {L"1ms", 1, L"900.00\u00B5s"},   {L"1ns", 1, L"0.00s"},      {L"150us", 1, L"50.00\u00B5s"},
        {L"0.5s", 1, L"1.00s"},    {L"", 1, L"0.00s"},         {L"1us", 1, L"900.00ns"},   {L"1s", 1, L"900.00ms"},
        {L"1500ms", 2, L"1.50s"},  {L"0.5ms", 2, L"500.00\u00B5s"}, {L"70s", 2, L"60.00s"},     {L"2mn", 2, L"2.00s"},
        {L"abc", 2, L"0.00s"},     {L"-5ms", 2, L"0.00s"},     {L"0.0005", 2, L"500.00\u00B5s"}, {L"2000000us", 2, L"2.00s"},
        {L"5000000000ns", 2, L"5.00s"}, {L"1e-12", 2, L"0.00s"}, {L"  ", 2, L"0.00s"},     {L"nan", 2, L"0.00s"},
    };
    for (const Case& c : cases) {
        const TimeEntry t = c.op == 0 ? StepTimeUp(c.text) : c.op == 1 ? StepTimeDown(c.text) : TimeAfterFocusLoss(c.text);
        EXPECT_EQ(TimeEntryText(t), c.shown) << Narrow(c.text) << " op " << c.op;
    }
    // The value is given in the named unit: 0.000002 ms is 2 ns. Half a nanosecond, in the next
    // check, is too small to keep and becomes zero.
    EXPECT_EQ(TimeEntryText(NormaliseTime(0.000002, TIME_UNIT_MS)), L"2.00ns");
    EXPECT_EQ(TimeEntryText(NormaliseTime(0.0000005, TIME_UNIT_MS)), L"0.00s");
    EXPECT_EQ(TimeEntryText(NormaliseTime(7e7, TIME_UNIT_US)), L"60.00s");
    EXPECT_EQ(StoredTimeText(1.5f, 1), L"1.50ms");
    // A unit code of 7 is shown as nanoseconds, so an odd code in a record still gives a readable
    // text.
    EXPECT_EQ(StoredTimeText(3.0f, 7), L"3.00ns");
}

TEST(TriggerKindPages, DirectionsConditionsAndKinds)
{
    // A stored direction is the item index plus an offset that depends on the kind. The window
    // kind starts at 3, so 5 selects item 2, while a 1 does not belong to it and falls back to
    // item 0, stored as 3. A kind without a direction list gives -1 and leaves the stored code
    // alone.
    struct Case {
        int kind;
        int recordDirection;
        int item;       // selected direction item, -1 none
        int direction;  // stored code afterwards
        int condition;  // stored condition afterwards (record has 2)
    } cases[] = {
        {TRIG_NONE, -1, 0, 0, -1}, {TRIG_EDGE, 1, 1, 1, -1},  {TRIG_ADVANCED_EDGE, 2, 2, 2, -1},
        {TRIG_WINDOW, 5, 2, 5, -1}, {TRIG_WINDOW, 1, 0, 3, -1}, {TRIG_PULSE_WIDTH, 7, 1, 7, 2},
        {TRIG_INTERVAL, 0, 0, 0, 2}, {TRIG_WINDOW_PULSE_WIDTH, 9, 1, 9, 2}, {TRIG_LEVEL_DROPOUT, 4, -1, 4, -1},
        {TRIG_WINDOW_DROPOUT, 4, -1, 4, -1}, {TRIG_SHORT_PULSE, 6, 0, 6, -1},
    };
    for (const Case& c : cases) {
        TriggerDialogModel m;
        m.trigger.kind = c.kind;
        m.trigger.direction = c.recordDirection;
        // Each record starts with a condition, so the -1 in the table shows that a page without
        // conditions clears it.
        m.trigger.timeCondition = 2;
        EXPECT_EQ(m.ShowRecordKind(), c.item) << c.kind;
        // An unset kind becomes 0, the edge kind.
        EXPECT_EQ(m.trigger.kind, c.kind < 0 ? 0 : c.kind);
        EXPECT_EQ(m.trigger.direction, c.direction) << c.kind;
        EXPECT_EQ(m.trigger.timeCondition, c.condition) << c.kind;
    }
    // A kind button keeps the item selected before when the new list has it.
    TriggerDialogModel m;
    m.trigger.kind = TRIG_WINDOW;
    m.trigger.direction = 5;
    // The last argument is the item selected before. The edge list has no item 2, so the first one
    // is taken.
    EXPECT_EQ(m.EnterKindPage(TRIG_EDGE, false, 2), 0);
    EXPECT_EQ(m.trigger.direction, 0);
    // Item 1 exists in the window list and is kept, stored as 3 + 1 = 4.
    EXPECT_EQ(m.EnterKindPage(TRIG_WINDOW, false, 1), 1);
    EXPECT_EQ(m.trigger.direction, 4);
    EXPECT_EQ(m.EnterKindPage(TRIG_EDGE, false, 1), 1);
    EXPECT_EQ(m.trigger.direction, 1);
    // A condition gets a value on its page; the logic kind has no page and changes nothing.
    m.trigger.timeCondition = -1;
    // The pulse width page needs a condition, so -1 becomes the first one, 0.
    m.EnterKindPage(TRIG_PULSE_WIDTH, false, 0);
    EXPECT_EQ(m.trigger.timeCondition, 0);
    m.trigger.kind = TRIG_LOGIC;
    const TriggerRecord before = m.trigger;
    EXPECT_EQ(m.ShowRecordKind(), -1);
    EXPECT_EQ(m.trigger, before);
    // The logic kind has no direction list, so choosing an item stores -1 and not the item's
    // number.
    m.SelectDirection(1);
    EXPECT_EQ(m.trigger.direction, -1);
}

TEST(TriggerCommit, GroupsByKind)
{
    // The order is first level, second level, hysteresis, first time, second time. The texts carry
    // display units, so 250.00 mV has to be stored as 0.25.
    const TriggerEditTexts edits{L"250.00 mV", L"-100.00 mV", L"1.50 %", L"1.50ms", L"3.00us"};
    // Expected values after the commit. A w1 of 0 marks a kind with a single level; other kinds
    // use the window pair. Edge keeps the seeded hysteresis 0.2 because its page has none. The
    // second time is taken for conditions 2 and 3 but not for 1, where the seeded 8 stays.
    struct Case {
        int kind;
        int condition;
        float level, w1, w2, hysteresis, time1, time2;
        int unit1, unit2;
    } cases[] = {
        {TRIG_EDGE, -1, 0.25f, 0, 0, 0.2f, 9, 8, 0, 0},
        {TRIG_ADVANCED_EDGE, -1, 0.25f, 0, 0, 0.015f, 9, 8, 0, 0},
        {TRIG_WINDOW, -1, 0, 0.25f, -0.1f, 0.015f, 9, 8, 0, 0},
        {TRIG_PULSE_WIDTH, 2, 0.25f, 0, 0, 0.015f, 1.5f, 3, 1, 2},
        {TRIG_PULSE_WIDTH, 1, 0.25f, 0, 0, 0.015f, 1.5f, 8, 1, 0},
        {TRIG_LEVEL_DROPOUT, -1, 0.25f, 0, 0, 0.015f, 1.5f, 8, 1, 0},
        {TRIG_WINDOW_DROPOUT, -1, 0, 0.25f, -0.1f, 0.015f, 1.5f, 8, 1, 0},
        {TRIG_WINDOW_PULSE_WIDTH, 3, 0, 0.25f, -0.1f, 0.015f, 1.5f, 3, 1, 2},
        {TRIG_SHORT_PULSE, -1, 0, 0.25f, -0.1f, 0.015f, 9, 8, 0, 0},
    };
    for (const Case& c : cases) {
        TriggerDialogModel m;
        m.channels[0].rangeCode = 11;  // +-500 mV
        m.trigger.kind = c.kind;
        m.trigger.timeCondition = c.condition;
        m.trigger.level = 0.4f;
        m.trigger.windowLevel1 = m.trigger.windowLevel2 = 0.3f;
        m.trigger.hysteresis = 0.2f;
        // Values that none of the texts can produce, so a time that was wrongly written or skipped
        // stands out.
        m.trigger.time1 = 9, m.trigger.time2 = 8;
        // The limits and the mV scale must be known before the commit can turn the texts into
        // volts.
        m.PrepareRecord();
        m.Commit(edits);
        // The levels of the other kind stay as they were.
        EXPECT_FLOAT_EQ(m.trigger.level, c.w1 != 0 ? 0.4f : c.level) << c.kind;
        EXPECT_FLOAT_EQ(m.trigger.windowLevel1, c.w1 != 0 ? c.w1 : 0.3f) << c.kind;
        EXPECT_FLOAT_EQ(m.trigger.windowLevel2, c.w1 != 0 ? c.w2 : 0.3f) << c.kind;
        EXPECT_FLOAT_EQ(m.trigger.hysteresis, c.hysteresis) << c.kind;
        EXPECT_FLOAT_EQ(m.trigger.time1, c.time1) << c.kind;
        EXPECT_FLOAT_EQ(m.trigger.time2, c.time2) << c.kind;
        // A time that is not committed keeps its unit code 0 together with its seeded number.
        EXPECT_EQ(m.trigger.time1Unit, c.unit1) << c.kind;
        EXPECT_EQ(m.trigger.time2Unit, c.unit2) << c.kind;
    }
    // Levels beyond the range are clamped by the commit; the logic kind commits nothing.
    TriggerDialogModel m = ModelOn(15);
    m.Commit({L"9 V", L"", L"", L"", L""});
    EXPECT_FLOAT_EQ(m.trigger.level, 5.0f);
    m.trigger.kind = TRIG_LOGIC;
    // A logic entry is filled in, so the comparison below would also notice if the commit reset
    // that part.
    m.trigger.logic[2].enabled = 1;
    const TriggerRecord before = m.trigger;
    m.Commit({L"1", L"1", L"1", L"1s", L"1s"});
    EXPECT_EQ(m.trigger, before);
}

}  // namespace
}  // namespace Tessaryn
