// The time-domain view's display data apart from any window: slicing, reduction into kept
// arrays, time arrays, math channels, formula channels and the reference wave.
#include "views/ScopeDisplayData.h"

#include "core/DisplayReduction.h"
#include "math/FormulaCompiler.h"
#include "math/FormulaRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>

namespace Tessaryn::UI {
namespace {

// Feeds small hand-made blocks to the display-data functions and checks counts, values and array
// ownership, with no window or store involved. Frames made here hold a ramp, so with the default
// start and step a sample's value is its index and one value tells which sample was picked.
// Functions that write display arrays also take a KeptArrays, which lets them reuse memory from
// one call to the next. Math and formula channels find their sources and destinations by id in a
// BlockMap. The formula tests also depend on one registry shared by the process, which their
// fixture clears around each test.
WaveBlock Frame(int capacity, int filled, float start = 0.0f, float step = 1.0f)
{
    WaveBlock b = WaveBlock::Allocate(capacity);
    b.filled = filled;
    // The ramp covers the whole capacity, not just the filled part. Code that reads past filled
    // therefore gets a plausible number instead of garbage, and the tests can tell the two apart
    // by value.
    for (int i = 0; i < capacity; ++i) {
        b.samples[i] = start + step * float(i);
    }
    return b;
}

// A display block of n points with the given values (as the reduction leaves them).
WaveBlock Points(std::vector<float> values, int capacity = -1)
{
    // The allocation has room for at least kDisplayPoints, while the counts set below describe
    // only the given values. The block's capacity can therefore be smaller than its real array.
    WaveBlock b = WaveBlock::Allocate(std::max<int>(int(values.size()), kDisplayPoints));
    std::copy(values.begin(), values.end(), b.samples.get());
    b.filled = int(values.size());
    b.capacity = capacity < 0 ? int(values.size()) : capacity;
    return b;
}

// Both zoom ends are fractions of the capacity, not of the filled part, and the slice's filled
// count is whatever real data falls inside that range.
TEST(ScopeViewDataTest, SlicesTheZoomedPartOfTheNewestFrame)
{
    struct Case {
        const char* name;
        int capacity, filled;
        float x0, x1;
        int sliceCapacity, sliceFilled;
        float firstValue; // sample value = its index
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the first row both ends fall on sample 500 of 1000. The range is empty, so it is widened
    // to one sample and the one before, 499, is shown. At the very start there is none before, so
    // sample 0 is shown. Huge fractions end up as the whole record, and NaN gives the same result
    // as a zoom at 0.
    const Case cases[] = {
        {"less than one sample shows the one before", 1000, 1000, 0.5f, 0.5f, 1, 1, 499.0f},
        {"whole record, partly filled", 1000, 600, 0.0f, 1.0f, 1000, 600, 0.0f},
        {"second half", 1000, 1000, 0.5f, 1.0f, 500, 500, 500.0f},
        {"zoom at the very start", 1000, 1000, 0.0f, 0.0f, 1, 1, 0.0f},
        // Fractions outside 0..1 or not numbers never become wild sample offsets.
        {"huge fractions", 1000, 1000, -1e30f, 1e30f, 1000, 1000, 0.0f},
        {"not a number", 1000, 1000, nan, nan, 1, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveBlock slice, full;
        // The frame is a temporary that is gone after this statement, so the sample read below
        // already relies on the slice sharing ownership of the array.
        ASSERT_TRUE(SliceFrame(Frame(c.capacity, c.filled), c.x0, c.x1, false, slice, full));
        EXPECT_EQ(slice.capacity, c.sliceCapacity);
        EXPECT_EQ(slice.filled, c.sliceFilled);
        ASSERT_TRUE(slice.samples);
        EXPECT_EQ(slice.samples[0], c.firstValue);
        EXPECT_EQ(full.capacity, c.capacity);
        EXPECT_EQ(full.filled, c.filled);
    }
    // A zoom beyond what a filling frame holds shows nothing.
    WaveBlock slice, full;
    // Slots 500 to 750 give a capacity of 250, but only the first 100 samples are valid. The call
    // still succeeds: an empty zoom is a valid result with a width, unlike a frame with no data at
    // all, which returns false.
    ASSERT_TRUE(SliceFrame(Frame(1000, 100), 0.5f, 0.75f, false, slice, full));
    EXPECT_EQ(slice.capacity, 250);
    EXPECT_EQ(slice.filled, 0);
    EXPECT_FALSE(slice.samples);
    // An X-Y display takes the whole frame whatever the zoom.
    ASSERT_TRUE(SliceFrame(Frame(1000, 1000), 0.25f, 0.5f, true, slice, full));
    EXPECT_EQ(slice.capacity, 1000);
    EXPECT_EQ(slice.samples[0], 0.0f);
    // Nothing to show.
    EXPECT_FALSE(SliceFrame(WaveBlock{}, 0, 1, false, slice, full));
    EXPECT_FALSE(SliceFrame(Frame(10, 0), 0, 1, false, slice, full));
}

// The slice points into the frame's array without copying it, so it must hold a share of it. Slot
// 499 of the second half is sample 500 + 499 = 999, the last one of the array.
TEST(ScopeViewDataTest, SliceKeepsTheFrameAliveAfterTheStoreDropsIt)
{
    WaveBlock slice, full;
    {
        WaveBlock frame = Frame(1000, 1000);
        ASSERT_TRUE(SliceFrame(frame, 0.5f, 1.0f, false, slice, full));
    }
    EXPECT_EQ(slice.samples[499], 999.0f);
}

// Runs the allocating reduction and the one that writes into a given array on the same input, and
// expects equal return state, counts and values. The cases mix full and partly filled records,
// from 3 samples up to a million.
TEST(ScopeViewDataTest, ReductionIntoKeptArraysMatchesTheLibraryReduction)
{
    struct Case {
        int count, total, timeBase;
    };
    const Case cases[] = {{1000, 1000, 10}, {5000, 5000, 10}, {100, 2048, 10},   {1000000, 1000000, 12},
                          {600, 1000, 20},  {10000, 12000, 22}, {20000, 100000, 25}, {3, 100000, 25}};
    std::vector<float> src(1000000);
    for (std::size_t i = 0; i < src.size(); ++i) {
        // A slow sine plus a step that repeats every 7 samples: neighbouring samples differ
        // clearly, so choosing a different sample shows up as a different value.
        src[i] = std::sin(float(i) * 0.001f) + float(i % 7);
    }
    std::vector<float> out(kDisplayPoints);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << "/" << c.total << " tb " << c.timeBase);
        // The count is passed by reference and changed by the call, so each variant gets its own
        // copy. Starting both shown values at -5 reveals a variant that sets its value when the
        // other does not.
        int countA = c.count, shownA = -5;
        auto expected = ReduceSliceForDisplay(countA, c.timeBase, src.data(), c.total, shownA);
        int countB = c.count, shownB = -5;
        const bool ok = ReduceSliceInto(out.data(), countB, c.timeBase, src.data(), c.total, shownB);
        EXPECT_EQ(ok, expected != nullptr);
        EXPECT_EQ(countA, countB);
        EXPECT_EQ(shownA, shownB);
        if (expected) {
            for (int i = 0; i < countA; ++i) {
                ASSERT_EQ(expected[i], out[std::size_t(i)]) << i;
            }
        }
    }
}

// An array may be reused only while the display block is its sole user. Once a copy of the block
// exists, the next reduction has to write elsewhere, or the copy would change under its reader.
TEST(ScopeViewDataTest, DisplayArraysAreKeptBetweenFramesButNeverUnderASnapshot)
{
    KeptArrays arrays;
    WaveBlock display;
    const WaveBlock raw = Frame(4096, 4096);
    ReduceIntoDisplay(2, raw, 10, display, arrays);
    const float* first = display.samples.get();
    ReduceIntoDisplay(2, raw, 10, display, arrays);
    EXPECT_EQ(display.samples.get(), first) << "the array was allocated again";

    const WaveBlock snapshot = display; // the overview holds a shared copy
    const std::vector<float> before(snapshot.samples.get(), snapshot.samples.get() + snapshot.filled);
    // The ramp now starts at 100, so writing into the shared array would change the values
    // compared below.
    ReduceIntoDisplay(2, Frame(4096, 4096, 100.0f), 10, display, arrays);
    EXPECT_NE(display.samples.get(), snapshot.samples.get());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), snapshot.samples.get()));
}

// The X-Y points: a short record keeps every pair, joined; a long one a pair per visited
// cell, in record order, within the point budget even for noise that fills the plane; values
// that are no number are never chosen.
TEST(ScopeViewDataTest, XyPairSelectionKeepsAPairPerVisitedCell)
{
    XyPairSelection selection;
    std::vector<float> x(1000000), y(1000000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // 628 steps of 0.01 come to 6.28, just short of a full turn, and the modulo makes every
        // later period repeat the first one bit for bit.
        x[i] = std::sin(0.01f * float(i % 628));
        y[i] = std::cos(0.01f * float(i % 628));
    }
    selection.Select(x.data(), {y.data()}, 2000);
    ASSERT_EQ(selection.Indexes().size(), 2000u);
    // The first point has no predecessor to be joined to, so it is left out: 2000 points give 1999
    // joins. The 2000 samples go round the circle more than three times, so repeated cells do not
    // thin out a short record.
    EXPECT_EQ(std::count(selection.Joined().begin() + 1, selection.Joined().end(), 1), 1999);

    // A circle traced 1592 times: the first period's pairs, each in a cell of its own.
    selection.Select(x.data(), {y.data()}, int(x.size()));
    const auto& circle = selection.Indexes();
    ASSERT_FALSE(circle.empty());
    // Later periods fall on cells already visited, so no index from 628 upwards is kept.
    EXPECT_LT(circle.back(), 628);
    EXPECT_TRUE(std::is_sorted(circle.begin(), circle.end()));

    // Noise: bounded, ascending, and the coarser grid still spreads over the whole record.
    std::uint32_t seed = 12345;
    // A linear congruential generator that relies on unsigned wrap-around. Dropping the low 8 bits
    // leaves 24, which a float holds exactly, so the result lies in 0 to just below 1. The fixed
    // seed makes every run the same.
    auto noise = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = noise();
        y[i] = noise();
    }
    // One bad coordinate is enough to rule out a pair: sample 7 fails by its x, sample 8 by its y.
    x[7] = std::numeric_limits<float>::quiet_NaN();
    y[8] = std::numeric_limits<float>::infinity();
    selection.Select(x.data(), {y.data()}, int(x.size()));
    const auto& kept = selection.Indexes();
    EXPECT_LE(int(kept.size()), XyPairSelection::kMaxPoints);
    // The lower bound catches a selection that meets the budget by throwing away far too much.
    EXPECT_GT(int(kept.size()), XyPairSelection::kMaxPoints / 8);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 7), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 8), 0);

    // One value: one point.
    std::fill(x.begin(), x.end(), 1.0f);
    // With no y arrays the selection works on x alone, and a constant x visits a single cell,
    // whose first sample is index 0.
    selection.Select(x.data(), {}, int(x.size()));
    EXPECT_EQ(selection.Indexes(), std::vector<int>{0});

    WaveBlock raw = Frame(10, 6, 0.0f, 1.0f);
    WaveBlock display;
    KeptArrays arrays;
    // Index 8 lies inside the buffer and holds 8.0 there, but only 6 samples are filled. It must
    // come out as NaN while keeping its slot, so the output stays aligned with the index list.
    GatherXyDisplay(2, raw, {1, 4, 8}, display, arrays);
    ASSERT_EQ(display.filled, 3);
    EXPECT_EQ(display.samples[0], 1.0f);
    EXPECT_EQ(display.samples[1], 4.0f);
    EXPECT_TRUE(std::isnan(display.samples[2])) << "an index past the filled samples";
}

TEST(ScopeViewDataTest, TimeArrayHasOneEntryPerDisplaySlot)
{
    KeptArrays arrays;
    WaveBlock model;
    model.capacity = 4;
    model.filled = 2;
    WaveBlock time;
    // The model has counts but no samples, as only the counts are needed. The end time 2.0 belongs
    // to the last of the 4 slots; spreading the times over the 2 filled points would put it in
    // slot 1.
    BuildTimeArray(model, 0.5, 2.0, time, arrays);
    EXPECT_EQ(time.capacity, 4);
    EXPECT_EQ(time.filled, 2);
    EXPECT_FLOAT_EQ(time.samples[0], 0.5f);
    EXPECT_FLOAT_EQ(time.samples[3], 2.0f);
}

TEST(ScopeViewDataTest, BuiltinMathChannels)
{
    KeptArrays arrays;
    const WaveBlock a = Points({4.0f, -1.0f, 2.0f});
    const WaveBlock b = Points({2.0f, 0.0f, 0.5f});
    struct Case {
        int id;
        std::vector<float> expected;
    };
    // In order: minus A, A+B, A-B, A*B, A/B, A to the power B, square root of A, absolute value of
    // A and sine of A. For example, id 13 gives 4/2 = 2, then 0 for -1/0, then 2/0.5 = 4.
    const Case cases[] = {
        {6, {-4.0f, 1.0f, -2.0f}},
        {10, {6.0f, -1.0f, 2.5f}},
        {11, {2.0f, -1.0f, 1.5f}},
        {12, {8.0f, -0.0f, 1.0f}},
        {13, {2.0f, 0.0f, 4.0f}},                 // 0 where B is 0
        {14, {16.0f, 1.0f, std::sqrt(2.0f)}},
        {15, {2.0f, 0.0f, std::sqrt(2.0f)}},     // 0 for a negative sample
        {16, {4.0f, 1.0f, 2.0f}},
        {17, {std::sin(4.0f), std::sin(-1.0f), std::sin(2.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        WaveBlock dst;
        ComputeBuiltinMath(c.id, dst, &a, &b, arrays);
        ASSERT_EQ(dst.filled, 3);
        for (int i = 0; i < 3; ++i) {
            // This comparison treats -0 and 0 as equal, so the sign of a zero product is not
            // checked.
            EXPECT_FLOAT_EQ(dst.samples[i], c.expected[std::size_t(i)]);
        }
    }
    // A negative base with a fractional power is not finite: the largest float.
    WaveBlock dst;
    const WaveBlock base = Points({-2.0f}), power = Points({0.5f});
    ComputeBuiltinMath(14, dst, &base, &power, arrays);
    EXPECT_EQ(dst.samples[0], FLT_MAX);
}

// Channels of two sources need equal lengths, and 2048 against 2047 is already enough to leave
// them without samples. Channels that use only A are not affected by B.
TEST(ScopeViewDataTest, MathChannelsNeedEqualSourcesAndKeepTheirSizeWhenASourceIsEmpty)
{
    KeptArrays arrays;
    BlockMap map;
    std::vector<float> a(2048, 1.0f), b(2047, 2.0f);
    map[2] = Points(a);
    map[3] = Points(b);
    const std::vector<int> ids = {6, 10, 11, 12, 13, 14, 15, 19};
    for (int id : ids) {
        // Creates an empty entry for each id, because a math channel is computed only when its
        // destination is already in the map.
        map[id];
    }
    ComputeMathChannels(ids, map, {}, arrays);
    for (int id : {10, 11, 12, 13, 14}) {
        EXPECT_FALSE(map[id].samples) << id;
    }
    for (int id : {6, 15, 19}) {
        EXPECT_TRUE(map[id].samples) << id;
        EXPECT_EQ(map[id].filled, 2048) << id;
    }
    // A with no samples: the A-based channels lose their samples but keep their counts.
    map[2].filled = 0;
    ComputeMathChannels(ids, map, {}, arrays);
    EXPECT_FALSE(map[15].samples);
    EXPECT_EQ(map[15].capacity, 2048);
    // The filled count can only come from the earlier run, since A's own is now 0. Test samples,
    // not filled, to learn whether such a channel has data.
    EXPECT_EQ(map[15].filled, 2048);
    // A missing destination or source is skipped.
    BlockMap sparse;
    sparse[2] = Points({1.0f});
    ComputeMathChannels({7, 10}, sparse, {}, arrays);
    EXPECT_EQ(sparse.count(7), 0u);
    EXPECT_EQ(sparse.count(10), 0u);
}

// Builtins are set up before any formula is compiled, and the registry is emptied both before and
// after, so no formula leaks into another test.
class FormulaChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitBuiltins();
        GetFormulaRegistry().Clear();
    }
    void TearDown() override { GetFormulaRegistry().Clear(); }
    static void Register(int id, const std::string& text)
    {
        CompiledFormula formula;
        FormulaError error;
        // A failed ASSERT leaves only this helper, not the calling test: the formula stays
        // unregistered and the test goes on.
        ASSERT_TRUE(CompileFormula(text, formula, &error)) << error.message;
        GetFormulaRegistry().SetFormula(id, formula);
    }
    KeptArrays arrays;
};

TEST_F(FormulaChannelTest, EvaluatesOverTheShortestSourceWhenItsInputsHaveData)
{
    Register(20, "A+B");
    Register(21, "T*2");
    Register(22, "A+C");
    // Each registered formula maps to the ids of its inputs: A is 2, B is 3 and T is 0. Ids
    // without a formula, here 19 and 10000, get no entry.
    const auto deps = BuildFormulaDependencies({20, 21, 22, 19, 10000});
    EXPECT_EQ(deps.at(20), (std::set<int>{2, 3}));
    EXPECT_EQ(deps.at(21), (std::set<int>{0}));
    EXPECT_EQ(deps.count(19) + deps.count(10000), 0u);

    BlockMap map;
    map[0] = Points(std::vector<float>(1000, 0.5f));
    map[2] = Points(std::vector<float>(1000, 1.0f));
    map[4] = Points(std::vector<float>(800, 3.0f));
    map[3]; // B switched on but without samples

    ComputeFormulaChannel(20, map, deps, arrays);
    EXPECT_FALSE(map[20].samples) << "B has no data";
    EXPECT_EQ(map[20].filled, 0);

    ComputeFormulaChannel(21, map, deps, arrays);
    ASSERT_TRUE(map[21].samples);
    // The formula reads only T, which has 1000 points, yet the result has 800, the length of C,
    // the shortest channel with data. B is empty and does not pull the length down to 0.
    EXPECT_EQ(map[21].filled, 800); // the length comes from the channels
    EXPECT_FLOAT_EQ(map[21].samples[0], 1.0f);

    ComputeFormulaChannel(22, map, deps, arrays);
    ASSERT_EQ(map[22].filled, 800);
    EXPECT_FLOAT_EQ(map[22].samples[799], 4.0f);
}

TEST_F(FormulaChannelTest, FailedEvaluationEmptiesTheChannel)
{
    Register(20, "A*2");
    const auto deps = BuildFormulaDependencies({20});
    BlockMap map;
    map[2] = Points(std::vector<float>(100, 1.0f));
    ComputeFormulaChannel(20, map, deps, arrays);
    ASSERT_EQ(map[20].filled, 100);

    // The dependencies built earlier still list the channel and A still has data, so the
    // evaluation is attempted and fails for lack of a formula. Samples and both counts are then
    // reset, unlike a built-in channel that loses its source and keeps its counts.
    GetFormulaRegistry().Clear(); // the formula went away: the evaluation fails
    ComputeFormulaChannel(20, map, deps, arrays);
    EXPECT_FALSE(map[20].samples);
    EXPECT_EQ(map[20].capacity, 0);
    EXPECT_EQ(map[20].filled, 0);
}

TEST(ScopeViewReferenceTest, SpansOneScreenOfTheViewsTimeBase)
{
    ReferenceResampleInput in;
    in.samples = Frame(10000, 10000);
    in.referenceTimeBase = 12; // 10 ms per screen
    in.viewTimeBase = 9;       // 1 ms per screen
    WaveBlock slice, full, display, fullDisplay;
    // The reference has 10000 samples for 10 ms, so the view's 1 ms screen spans 10000 * 1 / 10 =
    // 1000 of them.
    ResampleReference(in, slice, full, display, fullDisplay);
    EXPECT_EQ(full.capacity, 1000);
    EXPECT_EQ(full.filled, 1000);
    EXPECT_EQ(slice.filled, 1000);
    EXPECT_EQ(display.filled, 1000);
    EXPECT_FALSE(fullDisplay.samples) << "the whole span only while the zoom window shows";

    // A tiny screen still spans one sample.
    in.viewTimeBase = 0;
    // 10000 samples * 0.001 ms / 10 ms leaves exactly 1.
    ResampleReference(in, slice, full, display, fullDisplay);
    EXPECT_EQ(full.capacity, 1);
}

TEST(ScopeViewReferenceTest, ZoomBeyondAShortReferenceIsEmpty)
{
    ReferenceResampleInput in;
    in.samples = Frame(1000, 100); // buffer of 1000, 100 valid
    in.referenceTimeBase = 12;
    in.viewTimeBase = 12;
    // Equal time bases make the span the full 1000 slots, so the zoom starts at slot 500, well
    // past the 100 valid samples.
    in.x0 = 0.5f;
    in.x1 = 0.75f;
    WaveBlock slice, full, display, fullDisplay;
    ResampleReference(in, slice, full, display, fullDisplay);
    EXPECT_EQ(slice.filled, 0);
    EXPECT_FALSE(display.samples);
}

TEST(ScopeViewReferenceTest, OneSampleSliceAtTheReferencesEndHoldsNothing)
{
    // n = 1000; x0 = x1 = 0.1 gives s = e = 100, which is exactly the valid count.
    ReferenceResampleInput in;
    in.samples = Frame(1000, 100);
    in.referenceTimeBase = 12;
    in.viewTimeBase = 12;
    in.x0 = 0.1f;
    in.x1 = 0.1f;
    WaveBlock slice, full, display, fullDisplay;
    ResampleReference(in, slice, full, display, fullDisplay);
    EXPECT_EQ(slice.filled, 0) << "one past the reference's samples";
    EXPECT_FALSE(slice.samples);

    // One sample earlier there is one to show.
    in.samples = Frame(1000, 101);
    ResampleReference(in, slice, full, display, fullDisplay);
    // With 101 valid samples index 100 exists. The checks accept a slice anywhere within samples
    // 99 to 100, so they do not pin down which of the two is shown.
    EXPECT_GE(slice.filled, 1);
    EXPECT_GE(slice.samples[0], 99.0f);
    EXPECT_LE(slice.samples[slice.filled - 1], 100.0f);
}

TEST(ScopeViewReferenceTest, AHugeScreenRatioSaturates)
{
    ReferenceResampleInput in;
    in.samples = Frame(1000, 1000);
    in.referenceTimeBase = 0;  // 0.001 ms per screen
    in.viewTimeBase = 30;      // 10^7 ms per screen
    WaveBlock slice, full, display, fullDisplay;
    ResampleReference(in, slice, full, display, fullDisplay);
    // 1000 samples * 10^7 / 0.001 would be 10^13, far beyond an int, so the capacity stops at the
    // largest int. The filled count stays at the 1000 samples that really exist.
    EXPECT_EQ(full.capacity, std::numeric_limits<int>::max());
    EXPECT_EQ(full.filled, 1000);
}

} // namespace
} // namespace Tessaryn::UI
