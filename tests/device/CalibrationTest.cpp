/*
 * Checks how the calibration tables get their contents: first the defaults, the addresses and the
 * decoding of a single value, then the read-back from a simulated instrument and the ways it can
 * fail. The tables are shared by all tests, so what a test finds in them depends on a reset before
 * its read. The read-back walks table A and then table B, ranges ascending and four channels to a
 * range. The failure tests lean on that order: an entry still at -1 marks a row whose value never
 * arrived.
 */
#include <gtest/gtest.h>

#include "SimulatorFixture.h"

using namespace Tessaryn;
using namespace Tessaryn::Device;
using namespace Tessaryn::Testing;
using Simulator::SimulatedInstrument;
using Simulator::TransferFailure;

TEST(CalibrationTables, DefaultsAndAddresses)
{
    InitRangeCalibrationTables();
    EXPECT_FLOAT_EQ(RangeCalibrationTableB[0][2].value, 0.85f);
    EXPECT_FLOAT_EQ(RangeCalibrationTableB[5][0].value, 0.095f);
    EXPECT_FLOAT_EQ(RangeCalibrationTableA[5][0].value, -1.0f);
    // An address is 16 per range slot plus 4 per channel, and table B lies 256 above table A. Code
    // 9 is slot 1, so channel 2 is at 16 + 8 = 24. Codes 14 and 18 share the address of the code
    // before them and take no slot, which makes code 20 slot 10: 160 + 12 = 172.
    EXPECT_EQ(RangeCalibrationTableA[9][2].address, 24);
    EXPECT_EQ(RangeCalibrationTableB[9][2].address, 280);
    EXPECT_EQ(RangeCalibrationTableA[14][1].address, RangeCalibrationTableA[13][1].address);
    EXPECT_EQ(RangeCalibrationTableB[18][3].address, RangeCalibrationTableB[17][3].address);
    EXPECT_EQ(RangeCalibrationTableA[20][3].address, 172);
    EXPECT_EQ(RangeCalibrationTableA[25][3].address, 252);
    // Codes 14 and 18 take the calibration of the range with their relay setting.
    EXPECT_EQ(CalibrationSetForDeviceCode(14), 15);
    EXPECT_EQ(CalibrationSetForDeviceCode(18), 17);
    EXPECT_EQ(CalibrationSetForDeviceCode(12), 12);
    // Codes beyond the table are held at its ends, row 25 above and row 0 below.
    EXPECT_EQ(CalibrationSetForDeviceCode(40), 25);
    EXPECT_EQ(CalibrationSetForDeviceCode(-3), 0);
}

TEST(CalibrationTables, ValueBytesFromTheStatusBlock)
{
    uint8_t status[kStatusBlockBytes] = {};
    // The value is a signed 32-bit count of 1/100000, sent as two 16-bit words, high word first,
    // each with its low byte first. These bytes therefore read as 0xFF010D40 = -16708288.
    const uint8_t a[] = {0x01, 0xFF, 0x40, 0x0D};
    std::copy(std::begin(a), std::end(a), status + 232);
    EXPECT_FLOAT_EQ(CalibrationValueFromStatus(status), -167.08288f);
    const uint8_t b[] = {0x01, 0x00, 0xA0, 0x86};
    std::copy(std::begin(b), std::end(b), status + 232);
    EXPECT_FLOAT_EQ(CalibrationValueFromStatus(status), 1.0f);
}

using Calibration = SimulatorFixture;

TEST_F(Calibration, ReadBackReturnsTheInstrumentsTables)
{
    ASSERT_TRUE(ReadCalibration(*device));
    // Without codes 14 and 18 the slot number falls behind the code: slot 6 is code 15, slot 10 is
    // code 20.
    const int readSets[] = {8, 9, 10, 11, 12, 13, 15, 16, 17, 19, 20};
    for (int slot = 0; slot < SimulatedInstrument::kRangeCount; ++slot) {
        for (int c = 0; c < 4; ++c) {
            const size_t set = static_cast<size_t>(readSets[slot]);
            EXPECT_FLOAT_EQ(RangeCalibrationTableB[set][static_cast<size_t>(c)].value,
                            static_cast<float>(instrument->CalibrationWord(SimulatedInstrument::CalibrationAddress(true, slot, c)) / 100000.0));
            EXPECT_FLOAT_EQ(RangeCalibrationTableA[set][static_cast<size_t>(c)].value,
                            static_cast<float>(instrument->CalibrationWord(SimulatedInstrument::CalibrationAddress(false, slot, c)) / 100000.0));
        }
    }
    EXPECT_FLOAT_EQ(CalibrationDivisor(14, 1), RangeCalibrationTableB[15][1].value);
    EXPECT_FLOAT_EQ(CalibrationDivisor(18, 2), RangeCalibrationTableB[17][2].value);
    // Each row: address high, address low, read; table A range 8 first, table B range 20 last.
    const auto log = Frames();
    // Two tables, 11 ranges, 4 channels and 3 frames a row. Status polls do not appear in this
    // log, so the count does not depend on how often the read-back had to poll.
    ASSERT_EQ(log.size(), 2u * 11 * 4 * 3);
    EXPECT_EQ(std::vector<CommandFrame>(log.begin() + 3 * 6, log.begin() + 3 * 7),
              (std::vector<CommandFrame>{{REG_CAL_ADDRESS_HIGH, 0}, {REG_CAL_ADDRESS_LOW, 24}, {REG_CAL_READ, 1}}));
    EXPECT_EQ(log[log.size() - 2], (CommandFrame{REG_CAL_ADDRESS_LOW, 256 + 172 + 0}));
}

TEST_F(Calibration, StaleAbortIsClearedByTheStartUp)
{
    device->abort = true; // left over from the stop of an earlier run
    ASSERT_TRUE(InitDevice(*device));
    // Slot 4 is code 12.
    EXPECT_FLOAT_EQ(RangeCalibrationTableB[12][0].value,
                    static_cast<float>(instrument->CalibrationWord(SimulatedInstrument::CalibrationAddress(true, 4, 0)) / 100000.0));
    // Without the start-up, an abort ends the read-back cleanly instead of trusting stale bytes.
    InitRangeCalibrationTables();
    device->abort = true;
    EXPECT_FALSE(ReadCalibration(*device));
    EXPECT_FLOAT_EQ(RangeCalibrationTableB[8][0].value, -1.0f);
}

TEST_F(Calibration, AnEchoThatNeverMatchesEndsWithFailure)
{
    instrument->SetCalibrationEchoBroken(true);
    EXPECT_FALSE(ReadCalibration(*device));
    // The first row uses up its attempts and the read-back gives up there, without going on to the
    // next row.
    EXPECT_EQ(Only(Frames(), {REG_CAL_READ}).size(), static_cast<size_t>(kCalibrationRowAttempts));
    EXPECT_FLOAT_EQ(RangeCalibrationTableA[8][0].value, -1.0f);
    EXPECT_FALSE(InitDevice(*device));
}

TEST_F(Calibration, TimeOutsAndSilenceEndWithFailure)
{
    instrument->FailTransfers(EP_STATUS_IN, 1000, TransferFailure::Timeout);
    EXPECT_FALSE(ReadCalibration(*device));
    // A count of 0 lifts the failure, so the next one can come from the wait alone.
    instrument->FailTransfers(EP_STATUS_IN, 0, TransferFailure::Timeout);

    // A device that never completes a read-back: the wait is bounded.
    auto config = instrument->Config();
    config.calibrationLatencyPolls = 1 << 30;
    instrument->SetConfig(config);
    device->statusWaitLimitMs = 20;
    EXPECT_FALSE(ReadCalibration(*device));
}

TEST_F(Calibration, RowsReadBeforeAFailureKeepTheirValues)
{
    // One status request, then four rows (address batch, read, two polls each) go through;
    // then every command transfer fails.
    instrument->FailTransfers(EP_COMMAND_OUT, 1000, TransferFailure::Error, 1 + 4 * 4);
    EXPECT_FALSE(ReadCalibration(*device));
    EXPECT_NE(RangeCalibrationTableA[8][3].value, -1.0f);
    // Four rows are the four channels of range 8 in table A, so channel 0 of range 9 is the first
    // entry left at its default.
    EXPECT_FLOAT_EQ(RangeCalibrationTableA[9][0].value, -1.0f);
    EXPECT_NE(RangeCalibrationTableA[8][0].value, -1.0f);
    EXPECT_FLOAT_EQ(RangeCalibrationTableB[20][3].value, -1.0f);
}
