#include <gtest/gtest.h>

#include <chrono>

#include "device/CaptureBudget.h"

using namespace Tessaryn;
using namespace std::chrono_literals;

namespace {

// Arms a capture at each of the process's processor times (ms) and returns the period asked.
std::chrono::microseconds PeriodAfter(CaptureBudget& budget, std::initializer_list<int> cpuMs)
{
    for (const int ms : cpuMs) budget.Armed(std::chrono::milliseconds(ms));
    return budget.Period();
}

} // namespace

// The spacing is the processor time per capture over the share: a run whose captures cost
// 10 ms each may capture every 40 ms within a quarter of a core; the figure follows a changed
// load within a few captures, one costly capture moves it only a quarter of the way, and it
// never asks for more than a second.
TEST(CaptureBudget, SpacesCapturesByTheirProcessorTimeOverTheShare)
{
    CaptureBudget budget;
    budget.SetShare(0.25);
    EXPECT_EQ(PeriodAfter(budget, {100}), 0us) << "one arm tells nothing yet";
    EXPECT_EQ(PeriodAfter(budget, {110, 120, 130}), 40ms);
    // One capture of 50 ms: (10 + (50 - 10) / 4) / 0.25.
    EXPECT_EQ(PeriodAfter(budget, {180}), 80ms);
    // Back at 10 ms a capture: within a few captures the spacing is near 40 ms again.
    EXPECT_LT(PeriodAfter(budget, {190, 200, 210, 220, 230, 240, 250, 260}), 45ms);
    // A second of work between two arms (an export, say): the wait stays within a second.
    EXPECT_EQ(PeriodAfter(budget, {5000}), std::chrono::microseconds(CaptureBudget::kLongestPeriod));

    budget.Restart();
    EXPECT_EQ(PeriodAfter(budget, {6000}), 0us) << "a new run starts afresh";
    EXPECT_EQ(PeriodAfter(budget, {6002, 6004}), 8ms);

    budget.SetShare(0.0);
    EXPECT_EQ(budget.Period(), 0us) << "no budget";
}
