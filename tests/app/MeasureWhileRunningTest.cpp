// The program's main window with its own views and panels on the simulated instrument, on the
// kit alone and through real Qt widgets: a measurement added through the real dialog while a
// run goes on.
#include "analysis/DlgMeasure.h"
#include "core/OscControl.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/ViewHosting.h"
#include "tests/app/ProgramWindowTest.h"
#include "tests/support/PumpMessages.h"
#include "views/ScopeView.h"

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

class MeasureWhileRunning : public Testing::ProgramWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        if (GetParam())
            UseQtWidgets();
        runner->On<CDlgMeasure>([](CDlgMeasure& d) { d.ClickControl(L"btnOK"); });
        OpenWindow();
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
