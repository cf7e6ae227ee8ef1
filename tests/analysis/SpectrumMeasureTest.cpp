/*
 * Checks the spectrum measurements on hand-made power arrays and on one spectrum made by
 * PowerSpectrum. SpectrumValue turns a power array into one number and leaves its harmonic
 * analysis readable through Analysis, while MeasureSource feeds the items added with AddItem,
 * whose formatted rows come out of Results. MeasureSource also supplies the full scale that turns
 * bins into megahertz, so it runs before a non-zero frequency is checked. Rows are removed before
 * each repeated frame, but the values held in the items carry on.
 */
#include "analysis/SpectrumMeasure.h"

#include "analysis/FftCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Tessaryn;

namespace {

// n = 64: DC 4, fundamental at bin 4 (power 100), harmonics at 8 (1) and 12 (0.25), a little
// noise at bin 10.
std::vector<float> SmallSpectrum()
{
    std::vector<float> p(64, 0.0f);
    p[0] = 4.0f;
    // With amplitude 2 * sqrt(P) / n, power 100 over 64 bins is 2 * 10 / 64 = 0.3125.
    p[4] = 100.0f;
    p[8] = 1.0f;
    // Bin 10 is no multiple of 4, so its power counts as noise and not as a harmonic.
    p[10] = 0.01f;
    p[12] = 0.25f;
    return p;
}

MeasureItem Item(int number, int source, int type) { return MeasureItem{1, number, source, type, 0}; }

} // namespace

TEST(SpectrumMeasure, ValuesOfTheSmallSpectrum)
{
    auto p = SmallSpectrum();
    CSpectrumMeasure s;
    // A full scale of 80 over 64 bins is 1.25 MHz per bin, which puts bin 4 at 5 MHz.
    s.MeasureSource(p.data(), 64, 0, 80.0f);  // sets the full scale
    struct Case {
        int type;
        double value;
        double tolerance;
        const char* text;
    };
    // THD is sqrt((1 + 0.25) / 100); THD+N and SINAD add the 0.01 of noise to reach 1.26; SFDR
    // sets 100 against the largest other peak, 1, for 20 dB.
    const Case cases[] = {
        {SPECTRUM_PEAK_FREQUENCY, 5.0, 1e-6, "5.000000 MHz"},
        {SPECTRUM_PEAK_LEVEL, 0.3125, 1e-6, "-10.103 dBV"},
        {SPECTRUM_PEAK_AMPLITUDE, 0.3125, 1e-6, "0.312"},
        // One-sided: the constant part (P[0] = 4) counts once, the other bins twice.
        {SPECTRUM_TOTAL_POWER, std::sqrt(4 + 4 * 101.26) / 64, 1e-5, "0.316 W"},
        {SPECTRUM_THD, std::sqrt(0.0125), 1e-5, "11.180 %"},
        {SPECTRUM_THD_DB, 10 * std::log10(0.0125), 1e-3, "-19.031 DB"},
        {SPECTRUM_THD_N_DB, 10 * std::log10(1.26 / 100), 1e-2, "-18.996 DB"},
        {SPECTRUM_SFDR_DB, 20.0, 1e-4, "20.000 DB"},
        {SPECTRUM_SINAD_DB, 10 * std::log10(100 / 1.26), 1e-2, "18.996 DB"},
        {SPECTRUM_SNR_DB, 40.0, 1e-2, nullptr},  // noise is a small difference of floats
        {SPECTRUM_PEAK_PAIR_RATIO, 10.0, 1e-5, "10.000"},
    };
    for (const Case& c : cases) {
        const float v = s.SpectrumValue(p.data(), 64, c.type);
        EXPECT_NEAR(v, c.value, c.tolerance) << c.type;
        if (c.text != nullptr) {
            EXPECT_EQ(CSpectrumMeasure::FormatValue(v, c.type), c.text) << c.type;
        }
    }
    const HarmonicAnalysis& a = s.Analysis();
    // Multiples of the fundamental's bin 4; those from 16 on hold no power and still report their
    // own bin.
    const int bins[] = {4, 8, 12, 16, 20, 24, 28, 32};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(a.peaks[k].bin, bins[k]) << k;
    }
    EXPECT_FLOAT_EQ(a.harmonics, 1.25f);
    EXPECT_FLOAT_EQ(a.fundamentalBand, 100.0f);
    EXPECT_FLOAT_EQ(a.dc, 4.0f);
    EXPECT_NEAR(a.noise, 0.01f, 1e-4f);
}

TEST(SpectrumMeasure, SignalOfKnownHarmonicsThroughTheTransform)
{
    // 1 V fundamental on bin 16 of 1024 points with 10 % third and 5 % fifth harmonic:
    // THD = sqrt(0.1^2 + 0.05^2) = 11.18 %.
    const int n = 1024;
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) {
        // Sixteen whole cycles fit in the 1024 points, so each component falls on one bin: 16, 48
        // and 80.
        const double w = 2.0 * std::numbers::pi * 16 * i / n;
        x[i] = static_cast<float>(std::sin(w) + 0.1 * std::sin(3 * w) + 0.05 * std::sin(5 * w));
    }
    // The transform works in place: from here on x holds powers, not samples.
    ASSERT_EQ(PowerSpectrum(x.data(), n), 0);
    CSpectrumMeasure s;
    s.MeasureSource(x.data(), n, 0, 20.0f);
    EXPECT_NEAR(s.SpectrumValue(x.data(), n, SPECTRUM_THD), std::hypot(0.1, 0.05), 1e-5);
    EXPECT_NEAR(s.SpectrumValue(x.data(), n, SPECTRUM_PEAK_AMPLITUDE), 1.0, 1e-5);
    EXPECT_NEAR(s.SpectrumValue(x.data(), n, SPECTRUM_PEAK_FREQUENCY), 16.0 * 20 / n, 1e-6);
    EXPECT_NEAR(s.SpectrumValue(x.data(), n, SPECTRUM_SFDR_DB), 20.0, 1e-3);  // 1 V over 0.1 V
}

TEST(SpectrumMeasure, DcLargestAndNoHarmonics)
{
    std::vector<float> p(32, 0.0f);
    p[0] = 9.0f;
    p[5] = 1.0f;
    CSpectrumMeasure s;
    EXPECT_EQ(s.SpectrumValue(p.data(), 32, SPECTRUM_PEAK_FREQUENCY), 0.0f);
    // The constant part has no mirror image: sqrt(9) / 32, not twice that.
    EXPECT_FLOAT_EQ(s.SpectrumValue(p.data(), 32, SPECTRUM_PEAK_AMPLITUDE), 3.0f / 32);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(s.Analysis().peaks[k].bin, 0);
    }

    std::vector<float> pure(64, 0.0f);
    pure[3] = 50.0f;
    EXPECT_EQ(s.SpectrumValue(pure.data(), 64, SPECTRUM_THD), 0.0f);
    // A THD of zero has no finite logarithm, which the text shows as dashes, like NaN and
    // infinity.
    const float thdDb = s.SpectrumValue(pure.data(), 64, SPECTRUM_THD_DB);
    EXPECT_EQ(CSpectrumMeasure::FormatValue(thdDb, SPECTRUM_THD_DB), "- -");
    EXPECT_EQ(CSpectrumMeasure::FormatValue(NAN, SPECTRUM_SNR_DB), "- -");
    EXPECT_EQ(CSpectrumMeasure::FormatValue(INFINITY, SPECTRUM_SFDR_DB), "- -");
    EXPECT_EQ(CSpectrumMeasure::FormatValue(1.0f, 41), "");
}

TEST(SpectrumMeasure, UnreachedPeaksAreResetBetweenSpectra)
{
    CSpectrumMeasure s;
    auto p = SmallSpectrum();
    // Fills all eight peaks, so that anything left over would show in the next analysis.
    s.SpectrumValue(p.data(), 64, SPECTRUM_THD);
    // Fundamental at bin 20 of 64: only multiples 20, 40 and 60 lie in the spectrum.
    std::vector<float> q(64, 0.0f);
    q[20] = 10.0f;
    q[40] = 0.1f;
    // sqrt(0.1 / 10) = 0.1: bin 60 is empty and the next multiple, 80, lies past the last bin, 63.
    const float thd = s.SpectrumValue(q.data(), 64, SPECTRUM_THD);
    EXPECT_EQ(s.Analysis().peakCount, 3);
    for (int k = 3; k < 8; ++k) {
        EXPECT_EQ(s.Analysis().peaks[k].power, 0.0f) << k;
        EXPECT_EQ(s.Analysis().bands[k], 0.0f) << k;
    }
    EXPECT_NEAR(thd, 0.1f, 1e-6f);
}

TEST(SpectrumMeasure, HistoryRowsAndRemoval)
{
    CSpectrumMeasure s;
    s.AddItem(Item(0, 2, SPECTRUM_PEAK_AMPLITUDE));
    // No frame arrives for source 7, so this item gets neither a value nor a row.
    s.AddItem(Item(1, 7, SPECTRUM_PEAK_FREQUENCY));
    auto p = SmallSpectrum();
    // One frame more than the 20 values an item keeps. Removing the rows before each frame leaves
    // that history alone.
    for (int frame = 0; frame < 21; ++frame) {
        s.RemoveResults(2);
        s.MeasureSource(p.data(), 64, 2, 80.0f);
    }
    ASSERT_EQ(s.Results().size(), 1u);
    const MeasureResult& row = s.Results()[0];
    EXPECT_EQ(row.countText, "20");
    EXPECT_EQ(row.channel, 2);
    EXPECT_EQ(row.itemNumber, 0);
    EXPECT_EQ(row.type, SPECTRUM_PEAK_AMPLITUDE);
    EXPECT_EQ(row.valueText, "0.312");
    EXPECT_EQ(row.minText, "0.312");
    EXPECT_EQ(row.maxText, "0.312");
    EXPECT_EQ(row.meanText, "0.312");
    EXPECT_EQ(row.deviationText, "0.000");
    EXPECT_EQ(s.Items()[0].values.size(), 20u);
    EXPECT_TRUE(s.Items()[1].values.empty());

    s.RemoveResults(5);  // a source without rows
    EXPECT_EQ(s.Results().size(), 1u);
    s.RemoveResults(2);
    EXPECT_TRUE(s.Results().empty());
}

TEST(SpectrumMeasure, TextsStayWithinNineteenCharacters)
{
    for (int type = SPECTRUM_FIRST; type <= SPECTRUM_LAST; ++type) {
        // In fixed notation -3.4e38 would need 39 digits, and the third value with six decimals
        // and " MHz" would take 20 characters, one too many.
        for (float v : {1e30f, -3.4e38f, 123456789.0f}) {
            EXPECT_LE(CSpectrumMeasure::FormatValue(v, type).size(), 19u) << type << " " << v;
        }
    }
    EXPECT_EQ(CSpectrumMeasure::FormatValue(1e30f, SPECTRUM_PEAK_FREQUENCY), "1e+30 MHz");
}

// A level's statistics are levels in dB and its spread a difference in dB, never a negative
// "level" of the linear spread.
TEST(SpectrumMeasure, PeakLevelSpreadIsADecibelDifference)
{
    CSpectrumMeasure s;
    s.AddItem(Item(0, 2, SPECTRUM_PEAK_LEVEL));
    // Peak amplitudes 1.0 and 0.5 alternately (2 sqrt(P) / 64): 0 dBV and -6.021 dBV.
    for (int frame = 0; frame < 4; ++frame) {
        std::vector<float> p(64, 0.0f);
        p[4] = frame % 2 == 0 ? 1024.0f : 256.0f;
        s.RemoveResults(2);
        s.MeasureSource(p.data(), 64, 2, 80.0f);
    }
    ASSERT_EQ(s.Results().size(), 1u);
    const MeasureResult& row = s.Results()[0];
    // The last frame is an odd one, so the current value is that of amplitude 0.5.
    EXPECT_EQ(row.valueText, "-6.021 dBV");
    EXPECT_EQ(row.maxText, "0.000 dBV");
    EXPECT_EQ(row.minText, "-6.021 dBV");
    // The mean is taken over the dB values, (0 - 6.021) / 2; the linear mean 0.75 would read
    // -2.499 dBV. Both levels lie 3.010 dB from it, which is the deviation when dividing by the
    // count.
    EXPECT_EQ(row.meanText, "-3.010 dBV");
    EXPECT_EQ(row.deviationText, "3.010 dB");
}

// A peak level reads in the unit the trace is drawn in; its spread is a difference in dB (in
// volts where the trace is linear).
TEST(SpectrumMeasure, PeakLevelReadsInTheTracesUnit)
{
    // Expected texts for amplitude 1.0: 20 * log10(1 / 0.7746) = 2.218 dBu, 1 / 50 W = 20 mW =
    // 13.010 dBm, and 20 * log10(1 / 0.5) = 6.021 dB. Unit 9 falls back to plain volts.
    struct Case {
        SpectrumLevelUnit unit;
        const char* value;  // of amplitude 1.0 (after 0.5)
        const char* minimum;
        const char* deviation;
    } const cases[] = {
        {{SPECTRUM_UNIT_DBV, 600.0f, 774.6f}, "0.000 dBV", "-6.021 dBV", "3.010 dB"},
        {{SPECTRUM_UNIT_DBU, 600.0f, 774.6f}, "2.218 dBu", "-3.802 dBu", "3.010 dB"},
        {{SPECTRUM_UNIT_DBM, 50.0f, 774.6f}, "13.010 dBm", "6.990 dBm", "3.010 dB"},
        {{SPECTRUM_UNIT_DB_REF, 600.0f, 0.5f}, "6.021 dB", "0.000 dB", "3.010 dB"},
        {{9, 600.0f, 774.6f}, "1.000 V", "0.500 V", "0.250 V"},
    };
    for (const Case& c : cases) {
        CSpectrumMeasure s;
        s.SetLevelUnit(c.unit);
        s.AddItem(Item(0, 2, SPECTRUM_PEAK_LEVEL));
        // The larger amplitude comes last, so the current value and the maximum share one expected
        // text.
        for (float power : {256.0f, 1024.0f}) {  // amplitudes 0.5 and 1.0 (2 sqrt(P) / 64)
            std::vector<float> p(64, 0.0f);
            p[4] = power;
            s.RemoveResults(2);
            s.MeasureSource(p.data(), 64, 2, 80.0f);
        }
        ASSERT_EQ(s.Results().size(), 1u);
        const MeasureResult& row = s.Results()[0];
        EXPECT_EQ(row.valueText, c.value) << c.unit.unit;
        EXPECT_EQ(row.maxText, c.value) << c.unit.unit;
        EXPECT_EQ(row.minText, c.minimum) << c.unit.unit;
        EXPECT_EQ(row.deviationText, c.deviation) << c.unit.unit;
    }
}
