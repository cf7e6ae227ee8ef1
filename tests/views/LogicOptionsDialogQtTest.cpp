// The logic options dialog on real widgets (offscreen): the tour entry opens it with two
// channels off; its picture is written as <build>/tour/logic-options-two-off.png.
#include "GrabbedDialogs.h"

#include "tour/ViewExportsTour.h"

#include <cstdlib>

using namespace Tessaryn;

namespace {

class NoContext : public QtKit::TourContext {
public:
    Kit::CWindowWnd& MainWindow() override { std::abort(); }
    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds) override { return pred(); }
    bool Grab(Kit::CWindowWnd&) override { return false; }
};

} // namespace

using LogicOptionsDialogQt = Testing::GrabbedDialogs;

TEST_F(LogicOptionsDialogQt, TourEntryShowsTheDialog)
{
    runner->closeWith = Kit::IDCANCEL;
    QtKit::ScreenshotTour tour;
    UI::AddExportTourEntries(tour);
    ASSERT_EQ(tour.Entries().size(), 1u);
    NoContext context;
    EXPECT_TRUE(tour.Entries()[0].prepare(context));
    ASSERT_FALSE(runner->picture.isNull());
    EXPECT_GT(runner->picture.width(), 200);
    SavePicture(tour.Entries()[0].name);
}
