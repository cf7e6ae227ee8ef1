// The trigger dialog on its real layout, driven through the kit without a display.
#include "core/DuiLibXMLWnd.h"
#include "mainwindow/TriggerDialog.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tessaryn {
namespace {

// A dialog over channels A (+-5 V) and C (+-500 mV) on, B and D off, opened on the record.
std::unique_ptr<CTriggerDialog> Open(const TriggerRecord& record)
{
    // Repeats the steps a caller takes: fill the model, prepare the record, then create the
    // window. The preparation comes before the layout, so the controls are filled from clamped
    // values.
    auto d = std::make_unique<CTriggerDialog>();
    d->model.channels[0].rangeCode = 15;
    d->model.channels[1].rangeCode = 0;
    d->model.channels[2].rangeCode = 11;
    // A second code that counts as off besides 0; the source list has to hide D just as it hides
    // B.
    d->model.channels[3].rangeCode = 34;
    d->model.trigger = record;
    d->PrepareRecord();
    d->Create(nullptr, L"TriggerKindSelect", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    // Reported here, because the helpers below use the controls they look up and depend on a
    // loaded layout.
    EXPECT_TRUE(d->IsLayoutLoaded());
    return d;
}

// The value -1 stands for no direction or no condition, so the dialog has to choose its own start
// value where the kind needs one.
TriggerRecord Record(int kind, int direction = -1, int condition = -1)
{
    TriggerRecord r;
    r.kind = kind;
    r.direction = direction;
    r.timeCondition = condition;
    return r;
}

// A name not found in the layout is a failure of its own. Without that check a misspelt name would
// pass as a hidden control.
bool Shown(CTriggerDialog& d, const wchar_t* name)
{
    Kit::CControlUI* c = d.FindControl(name);
    EXPECT_NE(c, nullptr) << std::string(name, name + wcslen(name));
    return c && c->IsShownInTree();
}

// Dereferences the result directly, so the name has to belong to a combo of the layout.
Kit::CComboUI& Combo(CTriggerDialog& d, const wchar_t* name) { return *d.FindControlAs<Kit::CComboUI>(name); }

// The image of a kind button's mark, which stands before the button in one column.
std::wstring Mark(CTriggerDialog& d, const wchar_t* kind)
{
    // The mark is found by its button's name with Mark added, and both must share a parent.
    Kit::CControlUI* mark = d.FindControl(std::wstring(kind) + L"Mark");
    Kit::CControlUI* button = d.FindControl(kind);
    EXPECT_TRUE(mark && button && mark->GetParent() == button->GetParent());
    return mark ? mark->GetAttribute(L"bkimage") : std::wstring();
}

// Sends the focus loss after the text, because that is when the dialog clamps and reformats an
// edit. UserSetText alone leaves the text as typed.
void Type(CTriggerDialog& d, const wchar_t* edit, const std::wstring& text)
{
    d.FindControlAs<Kit::CEditUI>(edit)->UserSetText(text);
    SendControlEvent(d.FindControl(edit), Kit::UIEVENT_KILLFOCUS);
}

std::wstring Text(CTriggerDialog& d, const wchar_t* name) { return d.FindControl(name)->GetText(); }

TEST(TriggerDialog, EachKindShowsItsPage)
{
    // One row for each kind from 0 to 8; the kind number is also the index into TriggerKindNames.
    // The columns tell which controls its page shows.
    struct Case {
        int kind;
        int directions;  // items of ComboDirect, 0 hidden
        bool second, hysteresis, condition, time, time2;
    } cases[] = {
        {0, 2, false, false, false, false, false}, {1, 3, false, true, false, false, false},
        {2, 3, true, true, false, false, false},   {3, 2, false, true, true, true, true},
        {4, 2, false, true, true, true, true},     {5, 2, true, true, true, true, true},
        {6, 0, false, true, false, true, false},    {7, 0, true, true, false, true, false},
        {8, 2, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        // Condition 3 needs two times, so the second time edit shows on every page that has
        // conditions. Direction -1 makes the dialog choose the first item.
        auto d = Open(Record(c.kind, -1, 3));
        SCOPED_TRACE(c.kind);
        EXPECT_TRUE(Shown(*d, L"NormalCont"));
        EXPECT_FALSE(Shown(*d, L"LogicCont"));
        EXPECT_FALSE(Shown(*d, L"Logic"));
        EXPECT_EQ(Shown(*d, L"ComboDirect"), c.directions > 0);
        // The list is emptied as well as hidden for kinds 6 and 7, which have no direction.
        EXPECT_EQ(Combo(*d, L"ComboDirect").GetCount(), c.directions);
        EXPECT_TRUE(Shown(*d, L"EditValue"));
        EXPECT_TRUE(Shown(*d, L"ButThSelectUp1"));
        EXPECT_EQ(Shown(*d, L"EditValueEnd"), c.second);
        EXPECT_EQ(Shown(*d, L"ButThSelectDown2"), c.second);
        EXPECT_EQ(Shown(*d, L"ComboZhiValue"), c.hysteresis);
        EXPECT_EQ(Shown(*d, L"ComboTerm"), c.condition);
        EXPECT_EQ(Shown(*d, L"ComboTime"), c.time);
        EXPECT_EQ(Shown(*d, L"ButTimeSelectUp"), c.time);
        EXPECT_EQ(Shown(*d, L"ComboTime2"), c.time2);
        // Checks all the marks, so a second one left pressed would be found too.
        for (std::size_t k = 0; k < TriggerKindNames.size(); ++k)
            EXPECT_EQ(Mark(*d, TriggerKindNames[k]),
                      int(k) == c.kind ? L"Pop/TriMethSelDown.png" : L"Pop/TriMethSelNormal.png");
        // A page without conditions clears the 3 from the record. The direction is the kind's
        // offset because the first item was chosen.
        EXPECT_EQ(d->model.trigger.timeCondition, c.condition ? 3 : -1);
        EXPECT_EQ(d->model.trigger.direction, c.directions ? DirectionOffset(c.kind) : -1);
    }
}

TEST(TriggerDialog, UnsetKindOpensOnTheEdgePageAndOkGivesEdge)
{
    // The record has neither a kind nor a direction; opening the dialog and pressing OK has to
    // supply both.
    auto d = Open(Record(TRIG_NONE));
    EXPECT_TRUE(Shown(*d, L"NormalCont"));
    EXPECT_EQ(Mark(*d, L"border"), L"Pop/TriMethSelDown.png");
    ASSERT_TRUE(d->ClickControl(L"bOK"));
    EXPECT_EQ(d->GetResult(), Kit::IDOK);
    EXPECT_EQ(d->model.trigger.kind, TRIG_EDGE);
    EXPECT_EQ(d->model.trigger.direction, 0);
}

TEST(TriggerDialog, LogicRecordOpensWithoutAPageAndKeepsEverything)
{
    // Direction and condition are set although no page shows them, so that any field the dialog
    // touches by mistake breaks the comparison after OK.
    TriggerRecord r = Record(TRIG_LOGIC, 4, 1);
    r.logicOperator = LOG_XOR;
    r.logic[3].enabled = 1;
    r.logic[3].windowThreshold1 = 1200.0f;
    r.level = 3.0f;
    auto d = Open(r);
    EXPECT_FALSE(Shown(*d, L"LogicCont"));
    for (const wchar_t* name : {L"ComboDirect", L"EditValue", L"EditValueEnd", L"ComboZhiValue", L"ComboTerm",
                                L"ComboTime", L"ComboTime2"})
        EXPECT_FALSE(Shown(*d, name));
    // With no page for this kind, none of the buttons may look selected.
    for (const wchar_t* name : TriggerKindNames)
        EXPECT_EQ(Mark(*d, name), L"Pop/TriMethSelNormal.png");
    ASSERT_TRUE(d->ClickControl(L"bOK"));
    // Compares the whole record, including the logic entries and the level.
    EXPECT_EQ(d->model.trigger, r);
    // A kind button still opens its page from there.
    auto again = Open(r);
    // Leaving the logic kind has to bring back the controls that were hidden when the dialog
    // opened.
    ASSERT_TRUE(again->ClickControl(L"Wicket"));
    EXPECT_TRUE(Shown(*again, L"EditValueEnd"));
    EXPECT_TRUE(Shown(*again, L"ComboDirect"));
    EXPECT_FALSE(Shown(*again, L"ComboTime"));
}

TEST(TriggerDialog, KindButtonKeepsTheDirectionItemWhenTheNewListHasIt)
{
    // Edge has only two items. Item 2 of the window list therefore falls back to 0, while item 1
    // is kept.
    for (const auto& [item, edgeDirection] : {std::pair{2, 0}, std::pair{1, 1}}) {
        auto d = Open(Record(TRIG_WINDOW, 3));
        Combo(*d, L"ComboDirect").SelectItem(item);
        // Window directions start at 3, so items 2 and 1 are stored as 5 and 4.
        EXPECT_EQ(d->model.trigger.direction, 3 + item);
        ASSERT_TRUE(d->ClickControl(L"border"));
        EXPECT_EQ(d->model.trigger.kind, TRIG_EDGE);
        EXPECT_EQ(Combo(*d, L"ComboDirect").GetCurSel(), edgeDirection);
        EXPECT_EQ(d->model.trigger.direction, edgeDirection);
        EXPECT_FALSE(Shown(*d, L"EditValueEnd"));
    }
}

TEST(TriggerDialog, OnlyChannelsThatAreOnAreOfferedAndASourceChangeRefillsTheEdits)
{
    TriggerRecord r = Record(TRIG_EDGE, 0);
    r.level = 2.0f;
    auto d = Open(r);
    Kit::CComboUI& sources = Combo(*d, L"comboChannelT");
    // Channels that are off are hidden and not removed, so the item index stays equal to the
    // channel number.
    EXPECT_TRUE(sources.GetItemAt(0)->IsVisible());
    EXPECT_FALSE(sources.GetItemAt(1)->IsVisible());
    EXPECT_TRUE(sources.GetItemAt(2)->IsVisible());
    EXPECT_FALSE(sources.GetItemAt(3)->IsVisible());
    EXPECT_EQ(sources.GetCurSel(), 0);
    EXPECT_EQ(Text(*d, L"EditValue"), L"2.00 V");
    d->FindControlAs<Kit::CEditUI>(L"EditValue")->UserSetText(L"4");  // typed, not committed
    // Channel C reaches only +-500 mV. The 2 V level is beyond that, so it is clamped to 0.5 and
    // the edit is rewritten in the new unit.
    sources.SelectItem(2);
    EXPECT_EQ(d->model.trigger.source, 2);
    EXPECT_FLOAT_EQ(d->model.trigger.level, 0.5f);
    EXPECT_EQ(Text(*d, L"EditValue"), L"500.00 mV");
}

TEST(TriggerDialog, EditsStepAndNormaliseThenOkCommitsThem)
{
    auto d = Open(Record(TRIG_PULSE_WIDTH, 6, 0));
    // Item 2 is a condition with two times, so the second time edit has to appear at once.
    Combo(*d, L"ComboTerm").SelectItem(2);
    EXPECT_TRUE(Shown(*d, L"ComboTime2"));
    Combo(*d, L"ComboDirect").SelectItem(1);
    Combo(*d, L"comboTrigger").SelectItem(3);

    // The range is +-5 V, so the focus loss cuts 7 to 5. The step down then takes 1 V and gives 4.
    Type(*d, L"EditValue", L"7");
    EXPECT_EQ(Text(*d, L"EditValue"), L"5.00 V");
    ASSERT_TRUE(d->ClickControl(L"ButThSelectDown1"));
    EXPECT_EQ(Text(*d, L"EditValue"), L"4.00 V");
    Type(*d, L"ComboZhiValue", L"60");
    EXPECT_EQ(Text(*d, L"ComboZhiValue"), L"50.00 %");
    // One percent less than the clamped 50.
    ASSERT_TRUE(d->ClickControl(L"ButCzhSelectDown"));
    EXPECT_EQ(Text(*d, L"ComboZhiValue"), L"49.00 %");
    Type(*d, L"ComboTime", L"1500ms");
    EXPECT_EQ(Text(*d, L"ComboTime"), L"1.50s");
    ASSERT_TRUE(d->ClickControl(L"ButTimeSelectDown"));
    EXPECT_EQ(Text(*d, L"ComboTime"), L"1.00s") << "0.5 s left: one second";
    // The text has a space before its unit and is still read as microseconds.
    Type(*d, L"ComboTime2", L"3 us");
    ASSERT_TRUE(d->ClickControl(L"ButTimeSelectUp2"));
    EXPECT_EQ(Text(*d, L"ComboTime2"), L"4.00\u00B5s");
    // The second pair of buttons must leave the first time alone.
    EXPECT_EQ(Text(*d, L"ComboTime"), L"1.00s");

    ASSERT_TRUE(d->ClickControl(L"bOK"));
    // The results are read from the model after the dialog has ended; the caller takes them from
    // there.
    const TriggerRecord& t = d->model.trigger;
    EXPECT_EQ(d->GetResult(), Kit::IDOK);
    EXPECT_FLOAT_EQ(t.level, 4.0f);
    EXPECT_FLOAT_EQ(t.hysteresis, 0.49f);
    EXPECT_FLOAT_EQ(t.time1, 1.0f);
    // A time is stored as shown, number and unit apart: 1.00s is 1.0 with the unit for seconds.
    EXPECT_EQ(t.time1Unit, TIME_UNIT_S);
    EXPECT_FLOAT_EQ(t.time2, 4.0f);
    EXPECT_EQ(t.time2Unit, TIME_UNIT_US);
    EXPECT_EQ(t.timeCondition, 2);
    // Item 1 on top of the pulse width offset of 6.
    EXPECT_EQ(t.direction, 7);
    EXPECT_EQ(t.sweepMode, 3);
}

// Values typed on a kind's page stay while other kinds are looked at, and OK on another kind
// keeps them for the next dialog (the caller hands the kind memory on, as the main window does).
TEST(TriggerDialog, TypedValuesOfAKindSurviveLookingAtAnotherKind)
{
    auto d = Open(Record(TRIG_WINDOW, 4));  // "leaving" in the record
    Combo(*d, L"ComboDirect").SelectItem(0);  // entering
    Type(*d, L"EditValue", L"-0.5");
    Type(*d, L"EditValueEnd", L"0.5");
    // The texts are kept as the dialog reformatted them, so the later checks compare with what the
    // user last saw.
    const std::wstring low = Text(*d, L"EditValue"), high = Text(*d, L"EditValueEnd");
    ASSERT_EQ(d->model.trigger.direction, 3);
    // Takes the dialog as a parameter, so the same check also serves the reopened dialog at the
    // end.
    const auto windowPageIsAsTyped = [&](CTriggerDialog& dialog, const char* when) {
        EXPECT_EQ(dialog.model.trigger.kind, TRIG_WINDOW) << when;
        EXPECT_EQ(Text(dialog, L"EditValue"), low) << when;
        EXPECT_EQ(Text(dialog, L"EditValueEnd"), high) << when;
        EXPECT_EQ(Combo(dialog, L"ComboDirect").GetCurSel(), 0) << when;
        EXPECT_EQ(dialog.model.trigger.direction, 3) << when;
    };

    // Another kind, a direction chosen there, and back.
    ASSERT_TRUE(d->ClickControl(L"border"));
    // Item 1 also exists in the window list. If the item were simply carried over, the window page
    // would come back with direction 4 and not the 3 chosen before.
    Combo(*d, L"ComboDirect").SelectItem(1);
    ASSERT_TRUE(d->ClickControl(L"Wicket"));
    windowPageIsAsTyped(*d, "back on the window page");
    // The edge page kept its own direction too.
    ASSERT_TRUE(d->ClickControl(L"border"));
    EXPECT_EQ(Combo(*d, L"ComboDirect").GetCurSel(), 1);

    // Pulse width with the "between" condition: its condition and second time come back.
    ASSERT_TRUE(d->ClickControl(L"PulseWidth"));
    // Item 2 brings up the second time edit, so the page now has a value that the window page does
    // not show.
    Combo(*d, L"ComboTerm").SelectItem(2);
    Type(*d, L"ComboTime2", L"3 us");
    ASSERT_TRUE(d->ClickControl(L"Wicket"));
    ASSERT_TRUE(d->ClickControl(L"PulseWidth"));
    EXPECT_EQ(Combo(*d, L"ComboTerm").GetCurSel(), 2);
    EXPECT_TRUE(Shown(*d, L"ComboTime2"));
    // The text was not committed with OK, so it can only come back if leaving the page stored it.
    EXPECT_EQ(Text(*d, L"ComboTime2"), L"3.00\u00B5s");

    // OK on the edge kind: the edge is stored, the window's values with it.
    ASSERT_TRUE(d->ClickControl(L"border"));
    ASSERT_TRUE(d->ClickControl(L"bOK"));
    ASSERT_EQ(d->GetResult(), Kit::IDOK);
    const TriggerRecord stored = d->model.trigger;
    EXPECT_EQ(stored.kind, TRIG_EDGE);
    EXPECT_EQ(stored.direction, 1);
    // The record has its own fields for the window levels, so they travel with an edge trigger.
    EXPECT_FLOAT_EQ(stored.windowLevel1, -0.5f);
    EXPECT_FLOAT_EQ(stored.windowLevel2, 0.5f);

    auto again = std::make_unique<CTriggerDialog>();
    again->model.channels = d->model.channels;
    again->model.trigger = stored;
    // The record holds only one direction, here that of the edge. The window's direction 3 can
    // reach the new dialog only through this memory.
    again->model.kindMemory = d->model.kindMemory;
    // Both the record and the kind memory must be in place before the preparation, and the
    // preparation before the window is created.
    again->PrepareRecord();
    again->Create(nullptr, L"TriggerKindSelect", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    ASSERT_TRUE(again->ClickControl(L"Wicket"));
    windowPageIsAsTyped(*again, "reopened after OK on the edge kind");
}

TEST(TriggerDialog, CancelAndCloseBothReturnTwo)
{
    // The close button has to give the same result as Cancel, so a caller has only OK to tell
    // apart from the rest.
    for (const wchar_t* button : {L"btnCancel", L"btnClose"}) {
        auto d = Open(Record(TRIG_EDGE, 0));
        ASSERT_TRUE(d->ClickControl(button));
        EXPECT_EQ(d->GetResult(), Kit::IDCANCEL);
    }
}

}  // namespace
}  // namespace Tessaryn
