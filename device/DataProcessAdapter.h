#pragma once
// The acquisition stage: owns the instrument during a run. On MSG_START it takes the settings
// from the store and programs the device in place (automatic ranges and set-up included);
// each MSG_ACQUIRE runs one acquisition step on its worker (arm, wait, read, convert, hand
// over, publish MSG_ACQ_FRAME); a replay thread converts a stored raw frame again on request.
//
// Every phase is acknowledged, with or without a device: a start always runs the start job,
// and a step without a device publishes the frame and its acknowledgement unread.
//
// When the instrument fails:
// - A start whose programming fails (device not open, start-up sequence or configuration
//   transfer failed) publishes MSG_ACQ_START_FAILED from its start job, and nothing is
//   captured from it: the device counts as gone until a later start programs it. The start
//   ends at the first failure once the device has vanished (an unplug, or the device watch
//   closing the driver), so it does not send to a device that is no longer there.
// - A step that finds the device gone (not open, or its last transfer failed without an
//   abort) publishes MSG_ACQ_DEVICE_GONE, once per loss. From then on every step of the run
//   publishes an empty frame no sooner than EmptyFrameInterval after the previous frame,
//   waiting on the abort, stop and quit events, so the hub's cycle goes on at a modest pace
//   and a stop is never delayed. A device opened again under a running capture is not read
//   until the next start has programmed it.
//
// Replays wait on the shared "PauseData" broadcast event, where each request is seen once.
// A replayed frame whose memory cannot be had is not shown: MSG_ACQ_REPLAY_FAILED, then
// MSG_ACQ_REPLAYED (or its export form) as after every replay, over emptied channel frames.
// A replay request snapshots the settings on the delivering thread; the replay thread applies
// them and converts under the capture mutex, which the worker holds for each step's read and
// frame hand-over, so a replay and a capture never touch the frame lists at the same time.
// The delivering thread never waits on that mutex, so nothing waits for a worker that is
// itself waiting to deliver.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/ChannelValueRecord.h"
#include "core/DigitalOptions.h"
#include "core/FftSettings.h"
#include "core/IThread.h"
#include "core/StoreSectionRecords.h"
#include "core/Subscriber.h"
#include "core/TriggerRecord.h"
#include "device/AutoRange.h"
#include "device/CaptureBudget.h"
#include "platform/BroadcastEvent.h"
#include "platform/Event.h"

namespace Tessaryn {

class COscControl;
class CScopeDevice;
class CUsbWinDriver;
class ScopeStateStore;

class CDataProcessAdapter : public CSubscriber, public CIThread {
public:
    static constexpr const char* kReplayEventName = "PauseData";

    // The process-wide hub, store, USB driver cell and "PauseData" event.
    CDataProcessAdapter();
    CDataProcessAdapter(COscControl& hub, ScopeStateStore& store, CUsbWinDriver** driverHolder,
                        const std::string& replayEventName = kReplayEventName);
    ~CDataProcessAdapter() override;

    int OnMessage(const OscMessage* message) override;
    // Takes the settings from the store and gives them to the device (MSG_START).
    virtual void ApplySettings();

    // Sets the start event only while the USB device is open (MSG_ACQUIRE before any start).
    void Wake() override;

    CScopeDevice& Device() { return *m_device; }
    AutoRangeResults AutoRanges() const;
    int AutoRangeCount() const { return m_autoRangeCount.load(); }

    // The shortest time between two empty frames.
    static constexpr std::chrono::milliseconds kEmptyFrameFloor{20};
    // Time between two frames of a run without its device: the time one record of the run's
    // time base spans, at least kEmptyFrameFloor and at most a second.
    static std::chrono::milliseconds EmptyFrameIntervalFor(int timeBaseIndex);
    // The interval of the current run (set at its start).
    std::chrono::milliseconds EmptyFrameInterval() const
    {
        return std::chrono::milliseconds(m_emptyFrameIntervalMs.load());
    }
    // True from a failed start or a lost device until a start programs the device again.
    bool DeviceGone() const { return m_deviceGone.load(); }
    // Waits between empty frames that ran their whole time.
    int PacedWaits() const { return m_pacedWaits.load(); }
    // A capture is armed no sooner than this after the previous one was armed. It counts from
    // one arm to the next, so it never adds to a capture's own time: a record as long as the
    // period or longer is armed again as soon as it has been read, so it runs while the
    // stages work on the last frame, and is read once they are done with it (the hub's cycle
    // holds a read back only while a stage is still busy). Short
    // records at fast time bases would otherwise be captured as fast as the stages can take
    // them, keeping every thread busy. Every captured frame still reaches every stage. Zero:
    // no floor (benchmarks of the pipeline's own speed).
    static constexpr std::chrono::milliseconds kCapturePeriodFloor{20};
    void SetCapturePeriodFloor(std::chrono::milliseconds floor) { m_capturePeriodMs = static_cast<int>(floor.count()); }
    // The share of a core the run may take (CaptureBudget): captures are spaced further than
    // the floor where the process's processor time per capture asks for it. 0: no budget.
    void SetProcessorShare(double share) { m_budget.SetShare(share); }
    // Runs in the start job, on the worker, just before it asks the hub for the restart that
    // applies automatic ranges: a seam for tests that must act at that moment. Set it before
    // the start it is meant for.
    void SetBeforeRangingRestart(std::function<void()> hook) { m_beforeRangingRestart = std::move(hook); }
    // The most memory in bytes one replay may take for its arrays (no limit by default): a
    // replay needing more is refused as one whose memory could not be had. For tests.
    void SetReplayMemoryLimit(int64_t bytes) { m_replayMemoryLimit = bytes; }

protected:
    void OnProcess() override;
    void OnStart() override;
    void OnStop() override;

private:
    // The store's settings as one request saw them.
    struct Settings {
        bool initPending = false;
        ChannelSettings channels{};
        TriggerRecord trigger{};
        int32_t displayMode = MODE_SCOPE;
        FftSettings fft{};
        FilterSettings filters{};
        int32_t testMode = 0;
        RecordLength recordLength;
        DigitalOptions digital{};
    };

    Settings TakeSettings();
    // False when the start-up sequence ran and failed.
    bool Apply(const Settings& settings);
    // True when the device was programmed.
    bool Configure();
    // The device vanished, or its last transfer failed while no abort was asked for.
    bool DeviceLost() const;
    // Waits until the interval since the previous frame has passed (or quit, stop, abort):
    // true when it waited the whole time.
    bool WaitSinceLastFrame(std::chrono::milliseconds interval);
    // The same since the previous capture was armed.
    bool WaitSinceLastArm(std::chrono::microseconds interval);
    // After a read: true when the next capture may be armed now, having waited (at most
    // kEarlyArmWait, ended by a stop) for the period since the last arm to pass.
    bool ArmEarly();
    static constexpr std::chrono::milliseconds kEarlyArmWait{20};
    // The shortest time from one arm to the next: the floor, or what the budget asks.
    std::chrono::microseconds CapturePeriod() const;
    bool WaitUntil(std::chrono::steady_clock::time_point due);
    void WaitBeforeEmptyFrame();
    void UpdateAutoRanges();
    // Once per run: MSG_ACQ_HISTORY_LIMITED when the run's frames are stored fewer than 32 times.
    void TellHistoryLimit();
    // A single sweep in the scope's normal mode: the run stops after this frame.
    bool SingleSweepEnds(int32_t displayMode) const;
    // Checks the relay words and arms a capture.
    void Arm();
    void ReplayLoop(std::stop_token stop, Platform::BroadcastEvent::Generation seen);
    bool DeviceOpen() const;
    void Publish(int type, const void* data = nullptr);

    COscControl& m_hub;
    ScopeStateStore& m_store;
    CUsbWinDriver** m_driverHolder;
    std::unique_ptr<CScopeDevice> m_device;

    // Written on the delivering thread (MSG_START) and read by the worker between runs.
    TriggerRecord m_trigger{};
    bool m_autoSetupPending = false;
    std::atomic<int> m_autoRangeCount{0};
    std::function<void()> m_beforeRangingRestart;
    ChannelSettings m_channels{};
    ChannelSettings m_previousChannels{};
    mutable std::mutex m_resultsMutex;
    AutoRangeResults m_results{};
    std::array<std::atomic<bool>, 4> m_autoRangePending{true, true, true, true};
    // Frames in a row that would fit a smaller range, per channel: the worker's during a run,
    // emptied by each start while the worker is idle.
    std::array<AutoRangeHold, 4> m_autoRangeHolds{};

    // Device failures. The start's results are written on the delivering thread before it sets
    // the start event; the rest belongs to the worker.
    bool m_initFailed = false;
    std::atomic<bool> m_startFailed{false};
    std::atomic<int> m_startFailure{START_FAILED_SETTINGS};  // why, when it failed
    std::atomic<bool> m_deviceGone{false};
    bool m_goneReported = false;
    bool m_historyLimitTold = false; // the worker's
    bool m_nextArmed = false;        // the worker's: the next capture was armed by the last step
    std::chrono::steady_clock::time_point m_lastFrame{};
    std::chrono::steady_clock::time_point m_lastArm{};
    std::atomic<int> m_pacedWaits{0};
    std::atomic<int> m_capturePeriodMs{static_cast<int>(kCapturePeriodFloor.count())};
    CaptureBudget m_budget; // the worker's, but for its share
    std::atomic<int> m_emptyFrameIntervalMs{static_cast<int>(kEmptyFrameFloor.count())};
    // Set by MSG_ABORT and the destructor, reset by MSG_START: ends the wait before an empty frame.
    Platform::Event m_abortEvent;

    // Held by the worker for a step's read and frame hand-over and by the replay thread for a
    // replay; never taken by the delivering thread.
    std::mutex m_captureMutex;

    std::shared_ptr<Platform::BroadcastEvent> m_replayEvent;
    std::mutex m_replayMutex;
    std::deque<Settings> m_replaySettings; // one per request, in publishing order
    std::atomic<int64_t> m_replayMemoryLimit{INT64_MAX};
    std::jthread m_replayThread;
};

} // namespace Tessaryn
