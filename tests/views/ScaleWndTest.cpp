// Cursor value readout: row assignment (time, phase, value rows, at most eleven), lock
// buttons reached through the view's locked accessor, title buttons, closing.
#include "views/ScaleWnd.h"

#include "core/ResourceConfig.h"
#include "tests/support/KitWithoutDisplay.h"
#include "views/Axis.h"
#include "views/ViewMessages.h"

#include <gtest/gtest.h>

using namespace Tessaryn;
using namespace Tessaryn::UI;

namespace {

// The readout window is fed from ruler sets that an owner view keeps in three lists: x for time, y
// for values and x2 for phase. UpdateValues turns the lists into rows, while the lock buttons
// reach back to the live sets through WithRulerSets. The tests build sets with fixed cursor
// positions, update or resize the window, and compare labels and lock images. Messages to the
// owner are recorded, since closing relies on the view to reset its sets.
const RectF kPlot{50, 20, 400, 300};

// Places both cursors directly, without dragging. The numbers matter for phase sets, where they
// are the degrees at each cursor. The set keeps a plain pointer to the axis, which the caller
// owns.
std::unique_ptr<CRulerSet> TwoCursorSet(CAxis* axis, int kind, float p0, float p1, int n0 = 0, int n1 = 0)
{
    auto s = std::make_unique<CRulerSet>();
    s->SetAxis(axis);
    s->AddCursor(std::make_unique<RulerCursor>(kind, 0));
    s->AddCursor(std::make_unique<RulerCursor>(kind, 1));
    s->SetPlotRect(kPlot);
    s->cursors[0]->position = p0;
    s->cursors[1]->position = p1;
    s->cursors[0]->number = n0;
    s->cursors[1]->number = n1;
    return s;
}

// The owner view: records its messages and counts the accessor's uses.
class OwnerView : public Kit::CWindowWnd, public IRulerSetOwner {
public:
    std::wstring GetWindowClassName() const override { return L"OwnerView"; }
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM w, Kit::LPARAM l) override
    {
        // The range test relies on the view messages from hide to fit having consecutive values.
        if (msg >= WM_VIEW_HIDE_SCALE && msg <= WM_VIEW_FIT_SCALE) messages.push_back(msg);
        if (msg == WM_VIEW_HIDE_SCALE)
            for (auto* list : {&x, &y, &x2})
                for (auto& s : *list) s->Reset();
        return CWindowWnd::HandleMessage(msg, w, l);
    }
    void WithRulerSets(const std::function<void(const RulerSetLists&)>& f) override
    {
        // The callback gets pointers to the owner's own lists, so a lock toggled inside it changes
        // the real set.
        ++accessorCalls;
        f(Lists());
    }
    RulerSetLists Lists() { return {&x, &y, &x2}; }

    RulerSetList x, y, x2;
    std::vector<Kit::UINT> messages;
    int accessorCalls = 0;
};

class ScaleWndTest : public Testing::KitWithoutDisplay {
protected:
    void SetUp() override
    {
        KitWithoutDisplay::SetUp();
        time.SetTimeBase(14);
        SetAxesAsDrawn();
        // The owner comes first because its handle is the readout's parent; TearDown destroys them
        // in the opposite order.
        owner.Create(nullptr, L"view", 0, 0);
        wnd.Create(owner.GetHWND(), L"DUIScaleWindow", Kit::WS_CHILD, 0);
        wnd.SetOwner(&owner, owner.GetHWND());
    }
    void TearDown() override
    {
        wnd.DestroyWindow();
        owner.DestroyWindow();
        KitWithoutDisplay::TearDown();
    }
    // No axis is drawn here, so the scales are set by hand. With 0 to 50 ms, position 0.2 reads 10
    // ms and 0.7 reads 35 ms; with -4 to 4 V, 0.5 reads 0 V and 0.75 reads 2 V.
    void SetAxesAsDrawn()
    {
        time.scaledLow = 0; // as the last drawing left them
        time.scaledHigh = 50;
        time.displayUnit = L"ms";
        a.rangeMin = -4;
        a.rangeMax = 4;
        a.unit = a.displayUnit = L"V";
    }
    std::wstring Text(const wchar_t* prefix, int row) const
    {
        auto* c = wnd.FindControl(CScaleWnd::RowControlName(prefix, row));
        // A missing control gives its own text, distinct from the dashes of an empty or unreadable
        // row.
        return c ? c->GetText() : L"<none>";
    }

    CXAxis time;
    CYAxis a{CH_A};
    OwnerView owner;
    CScaleWnd wnd;
};

} // namespace

TEST_F(ScaleWndTest, TimeRowAndPhaseRow)
{
    owner.x.push_back(TwoCursorSet(&time, RULER_TIME, 0.2f, 0.7f));
    // Phase positions count from the right edge, so 0.8 and 0.3 are the same places as the time
    // cursors' 0.2 and 0.7, and the row reads exactly 0 and 360 degrees.
    owner.x2.push_back(TwoCursorSet(&time, RULER_PHASE, 0.8f, 0.3f, 0, 360));
    owner.y.push_back(TwoCursorSet(&a, RULER_VALUE, 0.5f, 0.75f));
    wnd.UpdateValues(owner.Lists());
    EXPECT_EQ(Text(L"LabelScaleName", 0), L"T");
    EXPECT_EQ(Text(L"LabelScale1", 0), L"10.00 ms");
    EXPECT_EQ(Text(L"LabelScale2", 0), L"35.00 ms");
    EXPECT_EQ(Text(L"LabelScaleDValue", 0), L"25.00 ms");
    EXPECT_EQ(Text(L"LabelScaleName", 1), L"T°");
    EXPECT_EQ(Text(L"LabelScale1", 1), L"0.0°");
    EXPECT_EQ(Text(L"LabelScale2", 1), L"360.0°");
    EXPECT_EQ(Text(L"LabelScaleDValue", 1), L"360.0°");
    EXPECT_EQ(Text(L"LabelScaleName", 2), L"A");
    EXPECT_EQ(Text(L"LabelScale1", 2), L"0.000 V");
    EXPECT_EQ(Text(L"LabelScale2", 2), L"2.000 V");

    // Phase cursors on one spot.
    owner.x2[0]->cursors[1]->position = 0.8f;
    // With both cursors at 0.8 there is no span left to read degrees along, so the row shows
    // dashes.
    wnd.UpdateValues(owner.Lists());
    EXPECT_EQ(Text(L"LabelScale1", 1), L"- -");

    // Locking row B locks the phase set, not the value set.
    EXPECT_TRUE(wnd.ClickControl(L"BTN_LOCKB"));
    EXPECT_TRUE(owner.x2[0]->locked);
    EXPECT_FALSE(owner.y[0]->locked);
    EXPECT_EQ(wnd.FindControl(L"BTN_LOCKB")->GetBkImage(), L"images/Locked.png");
    EXPECT_GE(owner.accessorCalls, 1);
    EXPECT_TRUE(wnd.ClickControl(L"BTN_LOCKB"));
    EXPECT_FALSE(owner.x2[0]->locked);
    EXPECT_EQ(wnd.FindControl(L"BTN_LOCKB")->GetBkImage(), L"images/UnLocked.png");
    EXPECT_TRUE(wnd.ClickControl(L"BTN_LOCKK")); // no set there: nothing happens
}

TEST_F(ScaleWndTest, WithoutTimeRowValueRowsStartAtA)
{
    owner.x2.push_back(TwoCursorSet(&time, RULER_PHASE, 0.8f, 0.3f, 0, 360));
    owner.y.push_back(TwoCursorSet(&a, RULER_VALUE, 0.5f, 0.75f));
    const auto rows = BuildReadoutRows(owner.Lists());
    // The phase set gets no row without a time row, so the value set moves up into row A, and lock
    // button A now acts on it.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].texts.name, L"A");
    wnd.UpdateValues(owner.Lists());
    EXPECT_EQ(Text(L"LabelScaleName", 0), L"A");
    EXPECT_EQ(Text(L"LabelScale1", 1), L"---");
    EXPECT_TRUE(wnd.ClickControl(L"BTN_LOCKA"));
    EXPECT_TRUE(owner.y[0]->locked);

    a.visible = false;
    wnd.UpdateValues(owner.Lists());
    // "- -" marks a row whose set has a hidden axis, while "---" above marks a row without a set.
    EXPECT_EQ(Text(L"LabelScaleName", 0), L"- -");
    EXPECT_EQ(Text(L"LabelScaleDValue", 0), L"- -");
}

TEST_F(ScaleWndTest, NoMoreThanElevenRows)
{
    // A restored layout may hold more time sets than rows.
    std::vector<std::unique_ptr<CXAxis>> axes;
    for (int i = 0; i < 9; ++i) {
        // Each axis is allocated separately so that its address stays valid for its set while the
        // vector grows.
        axes.push_back(std::make_unique<CXAxis>());
        axes.back()->scaledHigh = 10;
        owner.x.push_back(TwoCursorSet(axes.back().get(), RULER_TIME, 0.1f, 0.2f));
    }
    owner.x2.push_back(TwoCursorSet(&time, RULER_PHASE, 0.8f, 0.3f, 0, 360));
    for (int i = 0; i < 5; ++i) owner.y.push_back(TwoCursorSet(&a, RULER_VALUE, 0.5f, 0.75f));
    const auto rows = BuildReadoutRows(owner.Lists());
    // Nine time rows leave two for the five value sets: y[0] lands in row 9 and y[1] in row 10,
    // which is K.
    EXPECT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[9].texts.name, L"A"); // no phase row beside several time rows
    wnd.UpdateValues(owner.Lists());
    owner.y.back()->locked = true;
    // The lock was changed behind the window's back; the size message makes it read the sets again
    // and refresh its button images.
    wnd.SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(240, 240));
    EXPECT_EQ(wnd.FindControl(L"BTN_LOCKK")->GetBkImage(), L"images/UnLocked.png"); // the 14th set has no row
    owner.y[1]->locked = true; // the set in row K
    wnd.SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(240, 240));
    EXPECT_EQ(wnd.FindControl(L"BTN_LOCKK")->GetBkImage(), L"images/Locked.png");
    EXPECT_EQ(wnd.FindControl(L"BTN_LOCKK")->GetAttribute(L"normalimage"), L"images/Locked.png");
    EXPECT_GE(owner.accessorCalls, 2);
}

TEST_F(ScaleWndTest, TitleButtonsAndClose)
{
    // The title names the window, the heading row its columns.
    EXPECT_EQ(wnd.FindControl(L"LabelScaleName")->GetText(), GetResourceConfig().GetPromptText(1950));
    EXPECT_EQ(wnd.FindControl(L"LabelScaleHeadName")->GetText(), GetResourceConfig().GetPromptText(1801));
    EXPECT_EQ(wnd.FindControl(L"LabelScaleHead1")->GetText(), GetResourceConfig().GetPromptText(1951));
    EXPECT_EQ(wnd.FindControl(L"LabelScaleHead2")->GetText(), GetResourceConfig().GetPromptText(1952));
    EXPECT_EQ(wnd.FindControl(L"LabelScaleHeadDValue")->GetText(), GetResourceConfig().GetPromptText(1953));
    EXPECT_EQ(wnd.FindControl(L"BTN_LOCKC")->GetToolTip(), GetResourceConfig().GetPromptText(1930));
    EXPECT_TRUE(wnd.ClickControl(L"btnMin"));
    EXPECT_TRUE(wnd.IsMinimised());
    EXPECT_FALSE(wnd.FindControl(L"btnMin")->IsVisible());
    EXPECT_TRUE(wnd.FindControl(L"btnRestore")->IsVisible());
    EXPECT_TRUE(wnd.ClickControl(L"btnRestore"));
    EXPECT_FALSE(wnd.IsMinimised());
    // The title buttons post their messages, so the queue must run before the owner has recorded
    // them.
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_EQ(owner.messages, (std::vector<Kit::UINT>{WM_VIEW_MOVE_SCALE, WM_VIEW_FIT_SCALE}));

    owner.x.push_back(TwoCursorSet(&time, RULER_TIME, 0.2f, 0.7f));
    wnd.UpdateValues(owner.Lists());
    // Locking and showing first gives the close something to undo: the lock image and the
    // visibility are both checked afterwards.
    wnd.ClickControl(L"BTN_LOCKA");
    wnd.ShowWindow(true, false);
    owner.messages.clear();
    EXPECT_TRUE(wnd.ClickControl(L"btnClose"));
    // The queue is not run here, so the hide message must reach the owner before the click
    // returns.
    EXPECT_EQ(owner.messages, (std::vector<Kit::UINT>{WM_VIEW_HIDE_SCALE}));
    EXPECT_EQ(Text(L"LabelScale1", 0), L"---");
    EXPECT_EQ(Text(L"LabelScaleDValue", 0), L"---");
    EXPECT_EQ(wnd.FindControl(L"BTN_LOCKA")->GetBkImage(), L"images/UnLocked.png");
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_FALSE(owner.x[0]->HasTwoCursors()); // the view parked its sets
}
