#pragma once
// Scripted subscribers for the hub tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/IThread.h"
#include "core/OscControl.h"

namespace Tessaryn::Testing {

// Safety net for waits on other threads; never reached when the code is right.
inline constexpr auto kGenerous = std::chrono::seconds(10);

using MessageId = std::pair<int, int>; // (category, type)

// Thread-safe record of what one subscriber received, with waits on it.
class MessageLog {
public:
    void Add(const OscMessage& message)
    {
        std::lock_guard lock(m_mutex);
        m_messages.emplace_back(message.category, message.type);
        m_changed.notify_all();
    }
    std::vector<MessageId> Messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // Hub broadcasts (category 0) only, by type.
    std::vector<int> HubTypes() const
    {
        std::vector<int> types;
        for (const auto& [category, type] : Messages()) {
            if (category == MSG_CAT_UI) {
                types.push_back(type);
            }
        }
        return types;
    }
    int Count(int category, int type) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), MessageId{category, type}));
    }
    // Waits until the message has been received `times` times in all.
    bool WaitFor(int category, int type, int times = 1) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kGenerous, [&] {
            return std::count(m_messages.begin(), m_messages.end(), MessageId{category, type}) >= times;
        });
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<MessageId> m_messages;
};

// A subscriber without a thread: records every message and runs an optional hook in place.
// The test sends its acknowledgements.
class RecordingSubscriber : public CSubscriber {
public:
    int OnMessage(const OscMessage* message) override
    {
        log.Add(*message);
        if (hook) {
            hook(*message);
        }
        return 0;
    }
    MessageLog log;
    std::function<void(const OscMessage&)> hook;
};

// A stage on its own worker thread that follows the hub's conventions: MSG_START wakes the
// start job, MSG_STOP sets the stop event, and a frame (MSG_ACQ_FRAME, or MSG_ACQUIRE for
// the acquiring stage) sets the process event; every job ends with its acknowledgement.
// The acquiring stage publishes MSG_ACQ_FRAME before its frame acknowledgement; its step
// may be made to wait for MSG_ABORT, as a capture waits for the device.
class ScriptedStage : public CSubscriber, public CIThread {
public:
    ScriptedStage(COscControl& hub, int category, bool acquires = false)
        : m_hub(hub), m_category(category), m_acquires(acquires)
    {
    }
    ~ScriptedStage() override { EndWorker(); }

    int OnMessage(const OscMessage* message) override
    {
        log.Add(*message);
        if (message->category == MSG_CAT_UI) {
            switch (message->type) {
            case MSG_START:
                m_aborted = false;
                m_abortEvent.Reset();
                Wake();
                break;
            case MSG_STOP:
                SignalStop();
                break;
            case MSG_ABORT:
                m_aborted = true;
                m_abortEvent.Set();
                break;
            case MSG_ACQUIRE:
                SetPhase(MSG_ACQUIRE);
                if (m_acquires) {
                    SignalProcess();
                }
                break;
            case MSG_FRAME_DONE:
                SetPhase(MSG_FRAME_DONE);
                break;
            default:
                break;
            }
        } else if (!m_acquires && IsMessage(*message, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
            SignalProcess();
        }
        return 0;
    }

    // The acquiring stage's step waits for MSG_ABORT (a capture that never triggers).
    void WaitForAbortInStep(bool wait) { m_waitForAbort = wait; }

    MessageLog log;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> frames{0};
    // Set while the acquiring stage's step is waiting for MSG_ABORT.
    Platform::Event stepWaiting;

protected:
    void OnStart() override
    {
        ++starts;
        m_hub.Acknowledge(*this, m_category, MSG_ACK_STARTED);
    }
    void OnStop() override
    {
        ++stops;
        m_hub.Acknowledge(*this, m_category, MSG_ACK_STOPPED);
    }
    void OnProcess() override
    {
        if (m_acquires) {
            if (m_waitForAbort && !m_aborted) {
                stepWaiting.Set();
                m_abortEvent.Wait(kGenerous);
                m_abortEvent.Reset();
            }
            const OscMessage frame = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
            m_hub.OnMessage(&frame);
        }
        ++frames;
        m_hub.Acknowledge(*this, m_category, MSG_ACK_FRAME_DONE);
    }

private:
    COscControl& m_hub;
    const int m_category;
    const bool m_acquires;
    std::atomic<bool> m_waitForAbort{false};
    std::atomic<bool> m_aborted{false};
    Platform::Event m_abortEvent;
};

} // namespace Tessaryn::Testing
