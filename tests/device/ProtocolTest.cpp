/*
 * Drives the command and status protocol against the simulated instrument. Frame building and
 * relay decoding are tested on plain buffers; the other tests set up the device through the
 * fixture, call one protocol function and compare its result with the frames, status reads and
 * state the instrument recorded. Waits are ended in turn by a ready instrument, the abort flag, an
 * unplug or the time limit, some of them from a second thread. ClearLogs separates the phases of a
 * test, so that counts and frames belong to the last phase only.
 */
#include <gtest/gtest.h>

#include <thread>

#include "SimulatorFixture.h"

using namespace Tessaryn;
using namespace Tessaryn::Device;
using namespace Tessaryn::Testing;
using Simulator::TransferFailure;

TEST(CommandFrame, LayoutAndBufferBound)
{
    // The 8 spare bytes would take one more frame, so a write past the bound changes the 0xEE mark
    // and not foreign memory.
    uint8_t buffer[kCommandBufferBytes + 8];
    std::fill(std::begin(buffer), std::end(buffer), uint8_t{0xEE});
    int length = 0;
    ASSERT_TRUE(BuildCommandFrame(0x8012, 0x1234, buffer, length));
    EXPECT_EQ(length, 8);
    // Start mark 55 AA, register and value with the low byte first, end mark AA 55.
    const uint8_t expected[] = {0x55, 0xAA, 0x12, 0x80, 0x34, 0x12, 0xAA, 0x55};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), buffer));
    // length is both input and output: this frame is appended at offset 8, which puts its value at
    // bytes 12 and 13.
    BuildCommandFrame(1, 0x12345, buffer, length); // only the low 16 bits go out
    EXPECT_EQ(buffer[12], 0x45);
    EXPECT_EQ(buffer[13], 0x23);
    while (BuildCommandFrame(1, 1, buffer, length)) {
    }
    EXPECT_EQ(length, kCommandBufferBytes); // 64 frames, then refused
    EXPECT_EQ(buffer[kCommandBufferBytes], 0xEE);
    // A negative length would place the frame ahead of the buffer, so it is refused.
    int bad = -8;
    EXPECT_FALSE(BuildCommandFrame(1, 1, buffer, bad));
}

TEST(RelayWords, DecodeTheStatusBlockBitOrders)
{
    uint8_t status[kStatusBlockBytes] = {};
    status[2] = 0x12;
    status[3] = 0x04;
    status[4] = 0x21;
    status[5] = 0x43;
    EXPECT_EQ(DecodeRelayWord(status, REG_RELAY_1), 0x284);
    // The four nibbles come in reverse: 0x21, 0x43 read low nibble first give 1, 2, 3, 4.
    EXPECT_EQ(DecodeRelayWord(status, REG_RELAY_2), 0x1234);
    EXPECT_TRUE(RelayWordMatches(status, REG_RELAY_2, 0x1234));
    EXPECT_FALSE(RelayWordMatches(status, REG_RELAY_1, 0x1234));
    EXPECT_TRUE(RelayWordMatches(status, REG_CHANNEL_MASK, 0x1234));
}

using Protocol = SimulatorFixture;

TEST_F(Protocol, RelayCheckRewritesOnlyWordsTheDeviceReportsDifferently)
{
    SetChannel(0, 12);
    uint16_t w1 = 0, w2 = 0;
    // The expected words come from the device code itself, so this test covers when they are sent
    // and not which bits they hold.
    ComputeRelayWords(*device, w1, w2);
    EXPECT_TRUE(CheckRelays(*device)); // the fresh device reports 0, 0: both rewritten
    // Rewriting relays leaves a new arm command due.
    EXPECT_TRUE(device->armPending);
    EXPECT_EQ(Only(Frames(), {REG_RELAY_1, REG_RELAY_2}),
              (std::vector<CommandFrame>{{REG_RELAY_1, w1}, {REG_RELAY_2, w2}}));
    instrument->ClearLogs();
    EXPECT_FALSE(CheckRelays(*device)); // the echo now matches: nothing to write
    EXPECT_TRUE(Frames().empty());
}

TEST_F(Protocol, VersionText)
{
    auto config = instrument->Config();
    config.firmwareVersion = {0x01, 0x02, 0x03, 0x04};
    instrument->SetConfig(config);
    std::string text;
    EXPECT_EQ(ReadDeviceVersion(*device, text), VERSION_OK);
    // The text shows the version bytes as hex with the last byte first.
    EXPECT_EQ(text, "04030201");
    instrument->Unplug();
    EXPECT_EQ(ReadDeviceVersion(*device, text), VERSION_TRANSFER_FAILED);
}

TEST_F(Protocol, ArmingAndWaitingFollowTheModes)
{
    // A true result means no failure; it does not promise that an arm frame went out.
    EXPECT_TRUE(ArmCapture(*device)); // all channels off: nothing is sent
    EXPECT_TRUE(Frames().empty());
    SetChannel(0, 12);
    device->normalMode = false;
    EXPECT_TRUE(ArmCapture(*device)); // slow mode after its first capture
    EXPECT_TRUE(Frames().empty());
    // Nothing was armed, so the wait reports completion without asking for the status.
    EXPECT_EQ(WaitCaptureDone(*device), CAPTURE_DONE);
    EXPECT_EQ(instrument->StatusReads(), 0);

    device->normalMode = true;
    ASSERT_TRUE(ArmCapture(*device));
    EXPECT_EQ(Frames(), (std::vector<CommandFrame>{{REG_ARM, 1}}));
    EXPECT_EQ(instrument->State(), Simulator::SimulatedInstrument::kStateBusy);
    EXPECT_EQ(WaitCaptureDone(*device), CAPTURE_DONE);
    EXPECT_EQ(instrument->State(), DEVICE_STATE_READY);
}

TEST_F(Protocol, AbortOrUnplugEndsEveryWait)
{
    SetChannel(0, 12);
    instrument->SetStuck(true);
    // An abort from another thread ends the capture wait with 1 ...
    std::thread aborter([&] {
        while (instrument->StatusReads() < 3) std::this_thread::yield();
        device->abort = true;
    });
    // The abort comes only after three status reads, so it hits a wait that is already polling.
    EXPECT_EQ(WaitCaptureDone(*device), CAPTURE_ABORTED);
    aborter.join();
    // The abort flag is still set, so the ready handshake and the roll wait must give up too; it
    // has to be cleared before the unplug part.
    EXPECT_FALSE(RequestReadyAndWait(*device));
    int block = 0;
    device->normalMode = false;
    EXPECT_FALSE(WaitRollBlock(*device, block));

    // ... and an unplug ends it with a failed transfer.
    device->abort = false;
    device->normalMode = true;
    // Restarts the status read count, on which the unplug thread waits for its three reads.
    instrument->ClearLogs();
    std::thread unplug([&] {
        while (instrument->StatusReads() < 3) std::this_thread::yield();
        instrument->Unplug();
    });
    EXPECT_EQ(WaitCaptureDone(*device), CAPTURE_TRANSFER_FAILED);
    unplug.join();
    EXPECT_FALSE(driver->IsOpen());
}

TEST_F(Protocol, ReadyHandshakeOfAStuckDeviceIsBounded)
{
    instrument->SetStuck(true);
    // Shortens the fixture's limit of 200 ms, since the stuck device uses up the whole wait.
    device->statusWaitLimitMs = 30;
    EXPECT_FALSE(RequestReadyAndWait(*device));
    instrument->SetStuck(false);
    EXPECT_TRUE(RequestReadyAndWait(*device));
    EXPECT_EQ(Frames().front(), (CommandFrame{REG_READY_REQUEST, 1}));
}

TEST_F(Protocol, ReadRequestBatches)
{
    ASSERT_TRUE(RequestChannelData(*device, 2, 5));
    ASSERT_TRUE(RequestChannelBlock(*device, 1, 3, 7));
    const auto batches = instrument->CommandBatches();
    ASSERT_EQ(batches.size(), 2u);
    // All seven frames go out as one batch with the start command last. The length is in bytes, so
    // 5 samples give 10, and the channel number sits in the high byte: channel 2 gives 0x200.
    EXPECT_EQ(batches[0], (std::vector<CommandFrame>{{REG_READ_PARAM_A, 0}, {REG_READ_PARAM_B, 0x2000},
                                                     {REG_READ_PARAM_C, 0}, {REG_READ_PARAM_D, 0},
                                                     {REG_READ_LENGTH, 10}, {REG_READ_CHANNEL, 0x200},
                                                     {REG_READ_START, 1}}));
    EXPECT_EQ(batches[1][4], (CommandFrame{REG_READ_LENGTH, 6}));
    // The block number fills the low byte: channel 1, block 7 gives 0x107.
    EXPECT_EQ(batches[1][5], (CommandFrame{REG_READ_CHANNEL, 0x107}));
}

TEST_F(Protocol, RollBlockCounterIsFollowedOneBlockPerCall)
{
    SetChannel(0, 12, 3, 20);
    // Has to follow SetChannel, as it derives the time base index and from it normalMode.
    Prepare();
    ASSERT_TRUE(ConfigureAcquisition(*device, false));
    ASSERT_TRUE(device->armPending);
    ASSERT_TRUE(ArmCapture(*device));
    int block = -1;
    ASSERT_TRUE(WaitRollBlock(*device, block));
    EXPECT_EQ(block, 0);
    EXPECT_FALSE(device->armPending);
    instrument->AdvanceRollBlocks(5);
    ASSERT_TRUE(WaitRollBlock(*device, block));
    // The counter has moved on by 5, yet the call returns block 1: blocks are handed out in turn
    // and not skipped to the newest.
    EXPECT_EQ(block, 1);
    device->lastRollBlock = 5;
    instrument->AdvanceRollBlocks(4); // the counter now reads 9
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(WaitRollBlock(*device, block));
        seen.push_back(block);
    }
    EXPECT_EQ(seen, (std::vector<int>{6, 7, 8, 9}));
}

// Mended: a capture wait asked for the status without pause (a core's worth of polling on a
// real device). The status is first asked for once the record has passed, then no more often
// than about once per millisecond; a stop ends the wait at once, also during the first pause.
TEST_F(Protocol, CaptureWaitsFollowTheRecordAndAStopEndsThemAtOnce)
{
    using namespace std::chrono;
    SetChannel(0, 12);
    device->normalMode = true;
    device->timeBaseRecord.effectiveRate = 1000000;
    device->timeBaseRecord.recordBlocks = 40; // 40960 samples at 1 MS/s: 41 ms
    // A block is 1024 samples: 40 x 1024 samples at 1 MS/s last 40960 microseconds.
    ASSERT_EQ(RecordDuration(*device), microseconds(40960));

    instrument->SetStuck(true); // never ready: the wait polls until it is stopped
    instrument->ClearLogs();
    // ArmCapture is not called here, so the time of arming is set by hand.
    device->armedAt = steady_clock::now(); // as if just armed
    std::thread stopper([&] {
        std::this_thread::sleep_for(milliseconds(150));
        device->abort = true;
    });
    const auto begin = steady_clock::now();
    EXPECT_EQ(WaitCaptureDone(*device), CAPTURE_ABORTED);
    const auto waited = duration_cast<milliseconds>(steady_clock::now() - begin);
    stopper.join();
    // Slightly under the 150 ms of the stopper, because that thread starts before begin is taken.
    EXPECT_GE(waited.count(), 140);
    // For a wait of 150 ms this allows 110 reads: none in the first 40 ms, then one per
    // millisecond.
    EXPECT_LE(instrument->StatusReads(), waited.count() - 40) << "the status is asked for before the record passed "
                                                              << "or more often than once per millisecond";
    // The lower bound makes sure that the wait did poll and didn't just sleep until the stop.
    EXPECT_GE(instrument->StatusReads(), 5);

    // A stop during the first pause ends it at once.
    device->abort = false;
    device->timeBaseRecord.recordBlocks = 40000; // 41 s
    instrument->ClearLogs();
    std::thread early([&] {
        std::this_thread::sleep_for(milliseconds(50));
        device->abort = true;
    });
    const auto start = steady_clock::now();
    EXPECT_EQ(WaitCaptureDone(*device), CAPTURE_ABORTED);
    early.join();
    // Far below the 41 s record yet wide enough for a slow test machine.
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    EXPECT_LE(instrument->StatusReads(), 1);
    device->abort = false;
    instrument->SetStuck(false);
}
