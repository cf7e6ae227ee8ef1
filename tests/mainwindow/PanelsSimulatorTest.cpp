// The panels end to end on the simulated instrument: a range chosen while running restarts the
// run with the new range, a range set from code does not; the edge trigger holds the phase of
// successive captures, which drifts without it.
#include "core/ScopeStateStore.h"
#include "mainwindow/DuiView.h"
#include "platform/kit/MessageDispatcher.h"
#include "platform/qt/QtKitBackend.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/mainwindow/ViewDoubles.h"
#include "tests/mainwindow/WindowOnDoubles.h"
#include "tests/support/PumpMessages.h"
#include "tests/support/ScriptedDialogRunner.h"

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Tessaryn {
namespace {

using namespace std::chrono_literals;

using Tessaryn::Testing::PumpUntil;

class PanelsOnTheInstrument : public ::testing::Test {
protected:
    void SetUp() override
    {
        instrument = Simulator::RegisterSimulatedInstrument();
        instrument->Replug();
        Simulator::InstrumentConfig config;
        config.channels[0].signal.amplitude = 1.0;
        config.channels[0].signal.frequency = 1234.5;
        instrument->SetConfig(config);
        ASSERT_NO_FATAL_FAILURE(Testing::OpenWindowOnChannelA(window, factory, *runner));
        ASSERT_EQ(window->Channels()[0].rangeCode, 13);
    }
    void TearDown() override
    {
        window.reset();
        instrument->Replug();
    }
    Kit::CComboUI* Combo(const wchar_t* name) { return window->FindControlAs<Kit::CComboUI>(name); }
    Testing::RecordingView& View()
    {
        return static_cast<Testing::RecordingView&>(*window->Views(MODE_SCOPE).views.front());
    }
    void Start()
    {
        const int seen = window->FramesSeen();
        ASSERT_TRUE(window->ClickControl(L"btnStart"));
        ASSERT_TRUE(PumpUntil([&] { return window->FramesSeen() >= seen + 2; })) << "no frames";
    }
    // The samples of the next frame that arrives.
    std::vector<float> NextFrame()
    {
        const int seen = window->FramesSeen();
        std::vector<float> samples;
        EXPECT_TRUE(PumpUntil([&] { return window->FramesSeen() > seen; }));
        EXPECT_TRUE(GetScopeStateStore().CopyNewestChannelSamples(0, samples));
        return samples;
    }
    // Index of the first rising crossing of zero.
    static int RisingCrossing(const std::vector<float>& s)
    {
        for (std::size_t i = 1; i < s.size(); ++i)
            if (s[i - 1] < 0.0f && s[i] >= 0.0f)
                return int(i);
        return -1;
    }
    static float Peak(const std::vector<float>& s)
    {
        float peak = 0.0f;
        for (float v : s)
            peak = std::max(peak, std::fabs(v));
        return peak;
    }

    std::shared_ptr<Simulator::SimulatedInstrument> instrument;
    ViewFactory factory;
    std::shared_ptr<Testing::ScriptedDialogRunner> runner = std::make_shared<Testing::ScriptedDialogRunner>();
    Testing::ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
};

TEST_F(PanelsOnTheInstrument, RangeChosenWhileRunningRestartsWithTheNewRange)
{
    Start();
    EXPECT_NEAR(Peak(NextFrame()), 1.0f, 0.1f);
    const int starts = View().starts;
    // From code: the record changes, the run goes on without a restart.
    ASSERT_TRUE(Combo(L"comboChannelA")->SelectItem(8));
    EXPECT_EQ(window->Channels()[0].rangeCode, 15);
    ASSERT_TRUE(window->RunControl().Drain());
    NextFrame();
    NextFrame();
    EXPECT_EQ(View().starts, starts);
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_CHANNELS>()[0].rangeCode, 13);
    // The user's choice: the run restarts and the store and the samples follow (+-10V).
    ASSERT_TRUE(Combo(L"comboChannelA")->UserSelectItem(9));
    ASSERT_TRUE(PumpUntil([&] {
        return View().starts > starts && GetScopeStateStore().GetSection<STORE_CHANNELS>()[0].rangeCode == 16;
    }));
    const int seen = window->FramesSeen();
    ASSERT_TRUE(PumpUntil([&] { return window->FramesSeen() > seen + 1; }));
    EXPECT_NEAR(Peak(NextFrame()), 1.0f, 0.15f);
    ASSERT_TRUE(window->ClickControl(L"btnStop"));
    EXPECT_TRUE(window->WaitForIdle());
}

TEST_F(PanelsOnTheInstrument, EdgeTriggerHoldsThePhaseOfSuccessiveFrames)
{
    const auto crossings = [&] {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(RisingCrossing(NextFrame()));
        return out;
    };
    Start();
    const std::vector<int> free = crossings();
    ASSERT_TRUE(window->ClickControl(L"btnStop"));
    ASSERT_TRUE(window->WaitForIdle());
    // Edge trigger on channel A at level 0 (inside the sine), in the middle of the record.
    Kit::TNotifyUI none;
    window->OnBtnTriggerClicked(none);
    ASSERT_EQ(window->Trigger().kind, TRIG_EDGE);
    ASSERT_NE(window->Trigger().sweepMode, SWEEP_OFF);
    Start();
    const std::vector<int> held = crossings();
    ASSERT_TRUE(window->ClickControl(L"btnStop"));
    EXPECT_TRUE(window->WaitForIdle());

    const auto spread = [](const std::vector<int>& v) {
        return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
    };
    for (int c : held)
        ASSERT_GE(c, 0);
    EXPECT_LE(spread(held), 3) << held[0] << " " << held[1] << " " << held[2] << " " << held[3];
    EXPECT_GT(spread(free), 3) << free[0] << " " << free[1] << " " << free[2] << " " << free[3];
}

// The same on real widgets (offscreen): a choice in the combo's list is the user's.
class PanelsOnWidgets : public PanelsOnTheInstrument {
protected:
    void SetUp() override
    {
        previous = Kit::GetWindowBackend();
        Kit::SetWindowBackend(&QtKit::QtKitBackend::Install());
        PanelsOnTheInstrument::SetUp();
    }
    void TearDown() override
    {
        PanelsOnTheInstrument::TearDown();
        QApplication::processEvents();
        Kit::SetWindowBackend(previous);
    }
    Kit::IWindowBackend* previous = nullptr;
};

TEST_F(PanelsOnWidgets, AChoiceInTheRealComboIsTheUsersACodeSelectionIsNot)
{
    auto* combo = Combo(L"comboVolageSpyA");
    auto* box = qobject_cast<QComboBox*>(QtKit::QtKitBackend::WidgetOf(*window, combo));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(combo->SelectItem(8));
    EXPECT_FALSE(combo->SelectedByUser());
    emit box->activated(4);
    EXPECT_EQ(combo->GetCurSel(), 4);
    EXPECT_TRUE(combo->SelectedByUser());
    EXPECT_EQ(window->Channels()[0].probeIndex, 4);
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_CHANNELS>()[0].probeIndex, 4);
}

} // namespace
} // namespace Tessaryn
