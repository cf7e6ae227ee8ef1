/*
 * Keeps two subscriber lists, registered and active, and delivers messages to the active one.
 * Subscribe and Unsubscribe change the registered list at once, and the active list too when now
 * is set; otherwise Level carries the change over later. m_activeCount is stored after each change
 * of the active list, under the mutex, for readers that take no lock.
 */
#include "core/Pulisher.h"

#include <algorithm>

namespace Tessaryn {

namespace {

bool Contains(const std::vector<CSubscriber*>& list, const CSubscriber* subscriber)
{
    return std::find(list.begin(), list.end(), subscriber) != list.end();
}

void AppendUnique(std::vector<CSubscriber*>& list, CSubscriber* subscriber)
{
    if (!Contains(list, subscriber)) {
        list.push_back(subscriber);
    }
}

bool RemoveFirst(std::vector<CSubscriber*>& list, const CSubscriber* subscriber)
{
    auto it = std::find(list.begin(), list.end(), subscriber);
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

} // namespace

int CPulisher::OnMessage(const OscMessage*)
{
    return 0;
}

void CPulisher::Subscribe(CSubscriber* subscriber, bool now)
{
    if (subscriber == nullptr) {
        return;
    }
    std::lock_guard lock(m_mutex);
    AppendUnique(m_registered, subscriber);
    if (now) {
        AppendUnique(m_active, subscriber);
        m_activeCount = m_active.size();
    }
}

// Without now the subscriber stays active and can still be called, so it must live until Level has
// removed it.
void CPulisher::Unsubscribe(CSubscriber* subscriber, bool now)
{
    std::lock_guard lock(m_mutex);
    RemoveFirst(m_registered, subscriber);
    // The hook runs only if the subscriber really was active.
    if (now && RemoveFirst(m_active, subscriber)) {
        m_activeCount = m_active.size();
        LeftActiveList(subscriber);
    }
}

void CPulisher::Broadcast(const OscMessage* message)
{
    // Held for the whole delivery: an Unsubscribe from another thread waits until it ends.
    std::lock_guard lock(m_mutex);
    // A receiver may subscribe or unsubscribe (itself or others) from inside its OnMessage,
    // on this thread: iterate a copy, and skip whoever has left the live list meanwhile, since
    // a removed subscriber may already be gone.
    const std::vector<CSubscriber*> snapshot = m_active;
    for (CSubscriber* subscriber : snapshot) {
        if (Contains(m_active, subscriber)) {
            subscriber->OnMessage(message);
        }
    }
}

std::size_t CPulisher::RegisteredCount() const
{
    std::lock_guard lock(m_mutex);
    return m_registered.size();
}

bool CPulisher::IsActive(const CSubscriber* subscriber) const
{
    std::lock_guard lock(m_mutex);
    return Contains(m_active, subscriber);
}

bool CPulisher::IsRegistered(const CSubscriber* subscriber) const
{
    std::lock_guard lock(m_mutex);
    return Contains(m_registered, subscriber);
}

void CPulisher::Level()
{
    std::lock_guard lock(m_mutex);
    for (CSubscriber* subscriber : m_registered) {
        AppendUnique(m_active, subscriber);
    }
    // The hook is called after the removal is complete and the count stored: an override may
    // re-enter the mutex and change m_active, which must not happen while erase_if walks it.
    std::vector<CSubscriber*> left;
    std::erase_if(m_active, [&](CSubscriber* subscriber) {
        if (Contains(m_registered, subscriber)) {
            return false;
        }
        left.push_back(subscriber);
        return true;
    });
    m_activeCount = m_active.size();
    for (CSubscriber* subscriber : left) {
        LeftActiveList(subscriber);
    }
}

} // namespace Tessaryn
