// The view parts' tour states, each shown on real widgets, grabbed and written as
// <build>/tour/view-part-<name>.png: every state opens its window and yields a picture.
#include "tour/ViewPartsTour.h"

#include "GrabbedDialogs.h"

using namespace Tessaryn;

using ViewPartsTour = Testing::GrabbedDialogs;

TEST_F(ViewPartsTour, EveryStateGivesAPicture)
{
    for (const std::string& name : ViewParts::StateNames()) {
        runner->picture = QImage();
        EXPECT_TRUE(ViewParts::ShowState(name)) << name;
        ASSERT_FALSE(runner->picture.isNull()) << name;
        EXPECT_GT(runner->picture.width(), 8) << name;
        SavePicture("view-part-" + name);
    }
    QtKit::ScreenshotTour tour;
    AddViewPartsTourEntries(tour);
    EXPECT_EQ(tour.Entries().size(), ViewParts::StateNames().size());
}
