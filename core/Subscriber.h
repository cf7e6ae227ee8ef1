#pragma once
// Base of every message receiver of the hub.
//
// A subscriber leaves the hub (Unsubscribe with now set) before it is destroyed, at the top
// of its own destructor: once Unsubscribe has returned, no delivery reaches it any more (a
// delivery on another thread is waited for).
#include <atomic>
#include <cstdint>

#include "core/OscMessage.h"

namespace Tessaryn {

class COscControl;

class CSubscriber {
public:
    CSubscriber() = default;
    virtual ~CSubscriber() = default;
    CSubscriber(const CSubscriber&) = delete;
    CSubscriber& operator=(const CSubscriber&) = delete;

    // Receives one message on the delivering thread, inside the hub's delivery. Most
    // receivers copy what they need and set an event of their worker. The result is not read.
    virtual int OnMessage(const OscMessage* message) = 0;

    int Phase() const { return m_phase.load(); }
    void SetPhase(int phase) { m_phase.store(phase); }
    bool Started() const { return m_started.load(); }
    void SetStarted(bool started) { m_started.store(started); }

protected:
    // The type of the last acknowledgement sent (1, 4 or 7) or of the last hub message
    // recorded (6 after MSG_ACQUIRE, 8 after MSG_FRAME_DONE). Written by the delivering thread
    // and the worker, hence atomic.
    std::atomic<int> m_phase{3};
    // Free for the subclass (the acquisition stage sets it when its start job has run).
    std::atomic<bool> m_started{false};

private:
    friend class COscControl;
    // The answer this subscriber still owes the hub: the phase's number and the
    // acknowledgement type it waits for (0: none). Handed out by the hub to every active
    // subscriber when a phase begins and taken back by the first matching acknowledgement, so
    // that each subscriber is counted once per phase and a late answer to an earlier phase is
    // not counted for the current one.
    std::atomic<std::uint64_t> m_owedAnswer{0};
};

} // namespace Tessaryn
