#pragma once
// Programming the instrument before a run: the device copies of the settings, the working
// time-base record, the configuration sequence with its register writes, the trigger, and
// the start-up sequence after a connect.
#include <array>
#include <cstdint>

#include "core/ChannelValueRecord.h"
#include "core/TriggerRecord.h"

namespace Tessaryn {

class CScopeDevice;

struct RelayCode {
    uint8_t attenuator;
    uint8_t gain;
};
// By device range code 0-20.
extern const std::array<RelayCode, 21> RelayCodeTable;

struct FrequencyModeRow {
    int32_t timeBaseIndex;
    int32_t blockFactor;
    int32_t points;
};
// The frequency mode's row for an FFT point count; false for a count the table lacks.
bool FrequencyModeRecord(int fftPoints, bool paired, FrequencyModeRow& row);

// Taking the settings (called by the acquisition stage in this order).
void CopyChannelSettings(CScopeDevice& device, const ChannelSettings& channels);
void CopyTriggerSettings(CScopeDevice& device, const TriggerRecord& trigger);
void UpdatePairedFlag(CScopeDevice& device);
void SelectTimeBaseIndex(CScopeDevice& device);
void SelectTimeBaseRecord(CScopeDevice& device, bool probeCapture);

// How a normal-mode capture of `samples` samples at `rate` is taken: in whole blocks of 1024
// device samples, the device sampling `oversampling` times faster (a rate the clock divides
// exactly) and every oversampling-th sample kept, so that the record spans as little more
// than the samples' own time as it can.
struct CapturePlan {
    int32_t blocks = 0;
    int32_t oversampling = 1;
    friend bool operator==(const CapturePlan&, const CapturePlan&) = default;
};
CapturePlan PlanCapture(int32_t samples, int32_t rate, bool paired);

// Programs the device from its settings copies; true when every register batch went out.
bool ConfigureAcquisition(CScopeDevice& device, bool probeCapture);
bool ConfigureTrigger(CScopeDevice& device, bool probeCapture);
// The start-up sequence after a connect or a firmware update.
bool InitDevice(CScopeDevice& device);

// The steps of the sequence.
void ComputeRelayWords(const CScopeDevice& device, uint16_t& word1, uint16_t& word2);
bool WriteRelayWords(CScopeDevice& device, uint16_t word1, uint16_t word2);
uint16_t ComputeChannelMask(const CScopeDevice& device);
bool WriteChannelMask(CScopeDevice& device, uint16_t mask);
bool WriteChannelSlots(CScopeDevice& device);
bool WriteTriggerPosition(CScopeDevice& device);
bool WriteRecordBlocks(CScopeDevice& device);
bool WriteClockDivider(CScopeDevice& device);
bool WriteTestMode(CScopeDevice& device);
bool WriteStartupRegisters(CScopeDevice& device);

// Conversions of the trigger programming.
double UnitFactor(int timeUnit);
int64_t TriggerTicks(float time, int timeUnit);
int LevelToDacCode(float cal, int unit, float level, float factor, float offset);
int VoltsToDacCode(float cal, double volts);
float HardwareRangeValue(int probe, int deviceCode);
int TriggerModeCode(int kind, int direction, int timeCondition);
// The clock divider for an effective rate; the 80 MHz clock (20 MHz when paired).
uint32_t ClockDivider(bool paired, int32_t effectiveRate);

} // namespace Tessaryn
