#pragma once
// A model of the oscilloscope as the device protocol sees it, offered as a USB backend.
//
// It parses the command-frame batches written to endpoint 0x02 into a register file (and a
// log of every frame, in order; a batch that only asks for the status block is counted by
// StatusReads() instead, so that polling leaves no trail), answers status requests with the 512-byte block on 0x84
// (relay echoes, state, firmware version, slow-mode block counter, calibration read-back),
// runs the ready handshake, arming, capture and read start as the registers say, and serves
// sample blocks of signed 16-bit little-endian samples on 0x86. Each channel's signal, in
// volts at the probe tip, is encoded with the inverse of the program's conversion: the
// calibration value of the input range the relay words select, and the probe factor.
//
// Device behaviour the protocol leaves open, as modelled here:
// - The input range is read from the relay words (attenuator bit, gain nibble); the sample
//   clock is 80 MHz (20 MHz while a channel pair is on) divided by the clock divider.
// - REG_RUN_MODE 1 with REG_TRIGGER_MODE 0x0800 is the rolling (slow) mode; arming starts it
//   and status byte 120 counts the blocks of (REG_RECORD_BLOCKS / 8) x 1024 samples.
// - REG_TRIGGER_MODE 0x2000 arms a trigger. Writing REG_TRIGGER_SOURCE selects a level
//   trigger: kind (bits 12-15), source channel (bits 8-9) and mode (low byte) as
//   TriggerDetector describes them, on the levels of REG_TRIGGER_LEVEL_A/B, the times of
//   REG_TRIGGER_TIME1/2 (80 MHz ticks) and, for kinds 1-8, the hysteresis of
//   REG_TRIGGER_HYSTERESIS. The comparator has a hysteresis of its own, a small share of the
//   converter's span or ten times the channel's noise when that is larger: the edge kind 0
//   uses it, the other kinds use it where less is programmed (0 % too), so noise never fakes
//   a crossing, a pulse or a runt. Writing REG_TRIGGER_PATTERN_MASK selects the
//   logic pattern trigger, which this instrument does not do: it says so once on standard
//   error and captures run free.
// - A capture triggers on the first event from the end of its pre-trigger part on; the event
//   is the sample at the trigger position. The signal is searched a stretch at a time, at
//   arming and at each status poll, so a rare event triggers later. With REG_SWEEP_MODE 2
//   (automatic) a capture without an event completes anyway once the signal of a record, or
//   of 20 ms if longer, has passed; otherwise, after a long search without one, the capture
//   waits until it is re-armed or the ready request ends it.
// - Samples saturate at the 12-bit converter's -2048 .. 2047.
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/usb/UsbBackend.h"
#include "simulator/FirmwareModel.h"
#include "simulator/InstrumentConfig.h"
#include "simulator/TriggerDetector.h"

namespace Tessaryn::Simulator {

struct CommandFrame {
    uint16_t reg = 0;
    uint16_t value = 0;
    friend bool operator==(const CommandFrame&, const CommandFrame&) = default;
};

struct VendorRequestRecord {
    uint8_t request = 0;
    uint16_t value = 0;
    friend bool operator==(const VendorRequestRecord&, const VendorRequestRecord&) = default;
};

class SimulatedInstrument : public std::enable_shared_from_this<SimulatedInstrument> {
public:
    static constexpr int kStatusBlockBytes = 512;
    static constexpr int kStateReady = 15;
    static constexpr int kStateBusy = 1;
    // The calibrated input ranges, in the order of their calibration addresses.
    static constexpr int kRangeCount = 11;

    explicit SimulatedInstrument(InstrumentConfig config = {});
    ~SimulatedInstrument();

    void SetConfig(const InstrumentConfig& config);
    InstrumentConfig Config() const;
    void SetChannel(int channel, const ChannelSetup& setup);

    // Calibration memory, by read-back address (table A at 0-252, table B at 256-508).
    int32_t CalibrationWord(uint32_t address) const;
    void SetCalibrationWord(uint32_t address, int32_t word);
    // Address of a calibrated range (0-10) and channel in table A or B.
    static uint32_t CalibrationAddress(bool tableB, int range, int channel);

    // What the instrument received.
    std::vector<CommandFrame> CommandLog() const;
    std::vector<std::vector<CommandFrame>> CommandBatches() const;
    std::vector<VendorRequestRecord> VendorRequests() const;
    int MalformedFrames() const;
    void ClearLogs();
    uint16_t Register(uint16_t reg) const;
    int State() const;
    int StatusReads() const;
    // Bulk transfers begun on an endpoint since the logs were cleared.
    int TransfersBegun(uint8_t endpoint) const;
    // Data reads waiting on 0x86 for a read request.
    int PendingDataReads() const;
    // Time spent answering the program's transfers (parsing commands, generating the signals,
    // serving data), in total while measuring was switched on: what a real device does on its
    // own, so that measurements of the program can leave it out. Off by default: reading the
    // thread's processor clock costs a system call on every transfer.
    void MeasureBusyTime(bool on) { m_measureBusy.store(on); }
    std::chrono::nanoseconds BusyTime() const { return std::chrono::nanoseconds(m_busyNs.load()); }
    // The processor time of the same work (less than BusyTime when other work shares the cores).
    std::chrono::nanoseconds BusyCpuTime() const { return std::chrono::nanoseconds(m_busyCpuNs.load()); }
    // Rolling mode, free-running pacing: lets the block counter run ahead by count blocks.
    void AdvanceRollBlocks(int count);

    // The raw sample the channel's input would give for this voltage at the probe tip.
    int16_t EncodeVolts(int channel, double volts) const;
    // The signal time of the first sample of the last data read, and the time between samples.
    struct ReadTiming {
        double firstSample = 0.0;
        double interval = 0.0;
    };
    ReadTiming LastReadTiming() const;

    // Failure switches (also set from InstrumentConfig::failures by SetConfig).
    void Unplug();
    void Replug(); // a new attachment: registers and state reset, calibration kept
    bool IsPlugged();
    // After skip more transfers, the next count bulk transfers on the endpoint (0 = any
    // endpoint) fail this way.
    void FailTransfers(uint8_t endpoint, int count, TransferFailure failure, int skip = 0);
    // Data reads deliver at most this many bytes (0 switches short reads off).
    void SetShortReads(int maxBytes);
    // Calibration read-backs echo an address that never matches the one asked for.
    void SetCalibrationEchoBroken(bool broken);
    // The device never reports the ready state again (until switched off).
    void SetStuck(bool stuck);

    // The firmware paths (see FirmwareModel): a copy to look at, and changes under the lock.
    FirmwareModel Firmware() const;
    void EditFirmware(const std::function<void(FirmwareModel&)>& edit);

    // Backend side (used by the connection objects).
    uint64_t Generation() const;
    bool Connected(uint64_t generation) const;
    std::shared_ptr<Usb::UsbTransferOp> BeginBulk(uint64_t generation, uint8_t address,
                                                  uint8_t* buffer, int length);
    void AbortEndpoint(uint64_t generation, uint8_t address);
    bool VendorRequest(uint64_t generation, const Usb::VendorRequest& request, uint8_t* data, int& length);
    void CancelTransfer(Usb::UsbTransferOp* op);
    // The program opens the instrument: the timed failures count from the first opening.
    void NoteOpened();

private:
    struct PendingRead;
    struct Capture {
        bool armed = false;
        bool done = false;
        double t0 = 0.0;         // time of sample 0 is t0 + firstSample / rate
        long long firstSample = 0;
        double completeAt = 0.0; // when the capture is complete (infinity: waits for a trigger)
        int pollsLeft = 0;
        // A trigger event not found yet: the search goes on at every status poll.
        bool searching = false;
        long long searchNext = 0;  // next sample index to look at (from arming)
        long long before = 0;      // samples before the trigger
        long long autoUntil = -1;  // automatic sweep: the search ends here; -1 normal sweep
        int searchChunks = 0;
        int channel = 0, records = 0;
        TriggerDetector detector;
        double searchScale = 0.0;  // counts per volt of the searched channel at arming
    };
    // The trigger channel's codes the search made, kept so that the record's samples before
    // the event (up to half the record) are not made a second time when it is read: sample k
    // at m_searchCodes[k % size], valid for [m_searchKeptFrom, m_searchKeptTo).
    std::vector<int16_t> m_searchCodes;
    long long m_searchKeptFrom = 0, m_searchKeptTo = 0;
    void SearchTriggerLocked();
    // The level trigger the registers program: false (after saying why, once) for a kind
    // this instrument does not do.
    bool LevelTriggerLocked(TriggerProgram& program, int& channel);
    void SayOnceLocked(int what, const std::string& text);

    double NowLocked() const;
    void ResetDeviceLocked();
    void HandleCommandsLocked(const uint8_t* data, int length);
    void WriteRegisterLocked(uint16_t reg, uint16_t value);
    void ArmLocked();
    void StartReadLocked();
    void FillStatusLocked(uint8_t* out, int length);
    void ServeDataLocked();
    double SampleRateLocked() const;
    bool PairedLocked() const;
    double DivisorLocked(int channel) const;
    int16_t EncodeLocked(int channel, double volts) const;
    // Raw counts per volt at the probe tip for the channel's current range and probe.
    double CountsPerVoltLocked(int channel) const;
    static int16_t Encode(double countsPerVolt, double volts);
    int RangeSlotLocked(int channel) const;
    void FailAllPendingLocked();
    // Switches the timed failures on once their time since the first opening has come.
    void ApplyTimedFailuresLocked();

    mutable std::mutex m_mutex;
    std::atomic<int64_t> m_busyNs{0};
    std::atomic<int64_t> m_busyCpuNs{0};
    std::atomic<bool> m_measureBusy{false};
    InstrumentConfig m_config;
    FirmwareModel m_firmware;
    std::vector<SignalGenerator> m_signals;
    std::map<uint16_t, uint16_t> m_registers;
    std::map<uint32_t, int32_t> m_calibration;
    std::vector<std::vector<CommandFrame>> m_batches;
    std::vector<VendorRequestRecord> m_vendorRequests;
    int m_malformed = 0;
    int m_statusReads = 0;
    std::map<uint8_t, int> m_transfersBegun;

    bool m_plugged = true;
    uint64_t m_generation = 1;
    int m_state = kStateReady;
    bool m_stuck = false;
    bool m_echoBroken = false;
    int m_shortReadBytes = 0;
    struct FailureSwitch {
        int skip = 0;
        int count = 0;
        TransferFailure failure = TransferFailure::Error;
    };
    std::map<uint8_t, FailureSwitch> m_failures;
    std::optional<std::chrono::steady_clock::time_point> m_firstOpened;
    bool m_stoppedAnswering = false;
    bool m_timedUnplugDone = false;

    Capture m_capture;
    bool m_patternTrigger = false; // the pattern trigger was programmed last, not a level trigger
    std::set<int> m_said;          // what SayOnceLocked has said
    ReadTiming m_lastRead;
    bool m_rolling = false;
    double m_rollStart = 0.0;
    long long m_rollBlocks = 0; // free-running: blocks completed
    bool m_rollConsumed = false;
    double m_simTime = 0.0;     // free-running clock
    std::chrono::steady_clock::time_point m_epoch;

    // calibration read-back
    uint32_t m_calAddress = 0;
    int32_t m_calValue = 0;
    uint32_t m_calEcho = 0;
    int m_calState = 1; // a read-back state of 1 (complete) while idle
    int m_calPollsLeft = 0;
    bool m_calPending = false;

    std::vector<uint8_t> m_dataOut; // bytes waiting on 0x86
    size_t m_dataOffset = 0;
    std::deque<std::shared_ptr<PendingRead>> m_pendingReads;
    std::vector<std::pair<std::shared_ptr<Usb::UsbTransferOp>, uint8_t>> m_hanging;
};

// The USB backend that lists the simulated instrument (one device while it is plugged in).
class SimulatorBackend : public Usb::IUsbBackend {
public:
    static constexpr const char* kName = "simulator";
    explicit SimulatorBackend(std::shared_ptr<SimulatedInstrument> instrument)
        : m_instrument(std::move(instrument)) {}
    std::string Name() const override { return kName; }
    int DeviceCount() override { return m_instrument->IsPlugged() ? 1 : 0; }
    std::unique_ptr<Usb::IUsbConnection> Open(int index) override;
    const std::shared_ptr<SimulatedInstrument>& Instrument() const { return m_instrument; }

private:
    std::shared_ptr<SimulatedInstrument> m_instrument;
};

// Start-up with --simulator: adds a wall-clock paced simulated instrument with the demo
// signals (InstrumentConfig::Demo()) to the process-wide USB backend registry, after the real
// backends; its settings file, if any, is applied with SetConfig. Returns the instrument;
// calling it again returns the same one.
std::shared_ptr<SimulatedInstrument> RegisterSimulatedInstrument();

} // namespace Tessaryn::Simulator
