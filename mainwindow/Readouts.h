#pragma once
// The figures of the collapsed panel's readouts, without a window: sample interval, rate and
// count, the FFT window, bin count, bin width and acquisition time, and the clock texts. A
// figure that would divide by zero reads "--".
#include "analysis/FftCore.h"  // FftWindowTextKey names the window of the readout
#include "core/FftSettings.h"
#include "core/TimeBaseTables.h"

#include <ctime>
#include <string>

namespace Tessaryn {

// Samples per second of an FFT span index 0-16; 20000000 for any other.
int FftRangeSampleRate(int rangeIndex);

// What the readouts show; the rate text still lacks its unit word (text 3009).
struct SampleReadout {
    std::wstring interval;  // one sample's period
    std::wstring rate;      // samples per second
    std::wstring count;     // samples of the record
};
SampleReadout SampleReadoutTexts(double rate, long long count);

struct FftReadout {
    int windowKey = 0;      // language text of the window
    std::wstring bins;      // bin count
    std::wstring binWidth;  // "... Hz"
    std::wstring gate;      // acquisition time of one transform
};
// Frequency mode: the span's rate over the bin count.
FftReadout FrequencyFftReadout(const FftSettings& fft);
// Scope and logic modes: the bin count halved until the screen's points hold it, the bin
// width from the row's effective rate.
FftReadout ScopeFftReadout(const FftSettings& fft, const TimeBaseRecord& row);

// The clock's date "%04d/%02d/%02d" and time "%02d:%02d:%02d".
std::wstring ClockDateText(const std::tm& local);
std::wstring ClockTimeText(const std::tm& local);

} // namespace Tessaryn
