/*
 * Keeps the per-range, per-channel calibration values and fills them from the instrument. Both
 * tables start with computed device addresses and default values; ReadCalibration sends each
 * address, waits for the answer and stores the value in the same row. Lookups first turn a range
 * code into a row set, then pick the channel's row. The tables are globals that AutoRangeChannel
 * also writes: it copies the chosen range's rows into set 1.
 */
#include "device/CalibrationTables.h"

#include <glog/logging.h>

#include <algorithm>

#include "device/ScopeDevice.h"

namespace Tessaryn {

using namespace Tessaryn::Device;

namespace {

// Each set takes 16 addresses, 4 per channel, and the numbering closes the gaps at 14 and 18: set
// 13 starts at 80, 15 at 96, 17 at 128 and 19 at 144. Table B lies 256 higher, so its set 15,
// channel 2 is 256 + 96 + 8 = 360.
int AddressBase(int set)
{
    if (set == 14) set = 13;
    if (set == 18) set = 17;
    if (set >= 8 && set <= 13) return 16 * (set - 8);
    if (set >= 15 && set <= 17) return 16 * (set - 9);
    return 16 * (set - 10);
}

CalibrationTable MakeTable(bool tableB)
{
    CalibrationTable table{};
    for (int s = 0; s < kCalibrationSetCount; ++s) {
        table[static_cast<size_t>(s)] = MakeCalibrationRowSet(tableB, s);
    }
    return table;
}

} // namespace

CalibrationTable RangeCalibrationTableA = MakeTable(false);
CalibrationTable RangeCalibrationTableB = MakeTable(true);

CalibrationRowSet MakeCalibrationRowSet(bool tableB, int set)
{
    CalibrationRowSet rows{};
    for (int c = 0; c < 4; ++c) {
        CalibrationRow& row = rows[static_cast<size_t>(c)];
        if (set < 8) {
            // A filler, not a marker: set 8, channel 0 of table A really has address 0.
            // ReadCalibration does not visit the sets below 8.
            row.address = 0;
            row.value = !tableB ? -1.0f : (set == 0 ? 0.85f : 0.095f);
        } else {
            row.address = (tableB ? 256 : 0) + AddressBase(set) + 4 * c;
            row.value = -1.0f;
        }
    }
    return rows;
}

// Also discards what was read from the instrument, so ReadCalibration has to run again afterwards.
void InitRangeCalibrationTables()
{
    RangeCalibrationTableA = MakeTable(false);
    RangeCalibrationTableB = MakeTable(true);
}

CalibrationRow& CalibrationRowAt(CalibrationRowSet& set, int channel)
{
    // Returns a reference into the set, so assigning through it changes the table. Channel 7 gets
    // row 3.
    return set[static_cast<size_t>(std::clamp(channel, 0, 3))];
}

int CalibrationSetForDeviceCode(int code)
{
    if (code < 0 || code >= kCalibrationSetCount) {
        const int clamped = code < 0 ? 0 : kCalibrationSetCount - 1;
        LOG(WARNING) << "calibration set " << code << " does not exist; using " << clamped;
        code = clamped;
    }
    if (code == 14) return 15;
    if (code == 18) return 17;
    return code;
}

float CalibrationDivisor(int deviceCode, int channel)
{
    return CalibrationRowAt(RangeCalibrationTableB[static_cast<size_t>(CalibrationSetForDeviceCode(deviceCode))], channel).value;
}

float CalibrationOffset(int deviceCode, int channel)
{
    return CalibrationRowAt(RangeCalibrationTableA[static_cast<size_t>(CalibrationSetForDeviceCode(deviceCode))], channel).value;
}

float CalibrationValueFromStatus(const uint8_t* status)
{
    // Two 16-bit words, high word first, each with its low byte first: the bytes 01 00 40 E2 give
    // 0x0001E240 = 123456, hence 1.23456. The signed cast keeps negative values.
    const uint32_t raw = (static_cast<uint32_t>(status[STATUS_CAL_VALUE + 1]) << 24) |
                         (static_cast<uint32_t>(status[STATUS_CAL_VALUE + 0]) << 16) |
                         (static_cast<uint32_t>(status[STATUS_CAL_VALUE + 3]) << 8) |
                         static_cast<uint32_t>(status[STATUS_CAL_VALUE + 2]);
    return static_cast<float>(static_cast<int32_t>(raw) / 100000.0);
}

bool ReadCalibration(CScopeDevice& device)
{
    uint8_t status[kStatusBlockBytes];
    PollStatus(device, status, STATUS_CAL_STATE, 1, device.statusWaitLimitMs);
    for (CalibrationTable* table : {&RangeCalibrationTableA, &RangeCalibrationTableB}) {
        for (int r = 8; r <= 20; ++r) {
            // Lookups send these two codes to sets 15 and 17.
            if (r == 14 || r == 18) {
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                CalibrationRow& row = CalibrationRowAt((*table)[static_cast<size_t>(r)], c);
                const auto address = static_cast<uint32_t>(row.address);
                bool accepted = false;
                for (int attempt = 0; attempt < kCalibrationRowAttempts && !accepted; ++attempt) {
                    if (device.abort) {
                        LOG(WARNING) << "calibration read-back aborted";
                        return false;
                    }
                    uint8_t batch[2 * kCommandFrameBytes];
                    int length = 0;
                    BuildCommandFrame(REG_CAL_ADDRESS_HIGH, address >> 16, batch, length, sizeof batch);
                    BuildCommandFrame(REG_CAL_ADDRESS_LOW, address & 0xFFFF, batch, length, sizeof batch);
                    // A failed transfer ends the whole read-back; only an answer that does not
                    // match is asked for again.
                    if (!SendBatch(device, batch, length) || !SendFrame(device, REG_CAL_READ, 1)) {
                        return false;
                    }
                    if (!PollStatus(device, status, STATUS_CAL_STATE, 1, device.statusWaitLimitMs)) {
                        LOG(WARNING) << "calibration read-back of address " << address << " failed";
                        return false;
                    }
                    // The state may still be 1 from the row before, so the echoed address has to
                    // show that the value belongs to this row. Address 360 is 0x168 and must echo
                    // 0x68 and 0x01.
                    accepted = !device.abort && status[STATUS_CAL_STATE] == 1 &&
                               status[STATUS_CAL_ADDRESS_LO] == (address & 0xFF) &&
                               status[STATUS_CAL_ADDRESS_HI] == ((address >> 8) & 0xFF);
                    if (accepted) {
                        row.value = CalibrationValueFromStatus(status);
                    }
                }
                if (!accepted) {
                    LOG(WARNING) << "calibration read-back of address " << address << " never matched";
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace Tessaryn
