#include "device/SampleConversion.h"

#include "core/ProcessorFeatures.h"

#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/NumericConversions.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "device/CalibrationTables.h"
#include "device/DeviceRangeCode.h"
#include "device/IIR.h"
#include "device/ScopeDevice.h"

namespace Tessaryn {

using namespace Tessaryn::Device;

namespace {

bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

int PointCount(const CScopeDevice& device) { return std::max<int32_t>(device.timeBaseRecord.effectivePoints, 0); }

// The channel's low-pass, when it is on and the frame is a normal-mode scope frame. The
// cut-off is held to half the sampling rate; the device copy keeps the lowered value.
void FilterIfEnabled(CScopeDevice& device, int channel, float* values, int count, int decimation)
{
    if (!device.normalMode || device.displayMode != MODE_SCOPE) {
        return;
    }
    ChannelFilter& filter = device.filterSettings.channels[static_cast<size_t>(channel)];
    if (!filter.enabled) {
        return;
    }
    const float fs = static_cast<float>(device.timeBaseRecord.effectiveRate / std::max(decimation, 1));
    if (filter.cutoff > fs * 0.5f) {
        filter.cutoff = fs * 0.5f;
    }
    CIIR::LowPassRecord(values, count, filter.cutoff, fs);
}

// An array of n floats: a spare of an earlier frame of the same size, else a new one. Fresh
// memory of a frame's size costs more in page faults than converting the frame into it.
std::unique_ptr<float[]> TakeSampleArray(CScopeDevice& device, int n)
{
    std::lock_guard lock(device.deviceMutex);
    auto& spares = device.spareSamples;
    for (auto it = spares.begin(); it != spares.end(); ++it) {
        if (it->second == n) {
            std::unique_ptr<float[]> array = std::move(it->first);
            spares.erase(it);
            return array;
        }
    }
    return std::unique_ptr<float[]>(new float[static_cast<size_t>(n)]);
}

} // namespace

float PeakMagnitude(const float* values, int count)
{
    if (!values || count <= 0) {
        return 0.0f;
    }
    // Four lanes at a time; the smallest and largest do not depend on the order they are
    // looked at in. A NaN is kept only where it stands first, as in a plain scan.
    float lo = values[0], hi = values[0];
    int i = 1;
#if defined(__SSE2__)
    if (!std::isnan(lo) && count >= 9) {
        __m128 vlo = _mm_set1_ps(lo), vhi = vlo;
        for (; i + 4 <= count; i += 4) {
            const __m128 v = _mm_loadu_ps(values + i);
            // minps/maxps give the second operand when either is NaN: NaNs are passed over.
            vlo = _mm_min_ps(v, vlo);
            vhi = _mm_max_ps(v, vhi);
        }
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, vlo);
        _mm_store_ps(h, vhi);
        for (int k = 0; k < 4; ++k) {
            lo = l[k] < lo ? l[k] : lo;
            hi = h[k] > hi ? h[k] : hi;
        }
    }
#endif
    for (; i < count; ++i) {
        lo = values[i] < lo ? values[i] : lo;
        hi = values[i] > hi ? values[i] : hi;
    }
    return std::max(std::fabs(lo), std::fabs(hi));
}

namespace {

// The plain steps of one sample; the packed loops take the same single-precision steps
// (multiply, divide, add), so every value is the same to the bit.
inline float ValueOf(int sample, float k, float divisor, float offset)
{
    return static_cast<float>(sample) * k / divisor + offset;
}

// The tail of a conversion from sample i on, one at a time.
void ConvertTail(int i, int n, float k, float divisor, float offset, const uint8_t* raw, float* out,
                 RawSampleRange& range)
{
    for (; i < n; ++i) {
        int16_t s;
        std::memcpy(&s, raw + 2 * i, sizeof s); // little-endian host
        out[i] = ValueOf(s, k, divisor, offset);
        range.min = std::min<int>(range.min, s);
        range.max = std::max<int>(range.max, s);
    }
}

// Sixteen samples at a time in packed lanes (GCC vector extensions), as plain arithmetic that
// the compiler builds for the instruction set of the function it is inlined into.
typedef int16_t Words __attribute__((vector_size(32)));
typedef int32_t Ints __attribute__((vector_size(64)));
typedef float Floats __attribute__((vector_size(64)));
constexpr int kLanes = 16;

inline __attribute__((always_inline)) RawSampleRange ConvertPacked(int n, float k, float divisor, float offset,
                                                                  const uint8_t* raw, float* out)
{
    RawSampleRange range;
    int i = 0;
    Words lo, hi;
    for (int l = 0; l < kLanes; ++l) {
        lo[l] = INT16_MAX;
        hi[l] = INT16_MIN;
    }
    for (; i + kLanes <= n; i += kLanes) {
        Words words;
        std::memcpy(&words, raw + 2 * i, sizeof words);
        lo = words < lo ? words : lo;
        hi = words > hi ? words : hi;
        const Floats values = __builtin_convertvector(__builtin_convertvector(words, Ints), Floats) * k / divisor + offset;
        std::memcpy(out + i, &values, sizeof values);
    }
    if (i > 0) {
        for (int l = 0; l < kLanes; ++l) {
            range.min = std::min<int>(range.min, lo[l]);
            range.max = std::max<int>(range.max, hi[l]);
        }
    }
    ConvertTail(i, n, k, divisor, offset, raw, out, range);
    return range;
}

// The two builds of the packed conversion: the same code, compiled for each instruction set.
RawSampleRange ConvertPortable(int n, float k, float divisor, float offset, const uint8_t* raw, float* out)
{
    return ConvertPacked(n, k, divisor, offset, raw, out);
}

#if TESSARYN_X86_KERNELS
__attribute__((target("avx2"))) RawSampleRange ConvertAvx2(int n, float k, float divisor, float offset,
                                                            const uint8_t* raw, float* out)
{
    return ConvertPacked(n, k, divisor, offset, raw, out);
}
#endif

} // namespace

bool ConversionKernelRuns(ConversionKernel kernel)
{
    if (kernel != ConversionKernel::Avx2) {
        return true;
    }
    return ProcessorHasAvx2(); // false where no AVX2 loops are built
}

RawSampleRange ConvertSamples(int count, float divisor, float factor, float offset, const uint8_t* raw, float* out,
                              ConversionKernel kernel)
{
    if (!raw || !out || count <= 0) {
        return {};
    }
    if (divisor == 0.0f || !std::isfinite(divisor)) {
        LOG_EVERY_N(WARNING, 100) << "calibration divisor " << divisor << " cannot scale samples; giving zeros";
        std::fill(out, out + count, 0.0f);
        return {};
    }
    const float k = static_cast<float>(factor * kSampleStep);
#if TESSARYN_X86_KERNELS
    if (kernel != ConversionKernel::Portable && ConversionKernelRuns(ConversionKernel::Avx2)) {
        return ConvertAvx2(count, k, divisor, offset, raw, out);
    }
#endif
    return ConvertPortable(count, k, divisor, offset, raw, out);
}

float PeakOfConversion(RawSampleRange range, float divisor, float factor, float offset, const float* values,
                       int count)
{
    const float k = static_cast<float>(factor * kSampleStep);
    if (!std::isfinite(k) || !std::isfinite(offset)) {
        return PeakMagnitude(values, count);
    }
    if (range.Empty() || count <= 0) {
        return count > 0 ? PeakMagnitude(values, count) : 0.0f; // zeros, or none converted
    }
    return std::max(std::fabs(ValueOf(range.min, k, divisor, offset)), std::fabs(ValueOf(range.max, k, divisor, offset)));
}

bool SamplesToValues(int byteCount, float divisor, float factor, float offset, const uint8_t* raw, float* out)
{
    if (byteCount <= 0) {
        return false;
    }
    return ConvertSamples(byteCount / 2, divisor, factor, offset, raw, out).Clipped();
}

bool DecimateSamplePairs(uint8_t* dst, const uint8_t* src, int srcLength, int dstLength)
{
    if (!dst || !src || srcLength <= 0 || dstLength <= 0) {
        return false;
    }
    dstLength = std::min(dstLength, srcLength);
    if (dstLength == srcLength) {
        std::memcpy(dst, src, static_cast<size_t>(dstLength & ~1));
        return true;
    }
    const long double ratio = static_cast<long double>(srcLength) / dstLength;
    for (int i = 0; i + 1 < dstLength; i += 2) {
        int j = TruncateSaturate<int>(i * ratio);
        j &= ~1;
        if (j + 1 < srcLength) {
            dst[i] = src[j];
            dst[i + 1] = src[j + 1];
        }
    }
    return true;
}

namespace {

// A channel's conversion: the calibration divisor and the probe's factor and offset. A user
// probe without a library entry has none (its values are zeros).
struct ChannelScale {
    float divisor = 0.0f;
    float factor = 0.0f;
    float offset = 0.0f;
    bool known = false;
};

ChannelScale ScaleOf(CScopeDevice& device, int channel, int rangeCode, bool useStoredCalibration)
{
    ScopeStateStore& store = device.Store();
    const int kind = ProbeKindOf(device, channel);
    const int hw = ClampDeviceRange(DeviceRangeCode(kind, rangeCode));
    ChannelScale scale;
    if (useStoredCalibration) {
        scale.divisor = store.CalibrationB(channel);
    } else {
        scale.divisor = CalibrationDivisor(hw, channel);
        store.SetCalibration(channel, scale.divisor, CalibrationOffset(hw, channel));
    }
    const int probe = device.channelSettings[static_cast<size_t>(channel)].probeIndex;
    if (probe >= 0 && probe < kFirstUserProbeIndex) {
        scale.factor = ProbeFactor(probe);
        scale.known = true;
    } else if (const UserProbeEntry* entry = store.FindUserProbe(probe)) {
        scale.factor = entry->gradient;
        scale.offset = entry->offset;
        scale.known = true;
    }
    return scale;
}

// What a conversion tells of the samples shown: whether one lay at the converter's limits,
// and the largest magnitude of their values.
struct ShownJudgement {
    bool clipped = false;
    float peak = 0.0f;
};

// Converts byteCount raw bytes into byteCount / 2 values; the first shownBytes are judged.
ShownJudgement ConvertJudged(const ChannelScale& scale, const uint8_t* raw, int byteCount, int shownBytes, float* out)
{
    if (!out || byteCount <= 0) {
        return {};
    }
    const int n = byteCount / 2;
    const int shown = std::clamp(shownBytes, 0, byteCount) / 2;
    if (!scale.known) {
        std::fill(out, out + n, 0.0f);
        return {};
    }
    if (!raw) {
        return {};
    }
    const RawSampleRange range = ConvertSamples(shown, scale.divisor, scale.factor, scale.offset, raw, out);
    if (n > shown) {
        ConvertSamples(n - shown, scale.divisor, scale.factor, scale.offset, raw + 2 * shown, out + shown);
    }
    return {range.Clipped(), PeakOfConversion(range, scale.divisor, scale.factor, scale.offset, out, shown)};
}

} // namespace

bool ConvertChannelSamples(CScopeDevice& device, int channel, int rangeCode, const uint8_t* raw, int byteCount,
                           float* out, bool useStoredCalibration)
{
    return ConvertShownSamples(device, channel, rangeCode, raw, byteCount, byteCount, out, useStoredCalibration);
}

bool ConvertShownSamples(CScopeDevice& device, int channel, int rangeCode, const uint8_t* raw, int byteCount,
                         int shownBytes, float* out, bool useStoredCalibration)
{
    if (!out || !ValidChannel(channel)) {
        return false;
    }
    const ChannelScale scale = ScaleOf(device, channel, rangeCode, useStoredCalibration);
    return ConvertJudged(scale, raw, byteCount, shownBytes & ~1, out).clipped;
}

bool HandOverFrame(CScopeDevice& device, int channel, std::unique_ptr<float[]> floats, int count, bool replay,
                   int replayCapacity, int reusableSize, bool clipped)
{
    if (!ValidChannel(channel)) {
        return false;
    }
    std::lock_guard lock(device.deviceMutex);
    std::vector<FrameListRecord>& list = device.frameLists[static_cast<size_t>(channel)];
    size_t last = 0;
    if (device.normalMode || replay) {
        if (list.empty()) {
            list.push_back({floats.release(), count, 1, replay ? replayCapacity : count, reusableSize, clipped});
        }
        last = list.size() - 1;
    } else {
        // One piece of a rolling frame per step, in the slot of the ring index. The index is
        // held inside the ring, and the slots up to it exist, so only real records are used.
        const int ringSize = std::max(device.ringSize, 1);
        const int index = std::clamp(device.ringIndex, 0, ringSize - 1);
        while (list.size() <= static_cast<size_t>(index)) {
            list.push_back({nullptr, 0, ringSize, 0});
        }
        FrameListRecord& slot = list[static_cast<size_t>(index)];
        delete[] slot.samples;
        slot.samples = floats.release();
        slot.count = count;
        slot.capacity = static_cast<int32_t>(std::min<int64_t>(int64_t{count} * ringSize, INT32_MAX));
        slot.reusableSize = reusableSize;
        slot.clipped = clipped;
        last = static_cast<size_t>(index);
    }
    device.Store().PushChannelFrame(channel, std::span<const FrameListRecord>(list.data(), last + 1));
    return true;
}

bool ReadChannelData(CScopeDevice& device, int channel, int blockIndex, int decimation, int blocksPerRead)
{
    if (!ValidChannel(channel) || blocksPerRead <= 0) {
        return false;
    }
    decimation = std::max(decimation, 1);
    const int points = PointCount(device);
    // A normal-mode scope frame shows the first half of its read; the second half lets the
    // low-pass settle (it runs back from the end of the read), so without the filter only the
    // shown half is read. The stored frame keeps its layout: the half not read is zero.
    const bool halfRead = device.normalMode && device.displayMode == MODE_SCOPE &&
                          !device.filterSettings.channels[static_cast<size_t>(channel)].enabled;
    const int shownPoints = points / 2;
    int blocks = blocksPerRead;
    if (halfRead) {
        blocks = static_cast<int>(std::min<int64_t>(
            blocksPerRead, int64_t{shownPoints} * decimation * 2 / kSampleBlockBytes + 1));
    }
    const int requested = blocks * kSampleBlockBytes;
    // Only the bytes received are used, so the buffer needs no clearing. It is kept between
    // reads: fresh memory of a frame's size costs more in page faults than the read itself.
    std::vector<uint8_t>& buffer = device.readBuffer;
    if (buffer.size() < static_cast<size_t>(requested)) {
        buffer.resize(static_cast<size_t>(requested));
    }
    uint8_t* const raw = buffer.data();
    const bool requestOk = device.normalMode ? RequestChannelData(device, channel, blocks)
                                             : RequestChannelBlock(device, channel, blocks, blockIndex);
    int received = requested;
    if (!requestOk || !ReadDataBlock(device.driverHolder, raw, &received, kTransferRetries)) {
        return false;
    }
    // A normal-mode read holds decimation device samples per kept one.
    const int64_t wanted = int64_t{2} * (halfRead ? shownPoints : points) * (device.normalMode ? decimation : 1);
    const int length = std::clamp<int>(received, 0, static_cast<int>(std::min<int64_t>(requested, wanted)));
    int m = length / decimation;
    m &= ~1;
    uint8_t* bytes = raw;
    if (decimation > 1) {
        std::vector<uint8_t>& decimated = device.decimatedBuffer; // kept between reads, as the read buffer
        if (decimated.size() < static_cast<size_t>(std::max(m, 1))) {
            decimated.resize(static_cast<size_t>(std::max(m, 1)));
        }
        if (!DecimateSamplePairs(decimated.data(), raw, length, m)) {
            return false;
        }
        bytes = decimated.data();
    } else if (m <= 0) {
        return false;
    }
    ScopeStateStore& store = device.Store();
    if (device.normalMode) {
        if (halfRead && m >= 2 * shownPoints) {
            store.AppendDigitalFrameBytes(channel, bytes, m, 2 * points); // the half not read is zero
        } else {
            store.AppendDigitalBytes(channel, bytes, device.ringSize, 2 * points, m);
        }
    } else {
        store.AppendDigitalBytes(channel, bytes, device.ringSize, m, m);
    }
    if (device.displayMode == MODE_DIGITAL) {
        return true;
    }
    const ChannelValueRecord& settings = device.channelSettings[static_cast<size_t>(channel)];
    const ChannelScale scale = ScaleOf(device, channel, settings.rangeCode, false);
    if (device.normalMode) {
        // A normal-mode scope frame shows the first half of the record; never more than
        // arrived. The over-range flag and the automatic range judge what is shown. Only the
        // shown samples are converted unless the low-pass runs over the whole read; they go
        // to the store in an array of its own, which the store's block then shares.
        const int n = halfRead ? std::min(shownPoints, m / 2) : m / 2;
        const int count = device.displayMode == MODE_SCOPE ? std::min(points / 2, n) : n;
        std::shared_ptr<float[]> values = store.TakeSampleArray(n); // every value is written
        const ShownJudgement judged = ConvertJudged(scale, bytes, 2 * n, 2 * count, values.get());
        device.clipped[static_cast<size_t>(channel)] = judged.clipped;
        device.peaks[static_cast<size_t>(channel)] = judged.peak;
        // The frame's effective rate is already that of the kept samples.
        FilterIfEnabled(device, channel, values.get(), n, 1);
        store.PushChannelBlock(channel, std::move(values), count, judged.clipped);
        return true;
    }
    const int n = m / 2;
    std::unique_ptr<float[]> values = TakeSampleArray(device, n); // every value is written
    const bool clipped = ConvertJudged(scale, bytes, m, m, values.get()).clipped;
    device.clipped[static_cast<size_t>(channel)] = clipped;
    FilterIfEnabled(device, channel, values.get(), n, decimation);
    return HandOverFrame(device, channel, std::move(values), n, false, 0, n, clipped);
}

bool ReadAllChannels(CScopeDevice& device)
{
    if (device.normalMode) {
        std::lock_guard lock(device.deviceMutex);
        device.ringIndex = 0;
        device.ringSize = 1;
    }
    if (device.ringIndex == 0 || device.normalMode) {
        FreeFrameLists(device);
    }
    if (device.normalMode) {
        device.Store().BeginDigitalFrame();
        for (int c = 0; c < kChannelCount; ++c) {
            if (device.ChannelOn(c)) {
                // One channel's failure does not stop the others (nor moves them to another
                // stored frame).
                ReadChannelData(device, c, 0, device.oversampling, device.blocksPerRead);
            }
        }
        return true;
    }
    if (!device.AnyChannelOn()) {
        return false;
    }
    int blockIndex = 0;
    if (!WaitRollBlock(device, blockIndex)) {
        return false;
    }
    const int64_t perRead = int64_t{std::max(device.blocksPerRead, 1)} * 1024;
    const int points = std::max(PointCount(device), 1);
    std::array<int, kChannelCount> decimation{1, 1, 1, 1};
    int ringSize = 1;
    for (int c = 0; c < kChannelCount; ++c) {
        if (!device.ChannelOn(c)) {
            continue;
        }
        int size;
        if (device.displayMode == MODE_DIGITAL) {
            size = TruncateSaturate<int>(static_cast<double>(device.digitalOptions.sampleLimit) / perRead + 1);
        } else {
            const float s = TimePerScreenMs(device.channelSettings[static_cast<size_t>(c)].timeBaseIndex) *
                            static_cast<float>(device.timeBaseRecord.effectiveRate) / 1000.0f;
            device.samplesPerScreen = s;
            size = TruncateSaturate<int>(s / static_cast<double>(perRead) + 1);
            decimation[static_cast<size_t>(c)] = std::max(TruncateSaturate<int>(s / points), 1);
        }
        // The ring index is shared by the channels, so the ring is the largest one asked for.
        ringSize = std::max(ringSize, size);
    }
    {
        std::lock_guard lock(device.deviceMutex);
        device.ringSize = ringSize;
        if (device.ringIndex >= ringSize) {
            device.ringIndex = 0;
        }
    }
    for (int c = 0; c < kChannelCount; ++c) {
        if (device.ChannelOn(c) &&
            !ReadChannelData(device, c, blockIndex, decimation[static_cast<size_t>(c)], device.blocksPerRead)) {
            return false;
        }
    }
    return true;
}

void RepublishDigitalFrames(CScopeDevice& device)
{
    FreeFrameLists(device);
    ScopeStateStore& store = device.Store();
    store.WaitForDigitalWriter();
    for (int c = 0; c < kChannelCount; ++c) {
        if (!device.ChannelOn(c)) {
            continue;
        }
        std::unique_ptr<float[]> values;
        int n = 0;
        bool clipped = false;
        store.ReadDigitalFrames([&](const DigitalFrameQueue& queue) {
            if (queue.empty()) {
                return;
            }
            const DigitalChannelBytes& bytes = queue.back().channels[static_cast<size_t>(c)];
            if (!bytes.IsFull()) {
                return;
            }
            n = bytes.Capacity() / 2;
            values.reset(new float[static_cast<size_t>(n)]());
            clipped = ConvertChannelSamples(device, c, device.channelSettings[static_cast<size_t>(c)].rangeCode,
                                            bytes.bytes.data(), bytes.Capacity(), values.get(), false);
        });
        if (values) {
            HandOverFrame(device, c, std::move(values), n, true, n, 0, clipped);
        }
    }
}

bool ReplayStoredFrame(CScopeDevice& device, int64_t memoryLimit)
{
    ScopeStateStore& store = device.Store();
    store.GetSection<STORE_HISTORY>(device.historyPosition);
    FreeFrameLists(device);
    store.WaitForDigitalWriter();
    const int h = device.historyPosition.index - 1;
    const bool scopeFrame = device.normalMode && device.displayMode == MODE_SCOPE;
    const auto notShown = [&] {
        LOG(WARNING) << "the stored frame " << h + 1 << " could not be shown: not enough memory";
        FreeFrameLists(device);
        store.ClearChannelFrames();
        return false;
    };
    try {
        DigitalByteBlock block;
        if (h < 0 || !store.CopyDigitalFrame(static_cast<size_t>(h), block)) {
            return true;
        }
        // A frame read from a file may declare a capacity far beyond the bytes it holds: the
        // conversion takes only what it holds, the store's block the frame's capacity.
        int64_t needed = 0;
        for (int c = 0; c < kChannelCount; ++c) {
            const DigitalChannelBytes& bytes = block.channels[static_cast<size_t>(c)];
            if (device.ChannelOn(c) && bytes.HasArray()) {
                const int64_t capacity = scopeFrame ? bytes.Capacity() / 4 : bytes.Capacity() / 2;
                needed += (int64_t{bytes.HeldBytes() / 2} + capacity) * int64_t{sizeof(float)};
            }
        }
        if (needed > memoryLimit) {
            return notShown();
        }
        for (int c = 0; c < kChannelCount; ++c) {
            const DigitalChannelBytes& bytes = block.channels[static_cast<size_t>(c)];
            if (!device.ChannelOn(c) || !bytes.HasArray()) {
                continue;
            }
            const int filled = bytes.HeldBytes();
            const int capacity = bytes.Capacity();
            // Every value is written by the conversion.
            std::unique_ptr<float[]> values(new float[static_cast<size_t>(filled / 2)]);
            const int count = scopeFrame ? filled / 4 : filled / 2;
            const bool clipped =
                ConvertShownSamples(device, c, device.channelSettings[static_cast<size_t>(c)].rangeCode,
                                    bytes.bytes.data(), filled, 2 * count, values.get(), true);
            FilterIfEnabled(device, c, values.get(), filled / 2, 1);
            const int frameCapacity = scopeFrame ? capacity / 4 : capacity / 2;
            HandOverFrame(device, c, std::move(values), count, true, frameCapacity, 0, clipped);
        }
    } catch (const std::bad_alloc&) {
        return notShown();
    }
    return true;
}

} // namespace Tessaryn
