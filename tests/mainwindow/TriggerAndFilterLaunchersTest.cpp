// The main window's trigger dialog command (modal, silent, one at a time) and its filter dialog
// launcher, on the kit without a display and without a device.
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "device/DlgFilter.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/TriggerDialog.h"
#include "platform/kit/MessageDispatcher.h"
#include "tests/mainwindow/ViewDoubles.h"
#include "tests/support/HubObserver.h"
#include "tests/support/ScriptedDialogRunner.h"

#include <gtest/gtest.h>

namespace Tessaryn {
namespace {

using Testing::ScriptedDialogRunner;

// Fixture for the tests below. Each test gets a CDuiView built from doubles, a scripted runner
// that hands an opened dialog to the test's callback, and an observer that counts hub messages.
// The store comes from a global accessor, so SetUp rewrites the sections the dialogs read and no
// test starts from the values another one left.
class DialogLaunchers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The doubles go into the factory before the window is built, because the window is given
        // the factory's address and creates its parts from it.
        Testing::RegisterDoubles(factory);
        window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        // The tests open the trigger dialog through this button and assert that the click works,
        // so it is enabled here whatever state the window gave it.
        window->FindControl(L"btnTriggerSetting")->SetEnabled(true);
        observer = std::make_unique<Testing::HubObserver>(*COscControl::Instance());
        COscControl::Instance()->Subscribe(observer.get(), true);

        ScopeStateStore& store = GetScopeStateStore();
        ChannelSettings channels{};
        channels[0].rangeCode = 1;  // automatic: the dialog sees the range in use
        channels[1].rangeCode = 15;
        store.SetSection<STORE_CHANNELS>(channels);
        AutoRangeResults ranges{};
        // Channel A stands on automatic, so the dialog must be given this code 11 instead of the
        // setting 1.
        ranges[0].rangeCode = 11;
        store.SetSection<STORE_AUTO_RANGE>(ranges);
        TriggerRecord trigger;
        trigger.kind = TRIG_EDGE;
        trigger.direction = 0;
        trigger.sweepMode = SWEEP_AUTO;
        // Source 1 is channel B with range code 15. That range, not channel A's, decides how the
        // level below is clamped: 9.0 becomes 5.0.
        trigger.source = 1;
        trigger.level = 9.0f;       // beyond channel B's +-5 V
        trigger.hysteresis = 0.8f;  // beyond the dialog's 50 %
        store.SetSection<STORE_TRIGGER>(trigger);
        store.SetSection<STORE_FILTERS>(FilterSettings{});
    }
    void TearDown() override
    {
        // Waits for pending work first, so that the window is not destroyed while a commit is
        // still running.
        window->WaitForIdle();
        // The hub was given a raw pointer, so it has to let go of the observer before the observer
        // is destroyed below.
        COscControl::Instance()->Unsubscribe(observer.get(), true);
        window.reset();
        observer.reset();
    }
    // Stop cycles completed so far (a commit of a stopped run is one stop cycle).
    int Commits()
    {
        // Waiting comes before counting, otherwise a stop still on its way would be missed. The
        // function then waits for as many all-stopped messages as there were stops, so the number
        // returned stands for finished cycles.
        EXPECT_TRUE(window->WaitForIdle());
        const int stops = observer->Count(MSG_CAT_UI, MSG_STOP);
        EXPECT_TRUE(observer->WaitCount(MSG_CAT_UI, MSG_ALL_STOPPED, stops));
        return stops;
    }
    // The restored-layout message: the window re-reads its sections and, with the trigger on,
    // runs the trigger dialog's silent pass.
    void PublishRestored()
    {
        const OscMessage m = MakeMessage(MSG_CAT_VIEW, 9);
        COscControl::Instance()->OnMessage(&m);
    }

    ViewFactory factory;
    // The runner is declared before the scope that is initialised from it. Members are destroyed
    // in reverse order, so the scope ends while the runner still exists.
    std::shared_ptr<ScriptedDialogRunner> runner = std::make_shared<ScriptedDialogRunner>();
    Testing::ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
    std::unique_ptr<Testing::HubObserver> observer;
};

TEST_F(DialogLaunchers, SilentPassClampsWritesAndCommitsWithoutAWindow)
{
    // Only the difference counts, since creating the window may already have caused stops.
    const int before = Commits();
    PublishRestored();
    EXPECT_EQ(Commits(), before + 1);
    EXPECT_EQ(runner->Shown<CTriggerDialog>(), 0);
    const TriggerRecord stored = GetScopeStateStore().GetSection<STORE_TRIGGER>();
    // The level 9.0 is cut to channel B's upper limit of 5 V. Hysteresis is stored as a fraction,
    // so 0.8 comes down to 0.5, which the dialog shows as 50 %.
    EXPECT_FLOAT_EQ(stored.level, 5.0f);
    EXPECT_FLOAT_EQ(stored.hysteresis, 0.5f);
    // The window's own copy has to follow the store, or the next dialog would open on the old
    // values.
    EXPECT_EQ(window->Trigger(), stored);

    // With the trigger off nothing is clamped or committed.
    TriggerRecord off = stored;
    off.sweepMode = SWEEP_OFF;
    // Put back beyond the limit, so that an unwanted clamp would show as 5.0.
    off.level = 9.0f;
    GetScopeStateStore().SetSection<STORE_TRIGGER>(off);
    // Taken again after the store was written, so that only the restored message below is
    // measured.
    const int now = Commits();
    PublishRestored();
    EXPECT_EQ(Commits(), now);
    EXPECT_FLOAT_EQ(GetScopeStateStore().GetSection<STORE_TRIGGER>().level, 9.0f);
}

TEST_F(DialogLaunchers, TriggerDialogOkWritesAndCommitsAndASecondClickOpensNothing)
{
    // Lets the silent pass and its commit finish before the baseline is taken, so they are not
    // mistaken for the work of OK.
    PublishRestored();
    const int before = Commits();
    int inside = 0;
    // This script plays the user. It runs inside the ClickControl call below, while the window
    // still counts the dialog as open.
    runner->On<CTriggerDialog>([&](CTriggerDialog& d) {
        ++inside;
        EXPECT_TRUE(window->TriggerDialogOpen());
        EXPECT_EQ(d.model.channels[0].rangeCode, 11) << "the automatic range's choice";
        EXPECT_EQ(d.model.channels[1].rangeCode, 15);
        // The click's own result is not checked. That it opens nothing is proved after the dialog
        // ends, by one script run and one dialog shown.
        window->ClickControl(L"btnTriggerSetting");  // a second click while open
        // No focus loss is sent after typing, so OK itself has to read the text from the edit.
        d.FindControlAs<Kit::CEditUI>(L"EditValue")->UserSetText(L"2.5");
        d.FindControlAs<Kit::CComboUI>(L"comboTrigger")->SelectItem(SWEEP_SINGLE);
        d.ClickControl(L"bOK");
    });
    ASSERT_TRUE(window->ClickControl(L"btnTriggerSetting"));
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(runner->Shown<CTriggerDialog>(), 1);
    EXPECT_FALSE(window->TriggerDialogOpen());
    const TriggerRecord stored = GetScopeStateStore().GetSection<STORE_TRIGGER>();
    EXPECT_FLOAT_EQ(stored.level, 2.5f);
    EXPECT_EQ(stored.sweepMode, SWEEP_SINGLE);
    EXPECT_EQ(window->Trigger().level, stored.level);
    EXPECT_EQ(window->FindControlAs<Kit::CComboUI>(L"comboTrigger")->GetCurSel(), SWEEP_SINGLE);
    // At least one more commit is required; the exact number is left open here, unlike in the
    // silent pass.
    EXPECT_GE(Commits(), before + 1);
}

TEST_F(DialogLaunchers, TriggerDialogCancelAndCloseChangeNothing)
{
    PublishRestored();
    // Captured by reference and set anew in each round, so one script serves both ways of leaving
    // the dialog.
    const wchar_t* button = nullptr;
    runner->On<CTriggerDialog>([&button](CTriggerDialog& d) {
        d.FindControlAs<Kit::CEditUI>(L"EditValue")->UserSetText(L"1");
        // Changes the kind as well as the typed level, so leaving has to discard both.
        d.ClickControl(L"Wicket");
        d.ClickControl(button);
    });
    for (const wchar_t* end : {L"btnCancel", L"btnClose"}) {
        button = end;
        const TriggerRecord before = GetScopeStateStore().GetSection<STORE_TRIGGER>();
        const int commits = Commits();
        ASSERT_TRUE(window->ClickControl(L"btnTriggerSetting"));
        EXPECT_EQ(GetScopeStateStore().GetSection<STORE_TRIGGER>(), before);
        EXPECT_EQ(window->Trigger(), before);
        EXPECT_EQ(Commits(), commits);
        EXPECT_FALSE(window->TriggerDialogOpen());
    }
}

// The trigger-settings button shows the trigger set: the slope chosen in the dialog (kept
// through a Cancel), and what a restored settings or wave file brings, also while disabled.
TEST_F(DialogLaunchers, TriggerButtonShowsTheTriggerSet)
{
    PublishRestored();
    // Reads the attribute anew on each call, so every check sees the button's present picture.
    const auto image = [this] { return window->FindControl(L"btnTriggerSetting")->GetAttribute(L"normalimage"); };
    EXPECT_EQ(image(), L"images/Trig_en.png");
    bool cancel = false;
    runner->On<CTriggerDialog>([&cancel](CTriggerDialog& d) {
        if (cancel) {
            // Chooses another kind and then cancels, so the button must keep the falling edge
            // picture from the first round.
            d.ClickControl(L"PulseWidth");
            d.ClickControl(L"btnCancel");
            return;
        }
        d.FindControlAs<Kit::CComboUI>(L"ComboDirect")->SelectItem(1);  // falling edge
        d.ClickControl(L"bOK");
    });
    ASSERT_TRUE(window->ClickControl(L"btnTriggerSetting"));
    ASSERT_EQ(window->Trigger().direction, 1);
    EXPECT_EQ(image(), L"images/TrigFall_en.png");
    cancel = true;
    ASSERT_TRUE(window->ClickControl(L"btnTriggerSetting"));
    EXPECT_EQ(image(), L"images/TrigFall_en.png");

    // The picture depends on kind, direction and enabled state: pulse width with direction 7 gives
    // the negative pulse, and a disabled button takes the _dis picture.
    const struct {
        int kind, direction;
        bool enabled;
        const wchar_t* image;
    } restored[] = {{TRIG_PULSE_WIDTH, 7, true, L"images/TrigPulseNeg_en.png"},
                    {TRIG_ADVANCED_EDGE, 2, false, L"images/TrigBoth_dis.png"},
                    {TRIG_WINDOW, 3, true, L"images/TrigWindow_en.png"},
                    {TRIG_EDGE, 0, true, L"images/Trig_en.png"}};
    for (const auto& r : restored) {
        SCOPED_TRACE(r.kind);
        TriggerRecord trigger = GetScopeStateStore().GetSection<STORE_TRIGGER>();
        trigger.kind = r.kind;
        trigger.direction = r.direction;
        GetScopeStateStore().SetSection<STORE_TRIGGER>(trigger);
        // The state is set before the message, so the picture is chosen for a button that is
        // already enabled or disabled.
        window->FindControl(L"btnTriggerSetting")->SetEnabled(r.enabled);
        PublishRestored();
        EXPECT_EQ(image(), r.image);
    }
}

TEST_F(DialogLaunchers, FilterDialogTakesLimitsFromTheRowAndOkWritesAndCommits)
{
    TimeBaseRecord row{};
    // The highest cutoff is half of this rate: 1000000 gives the 500000 checked in the dialog.
    row.effectiveRate = 1000000;
    GetScopeStateStore().SetSection<STORE_TIMEBASE_ROW>(row);
    const int before = Commits();
    const wchar_t* button = nullptr;
    runner->On<CDlgFilter>([&button](CDlgFilter& d) {
        EXPECT_EQ(d.MaximumCutoff(), 500000.0f);
        EXPECT_EQ(d.MinimumCutoff(), 16.0f);
        d.ClickControl(L"CheckChannelB");
        // One step up leads to the 2000 stored by OK below. The two discarded rounds make the same
        // step, so a leftover from them would end at another value.
        d.ClickControl(L"BtnChannelBUp");
        d.ClickControl(button);
    });
    Kit::TNotifyUI none;
    // Cancel and close discard what was changed.
    for (const wchar_t* end : {L"btnCancel", L"btnClose"}) {
        button = end;
        // Calls the menu handler directly, so it runs without a menu being opened.
        window->OnMenuFilterClicked(none);
        EXPECT_EQ(window->Filters().channels[1].enabled, 0);
        EXPECT_EQ(GetScopeStateStore().GetSection<STORE_FILTERS>().channels[1].enabled, 0);
        EXPECT_EQ(Commits(), before);
    }
    button = L"btnOK";
    window->OnMenuFilterClicked(none);
    // Two discarded rounds and the one ended by OK.
    EXPECT_EQ(runner->Shown<CDlgFilter>(), 3);
    const FilterSettings stored = GetScopeStateStore().GetSection<STORE_FILTERS>();
    EXPECT_EQ(stored.channels[1].enabled, 1);
    EXPECT_EQ(stored.channels[1].cutoff, 2000.0f);
    EXPECT_EQ(stored.channels[0].enabled, 0);
    EXPECT_EQ(window->Filters().channels[1].cutoff, 2000.0f);
    // Compared with the baseline from before all three rounds, so OK alone accounts for the single
    // commit.
    EXPECT_EQ(Commits(), before + 1);
}

}  // namespace
}  // namespace Tessaryn
