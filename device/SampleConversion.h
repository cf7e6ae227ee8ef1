#pragma once
// Sample reading after a capture, conversion of raw samples into calibrated values, and the
// hand-over of each channel's frame to the store: live reads in the normal and the slow
// (rolling) mode, republishing in the digital display mode, and replays of a stored raw frame.
//
// Samples are signed 16-bit little-endian; a channel's data arrives in 2048-byte blocks.
// A normal-mode read converts into an array of the store's that its block then shares; the
// pieces of a rolling frame, replays and republished frames go through the frame lists, whose
// records own their samples (new[]) and which PushChannelFrame copies into the store.
#include <cstdint>
#include <memory>

namespace Tessaryn {

class CScopeDevice;

// The scale of one converter step before the probe factor and the calibration divisor (the
// instrument's constant, not 1/2048).
inline constexpr double kSampleStep = 0.000488;

// The converter's limits: a sample at either one stands for any input at or beyond it, so a
// frame holding one was clipped, whatever its calibrated value reads.
inline constexpr int kConverterMin = -2048;
inline constexpr int kConverterMax = 2047;
constexpr bool AtConverterLimit(int sample) { return sample <= kConverterMin || sample >= kConverterMax; }

// One acquisition step's data read (normal or slow mode); false when the slow-mode read
// could not run or a channel failed in it.
bool ReadAllChannels(CScopeDevice& device);

// Reads, converts, filters and hands over one channel. blockIndex is the slow-mode block to
// ask for; decimation is held to at least 1.
bool ReadChannelData(CScopeDevice& device, int channel, int blockIndex, int decimation, int blocksPerRead);

// Copies whole byte pairs of src spread evenly into dst (a sample is never split). False
// when either length is 0 or less.
bool DecimateSamplePairs(uint8_t* dst, const uint8_t* src, int srcLength, int dstLength);

// Converts byteCount raw bytes of a channel into byteCount / 2 values with the calibration of
// the channel's range (or the store's saved divisor when useStoredCalibration) and its probe.
// True when some raw sample lay at the converter's limits (the frame was clipped).
bool ConvertChannelSamples(CScopeDevice& device, int channel, int rangeCode, const uint8_t* raw, int byteCount,
                           float* out, bool useStoredCalibration);

// The same for a frame whose first shownBytes are shown: true only when a shown sample lay at
// the converter's limits (the rest of the read is converted too, but not judged).
bool ConvertShownSamples(CScopeDevice& device, int channel, int rangeCode, const uint8_t* raw, int byteCount,
                         int shownBytes, float* out, bool useStoredCalibration);

// The smallest and the largest raw sample of a conversion (none: min above max).
struct RawSampleRange {
    int min = 32768;
    int max = -32769;

    bool Empty() const { return min > max; }
    // Some sample lay at the converter's limits.
    bool Clipped() const { return !Empty() && (AtConverterLimit(min) || AtConverterLimit(max)); }
};

// The instruction sets the conversion is built for; Best the fastest the processor runs.
enum class ConversionKernel { Best, Portable, Avx2 };
bool ConversionKernelRuns(ConversionKernel kernel);

// Converts count samples as SamplesToValues does (the same values to the bit, whichever
// kernel) and gives the range of the raw samples converted. A divisor of 0 or one that is not
// finite gives zeros and an empty range.
RawSampleRange ConvertSamples(int count, float divisor, float factor, float offset, const uint8_t* raw, float* out,
                              ConversionKernel kernel = ConversionKernel::Best);

// PeakMagnitude of the count values that ConvertSamples wrote with this scale and gave this
// range for. The conversion keeps the order of the samples (or reverses all of it), so the
// extreme values are those of the extreme samples; where a scale that is not finite could
// make a value no number, the values are looked at instead.
float PeakOfConversion(RawSampleRange range, float divisor, float factor, float offset, const float* values,
                       int count);

// value = float(s x float(factor x kSampleStep) / divisor) + offset per sample. A divisor of 0
// or one that is not finite gives zeros (and a log line) instead of infinite values. True
// when some sample lay at the converter's limits.
bool SamplesToValues(int byteCount, float divisor, float factor, float offset, const uint8_t* raw, float* out);

// Hands count values of a channel to its frame list and pushes the list into the store. The
// list takes the samples over. replayCapacity is the frame's capacity for replays. A
// reusableSize above 0 (the array's float count) lets a later frame use the array again once
// the list lets go of it.
// clipped marks the frame as clipped (see ConvertChannelSamples).
bool HandOverFrame(CScopeDevice& device, int channel, std::unique_ptr<float[]> floats, int count, bool replay,
                   int replayCapacity, int reusableSize = 0, bool clipped = false);

// Digital display mode, after each read: converts each channel's newest complete raw block.
void RepublishDigitalFrames(CScopeDevice& device);

// Converts the stored raw frame that STORE_HISTORY selects again and hands it over. A frame
// whose arrays would take more than memoryLimit bytes, or whose memory cannot be had, is not
// shown: the store's channel frames are emptied (none of it is mixed with an earlier frame)
// and the result is false; the stored frames stay as they are. No stored frame is no failure.
bool ReplayStoredFrame(CScopeDevice& device, int64_t memoryLimit = INT64_MAX);

// The larger magnitude of the smallest and the largest value (0 for no values).
float PeakMagnitude(const float* values, int count);

} // namespace Tessaryn
