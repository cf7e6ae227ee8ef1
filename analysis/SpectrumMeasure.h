#pragma once
// The eleven spectrum measurements: a harmonic analysis of a power spectrum (fundamental,
// the next seven harmonics, band sums for distortion and noise), a short history per
// measurement item and result rows in the same form as the time-domain measurements.
#include "analysis/MeasureItem.h"

#include <string>
#include <vector>

namespace Tessaryn {

// One measured key with its recent values, oldest first (at most 20).
struct MeasureHistoryEntry {
    MeasureItem item;
    std::vector<float> values;
};

inline constexpr std::size_t kMeasureHistoryLength = 20;

// Smallest, largest, mean and standard deviation (divisor n) of a non-empty history.
struct HistoryStatistics {
    float minimum = 0.0f;
    float maximum = 0.0f;
    double mean = 0.0;
    double deviation = 0.0;
};
HistoryStatistics SummariseHistory(const std::vector<float>& values);

// Result of the harmonic analysis of one spectrum.
struct HarmonicAnalysis {
    struct Peak {
        float power = 0.0f;
        int bin = 0;
    };
    Peak peaks[8];        // 0 the fundamental, 1-7 the 2nd to 8th harmonic
    float bands[8] = {};  // power of each peak's bin and its neighbours (one, or the lobe's width)
    int peakCount = 0;    // peaks found in this spectrum (the rest are zero)
    float fundamentalBand = 0.0f;  // F2: fundamental bin and two bins (or the lobe) on each side
    float dc = 0.0f;               // bins 0 and 1 (or 0 to the lobe's width)
    float total = 0.0f;            // bins 0 to n/2 - 1
    float harmonics = 0.0f;        // H: bands of peaks 1-7
    float noise = 0.0f;            // total - DC - F2 - H
};

// The unit a spectrum is drawn in (SpectrumUnit 0-3, any other value linear volts) with the
// impedance of dBm and the reference of dB: a peak level reads in it.
struct SpectrumLevelUnit {
    int unit = 0;
    float impedance = 600.0f;
    float reference = 774.6f;
};

// How the spectra were windowed: the window's noise factor (the mean square of its coefficients
// over the square of their mean: how much a steady signal's spread over the bins adds to their
// sum once the coherent gain is taken out; 1 for the rectangle), and how many bins on each side
// of a line its main lobe puts power into (0 for the rectangle).
struct SpectrumWindowShape {
    double noiseFactor = 1.0;
    int lobeHalfWidth = 0;
};

class CSpectrumMeasure {
public:
    CSpectrumMeasure() = default;
    virtual ~CSpectrumMeasure();

    // Appends an item with an empty history.
    void AddItem(MeasureItem item);
    void ClearItems() { items_.clear(); }
    // Empties every item's values; the items stay.
    void ClearHistories()
    {
        for (MeasureHistoryEntry& item : items_) {
            item.values.clear();
        }
    }
    void SetLevelUnit(const SpectrumLevelUnit& unit) { levelUnit_ = unit; }
    void SetWindowShape(const SpectrumWindowShape& shape) { window_ = shape; }
    // Removes every result row of the source.
    void RemoveResults(int sourceId);
    // Measures every item of the source on the power spectrum P[0..n-1]; `fullScale` is the
    // frequency in MHz that bin index n stands for.
    void MeasureSource(const float* power, int n, int sourceId, float fullScale);

    // The analysis and value of one measurement (NaN for an empty spectrum).
    float SpectrumValue(const float* power, int n, int type);
    // Text of a value: "- -" for a value that is not finite; the empty text for an unknown type.
    // A peak level reads in the given unit.
    static std::string FormatValue(float value, int type, const SpectrumLevelUnit& unit = {});

    const std::vector<MeasureResult>& Results() const { return results_; }
    const std::vector<MeasureHistoryEntry>& Items() const { return items_; }
    const HarmonicAnalysis& Analysis() const { return analysis_; }
    float FullScale() const { return fullScale_; }

private:
    void AnalyseHarmonics(const float* power, int n);
    void AppendResult(const MeasureHistoryEntry& entry, float value);

    std::vector<MeasureHistoryEntry> items_;
    std::vector<MeasureResult> results_;
    HarmonicAnalysis analysis_;
    float fullScale_ = 80.0f;
    SpectrumLevelUnit levelUnit_;
    SpectrumWindowShape window_;
};

} // namespace Tessaryn
