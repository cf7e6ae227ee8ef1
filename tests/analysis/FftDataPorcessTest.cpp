#include "analysis/FftDataPorcess.h"

#include "StageTestSupport.h"
#include "analysis/FftCore.h"
#include "math/FormulaCompiler.h"
#include "math/FormulaRegistry.h"
#include "simulator/SignalGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Tessaryn;
using namespace Tessaryn::AnalysisTesting;

namespace {

std::vector<float> Sine(int count, double amplitude, int cyclesPer256)
{
    std::vector<float> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        v[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * cyclesPer256 * i / 256.0));
    }
    return v;
}

class FftStage : public ::testing::Test {
protected:
    FftStage() : acquisition(hub, store), view(hub, MSG_CAT_FFT), stage(&hub, &store)
    {
        SetChannels({12, 12, 0, 0});
        FftSettings settings;
        settings.points = 128;
        settings.window = FFT_WINDOW_RECTANGLE;
        settings.yUnit = SPECTRUM_UNIT_DBV;
        store.SetSection<STORE_FFT_SETTINGS>(settings);
        store.SetSection<STORE_DISPLAY_MODE>(MODE_FREQUENCY);
        hub.Subscribe(&acquisition, true);
        hub.Subscribe(&stage, true);
        hub.Subscribe(&view, true);
    }
    ~FftStage() override
    {
        hub.Unsubscribe(&view, true);
        hub.Unsubscribe(&stage, true);
        hub.Unsubscribe(&acquisition, true);
        GetFormulaRegistry().Clear();
    }
    void SetChannels(std::array<int, 4> ranges)
    {
        ChannelSettings channels{};
        for (int i = 0; i < 4; ++i) {
            channels[i].rangeCode = ranges[i];
        }
        store.SetSection<STORE_CHANNELS>(channels);
    }

    // Starts the hub and delivers each frame in turn (waiting for its spectrum), then stops.
    // The counts of the waits go on from the runs before.
    void Run(const std::vector<std::vector<std::vector<float>>>& frames)
    {
        hub.Command(OSC_CMD_START);
        for (std::size_t f = 1; f <= frames.size(); ++f) {
            ++framesRun_;
            ASSERT_TRUE(acquisition.WaitForRequest(framesRun_));
            if (f == frames.size()) {
                hub.Command(OSC_CMD_STOP);
            }
            acquisition.DeliverFrame(frames[f - 1]);
            ASSERT_TRUE(view.WaitFor(MSG_CAT_FFT, MSG_SPECTRUM_READY, framesRun_));
        }
        ASSERT_TRUE(view.WaitFor(MSG_CAT_UI, MSG_ALL_STOPPED, ++runs_));
    }
    int framesRun_ = 0;
    int runs_ = 0;

    // Measures the simulator's sine of 1.25 MHz, with noise, over one frame of the frequency
    // mode at span index 0 (20 MHz: 40 MSa/s, so the sine lies on bin 8 of the 256-point
    // transform) in the window, with the spectrum measurements of the types on channel A.
    void MeasureSimulatedSine(int window, std::initializer_list<int> types, double amplitude, double noise)
    {
        FftSettings settings = store.GetSection<STORE_FFT_SETTINGS>();
        settings.rangeIndex = 0;
        settings.window = window;
        store.SetSection<STORE_FFT_SETTINGS>(settings);
        std::vector<MeasureItem> items;
        for (int type : types) {
            items.push_back({2, static_cast<int>(items.size()), 0, type, 0});
        }
        store.SetSection<STORE_SPECTRUM_MEASURE_LIST>(items);
        const OscMessage added = MakeMessage(MSG_CAT_FFT, MSG_MEASURE_ADDED, &items.front());
        hub.OnMessage(&added);
        Simulator::SignalSpec signalSpec;
        signalSpec.kind = Simulator::SignalKind::Sine;
        signalSpec.amplitude = amplitude;
        signalSpec.frequency = 1.25e6;
        signalSpec.noise = noise;
        const Simulator::SignalGenerator generator(signalSpec);
        std::vector<float> frame(256);
        for (int i = 0; i < 256; ++i) {
            frame[i] = static_cast<float>(generator.ValueAt(i / 40e6));
        }
        Run({{frame}});
    }

    COscControl hub;
    ScopeStateStore store;
    FakeAcquisition acquisition;
    ResultRecorder view;
    CFftDataPorcess stage;
};

} // namespace

TEST_F(FftStage, FrequencyModePadsToTheTransformLength)
{
    Run({{Sine(200, 0.5, 16), {}}});
    const auto frame = store.NewestMathFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->channels[0].count, 256);
    EXPECT_EQ(frame->channels[0].filled, 1);
    EXPECT_EQ(frame->channels[0].capacity, 256);
    EXPECT_EQ(frame->channels[1].samples, nullptr) << "B is on but has no frame";
    // 200 of 256 samples carry the sine: the peak bin holds about 200/256 of 0.5 V.
    EXPECT_NEAR(frame->channels[0].samples[16], 20 * std::log10(0.5 * 200 / 256), 0.3);
    EXPECT_EQ(view.Count(MSG_CAT_FFT, MSG_SPECTRUM_RESULTS), 0) << "no spectrum measurements set up";
}

TEST_F(FftStage, ScopeModeShortensTheTransformToTheFrame)
{
    store.SetSection<STORE_DISPLAY_MODE>(MODE_SCOPE);
    Run({{Sine(200, 1.0, 16), Sine(1, 1.0, 16)}});
    const auto frame = store.NewestMathFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->channels[0].count, 128);
    // Exact bin, rectangle window: 1 V is 0 dBV at bin 8 of 128.
    EXPECT_NEAR(frame->channels[0].samples[8], 0.0f, 1e-3f);
    EXPECT_EQ(frame->channels[1].samples, nullptr) << "a single sample has no spectrum";
}

TEST_F(FftStage, MathSourcesFollowTheirInputs)
{
    store.SetSection<STORE_MATH_CHANNELS>(std::vector<MathChannelSelection>{
        {10, 1, 1, {}},  // A + B: needs both
        {15, 1, 1, {}},  // sqrt A: A alone
        {7, 1, 1, {}},   // -B
        {6, 1, 1, {}},   // -A
        {7, 1, 1, {}},   // a second -B: the first entry stays
    });
    SetChannels({12, 0, 0, 0});  // only A on
    Run({{Sine(256, 1.0, 16)}});
    auto frame = store.NewestMathFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->mathSources.count(10), 0u);
    EXPECT_EQ(frame->mathSources.count(15), 1u);
    EXPECT_EQ(frame->mathSources.count(6), 1u);
    EXPECT_EQ(frame->mathSources.count(7), 0u);
    EXPECT_EQ(frame->ranges.count(15), 1u);
}

TEST_F(FftStage, NegatedBTakesBsLengthWhenAIsOff)
{
    store.SetSection<STORE_MATH_CHANNELS>(std::vector<MathChannelSelection>{{7, 1, 1, {}}, {6, 1, 1, {}}});
    SetChannels({0, 12, 0, 0});
    Run({{{}, Sine(256, 1.0, 16)}});
    const auto frame = store.NewestMathFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->mathSources.count(7), 1u);
    EXPECT_EQ(frame->mathSources.at(7).count, 256);
    EXPECT_NEAR(frame->mathSources.at(7).samples[16], 0.0f, 1e-3f);  // |-1 V| is 0 dBV
    EXPECT_EQ(frame->mathSources.count(6), 0u);
}

TEST_F(FftStage, UserFormulasNeedEveryChannelTheyRead)
{
    CompiledFormula twice;
    CompiledFormula withC;
    ASSERT_TRUE(CompileFormula("A*2", twice, nullptr));
    ASSERT_TRUE(CompileFormula("A+C", withC, nullptr));
    GetFormulaRegistry().SetFormula(20, twice);
    GetFormulaRegistry().SetFormula(21, withC);
    store.SetSection<STORE_MATH_CHANNELS>(std::vector<MathChannelSelection>{{20, 1, 1, {}}, {21, 1, 1, {}}});
    SetChannels({12, 0, 0, 0});  // C off
    Run({{Sine(256, 0.5, 16)}});
    const auto frame = store.NewestMathFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->mathSources.count(20), 1u);
    EXPECT_NEAR(frame->mathSources.at(20).samples[16], 0.0f, 1e-3f);  // 2 x 0.5 V = 0 dBV
    EXPECT_EQ(frame->mathSources.count(21), 0u);
}

// Peaks in dB relative to 1 mV; the range maximum starts from 0, so the peaks are kept above it.
class FftStageRange : public FftStage {
protected:
    FftStageRange()
    {
        FftSettings settings = store.GetSection<STORE_FFT_SETTINGS>();
        settings.yUnit = SPECTRUM_UNIT_DB_REF;
        settings.referenceLevel = 0.001f;
        store.SetSection<STORE_FFT_SETTINGS>(settings);
    }
    static std::vector<float> Level(double db) { return Sine(256, 0.001 * std::pow(10.0, db / 20.0), 16); }
};

TEST_F(FftStageRange, MaximumFallsBackOnlyAfterALargeDrop)
{
    Run({{Level(50)}, {Level(30)}});  // a drop of 20 keeps 50
    EXPECT_NEAR(stage.PersistentRanges().at(0).maximum, 50.0f, 0.01f);
    EXPECT_NEAR(store.NewestMathFrame()->ranges.at(0).maximum, 50.0f, 0.01f);
}

TEST_F(FftStageRange, MaximumFollowsADropOfMoreThanTwentyFive)
{
    Run({{Level(50)}, {Level(20)}});
    EXPECT_NEAR(stage.PersistentRanges().at(0).maximum, 20.0f, 0.01f);
}

TEST_F(FftStage, SpectrumMeasurementsFollowTheList)
{
    store.SetSection<STORE_SPECTRUM_MEASURE_LIST>(
        std::vector<MeasureItem>{{1, 0, 0, SPECTRUM_PEAK_AMPLITUDE, 0}, {1, 1, 0, SPECTRUM_PEAK_FREQUENCY, 0}});
    const MeasureItem added{1, 1, 0, SPECTRUM_PEAK_FREQUENCY, 0};
    const OscMessage message = MakeMessage(MSG_CAT_FFT, MSG_MEASURE_ADDED, &added);
    hub.OnMessage(&message);
    EXPECT_TRUE(stage.MeasurementsPresent());

    Run({{Sine(256, 0.5, 16)}});
    auto rows = view.Rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[0][0].valueText, "0.500");
    // Frequency mode, range index 3: a 2 MHz span, full scale 4 MHz; bin 16 of 256.
    EXPECT_EQ(rows[0][1].valueText, "0.250000 MHz");

    // Removing the last one stops the results.
    store.SetSection<STORE_SPECTRUM_MEASURE_LIST>(std::vector<MeasureItem>{});
    const OscMessage removed = MakeMessage(MSG_CAT_FFT, MSG_MEASURE_REMOVED, &added);
    hub.OnMessage(&removed);
    EXPECT_FALSE(stage.MeasurementsPresent());
}

TEST_F(FftStage, ReplayRecomputesAndAnswers)
{
    store.PushChannelPiece(0, Sine(256, 1.0, 16).data(), 256, 256, true);
    const OscMessage replay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
    hub.OnMessage(&replay);
    EXPECT_EQ(view.Count(MSG_CAT_FFT, MSG_FFT_RECOMPUTED), 1);
    EXPECT_EQ(view.Count(MSG_CAT_FFT, MSG_SPECTRUM_READY), 0);
    const auto frame = store.NewestMathFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(frame->channels[0].samples[16], 0.0f, 1e-3f);

    const OscMessage exportReplay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED_FOR_EXPORT);
    hub.OnMessage(&exportReplay);
    EXPECT_EQ(view.Count(MSG_CAT_FFT, MSG_FFT_RECOMPUTED_FOR_EXPORT), 1);
}

TEST_F(FftStage, AReplayShowsTheSpectrumMeasurementsOfItsFrameAlone)
{
    store.SetSection<STORE_SPECTRUM_MEASURE_LIST>(std::vector<MeasureItem>{{1, 0, 0, SPECTRUM_PEAK_AMPLITUDE, 0}});
    const MeasureItem added{1, 0, 0, SPECTRUM_PEAK_AMPLITUDE, 0};
    const OscMessage message = MakeMessage(MSG_CAT_FFT, MSG_MEASURE_ADDED, &added);
    hub.OnMessage(&message);
    Run({{Sine(256, 0.5, 16)}});
    ASSERT_EQ(view.Rows().size(), 1u);

    // Each replay (an opened file, a history step) shows its frame's values, and its
    // statistics hold that frame only; an export's replay shows nothing.
    store.PushChannelPiece(0, Sine(256, 1.0, 16).data(), 256, 256, true);
    for (int replay = 1; replay <= 2; ++replay) {
        const OscMessage replayed = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED);
        hub.OnMessage(&replayed);
        const auto rows = view.Rows();
        ASSERT_EQ(rows.size(), 1u + replay);
        ASSERT_EQ(rows.back().size(), 1u);
        EXPECT_EQ(rows.back()[0].valueText, "1.000") << replay;
        EXPECT_EQ(rows.back()[0].minText, "1.000") << replay;
        EXPECT_EQ(rows.back()[0].countText, "1") << replay;
    }
    const OscMessage exportReplay = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED_FOR_EXPORT);
    hub.OnMessage(&exportReplay);
    EXPECT_EQ(view.Rows().size(), 3u);
}

// A history step between two runs: the new run's statistics hold its own frames only.
TEST_F(FftStage, ANewRunsStatisticsHoldNoReplayedValue)
{
    const MeasureItem item{1, 0, 0, SPECTRUM_PEAK_AMPLITUDE, 0};
    store.SetSection<STORE_SPECTRUM_MEASURE_LIST>(std::vector<MeasureItem>{item});
    const OscMessage message = MakeMessage(MSG_CAT_FFT, MSG_MEASURE_ADDED, &item);
    hub.OnMessage(&message);
    Run({{Sine(256, 0.5, 16)}});
    store.PushChannelPiece(0, Sine(256, 1.0, 16).data(), 256, 256, true);
    for (int type : {MSG_ACQ_REPLAYED, MSG_ACQ_REPLAYED_FOR_EXPORT}) {
        const OscMessage replayed = MakeMessage(MSG_CAT_ACQUISITION, type);
        hub.OnMessage(&replayed);
    }
    ASSERT_EQ(view.Rows().size(), 2u);
    EXPECT_EQ(view.Rows().back()[0].maxText, "1.000");
    Run({{Sine(256, 0.5, 16)}});
    const auto rows = view.Rows();
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows.back().size(), 1u);
    EXPECT_EQ(rows.back()[0].countText, "1");
    EXPECT_EQ(rows.back()[0].maxText, "0.500");
    EXPECT_EQ(rows.back()[0].meanText, "0.500");
}

// A steady signal's total power does not depend on the window; nor do the distortion figures
// of a sine with a 1 % third harmonic, whose lines the windows spread over several bins.
class FftStageBins : public FftStage, public ::testing::WithParamInterface<int> {};

TEST_P(FftStageBins, SumsOverBinsReadTheSameInEveryWindow)
{
    FftSettings settings = store.GetSection<STORE_FFT_SETTINGS>();
    settings.window = GetParam();
    store.SetSection<STORE_FFT_SETTINGS>(settings);
    std::vector<MeasureItem> items;
    items.push_back({2, 0, 0, SPECTRUM_TOTAL_POWER, 0});
    for (int type : {SPECTRUM_TOTAL_POWER, SPECTRUM_THD, SPECTRUM_THD_N_DB, SPECTRUM_SINAD_DB}) {
        items.push_back({2, static_cast<int>(items.size()), 1, type, 0});
    }
    store.SetSection<STORE_SPECTRUM_MEASURE_LIST>(items);
    const OscMessage added = MakeMessage(MSG_CAT_FFT, MSG_MEASURE_ADDED, &items.front());
    hub.OnMessage(&added);
    const std::vector<float> level(256, 1.0f);  // 1 V DC on A
    std::vector<float> tone = Sine(256, 1.0, 16);  // 1 V on bin 16 of B, 1 % on bin 48
    const std::vector<float> third = Sine(256, 0.01, 48);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] += third[i];
    }
    Run({{level, tone}});
    const auto rows = view.Rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 5u);
    const auto value = [&](int item) { return std::stod(rows[0][static_cast<std::size_t>(item)].valueText); };
    EXPECT_NEAR(value(0), 1.0, 0.03) << "DC";
    EXPECT_NEAR(value(1), 1.0, 0.03) << "sine";
    EXPECT_NEAR(value(2), 1.0, 0.05) << "THD %";
    if (GetParam() == FFT_WINDOW_TRIANGLE) {
        // The triangle's own side lobes (from -26 dB, falling off slowly) are its noise.
        EXPECT_LT(value(3), -20.0) << "THD+N";
        return;
    }
    EXPECT_NEAR(value(3), -40.0, 1.0) << "THD+N";
    EXPECT_NEAR(value(4), 40.0, 1.0) << "SINAD";
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, FftStageBins, ::testing::Range(0, kFftWindowCount));

TEST_F(FftStage, InvalidBinsFallBackToTheDefault)
{
    FftSettings settings = store.GetSection<STORE_FFT_SETTINGS>();
    settings.points = 1000;  // not a power of two, as a damaged file could hold
    store.SetSection<STORE_FFT_SETTINGS>(settings);
    Run({{Sine(512, 1.0, 16)}});
    const auto frame = store.NewestMathFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->channels[0].count, 2 * kDefaultFftBins);
}

TEST_F(FftStage, LevelsNotAboveZeroTakeTheDefaults)
{
    for (int unit : {SPECTRUM_UNIT_DBM, SPECTRUM_UNIT_DB_REF}) {
        FftSettings settings = store.GetSection<STORE_FFT_SETTINGS>();
        settings.yUnit = unit;
        settings.impedance = 0.0f;
        settings.referenceLevel = -1.0f;
        store.SetSection<STORE_FFT_SETTINGS>(settings);
        Run({{Sine(256, 1.0, 16)}});
        const auto frame = store.NewestMathFrame();
        ASSERT_NE(frame, nullptr);
        for (int k = 0; k < frame->channels[0].count; ++k)
            ASSERT_TRUE(std::isfinite(frame->channels[0].samples[k])) << unit << " " << k;
    }
}

TEST(FrequencySpan, Table)
{
    EXPECT_EQ(FrequencySpanValue(0), 20.0f);
    EXPECT_EQ(FrequencySpanValue(3), 2.0f);
    EXPECT_EQ(FrequencySpanValue(16), 0.0001f);
    EXPECT_EQ(FrequencySpanValue(17), 80.0f);
    EXPECT_EQ(FrequencySpanValue(-1), 80.0f);
}

TEST_F(FftStage, SimulatedSineShowsItsFrequencyAndLevel)
{
    // Span index 0: 20 MHz, so 40 MSa/s. The simulator's 1.25 MHz sine of 0.8 V falls on bin 8
    // of the 256-point transform.
    MeasureSimulatedSine(FFT_WINDOW_RECTANGLE,
                         {SPECTRUM_PEAK_FREQUENCY, SPECTRUM_PEAK_AMPLITUDE, SPECTRUM_THD}, 0.8, 0.0);
    const auto rows = view.Rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][0].valueText, "1.250000 MHz");
    EXPECT_EQ(rows[0][1].valueText, "0.800");
    EXPECT_NEAR(std::stod(rows[0][2].valueText), 0.0, 0.01) << rows[0][2].valueText;  // a pure sine
    EXPECT_NEAR(store.NewestMathFrame()->channels[0].samples[8], 20 * std::log10(0.8), 1e-3);
}

// A window keeps only its coherent gain of a sine's amplitude; the stage takes it out, so a
// 1 V sine on a bin centre reads 0 dBV in every window, in the trace and in the measurements.
class FftStageWindow : public FftStage, public ::testing::WithParamInterface<int> {};

TEST_P(FftStageWindow, SimulatedSineReadsItsLevel)
{
    MeasureSimulatedSine(GetParam(), {SPECTRUM_PEAK_LEVEL, SPECTRUM_PEAK_AMPLITUDE}, 1.0, 0.005);
    EXPECT_NEAR(store.NewestMathFrame()->channels[0].samples[8], 0.0, 0.1);
    const auto rows = view.Rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 2u);
    EXPECT_NEAR(std::stod(rows[0][0].valueText), 0.0, 0.1) << rows[0][0].valueText;
    EXPECT_NEAR(std::stod(rows[0][1].valueText), 1.0, 0.012) << rows[0][1].valueText;
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, FftStageWindow, ::testing::Range(0, kFftWindowCount));

// Bins 0 and n/2 have no mirror image: a constant and a sine at the highest frequency read
// their own level, as a sine on any other bin does, in the trace and in the measurements.
TEST_F(FftStage, EveryBinReadsItsTrueLevel)
{
    SetChannels({12, 12, 12, 0});
    std::vector<MeasureItem> items;
    for (int source = 0; source < 3; ++source) {
        for (int type : {SPECTRUM_PEAK_LEVEL, SPECTRUM_PEAK_AMPLITUDE}) {
            items.push_back({2, static_cast<int>(items.size()), source, type, 0});
        }
    }
    store.SetSection<STORE_SPECTRUM_MEASURE_LIST>(items);
    const OscMessage added = MakeMessage(MSG_CAT_FFT, MSG_MEASURE_ADDED, &items.front());
    hub.OnMessage(&added);

    std::vector<float> highest(256);
    for (int i = 0; i < 256; ++i) {
        highest[i] = i % 2 == 0 ? 0.5f : -0.5f;
    }
    Run({{std::vector<float>(256, 0.5f), Sine(256, 0.5, 16), highest}});
    const int bins[] = {0, 16, 128};  // constant, sine, highest frequency
    const auto frame = store.NewestMathFrame();
    ASSERT_NE(frame, nullptr);
    for (int source = 0; source < 3; ++source) {
        EXPECT_NEAR(frame->channels[source].samples[bins[source]], 20 * std::log10(0.5), 1e-3) << source;
    }
    const auto rows = view.Rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 6u);
    for (const MeasureResult& row : rows[0]) {
        EXPECT_EQ(row.valueText, row.type == SPECTRUM_PEAK_LEVEL ? "-6.021 dBV" : "0.500") << row.channel;
    }
}
