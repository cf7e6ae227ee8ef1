/*
 * Drives the scope by writing registers in 8-byte command frames and learning the outcome from a
 * status block that it requests and reads back. In normal mode ArmCapture stamps armedAt, from
 * which WaitCaptureDone works out how long to sleep before it polls, so arming has to come first.
 * In slow mode WaitCaptureDone returns at once and WaitRollBlock paces the reads instead. The
 * armPending flag links the slow-mode steps: CheckRelays sets it, ArmCapture arms only while it is
 * set, and WaitRollBlock clears it once the block counter has restarted. Pauses between polls
 * sleep on the abort flag, so a stop cuts them short.
 */
#include "device/ScopeDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/ScopeStateStore.h"
#include "device/DeviceConfiguration.h"

namespace Tessaryn {

using namespace Tessaryn::Device;

namespace {

using Clock = std::chrono::steady_clock;

// A deadline for a bounded wait; a negative limit never expires.
class Deadline {
public:
    // A limit of 0 has run out by the first check; loops that test the deadline after a poll
    // therefore still poll once.
    explicit Deadline(int limitMs)
        : m_unbounded(limitMs < 0), m_end(Clock::now() + std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs)) {}
    bool Expired() const { return !m_unbounded && Clock::now() >= m_end; }

private:
    bool m_unbounded;
    Clock::time_point m_end;
};

bool ReadStatus(CScopeDevice& device, uint8_t* status)
{
    // Cleared first so that bytes of an earlier poll cannot pass for a fresh answer.
    std::memset(status, 0, kStatusBlockBytes);
    int length = kStatusBlockBytes;
    return ReadStatusBlock(device.driverHolder, status, &length, kTransferRetries);
}

bool SendStatusRequest(CScopeDevice& device)
{
    return SendFrame(device, REG_STATUS_REQUEST, 0);
}

} // namespace

CScopeDevice::CScopeDevice(CUsbWinDriver** holder, ScopeStateStore* store)
    : driverHolder(holder), m_store(store)
{
}

CScopeDevice::~CScopeDevice()
{
    // Arrays that this call moves to spareSamples are freed with that member afterwards. The
    // driver is closed but not deleted, and its cell must still be valid here.
    FreeFrameLists(*this);
    if (driverHolder && *driverHolder) {
        (*driverHolder)->Close();
    }
}

ScopeStateStore& CScopeDevice::Store() const { return m_store ? *m_store : GetScopeStateStore(); }

bool CScopeDevice::ChannelOn(int channel) const
{
    if (channel < 0 || channel >= kChannelCount) {
        return false;
    }
    const int r = channelSettings[static_cast<size_t>(channel)].rangeCode;
    return r != 0 && r != 34;
}

bool CScopeDevice::AnyChannelOn() const
{
    for (int c = 0; c < kChannelCount; ++c) {
        if (ChannelOn(c)) {
            return true;
        }
    }
    return false;
}

bool DeviceAttached(const CScopeDevice& device)
{
    return device.driverHolder && *device.driverHolder && (*device.driverHolder)->IsOpen();
}

bool DeviceAnswering(const CScopeDevice& device)
{
    return DeviceAttached(device) && !(*device.driverHolder)->LastTransferTimedOut();
}

bool BuildCommandFrame(uint16_t reg, uint32_t value, uint8_t* buffer, int& length, int capacity)
{
    // Exactly filling the buffer is allowed: with a capacity of 8, length 0 passes and length 8 is
    // refused. A refusal leaves length alone, so the batch still ends on a whole frame.
    if (!buffer || length < 0 || length > capacity - kCommandFrameBytes) {
        return false;
    }
    uint8_t* f = buffer + length;
    f[0] = kFrameLead0;
    f[1] = kFrameLead1;
    // Register and value go low byte first: the value 0x2000 is sent as 00 20.
    f[2] = static_cast<uint8_t>(reg & 0xFF);
    f[3] = static_cast<uint8_t>(reg >> 8);
    f[4] = static_cast<uint8_t>(value & 0xFF);
    f[5] = static_cast<uint8_t>((value >> 8) & 0xFF);
    f[6] = kFrameTail0;
    f[7] = kFrameTail1;
    length += kCommandFrameBytes;
    return true;
}

bool SendBatch(CScopeDevice& device, uint8_t* buffer, int length)
{
    // The driver call gets a copy of the length through a pointer, so the caller's value stays fit
    // for sending the same batch again, as PollStatus does.
    int n = length;
    return SendCommandFrames(device.driverHolder, buffer, &n, kTransferRetries);
}

bool SendFrame(CScopeDevice& device, uint16_t reg, uint32_t value)
{
    uint8_t frame[kCommandFrameBytes];
    int length = 0;
    BuildCommandFrame(reg, value, frame, length, sizeof frame);
    return SendBatch(device, frame, length);
}

bool RequestStatus(CScopeDevice& device, uint8_t* status)
{
    return SendStatusRequest(device) && ReadStatus(device, status);
}

bool PollStatus(CScopeDevice& device, uint8_t* status, int index, uint8_t expected, int limitMs,
                std::chrono::microseconds pause, std::chrono::microseconds longestPause)
{
    if (!status || index < 0 || index >= kStatusBlockBytes) {
        return false;
    }
    int length = 0;
    // The request is built once and sent again in each round, so commandBuffer must not be
    // rewritten while this loop runs.
    BuildCommandFrame(REG_STATUS_REQUEST, 0, device.commandBuffer.data(), length);
    const Deadline deadline(limitMs);
    for (;;) {
        // ReadStatus clears the block too, but it is not reached when the send fails; clearing
        // here keeps old bytes from the caller in that case.
        std::memset(status, 0, kStatusBlockBytes);
        if (!SendBatch(device, device.commandBuffer.data(), length) || !ReadStatus(device, status)) {
            return false;
        }
        // Tested before the deadline, so an answer that arrives in the last round still counts.
        if (status[index] == expected || device.abort) {
            return true;
        }
        if (deadline.Expired()) {
            return false;
        }
        device.abort.Pause(pause);
        // With a pause of 1000 and a longest pause of 4000 the waits are 1000, 2000, 4000, 4000
        // microseconds. A longest pause below the current one keeps the pause constant, and zero
        // stays zero.
        pause = std::min(pause * 2, std::max(longestPause, pause));
    }
}

int64_t DeviceSampleRate(const CScopeDevice& device)
{
    return int64_t{device.timeBaseRecord.effectiveRate} * std::max(device.oversampling, 1);
}

std::chrono::microseconds RecordDuration(const CScopeDevice& device)
{
    const TimeBaseRecord& record = device.timeBaseRecord;
    const int64_t rate = DeviceSampleRate(device);
    if (rate <= 0 || record.recordBlocks <= 0) {
        return {};
    }
    // A 2048-byte block holds 1024 samples.
    const int64_t samples = int64_t{record.recordBlocks} * (kSampleBlockBytes / 2);
    // Multiplying before dividing keeps the fraction of a second: 4 blocks are 4096 samples, which
    // at 1000000 per second give 4096 microseconds.
    return std::chrono::microseconds(samples * 1000000 / rate);
}

// False has three causes: a failed transfer, an abort or the time limit. Only the last sets
// readyWaitExpired, which is cleared at the start so that it describes this call alone.
bool RequestReadyAndWait(CScopeDevice& device)
{
    device.readyWaitExpired = false;
    if (!SendFrame(device, REG_READY_REQUEST, 1)) {
        return false;
    }
    uint8_t status[kStatusBlockBytes];
    const Deadline deadline(device.statusWaitLimitMs);
    for (;;) {
        if (!RequestStatus(device, status)) {
            return false;
        }
        if (status[STATUS_STATE] == DEVICE_STATE_READY) {
            return true;
        }
        if (device.abort) {
            return false;
        }
        if (deadline.Expired()) {
            device.readyWaitExpired = true;
            return false;
        }
        device.abort.Pause(kStatusPollPause);
    }
}

// True also when there was nothing to arm; armedAt then keeps its earlier value. In slow mode
// armPending is left set here, because WaitRollBlock still needs it to recognise the restarted
// counter.
bool ArmCapture(CScopeDevice& device)
{
    if (!device.AnyChannelOn()) {
        return true;
    }
    if (!device.normalMode && !device.armPending) {
        return true;
    }
    // Stamped before the send, so the sleep in WaitCaptureDone may end slightly early; the polling
    // after it covers the difference.
    device.armedAt = std::chrono::steady_clock::now();
    return SendFrame(device, REG_ARM, 1);
}

int WaitCaptureDone(CScopeDevice& device)
{
    if (!device.normalMode) {
        return CAPTURE_DONE;
    }
    // The capture cannot be complete before its record has passed since it was armed; from
    // then on the device is asked at a pace that follows the record (a stop ends either wait
    // at once).
    const std::chrono::microseconds record = RecordDuration(device);
    const auto passed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                              device.armedAt);
    if (passed < record) {
        device.abort.Pause(record - passed);
    }
    // A record of 51200 microseconds is polled at most 3200 apart. Records up to 16 ms stay at the
    // 1 ms floor, and those from 160 ms on reach the 10 ms ceiling.
    const auto longest = std::clamp(record / 16, kStatusPollPause, kLongestCapturePollPause);
    uint8_t status[kStatusBlockBytes];
    if (!PollStatus(device, status, STATUS_STATE, DEVICE_STATE_READY, -1, kStatusPollPause, longest)) {
        return CAPTURE_TRANSFER_FAILED;
    }
    // PollStatus also returns true on an abort, so the state byte decides. A capture that was
    // ready when the abort came still counts as done.
    if (device.abort && status[STATUS_STATE] != DEVICE_STATE_READY) {
        return CAPTURE_ABORTED;
    }
    return CAPTURE_DONE;
}

// For word 1 the low nibble of hi lands in bits 8 to 11, the high nibble of lo in bits 4 to 7 and
// the low nibble of lo in bits 0 to 3, each passed through Reverse4; the high nibble of hi is
// ignored. For word 2 the lo byte becomes the upper half.
uint16_t DecodeRelayWord(const uint8_t* status, uint16_t reg)
{
    switch (reg & 0xFF) {
    case 1: {
        const unsigned lo = status[STATUS_RELAY_1_LO], hi = status[STATUS_RELAY_1_HI];
        return static_cast<uint16_t>((Reverse4(hi & 0x0F) << 8) | (Reverse4(lo >> 4) << 4) | Reverse4(lo & 0x0F));
    }
    case 2: {
        const unsigned lo = status[STATUS_RELAY_2_LO], hi = status[STATUS_RELAY_2_HI];
        return static_cast<uint16_t>((SwapNibbles(lo) << 8) | SwapNibbles(hi));
    }
    default:
        return 0;
    }
}

bool RelayWordMatches(const uint8_t* status, uint16_t reg, uint16_t expected)
{
    const unsigned which = reg & 0xFF;
    if (which != 1 && which != 2) {
        return true;
    }
    return static_cast<int16_t>(DecodeRelayWord(status, reg)) == static_cast<int16_t>(expected);
}

// Compares the reported relay words with those the current settings call for and sends only the
// ones that differ. True means a correction was sent; false covers both matching relays and a
// failed transfer.
bool CheckRelays(CScopeDevice& device)
{
    uint8_t status[kStatusBlockBytes];
    SendStatusRequest(device); // a failed request shows in the read that follows
    if (!ReadStatus(device, status)) {
        return false;
    }
    uint16_t word1 = 0, word2 = 0;
    ComputeRelayWords(device, word1, word2);
    uint8_t batch[kCommandBufferBytes];
    int length = 0;
    if (!RelayWordMatches(status, REG_RELAY_1, word1)) {
        BuildCommandFrame(REG_RELAY_1, word1, batch, length);
    }
    if (!RelayWordMatches(status, REG_RELAY_2, word2)) {
        BuildCommandFrame(REG_RELAY_2, word2, batch, length);
    }
    if (length == 0) {
        return false;
    }
    // Makes slow mode arm again and restart its block count after the relays change.
    device.armPending = true;
    RequestReadyAndWait(device);
    return SendBatch(device, batch, length);
}

int ReadDeviceVersion(CScopeDevice& device, std::string& text)
{
    device.commandBuffer.fill(0);
    uint8_t status[kStatusBlockBytes];
    if (!RequestStatus(device, status)) {
        return VERSION_TRANSFER_FAILED;
    }
    char out[9];
    // The byte at the highest offset is printed first: 01 02 03 04 in the block reads "04030201".
    // Eight digits and the terminator fill the nine characters.
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x", status[STATUS_VERSION + 3], status[STATUS_VERSION + 2],
                  status[STATUS_VERSION + 1], status[STATUS_VERSION]);
    text = out;
    return VERSION_OK;
}

namespace {
// The start frame must stay last, so that the length and channel registers are written before the
// read begins.
bool RequestRead(CScopeDevice& device, uint32_t channelWord, int blocks)
{
    uint8_t batch[kCommandBufferBytes];
    int length = 0;
    BuildCommandFrame(REG_READ_PARAM_A, 0, batch, length);
    BuildCommandFrame(REG_READ_PARAM_B, 0x2000, batch, length);
    BuildCommandFrame(REG_READ_PARAM_C, 0, batch, length);
    BuildCommandFrame(REG_READ_PARAM_D, 0, batch, length);
    BuildCommandFrame(REG_READ_LENGTH, static_cast<uint32_t>(blocks * 2), batch, length);
    BuildCommandFrame(REG_READ_CHANNEL, channelWord, batch, length);
    BuildCommandFrame(REG_READ_START, 1, batch, length);
    return SendBatch(device, batch, length);
}
} // namespace

bool RequestChannelData(CScopeDevice& device, int channel, int blocks)
{
    return RequestRead(device, static_cast<uint32_t>(channel) * 256u, blocks);
}

bool RequestChannelBlock(CScopeDevice& device, int channel, int blocks, int blockIndex)
{
    // The channel sits above the low byte and the block index in it: channel 2, block 5 gives
    // 0x205. An index above 255 would spill into the channel; WaitRollBlock stays within range
    // because its counter is one status byte.
    return RequestRead(device, static_cast<uint32_t>(channel) * 256u + static_cast<uint32_t>(blockIndex), blocks);
}

// Hands out slow-mode blocks one at a time. False means a failed transfer, an abort or a device
// that reports ready; armPending then stays as it was, so a pending restart is tried again by the
// next call.
bool WaitRollBlock(CScopeDevice& device, int& blockIndex)
{
    if (device.armPending) {
        device.lastRollBlock = 0;
    }
    uint8_t status[kStatusBlockBytes];
    int counter = 0;
    for (;;) {
        if (!RequestStatus(device, status)) {
            return false;
        }
        if (status[STATUS_STATE] == DEVICE_STATE_READY || device.abort) {
            return false;
        }
        counter = status[STATUS_BLOCK_COUNTER];
        // After arming, the wait is for the counter to be back at 0, so a count left from the
        // previous run is not taken for new data. Otherwise any change of the counter means a new
        // block.
        if (device.armPending ? counter == device.lastRollBlock : counter != device.lastRollBlock) {
            break;
        }
        device.abort.Pause(kStatusPollPause);
    }
    // Advances by at most one block so that none is skipped when reads lag: with 4 returned last
    // and the counter at 7, this call gives 5 and the next ones 6 and 7. A counter that fell back
    // to 0 is taken as it is.
    const int next = std::min(counter, device.lastRollBlock + 1);
    device.lastRollBlock = next;
    blockIndex = next;
    device.armPending = false;
    return true;
}

void FreeFrameLists(CScopeDevice& device)
{
    // The mutex is recursive, so a caller that already holds it can call this.
    std::lock_guard lock(device.deviceMutex);
    for (auto& list : device.frameLists) {
        for (FrameListRecord& record : list) {
            // Ownership moves to the spare list only for arrays with a known reusable size and
            // while there is room; the rest are deleted, which requires that they came from new[].
            if (record.samples && record.reusableSize > 0 && device.spareSamples.size() < kMaxSpareSampleArrays) {
                device.spareSamples.emplace_back(std::unique_ptr<float[]>(record.samples), record.reusableSize);
            } else {
                delete[] record.samples;
            }
            record.samples = nullptr;
        }
        list.clear();
    }
}

} // namespace Tessaryn
