// The program's main window with its own views and panels on the simulated instrument, on the
// kit alone and through real Qt widgets: a measurement added through the real dialog while a
// run goes on.
#include "analysis/DlgMeasure.h"
#include "app/ProgramPanels.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/ViewHosting.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/PumpMessages.h"
#include "tests/support/ScriptedDialogRunner.h"
#include "platform/qt/QtKitBackend.h"
#include "views/ScopeView.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace Tessaryn {
namespace {

using Testing::PumpUntil;

// Pixels of channel A's trace colour in a presented picture.
int ChannelAPixels(const ArgbImage& image)
{
    const std::uint32_t bgr = UI::ChannelColour(CH_A);
    const int r = int(bgr & 0xFF), g = int((bgr >> 8) & 0xFF), b = int((bgr >> 16) & 0xFF);
    int n = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const ArgbColor p = image.Pixel(x, y);
            n += std::abs(int((p >> 16) & 0xFF) - r) < 40 && std::abs(int((p >> 8) & 0xFF) - g) < 40 &&
                 std::abs(int(p & 0xFF) - b) < 40;
        }
    return n;
}

class MeasureWhileRunning : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        previous_ = Kit::GetWindowBackend();
        if (GetParam()) {
            Kit::SetWindowBackend(&QtKit::QtKitBackend::Install());
            Kit::SetDialogRunner(runner);
        }
        static auto instrument = Simulator::RegisterSimulatedInstrument();
        instrument->Replug();
        instrument->SetConfig(Simulator::InstrumentConfig{});
        InstallProgramPanels();
        RegisterProgramViews(factory);
        runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
        runner->On<CDlgMeasure>([](CDlgMeasure& d) { d.ClickControl(L"btnOK"); });
        window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
    }
    void TearDown() override
    {
        window.reset();
        UI::CScopeView::SetPanelFactory({});
        Kit::SetWindowBackend(previous_);
        QCoreApplication::processEvents();
    }
    UI::CScopeView& View()
    {
        return *static_cast<UI::CScopeView*>(window->Views(MODE_SCOPE).views[0]->Window());
    }
    // Waits for a picture presented after the next few frames and counts channel A in it.
    int TracePixelsAfterFrames(int frames)
    {
        const int seen = window->FramesSeen();
        EXPECT_TRUE(PumpUntil([&] { return window->FramesSeen() >= seen + frames; })) << "no frames";
        const std::uint64_t generation = View().GetFrontBuffer().Generation();
        EXPECT_TRUE(PumpUntil([&] { return View().GetFrontBuffer().Generation() > generation; })) << "nothing presented";
        return ChannelAPixels(View().GetFrontBuffer().Copy());
    }

    Kit::IWindowBackend* previous_ = nullptr;
    ViewFactory factory;
    std::shared_ptr<Testing::ScriptedDialogRunner> runner = std::make_shared<Testing::ScriptedDialogRunner>();
    Testing::ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
};

TEST_P(MeasureWhileRunning, TheViewKeepsDrawingItsTrace)
{
    // Added once frames come, and added at once after a start (while the start's automatic
    // ranging restarts the run).
    for (bool framesFirst : {true, false}) {
        SCOPED_TRACE(framesFirst ? "frames first" : "at once");
        ASSERT_TRUE(window->ClickControl(L"btnStart"));
        if (framesFirst) {
            ASSERT_TRUE(PumpUntil([&] { return window->FramesSeen() >= 2; }));
            ASSERT_GT(TracePixelsAfterFrames(2), 50) << "no trace before the measurement";
        }
        const int added = View().MeasurementCount() + 1;
        // From the main window's measurement menu (the dialog follows on the view's behalf).
        Kit::TNotifyUI none;
        window->OnMenuAddMeasureClicked(none);
        ASSERT_TRUE(PumpUntil([&] { return View().MeasurementCount() == added; }));
        for (int i = 0; i < 5; ++i)
            EXPECT_GT(TracePixelsAfterFrames(2), 50) << "the trace went with the measurement, picture " << i;
        EXPECT_FALSE(window->Stopped());
        ASSERT_TRUE(window->ClickControl(L"btnStop"));
        ASSERT_TRUE(window->WaitForIdle());
    }
    EXPECT_EQ(runner->Shown<CDlgMeasure>(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, MeasureWhileRunning, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Qt" : "Kit"; });

}  // namespace
}  // namespace Tessaryn
