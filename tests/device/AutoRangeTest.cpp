#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SimulatorFixture.h"
#include "device/AutoRange.h"

using namespace Tessaryn;
using namespace Tessaryn::Testing;

TEST(PeakToRangeCode, FirstThresholdBelowWinsAndTheRowEndsInItsLastCode)
{
    struct Case {
        int kind;
        double peak;
        int expected;
    } cases[] = {
        {0, 0.3, 11}, {0, 0.5, 12}, {0, 60.0, 20}, {0, 0.0499, 8}, {0, 0.05, 9},
        {1, 0.3, 11}, {1, 600.0, 24}, {2, 1000.0, 25}, {3, 49.0, 19}, {3, 50000.0, 30},
        {4, 2000000.0, 33}, // beyond the x10000 row's last threshold: its largest range
        {5, 10.0, 41}, {6, 4.0, 39}, {7, 100.0, 44}, {8, 499.0, 45},
        {9, 1.0, 17}, {-1, 1.0, 17}, {0, std::nan(""), 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PeakToRangeCode(c.kind, 17, c.peak), c.expected) << c.kind << " " << c.peak;
    }
    // Range codes 14, 18 and 22 are never chosen.
    for (int kind = 0; kind < 9; ++kind) {
        for (double p = 0.001; p < 3e6; p *= 1.1) {
            const int code = PeakToRangeCode(kind, 17, p);
            EXPECT_TRUE(code != 14 && code != 18 && code != 22) << kind << " " << p;
        }
    }
}

TEST(AdjustProbeCode, TurnsTheOneToOneCodeIntoTheProbesCode)
{
    struct Case {
        int kind, x, expected;
    } cases[] = {
        {4, 15, 19}, {8, 12, 40}, {8, 13, 41}, {0, 12, 6}, {1, 12, 8}, {2, 12, 9}, {3, 12, 12},
        {5, 9, 13}, {5, 13, 19}, {5, 12, 17}, {6, 16, 27}, {6, 12, 24}, {6, 20, 30}, {6, 11 + 100, 111},
        {7, 10, 25}, {7, 16, 30}, {7, 19, 32}, {9, 11, 42}, {9, 20, 43}, {10, 12, 43}, {11, 8, 42}, {11, 13, 46},
        {42, 12, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdjustProbeCode(c.kind, c.x), c.expected) << c.kind << " " << c.x;
    }
}

namespace {
std::vector<float> Square(int period, int count, int upperShift = 0)
{
    std::vector<float> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        v[static_cast<size_t>(i)] = (i % period) < period / 2 ? -1.0f : 0.2f;
    }
    // The upper level is reached `upperShift` samples after the second rise.
    for (int i = 0; i < count; ++i) {
        const int phase = i % period;
        if (phase >= period / 2 && !(i / period == 1 && phase < period / 2 + upperShift)) {
            v[static_cast<size_t>(i)] = 1.0f;
        }
    }
    return v;
}
} // namespace

TEST(FindPeriod, TwoCleanRisingEdgesGiveThePeriod)
{
    const auto square = Square(100, 1000);
    EXPECT_FLOAT_EQ(FindPeriod(square.data(), 1000), 100.0f);
    // Upper crossings 7 samples off the rise spacing: 7 is not below max(2, 100 / 20).
    const auto skewed = Square(100, 1000, 7);
    EXPECT_FLOAT_EQ(FindPeriod(skewed.data(), 1000), 0.0f);
    const auto slight = Square(100, 1000, 4);
    EXPECT_FLOAT_EQ(FindPeriod(slight.data(), 1000), 100.0f);
    const std::vector<float> flat(500, 0.3f);
    EXPECT_FLOAT_EQ(FindPeriod(flat.data(), 500), 0.0f);
    EXPECT_FLOAT_EQ(FindPeriod(nullptr, 10), 0.0f);
}

class AutoRange : public SimulatorFixture {
protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        ASSERT_TRUE(InitDevice(*device)); // reads the calibration the conversion needs
    }

    void Sine(int channel, double amplitude, double frequency, double probeFactor = 1.0)
    {
        Simulator::SignalSpec s;
        s.amplitude = amplitude;
        s.frequency = frequency;
        instrument->SetChannel(channel, {s, probeFactor});
    }
};

TEST_F(AutoRange, ChooseTimeBaseFindsTheFirstRecordOfThreePeriods)
{
    SetChannel(0, 12);
    device->periods[0] = 0.001f;
    // Single table: row 10 lasts 2 ms, row 11 5 ms.
    EXPECT_EQ(ChooseTimeBase(*device), 11);
    device->periods[0] = 0.0f; // no period found: no row fits
    EXPECT_EQ(ChooseTimeBase(*device), 12);
    device->periods.erase(0); // a channel without an entry does not prevent a fit
    EXPECT_EQ(ChooseTimeBase(*device), 0);
}

TEST_F(AutoRange, ProbeCaptureChoosesTheRangeOfTheSignalAndRestoresTheChannel)
{
    struct Case {
        int probe;
        double factor, amplitude;
        int expected;
    } cases[] = {{3, 1.0, 0.3, 11}, {3, 1.0, 0.75, 12}, {4, 10.0, 7.5, 16},
                 // Headroom: a 0.9 V peak would lie close to the +-1 V range's edge, a 2 V
                 // one on the +-2 V range's edge.
                 {3, 1.0, 0.9, 13}, {3, 1.0, 2.0, 15}};
    for (const Case& c : cases) {
        Sine(0, c.amplitude, 5000.0, c.factor);
        SetChannel(0, 1, c.probe, 7);
        Prepare();
        device->normalMode = false; // as in the slow mode
        EXPECT_EQ(AutoRangeChannel(*device, 0), c.expected) << c.amplitude;
        EXPECT_EQ(device->channelSettings[0].rangeCode, c.expected);
        EXPECT_EQ(device->channelSettings[0].timeBaseIndex, 7);
        EXPECT_EQ(device->channelSettings[0].probeIndex, c.probe);
        EXPECT_EQ(device->timeBaseIndex, 7);
        EXPECT_FALSE(device->normalMode);
    }
}

TEST_F(AutoRange, FailedProbeCaptureGivesElevenAdjustedForTheProbe)
{
    SetChannel(2, 1, 4, 9); // x10 probe
    Prepare();
    instrument->Unplug();
    EXPECT_EQ(AutoRangeChannel(*device, 2), AdjustProbeCode(4, 11));
    EXPECT_EQ(device->channelSettings[2].timeBaseIndex, 9);
    EXPECT_EQ(device->channelSettings[2].probeIndex, 4);
}

TEST_F(AutoRange, PeriodMeasurementRunsInNormalModeAndRestoresTheFlag)
{
    Sine(1, 0.5, 1000.0);
    SetChannel(0, 0, 3, 20); // channel A's time base governs: the slow mode
    SetChannel(1, 12, 3, 20);
    Prepare();
    ASSERT_FALSE(device->normalMode);
    EXPECT_EQ(MeasureChannelPeriod(*device, 1), 18);
    EXPECT_FALSE(device->normalMode);
    EXPECT_EQ(device->timeBaseIndex, 20);
    EXPECT_EQ(device->channelSettings[1].timeBaseIndex, 20);
    ASSERT_EQ(device->periods.count(1), 1u);
    EXPECT_NEAR(device->periods[1], 0.001, 0.00002);
}

TEST_F(AutoRange, RangeFromPeakFollowsTheProbe)
{
    AutoRangeHold hold;
    device->peaks[0] = 0.3f;
    EXPECT_EQ(AutoRangeFromPeak(*device, 3, 0, hold), 11);
    device->peaks[0] = 30.0f;
    EXPECT_EQ(AutoRangeFromPeak(*device, 4, 0, hold), 19);
    EXPECT_EQ(AutoRangeFromPeak(*device, 1, 0, hold), 17); // kinds outside 3-11
    // A user probe: factor of its base kind x (peak - offset) / gradient.
    store.ProbeLibrary()[12] = UserProbeEntry{3, 2.0f, 10.0f, L"A"};
    device->peaks[0] = 11.0f; // (11 - 10) / 2 = 0.5
    EXPECT_EQ(AutoRangeFromPeak(*device, 12, 0, hold), 12);
    EXPECT_EQ(AutoRangeFromPeak(*device, 13, 0, hold), 17); // no entry
    store.ProbeLibrary()[12].gradient = 0.0f;
    EXPECT_EQ(AutoRangeFromPeak(*device, 12, 0, hold), 17);
    // From the channel's current range: a clipped frame steps up even where its peak reads
    // inside the range.
    device->channelSettings[0].rangeCode = 12;
    device->peaks[0] = 0.5f;
    device->clipped[0] = true;
    EXPECT_EQ(AutoRangeFromPeak(*device, 3, 0, hold), 13);
}

// The 1:1 ranges (kind 0): +-1 V is code 12, +-2 V 13, +-5 V 15.
TEST(NextAutoRange, StepsUpBeforeTheEdgeAndDownOnlyWithMargin)
{
    struct Step {
        int current;
        double peak;
        bool clipped;
        int expected;
    } steps[] = {
        {13, 1.0, false, 13},         // a 1 V sine keeps +-2 V
        {13, 1.7, false, 15},         // past 80 % of the range: up before the edge
        {12, 0.9, false, 13},         // a 0.9 V peak is too close to the +-1 V edge
        {12, 0.5, true, 13},          // clipped: at least one range up
        {13, 1.5, true, 15},          // clipped near the top: the next range up
        {20, 100.0, true, 20},        // the largest range stays
        {0, 1.0, false, 13},          // not a range of the kind: straight to the fitting one
        {14, 1.0, false, 13},         // +-4 V is never chosen automatically
        {13, std::nan(""), false, 13},
    };
    for (const Step& s : steps) {
        AutoRangeHold hold;
        EXPECT_EQ(NextAutoRange(0, s.current, s.peak, s.clipped, hold), s.expected) << s.current << " " << s.peak;
    }

    // The x10000 probe (kind 4): a steady 900 kV peak stays on +-1 MV frame after frame, clipped
    // or not, and a larger one climbs to it at once.
    {
        AutoRangeHold hold;
        for (int f = 0; f < 3 * kAutoRangeStepDownFrames; ++f) {
            ASSERT_EQ(NextAutoRange(4, 33, 900000.0, f % 5 == 0, hold), 33) << f;
        }
        EXPECT_EQ(NextAutoRange(4, 17, 900000.0, true, hold), 33);
    }

    // Down only after kAutoRangeStepDownFrames frames in a row that fit the smaller range
    // with margin, to the range of the largest of their peaks.
    AutoRangeHold hold;
    int range = 15;
    for (int f = 0; f < 10; ++f) {
        range = NextAutoRange(0, range, 0.5, false, hold);
    }
    range = NextAutoRange(0, range, 1.5, false, hold); // fits +-5 V only: the count starts again
    for (int f = 1; f < kAutoRangeStepDownFrames; ++f) {
        range = NextAutoRange(0, range, f % 2 ? 0.3 : 1.1, false, hold);
        ASSERT_EQ(range, 15) << f;
    }
    EXPECT_EQ(NextAutoRange(0, range, 0.3, false, hold), 13) << "1.1 V needs +-2 V with margin";
    EXPECT_EQ(hold.frames, 0);
    // Between the two shares nothing moves: a 0.7 V peak stays on +-1 V (below 80 %) and on
    // +-2 V (above 60 % of +-1 V), however long it lasts.
    for (int current : {12, 13}) {
        for (int f = 0; f < 3 * kAutoRangeStepDownFrames; ++f) {
            ASSERT_EQ(NextAutoRange(0, current, 0.7, false, hold), current) << current;
        }
    }
}
