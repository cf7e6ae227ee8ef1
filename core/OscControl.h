#pragma once
// The hub: drives every stage and view through the start / step / stop barrier.
//
//  Start: MSG_START to the active subscribers; each answers (category, 1); when all are in:
//         MSG_ALL_STARTED, then MSG_ACQUIRE.
//  Step:  the acquisition stage publishes MSG_ACQ_FRAME and its (1,7); every other active
//         subscriber answers (category, 7); when all are in: MSG_FRAME_DONE and the next
//         MSG_ACQUIRE, or the stop if one is pending.
//  Stop:  MSG_ABORT, then MSG_STOP once the running step is complete; each answers
//         (category, 4); when all are in: levelling, MSG_ALL_STOPPED, and a new start when a
//         restart was requested (MSG_RESTART_REQUEST) before the stop, or a start was
//         commanded while the stop was being completed.
//
// A start commanded while a stop is under way (running with the stop pending, or stopped with
// stop answers outstanding) cannot begin yet; it is kept and carried out as soon as that stop
// is complete, so that a start given after a stop is never lost. A user stop
// (ClearRestartPending) drops a kept start: the later command wins.
//
// Acknowledgements are counted (any category; the type names the phase) and never forwarded;
// MSG_RESTART_REQUEST only sets the restart flag; every other message handed to OnMessage is
// passed unchanged to all active subscribers.
//
// Each phase expects one answer from every subscriber that was active when it began, and
// counts only that: Acknowledge drops a subscriber's second answer, an answer whose type is
// not the phase's, and any answer from a subscriber that joined after the phase began. A
// subscriber that leaves the active list during a phase counts as having answered it.
//
// Threads: acknowledgements arrive on any thread and are counted without the mutex; the
// thread whose acknowledgement completes a barrier crosses it (under the mutex). Commands and
// barrier crossings are serialised with deliveries by the re-entrant mutex, so a subscriber
// may publish, acknowledge or command from inside its OnMessage.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/Pulisher.h"

namespace Tessaryn {

class COscControl : public CPulisher {
public:
    // A fresh hub with the initial values (stopped, stop-pending set, nothing expected).
    // The program uses the process-wide one (Instance); tests may build their own.
    COscControl() = default;
    ~COscControl() override = default;

    // The process-wide hub, created on first use.
    static COscControl* Instance();
    // Deletes the process-wide hub and clears the pointer (the main window's clean-up).
    static void DestroyInstance();

    // OSC_CMD_START, OSC_CMD_STOP or OSC_CMD_CONTINUE; any other value does nothing.
    void Command(int command);

    // Acknowledgements, MSG_RESTART_REQUEST, and every message meant for the other
    // subscribers. Returns 0.
    int OnMessage(const OscMessage* message) override;

    // Records `type` as the subscriber's phase and counts the acknowledgement when it is the
    // one the subscriber owes for the running phase (see above).
    void Acknowledge(CSubscriber& subscriber, int category, int type);

    // OSC_STATE_RUNNING or OSC_STATE_STOPPED.
    int State() const { return m_state.load(); }
    bool IsStopped() const { return State() == OSC_STATE_STOPPED; }

    // Restart-pending: set by MSG_RESTART_REQUEST; a user stop clears it first.
    bool RestartPending() const { return m_restartPending.load() > 0; }
    // Called just before a stop that must end the run: clears restart-pending and refuses
    // restart requests until that stop is complete, so that a stage asking for a restart
    // meanwhile (the acquisition after an automatic range) cannot undo it. Returns 1 when a
    // restart was pending, else 0.
    // It also drops a start kept for the end of the stop under way.
    int ClearRestartPending()
    {
        m_startKept = false;
        return m_restartPending.exchange(kRestartRefused) > 0 ? 1 : 0;
    }
    // A start commanded during a stop, kept for its end.
    bool StartKept() const { return m_startKept.load(); }

    // The barrier's bookkeeping (read-only; for the main window and tests).
    int StopPending() const { return m_stopPending.load(); }
    int Expected() const { return m_expected.load(); }
    int AcknowledgementCount() const { return m_counter.load(); }
    // True when every acknowledgement of the current phase is in. A surplus (an
    // acknowledgement handed to OnMessage without its sender after the phase was complete)
    // still counts as complete, so that it cannot keep the hub from ever starting again.
    bool AllAcknowledged() const { return m_counter.load() >= m_expected.load(); }

protected:
    // A subscriber that leaves the active list during a phase is counted as having answered.
    void LeftActiveList(CSubscriber* subscriber) override;

private:
    // Counts one acknowledgement of the type; the thread that completes the phase crosses
    // its barrier.
    void CountAcknowledgement(int type);
    // Sets the counter to 0 only if every acknowledgement is in, and begins a new phase;
    // false otherwise.
    bool ResetCounter();
    // Under the mutex, after the counter was reset: expected := active size, and every active
    // subscriber owes one acknowledgement of the type for this phase.
    void BeginPhase(int acknowledgementType);
    // A frame phase, then MSG_ACQUIRE.
    void BeginFrame();
    // answersRestart: the start that a pending restart asked for (it leaves a refusal alone).
    void Start(bool answersRestart = false);
    void Stop();
    void Continue();
    // expected := active size, running, stop-pending and restart-pending cleared, MSG_START.
    void BeginStartPhase(bool answersRestart);
    void BroadcastHub(int type);
    // Barrier crossings, under the mutex, by the thread whose acknowledgement completed them.
    void OnAllStarted(std::uint64_t phase);
    void OnAllStopped();
    void OnAllFramesDone(std::uint64_t phase);

    std::atomic<int> m_stopPending{1};
    std::atomic<int> m_expected{0};
    std::atomic<int> m_counter{0};
    // 0, 1 (a restart is pending) or kRestartRefused (a stop that ends the run is under way).
    static constexpr int kRestartRefused = -1;
    std::atomic<int> m_restartPending{0};
    std::atomic<int> m_state{OSC_STATE_STOPPED};
    std::atomic<bool> m_startKept{false};
    // Advanced whenever a phase is completed or a new one begins, so that exactly one thread
    // crosses each barrier.
    std::atomic<std::uint64_t> m_phaseId{0};
    // Numbers the answers handed out (BeginPhase); with the type in the low bits.
    static constexpr int kTypeBits = 4;
    static constexpr std::uint64_t kTypeMask = (1u << kTypeBits) - 1;
    std::uint64_t m_phaseNumber = 0;
};

} // namespace Tessaryn
