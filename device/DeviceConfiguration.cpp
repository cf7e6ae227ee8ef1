/*
 * Turns the settings held in a CScopeDevice into register writes that prepare it for a capture.
 * The copy and select functions first store channels, trigger, paired flag and time base in the
 * device object, and ConfigureAcquisition then derives record size, read size and clock from them
 * and sends the registers step by step. The Compute functions and the code converters only
 * calculate values, while the Write functions and ConfigureTrigger pack these into command frames
 * and send them. Much passes through shared device fields such as timeBaseRecord, oversampling and
 * blocksPerRead, so the order of calls matters. InitDevice is the separate start-up sequence,
 * which ends at the first failed power, calibration, relay or mask step.
 */
#include "device/DeviceConfiguration.h"

#include <glog/logging.h>

#include <chrono>
#include <thread>

#include "core/NumericConversions.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "device/CalibrationTables.h"
#include "device/DeviceRangeCode.h"
#include "device/ScopeDevice.h"

namespace Tessaryn {

using namespace Tessaryn::Device;

// Indexed by the device range code, 0 to 20. ComputeRelayWords uses row 0 for a channel that is
// off, so that row must stay even though no enabled range needs it.
const std::array<RelayCode, 21> RelayCodeTable = {{
    {1, 1},                                                      // 0
    {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, // 1-7
    {0, 14}, {0, 15}, {0, 7}, {0, 3}, {0, 0}, {0, 1},            // 8-13
    {1, 15}, {1, 15}, {1, 7}, {1, 4}, {1, 4}, {1, 0}, {1, 1},    // 14-20
}};

namespace {

// Settings for one FFT size, with one row for paired channels and one for unpaired ones.
struct FrequencyModeEntry {
    int32_t points;
    FrequencyModeRow single;
    FrequencyModeRow paired;
};

// Each row offers at least twice its FFT points, so the cap in SelectTimeBaseRecord always ends at
// exactly twice: 256 points, paired, offers 1000 samples and keeps 512.
constexpr FrequencyModeEntry kFrequencyMode[] = {
    {128, {2, 32, 400}, {4, 32, 400}},
    {256, {3, 32, 800}, {5, 32, 1000}},
    {512, {4, 32, 1600}, {6, 32, 2000}},
    {1024, {5, 32, 4000}, {7, 32, 4000}},
    {2048, {6, 32, 5000}, {8, 32, 10000}},
    {4096, {7, 32, 10000}, {8, 32, 10000}},
    {8192, {8, 32, 20000}, {9, 32, 20000}},
    {16384, {8, 32, 40000}, {10, 32, 40000}},
    {32768, {9, 32, 80000}, {11, 32, 80000}},
    {65536, {10, 16, 160000}, {12, 16, 160000}},
    {131072, {11, 8, 400000}, {13, 8, 320000}},
    {262144, {12, 4, 600000}, {12, 4, 640000}},
    {524288, {13, 2, 1200000}, {15, 2, 1200000}},
    {1048576, {14, 1, 2097152}, {16, 1, 2097152}},
};

// Guards the table lookups against stored settings that are out of range: such a value is logged
// and replaced instead of failing the configuration.
int ValidIndex(int value, int count, const char* what)
{
    if (value >= 0 && value < count) {
        return value;
    }
    const int clamped = ClampIndex(value, count);
    LOG(WARNING) << what << " " << value << " is out of range; using " << clamped;
    return clamped;
}

// Collects register writes so that they go out in one transfer. Add only appends to the buffer;
// nothing reaches the device until Send. An empty batch counts as sent, and Send does not empty
// the buffer, so use a new batch for each group.
class Batch {
public:
    void Add(uint16_t reg, uint32_t value) { BuildCommandFrame(reg, value, m_buffer, m_length); }
    bool Send(CScopeDevice& device)
    {
        return m_length == 0 || SendBatch(device, m_buffer, m_length);
    }

private:
    uint8_t m_buffer[kCommandBufferBytes] = {};
    int m_length = 0;
};

bool IsSlow(const CScopeDevice& device) { return !device.normalMode; }

// Brings two levels to one unit before they are compared. Each unit other than LEVEL_UNIT_VOLT is
// taken as millivolts.
float LevelMillivolts(float level, int unit) { return unit == LEVEL_UNIT_VOLT ? level * 1000.0f : level; }

} // namespace

// Finds only exact sizes. On a miss the row is left untouched and the caller keeps the time base,
// block factor and point count it already had.
bool FrequencyModeRecord(int fftPoints, bool paired, FrequencyModeRow& row)
{
    for (const auto& e : kFrequencyMode) {
        if (e.points == fftPoints) {
            row = paired ? e.paired : e.single;
            return true;
        }
    }
    return false;
}

void CopyChannelSettings(CScopeDevice& device, const ChannelSettings& channels)
{
    device.channelSettings = channels;
}

// Keeps the lower window level first, compared in millivolts, and moves each unit with its level.
// Levels of 2 V and 500 mV compare as 2000 and 500 and are swapped. Only the device's copy
// changes; ConfigureTrigger relies on this order when it writes levels A and B.
void CopyTriggerSettings(CScopeDevice& device, const TriggerRecord& trigger)
{
    device.triggerSettings = trigger;
    TriggerRecord& t = device.triggerSettings;
    if (LevelMillivolts(t.windowLevel2, t.endLevelUnit) < LevelMillivolts(t.windowLevel1, t.levelUnit)) {
        std::swap(t.windowLevel1, t.windowLevel2);
        std::swap(t.levelUnit, t.endLevelUnit);
    }
}

// Channels 0 and 1 form one pair, 2 and 3 the other, and one full pair is enough; channels 0 and 2
// together are not paired. The flag chooses the 20 MHz or 80 MHz clock, the table rows and the
// trigger offset, so it must be current before the time base is selected.
void UpdatePairedFlag(CScopeDevice& device)
{
    device.paired = (device.ChannelOn(0) && device.ChannelOn(1)) || (device.ChannelOn(2) && device.ChannelOn(3));
}

// In frequency mode index 16 is a starting value, which SelectTimeBaseRecord replaces when it
// finds a row for the FFT size; a probe capture keeps it. In the remaining modes channel 0 sets
// the time base for the whole device, even when that channel is off.
void SelectTimeBaseIndex(CScopeDevice& device)
{
    if (device.displayMode == MODE_FREQUENCY) {
        device.timeBaseIndex = 16;
        for (int c = 0; c < kChannelCount; ++c) {
            if (device.ChannelOn(c)) {
                device.channelSettings[static_cast<size_t>(c)].timeBaseIndex = 16;
            }
        }
    } else if (device.displayMode == MODE_DIGITAL) {
        device.timeBaseIndex = kFirstSlowTimeBase;
    } else {
        device.timeBaseIndex = ValidIndex(device.channelSettings[0].timeBaseIndex, kTimeBaseCount, "time-base index");
    }
}

// Fills the record anew from the tables, then sets the blocks to capture and the oversampling. A
// probe capture takes the plain time-base row whatever the display mode, without fitting the
// record length, doubling the read or oversampling.
void SelectTimeBaseRecord(CScopeDevice& device, bool probeCapture)
{
    TimeBaseRecord& rec = device.timeBaseRecord;
    int32_t captured = -1; // samples the capture must hold, when not the point count
    if (device.displayMode == MODE_FREQUENCY && !probeCapture) {
        rec = TimeBaseTableFixed[static_cast<size_t>(ValidIndex(device.fftSettings.rangeIndex, kFftRangeCount, "FFT span index"))];
        FrequencyModeRow row{};
        if (FrequencyModeRecord(device.fftSettings.points, device.paired, row)) {
            device.timeBaseIndex = row.timeBaseIndex;
            rec.blockFactor = row.blockFactor;
            // The transform takes twice the FFT points: the frame holds those, so that a
            // small span waits for no samples beyond them.
            rec.effectivePoints = std::min<int32_t>(row.points, 2 * device.fftSettings.points);
        }
        rec.slowFlag = 0;
    } else if (device.displayMode == MODE_DIGITAL && !probeCapture) {
        static constexpr int32_t kLogicRates[] = {5000000, 2000000, 1000000, 500000, 200000, 100000};
        const int index = device.digitalOptions.sampleRateIndex;
        // An index outside the six rates leaves the record's rate as it was.
        if (index >= 0 && index < 6) {
            rec.effectiveRate = kLogicRates[index];
        }
        rec.effectivePoints = device.digitalOptions.sampleLimit;
        rec.slowFlag = 0;
    } else {
        device.timeBaseIndex = ValidIndex(device.timeBaseIndex, kTimeBaseCount, "time-base index");
        rec = SelectTimeBaseRow(device.timeBaseIndex, device.paired);
        if (!probeCapture) {
            FitTimeBaseToRecordLength(device.timeBaseIndex, RecordLengthToSamples(device.recordLength), rec);
            // Taken before the doubling below, so the capture is sized for the shown record while
            // the read covers twice as much.
            captured = std::max<int32_t>(rec.effectivePoints, 0);
            if (device.timeBaseIndex < kFirstSlowTimeBase) {
                // The read takes twice the record: the low-pass runs backwards from its end,
                // so the shown half starts with the filter settled. The capture itself is
                // the shown record; the rest of the read is what follows it.
                rec.effectivePoints *= 2;
            }
        }
    }
    // The capture holds the samples a frame uses, in 2048-byte blocks of 1024 samples: a
    // longer one makes every frame wait for samples nobody looks at. A short record at a low
    // rate would still wait for a whole block: the device then samples faster and every
    // k-th sample is kept.
    if (captured < 0) {
        // Frequency, digital and probe captures need no more than their point count; negative
        // counts become 0.
        captured = std::max<int32_t>(rec.effectivePoints, 0);
    }
    const bool oversample = !probeCapture && device.timeBaseIndex < kFirstSlowTimeBase &&
                            device.displayMode != MODE_DIGITAL;
    // Without oversampling the count is just rounded up to whole blocks: 1500 samples take 2
    // blocks.
    const CapturePlan plan = oversample ? PlanCapture(captured, rec.effectiveRate, device.paired)
                                        : CapturePlan{captured / 1024 + (captured % 1024 != 0 ? 1 : 0), 1};
    rec.recordBlocks = plan.blocks;
    device.oversampling = plan.oversampling;
}

// Looks for the block count and oversampling factor whose capture lasts the shortest time while
// still covering all samples. For 500 samples at 1 MHz, unpaired, one block lasts 2.048 times the
// wanted span; factor 2 brings that to 1.024, and since no larger count beats it the result is 1
// block, factor 2. Without a positive sample count and rate, the factor stays 1.
CapturePlan PlanCapture(int32_t samples, int32_t rate, bool paired)
{
    const int32_t least = samples / 1024 + (samples % 1024 != 0 ? 1 : 0);
    CapturePlan best{std::max(least, 0), 1};
    if (samples <= 0 || rate <= 0) {
        return best;
    }
    const int64_t clock = paired ? 20000000 : 80000000;
    double bestSpan = static_cast<double>(least) * 1024.0 / samples; // in the samples' own time
    // More blocks allow a larger factor, which may fit more closely, so up to eight beyond the
    // least are tried.
    for (int32_t blocks = least; blocks <= least + 8; ++blocks) {
        // The starting value is the largest factor at which the blocks still hold all samples.
        // Counting down, the first factor that passes gives the shortest span for this block
        // count, hence the break.
        for (int64_t k = int64_t{blocks} * 1024 / samples; k > 1; --k) {
            if (rate * k > clock || clock % (rate * k) != 0) {
                continue; // only a rate the clock divides exactly keeps the samples evenly spaced
            }
            const double span = static_cast<double>(blocks) * 1024.0 / static_cast<double>(k * samples);
            // Strictly less, so that on a tie the smaller block count found earlier wins.
            if (span < bestSpan) {
                best = {blocks, static_cast<int32_t>(k)};
                bestSpan = span;
            }
            break;
        }
    }
    return best;
}

// Word 1 holds three groups of four bits, one bit per channel: coupling 0 in bits 0 to 3,
// attenuator in 4 to 7, enabled without attenuator in 8 to 11. Word 2 holds a four-bit gain per
// channel. Channel 1 on at range code 10 uses row {0, 7}, which sets bit 9 of word 1 and puts 0x70
// in word 2.
void ComputeRelayWords(const CScopeDevice& device, uint16_t& word1, uint16_t& word2)
{
    unsigned w1 = 0, w2 = 0;
    for (int i = 0; i < kChannelCount; ++i) {
        const ChannelValueRecord& ch = device.channelSettings[static_cast<size_t>(i)];
        const bool on = device.ChannelOn(i);
        const RelayCode& row = RelayCodeTable[static_cast<size_t>(on ? ChannelDeviceRange(device, i) : 0)];
        if (ch.coupling == 0) w1 |= 1u << i;
        if (row.attenuator) w1 |= 1u << (4 + i);
        if (on && !row.attenuator) w1 |= 1u << (8 + i);
        w2 |= static_cast<unsigned>(row.gain & 0xF) << (4 * i);
    }
    word1 = static_cast<uint16_t>(w1);
    word2 = static_cast<uint16_t>(w2);
}

bool WriteRelayWords(CScopeDevice& device, uint16_t word1, uint16_t word2)
{
    Batch b;
    b.Add(REG_RELAY_1, word1);
    b.Add(REG_RELAY_2, word2);
    return b.Send(device);
}

// Bit i stands for channel i, so channels 0 and 2 give 5.
uint16_t ComputeChannelMask(const CScopeDevice& device)
{
    uint16_t mask = 0;
    for (int i = 0; i < kChannelCount; ++i) {
        if (device.ChannelOn(i)) mask |= static_cast<uint16_t>(1u << i);
    }
    return mask;
}

bool WriteChannelMask(CScopeDevice& device, uint16_t mask)
{
    return SendFrame(device, REG_CHANNEL_MASK, mask);
}

// Codes are handed out in channel order to enabled channels only, without gaps: with channels 1
// and 3 on, channel 1 gets the first code and channel 3 the second. The codes must be set
// beforehand, as ConfigureAcquisition does. With no channel on, nothing is sent and the result is
// true.
bool WriteChannelSlots(CScopeDevice& device)
{
    Batch b;
    int next = 0;
    for (int i = 0; i < kChannelCount; ++i) {
        if (device.ChannelOn(i)) {
            b.Add(ChannelSlotRegister(i), static_cast<uint32_t>(device.channelSlotCodes[static_cast<size_t>(next++)]));
        }
    }
    return b.Send(device);
}

// Converts the trigger's place on the screen into a byte position, two bytes per sample plus a
// fixed offset. For 500 ms at 1000 samples per second, n is 500 and the position 1008, or 1002
// when paired. A rate that is not positive leaves n at 0.
bool WriteTriggerPosition(CScopeDevice& device)
{
    const TimeBaseRecord& rec = device.timeBaseRecord;
    const float t = TimePerScreenMs(device.timeBaseIndex) * device.triggerSettings.position;
    int64_t n = 0;
    if (const int64_t rate = DeviceSampleRate(device); rate > 0) {
        const float period = 1000.0f / static_cast<float>(rate);
        n = TruncateSaturate<int64_t>(t / period);
    }
    int64_t position = device.paired ? 2 * n + 2 : 2 * n + 8;
    const int64_t limit = static_cast<int64_t>(std::max(rec.recordBlocks, 0)) * kSampleBlockBytes;
    // The position may not pass the end of the record, so recordBlocks must already be set.
    position = std::clamp<int64_t>(position, 0, limit);
    Batch b;
    b.Add(REG_TRIGGER_POSITION_LOW, static_cast<uint32_t>(position & 0xFFFF));
    b.Add(REG_TRIGGER_POSITION_HIGH, static_cast<uint32_t>((position >> 16) & 0x7FF));
    return b.Send(device);
}

// Slow captures take their size from blocksPerRead, which ConfigureAcquisition must have computed
// first.
bool WriteRecordBlocks(CScopeDevice& device)
{
    const int32_t blocks = IsSlow(device) ? device.blocksPerRead * 8 : device.timeBaseRecord.recordBlocks;
    return SendFrame(device, REG_RECORD_BLOCKS, static_cast<uint32_t>(blocks));
}

// Rounds to the nearest whole divider: 80 MHz over 3 MHz is 26.67, cut to 26 and then raised to
// 27. A rate that is not positive is logged and treated as 1, which avoids a division by zero.
uint32_t ClockDivider(bool paired, int32_t rate)
{
    const int64_t clock = paired ? 20000000 : 80000000;
    if (rate <= 0) {
        LOG(WARNING) << "effective sample rate " << rate << " is not positive";
        rate = 1;
    }
    uint32_t divider = static_cast<uint32_t>(clock / rate);
    const float frac = static_cast<float>(clock) / static_cast<float>(rate) - static_cast<float>(divider);
    if (frac >= 0.5f || frac <= -0.000001f) {
        ++divider;
    }
    return divider;
}

bool WriteClockDivider(CScopeDevice& device)
{
    // The rate is capped before narrowing, so a large 64-bit value cannot wrap to a negative one.
    const uint32_t divider = ClockDivider(
        device.paired, static_cast<int32_t>(std::min<int64_t>(DeviceSampleRate(device), INT32_MAX)));
    Batch b;
    b.Add(REG_CLOCK_DIVIDER_LOW, divider & 0xFFFF);
    b.Add(REG_CLOCK_DIVIDER_HIGH, divider >> 16);
    return b.Send(device);
}

bool WriteTestMode(CScopeDevice& device)
{
    return SendFrame(device, REG_TEST_MODE, device.testMode ? 117 : 0);
}

bool WriteStartupRegisters(CScopeDevice& device)
{
    Batch b;
    b.Add(REG_STARTUP_A, 160);
    b.Add(REG_STARTUP_B, 160);
    return b.Send(device);
}

// Factors are relative to unit 1, and an unknown unit counts as unit 1.
double UnitFactor(int unit)
{
    switch (unit) {
    case 0: return 1000.0;
    case 1: return 1.0;
    case 2: return 0.001;
    case 3: return 0.000001;
    default: return 1.0;
    }
}

// One of unit 1 is 80000 ticks, so a time of 5 gives 400000. Fractions of a tick are dropped.
int64_t TriggerTicks(float time, int unit)
{
    return TruncateSaturate<int64_t>(static_cast<double>(time) * UnitFactor(unit) * 80000.0);
}

// Removes the probe's offset, scales by its factor and keeps the low 12 bits, so negative levels
// wrap. With calibration 1, factor 1 and no offset, 100 mV gives 204 and -100 mV gives 3892.
int LevelToDacCode(float cal, int unit, float level, float factor, float offset)
{
    const double volts = unit == LEVEL_UNIT_VOLT ? level : level / 1000.0;
    const double denominator = static_cast<double>(factor) * 0.000488;
    if (denominator == 0.0) {
        return 0; // a probe factor of 0 gives code 0
    }
    return TruncateSaturate<int>((volts - offset) * cal / denominator) & 0xFFF;
}

// Uses the same step size as LevelToDacCode but knows no probe and does not mask: the result may
// be negative or wider than 12 bits, and callers that need 12 bits cut it themselves.
int VoltsToDacCode(float cal, double volts)
{
    return TruncateSaturate<int>(volts * 1000.0 * cal / static_cast<double>(0.488f));
}

// Range codes without a case of their own, such as 12, count as 1 before the probe factor is
// divided out.
float HardwareRangeValue(int probe, int hw)
{
    float c = 1.0f;
    switch (hw) {
    case 8: c = 0.05f; break;
    case 9: c = 0.1f; break;
    case 10: c = 0.2f; break;
    case 11: c = 0.5f; break;
    case 13: c = 2.0f; break;
    case 15: c = 5.0f; break;
    case 16: c = 10.0f; break;
    case 17: c = 20.0f; break;
    case 19: c = 50.0f; break;
    case 20: c = 100.0f; break;
    default: break;
    }
    return c / ProbeFactor(probe);
}

// Maps trigger kind k, direction d and time condition t to the low byte of the source register. A
// time condition outside 0 to 3 counts as 0. Kind 4, direction 0, condition 2 gives 6; kind 2 with
// the same direction gives 1, as time plays no part there.
int TriggerModeCode(int k, int d, int t)
{
    const bool timed = t >= 0 && t <= 3;
    auto T = [&](int x) { return timed ? t : x; };
    switch (d) {
    case 0: case 4: case 9: return (k == 4 || k == 5) ? T(0) + 4 : 1;
    case 1: case 3: case 8: return (k == 4 || k == 5) ? T(0) : 0;
    case 2: case 5: return 2;
    case 6: return T(0);
    case 7: return k == 8 ? T(0) + 1 : T(0) + 4;
    default: return 1;
    }
}

namespace {

bool LogicChannelTakesPart(const TriggerRecord& t)
{
    for (const auto& l : t.logic) {
        if (l.enabled) return true;
    }
    return false;
}

// Also hands back the range code through hw, since callers need it for the hysteresis span.
float ChannelCalibration(const CScopeDevice& device, int channel, int& hw)
{
    hw = ChannelDeviceRange(device, channel);
    return CalibrationDivisor(hw, channel);
}

} // namespace

// Chooses between free running, a logic pattern and a trigger on one source, and sends each as a
// single batch. It may reorder the two times in the device's own trigger settings.
bool ConfigureTrigger(CScopeDevice& device, bool probeCapture)
{
    TriggerRecord& t = device.triggerSettings;
    const int kind = t.EffectiveKind();
    // Each of these cases has no trigger to wait for, including a logic trigger in which no
    // channel takes part.
    const bool free = t.sweepMode == SWEEP_OFF || (device.displayMode == MODE_SCOPE && IsSlow(device)) ||
                      device.displayMode == MODE_FREQUENCY || device.displayMode == MODE_DIGITAL ||
                      (kind == TRIG_LOGIC && !LogicChannelTakesPart(t)) || probeCapture;
    Batch b;
    if (free) {
        b.Add(REG_RUN_MODE, IsSlow(device) ? 1 : 0);
        b.Add(REG_TRIGGER_MODE, TRIGGER_MODE_FREE);
        return b.Send(device);
    }
    b.Add(REG_RUN_MODE, 1);
    b.Add(REG_TRIGGER_MODE, TRIGGER_MODE_TRIGGERED);
    if (kind == TRIG_LOGIC) {
        unsigned mask = 0, condition = 0;
        for (int i = 0; i < kChannelCount; ++i) {
            const LogicChannelSetting& l = t.logic[static_cast<size_t>(i)];
            if (!l.enabled) continue;
            int hw = 0;
            const float cal = ChannelCalibration(device, i, hw);
            const int probe = device.channelSettings[static_cast<size_t>(i)].probeIndex;
            const double span = 2.0 * HardwareRangeValue(probe, hw);
            mask |= 1u << (8 + i);
            int nibble = 0;
            if (l.mode == 0) {
                nibble = (l.levelCondition >= 0 && l.levelCondition <= 2) ? l.levelCondition : l.levelCondition - 7;
                b.Add(PatternLevel1Register(i), VoltsToDacCode(cal, l.levelThreshold / 1000.0) & 0xFFF);
                b.Add(PatternHysteresisRegister(i), static_cast<uint32_t>(VoltsToDacCode(cal, span * l.levelHysteresis)));
            } else {
                // Window conditions 0 to 2 become 3 to 5, and 3 to 5 become 8 to 10.
                nibble = l.windowCondition + ((l.windowCondition >= 3 && l.windowCondition <= 5) ? 5 : 3);
                b.Add(PatternLevel1Register(i), VoltsToDacCode(cal, l.windowThreshold1 / 1000.0) & 0xFFF);
                b.Add(PatternLevel2Register(i), VoltsToDacCode(cal, l.windowThreshold2 / 1000.0) & 0xFFF);
                b.Add(PatternHysteresisRegister(i), static_cast<uint32_t>(VoltsToDacCode(cal, span * l.windowHysteresis)));
            }
            // Each channel owns four bits, so the nibble is masked to keep it from spilling into
            // its neighbours.
            condition |= (static_cast<unsigned>(nibble) & 0xFu) << (4 * i);
        }
        b.Add(REG_TRIGGER_PATTERN_MASK, mask);
        b.Add(REG_TRIGGER_CONDITION, condition);
        return b.Send(device);
    }

    const int source = ValidIndex(t.source, kChannelCount, "trigger source");
    const int k = ValidIndex(kind, TRIG_LOGIC, "trigger kind");
    // The kind sits in bits 12 to 15, the source in bits 8 to 11 and the mode in the low byte:
    // kind 4, source 1, mode 6 gives 0x4106.
    b.Add(REG_TRIGGER_SOURCE, static_cast<uint32_t>((k * 16 + source) * 256 + TriggerModeCode(k, t.direction, t.timeCondition)));
    int hw = 0;
    const float cal = ChannelCalibration(device, source, hw);
    const int probe = device.channelSettings[static_cast<size_t>(source)].probeIndex;
    // A user probe that the store does not know leaves the factor at 0, for which LevelToDacCode
    // returns code 0.
    float factor = 0.0f, offset = 0.0f;
    if (probe < kFirstUserProbeIndex) {
        factor = ProbeFactor(probe);
    } else if (const UserProbeEntry* entry = device.Store().FindUserProbe(probe)) {
        factor = entry->gradient;
        offset = entry->offset;
    }
    // These kinds compare against two levels; the others use the single trigger level.
    if (k == 2 || k == 5 || k == 7 || k == 8) {
        b.Add(REG_TRIGGER_LEVEL_A, static_cast<uint32_t>(LevelToDacCode(cal, t.levelUnit, t.windowLevel1, factor, offset)));
        b.Add(REG_TRIGGER_LEVEL_B, static_cast<uint32_t>(LevelToDacCode(cal, t.endLevelUnit, t.windowLevel2, factor, offset)));
    } else {
        b.Add(REG_TRIGGER_LEVEL_A, static_cast<uint32_t>(LevelToDacCode(cal, t.levelUnit, t.level, factor, offset)));
    }
    if (k >= 3) {
        const bool both = t.timeCondition == 2 || t.timeCondition == 3;
        // Conditions with two limits need the shorter time first. The units are converted before
        // comparing: 5 of unit 1 against 20 of unit 2 is 5 against 0.02, so both times and units
        // are swapped.
        if (both && t.time2 * UnitFactor(t.time2Unit) < t.time1 * UnitFactor(t.time1Unit)) {
            std::swap(t.time1, t.time2);
            std::swap(t.time1Unit, t.time2Unit);
        }
        const auto ticks1 = static_cast<uint64_t>(TriggerTicks(t.time1, t.time1Unit));
        b.Add(REG_TRIGGER_TIME1_LOW, static_cast<uint32_t>(ticks1 & 0xFFFF));
        b.Add(REG_TRIGGER_TIME1_HIGH, static_cast<uint32_t>((ticks1 >> 16) & 0xFFFF));
        if (both && k <= 5) {
            const auto ticks2 = static_cast<uint64_t>(TriggerTicks(t.time2, t.time2Unit));
            b.Add(REG_TRIGGER_TIME2_LOW, static_cast<uint32_t>(ticks2 & 0xFFFF));
            b.Add(REG_TRIGGER_TIME2_HIGH, static_cast<uint32_t>((ticks2 >> 16) & 0xFFFF));
        }
    }
    if (k >= 1) {
        const double span = 2.0 * RangeCodeToFullScale(hw) * t.hysteresis;
        b.Add(REG_TRIGGER_HYSTERESIS, static_cast<uint32_t>(VoltsToDacCode(cal, span) & 0xFFF));
    }
    b.Add(REG_SWEEP_MODE, t.sweepMode == SWEEP_AUTO ? 2 : 0);
    return b.Send(device);
}

// Computes everything the registers depend on before sending any of them. Returns true only when
// each step succeeded.
bool ConfigureAcquisition(CScopeDevice& device, bool probeCapture)
{
    SelectTimeBaseRecord(device, probeCapture);
    TimeBaseRecord& rec = device.timeBaseRecord;
    const int32_t points = std::max<int32_t>(rec.effectivePoints, 0);
    if (device.normalMode) {
        // The read counts raw samples, before the oversampled ones are thinned out. 4000 points at
        // factor 2 are 16000 bytes, or 7 full blocks, and the added one covers the rest. The cap
        // keeps the byte count of the read within an int32_t.
        const int64_t raw = int64_t{points} * std::max(device.oversampling, 1);
        device.blocksPerRead = static_cast<int32_t>(std::min<int64_t>(raw * 2 / kSampleBlockBytes + 1, INT32_MAX / kSampleBlockBytes));
    } else if (device.displayMode == MODE_DIGITAL) {
        device.blocksPerRead = 1000;
    } else {
        const int index = device.timeBaseIndex;
        int multiplier = 1;
        int perBlock = 10240;
        if (index == 20) multiplier = 2;
        else if (index == 21) multiplier = 4;
        else if (index >= 22 && index <= 24) multiplier = 10;
        else if (index >= 25 && index <= 27) multiplier = 20;
        else if (index >= 28) { multiplier = 40; perBlock = 20480; }
        device.blocksPerRead = points / perBlock + 1;
        // Scales the record's rate in place. This does not build up over repeated calls, because
        // SelectTimeBaseRecord reloads the record each time.
        rec.effectiveRate = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(rec.effectiveRate) * multiplier, INT32_MAX));
    }
    // A flag left from an earlier stop would end the sequence after its first failed step.
    device.abort = false;
    device.channelSlotCodes = {0, 0x4000, 0x8000, 0xC000};
    uint16_t w1 = 0, w2 = 0;
    ComputeRelayWords(device, w1, w2);
    // A failed step does not keep the later ones from being sent, unless the device has
    // vanished or did not answer at all, or an abort was asked for: then the sequence ends
    // there (each later transfer would wait out its time-outs too).
    bool ok = true;
    const auto step = [&](auto&& write) {
        if (!ok && (device.abort || !DeviceAnswering(device))) {
            return;
        }
        // The write stands first so that it still runs after an earlier failure; with the operands
        // exchanged it would be skipped.
        ok = write() && ok;
    };
    step([&] { return RequestReadyAndWait(device); });
    step([&] { return WriteChannelSlots(device); });
    step([&] { return WriteChannelMask(device, ComputeChannelMask(device)); });
    step([&] { return WriteRelayWords(device, w1, w2); });
    step([&] { return WriteTriggerPosition(device); });
    step([&] { return WriteRecordBlocks(device); });
    step([&] { return WriteClockDivider(device); });
    step([&] { return ConfigureTrigger(device, probeCapture); });
    step([&] { return WriteTestMode(device); });
    // A slow capture is marked for arming only after a complete configuration.
    if (ok && IsSlow(device)) {
        device.armPending = true;
    }
    return ok;
}

bool InitDevice(CScopeDevice& device)
{
    // A stop of an earlier run leaves the abort flag set; the read-back must not see it.
    device.abort = false;
    // Adds one bit at a time and keeps the earlier ones set, with a pause after each step.
    for (uint32_t v : {1u, 3u, 7u, 15u, 31u}) {
        if (!SendFrame(device, REG_POWER_SEQUENCE, v)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(device.powerStepPauseMs));
    }
    if (!ReadCalibration(device)) {
        return false;
    }
    // Starts with the attenuator bit set for all four channels, gain code 3 on each and the
    // coupling bits clear.
    if (!WriteRelayWords(device, 0x00F0, 0x3333)) {
        return false;
    }
    if (!WriteChannelMask(device, 1)) {
        return false;
    }
    WriteStartupRegisters(device);
    return true;
}

} // namespace Tessaryn
