#pragma once
// Automatic range and automatic set-up on the device controller: the probe capture that picks
// a channel's range at the start of a run, the range from the last frame's peak, the period
// measurement and the choice of a time base that shows at least three periods.
#include <cstdint>

namespace Tessaryn {

class CScopeDevice;

// Range codes 1 and 35 ask for automatic ranging.
constexpr bool IsAutomaticRange(int rangeCode) { return rangeCode == 1 || rangeCode == 35; }

// The range for a peak magnitude p with probe kind k = probe index - 3 (0-8): the code of the
// first threshold of the kind's row that p is below, else the row's last code. Kinds outside
// 0-8 and a peak that is not a number give defaultCode.
int PeakToRangeCode(int probeKind, int defaultCode, double peak);

// An automatic range keeps the whole signal on the screen with headroom: it steps up as soon
// as a frame's peak passes kAutoRangeFill of the range's full scale or the frame was clipped,
// and steps down only when the peaks of kAutoRangeStepDownFrames frames in a row would fill
// no more than kAutoRangeStepDownFill of the smaller range. The two shares keep a signal
// from flipping between two ranges on its noise; the frames in a row keep a frame that
// happens to hold only a part of a period (a short frame of the frequency mode) from pulling
// the range down below the signal's true peak.
inline constexpr double kAutoRangeFill = 0.8;
inline constexpr double kAutoRangeStepDownFill = 0.6;
inline constexpr int kAutoRangeStepDownFrames = 16;

// A channel's frames in a row whose peaks would fit a smaller range.
struct AutoRangeHold {
    int frames = 0;
    double peak = 0.0; // the largest of their peaks
};

// The full scale of a range code (its symmetric limit in the channel's unit).
double RangeFullScale(int rangeCode);

// The automatic range for a channel on range `current` (probe kind 0-8 as PeakToRangeCode)
// after a frame with this peak magnitude; `clipped` when a sample of the frame lay at the
// converter's limits. A current code that is not one of the kind's automatic ranges gives the
// range for the peak at once. framesToStepDown is the number of frames in a row a step down
// waits for (at least 1).
int NextAutoRange(int probeKind, int current, double peak, bool clipped, AutoRangeHold& hold,
                  int framesToStepDown = kAutoRangeStepDownFrames);

// Turns a 1:1 range code x (the probe capture's result) into the code of probe kind k.
int AdjustProbeCode(int probeKind, int x);

// Probe capture of one channel with the 1:1 probe at time base 12; the channel's time base,
// probe and the device's time base and normal-mode flag are restored on every way out. The
// device copy of the channel's range code takes the result. A capture that fails gives 11,
// adjusted for the probe like a measured code.
int AutoRangeChannel(CScopeDevice& device, int channel);

// The range after the channel's last normal-mode frame (its peak and clipping, NextAutoRange
// from the device's current range of the channel).
int AutoRangeFromPeak(CScopeDevice& device, int probeIndex, int channel, AutoRangeHold& hold);

// Measures the channel's signal period into device.periods (seconds). Returns 18.
int MeasureChannelPeriod(CScopeDevice& device, int channel);

// The first time-base index whose record holds at least three periods of every channel that
// is on and has a measured period; 12 when none does.
int ChooseTimeBase(const CScopeDevice& device);

// Period in samples from two clean rising edges, 0 when none is found.
float FindPeriod(const float* values, int count);

// Sets the samples per screen and the blocks per read of a probe capture.
void PrepareProbeRead(int channel, CScopeDevice& device, bool shortRead);

// Time base, range and probe of the probe captures.
inline constexpr int kProbeTimeBase = 12;
inline constexpr int kProbeRange = 17;
inline constexpr int kProbeOneToOne = 3;
inline constexpr int kProbeFailedRange = 11;

} // namespace Tessaryn
