/*
 * Checks how channel, time base and trigger settings become register writes. The first tests call
 * the pure conversions (clock divider, trigger codes, range codes) directly. The fixture tests set
 * up channels, call Prepare, run a configuration step and compare the frames that reached the
 * simulated instrument, where the order of the frames counts as much as their values. Trigger
 * tests read the calibration first, because levels are scaled with it, and then clear the logs so
 * that only the trigger's own frames remain. The last two tests separate a failed transfer, after
 * which the sequence goes on, from a timed-out one, which ends it.
 */
#include <gtest/gtest.h>

#include "SimulatorFixture.h"
#include "device/DeviceRangeCode.h"

using namespace Tessaryn;
using namespace Tessaryn::Device;
using namespace Tessaryn::Testing;
using Frames_t = std::vector<CommandFrame>;

TEST(ConfigurationMath, ClockDividerRoundsAtOneHalf)
{
    // The divider is the base clock over the wanted rate, with a base of 80 MHz when the first
    // argument is false and 20 MHz when it is true: 20000000 / 1000000 = 20.
    EXPECT_EQ(ClockDivider(false, 80000000), 1u);
    EXPECT_EQ(ClockDivider(false, 32000000), 3u); // 2.5
    EXPECT_EQ(ClockDivider(false, 30000000), 3u); // 2.67
    EXPECT_EQ(ClockDivider(false, 35000000), 2u); // 2.29
    EXPECT_EQ(ClockDivider(true, 1000000), 20u);
    EXPECT_EQ(ClockDivider(false, 0), 80000000u); // not positive: taken as 1
}

TEST(ConfigurationMath, TriggerCodes)
{
    struct ModeCase { int k, d, t, code; } modes[] = {
        {0, 0, -1, 1}, {0, 1, -1, 0}, {0, 2, -1, 2}, {4, 0, 2, 6}, {4, 0, 7, 4}, {5, 3, 1, 1},
        {4, 8, 9, 0}, {2, 6, 3, 3}, {2, 6, 5, 0}, {8, 7, 2, 3}, {8, 7, 9, 1}, {3, 7, 1, 5},
        {3, 7, 8, 4}, {0, 10, 0, 1}, {0, -1, 0, 1},
    };
    // With k at 0, a d outside the known values (10 or -1) gives the same code as d = 0.
    for (const auto& m : modes) {
        EXPECT_EQ(TriggerModeCode(m.k, m.d, m.t), m.code) << m.k << " " << m.d << " " << m.t;
    }
    EXPECT_EQ(LevelToDacCode(0.5f, LEVEL_UNIT_VOLT, 0.5f, 0.0f, 0.0f), 0); // probe factor 0
    // A level code is calibration x volts x 2048: 1.0 x 0.5 x 2048 = 1024. Millivolts are brought
    // to volts first, so 500 mV gives the same code.
    EXPECT_EQ(LevelToDacCode(1.0f, LEVEL_UNIT_VOLT, 0.5f, 1.0f, 0.0f), 1024);
    EXPECT_EQ(LevelToDacCode(1.0f, LEVEL_UNIT_MILLIVOLT, 500.0f, 1.0f, 0.0f), 1024);
    // Negative levels are stored as 12-bit two's complement, so -1024 becomes 0x1000 - 1024 =
    // 3072. A level far too large ends at 0xFFF instead of wrapping round.
    EXPECT_EQ(LevelToDacCode(1.0f, LEVEL_UNIT_VOLT, -0.5f, 1.0f, 0.0f), 0x1000 - 1024);
    EXPECT_EQ(LevelToDacCode(1.0f, LEVEL_UNIT_VOLT, 1e30f, 1.0f, 0.0f), 0xFFF);
    // 2.0 x 0.1 x 2048 = 409.6; the fraction is cut off, not rounded.
    EXPECT_EQ(VoltsToDacCode(2.0f, 0.1), 409);
    // Trigger times count in ticks of the 80 MHz clock, 12.5 ns each: 5 us x 80 = 400.
    EXPECT_EQ(TriggerTicks(5.0f, TIME_UNIT_US), 400);
    EXPECT_EQ(TriggerTicks(1.0f, TIME_UNIT_S), 80000000);
    EXPECT_FLOAT_EQ(HardwareRangeValue(4, 15), 0.5f);
    EXPECT_FLOAT_EQ(HardwareRangeValue(3, 12), 1.0f);
}

TEST(ConfigurationMath, DeviceRangeCodes)
{
    // Each probe kind numbers its ranges differently, and the mapping brings them to one set of
    // hardware codes: 8 for the x1 probe and 11 for the x10 probe both lead to hardware code 8 or
    // its like. Code 25 on the x1 probe passes through unchanged, so a caller that indexes a
    // 21-row table has to clamp it to 20 afterwards.
    struct Case { int k, r, code; } cases[] = {
        {3, 12, 12}, {3, 14, 14}, {0, 2, 8}, {0, 8, 15}, {0, 12, 19}, {1, 10, 15}, {2, 11, 15},
        {4, 11, 8}, {4, 16, 12}, {5, 12, 8}, {5, 19, 13}, {6, 23, 11}, {6, 29, 19}, {7, 23, 8},
        {7, 32, 19}, {9, 39, 8}, {11, 42, 8}, {10, 44, 13}, {9, 44, 17}, {3, 34, 0}, {3, 35, 1},
        {3, 25, 25},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceRangeCode(c.k, c.r), c.code) << c.k << " " << c.r;
    }
    EXPECT_EQ(ClampDeviceRange(25), 20);
    EXPECT_EQ(ClampDeviceRange(-2), 0);
}

TEST(ConfigurationMath, FrequencyModeTable)
{
    FrequencyModeRow row{};
    ASSERT_TRUE(FrequencyModeRecord(2048, true, row));
    EXPECT_EQ(row.timeBaseIndex, 8);
    EXPECT_EQ(row.points, 10000);
    ASSERT_TRUE(FrequencyModeRecord(131072, false, row));
    EXPECT_EQ(row.blockFactor, 8);
    EXPECT_EQ(row.points, 400000);
    // A length without a row in the table is refused, so callers must check the result before
    // using the row.
    EXPECT_FALSE(FrequencyModeRecord(100, false, row));
}

using Configuration = SimulatorFixture;

TEST_F(Configuration, StartUpSequence)
{
    ASSERT_TRUE(InitDevice(*device));
    const auto log = Frames();
    // Five power steps, then the whole calibration read-back of 88 rows (2 tables x 11 ranges x 4
    // channels) at three frames each, then five closing writes.
    ASSERT_EQ(log.size(), 5u + 88 * 3 + 5);
    // Each step adds one bit and keeps the earlier ones set: 1, 3, 7, 15, 31.
    EXPECT_EQ(Frames_t(log.begin(), log.begin() + 5),
              (Frames_t{{REG_POWER_SEQUENCE, 1}, {REG_POWER_SEQUENCE, 3}, {REG_POWER_SEQUENCE, 7},
                        {REG_POWER_SEQUENCE, 15}, {REG_POWER_SEQUENCE, 31}}));
    EXPECT_EQ(Frames_t(log.end() - 5, log.end()),
              (Frames_t{{REG_RELAY_1, 0x00F0}, {REG_RELAY_2, 0x3333}, {REG_CHANNEL_MASK, 1},
                        {REG_STARTUP_A, 160}, {REG_STARTUP_B, 160}}));
}

TEST_F(Configuration, ChannelAAloneAtTimeBase10)
{
    SetChannel(0, 12);
    Prepare();
    ASSERT_TRUE(ConfigureAcquisition(*device, false));
    EXPECT_FALSE(device->paired);
    EXPECT_EQ(device->timeBaseRecord.effectivePoints, 320000);
    // 320000 / 1024 = 312.5, so a 313th block is needed to hold the last half.
    EXPECT_EQ(device->blocksPerRead, 313);
    auto batches = instrument->CommandBatches();
    // Status requests are polls whose number depends on timing. They are dropped so that the
    // remaining batches can be compared exactly, including which registers travel together.
    std::erase_if(batches, [](const Frames_t& b) { return b.size() == 1 && b[0].reg == REG_STATUS_REQUEST; });
    // Bits 0-3: DC coupling on every channel; 5-7: the off channels' attenuators; 8: A on.
    const std::vector<Frames_t> expected = {
        {{REG_READY_REQUEST, 1}},
        {{REG_CHANNEL_SLOT_A, 0}},
        {{REG_CHANNEL_MASK, 1}},
        {{REG_RELAY_1, 0x1EF}, {REG_RELAY_2, 0x1110}},
        {{REG_TRIGGER_POSITION_LOW, 160008 & 0xFFFF}, {REG_TRIGGER_POSITION_HIGH, 2}},
        {{REG_RECORD_BLOCKS, 157}}, // the shown 160000 samples, 1024 a block
        {{REG_CLOCK_DIVIDER_LOW, 1}, {REG_CLOCK_DIVIDER_HIGH, 0}},
        {{REG_RUN_MODE, 0}, {REG_TRIGGER_MODE, 0x0800}},
        {{REG_TEST_MODE, 0}},
    };
    // The trigger position is half of 320000 plus 8, split into words: 160008 = 2 x 65536 + 28936.
    // The record length is rounded up as well, 160000 / 1024 = 156.25 to 157. In the second relay
    // word each channel has four bits, A lowest, so 0x1110 is 0 for A and 1 for the three channels
    // that are off.
    EXPECT_EQ(batches, expected);
}

TEST_F(Configuration, PairedChannelsRunAt20MHz)
{
    SetChannel(0, 12);
    SetChannel(1, 12);
    device->testMode = 1;
    Prepare();
    ASSERT_TRUE(ConfigureAcquisition(*device, false));
    EXPECT_TRUE(device->paired);
    // At a quarter of the single-channel rate the trigger position is a quarter too: 160008 / 4 =
    // 40002, which fits the low word. The divider stays 1 because the base clock itself is 20 MHz
    // here.
    EXPECT_EQ(Only(Frames(), {REG_CHANNEL_SLOT_A, ChannelSlotRegister(1), REG_TRIGGER_POSITION_LOW,
                              REG_TRIGGER_POSITION_HIGH, REG_CLOCK_DIVIDER_LOW, REG_TEST_MODE}),
              (Frames_t{{REG_CHANNEL_SLOT_A, 0}, {ChannelSlotRegister(1), 0x4000},
                        {REG_TRIGGER_POSITION_LOW, 40002}, {REG_TRIGGER_POSITION_HIGH, 0},
                        {REG_CLOCK_DIVIDER_LOW, 1}, {REG_TEST_MODE, 117}}));
}

TEST_F(Configuration, ChannelsBAndDAreNotPaired)
{
    SetChannel(1, 12);
    SetChannel(3, 12);
    Prepare();
    ASSERT_TRUE(ConfigureAcquisition(*device, false));
    EXPECT_FALSE(device->paired);
    // Slots follow the order of the active channels, not their numbers: B comes first and gets 0,
    // D second and gets 0x4000. Nothing is sent for the slots of A and C, and mask 0xA has the
    // bits of channels 1 and 3.
    EXPECT_EQ(Only(Frames(), {REG_CHANNEL_SLOT_A, ChannelSlotRegister(1), ChannelSlotRegister(2),
                              ChannelSlotRegister(3), REG_CHANNEL_MASK}),
              (Frames_t{{ChannelSlotRegister(1), 0}, {ChannelSlotRegister(3), 0x4000}, {REG_CHANNEL_MASK, 0xA}}));
}

TEST_F(Configuration, SlowTimeBaseReadsBlocksAndRunsFree)
{
    SetChannel(0, 12, 3, 25);
    Prepare();
    ASSERT_TRUE(ConfigureAcquisition(*device, false));
    EXPECT_FALSE(device->normalMode);
    EXPECT_EQ(device->blocksPerRead, 98);                     // 1000000 / 10240 + 1
    EXPECT_EQ(device->timeBaseRecord.effectiveRate, 100000); // 5000 x 20
    EXPECT_TRUE(device->armPending);
    // The register counts eight for every block read, 98 x 8 = 784, and the divider is 80000000 /
    // 100000 = 800. The run mode is 1 although the trigger mode is the free-running 0x0800, unlike
    // a normal free run, which pairs it with 0.
    EXPECT_EQ(Only(Frames(), {REG_RECORD_BLOCKS, REG_CLOCK_DIVIDER_LOW, REG_RUN_MODE, REG_TRIGGER_MODE}),
              (Frames_t{{REG_RECORD_BLOCKS, 784}, {REG_CLOCK_DIVIDER_LOW, 800}, {REG_RUN_MODE, 1},
                        {REG_TRIGGER_MODE, 0x0800}}));
}

TEST_F(Configuration, DigitalModeReadsAThousandBlocks)
{
    SetChannel(0, 12);
    device->displayMode = MODE_DIGITAL;
    device->triggerSettings.sweepMode = SWEEP_REPEATED;
    Prepare();
    ASSERT_TRUE(ConfigureAcquisition(*device, false));
    EXPECT_EQ(device->blocksPerRead, 1000);
    // The count is again eight per block, 1000 x 8. The repeated sweep does not bring in the level
    // trigger; the trigger mode stays free-running.
    EXPECT_EQ(Only(Frames(), {REG_RECORD_BLOCKS, REG_TRIGGER_MODE}),
              (Frames_t{{REG_RECORD_BLOCKS, 8000}, {REG_TRIGGER_MODE, 0x0800}}));
}

TEST_F(Configuration, OffChannelUsesRelayRowZeroWhateverItsProbe)
{
    SetChannel(2, 0, 4);
    uint16_t w1 = 0, w2 = 0;
    device->channelSettings[2].coupling = 1;
    ComputeRelayWords(*device, w1, w2);
    // A channel n owns bits n, n + 4 and n + 8 of the first relay word, so 0x444 picks those of
    // channel 2. Coupling 1 leaves the DC bit clear, the attenuator bit is set as for any off
    // channel, and the on bit is clear.
    EXPECT_EQ(w1 & 0x444, 0x040);
    EXPECT_EQ((w2 >> 8) & 0xF, 1);
    // A range the tables lack (x1 probe, code 25) is taken as the last row and logged.
    SetChannel(2, 25, 3);
    ComputeRelayWords(*device, w1, w2);
    EXPECT_EQ((w2 >> 8) & 0xF, RelayCodeTable[20].gain);
}

TEST_F(Configuration, LevelTrigger)
{
    // The level is scaled with the calibration of the channel's hardware range, so the tables must
    // be filled before the trigger is configured.
    ASSERT_TRUE(ReadCalibration(*device));
    SetChannel(0, 12);
    SetEdgeTrigger(0.5f, SWEEP_AUTO);
    Prepare();
    instrument->ClearLogs();
    ASSERT_TRUE(ConfigureTrigger(*device, false));
    const int code = LevelToDacCode(RangeCalibrationTableB[12][0].value, LEVEL_UNIT_VOLT, 0.5f, 1.0f, 0.0f);
    // The two sides may round differently, hence a tolerance of one code.
    EXPECT_NEAR(code, instrument->EncodeVolts(0, 0.5), 1); // the level in raw sample units
    EXPECT_EQ(Frames(), (Frames_t{{REG_RUN_MODE, 1}, {REG_TRIGGER_MODE, 0x2000}, {REG_TRIGGER_SOURCE, 1},
                                  {REG_TRIGGER_LEVEL_A, static_cast<uint16_t>(code)}, {REG_SWEEP_MODE, 2}}));
    // A probe capture always runs free.
    instrument->ClearLogs();
    ASSERT_TRUE(ConfigureTrigger(*device, true));
    EXPECT_EQ(Frames(), (Frames_t{{REG_RUN_MODE, 0}, {REG_TRIGGER_MODE, 0x0800}}));
}

TEST_F(Configuration, WindowLevelsAreOrderedAndTimesExchanged)
{
    ASSERT_TRUE(ReadCalibration(*device));
    SetChannel(1, 12);
    TriggerRecord t;
    t.source = 1;
    t.sweepMode = SWEEP_REPEATED;
    t.kind = TRIG_WINDOW_PULSE_WIDTH;
    t.windowLevel1 = 600.0f;
    t.levelUnit = LEVEL_UNIT_MILLIVOLT;
    t.windowLevel2 = 0.5f;
    t.endLevelUnit = LEVEL_UNIT_VOLT;
    t.hysteresis = 0.1f;
    t.time1 = 5.0f;
    t.time1Unit = TIME_UNIT_US;
    t.time2 = 2.0f;
    t.time2Unit = TIME_UNIT_US;
    t.timeCondition = 2;
    t.direction = 8;
    CopyTriggerSettings(*device, t);
    // The levels are compared in volts, not by their bare numbers: 600 mV is above 0.5 V, so the
    // two change places. Each unit moves with its level; otherwise 0.5 would be read as
    // millivolts.
    EXPECT_FLOAT_EQ(device->triggerSettings.windowLevel1, 0.5f);
    EXPECT_EQ(device->triggerSettings.levelUnit, LEVEL_UNIT_VOLT);
    EXPECT_FLOAT_EQ(device->triggerSettings.windowLevel2, 600.0f);
    Prepare();
    instrument->ClearLogs();
    ASSERT_TRUE(ConfigureTrigger(*device, false));
    const float cal = RangeCalibrationTableB[12][1].value;
    const auto lo = static_cast<uint16_t>(LevelToDacCode(cal, LEVEL_UNIT_VOLT, 0.5f, 1.0f, 0.0f));
    const auto hi = static_cast<uint16_t>(LevelToDacCode(cal, LEVEL_UNIT_VOLT, 0.6f, 1.0f, 0.0f));
    // The hysteresis is doubled before it is scaled.
    const auto hyst = static_cast<uint16_t>(VoltsToDacCode(cal, 2.0 * 1.0 * 0.1f) & 0xFFF);
    // The low byte of the source word is 2 for source 1, as it is 1 for source 0 in the level
    // test. The shorter time goes out first: 2 us x 80 = 160 ticks, then 5 us x 80 = 400.
    EXPECT_EQ(Frames(), (Frames_t{{REG_RUN_MODE, 1}, {REG_TRIGGER_MODE, 0x2000},
                                  {REG_TRIGGER_SOURCE, (5 * 16 + 1) * 256 + 2},
                                  {REG_TRIGGER_LEVEL_A, lo}, {REG_TRIGGER_LEVEL_B, hi},
                                  {REG_TRIGGER_TIME1_LOW, 160}, {REG_TRIGGER_TIME1_HIGH, 0},
                                  {REG_TRIGGER_TIME2_LOW, 400}, {REG_TRIGGER_TIME2_HIGH, 0},
                                  {REG_TRIGGER_HYSTERESIS, hyst}, {REG_SWEEP_MODE, 0}}));
    // The exchange of the times is written back to the stored settings, not just to the registers.
    EXPECT_FLOAT_EQ(device->triggerSettings.time1, 2.0f);
}

TEST_F(Configuration, PatternTrigger)
{
    ASSERT_TRUE(ReadCalibration(*device));
    SetChannel(0, 12);
    SetChannel(2, 16, 4); // x10 probe, 10 V: hardware range 12
    TriggerRecord t;
    t.sweepMode = SWEEP_REPEATED;
    t.kind = TRIG_LOGIC;
    t.logic[0].levelCondition = 10;
    // Channel A takes part without being enabled here, so the free-running case further down has
    // to switch off both channels.
    t.logic[0].levelThreshold = 500.0f;
    t.logic[0].levelHysteresis = 0.1f;
    t.logic[2].enabled = 1;
    t.logic[2].mode = 1;
    t.logic[2].windowCondition = 8;
    t.logic[2].windowThreshold1 = 100.0f;
    t.logic[2].windowThreshold2 = 300.0f;
    CopyTriggerSettings(*device, t);
    Prepare();
    instrument->ClearLogs();
    ASSERT_TRUE(ConfigureTrigger(*device, false));
    const float calA = RangeCalibrationTableB[12][0].value;
    // Channel C also uses row 12, since the x10 probe's 10 V range is 1 V at the input. Its
    // thresholds of 100 and 300 go out as 0.1 and 0.3, with no further division by the probe
    // factor.
    const float calC = RangeCalibrationTableB[12][2].value;
    auto code = [](float cal, double v) { return static_cast<uint16_t>(VoltsToDacCode(cal, v) & 0xFFF); };
    // Channels are written in ascending order. A, compared with one level, sends a level and its
    // hysteresis; C, in window mode, sends two levels and a hysteresis of 0. Mask 0x500 has bits 8
    // and 10, one for each channel taking part, counted from bit 8.
    EXPECT_EQ(Frames(), (Frames_t{{REG_RUN_MODE, 1}, {REG_TRIGGER_MODE, 0x2000},
                                  {PatternLevel1Register(0), code(calA, 0.5)},
                                  {PatternHysteresisRegister(0), static_cast<uint16_t>(VoltsToDacCode(calA, 2.0 * 0.1f))},
                                  {PatternLevel1Register(2), code(calC, 0.1)},
                                  {PatternLevel2Register(2), code(calC, 0.3)},
                                  {PatternHysteresisRegister(2), 0},
                                  {REG_TRIGGER_PATTERN_MASK, 0x500}, {REG_TRIGGER_CONDITION, 0xB03}}));
    // No logic channel taking part: the capture runs free.
    device->triggerSettings.logic[0].enabled = 0;
    device->triggerSettings.logic[2].enabled = 0;
    instrument->ClearLogs();
    ASSERT_TRUE(ConfigureTrigger(*device, false));
    EXPECT_EQ(Frames(), (Frames_t{{REG_RUN_MODE, 0}, {REG_TRIGGER_MODE, 0x0800}}));
}

TEST_F(Configuration, FailedStepsStillSendTheRest)
{
    SetChannel(0, 12);
    Prepare();
    // The ready request fails; every later batch is still sent.
    instrument->FailTransfers(EP_COMMAND_OUT, 4, Simulator::TransferFailure::Error);
    EXPECT_FALSE(ConfigureAcquisition(*device, false));
    EXPECT_EQ(Only(Frames(), {REG_TEST_MODE}), (Frames_t{{REG_TEST_MODE, 0}}));
    // Although the later batches went out, the failed step keeps the capture from being marked as
    // ready to arm.
    EXPECT_FALSE(device->armPending);
}

TEST_F(Configuration, ADeviceThatNeverAnswersEndsTheSequenceAtTheFailedStep)
{
    SetChannel(0, 12);
    // The count covers the first attempt plus each retry, so the request cannot succeed on its
    // last try.
    Prepare();
    // Every attempt of the ready request runs out of time; the later batches would go through.
    instrument->FailTransfers(EP_COMMAND_OUT, kTransferRetries + 1, Simulator::TransferFailure::Timeout);
    EXPECT_FALSE(ConfigureAcquisition(*device, false));
    EXPECT_TRUE(Frames().empty()) << "nothing is sent after the device did not answer";
    EXPECT_TRUE(driver->LastTransferTimedOut());

    // Once it answers again the whole sequence goes out.
    EXPECT_TRUE(ConfigureAcquisition(*device, false));
    // A successful transfer clears the timed-out state, so it tells about the latest transfer and
    // not about the past.
    EXPECT_FALSE(driver->LastTransferTimedOut());
    EXPECT_EQ(Only(Frames(), {REG_TEST_MODE}), (Frames_t{{REG_TEST_MODE, 0}}));
}
