#pragma once
// The device controller: the command buffer, the device copies of every setting, the frame
// lists handed to the store, the abort flag and the device mutex; and the protocol
// primitives built on command frames and the status block (status poll, ready handshake,
// arming, capture wait, relay check, version, read requests, slow-mode block wait).
//
// The configuration sequence (DeviceConfiguration.h), the calibration read-back
// (CalibrationTables.h), sample reading and automatic ranging work on the same object.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/ChannelValueRecord.h"
#include "core/DigitalOptions.h"
#include "core/FftSettings.h"
#include "core/StoreSectionRecords.h"
#include "core/TimeBaseTables.h"
#include "core/TriggerRecord.h"
#include "core/WaveBlock.h"
#include "device/DeviceProtocol.h"
#include "device/UsbWinDriver.h"

namespace Tessaryn {

class ScopeStateStore;

// Every transfer of the device protocol is retried three times.
inline constexpr int kTransferRetries = 3;

// The shortest pause between two status polls of a wait: a device is asked for its status at
// most about once per millisecond.
inline constexpr std::chrono::microseconds kStatusPollPause{1000};
// The longest pause between two polls of a capture wait (shorter for short records).
inline constexpr std::chrono::microseconds kLongestCapturePollPause{10000};

// The abort flag of the device waits: set from any thread, it also ends a pause at once.
class AbortFlag {
public:
    AbortFlag& operator=(bool value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_value.store(value);
        }
        if (value) {
            m_changed.notify_all();
        }
        return *this;
    }
    operator bool() const { return m_value.load(); }
    // Sleeps for the duration or until the flag is set; true when the whole pause passed.
    bool Pause(std::chrono::microseconds duration) const
    {
        if (duration <= std::chrono::microseconds::zero()) {
            return !m_value.load();
        }
        std::unique_lock lock(m_mutex);
        return !m_changed.wait_for(lock, duration, [&] { return m_value.load(); });
    }

private:
    std::atomic<bool> m_value{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
};

class CScopeDevice {
public:
    // Takes the driver cell (GetUsbDriver) and the store whose probe library it reads (the
    // process-wide store when null).
    explicit CScopeDevice(CUsbWinDriver** driverHolder, ScopeStateStore* store = nullptr);
    ~CScopeDevice();
    CScopeDevice(const CScopeDevice&) = delete;
    CScopeDevice& operator=(const CScopeDevice&) = delete;

    ScopeStateStore& Store() const;

    // Fields, in the order of the design.
    CUsbWinDriver** driverHolder;
    TriggerRecord triggerSettings;          // STORE_TRIGGER, levels ordered
    int32_t testMode = 0;                   // STORE_TEST_MODE
    float samplesPerScreen = 0.0f;          // automatic set-up
    std::map<int, float> periods;           // automatic set-up: channel -> period in seconds
    int32_t displayMode = MODE_SCOPE;       // STORE_DISPLAY_MODE
    bool paired = false;                    // A and B, or C and D, both on
    int32_t timeBaseIndex = 14;             // TimeBaseIndex in use
    int32_t blocksPerRead = 0;              // 2048-byte blocks per data read
    int32_t oversampling = 1;               // normal mode: device samples per kept sample
    std::chrono::steady_clock::time_point armedAt{}; // when the last capture was armed
    AbortFlag abort;                        // set by MSG_ABORT; ends the status waits
    std::array<int32_t, 4> channelSlotCodes = {0, 0x8000, 0x4000, 0xC000};
    DigitalOptions digitalOptions;          // STORE_DIGITAL_OPTIONS
    RecordLength recordLength;              // STORE_RECORD_LENGTH
    std::array<uint8_t, Device::kCommandBufferBytes> commandBuffer{};
    FilterSettings filterSettings;          // STORE_FILTERS; cut-offs may be lowered on read
    std::array<float, 4> peaks{};           // largest magnitude of the last normal-mode frame
    std::array<bool, 4> clipped{};          // the last read of the channel reached the converter's limits
    int32_t ringIndex = 0;                  // slow mode: slot the next read fills
    std::recursive_mutex deviceMutex;       // ring index and frame lists
    int32_t ringSize = 1;                   // slow mode: reads per screen
    bool normalMode = true;                 // time-base index below 19
    bool armPending = false;                // slow mode: arm and restart the block counter
    ChannelSettings channelSettings;        // STORE_CHANNELS, automatic ranges replaced
    FftSettings fftSettings;                // STORE_FFT_SETTINGS
    std::array<std::vector<FrameListRecord>, 4> frameLists; // samples owned (new[])
    TimeBaseRecord timeBaseRecord{80000000, 80, 32, 3, 0, 80000000, 0};
    HistoryPosition historyPosition;        // STORE_HISTORY, for replays
    std::vector<uint8_t> readBuffer;        // a channel read's raw bytes, kept between frames
    std::vector<uint8_t> decimatedBuffer;   // the kept samples of a decimated read, the same
    // Sample arrays of earlier frames (their float count beside them), for the next frames.
    std::vector<std::pair<std::unique_ptr<float[]>, int32_t>> spareSamples;

    // Slow mode: the block number the last WaitRollBlock returned.
    int lastRollBlock = 0;
    // Bounds of the waits that run while the hub delivers (ready handshake, calibration
    // read-back): a device that never answers cannot hold the program. Capture waits run on
    // the worker thread and end on abort instead.
    int statusWaitLimitMs = 2000;
    // The last ready handshake ran out of time with the device answering: it never reported
    // itself ready for a capture.
    bool readyWaitExpired = false;
    // Pause after each power-sequence step of InitDevice.
    int powerStepPauseMs = 250;

    // Channel on: range code neither 0 nor 34.
    bool ChannelOn(int channel) const;
    bool AnyChannelOn() const;

private:
    ScopeStateStore* m_store;
};

// Whether the driver reports the device open and attached.
bool DeviceAttached(const CScopeDevice& device);
// Attached, and its last transfer did not fail for want of an answer.
bool DeviceAnswering(const CScopeDevice& device);

// Appends one command frame at length and adds 8. Only the low 16 bits of value are sent.
// A frame that would not fit in capacity bytes is not written; false then.
bool BuildCommandFrame(uint16_t reg, uint32_t value, uint8_t* buffer, int& length,
                       int capacity = Device::kCommandBufferBytes);

// Sends a batch of length bytes from the buffer.
bool SendBatch(CScopeDevice& device, uint8_t* buffer, int length);
// Sends one frame from a local buffer.
bool SendFrame(CScopeDevice& device, uint16_t reg, uint32_t value);
// Sends a status request and reads the 512-byte block into status.
bool RequestStatus(CScopeDevice& device, uint8_t* status);

// Polls the status block until byte index holds expected (true), a transfer fails (false),
// the abort flag is set (true: callers look at the byte again) or, when limitMs is not
// negative, the time runs out (false). Between two polls it pauses for pause, doubled after
// each poll up to longestPause (no pause when zero).
bool PollStatus(CScopeDevice& device, uint8_t* status, int index, uint8_t expected, int limitMs = -1,
                std::chrono::microseconds pause = {}, std::chrono::microseconds longestPause = {});
// The rate the device samples at: the effective rate times the oversampling.
int64_t DeviceSampleRate(const CScopeDevice& device);
// The time the device takes to fill one record at the programmed rate (0 when unknown).
std::chrono::microseconds RecordDuration(const CScopeDevice& device);
bool RequestReadyAndWait(CScopeDevice& device);
bool ArmCapture(CScopeDevice& device);

enum WaitCaptureResult { CAPTURE_DONE = 0, CAPTURE_ABORTED = 1, CAPTURE_TRANSFER_FAILED = 2 };
int WaitCaptureDone(CScopeDevice& device);

// The relay word the device reports for REG_RELAY_1 or REG_RELAY_2.
uint16_t DecodeRelayWord(const uint8_t* status, uint16_t reg);
// Whether the reported word equals the expected one (signed 16-bit comparison); any register
// other than the two relay registers counts as matching.
bool RelayWordMatches(const uint8_t* status, uint16_t reg, uint16_t expected);
bool CheckRelays(CScopeDevice& device);

enum VersionResult { VERSION_OK = 0, VERSION_TRANSFER_FAILED = 2 };
int ReadDeviceVersion(CScopeDevice& device, std::string& text);

bool RequestChannelData(CScopeDevice& device, int channel, int blocks);
bool RequestChannelBlock(CScopeDevice& device, int channel, int blocks, int blockIndex);
bool WaitRollBlock(CScopeDevice& device, int& blockIndex);

// Frees the samples of every frame-list record and empties the lists.
void FreeFrameLists(CScopeDevice& device);
// Most sample arrays FreeFrameLists keeps for later frames (one per channel).
inline constexpr std::size_t kMaxSpareSampleArrays = 4;

} // namespace Tessaryn
