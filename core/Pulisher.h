#pragma once
// The publisher base: the registered and the active subscriber lists and the re-entrant mutex
// that guards both lists and every delivery.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "core/OscMessage.h"
#include "core/Subscriber.h"

namespace Tessaryn {

class CPulisher {
public:
    CPulisher() = default;
    virtual ~CPulisher() = default;
    CPulisher(const CPulisher&) = delete;
    CPulisher& operator=(const CPulisher&) = delete;

    // The entry through which anything is handed to the publisher. The base does nothing.
    virtual int OnMessage(const OscMessage* message);

    // Registers the subscriber (no duplicates); with `now` it is also made active at once,
    // else it becomes active at the next levelling. A null subscriber is ignored.
    void Subscribe(CSubscriber* subscriber, bool now);
    // Removes the subscriber from the registered list; with `now` also from the active list
    // (it then receives nothing more, even from a delivery that is under way).
    void Unsubscribe(CSubscriber* subscriber, bool now);

    // Delivers the message to every active subscriber, front to back, on this thread and
    // under the mutex. The active list is read as it stood when the delivery began; a
    // subscriber removed during the delivery (from inside an OnMessage) is skipped, one added
    // during it receives the next message.
    void Broadcast(const OscMessage* message);

    // Read without the mutex (a running delivery does not hold the caller up).
    std::size_t ActiveCount() const { return m_activeCount.load(); }
    std::size_t RegisteredCount() const;
    bool IsActive(const CSubscriber* subscriber) const;
    bool IsRegistered(const CSubscriber* subscriber) const;

protected:
    // Brings the active list level with the registered list: appends registered subscribers
    // that are not active, then removes active ones that are no longer registered.
    void Level();

    // Called under the mutex for every subscriber that has just left the active list.
    virtual void LeftActiveList(CSubscriber* /*subscriber*/) {}
    // The active list; only with the mutex held.
    const std::vector<CSubscriber*>& ActiveList() const { return m_active; }

    std::recursive_mutex& Mutex() const { return m_mutex; }

private:
    mutable std::recursive_mutex m_mutex;
    std::vector<CSubscriber*> m_active;
    std::vector<CSubscriber*> m_registered;
    std::atomic<std::size_t> m_activeCount{0};
};

} // namespace Tessaryn
