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
    float bands[8] = {};  // power of each peak's bin and its two neighbours
    int peakCount = 0;    // peaks found in this spectrum (the rest are zero)
    float fundamentalBand = 0.0f;  // F2: fundamental bin and two bins on each side
    float dc = 0.0f;               // bins 0 and 1
    float total = 0.0f;            // bins 0 to n/2 - 1
    float harmonics = 0.0f;        // H: bands of peaks 1-7
    float noise = 0.0f;            // total - DC - F2 - H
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
    // Removes every result row of the source.
    void RemoveResults(int sourceId);
    // Measures every item of the source on the power spectrum P[0..n-1]; `fullScale` is the
    // frequency in MHz that bin index n stands for.
    void MeasureSource(const float* power, int n, int sourceId, float fullScale);

    // The analysis and value of one measurement (NaN for an empty spectrum).
    float SpectrumValue(const float* power, int n, int type);
    // Text of a value: "- -" for a value that is not finite; the empty text for an unknown type.
    static std::string FormatValue(float value, int type);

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
};

} // namespace Tessaryn
