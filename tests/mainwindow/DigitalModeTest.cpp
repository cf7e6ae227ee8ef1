// The main window's digital mode on the simulated instrument: the analogue-to-logic stage
// joins the run while the mode is shown, fills the level strings, and a stop ends the run.
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/SmallDialogs.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/mainwindow/ViewDoubles.h"
#include "tests/support/PumpMessages.h"
#include "tests/support/ScriptedDialogRunner.h"
#include "views/DigitalLogical.h"

#include <gtest/gtest.h>

namespace Tessaryn {
namespace {

using Testing::PumpUntil;

class DigitalMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        static auto instrument = Simulator::RegisterSimulatedInstrument();
        sim = instrument;
        sim->Replug();
        sim->SetConfig(Simulator::InstrumentConfig{});
        Testing::RegisterDoubles(factory);
        runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
        window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        ScopeStateStore& store = GetScopeStateStore();
        // Short records keep the simulated captures quick.
        store.SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
        for (int c = 0; c < 4; ++c)
            store.SetLevelString(c, {});
    }
    void TearDown() override
    {
        window.reset();
        sim->Replug();
    }
    // Enters the digital mode, which starts a logic capture, and waits for channel A's levels.
    void EnterAndWaitForLevels()
    {
        Kit::TNotifyUI none;
        window->OnBtnDigitalModeClicked(none);
        ASSERT_EQ(window->DisplayModeValue(), MODE_DIGITAL);
        const int range = window->Channels()[0].rangeCode;
        ASSERT_TRUE(range != 0 && range != 34) << "channel A is switched off";
        ASSERT_TRUE(PumpUntil([] { return !GetScopeStateStore().GetLevelString(0).empty(); })) << "no level string";
    }

    std::shared_ptr<Simulator::SimulatedInstrument> sim;
    ViewFactory factory;
    std::shared_ptr<Testing::ScriptedDialogRunner> runner = std::make_shared<Testing::ScriptedDialogRunner>();
    Testing::ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
};

TEST_F(DigitalMode, TheLogicStageIsOwnedButJoinsTheRunOnlyInTheDigitalMode)
{
    COscControl* hub = COscControl::Instance();
    ASSERT_NE(window->LogicStage(), nullptr) << "created with the window";
    EXPECT_FALSE(hub->IsRegistered(window->LogicStage()));

    EnterAndWaitForLevels();
    EXPECT_TRUE(hub->IsRegistered(window->LogicStage()));
    EXPECT_TRUE(hub->IsActive(window->LogicStage()));
    const std::string levels = GetScopeStateStore().GetLevelString(0);
    EXPECT_EQ(levels.find_first_not_of("01"), std::string::npos);

    // Either other mode takes it out again; the next start drops it from the run.
    Kit::TNotifyUI none;
    window->OnBtnScopeModeClicked(none);
    EXPECT_FALSE(hub->IsRegistered(window->LogicStage()));
    EXPECT_TRUE(PumpUntil([&] { return !hub->IsActive(window->LogicStage()); }));
    window->OnBtnDigitalModeClicked(none);
    EXPECT_TRUE(hub->IsRegistered(window->LogicStage()));
    window->OnBtnfrequencyModeClicked(none);
    EXPECT_FALSE(hub->IsRegistered(window->LogicStage()));
}

// A logic capture ends itself once its record is full: the wait box asks for the stop, and
// the run is over with the hub and the logic stage idle and the wait box hidden.
TEST_F(DigitalMode, AFullLogicCaptureEndsTheRun)
{
    COscControl* hub = COscControl::Instance();
    EnterAndWaitForLevels();
    EXPECT_TRUE(PumpUntil([&] {
        return window->Stopped() && hub->IsStopped() && window->Idle() && window->LogicStage()->IsStopped() &&
               !window->DigitalWaitBox()->IsWindowVisible();
    })) << "the full capture did not end the run";
    // The hub's lock, taken once more, lets the end of the stop and any restart go first.
    hub->RegisteredCount();
    EXPECT_TRUE(hub->IsStopped()) << "the run started again";
}

} // namespace
} // namespace Tessaryn
