#pragma once
// The calculator behind the 30 automatic time-domain measurements. It works on one
// channel's frame at a time: SampleStatistics, FindLevelCrossings and FindEdgeCrossings fill
// a result table, and MeasureValue reads it (computing the derived measurements) per item.
// Measure runs only the passes a set of measurements needs (MeasureNeeds), with the
// stretches' extremes of the first pass sparing the crossing search most samples.
//
// Positions in the table are sample indices held as floats; levels are in the channel's unit;
// times of the extremes are in milliseconds and areas in unit x ms.
#include "analysis/MeasureItem.h"
#include "analysis/MeasureKernels.h"

#include <array>
#include <utility>
#include <vector>

namespace Tessaryn {

// The passes a measurement needs, as bits. The extremes are always found: every measurement
// checks them against the channel's limits.
enum MeasureNeed : unsigned {
    MEASURE_NEEDS_SUMS = 1u,      // mean and RMS
    MEASURE_NEEDS_AC = 2u,        // squares about the mean (AC RMS)
    MEASURE_NEEDS_AREAS = 4u,     // the three areas
    MEASURE_NEEDS_LEVELS = 8u,    // top, base and the period
    MEASURE_NEEDS_EDGES = 16u,    // the 10-90 % crossings of the edges
    MEASURE_NEEDS_ALL = 31u,
};
// What MeasureValue needs computed for the measurement `type` (0 for the extremes alone and
// for unknown types).
unsigned MeasureNeeds(int type);

class SimpleMeasure {
public:
    using Result = std::pair<float, float>;  // {position, value}

    SimpleMeasure() = default;
    virtual ~SimpleMeasure() = default;

    // Inserts a result; an id already present keeps its first pair. Only the ids of the
    // time-domain results and their intermediates (0 to MEASURE_RISE_SCAN_END) are kept.
    void SetResult(int id, float position, float value);
    // False (and `value` untouched) when the id is missing.
    bool GetResultValue(int id, float& value) const;
    // {-1, -1} when the id is missing.
    Result GetResult(int id) const;
    void ClearResults();

    // SampleStatistics, FindLevelCrossings and FindEdgeCrossings as far as `needs` asks: the
    // results MeasureValue gives for the measurements whose needs are in `needs` are those of
    // the three passes in full.
    void Measure(const float* samples, int count, float screenMs, unsigned needs);

    // Maximum, minimum, their times, mean, RMS, AC RMS and areas. `screenMs` is the time of
    // one screen (the span of the frame) in milliseconds. Fewer than two samples (or a null
    // array) store nothing.
    void SampleStatistics(const float* samples, int count, float screenMs);
    // Top, base, the end of the rising-edge scan and the period.
    void FindLevelCrossings(const float* samples, int count);
    // The 10/20/50/80/90 % crossings of the first falling edge after the top and the following
    // rising edge. 0 when it ran, -1 when the top, base or their distance do not allow it.
    int FindEdgeCrossings(const float* samples, int count);
    // True when the measurement `type` is valid; `out` then holds its value.
    bool MeasureValue(const float* samples, int count, int type, float& out);

    // Sample standard deviation (divisor n - 1) of the first n samples; 1e-7 when n <= 2 or
    // the spread is not positive.
    static float SampleStdDeviation(const float* samples, float mean, int n);

    float Period() const { return period_; }
    void SetLimits(float lower, float upper)
    {
        lowerLimit_ = lower;
        upperLimit_ = upper;
    }
    float LowerLimit() const { return lowerLimit_; }
    float UpperLimit() const { return upperLimit_; }

private:
    static constexpr int kResultIds = MEASURE_RISE_SCAN_END + 1;

    void Statistics(const float* samples, int count, float screenMs, unsigned needs);
    // `haveExtremes`: the stretches' extremes are those of these samples (Statistics ran on them).
    void LevelCrossings(const float* samples, int count, bool haveExtremes);
    int EdgeCrossings(const float* samples, int count, bool haveExtremes);
    bool Amplitude(float& out);
    float ValueOr0(int id) const;
    float Position(int id) const { return GetResult(id).first; }

    std::array<Result, kResultIds> results_{};
    std::array<bool, kResultIds> present_{};
    // The extremes of each stretch of kExtremesBlock samples of the frame last measured; kept
    // from frame to frame so that a frame allocates nothing.
    std::vector<float> blockMaxima_;
    std::vector<float> blockMinima_;
    // The index lists of the crossing search, kept likewise.
    std::vector<int> rising50_, top95_, top90_, base10_, base05_;
    float period_ = 0.0f;
    float lowerLimit_ = 0.0f;
    float upperLimit_ = 0.0f;
};

} // namespace Tessaryn
