/*
 * Maps integer ids to shared connections, with one mutex guarding both the map and the id counter.
 * The lock is held only while the map is used, so work on a connection itself runs outside it.
 */
#include "tcpclient/ConnectionRegistry.h"

#include <climits>

namespace wirelet {

ConnectionRegistry& ConnectionRegistry::Instance()
{
    static ConnectionRegistry registry;
    return registry;
}

int ConnectionRegistry::Add(std::shared_ptr<Connection> connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ids wrap from INT_MAX to 1, so those still in use are skipped. A freed id is not reused at
    // once: after adding and removing 1, the next is 2.
    while (m_connections.count(m_nextId) != 0) {
        m_nextId = m_nextId == INT_MAX ? 1 : m_nextId + 1;
    }
    const int id = m_nextId;
    m_nextId = m_nextId == INT_MAX ? 1 : m_nextId + 1;
    m_connections.emplace(id, std::move(connection));
    return id;
}

std::shared_ptr<Connection> ConnectionRegistry::Find(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second;
}

std::shared_ptr<Connection> ConnectionRegistry::Remove(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_connections.find(id);
    if (it == m_connections.end()) {
        return nullptr;
    }
    // Moved out so that the last reference is not dropped under the mutex: the destructor joins a
    // thread, and other lookups would have to wait for it.
    std::shared_ptr<Connection> connection = std::move(it->second);
    m_connections.erase(it);
    return connection;
}

}  // namespace wirelet
