/*
 * Picks input ranges and a time base from measured samples. A probe capture programs the device,
 * waits for it, reads one channel and converts the bytes to floats; the range search takes their
 * peak, the period search their rising edges. During a run no extra capture is made: the last
 * frame's peak and clipping flag go through NextAutoRange, whose AutoRangeHold the caller keeps
 * between frames. Ranges have to be found before periods, because the period capture uses the
 * channel's range code as it stands, and the time base is chosen last, from the stored periods.
 */
#include "device/AutoRange.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "core/ChannelRangeTable.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "device/CalibrationTables.h"
#include "device/DeviceConfiguration.h"
#include "device/DeviceRangeCode.h"
#include "device/SampleConversion.h"
#include "device/ScopeDevice.h"

namespace Tessaryn {

using namespace Tessaryn::Device;

namespace {

struct Threshold {
    double below;
    int code;
};

// Every row ends on its probe's largest range: a peak beyond the last threshold needs the
// largest range there is, not a smaller default one.
struct PeakRow {
    // Must ascend by `below`, since the search stops at the first match.
    std::vector<Threshold> thresholds;
    int last;
};

// Indexed by probe index minus 3, so row 0 serves the 1:1 probe. Codes 14, 18 and 22 occur in no
// row.
const std::array<PeakRow, 9>& PeakRows()
{
    static const std::array<PeakRow, 9> rows = {{
        {{{0.05, 8}, {0.1, 9}, {0.2, 10}, {0.5, 11}, {1, 12}, {2, 13}, {5, 15}, {10, 16}, {20, 17}, {50, 19}}, 20},
        {{{0.5, 11}, {1, 12}, {2, 13}, {5, 15}, {10, 16}, {20, 17}, {50, 19}, {100, 20}, {200, 21}, {500, 23}}, 24},
        {{{1, 12}, {2, 13}, {5, 15}, {10, 16}, {20, 17}, {50, 19}, {100, 20}, {200, 21}, {500, 23}, {1000, 24}}, 25},
        {{{50, 19}, {100, 20}, {200, 21}, {500, 23}, {1000, 24}, {2000, 25}, {5000, 26}, {10000, 27}, {20000, 28},
          {50000, 29}},
         30},
        {{{500, 23}, {1000, 24}, {2000, 25}, {5000, 26}, {10000, 27}, {20000, 28}, {50000, 29}, {100000, 30},
          {200000, 31}, {500000, 32}, {1000000, 33}},
         33},
        {{{0.5, 36}, {1, 37}, {2, 38}, {5, 39}, {10, 40}}, 41},
        {{{5, 39}, {10, 40}, {20, 41}, {50, 42}}, 43},
        {{{5, 39}, {10, 40}, {20, 41}, {50, 42}, {100, 43}}, 44},
        {{{50, 42}, {100, 43}, {200, 44}, {500, 45}}, 46},
    }};
    return rows;
}

// Restores what a probe capture changed, on every way out.
class ProbeCaptureState {
public:
    // The caller must have checked the channel number, which is used as an index unmasked.
    // Construct this before the first change, as the constructor reads the values to put back. The
    // range code is not saved; AutoRangeChannel overwrites it itself.
    ProbeCaptureState(CScopeDevice& device, int channel, bool saveProbe)
        : m_device(device), m_channel(device.channelSettings[static_cast<size_t>(channel)]),
          m_timeBase(m_channel.timeBaseIndex), m_probe(m_channel.probeIndex), m_saveProbe(saveProbe),
          m_normalMode(device.normalMode)
    {
    }
    ~ProbeCaptureState()
    {
        m_channel.timeBaseIndex = m_timeBase;
        if (m_saveProbe) {
            m_channel.probeIndex = m_probe;
        }
        m_device.timeBaseIndex = m_timeBase;
        m_device.normalMode = m_normalMode;
    }
    ProbeCaptureState(const ProbeCaptureState&) = delete;
    ProbeCaptureState& operator=(const ProbeCaptureState&) = delete;

private:
    CScopeDevice& m_device;
    // Declared before m_timeBase and m_probe, which are initialised through this reference.
    // Members initialise in declaration order, so moving it below them would read an unbound
    // reference.
    ChannelValueRecord& m_channel;
    int m_timeBase;
    int m_probe;
    bool m_saveProbe;
    bool m_normalMode;
};

// Programs, arms and waits for a probe capture. The wait is bounded: it runs inside the hub's
// delivery of MSG_START, where no abort can reach it.
bool RunProbeCapture(CScopeDevice& device)
{
    if (!ConfigureAcquisition(device, true) || !ArmCapture(device)) {
        return false;
    }
    uint8_t status[kStatusBlockBytes];
    // The state byte is compared again, so a wait that ended without the ready state counts as a
    // failure even if PollStatus returned true.
    return PollStatus(device, status, STATUS_STATE, DEVICE_STATE_READY, device.statusWaitLimitMs) &&
           status[STATUS_STATE] == DEVICE_STATE_READY;
}

enum class ProbeRead { Ok, RequestFailed, ReadFailed };

// Requests and reads the channel's probe-capture data into bytes (resized to what arrived).
ProbeRead ReadProbeData(CScopeDevice& device, int channel, std::vector<uint8_t>& bytes)
{
    // PrepareProbeRead must have set blocksPerRead for this capture; zero or a negative value
    // still asks for one block.
    const int blocks = std::max(device.blocksPerRead, 1);
    if (!RequestChannelData(device, channel, blocks)) {
        return ProbeRead::RequestFailed;
    }
    bytes.assign(static_cast<size_t>(blocks) * kSampleBlockBytes, 0);
    int length = static_cast<int>(bytes.size());
    if (!ReadDataBlock(device.driverHolder, bytes.data(), &length, kTransferRetries)) {
        return ProbeRead::ReadFailed;
    }
    // The reported length is held to the buffer and rounded down to whole two-byte samples: 1025
    // bytes become 1024, which is 512 samples.
    bytes.resize(static_cast<size_t>(std::clamp(length, 0, static_cast<int>(bytes.size()))) & ~size_t{1});
    return ProbeRead::Ok;
}

std::vector<float> Convert(CScopeDevice& device, int channel, int rangeCode, const std::vector<uint8_t>& bytes)
{
    std::vector<float> values(bytes.size() / 2, 0.0f);
    ConvertChannelSamples(device, channel, rangeCode, bytes.data(), static_cast<int>(bytes.size()), values.data(),
                          false);
    return values;
}

} // namespace

int PeakToRangeCode(int probeKind, int defaultCode, double peak)
{
    // NaN is caught here because it compares false with every threshold and would otherwise end on
    // the row's largest range.
    if (probeKind < 0 || probeKind >= static_cast<int>(PeakRows().size()) || std::isnan(peak)) {
        return defaultCode;
    }
    const PeakRow& row = PeakRows()[static_cast<size_t>(probeKind)];
    for (const Threshold& t : row.thresholds) {
        // The comparison is strict: in row 0 a peak of 0.3 gives code 11, while exactly 0.5 passes
        // on to code 12.
        if (peak < t.below) {
            return t.code;
        }
    }
    return row.last;
}

double RangeFullScale(int rangeCode) { return ChannelRangeRow(rangeCode).max; }

// The hold counts frames only while a smaller range stays possible and is cleared on every other
// outcome, so a channel needs the same object from frame to frame.
int NextAutoRange(int probeKind, int current, double peak, bool clipped, AutoRangeHold& hold, int framesToStepDown)
{
    if (!std::isfinite(peak)) {
        hold = {};
        return current;
    }
    const double fullScale = RangeFullScale(current);
    // Dividing by the fill share asks for room above the peak: in row 0 a peak of 0.45 becomes
    // 0.5625 and gets code 12, although 0.45 itself is below the threshold of code 11.
    const int fits = PeakToRangeCode(probeKind, 17, peak / kAutoRangeFill);
    // One of the kind's ranges is the one that a peak just short of its full scale gives.
    if (PeakToRangeCode(probeKind, 17, fullScale * 0.999) != current) {
        hold = {};
        return fits;
    }
    int up = fits;
    if (clipped) {
        // The frame's true peak is unknown: at least the next range up.
        const int next = PeakToRangeCode(probeKind, 17, fullScale);
        // On the row's last range the search returns the same code again, so a clipped frame there
        // causes no step up.
        if (RangeFullScale(next) > RangeFullScale(up)) {
            up = next;
        }
    }
    if (RangeFullScale(up) > fullScale) {
        hold = {};
        return up;
    }
    // The step down uses the smaller share. In row 0 on code 13, a peak of 0.7 gives 0.7 / 0.8 =
    // 0.875, which would fit code 12, but 0.7 / 0.6 = 1.17 asks for 13 again, so the range stays.
    if (!(RangeFullScale(PeakToRangeCode(probeKind, 17, peak / kAutoRangeStepDownFill)) < fullScale)) {
        hold = {};
        return current;
    }
    hold.peak = hold.frames == 0 ? peak : std::max(hold.peak, peak);
    if (++hold.frames < std::max(framesToStepDown, 1)) {
        return current;
    }
    // The largest peak of the waiting frames decides, not the latest one, and the step may cross
    // several ranges at once.
    const int down = PeakToRangeCode(probeKind, 17, hold.peak / kAutoRangeStepDownFill);
    hold = {};
    return RangeFullScale(down) < fullScale ? down : current;
}

// Here k runs three above the row numbers of PeakRows: 3 leaves x unchanged and 8 picks the codes
// of row 5. Shifts vary within a case because the rows skip some codes: with k = 5, x = 13 gives
// 19 rather than 18, and x = 17 gives 23 rather than 22.
int AdjustProbeCode(int k, int x)
{
    // Maps consecutive values of x, starting at `first`, to the listed codes; an x before or
    // beyond the list gets `otherwise`. With k = 9, x = 11 gives 42 and x = 12 gives 43.
    const auto pick = [x](std::initializer_list<int> codes, int first, int otherwise) {
        const int i = x - first;
        return (i >= 0 && i < static_cast<int>(codes.size())) ? *(codes.begin() + i) : otherwise;
    };
    switch (k) {
    case 0: return x - 6;
    case 1: return x - 4;
    case 2: return x - 3;
    case 3: return x;
    case 4: return x + 4;
    case 5:
        if (x == 8 || x == 9) return x + 4;
        if (x == 13 || x == 17) return x + 6;
        return x + 5;
    case 6:
        if ((x >= 8 && x <= 10) || (x >= 15 && x <= 17)) return x + 11;
        if (x >= 11 && x <= 13) return x + 12;
        if (x == 19 || x == 20) return x + 10;
        return x;
    case 7:
        if (x >= 8 && x <= 13) return x + 15;
        if (x >= 15 && x <= 17) return x + 14;
        if (x == 19 || x == 20) return x + 13;
        return x;
    case 8: return pick({36, 37, 38, 39, 40}, 8, 41);
    case 9: return pick({39, 40, 41, 42}, 8, 43);
    case 10: return pick({39, 40, 41, 42, 43}, 8, 44);
    case 11: return pick({42, 43, 44, 45}, 8, 46);
    default: return x;
    }
}

void PrepareProbeRead(int channel, CScopeDevice& device, bool shortRead)
{
    // The caller must already have switched the channel to the probe time base, as the index is
    // read from there.
    const int index = device.channelSettings[static_cast<size_t>(channel & 3)].timeBaseIndex;
    const TimeBaseRecord row = SelectTimeBaseRow(index, device.paired);
    // Milliseconds times samples per second, hence the division by 1000: 2 ms at 1,000,000 samples
    // per second are 2000 samples.
    device.samplesPerScreen = TimePerScreenMs(index) * static_cast<float>(row.baseRate) / 1000.0f;
    // A short read covers the base record at two bytes a sample; the added block takes the
    // remainder that the integer division drops.
    device.blocksPerRead = shortRead ? row.basePoints * 2 / kSampleBlockBytes + 1 : 100;
}

int AutoRangeChannel(CScopeDevice& device, int channel)
{
    if (channel < 0 || channel >= kChannelCount) {
        return kProbeFailedRange;
    }
    ChannelValueRecord& ch = device.channelSettings[static_cast<size_t>(channel)];
    // The probe adjustment uses the channel's own probe kind, taken before the capture swaps
    // in the 1:1 probe.
    const int kind = ProbeKindOf(device, channel);
    int x = kProbeFailedRange;
    bool measured = false;
    {
        // The inner scope puts the temporary settings back before the result is stored. If the
        // capture or the read fails, x keeps its failure code.
        ProbeCaptureState restore(device, channel, true);
        ch.timeBaseIndex = kProbeTimeBase;
        device.timeBaseIndex = kProbeTimeBase;
        ch.rangeCode = kProbeRange;
        ch.probeIndex = kProbeOneToOne;
        device.normalMode = true;
        if (RunProbeCapture(device)) {
            PrepareProbeRead(channel, device, false);
            std::vector<uint8_t> bytes;
            if (ReadProbeData(device, channel, bytes) == ProbeRead::Ok) {
                const std::vector<float> values = Convert(device, channel, kProbeRange, bytes);
                // The first 1024 samples stay out of the peak. A shorter read leaves an empty
                // stretch, not a negative length.
                const int skip = std::min<int>(1024, static_cast<int>(values.size()));
                const float peak = PeakMagnitude(values.data() + skip, static_cast<int>(values.size()) - skip);
                x = PeakToRangeCode(0, kProbeRange, peak / kAutoRangeFill);
                measured = true;
            }
        }
    }
    // The translated code also replaces the kProbeRange left in ch.rangeCode, which the restore
    // does not touch.
    const int code = AdjustProbeCode(kind, x);
    ch.rangeCode = code;
    if (measured) {
        // The automatic range's calibration rows (set 1) take those of the chosen range.
        const int set = CalibrationSetForDeviceCode(x);
        CalibrationRowAt(RangeCalibrationTableA[1], channel).value =
            CalibrationRowAt(RangeCalibrationTableA[static_cast<size_t>(set)], channel).value;
        CalibrationRowAt(RangeCalibrationTableB[1], channel).value =
            CalibrationRowAt(RangeCalibrationTableB[static_cast<size_t>(set)], channel).value;
    }
    return code;
}

int AutoRangeFromPeak(CScopeDevice& device, int probeIndex, int channel, AutoRangeHold& hold)
{
    const auto c = static_cast<size_t>(channel & 3);
    double peak = device.peaks[c];
    int kind = probeIndex;
    if (probeIndex >= kFirstUserProbeIndex) {
        const UserProbeEntry* entry = device.Store().FindUserProbe(probeIndex);
        if (!entry || entry->gradient == 0.0f) {
            return 17;
        }
        kind = entry->baseKind;
        // Undoes the user probe's offset and gradient and applies the base kind's factor, so that
        // the kind's thresholds apply. With offset 1 and gradient 2, a peak of 9 gives 4 times the
        // factor.
        peak = ProbeFactor(kind) * (peak - entry->offset) / entry->gradient;
    }
    // Kinds 3 to 11 are the ones with a row. A peak that is not finite gives 17 here, before
    // NextAutoRange could keep the current range.
    if (kind < 3 || kind > 11 || !std::isfinite(peak)) {
        return 17;
    }
    return NextAutoRange(kind - 3, device.channelSettings[c].rangeCode, peak, device.clipped[c], hold);
}

// The result is the entry in device.periods, not the return value. If the capture or both reads
// fail, that entry keeps its earlier content.
int MeasureChannelPeriod(CScopeDevice& device, int channel)
{
    if (channel < 0 || channel >= kChannelCount) {
        return 18;
    }
    ChannelValueRecord& ch = device.channelSettings[static_cast<size_t>(channel)];
    const double rate = SelectTimeBaseRow(kProbeTimeBase, device.paired).baseRate;
    ProbeCaptureState restore(device, channel, false);
    ch.timeBaseIndex = kProbeTimeBase;
    device.timeBaseIndex = kProbeTimeBase;
    device.normalMode = true; // the probe capture is a normal-mode capture, also from the slow mode
    if (!RunProbeCapture(device)) {
        return 18;
    }
    PrepareProbeRead(channel, device, true);
    // Both attempts read the same capture: first the short length, then 100 blocks if that gave no
    // period.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            PrepareProbeRead(channel, device, false);
        }
        std::vector<uint8_t> bytes;
        if (ReadProbeData(device, channel, bytes) != ProbeRead::Ok) {
            continue;
        }
        const std::vector<float> values = Convert(device, channel, ch.rangeCode, bytes);
        const float q = FindPeriod(values.data(), static_cast<int>(values.size()));
        if (q > 0.0001f) {
            // q counts samples: 500 of them at 1,000,000 samples per second are 0.0005 s.
            device.periods[channel] = static_cast<float>(q / rate);
            break;
        }
        // Stores 0 for "no period", which makes ChooseTimeBase reject every index while this
        // channel is on.
        device.periods[channel] = q;
    }
    return 18;
}

float FindPeriod(const float* values, int count)
{
    if (!values || count <= 0) {
        return 0.0f;
    }
    const auto [loIt, hiIt] = std::minmax_element(values, values + count);
    const float lo = *loIt, hi = *hiIt;
    const float mid = (lo + hi) / 2.0f;
    const float span = hi - lo;
    // For a signal from -1 to 1 the levels are -0.1, 0.1 and 0.8. The gap between low and high
    // keeps small noise around the middle from counting as extra edges. A flat signal has no
    // sample below low and so gives 0.
    const float low = mid - span / 20.0f;
    const float high = mid + span / 20.0f;
    const float upper = mid + span * 8.0f / 20.0f;
    std::vector<int> rise, upperList;
    bool belowForRise = false, belowForUpper = false, above = false;
    for (int i = 0; i < count && (rise.size() < 2 || upperList.size() < 2); ++i) {
        const float v = values[i];
        if (v < low) {
            // A dip below low arms both searches and each crossing disarms its own, so one rise
            // adds at most one entry to each list.
            belowForRise = belowForUpper = true;
        }
        if (v > high) {
            above = true;
        }
        if (v > high && belowForRise) {
            rise.push_back(i);
            belowForRise = false;
        }
        if (v > upper && belowForUpper) {
            upperList.push_back(i);
            belowForUpper = false;
        }
        if (v < low && above && !rise.empty()) {
            above = false; // the falling crossings do not enter the result
        }
    }
    if (rise.size() < 2 || upperList.size() < 2) {
        return 0.0f;
    }
    const int p = rise[1] - rise[0];
    // Both levels must agree on the period: with p = 100 a difference of 4 samples passes and 5
    // does not. A smaller bump between two peaks can cross high but not upper; the distances then
    // differ and the result is 0.
    if (std::abs(p - (upperList[1] - upperList[0])) < std::max(2, p / 20)) {
        return p < 1 ? 0.0f : static_cast<float>(p);
    }
    return 0.0f;
}

// Without any measured channel that is on, index 0 fits at once.
int ChooseTimeBase(const CScopeDevice& device)
{
    for (int n = 0; n < kTimeBaseCount; ++n) {
        const TimeBaseRecord row = SelectTimeBaseRow(n, device.paired);
        const double a = row.effectiveRate, b = row.effectivePoints;
        bool fits = true;
        for (int c = 0; c < kChannelCount && fits; ++c) {
            if (!device.ChannelOn(c)) {
                continue;
            }
            const auto it = device.periods.find(c);
            if (it == device.periods.end()) {
                continue;
            }
            const double x = it->second;
            // b / a is the record's length in seconds: 2000 points at 1,000,000 per second last 2
            // ms, so a period of 0.5 ms fits four times and passes, while 0.8 ms gives 2.5 and
            // fails.
            fits = x != 0.0 && a > 0.0 && b / a / x >= 3.0;
        }
        if (fits) {
            return n;
        }
    }
    return kProbeTimeBase;
}

} // namespace Tessaryn
