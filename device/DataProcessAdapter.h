#pragma once
// The acquisition stage: owns the instrument during a run. On MSG_START it takes the settings
// from the store and programs the device in place (automatic ranges and set-up included);
// each MSG_ACQUIRE runs one acquisition step on its worker (arm, wait, read, convert, hand
// over, publish MSG_ACQ_FRAME); a replay thread converts a stored raw frame again on request.
//
// Every phase is acknowledged, with or without a device: a start always runs the start job,
// and a step without an open device publishes the frame and its acknowledgement unread.
//
// Replays wait on the shared "PauseData" broadcast event, where each request is seen once.
// A replay request snapshots the settings on the delivering thread; the replay thread applies
// them and converts under the capture mutex, which the worker holds for each step's read and
// frame hand-over, so a replay and a capture never touch the frame lists at the same time.
// The delivering thread never waits on that mutex, so nothing waits for a worker that is
// itself waiting to deliver.
#include <array>
#include <atomic>
#include <deque>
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
#include "platform/BroadcastEvent.h"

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
    void Apply(const Settings& settings);
    void Configure();
    void UpdateAutoRanges();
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
    ChannelSettings m_channels{};
    ChannelSettings m_previousChannels{};
    mutable std::mutex m_resultsMutex;
    AutoRangeResults m_results{};
    std::array<std::atomic<bool>, 4> m_autoRangePending{true, true, true, true};

    // Held by the worker for a step's read and frame hand-over and by the replay thread for a
    // replay; never taken by the delivering thread.
    std::mutex m_captureMutex;

    std::shared_ptr<Platform::BroadcastEvent> m_replayEvent;
    std::mutex m_replayMutex;
    std::deque<Settings> m_replaySettings; // one per request, in publishing order
    std::jthread m_replayThread;
};

} // namespace Tessaryn
