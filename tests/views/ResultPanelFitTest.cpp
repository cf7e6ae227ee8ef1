// How a view's result panels share its height with the plot.
#include "views/ResultPanelFit.h"

#include <gtest/gtest.h>

namespace Tessaryn::UI {
namespace {

TEST(ResultPanelFit, PanelsGiveWayEvenlyKeepingCaptionsWhileThereIsRoom)
{
    struct Case {
        int height;
        std::vector<int> asked;
        std::vector<int> placed;
    };
    // Reserved 42 px for the axis labels, caption rows of 23 px.
    const Case cases[] = {
        {700, {130, 130}, {130, 130}},  // room enough
        {400, {130, 130}, {112, 112}},  // 400 - 134 - 42 = 224 shared evenly
        {260, {23, 130}, {23, 108}},    // a minimised panel keeps its caption, the other the rest
        {260, {0, 130}, {0, 130}},      // a hidden panel takes nothing
        {100, {130, 130}, {12, 12}},    // no room for both captions: the plot still keeps its third
        {30, {130, 130}, {0, 0}},       // nothing left
        {0, {130, 23}, {0, 0}},
        {-5, {130}, {0}},
        {700, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(FitResultPanels(c.height, c.asked, 42, 23), c.placed);
    }
}

} // namespace
} // namespace Tessaryn::UI
