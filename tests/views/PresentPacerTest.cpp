// Pacing of a view's live frames: frames within the interval are dropped, one drawing is owed
// for all of them, due one interval after the last drawn frame.
#include "views/PresentPacer.h"

#include <gtest/gtest.h>

namespace Tessaryn::UI {
namespace {

using Clock = PresentPacer::Clock;
using std::chrono::milliseconds;

TEST(PresentPacer, DropsFramesWithinTheIntervalAndOwesOneDrawingForThem)
{
    PresentPacer pacer(milliseconds(20));
    const Clock::time_point t0{};
    EXPECT_TRUE(pacer.Arrive(t0 + milliseconds(100)));  // the first frame at once
    EXPECT_FALSE(pacer.DueAt());
    for (int ms : {101, 105, 119})  // three more within the interval: one drawing owed
        EXPECT_FALSE(pacer.Arrive(t0 + milliseconds(ms))) << ms;
    ASSERT_TRUE(pacer.DueAt());
    EXPECT_EQ(*pacer.DueAt(), t0 + milliseconds(120));
    EXPECT_TRUE(pacer.TakeOwed(t0 + milliseconds(121)));
    EXPECT_FALSE(pacer.TakeOwed(t0 + milliseconds(122)));  // taken once
    // The owed drawing took the slot: the next frame waits for the interval after it.
    EXPECT_FALSE(pacer.Arrive(t0 + milliseconds(130)));
    EXPECT_EQ(*pacer.DueAt(), t0 + milliseconds(141));
    EXPECT_TRUE(pacer.Arrive(t0 + milliseconds(141)));  // a frame at the slot is drawn, nothing owed
    EXPECT_FALSE(pacer.DueAt());
    pacer.Reset();
    EXPECT_TRUE(pacer.Arrive(t0 + milliseconds(142)));  // a new run starts at once
    PresentPacer unpaced(milliseconds(0));
    EXPECT_TRUE(unpaced.Arrive(t0));
    EXPECT_TRUE(unpaced.Arrive(t0));
}

} // namespace
} // namespace Tessaryn::UI
