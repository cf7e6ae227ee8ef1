#pragma once
// The calculator behind the 30 automatic time-domain measurements. It works on one
// channel's frame at a time: SampleStatistics, FindLevelCrossings and FindEdgeCrossings fill
// a result map, and MeasureValue reads it (computing the derived measurements) per item.
//
// Positions in the map are sample indices held as floats; levels are in the channel's unit;
// times of the extremes are in milliseconds and areas in unit x ms.
#include "analysis/MeasureItem.h"

#include <map>
#include <utility>
#include <vector>

namespace Tessaryn {

class SimpleMeasure {
public:
    using Result = std::pair<float, float>;  // {position, value}

    SimpleMeasure() = default;
    virtual ~SimpleMeasure() = default;

    // Inserts a result; an id already present keeps its first pair.
    void SetResult(int id, float position, float value);
    // False (and `value` untouched) when the id is missing.
    bool GetResultValue(int id, float& value) const;
    // {-1, -1} when the id is missing.
    Result GetResult(int id) const;
    void ClearResults() { results_.clear(); }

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
    bool Amplitude(float& out);
    float ValueOr0(int id) const;
    float Position(int id) const { return GetResult(id).first; }

    std::map<int, Result> results_;
    float period_ = 0.0f;
    float lowerLimit_ = 0.0f;
    float upperLimit_ = 0.0f;
};

} // namespace Tessaryn
