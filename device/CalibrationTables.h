#pragma once
// The two calibration tables of the input ranges: 26 row sets by device range code, one row
// {device address, value} per channel. Built with defaults at program start and filled from
// the instrument by ReadCalibration during the device start-up. Table B's value is the
// divisor of the sample conversion and the gain of the trigger codes; table A's value travels
// beside it with every frame.
#include <array>
#include <cstdint>

namespace Tessaryn {

class CScopeDevice;

struct CalibrationRow {
    int32_t address = 0;
    float value = 0.0f;
};

inline constexpr int kCalibrationSetCount = 26;
using CalibrationRowSet = std::array<CalibrationRow, 4>;
using CalibrationTable = std::array<CalibrationRowSet, kCalibrationSetCount>;

extern CalibrationTable RangeCalibrationTableA;
extern CalibrationTable RangeCalibrationTableB;

// Restores both tables to their defaults (done once at program start).
void InitRangeCalibrationTables();
CalibrationRowSet MakeCalibrationRowSet(bool tableB, int set);

// The row of a channel (0-3) in a row set.
CalibrationRow& CalibrationRowAt(CalibrationRowSet& set, int channel);

// The row set that holds a device range code's calibration. The instrument stores no
// calibration for codes 14 and 18: their relay settings are those of codes 15 and 17, so
// they use those sets. Codes outside 0-25 are held to the nearest set.
int CalibrationSetForDeviceCode(int deviceCode);
// Table B / table A value of a device range code and channel, through the set above.
float CalibrationDivisor(int deviceCode, int channel);
float CalibrationOffset(int deviceCode, int channel);

// Fills sets 8-13, 15-17, 19 and 20 of both tables from the instrument. Each row is accepted
// only when the read-back has completed (status byte 237 is 1) and its address echo matches;
// a row is asked again at most kCalibrationRowAttempts times. False on a failed transfer,
// a row that never matches, an abort or a device that does not answer in time; the rows read
// so far keep their new values.
inline constexpr int kCalibrationRowAttempts = 8;
bool ReadCalibration(CScopeDevice& device);

// The value of read-back status bytes 232-235 (most significant first: 233, 232, 235, 234)
// divided by 100000.
float CalibrationValueFromStatus(const uint8_t* status);

} // namespace Tessaryn
