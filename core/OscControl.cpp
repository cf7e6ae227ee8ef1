#include "core/OscControl.h"

#include <mutex>

namespace Tessaryn {

namespace {
std::mutex g_instanceMutex;
std::atomic<COscControl*> g_instance{nullptr};
} // namespace

COscControl* COscControl::Instance()
{
    if (COscControl* hub = g_instance.load()) {
        return hub;
    }
    std::lock_guard lock(g_instanceMutex);
    if (g_instance.load() == nullptr) {
        g_instance.store(new COscControl());
    }
    return g_instance.load();
}

void COscControl::DestroyInstance()
{
    std::lock_guard lock(g_instanceMutex);
    delete g_instance.exchange(nullptr);
}

void COscControl::Command(int command)
{
    switch (command) {
    case OSC_CMD_START:
        Start();
        break;
    case OSC_CMD_STOP:
        Stop();
        break;
    case OSC_CMD_CONTINUE:
        Continue();
        break;
    default:
        break;
    }
}

void COscControl::Acknowledge(CSubscriber& subscriber, int /*category*/, int type)
{
    subscriber.SetPhase(type);
    if (!IsAcknowledgement(type)) {
        return;
    }
    // Only the answer the subscriber owes for the running phase counts: a second answer, an
    // answer of another type (a frame job that ends after the stop went out) or one from a
    // subscriber that joined during the phase would complete a later barrier too early, and
    // the barrier it really belongs to would then wait for an answer that never comes.
    std::uint64_t owed = subscriber.m_owedAnswer.load();
    if (owed == 0 || static_cast<int>(owed & kTypeMask) != type ||
        !subscriber.m_owedAnswer.compare_exchange_strong(owed, 0)) {
        return;
    }
    CountAcknowledgement(type);
}

void COscControl::LeftActiveList(CSubscriber* subscriber)
{
    // A subscriber that leaves during a phase will not answer it: it is counted as answered.
    if (const std::uint64_t owed = subscriber->m_owedAnswer.exchange(0); owed != 0) {
        CountAcknowledgement(static_cast<int>(owed & kTypeMask));
    }
}

void COscControl::BeginPhase(int acknowledgementType)
{
    // Expected is set before the answers are handed out, so that an answer counted at once
    // is compared with this phase's number.
    m_expected = static_cast<int>(ActiveList().size());
    const std::uint64_t owed = (++m_phaseNumber << kTypeBits) | static_cast<std::uint64_t>(acknowledgementType);
    for (CSubscriber* subscriber : ActiveList()) {
        subscriber->m_owedAnswer.store(owed);
    }
}

int COscControl::OnMessage(const OscMessage* message)
{
    if (message == nullptr) {
        return 0;
    }
    if (IsAcknowledgement(message->type)) {
        // Without its sender it cannot be matched with a phase: counted as it comes.
        CountAcknowledgement(message->type);
        return 0;
    }
    if (IsMessage(*message, MSG_CAT_UI, MSG_RESTART_REQUEST)) {
        int none = 0; // a pending restart stays pending; a refused one stays refused
        m_restartPending.compare_exchange_strong(none, 1);
        return 0;
    }
    Broadcast(message);
    return 0;
}

void COscControl::CountAcknowledgement(int type)
{
    // Counted without the mutex, so that an acknowledgement that does not complete the phase
    // never waits for a delivery. The phase id is read first: a crossing that finds it changed
    // lost the race to another thread (a stop or a nested command) that has already moved the
    // hub on.
    const std::uint64_t phase = m_phaseId.load();
    if (m_counter.fetch_add(1) + 1 != m_expected.load()) {
        return;
    }
    std::lock_guard lock(Mutex());
    if (m_phaseId.load() != phase) {
        return;
    }
    switch (type) {
    case MSG_ACK_STARTED:
        OnAllStarted(phase);
        break;
    case MSG_ACK_STOPPED:
        OnAllStopped();
        break;
    default:
        OnAllFramesDone(phase);
        break;
    }
}

bool COscControl::ResetCounter()
{
    // Callers hold the mutex; only acknowledgements change the counter meanwhile, and one
    // that arrives during the exchange is absorbed with the rest.
    const int expected = m_expected.load();
    int current = m_counter.load();
    do {
        if (current < expected) {
            return false;
        }
    } while (!m_counter.compare_exchange_weak(current, 0));
    ++m_phaseId;
    return true;
}

void COscControl::BeginFrame()
{
    BeginPhase(MSG_ACK_FRAME_DONE);
    BroadcastHub(MSG_ACQUIRE);
}

void COscControl::BroadcastHub(int type)
{
    const OscMessage message = MakeMessage(MSG_CAT_UI, type);
    Broadcast(&message);
}

void COscControl::BeginStartPhase(bool answersRestart)
{
    m_startKept = false;
    BeginPhase(MSG_ACK_STARTED);
    m_state = OSC_STATE_RUNNING;
    m_stopPending = 0;
    if (answersRestart) {
        // This start answers the restart that was asked for. A user stop that came in since
        // keeps its refusal: its stop command ends this run.
        int pending = 1;
        m_restartPending.compare_exchange_strong(pending, 0);
    } else {
        m_restartPending.exchange(0);
    }
    BroadcastHub(MSG_START);
}

void COscControl::Start(bool answersRestart)
{
    std::lock_guard lock(Mutex());
    if (m_state != OSC_STATE_STOPPED) {
        if (m_stopPending != 0) {
            m_startKept = true; // the stop under way ends this run; the start follows it
        }
        return;
    }
    // Kept until it has begun: levelling may complete the stop and start the run at once.
    m_startKept = true;
    Level();
    // Levelling may have completed the stop (a subscriber that left counts as answered), and
    // that may have started the run already.
    if (m_state != OSC_STATE_STOPPED || !AllAcknowledged() || !ResetCounter()) {
        return; // the stop is still being completed: its end starts the run
    }
    BeginStartPhase(answersRestart);
}

void COscControl::Stop()
{
    std::lock_guard lock(Mutex());
    if (m_state == OSC_STATE_RUNNING) {
        BroadcastHub(MSG_ABORT);
        if (!AllAcknowledged()) {
            m_stopPending = 1; // the running step completes first
            return;
        }
        if (!ResetCounter()) {
            return;
        }
        m_state = OSC_STATE_STOPPED;
        // Every active subscriber answers, also one that joined during the run.
        BeginPhase(MSG_ACK_STOPPED);
        BroadcastHub(MSG_STOP);
        return;
    }
    if (!AllAcknowledged() || !ResetCounter()) {
        return;
    }
    if (m_restartPending.load() > 0) {
        BeginStartPhase(true);
        return;
    }
    // Stopped and idle: run the stop barrier once more; it ends in MSG_ALL_STOPPED, which
    // levels the lists.
    BeginPhase(MSG_ACK_STOPPED);
    BroadcastHub(MSG_STOP);
}

void COscControl::Continue()
{
    std::lock_guard lock(Mutex());
    if (m_state == OSC_STATE_RUNNING && AllAcknowledged() && ResetCounter()) {
        BeginFrame();
    }
}

void COscControl::OnAllStarted(std::uint64_t phase)
{
    BroadcastHub(MSG_ALL_STARTED);
    // A stop issued during MSG_ALL_STARTED has moved the phase on and wins.
    if (m_phaseId.load() == phase && m_state == OSC_STATE_RUNNING && ResetCounter()) {
        BeginFrame();
    }
}

void COscControl::OnAllStopped()
{
    // The counter stays equal to expected, so that the next start finds the phase complete.
    ++m_phaseId;
    // The stop a user stop asked for is complete: restart requests (a commit once idle) count
    // again. Every start job of the run, and with it any stage's request, came before this.
    int refused = kRestartRefused;
    m_restartPending.compare_exchange_strong(refused, 0);
    Level();
    BroadcastHub(MSG_ALL_STOPPED);
    if (m_restartPending.exchange(0) > 0) {
        Start(true);
    } else if (m_startKept.load()) {
        Start();
    }
}

void COscControl::OnAllFramesDone(std::uint64_t phase)
{
    if (m_stopPending != 0) {
        Stop();
        return;
    }
    BroadcastHub(MSG_FRAME_DONE);
    if (m_phaseId.load() == phase && m_state == OSC_STATE_RUNNING && ResetCounter()) {
        BeginFrame();
    }
}

} // namespace Tessaryn
